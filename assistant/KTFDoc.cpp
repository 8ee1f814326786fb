/*
 * Builds a queued TIFF's list entry (page count, file size, stored date, a greyscale bitmap from
 * the first page's thumbnail and the frame sizes of further pages), copies one page out as a
 * one-page TIFF, and scans every page for an image fault. Each public method opens the file
 * through CQueuedFile, which locks it for itself and closes it on leaving scope, then walks the
 * IFD chain through ReadIfd with a CIfdChain that stops loops. Failures travel as thrown HRESULTs
 * that RunHr turns into results. Initialize fills a local CKTFDoc and moves it into *this only
 * once it has succeeded, so a failed call leaves the object as it was.
 */
#include "assistant/KTFDoc.h"

#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>

#include "common/KStream.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"
#include "formatters/KTIFUtil.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr WORD MARK_LITTLE = 0x4949;   // "II"
constexpr WORD TIFF_VERSION = 42;
// The output's only IFD starts right after the 8-byte header: 2 bytes of mark, 2 of version, 4 of
// offset.
constexpr DWORD FIRST_IFD = 8;

// What a page's thumbnail header says, checked against its tag and the file.
enum class EThumbnail {
    None,      // no ThumbnailTag, or no pixels: the page is drawn without one
    Valid,
    Damaged,   // the header cannot be read or describes rows that are not there
};

// A queued file, opened for reading and kept to itself while open. Closing it logs a failure
// under the method that opened it and changes no result.
class CQueuedFile {
public:
    // Only the pointer is kept, so the method name must outlive the object; callers pass string
    // literals.
    explicit CQueuedFile(const char* pszMethod) : m_pszMethod(pszMethod) {}
    ~CQueuedFile()
    {
        // INVALID_HANDLE_VALUE means Open failed or was never called, so there is nothing to
        // close.
        if (m_hFile != INVALID_HANDLE_VALUE && !CloseHandle(m_hFile))
            LogErrorApi("CKTFDoc::%s - CloseHandle failed - %d", m_pszMethod, static_cast<int>(GetLastError()));
    }
    CQueuedFile(const CQueuedFile&) = delete;
    CQueuedFile& operator=(const CQueuedFile&) = delete;

