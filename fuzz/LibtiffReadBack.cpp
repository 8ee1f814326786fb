#include "LibtiffReadBack.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

bool g_bError = false;      // libtiff reported an error during the read
bool g_bDecoding = false;   // strips are being decoded: a warning there is a fault of the data

// Shown, so that a crash says what libtiff refused.
void NoteError(const char* pszModule, const char* pszFormat, va_list args)
{
    g_bError = true;
    std::fprintf(stderr, "libtiff: %s: ", pszModule != nullptr ? pszModule : "");
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"   // libtiff's own format
    std::vfprintf(stderr, pszFormat, args);
#pragma clang diagnostic pop
    std::fprintf(stderr, "\n");
}

// Of a private tag, say, while the file is read; of the codes (a group 4 line that ends early)
// while strips are decoded. Save the notice that old-style JPEG is deprecated, which libtiff gives
// of every such image.
void NoteWarning(const char* pszModule, const char* pszFormat, va_list args)
{
    if (g_bDecoding && (pszModule == nullptr || std::strcmp(pszModule, "OJPEGSetupDecode") != 0))
        NoteError(pszModule, pszFormat, args);
}

// Every strip of the image decodes to its rows, whatever its coding: the writers take a page only
// once its strips decode.
void DecodeStrips(TIFF* pTiff)
{
    const tmsize_t cbStripMax = TIFFStripSize(pTiff);
    std::vector<uint8_t> abyStrip(static_cast<size_t>(cbStripMax));
    uint32_t dwLength = 0, dwRowsPerStrip = 0;
    TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &dwLength);
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_ROWSPERSTRIP, &dwRowsPerStrip);
    g_bDecoding = true;
    for (tstrip_t i = 0; !g_bError && i < TIFFNumberOfStrips(pTiff); ++i) {
        const uint64_t dwRows = std::min<uint64_t>(dwRowsPerStrip, dwLength - uint64_t{i} * dwRowsPerStrip);
        if (TIFFReadEncodedStrip(pTiff, i, abyStrip.data(), cbStripMax) != TIFFVStripSize(pTiff, static_cast<uint32_t>(dwRows)))
            g_bError = true;
    }
    g_bDecoding = false;
}

} // namespace

bool LibtiffReadsEveryStrip(const char* pszPath)
{
    TIFFSetErrorHandler(NoteError);
    TIFFSetWarningHandler(NoteWarning);
    g_bError = false;
    TIFF* pTiff = TIFFOpen(pszPath, "r");
    if (pTiff == nullptr)
        return false;
    // The strips' places are checked against the file; libtiff reads no raw strip of the
    // old-style JPEG pages the appliance sends.
    const uint64_t cbFile = std::filesystem::file_size(pszPath);
    do {
        uint64_t* pqwOffsets = nullptr;
        uint64_t* pqwCounts = nullptr;
        if (!TIFFGetField(pTiff, TIFFTAG_STRIPOFFSETS, &pqwOffsets) ||
            !TIFFGetField(pTiff, TIFFTAG_STRIPBYTECOUNTS, &pqwCounts))
            g_bError = true;
        for (tstrip_t i = 0; !g_bError && i < TIFFNumberOfStrips(pTiff); ++i) {
            if (pqwOffsets[i] > cbFile || pqwCounts[i] > cbFile - pqwOffsets[i])
                g_bError = true;
        }
        if (!g_bError)
            DecodeStrips(pTiff);
    } while (!g_bError && TIFFReadDirectory(pTiff));
    TIFFClose(pTiff);
    return !g_bError;
}
