// The main dialog's pictures: its bitmaps, drawn here rather than loaded (IDB_BACKGROUND, the tile
// of the thumbnail frame's background pattern, and IDB_MULTI_PAGE, the marker of a document of
// several pages, whose magenta 0xFF00FF pixels are transparent), and a queued document's thumbnail.
#pragma once

#include <orv/platform/Types.h>

#include <QImage>

#include <vector>

// A null image for a number that is none of the main dialog's bitmaps.
QImage KAssistBitmap(UINT uId);

// The thumbnail of a queued document as a picture: its bitmap header and palette, and its rows
// bottom-up. A null image when the blocks do not hold a bitmap of 1, 2, 4 or 8 bits per pixel.
QImage KAssistThumbnailImage(const std::vector<BYTE>& abyHeader, const std::vector<BYTE>& abyRows);