    // 0, or the Win32 error: ERROR_SHARING_VIOLATION while another program holds it to itself.
    DWORD Open(const std::string& strPath)
    {
        // Share mode 0 keeps any other handle from opening the file while this one is held; the
        // lock then claims it for this process.
        CUniqueHandle hFile(
            CreateFileA(strPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!hFile || !OrvLockFileExclusive(hFile.Get()))
            return GetLastError();
        // Only the low 32 bits of the size are asked for, as the size is kept as a DWORD.
        m_dwSize = GetFileSize(hFile.Get(), nullptr);
        if (m_dwSize == INVALID_FILE_SIZE)
            return GetLastError();
        // The handle is detached only after every step has succeeded, so m_hFile is either a fully
        // opened file or INVALID_HANDLE_VALUE.
        m_hFile = hFile.Detach();
        return ERROR_SUCCESS;
    }

    HANDLE Get() const { return m_hFile; }
    DWORD Size() const { return m_dwSize; }

private:
    const char* const m_pszMethod;
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    DWORD m_dwSize = 0;
};

// For example, folder "Q" and name "a.tif" give "Q/a.tif".
std::string Join(const std::string& strFolder, const std::string& strName)
{
    return strFolder + '/' + strName;
}

// PageNumber's two values in the file's order: the queue's (page count, page index - 1). The
// reader gives its value field as one 32-bit number, whose halves swap with the byte order.
DWORD PageNumberFirst(const TifInfo& info, DWORD dwByteOrder)
{
    // In little-endian order the first value of the pair sits in the low half; in big-endian order
    // it sits in the high half.
    return dwByteOrder == CKTIFUtil::BYTE_ORDER_LITTLE ? info.dwPageNumberLow : info.dwPageNumberHigh;
}

DWORD PageNumberSecond(const TifInfo& info, DWORD dwByteOrder)
{
    // The second value is the page index counted from 0, which is why WriteOnePage adds 1 before
    // comparing it with a page number.
    return dwByteOrder == CKTIFUtil::BYTE_ORDER_LITTLE ? info.dwPageNumberHigh : info.dwPageNumberLow;
}

// Reads the IFD at dwOffset into a cleared info; a chain that ends (offset 0) or loops, or an IFD
// that cannot be read, fails the method.
void ReadIfd(const char* pszMethod, CKTIFUtil& tifUtil, CKStream& stream, CIfdChain& chain, DWORD dwOffset,
             TifInfo& info)
{
    // Offset 0 ends the chain; callers ask for page k only when the page count says it exists.
    if (dwOffset == 0) {
        LogErrorDev("CKTFDoc::%s - Invalid data, the IFD chain ends before the page", pszMethod);
        ThrowHr(HR_INVALID_DATA);
    }
    // Visiting comes before reading, so a link back to an IFD already seen fails instead of
    // looping.
    ThrowIfFailed(chain.Visit(dwOffset));
    // Cleared so that a tag missing from this IFD does not keep the previous page's value.
    info = TifInfo{};
    const HRESULT hr = tifUtil.GetIFDInfo(&stream, dwOffset, &info);
    if (FAILED(hr)) {
        LogErrorDev("CKTFDoc::%s - tifUtil.GetIFDInfo failed", pszMethod);
        ThrowHr(hr);
    }
}

DWORD PixelRowBytes(const KThumbHdr& header)
{
    // Pixel bytes rounded up to whole bytes: a width of 100 at 4 bits gives (400 + 7) / 8 = 50,
    // and a width of 10 at 1 bit gives 2.
    return (DWORD{header.wWidth} * header.byBitsPerPixel + 7) / 8;
}

// The bitmap's row: the pixels' bytes rounded up to four. Taken from the width, not from the
// stored bytes per row, so that it is the row length every reader of the bitmap computes.
DWORD Stride(const KThumbHdr& header)
{
    // Rounds up to a multiple of four: 50 gives 52, and 2 gives 4.
    return (PixelRowBytes(header) + 3) & ~DWORD{3};
}

EThumbnail CheckThumbnail(const KThumbHdr& header, const TifInfo& info, DWORD dwFileSize)
{
    // Zero width or zero height means no pixels, so the page is listed without a thumbnail rather
    // than being called damaged.
    if (header.wWidth == 0 || header.wHeight == 0)
        return EThumbnail::None;
    const BYTE byBits = header.byBitsPerPixel;
    // Only uncompressed palette depths are accepted, and each stored row must hold at least its
    // pixel bytes.
    if ((byBits != 1 && byBits != 2 && byBits != 4 && byBits != 8) || header.byCompression != 0 ||
        header.wBytesPerRow < PixelRowBytes(header))
        return EThumbnail::Damaged;
    // Counted in 64 bits so that 65535 rows of 65535 bytes cannot overflow. For example, 80 rows
    // of 50 bytes need KTHUMBHDR_SIZE + 4000 bytes within the tag's count, and the tag's bytes
    // must end inside the file.
    const ULONGLONG cbThumbnail = KTHUMBHDR_SIZE + ULONGLONG{header.wHeight} * header.wBytesPerRow;
    if (cbThumbnail > info.dwThumbnailCount || ULONGLONG{info.dwThumbnailOffset} + info.dwThumbnailCount > dwFileSize)
        return EThumbnail::Damaged;
    return EThumbnail::Valid;
}

// The grey level of palette entry i. Kept for 4 bits, the appliance's depth: i x 16 (0 to 240),
// as its thumbnails have always been drawn. Other depths spread from black to white, so that
// 1 bit is not black on black and 8 bits do not wrap.
BYTE GreyLevel(DWORD i, BYTE byBits)
{
    // Entry 15 at 4 bits gives 240, not white.
    if (byBits == 4)
        return static_cast<BYTE>(i * 16);
    // At 2 bits this gives 0, 85, 170 and 255; at 1 bit, 0 and 255; at 8 bits, entry 255 gives
    // 255.
    return static_cast<BYTE>(i * 255 / ((DWORD{1} << byBits) - 1));
}

std::shared_ptr<std::vector<BYTE>> Allocate(size_t cb)
{
    // Running out of memory becomes an HRESULT, so callers wrapped in RunHr get
    // ORVERR1_HR_OUT_OF_MEMORY rather than an exception.
    try {
        return std::make_shared<std::vector<BYTE>>(cb, 0);
    } catch (const std::bad_alloc&) {
        LogErrorDev("CKTFDoc::GetBitmapFromKData - GlobalAlloc failed");
        ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
    }
}

CKTFDoc::Block MakeBitmapHeader(const KThumbHdr& header)
{
    // One palette entry per pixel value, 16 at 4 bits; the block holds the header followed
    // directly by the palette.
    const DWORD nColours = DWORD{1} << header.byBitsPerPixel;
    const auto pBlock = Allocate(sizeof(BITMAPINFOHEADER) + nColours * sizeof(RGBQUAD));
    // A positive height makes a bottom-up DIB, which is why ReadBitmapRows reverses the row order.
    // Compression is 0 (BI_RGB, as checked), so the image size may stay 0.
    const BITMAPINFOHEADER info{sizeof(BITMAPINFOHEADER),
                                header.wWidth,
                                header.wHeight,
                                1,
                                header.byBitsPerPixel,
                                header.byCompression,
                                0,
                                header.wPelsPerMetre,
                                header.wPelsPerMetre,
                                nColours,
                                0};
    std::memcpy(pBlock->data(), &info, sizeof info);
    for (DWORD i = 0; i < nColours; ++i) {
        const BYTE byGrey = GreyLevel(i, header.byBitsPerPixel);
        // RGBQUAD holds blue, green, red and a reserved byte; equal values give grey.
        const RGBQUAD entry{byGrey, byGrey, byGrey, 0};
        std::memcpy(pBlock->data() + sizeof info + i * sizeof entry, &entry, sizeof entry);
    }
    return pBlock;
}

// The rows that follow the header at the stream's place, bottom row first, each padded with
// zeros to the stride. The header was checked: they lie within the file.
CKTFDoc::Block ReadBitmapRows(CKStream& stream, const KThumbHdr& header)
{
    // Fits a DWORD: 65535 x 65535 is below 2^32.
    const DWORD cbStored = DWORD{header.wHeight} * header.wBytesPerRow;
    const auto pStored = Allocate(cbStored);
    DWORD cbRead = 0;
    const HRESULT hr = stream.Read(pStored->data(), cbStored, &cbRead);
    // A short read counts as invalid data even when the stream reports success.
    if (FAILED(hr) || cbRead != cbStored) {
        LogErrorDev("CKTFDoc::GetBitmapFromKData - pStreamIn->Read failed");
        ThrowHr(FAILED(hr) ? hr : HR_INVALID_DATA);
    }
    const DWORD cbStride = Stride(header);
    // Stored rows longer than the stride lose their extra bytes (60 stored, stride 52: 52 copied).
    // Shorter rows (50 stored, stride 52) keep the two zero bytes from Allocate as padding.
    const DWORD cbCopied = std::min<DWORD>(cbStride, header.wBytesPerRow);
    const auto pRows = Allocate(size_t{header.wHeight} * cbStride);
    // File row 0, the top row, goes to the last slot, because the DIB is bottom-up.
    for (DWORD dwRow = 0; dwRow < header.wHeight; ++dwRow)
        std::memcpy(pRows->data() + size_t{header.wHeight - 1 - dwRow} * cbStride,
                    pStored->data() + size_t{dwRow} * header.wBytesPerRow, cbCopied);
    return pRows;
}

// Reads and checks a page's thumbnail header; a reason for no thumbnail is logged under the method.
EThumbnail ReadThumbnail(CKTFDoc& doc, CKStream& stream, const TifInfo& info, const char* pszMethod,
                         KThumbHdr& out_header)
{
    // Offset 0 means the IFD has no thumbnail tag.
    if (info.dwThumbnailOffset == 0) {
        LogWarningDev("CKTFDoc::%s - No thumbnail", pszMethod);
        return EThumbnail::None;
    }
    KThumbHdr header{};
    if (FAILED(doc.GetKThumbHdrInfo(&stream, &info, &header))) {
        LogErrorDev("CKTFDoc::%s - GetKThumbHdrInfo failed", pszMethod);
        return EThumbnail::Damaged;
    }
    const EThumbnail eThumbnail = CheckThumbnail(header, info, stream.GetSize());
    if (eThumbnail == EThumbnail::Damaged)
        LogErrorDev("CKTFDoc::%s - Invalid thumbnail, %u x %u at %u bits, %u bytes per row, compression %u", pszMethod,
                    unsigned{header.wWidth}, unsigned{header.wHeight}, unsigned{header.byBitsPerPixel},
                    unsigned{header.wBytesPerRow}, unsigned{header.byCompression});
    else if (eThumbnail == EThumbnail::None)
        LogWarningDev("CKTFDoc::%s - Empty thumbnail", pszMethod);
    // The header is handed back whatever the verdict; callers act only on Valid.
    out_header = header;
    return eThumbnail;
}

} // namespace

