#include "formatters/StripDecode.h"

#include <orv/platform/Format.h>

#include "common/KStream.h"
#include "common/LastHr.h"
#include "formatters/JpegFrame.h"
#include "formatters/KTIFUtilInt.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr DWORD HEADER_SIZE = 8;
constexpr DWORD ENTRY_SIZE = 12;

struct CEntry {
    WORD wTag;
    WORD wType;
    DWORD dwCount;
    DWORD dwValue;   // a SHORT in the field's first half, as little-endian puts it
};

void Put16(std::vector<BYTE>& aby, DWORD dw)
{
    aby.push_back(static_cast<BYTE>(dw));
    aby.push_back(static_cast<BYTE>(dw >> 8));
}

void Put32(std::vector<BYTE>& aby, DWORD dw)
{
    Put16(aby, dw & 0xFFFF);
    Put16(aby, dw >> 16);
}

// What libtiff reads: a header and one IFD of our own (little-endian) that describe the image with
// the tags that decide how its strips decode, its strip tables after it, then the page's bytes,
// where each strip (and the JPEG tables) lies at its place in the page plus the size of all that
// comes before. So libtiff decodes the very bytes that a writer copies, as a reader of the written
// document will.
class CStripFile {
public:
    CStripFile(CKStream& streamIn, const StripImage& image) : m_streamIn(streamIn)
    {
        const auto dwStrips = static_cast<DWORD>(image.adwStripOffsets.size());
        std::vector<CEntry> aEntries = {
            {TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, image.dwWidth},
            {TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, image.dwLength},
            {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, image.dwBitsPerSample},
            {TIFFTAG_COMPRESSION, TIFF_SHORT, 1, image.dwCompression},
            {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, image.dwPhotometric},
        };
        if (image.bReversedBits)
            aEntries.push_back({TIFFTAG_FILLORDER, TIFF_SHORT, 1, FILLORDER_LSB2MSB});
        const size_t iOffsetsEntry = aEntries.size();
        aEntries.push_back({TIFFTAG_STRIPOFFSETS, TIFF_LONG, dwStrips, 0});
        aEntries.push_back({TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 1});
        aEntries.push_back({TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, image.dwRowsPerStrip});
        aEntries.push_back({TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, dwStrips, 0});
        if (image.dwT4Options != 0)
            aEntries.push_back({TIFFTAG_GROUP3OPTIONS, TIFF_LONG, 1, image.dwT4Options});
        if (image.dwT6Options != 0)
            aEntries.push_back({TIFFTAG_GROUP4OPTIONS, TIFF_LONG, 1, image.dwT6Options});
        if (image.dwPredictor != 0)
            aEntries.push_back({TIFFTAG_PREDICTOR, TIFF_SHORT, 1, image.dwPredictor});
        const size_t iTablesEntry = aEntries.size();
        if (image.dwJpegTablesCount != 0)
            aEntries.push_back({TIFFTAG_JPEGTABLES, TIFF_UNDEFINED, image.dwJpegTablesCount, 0});

        const DWORD dwTables = HEADER_SIZE + 2 + ENTRY_SIZE * static_cast<DWORD>(aEntries.size()) + 4;
        const ULONGLONG cbTables = dwStrips >= 2 ? ULONGLONG{dwStrips} * 4 * 2 : 0;
        const ULONGLONG cbHead = dwTables + cbTables;   // a place past 4 GiB is refused by the caller
        const auto fnPlace = [&](DWORD dwInPage) { return static_cast<DWORD>(cbHead + dwInPage); };
        aEntries[iOffsetsEntry].dwValue = dwStrips >= 2 ? dwTables : fnPlace(image.adwStripOffsets[0]);
        aEntries[iOffsetsEntry + 3].dwValue =
            dwStrips >= 2 ? static_cast<DWORD>(dwTables + cbTables / 2) : image.adwStripByteCounts[0];
        if (image.dwJpegTablesCount > 4)
            aEntries[iTablesEntry].dwValue = fnPlace(image.dwJpegTablesPlace);
        else if (image.dwJpegTablesCount != 0)   // the bytes in the entry, in their order
            aEntries[iTablesEntry].dwValue = PageBytesInOrder(image.dwJpegTablesPlace, image.dwJpegTablesCount);

        m_abyHead = {'I', 'I', 42, 0};
        Put32(m_abyHead, HEADER_SIZE);
        Put16(m_abyHead, static_cast<DWORD>(aEntries.size()));
        for (const CEntry& entry : aEntries) {
            Put16(m_abyHead, entry.wTag);
            Put16(m_abyHead, entry.wType);
            Put32(m_abyHead, entry.dwCount);
            Put32(m_abyHead, entry.dwValue);
        }
        Put32(m_abyHead, 0);
        if (dwStrips >= 2) {
            for (DWORD i = 0; i < dwStrips; ++i)
                Put32(m_abyHead, fnPlace(image.adwStripOffsets[i]));
            for (DWORD i = 0; i < dwStrips; ++i)
                Put32(m_abyHead, image.adwStripByteCounts[i]);
        }
    }

