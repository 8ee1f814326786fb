/*
 * Makes one colour transparent and cuts a horizontal image strip into equal-width icons.
 */
#include <orv/ui/Image.h>

#include <QPixmap>

QImage OrvUiTransparent(const QImage& image, QColor crTransparent)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    // Only red, green and blue are compared, so alpha is ignored; matching pixels become fully
    // transparent.
    const QRgb rgbKey = crTransparent.rgb() & RGB_MASK;
    for (int y = 0; y < result.height(); ++y) {
        auto* pLine = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            if ((pLine[x] & RGB_MASK) == rgbKey)
                pLine[x] = 0;
        }
    }
    return result;
}

QList<QIcon> OrvUiImageList(const QImage& strip, int cxImage, QColor crTransparent)
{
    QList<QIcon> aIcons;
    // A width of zero or less gives no icons.
    if (cxImage <= 0)
        return aIcons;
    const QImage transparent = OrvUiTransparent(strip, crTransparent);
    // Columns left over at the right are dropped: a 50-pixel strip of 16-pixel images gives 3
    // icons.
    for (int x = 0; x + cxImage <= transparent.width(); x += cxImage)
        aIcons.append(QIcon(QPixmap::fromImage(transparent.copy(x, 0, cxImage, transparent.height()))));
    return aIcons;
}