HRESULT CKTFDoc::Initialize(const char* pszFolder, const char* pszFileName) noexcept
{
    return RunHr("CKTFDoc::Initialize - Unexpected Exception - Failed", [&] {
        if (pszFolder == nullptr || pszFileName == nullptr) {
            LogErrorDev("CKTFDoc::Initialize - Invalid argument");
            ThrowHr(E_INVALIDARG);
        }
        CQueuedFile file("Initialize");
        // The Win32 code itself becomes the result, for example 32 (ERROR_SHARING_VIOLATION) while
        // another program holds the file.
        if (const DWORD dwError = file.Open(Join(pszFolder, pszFileName))) {
            LogErrorApi("CKTFDoc::Initialize - CreateFile failed - %d", static_cast<int>(dwError));
            return LastHrSet(static_cast<HRESULT>(dwError));
        }
        CKStream stream(file.Get(), nullptr, file.Size());
        CKTIFUtil tifUtil;
        TifHeader tifHeader{};
        HRESULT hr = tifUtil.ReadHdr(&stream, &tifHeader);
        if (FAILED(hr)) {
            LogErrorDev("CKTFDoc::Initialize - tifUtil.ReadHdr failed");
            ThrowHr(hr);
        }
        CIfdChain chain;
        TifInfo info{};
        // The first IFD in the chain is taken as page 1.
        ReadIfd("Initialize", tifUtil, stream, chain, tifHeader.dwIFDOffset, info);

        CKTFDoc doc;
        doc.m_strFileName = pszFileName;
        doc.m_strFolder = pszFolder;
        // The page count is the first PageNumber value in file order.
        doc.m_dwPageCount = PageNumberFirst(info, tifUtil.GetByteOrder());
        doc.m_dwFileSize = file.Size();
        // Copies all but the last byte of m_szDateStored, which is left to end the string.
        std::memcpy(doc.m_szDateStored, info.szDateTime, sizeof doc.m_szDateStored - 1);

        KThumbHdr thumbHdr{};
        switch (ReadThumbnail(doc, stream, info, "Initialize", thumbHdr)) {
        case EThumbnail::Damaged:
            // A damaged thumbnail fails the whole entry, unlike a missing one; ThrowHr leaves the
            // switch, so there is no fall-through.
            ThrowHr(HR_INVALID_DATA);
        case EThumbnail::None:
            // Listed all the same: without a thumbnail, and without the frames of further pages.
            LogErrorDev("CKTFDoc::Initialize - GetThumbRect failed");
            *this = std::move(doc);
            return LastHrSet(S_OK);
        case EThumbnail::Valid:
            break;
        }
        // The first page's frame is the thumbnail's own size: 100 x 80 gives {0, 0, 100, 80}.
        doc.m_aFrames[0] = RECT{0, 0, thumbHdr.wWidth, thumbHdr.wHeight};
        // Reads the thumbnail header again, then the rows that follow it.
        hr = doc.GetBitmapFromKData(&stream, &info);
        if (FAILED(hr)) {
            LogErrorDev("CKTFDoc::Initialize - GetBitmapFromKData failed");
            ThrowHr(hr);
        }
        // Frames for pages 2 up to FRAME_PAGES, stopping at the page count. A page with no valid
        // thumbnail gets an empty RECT, but an IFD that cannot be read fails the whole call.
        for (DWORD dwPage = 2; dwPage <= FRAME_PAGES && dwPage <= doc.m_dwPageCount; ++dwPage) {
            ReadIfd("Initialize", tifUtil, stream, chain, info.dwNextIFD, info);
            doc.m_aFrames[dwPage - 1] = doc.GetThumbRect(&stream, &info);
        }
        *this = std::move(doc);
        return LastHrSet(S_OK);
    });
}