    CStripFile(const CStripFile&) = delete;
    CStripFile& operator=(const CStripFile&) = delete;

    ULONGLONG Size() const { return m_abyHead.size() + ULONGLONG{m_streamIn.GetSize()}; }

    tmsize_t Read(BYTE* pby, tmsize_t cb)
    {
        tmsize_t cbDone = 0;
        while (cbDone < cb && m_ullPlace < Size()) {
            const ULONGLONG cbWanted = std::min<ULONGLONG>(static_cast<ULONGLONG>(cb - cbDone), Size() - m_ullPlace);
            DWORD cbPiece = 0;
            if (m_ullPlace < m_abyHead.size()) {
                cbPiece = static_cast<DWORD>(std::min<ULONGLONG>(cbWanted, m_abyHead.size() - m_ullPlace));
                std::memcpy(pby + cbDone, m_abyHead.data() + m_ullPlace, cbPiece);
            } else {
                const auto lPlace = static_cast<LONG>(m_ullPlace - m_abyHead.size());   // within the page
                if (m_streamIn.SetPointer(lPlace, CKStream::FROM_BEGIN) != lPlace ||
                    FAILED(m_streamIn.Read(pby + cbDone, static_cast<DWORD>(cbWanted), &cbPiece)) || cbPiece == 0)
                    return cbDone > 0 ? cbDone : -1;
            }
            m_ullPlace += cbPiece;
            cbDone += cbPiece;
        }
        return cbDone;
    }

    toff_t Seek(toff_t off, int iWhence)
    {
        m_ullPlace = (iWhence == SEEK_SET ? 0 : iWhence == SEEK_CUR ? m_ullPlace : Size()) + off;
        return m_ullPlace;
    }

private:
    // The cb bytes (at most 4) at dwPlace in the page, the first in the lowest byte.
    DWORD PageBytesInOrder(DWORD dwPlace, DWORD cb)
    {
        BYTE aby[4] = {};
        DWORD cbRead = 0;
        if (m_streamIn.SetPointer(static_cast<LONG>(dwPlace), CKStream::FROM_BEGIN) != static_cast<LONG>(dwPlace) ||
            FAILED(m_streamIn.Read(aby, cb, &cbRead)))
            return 0;   // GetIFDInfo found them in the page
        return DWORD{aby[0]} | DWORD{aby[1]} << 8 | DWORD{aby[2]} << 16 | DWORD{aby[3]} << 24;
    }

    CKStream& m_streamIn;
    std::vector<BYTE> m_abyHead;   // all that comes before the page's bytes
    ULONGLONG m_ullPlace = 0;   // where libtiff reads next
};

tmsize_t ReadFile(thandle_t h, void* pv, tmsize_t cb)
{
    return static_cast<CStripFile*>(h)->Read(static_cast<BYTE*>(pv), cb);
}

tmsize_t WriteFile(thandle_t, void*, tmsize_t)
{
    return -1;   // opened for reading
}

toff_t SeekFile(thandle_t h, toff_t off, int iWhence)
{
    return static_cast<CStripFile*>(h)->Seek(off, iWhence);
}

int CloseFile(thandle_t)
{
    return 0;
}

toff_t FileSize(thandle_t h)
{
    return static_cast<CStripFile*>(h)->Size();
}

