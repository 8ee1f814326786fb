/*
 * Draws the image that OrvUiTransparent makes from the bitmap and the transparent colour.
 */
#include "common/DrawTransparentBitmap.h"

#include <orv/ui/Image.h>

void DrawTransparentBitmap(QPainter& in_dc, const QImage& in_bitmap, int in_x, int in_y, QColor in_crTransparent)
{
    in_dc.drawImage(in_x, in_y, OrvUiTransparent(in_bitmap, in_crTransparent));
}
