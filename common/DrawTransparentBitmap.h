// Transparent bitmap drawing, the one helper of the helper library that paints: for the views of
// programs and plug-ins with windows only (it needs Qt), so it sits in a library of its own,
// orv_common_ui, beside the helper library.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

// Draws the bitmap with its top left corner at (in_x, in_y); every pixel of the transparent colour
// leaves the background showing. The bitmap itself is not changed.
void DrawTransparentBitmap(QPainter& in_dc, const QImage& in_bitmap, int in_x, int in_y, QColor in_crTransparent);
