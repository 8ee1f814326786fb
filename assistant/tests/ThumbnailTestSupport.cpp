/*
 * Reads and writes the appliance's thumbnail layout: a 12-byte big-endian header (width at byte 2,
 * row bytes at 4, height at 6, bits per pixel at 8) followed by packed rows. PageThumbnail writes
 * 4-bit rows of white paper with seeded grey lines of text, GreyFromThumbnailBytes unpacks any
 * depth through PackedPixel and GreyLevel, and DocumentWithPageThumbnails puts one such thumbnail
 * on each page of a generated document.
 */
#include "ThumbnailTestSupport.h"

using namespace fixtures;

BYTE GreyLevel(DWORD dwValue, DWORD dwBits)
{
    // 4-bit values scale by 16, so 15 gives 240, not 255; 8 bits gives the value itself, 1 bit
    // gives 0 or 255.
    return dwBits == 4 ? static_cast<BYTE>(dwValue * 16) : static_cast<BYTE>(dwValue * 255 / ((1u << dwBits) - 1));
}

DWORD PackedPixel(const BYTE* pbyRow, DWORD x, DWORD dwBits)
{
    const DWORD dwBit = x * dwBits;
    // For 4 bits and x = 3: bit 12, byte 1, shift 8 - 4 - 4 = 0, which is the low nibble of the
    // second byte.
    return (pbyRow[dwBit / 8] >> (8 - dwBits - dwBit % 8)) & ((1u << dwBits) - 1);
}

GreyImage GreyFromThumbnailBytes(const Bytes& aby)
{
    GreyImage image;
    // Fewer than 12 bytes hold no whole header and give an empty 0 x 0 image.
    if (aby.size() < 12)
        return image;
    const auto fnBig16 = [&](size_t i) { return DWORD{aby[i]} << 8 | aby[i + 1]; };
    image.dwWidth = fnBig16(2);
    image.dwHeight = fnBig16(6);
    const DWORD cbRow = fnBig16(4);
    const DWORD dwBits = aby[8];
    for (DWORD y = 0; y < image.dwHeight; ++y)
        for (DWORD x = 0; x < image.dwWidth; ++x)
            image.abyLevels.push_back(GreyLevel(PackedPixel(aby.data() + 12 + y * cbRow, x, dwBits), dwBits));
    return image;
}

Bytes PageThumbnail(WORD wWidth, WORD wHeight, DWORD dwSeed)
{
    constexpr BYTE WHITE = 15;
    const WORD wRowBytes = static_cast<WORD>((wWidth + 1) / 2);
    Bytes aby = {0x1E, 0xC2,   // 7874 pels per metre (200 dpi)
                 static_cast<BYTE>(wWidth >> 8), static_cast<BYTE>(wWidth),
                 static_cast<BYTE>(wRowBytes >> 8), static_cast<BYTE>(wRowBytes),
                 static_cast<BYTE>(wHeight >> 8), static_cast<BYTE>(wHeight),
                 4, 0, 0, 0};
    const WORD wMargin = static_cast<WORD>(wWidth / 8);
    DWORD dwState = dwSeed * 2654435761u + 7;
    std::vector<WORD> awLineEnd(wHeight, 0);   // per row: where its line of text ends, 0 for none
    // Lines are two rows of ink every four rows, from an eighth of the height to before the bottom
    // tenth; at the default height of 80 the heading is at row 10 and the last line starts at row
    // 66.
    for (WORD y = static_cast<WORD>(wHeight / 8); y + 2 < wHeight - wHeight / 10; y += 4) {
        const bool bHeading = y == wHeight / 8;
        const WORD wLength = static_cast<WORD>(bHeading ? (wWidth - 2 * wMargin) * (3 + dwSeed % 5) / 8
                                                        : (wWidth - 2 * wMargin) - NextRandom(dwState) % (wWidth / 4));
        awLineEnd[y] = awLineEnd[y + 1] = static_cast<WORD>(wMargin + wLength);
        if (bHeading)
            y = static_cast<WORD>(y + 2);   // a blank line under the heading
    }
    for (WORD y = 0; y < wHeight; ++y) {
        std::vector<BYTE> abyRow(wRowBytes, 0);
        for (WORD x = 0; x < wWidth; ++x) {
            BYTE byLevel = WHITE;
            if (x >= wMargin && x < awLineEnd[y])
                byLevel = static_cast<BYTE>(4 + NextRandom(dwState) % 6);   // grey print
            // Even pixels go in the high nibble, the order PackedPixel reads.
            abyRow[x / 2] |= static_cast<BYTE>(x % 2 == 0 ? byLevel << 4 : byLevel);
        }
        aby.insert(aby.end(), abyRow.begin(), abyRow.end());
    }
    return aby;
}

Document DocumentWithPageThumbnails(DWORD nPages, DWORD dwSeed, WORD wWidth, WORD wHeight)
{
    Document document = MakeDocument(nPages, dwSeed);
    for (size_t i = 0; i < document.aImages.size(); ++i) {
        Image& image = document.aImages[i];
        // Each page's thumbnail is seeded with the seed plus its index, so the pages' thumbnails
        // differ.
        image.abyThumbnail = PageThumbnail(wWidth, wHeight, dwSeed + static_cast<DWORD>(i));
        document.aPages[i] = MakePage({document.aPages[i].bBigEndian, {image}});
    }
    return document;
}
