// Bitmaps with a transparent colour, and image lists cut from a strip.
#include <orv/ui/Image.h>
#include <orv/ui/testing/UiTest.h>

namespace {

using CImage = COrvUiTest;

const QColor MAGENTA(255, 0, 255);

} // namespace

// The helper takes the bitmap and the one colour to clear, and returns a transparent copy.
TEST_F(CImage, OnlyTheTransparentColourBecomesTransparent)
{
    QImage bitmap(3, 1, QImage::Format_RGB32);
    bitmap.setPixel(0, 0, MAGENTA.rgb());
    bitmap.setPixel(1, 0, qRgb(255, 0, 254));   // one step off
    bitmap.setPixel(2, 0, qRgb(10, 20, 30));
    const QImage transparent = OrvUiTransparent(bitmap, MAGENTA);
    EXPECT_EQ(qAlpha(transparent.pixel(0, 0)), 0);
    // Only an exact match with the colour is cleared. Blue 254 against magenta's 255 keeps the
    // pixel opaque and unchanged.
    EXPECT_EQ(transparent.pixel(1, 0), qRgb(255, 0, 254));
    EXPECT_EQ(transparent.pixel(2, 0), qRgb(10, 20, 30));
    EXPECT_EQ(bitmap.pixel(0, 0), MAGENTA.rgb()) << "the bitmap itself is left as it was";
}

TEST_F(CImage, ImageListCutsTheStripIntoWholeImages)
{
    QImage strip(40, 16, QImage::Format_RGB32);
    strip.fill(Qt::white);
    // Column 20 is column 4 of the second 16-pixel cell (20 - 16 = 4). It is read back at (4, 5)
    // of the second icon.
    strip.setPixel(20, 5, qRgb(1, 2, 3));
    const QList<QIcon> aIcons = OrvUiImageList(strip, 16, Qt::white);
    // 40 / 16 gives 2 whole cells. The remainder is dropped rather than padded.
    ASSERT_EQ(aIcons.size(), 2) << "the last 8 columns make no image";
    const QImage second = aIcons[1].pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(second.pixel(4, 5), qRgb(1, 2, 3));
    EXPECT_EQ(qAlpha(second.pixel(0, 0)), 0);
    // A cell width of 0 yields no icons rather than dividing by zero.
    EXPECT_TRUE(OrvUiImageList(strip, 0, Qt::white).isEmpty());
}
