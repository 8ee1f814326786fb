#include "LibtiffReadBack.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>

namespace {

bool g_bError = false;   // libtiff reported an error during the read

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

void IgnoreWarning(const char*, const char*, va_list) {}

} // namespace

bool LibtiffReadsEveryStrip(const char* pszPath)
{
    TIFFSetErrorHandler(NoteError);
    TIFFSetWarningHandler(IgnoreWarning);
    g_bError = false;
    TIFF* pTiff = TIFFOpen(pszPath, "r");
    if (pTiff == nullptr)
        return false;
    // The strips' places are checked against the file rather than read: libtiff reads no raw strip
    // of the old-style JPEG pages the appliance sends.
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
    } while (!g_bError && TIFFReadDirectory(pTiff));
    TIFFClose(pTiff);
    return !g_bError;
}