HRESULT CKTFDoc::GetKThumbHdrInfo(CKStream* pStreamIn, const TifInfo* pTifInfo, KThumbHdr* out_pHeader) noexcept
{
    try {
        if (pStreamIn == nullptr || pTifInfo == nullptr || out_pHeader == nullptr) {
            LogErrorDev("CKTFDoc::GetKThumbHdrInfo - Invalid argument");
            ThrowHr(E_INVALIDARG);
        }
        const DWORD dwOffset = pTifInfo->dwThumbnailOffset;
        // SetPointer takes a LONG, so larger offsets are refused; the position it reports must
        // equal the one asked for.
        if (dwOffset > 0x7FFFFFFF ||
            pStreamIn->SetPointer(static_cast<LONG>(dwOffset), CKStream::FROM_BEGIN) != static_cast<LONG>(dwOffset)) {
            LogErrorDev("CKTFDoc::GetKThumbHdrInfo - pStreamIn->SetPointer failed");
            ThrowHr(ORVERR1_HR_FAILED);
        }
        BYTE aby[KTHUMBHDR_SIZE];
        DWORD cbRead = 0;
        const HRESULT hr = pStreamIn->Read(aby, sizeof aby, &cbRead);
        if (FAILED(hr) || cbRead != sizeof aby) {   // a header cut short by the end of the file
            LogErrorDev("CKTFDoc::GetKThumbHdrInfo - pStreamIn->Read failed");
            ThrowHr(FAILED(hr) ? hr : HR_INVALID_DATA);
        }
        // The thumbnail header is big-endian whatever the TIFF's byte order: bytes 0x01 then 0x02
        // give 0x0102.
        const auto fnBig16 = [&](size_t i) { return static_cast<WORD>(aby[i] << 8 | aby[i + 1]); };
        *out_pHeader = KThumbHdr{fnBig16(0), fnBig16(2), fnBig16(4), fnBig16(6), aby[8], aby[9], fnBig16(10)};
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

RECT CKTFDoc::GetThumbRect(CKStream* pStreamIn, const TifInfo* pTifInfo) noexcept
{
    // Every failure gives an empty RECT, never an error code.
    if (pStreamIn == nullptr || pTifInfo == nullptr) {
        LogErrorDev("CKTFDoc::GetThumbRect - Invalid argument");
        return RECT{};
    }
    KThumbHdr header{};
    if (ReadThumbnail(*this, *pStreamIn, *pTifInfo, "GetThumbRect", header) != EThumbnail::Valid)
        return RECT{};
    return RECT{0, 0, header.wWidth, header.wHeight};
}

HRESULT CKTFDoc::GetBitmapFromKData(CKStream* pStreamIn, const TifInfo* pTifInfo) noexcept
{
    return RunHr("CKTFDoc::GetBitmapFromKData - Unexpected Exception - Failed", [&] {
        if (pStreamIn == nullptr) {
            LogErrorDev("CKTFDoc::GetBitmapFromKData - pStreamIn is NULL!");
            ThrowHr(E_INVALIDARG);
        }
        if (pTifInfo == nullptr) {
            LogErrorDev("CKTFDoc::GetBitmapFromKData - pTifInfo is NULL!");
            ThrowHr(E_INVALIDARG);
        }
        KThumbHdr header{};
        const HRESULT hr = GetKThumbHdrInfo(pStreamIn, pTifInfo, &header);
        if (FAILED(hr)) {
            LogErrorDev("CKTFDoc::GetBitmapFromKData - GetKThumbHdrInfo failed");
            ThrowHr(hr);
        }
        // Checked again here, as a caller may pass an info that ReadThumbnail has not checked.
        if (CheckThumbnail(header, *pTifInfo, pStreamIn->GetSize()) != EThumbnail::Valid) {
            LogErrorDev("CKTFDoc::GetBitmapFromKData - Invalid KThumbHdr");
            ThrowHr(HR_INVALID_DATA);
        }
        // Both blocks are built before any member changes, so a failure keeps the previous
        // thumbnail intact.
        Block pHeader = MakeBitmapHeader(header);
        Block pRows = ReadBitmapRows(*pStreamIn, header);   // the rows follow the header read
        m_thumbHdr = header;
        m_pBitmapHeader = std::move(pHeader);
        m_pBitmapRows = std::move(pRows);
        return LastHrSet(S_OK);
    });
}

namespace {

// The page's IFD and its strips as a one-page TIFF in the empty output, its IFD chain ended.
void WriteOnePage(CKStream& streamIn, HANDLE hOutput, DWORD dwPage)
{
    // A fresh reader, whose byte order comes from the source's header read.
    CKTIFUtil tifUtil;
    TifHeader tifHeader{};
    HRESULT hr = tifUtil.ReadHdr(&streamIn, &tifHeader);
    if (FAILED(hr)) {
        LogErrorDev("CKTFDoc::WritePageToFile - tifUtil.ReadHdr failed");
        ThrowHr(hr);
    }
    CKStream streamOut(hOutput, nullptr, 0);
    // The output is always little-endian, with its IFD at offset 8.
    if (FAILED(tifUtil.WriteHdr(&streamOut, MARK_LITTLE, TIFF_VERSION, FIRST_IFD))) {
        LogErrorDev("CKTFDoc::WritePageToFile - tifUtil.WriteHdr failed");
        ThrowHr(ORVERR1_HR_FAILED);
    }
    CIfdChain chain;
    TifInfo info{};
    ReadIfd("WritePageToFile", tifUtil, streamIn, chain, tifHeader.dwIFDOffset, info);
    // Stops at the IFD whose index + 1 equals dwPage (page 3 stops at index 2). If none matches,
    // for example for page 0, the chain's last page is written.
    while (PageNumberSecond(info, tifUtil.GetByteOrder()) + 1 != dwPage && info.dwNextIFD != 0)
        ReadIfd("WritePageToFile", tifUtil, streamIn, chain, info.dwNextIFD, info);
    // Strips that overlap would be copied as often as they are named.
    ThrowIfFailed(chain.ClaimStrips(info));
    // Writing starts just after the header; TIFWritePage reports where the page's next-IFD link
    // was written.
    DWORD dwWritePos = FIRST_IFD;
    DWORD dwLinkPlace = 0;
    DWORD dwFileSize = 0;
    hr = tifUtil.TIFWritePage(&streamIn, &streamOut, 1, 1, &info, &dwWritePos, &dwLinkPlace, &dwFileSize);
    if (FAILED(hr)) {
        LogErrorDev("CKTFDoc::WritePageToFile - TIFWritePage failed");
        ThrowHr(hr);
    }
    // That link is rewritten as 0 so the output holds one page.
    if (streamOut.SetPointer(static_cast<LONG>(dwLinkPlace), CKStream::FROM_BEGIN) != static_cast<LONG>(dwLinkPlace)) {
        LogErrorDev("CKTFDoc::WritePageToFile - pStreamOut->SetPointer failed");
        ThrowHr(ORVERR1_HR_FAILED);
    }
    hr = tifUtil.Write32(&streamOut, 0);
    if (SUCCEEDED(hr))
        hr = streamOut.Flush();   // a write that failed shows here at the latest
    if (FAILED(hr)) {
        LogErrorDev("CKTFDoc::WritePageToFile - pStreamOut->Write failed");
        ThrowHr(hr);
    }
}

} // namespace

HRESULT CKTFDoc::WritePageToFile(DWORD dwPage, const char* pszOutputPath) noexcept
{
    return RunHr("CKTFDoc::WritePageToFile - Unexpected Exception - Failed", [&] {
        if (pszOutputPath == nullptr) {
            LogErrorDev("CKTFDoc::WritePageToFile - Invalid argument");
            ThrowHr(E_INVALIDARG);
        }
        CQueuedFile source("WritePageToFile");
        if (const DWORD dwError = source.Open(Join(m_strFolder, m_strFileName))) {
            LogErrorApi("CKTFDoc::WritePageToFile - CreateFile failed - %d", static_cast<int>(dwError));
            return LastHrSet(static_cast<HRESULT>(dwError));
        }
        CKStream streamIn(source.Get(), nullptr, source.Size());
        LogStatusDev("CKTFDoc::WritePageToFile - File Path: %s", pszOutputPath);
        // TRUNCATE_EXISTING: the output file must already exist; it is emptied, never created.
        CUniqueHandle hOutput(CreateFileA(pszOutputPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!hOutput) {
            const DWORD dwError = GetLastError();
            LogErrorApi("CKTFDoc::WritePageToFile - CreateFile failed");
            return LastHrSet(static_cast<HRESULT>(dwError));
        }
        HRESULT hr = S_OK;
        // Page errors are caught so the output handle is closed here before the result is
        // returned.
        try {
            WriteOnePage(streamIn, hOutput.Get(), dwPage);
        } catch (const CHrError& e) {
            hr = e.hr;
        }
        // Detached so the handle is closed once, here, with its error seen; a failed close
        // replaces any earlier result.
        if (!CloseHandle(hOutput.Detach())) {
            const DWORD dwError = GetLastError();
            LogErrorApi("CKTFDoc::WritePageToFile - CloseHandle failed, %lu", UL(dwError));
            hr = static_cast<HRESULT>(dwError);
        }
        return LastHrSet(hr);
    });
}

HRESULT CKTFDoc::FindPageFault(CKTIFUtil::EReader eReader, PageFault* out_pFault) noexcept
{
    return RunHr("CKTFDoc::FindPageFault - Unexpected Exception - Failed", [&] {
        if (out_pFault == nullptr) {
            LogErrorDev("CKTFDoc::FindPageFault - Invalid argument");
            ThrowHr(E_INVALIDARG);
        }
        CQueuedFile file("FindPageFault");
        if (const DWORD dwError = file.Open(Join(m_strFolder, m_strFileName))) {
            LogErrorApi("CKTFDoc::FindPageFault - CreateFile failed - %d", static_cast<int>(dwError));
            return LastHrSet(static_cast<HRESULT>(dwError));
        }
        // Read whole, as a writer is given it: the checks read strips in place.
        std::vector<BYTE> abyFile(file.Size());
        DWORD cbRead = 0;
        if (!ReadFile(file.Get(), abyFile.data(), file.Size(), &cbRead, nullptr) || cbRead != file.Size()) {
            LogErrorApi("CKTFDoc::FindPageFault - ReadFile failed - %d", static_cast<int>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // A stream over the bytes in memory, with no handle.
        CKStream stream(INVALID_HANDLE_VALUE, abyFile.data(), file.Size());
        CKTIFUtil tifUtil;
        TifHeader tifHeader{};
        // Starts at page 1 as damaged, so an unreadable TIFF header reports page 1. A fault is a
        // finding, not a failure, so the result is S_OK.
        PageFault fault{1, EImageFault::Damaged};
        if (FAILED(tifUtil.ReadHdr(&stream, &tifHeader))) {
            *out_pFault = fault;
            return LastHrSet(S_OK);
        }
        CIfdChain chain;
        TifInfo info{};
        // Counts pages along the chain until a next offset of 0.
        for (DWORD dwOffset = tifHeader.dwIFDOffset; dwOffset != 0; dwOffset = info.dwNextIFD, ++fault.dwPage) {
            info = TifInfo{};
            ImageFinding finding{EImageFault::Damaged, {}};
            // A revisited IFD, an unreadable IFD or strips claimed twice leave this page marked
            // damaged; only a failure of FindImageFault itself is thrown.
            if (SUCCEEDED(chain.Visit(dwOffset)) && SUCCEEDED(tifUtil.GetIFDInfo(&stream, dwOffset, &info)) &&
                SUCCEEDED(chain.ClaimStrips(info)))
                ThrowIfFailed(tifUtil.FindImageFault(&stream, &info, eReader, &finding));
            if (finding.eFault != EImageFault::None) {
                fault.eFault = finding.eFault;
                LogStatusDev("CKTFDoc::FindPageFault - Page %lu: %s", UL(fault.dwPage), finding.strWhy.c_str());
                *out_pFault = fault;
                return LastHrSet(S_OK);
            }
        }
        *out_pFault = {0, EImageFault::None};
        return LastHrSet(S_OK);
    });
}

// Only the bitmap is dropped; the frames, page count and name stay, and the blocks are reset
// without throwing.
void CKTFDoc::FreeThumbnail() noexcept
{
    m_pBitmapHeader.reset();
    m_pBitmapRows.reset();
}

RECT CKTFDoc::GetPageFrame(DWORD dwPage) const
{
    // Pages count from 1; a page outside 1 to FRAME_PAGES gives an empty RECT.
    return dwPage >= 1 && dwPage <= FRAME_PAGES ? m_aFrames[dwPage - 1] : RECT{};
}