int MapFile(thandle_t, void**, toff_t*)
{
    return 0;   // not mapped: libtiff reads
}

void UnmapFile(thandle_t, void*, toff_t) {}

// libtiff's errors and warnings alike (a group 4 strip that ends early is only a warning): the
// first is kept for the log. Answered as handled, so that libtiff prints nothing of its own.
int Complain(TIFF*, void* pvFault, const char* pszModule, const char* pszFormat, va_list args) ORV_PRINTF(4, 0);
int Complain(TIFF*, void* pvFault, const char* pszModule, const char* pszFormat, va_list args)
{
    std::string& strFault = *static_cast<std::string*>(pvFault);
    if (strFault.empty()) {
        char sz[256];
        vsnprintf(sz, sizeof sz, pszFormat, args);
        strFault = std::string(pszModule != nullptr ? pszModule : "libtiff") + ": " + sz;
    }
    return 1;
}

// Save the notice that old-style JPEG is deprecated, which libtiff gives of every such image
// whatever its data.
int Warn(TIFF* pTiff, void* pvFault, const char* pszModule, const char* pszFormat, va_list args) ORV_PRINTF(4, 0);
int Warn(TIFF* pTiff, void* pvFault, const char* pszModule, const char* pszFormat, va_list args)
{
    if (pszModule != nullptr && std::strcmp(pszModule, "OJPEGSetupDecode") == 0)
        return 1;
    return Complain(pTiff, pvFault, pszModule, pszFormat, args);
}

struct CFreeOptions {
    void operator()(TIFFOpenOptions* p) const { TIFFOpenOptionsFree(p); }
};

struct CCloseTiff {
    void operator()(TIFF* p) const { TIFFClose(p); }
};

// The strips of a coding, as the log names them.
std::string StripsOf(DWORD dwCompression)
{
    switch (dwCompression) {
    case COMPRESSION_CCITTRLE: return "the CCITT 1D strip ";
    case COMPRESSION_CCITTFAX3: return "the group 3 strip ";
    case COMPRESSION_CCITTFAX4: return "the group 4 strip ";
    case COMPRESSION_LZW: return "the LZW strip ";
    case COMPRESSION_OJPEG: case COMPRESSION_JPEG: return "the JPEG strip ";
    case COMPRESSION_ADOBE_DEFLATE: case COMPRESSION_DEFLATE: return "the Deflate strip ";
    case COMPRESSION_PACKBITS: return "the PackBits strip ";
    default: return "the strip ";
    }
}

DWORD RowsOfStrip(const StripImage& image, size_t i)
{
    return std::min<DWORD>(image.dwRowsPerStrip, image.dwLength - static_cast<DWORD>(i) * image.dwRowsPerStrip);
}

// Old-style JPEG strips are each a JPEG stream of the strip's rows: what libjpeg finds wrong with
// the frame of the first that is not; empty when all are.
std::string JpegFramesFault(CKStream& streamIn, const StripImage& image)
{
    std::vector<BYTE> abyCopy;   // for a stream that is not in memory
    for (size_t i = 0; i < image.adwStripOffsets.size(); ++i) {
        const DWORD dwOffset = image.adwStripOffsets[i];
        const DWORD cb = image.adwStripByteCounts[i];
        MoveTo(streamIn, dwOffset, "CheckImage", "pStreamIn");
        const BYTE* pby = nullptr;
        ThrowIfFailed(BytesAt(streamIn, dwOffset, cb, false, abyCopy, &pby));
        const std::string strFault = JpegFrameFault(pby, cb, image.dwWidth, RowsOfStrip(image, i));
        if (!strFault.empty())
            return StripsOf(image.dwCompression) + std::to_string(i) + " is not a JPEG stream of its rows (" +
                   strFault + ")";
    }
    return {};
}

} // namespace

