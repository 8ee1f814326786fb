#include "LibtiffReadBack.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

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
    std::vector<unsigned char> abyStrip;
    do {
        for (tstrip_t i = 0; !g_bError && i < TIFFNumberOfStrips(pTiff); ++i) {
            abyStrip.resize(static_cast<size_t>(TIFFRawStripSize64(pTiff, i)));
            if (TIFFReadRawStrip(pTiff, i, abyStrip.data(), static_cast<tmsize_t>(abyStrip.size())) < 0)
                g_bError = true;
        }
    } while (!g_bError && TIFFReadDirectory(pTiff));
    TIFFClose(pTiff);
    return !g_bError;
}
