// CKTIFUtil, transfers: the strips of one IFD into an output stream, copied or, for LZW strips,
// re-compressed as one Flate (zlib) stream.
#include "formatters/KTIFUtil.h"

#include "common/KStream.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"
#include "formatters/KTIFUtilInt.h"
#include "formatters/UnpackLZW.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

void FailData(const char* pszText)
{
    LogErrorDev("CKTIFUtil::XferImage - %s", pszText);
    ThrowHr(HR_INVALID_DATA);
}

constexpr BYTE STRIP_PAD = 0xFF;
constexpr int FLATE_LEVEL = 1;   // the fastest: pages come one after another while the appliance waits

struct CFreeCompressor {
    void operator()(libdeflate_compressor* p) const { libdeflate_free_compressor(p); }
};

// The memory of the LZW-to-Flate transfer, kept from one image to the next: the pages of a
// document reuse what the first took, where fresh memory for every page would have the system
// hand it out and clear it page by page, which costs about as much as decoding the image. It
// grows to the largest image the module has written (at most MAX_IMAGE_BYTES and its compressed
// bound) and is released when the module is unloaded, as the hosts do at the end of every
// session. The formatters write one document at a time from one thread; the lock keeps any other
// caller waiting, not racing.
struct CFlateWork {
    std::mutex mutex;
    std::vector<BYTE> abyImage;   // the decoded image
    // Its zlib stream, with room for the worst case: left uninitialised, so that only the pages
    // the compressor writes take memory (the worst case is about the image's size again).
    std::unique_ptr<BYTE[]> pbyFlate;
    size_t cbFlateRoom = 0;
    std::unique_ptr<libdeflate_compressor, CFreeCompressor> pCompressor;
};

CFlateWork& FlateWork()
{
    static CFlateWork s_work;
    return s_work;
}

// A zeroed buffer of cb bytes in aby (its memory kept when it was large enough already).
BYTE* ZeroedBuffer(std::vector<BYTE>& aby, ULONGLONG cb)
{
    try {
        aby.assign(static_cast<size_t>(cb), 0);
        return aby.data();
    } catch (const std::bad_alloc&) {
        LogErrorDev("CKTIFUtil::XferImage - Unable to new BYTE array");
        ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
    }
}

// The image as one zlib stream (what FlateDecode reads), compressed in one call: a whole image
// compresses faster at once than strip by strip, and no flush between strips costs its bytes.
// The stream's bytes stay in work.pbyFlate; their number.
size_t Flate(CFlateWork& work, size_t cbImage)
{
    if (!work.pCompressor)
        work.pCompressor.reset(libdeflate_alloc_compressor(FLATE_LEVEL));
    if (!work.pCompressor) {
        LogErrorDev("CKTIFUtil::XferImage - deflateInit() failed");
        ThrowHr(ORVERR1_HR_FAILED);
    }
    const size_t cbBound = libdeflate_zlib_compress_bound(work.pCompressor.get(), cbImage);
    if (work.cbFlateRoom < cbBound) {
        work.pbyFlate.reset();
        work.cbFlateRoom = 0;
        work.pbyFlate.reset(new (std::nothrow) BYTE[cbBound]);
        if (!work.pbyFlate) {
            LogErrorDev("CKTIFUtil::XferImage - Unable to new BYTE array");
            ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
        }
        work.cbFlateRoom = cbBound;
    }
    const size_t cbFlate = libdeflate_zlib_compress(work.pCompressor.get(), work.abyImage.data(), cbImage,
                                                    work.pbyFlate.get(), work.cbFlateRoom);
    if (cbFlate == 0) {   // cannot happen with room for the worst case
        LogErrorDev("CKTIFUtil::XferImage - deflate() failed");
        ThrowHr(ORVERR1_HR_FAILED);
    }
    return cbFlate;
}

// Horizontal differencing undone: each sample was stored as its difference to the one before.
void UndoPredictor(BYTE* pbyRows, DWORD dwRows, DWORD cbRow)
{
    for (DWORD dwRow = 0; dwRow < dwRows; ++dwRow) {
        BYTE* pby = pbyRows + static_cast<size_t>(dwRow) * cbRow;
        for (DWORD i = 1; i < cbRow; ++i)
            pby[i] = static_cast<BYTE>(pby[i] + pby[i - 1]);
    }
}

} // namespace

