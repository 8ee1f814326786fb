// The records of a queued document's thumbnail: the appliance's header in front of the thumbnail's
// rows (KThumbHdr, in the file at the offset its page's ThumbnailTag 40470 gives), and the
// device-independent bitmap the reader builds from it for drawing (a bitmap information header
// and grey palette, then bottom-up rows), with the rectangle of the page frames.
#pragma once

#include <orv/platform/Types.h>

#include <cstddef>

// In the file, every 16-bit field is big-endian whatever the byte order of the TIFF around it;
// here, as read, in host order.
//   offset  size  field
//   0       2     pels per metre, horizontal and vertical
//   2       2     width in pixels
//   4       2     bytes per row as stored
//   6       2     height in rows
//   8       1     bits per pixel
//   9       1     compression, copied into the bitmap header (0: none, the only one read)
//   10      2     not used
// Then height rows of bytes-per-row bytes, top row first, each pixel a grey level.
struct KThumbHdr {
    WORD wPelsPerMetre;
    WORD wWidth;
    WORD wBytesPerRow;
    WORD wHeight;
    BYTE byBitsPerPixel;
    BYTE byCompression;
    WORD wUnused;
};
constexpr DWORD KTHUMBHDR_SIZE = 12;
static_assert(sizeof(KThumbHdr) == KTHUMBHDR_SIZE);
static_assert(offsetof(KThumbHdr, wWidth) == 2);
static_assert(offsetof(KThumbHdr, wBytesPerRow) == 4);
static_assert(offsetof(KThumbHdr, wHeight) == 6);
static_assert(offsetof(KThumbHdr, byBitsPerPixel) == 8);
static_assert(offsetof(KThumbHdr, byCompression) == 9);
static_assert(offsetof(KThumbHdr, wUnused) == 10);

// The bitmap information header, little-endian, in front of the palette of RGBQUADs.
struct BITMAPINFOHEADER {
    DWORD biSize;            //  0  40
    LONG biWidth;            //  4
    LONG biHeight;           //  8  positive: the rows are stored bottom-up
    WORD biPlanes;           // 12  1
    WORD biBitCount;         // 14  bits per pixel
    DWORD biCompression;     // 16
    DWORD biSizeImage;       // 20  0: uncompressed rows
    LONG biXPelsPerMeter;    // 24
    LONG biYPelsPerMeter;    // 28
    DWORD biClrUsed;         // 32  palette entries
    DWORD biClrImportant;    // 36  0: all
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(BITMAPINFOHEADER, biBitCount) == 14);
static_assert(offsetof(BITMAPINFOHEADER, biCompression) == 16);
static_assert(offsetof(BITMAPINFOHEADER, biXPelsPerMeter) == 24);
static_assert(offsetof(BITMAPINFOHEADER, biClrUsed) == 32);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;

    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const RECT&) const = default;
};