std::string StripDecodeFault(CKStream& streamIn, const StripImage& image, std::vector<BYTE>* out_pabyRows)
{
    if (image.dwCompression == COMPRESSION_OJPEG) {
        const std::string strFault = JpegFramesFault(streamIn, image);
        if (!strFault.empty())
            return strFault;
    }
    std::string strFault;   // libtiff's first complaint
    // What went wrong with strip i, and libtiff's word on it.
    const auto fnFault = [&](size_t i, const char* pszWhat) {
        return StripsOf(image.dwCompression) + std::to_string(i) + pszWhat +
               (strFault.empty() ? "" : " (" + strFault + ")");
    };
    CStripFile file(streamIn, image);
    if (file.Size() > 0xFFFFFFFF)
        return fnFault(0, " lies beyond what a TIFF file can hold");

    const std::unique_ptr<TIFFOpenOptions, CFreeOptions> pOptions(TIFFOpenOptionsAlloc());
    if (!pOptions)
        throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(pOptions.get(), Complain, &strFault);
    TIFFOpenOptionsSetWarningHandlerExtR(pOptions.get(), Warn, &strFault);
    // "m": read, not mapped; "c": strips as they are, never cut into smaller ones.
    const std::unique_ptr<TIFF, CCloseTiff> pTiff(TIFFClientOpenExt("libtiff", "rmc", &file, ReadFile, WriteFile, SeekFile,
                                                                    CloseFile, FileSize, MapFile, UnmapFile,
                                                                    pOptions.get()));
    if (!pTiff || !strFault.empty())
        return fnFault(0, " cannot be decoded");
    const ULONGLONG cbRow = (ULONGLONG{image.dwWidth} * image.dwBitsPerSample + 7) / 8;
    // Each strip lands in the rows kept, or else in one strip's room used over again.
    std::vector<BYTE> abyRows(static_cast<size_t>(cbRow * (out_pabyRows ? image.dwLength : image.dwRowsPerStrip)));
    for (size_t i = 0; i < image.adwStripOffsets.size(); ++i) {
        const ULONGLONG cbStrip = cbRow * RowsOfStrip(image, i);
        BYTE* const pbyStrip = abyRows.data() + (out_pabyRows ? i * cbRow * image.dwRowsPerStrip : 0);
        const tmsize_t cbDecoded =
            TIFFReadEncodedStrip(pTiff.get(), static_cast<uint32_t>(i), pbyStrip, static_cast<tmsize_t>(cbStrip));
        if (cbDecoded != static_cast<tmsize_t>(cbStrip) || !strFault.empty())
            return fnFault(i, " does not decode to its rows");
    }
    if (out_pabyRows)
        *out_pabyRows = std::move(abyRows);
    return {};
}

std::string JpegStripStreamsFault(CKStream& streamIn, const StripImage& image)
{
    std::vector<BYTE> abyTablesCopy, abyStripCopy;   // for a stream that is not in memory
    const BYTE* pbyTables = nullptr;
    if (image.dwJpegTablesCount != 0) {
        MoveTo(streamIn, image.dwJpegTablesPlace, "CheckImage", "pStreamIn");
        ThrowIfFailed(BytesAt(streamIn, image.dwJpegTablesPlace, image.dwJpegTablesCount, false, abyTablesCopy,
                              &pbyTables));
    }
    for (size_t i = 0; i < image.adwStripOffsets.size(); ++i) {
        const DWORD dwOffset = image.adwStripOffsets[i];
        const DWORD cbStrip = image.adwStripByteCounts[i];
        MoveTo(streamIn, dwOffset, "CheckImage", "pStreamIn");
        const BYTE* pbyStrip = nullptr;
        ThrowIfFailed(BytesAt(streamIn, dwOffset, cbStrip, false, abyStripCopy, &pbyStrip));
        JpegStripStream stream{};
        bool bInRows = false;
        std::string strFault = JpegStripStreamOf(pbyTables, image.dwJpegTablesCount, pbyStrip, cbStrip, stream);
        if (strFault.empty())
            strFault = JpegStreamFault(pbyTables, stream.cbTables, pbyStrip + stream.dwStripFrom,
                                       cbStrip - stream.dwStripFrom, image.dwWidth, RowsOfStrip(image, i), bInRows);
        if (!strFault.empty())
            return StripsOf(image.dwCompression) + std::to_string(i) +
                   (bInRows ? " does not decode to its rows (" : " is not a JPEG stream of its rows (") + strFault +
                   ")";
    }
    return {};
}
