// Thumbnails in the assistant's tests: as the appliance lays them out (a big-endian header and
// rows of grey levels), and as a picture shows them, read without the reader's code.
#pragma once

#include <orv/platform/Types.h>

#include "ActionTestSupport.h"
#include "PageGenerator.h"

#include <vector>

// A picture as grey levels, top row first.
struct GreyImage {
    DWORD dwWidth = 0;
    DWORD dwHeight = 0;
    std::vector<BYTE> abyLevels;
    bool operator==(const GreyImage&) const = default;
};

// The grey level a pixel value stands for: 4 bits as the appliance's thumbnails have always been
// drawn (0, 16 ... 240), other depths from black to white.
BYTE GreyLevel(DWORD dwValue, DWORD dwBits);

// The value of pixel x of a row packed at dwBits per pixel, first pixel in the high bits.
DWORD PackedPixel(const BYTE* pbyRow, DWORD x, DWORD dwBits);

// What the appliance's bytes of a thumbnail (its header and rows) show.
GreyImage GreyFromThumbnailBytes(const fixtures::Bytes& aby);

// A thumbnail as the appliance makes one of a page: white paper with grey lines of text, a heading
// of another length per seed; 4 bits per pixel.
fixtures::Bytes PageThumbnail(WORD wWidth, WORD wHeight, DWORD dwSeed);

// A document of nPages whose pages carry page thumbnails of that size.
fixtures::Document DocumentWithPageThumbnails(DWORD nPages, DWORD dwSeed, WORD wWidth = 62, WORD wHeight = 80);
