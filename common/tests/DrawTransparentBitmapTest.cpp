/*
 * Checks DrawTransparentBitmap with a 2×2 magenta bitmap holding one dark-blue pixel at (1,1),
 * drawn at (2,1) on a white 4×4 image. Only target pixel (3,2), the bitmap pixel moved by the
 * origin, may change, and the source bitmap must come back unmodified.
 */
#include "common/DrawTransparentBitmap.h"

#include <orv/testing/OrvTest.h>

TEST(DrawTransparentBitmap, DrawsAtItsPlaceAndLetsTheBackgroundShowThroughTheColour)
{
    const QColor magenta(255, 0, 255);
    QImage bitmap(2, 2, QImage::Format_RGB32);
    bitmap.fill(magenta);
    bitmap.setPixel(1, 1, qRgb(0, 0, 128));
    QImage target(4, 4, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter dc(&target);
        DrawTransparentBitmap(dc, bitmap, 2, 1, magenta);
    }
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(target.pixel(x, y), x == 3 && y == 2 ? qRgb(0, 0, 128) : qRgb(255, 255, 255));
        }
    }
    EXPECT_EQ(bitmap.pixel(0, 0), magenta.rgb()) << "the bitmap is left as it was";
}
