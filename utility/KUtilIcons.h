// The utility's pictures, drawn at any size: its program icon, the pictures of the kinds of port and
// of the broker's port states (KUtilResource.h, IDI_...), and its two bitmaps on magenta, which
// their views draw with magenta transparent. Needs the application object.
#pragma once

#include <orv/platform/Types.h>

#include <QImage>
#include <QPixmap>

// A null pixmap for a number that is none of the utility's icons.
QPixmap KUtilIcon(UINT uId, int iSize);

// IDB_SHEET or IDB_COMM; a null image for any other number.
QImage KUtilBitmap(UINT uId);