HRESULT CKTIFUtil::XferImage(CKStream* pStreamIn, CKStream* pStreamOut, const TifInfo* pTifInfo, DWORD* out_pcb,
                             DWORD dwMode) noexcept
{
    return RunHr("CKTIFUtil::XferImage - XferImage failed with unexpected exception", [&] {
        if (pStreamIn == nullptr || pStreamOut == nullptr || pTifInfo == nullptr || out_pcb == nullptr ||
            (dwMode != XFER_COPY && dwMode != XFER_LZW_TO_FLATE && dwMode != XFER_COPY_BACK_TO_BACK)) {
            LogErrorDev("CKTIFUtil::XferImage - Invalid argument");
            ThrowHr(E_INVALIDARG);
        }
        *out_pcb = dwMode == XFER_LZW_TO_FLATE ? XferLzwToFlate(*pStreamIn, *pStreamOut, *pTifInfo)
                                               : XferCopy(*pStreamIn, *pStreamOut, *pTifInfo, dwMode == XFER_COPY);
        return LastHrSet(S_OK);
    });
}

// Strip by strip in table order. With bPad each odd strip is followed by a pad byte, so that
// every strip begins at an even place (TIFF); without, the strips form one stream (PDF).
DWORD CKTIFUtil::XferCopy(CKStream& streamIn, CKStream& streamOut, const TifInfo& info, bool bPad)
{
    const bool bReverse = ReversesBits(info);
    std::vector<BYTE> abyCopy;
    DWORD cbTotal = 0;
    for (DWORD i = 0; i < info.StripCount(); ++i) {
        MoveTo(streamIn, info.StripOffset(i), "XferImage", "pStreamIn");
        const BYTE* pbyStrip = nullptr;
        const HRESULT hr = BytesAt(streamIn, info.StripOffset(i), info.StripByteCount(i), bReverse, abyCopy, &pbyStrip);
        if (hr == HR_INVALID_DATA)   // a strip running past the page ends the copy
            FailData("strip runs past the end of the page");
        ThrowIfFailed(hr);
        WriteAll(streamOut, pbyStrip, info.StripByteCount(i), "XferImage");
        if (bPad && info.StripByteCount(i) % 2 != 0)
            WriteAll(streamOut, &STRIP_PAD, 1, "XferImage");
        cbTotal += info.StripByteCount(i);
    }
    return cbTotal;
}

// Every strip decoded into one image of exactly ImageLength rows, then compressed as one stream:
// the rows of the last strip beyond the image, and rows a strip left unfilled, stay zero and are
// never taken from an earlier strip. The work is bounded by the image's size, which may not pass
// MAX_IMAGE_BYTES (its strips are few bytes that may decode to many).
DWORD CKTIFUtil::XferLzwToFlate(CKStream& streamIn, CKStream& streamOut, const TifInfo& info)
{
    const DWORD dwBits = info.dwBitsPerSample;
    if (dwBits != 1 && dwBits != 4 && dwBits != 8) {
        LogErrorDev("CKTIFUtil::XferImage - UnPackLZW() failed");
        ThrowHr(E_INVALIDARG);
    }
    if (info.dwImageWidth == 0 || info.dwImageLength == 0)
        FailData("Invalid image size");
    if (info.ImageBytes() > MAX_IMAGE_BYTES)
        FailData("Invalid image size");
    const bool bPredictor = info.dwPredictor == TIFF_PREDICTOR_HORIZONTAL;
    if ((info.dwPredictor > TIFF_PREDICTOR_HORIZONTAL) || (bPredictor && dwBits != 8))
        FailData("Invalid Predictor");
    const ULONGLONG cbRow = LzwRowBytes(info);
    const DWORD dwRowsPerStrip =
        info.dwRowsPerStrip == 0 ? info.dwImageLength : std::min(info.dwRowsPerStrip, info.dwImageLength);
    const DWORD dwStrips = (info.dwImageLength + dwRowsPerStrip - 1) / dwRowsPerStrip;
    if (info.StripCount() < dwStrips)
        FailData("Invalid strip count");

    CFlateWork& work = FlateWork();
    const std::lock_guard lock(work.mutex);
    const ULONGLONG cbImage = cbRow * info.dwImageLength;
    BYTE* const pbyImage = ZeroedBuffer(work.abyImage, cbImage);
    for (DWORD i = 0, dwRow = 0; i < dwStrips; ++i, dwRow += dwRowsPerStrip) {
        const DWORD dwRows = std::min(dwRowsPerStrip, info.dwImageLength - dwRow);
        const HRESULT hr = UnpackLZW(&info, pbyImage + cbRow * dwRow, info.StripOffset(i),
                                     info.StripByteCount(i), &streamIn, dwRows, static_cast<DWORD>(cbRow));
        if (FAILED(hr)) {
            LogErrorDev("CKTIFUtil::XferImage - UnPackLZW() failed");
            ThrowHr(hr);
        }
    }
    if (bPredictor)
        UndoPredictor(pbyImage, info.dwImageLength, static_cast<DWORD>(cbRow));
    const size_t cbFlate = Flate(work, static_cast<size_t>(cbImage));
    WriteAll(streamOut, work.pbyFlate.get(), static_cast<DWORD>(cbFlate), "XferImage");
    return static_cast<DWORD>(cbFlate);
}
