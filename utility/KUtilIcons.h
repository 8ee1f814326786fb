// The utility's pictures, drawn at any size: its program icon, the pictures of the kinds of port and
// of the broker's port states (KUtilResource.h, IDI_...), its bitmaps on magenta, which
// their views draw with magenta transparent. Needs the application object.
#pragma once

#include <orv/platform/Types.h>

#include <QImage>
#include <QPixmap>

#include <initializer_list>

// A null pixmap for a number that is none of the utility's icons.
QPixmap KUtilIcon(UINT uId, int iSize);

// One of the pages' and sheet's bitmaps (IDB_SHEET ...); a null image for any other number.
QImage KUtilBitmap(UINT uId);

// The strip of a tree page's image list: the images (IDB_BOOK_CLOSED ...) side by side, 16 by 16
// each, on white.
QImage KUtilTreeImages(std::initializer_list<UINT> auIds);
