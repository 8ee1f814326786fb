// CKTIFUtil, transfers: the strips of one IFD into an output stream, copied or, for LZW strips,
// re-compressed as one Flate (zlib) stream.
#include "formatters/KTIFUtil.h"

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "formatters/BitOrder.h"
#include "formatters/KStream.h"
#include "formatters/KTIFUtilInt.h"
#include "formatters/UnpackLZW.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

void FailData(const char* pszText)
{
    LogErrorDev("CKTIFUtil::XferImage - %s", pszText);
    ThrowHr(HR_INVALID_DATA);
}

// The compressor's output is written in pieces of at most this size; a piece as large as the
// strip would only cost memory (and its first touch) per image.
constexpr DWORD DEFLATE_OUT = 64 * 1024;
constexpr BYTE STRIP_PAD = 0xFF;

std::vector<BYTE> ZeroedBuffer(ULONGLONG cb)
{
    try {
        return std::vector<BYTE>(static_cast<size_t>(cb), 0);
    } catch (const std::bad_alloc&) {
        LogErrorDev("CKTIFUtil::XferImage - Unable to new BYTE array");
        ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
    }
}

// Bit order concerns codings of bits; JPEG data are bytes (compression 6 and 7).
bool ReversesBits(const TifInfo& info)
{
    return info.dwFillOrder == TIFF_FILL_ORDER_REVERSED && info.dwCompression != TIFF_COMPRESSION_OJPEG &&
           info.dwCompression != TIFF_COMPRESSION_JPEG;
}

// One deflate stream at level 1, ended on every path.
class CDeflate {
public:
    explicit CDeflate(std::vector<BYTE>& abyOut) : m_abyOut(abyOut)
    {
        if (deflateInit(&m_z, 1) != Z_OK) {
            LogErrorDev("CKTIFUtil::XferImage - deflateInit() failed");
            ThrowHr(ORVERR1_HR_FAILED);
        }
        m_bOpen = true;
    }
    ~CDeflate()
    {
        if (m_bOpen)
            deflateEnd(&m_z);
    }
    CDeflate(const CDeflate&) = delete;
    CDeflate& operator=(const CDeflate&) = delete;

    // Compresses cb bytes with the flush given and hands what comes out to fnWrite; the bytes.
    template <class TWrite>
    DWORD Compress(const BYTE* pby, DWORD cb, int iFlush, const TWrite& fnWrite)
    {
        m_z.next_in = const_cast<BYTE*>(pby);
        m_z.avail_in = cb;
        DWORD cbTotal = 0;
        int iResult;
        do {
            m_z.next_out = m_abyOut.data();
            m_z.avail_out = static_cast<uInt>(m_abyOut.size());
            iResult = deflate(&m_z, iFlush);
            if (iResult < 0 && iResult != Z_BUF_ERROR) {   // a buffer error only says nothing was left to do
                LogErrorDev("CKTIFUtil::XferImage - deflate() failed");
                ThrowHr(ORVERR1_HR_FAILED);
            }
            const DWORD cbOut = static_cast<DWORD>(m_abyOut.size() - m_z.avail_out);
            fnWrite(m_abyOut.data(), cbOut);
            cbTotal += cbOut;
        } while (m_z.avail_out == 0);   // a full buffer may leave more to come
        if (iFlush == Z_FINISH && iResult != Z_STREAM_END) {
            LogErrorDev("CKTIFUtil::XferImage - deflate() failed to finish");
            ThrowHr(ORVERR1_HR_FAILED);
        }
        return cbTotal;
    }

    void End()
    {
        m_bOpen = false;
        if (deflateEnd(&m_z) < 0) {
            LogErrorDev("CKTIFUtil::XferImage - deflateEnd() failed");
            ThrowHr(ORVERR1_HR_FAILED);
        }
    }

private:
    z_stream m_z{};
    bool m_bOpen = false;
    std::vector<BYTE>& m_abyOut;
};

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
    try {
        if (pStreamIn == nullptr || pStreamOut == nullptr || pTifInfo == nullptr || out_pcb == nullptr ||
            (dwMode != XFER_COPY && dwMode != XFER_LZW_TO_FLATE && dwMode != XFER_COPY_BACK_TO_BACK)) {
            LogErrorDev("CKTIFUtil::XferImage - Invalid argument");
            ThrowHr(E_INVALIDARG);
        }
        *out_pcb = dwMode == XFER_LZW_TO_FLATE ? XferLzwToFlate(*pStreamIn, *pStreamOut, *pTifInfo)
                                               : XferCopy(*pStreamIn, *pStreamOut, *pTifInfo, dwMode == XFER_COPY);
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("CKTIFUtil::XferImage - XferImage failed with unexpected exception");
        return LastHrSet(E_UNEXPECTED);
    }
}

// Strip by strip in table order. With bPad each odd strip is followed by a pad byte, so that
// every strip begins at an even place (TIFF); without, the strips form one stream (PDF).
DWORD CKTIFUtil::XferCopy(CKStream& streamIn, CKStream& streamOut, const TifInfo& info, bool bPad)
{
    const bool bReverse = ReversesBits(info);
    BYTE aby[PIECE];
    DWORD cbTotal = 0;
    for (DWORD i = 0; i < info.StripCount(); ++i) {
        MoveTo(streamIn, info.StripOffset(i), "XferImage", "pStreamIn");
        for (DWORD cbLeft = info.StripByteCount(i); cbLeft > 0;) {
            const DWORD cb = std::min(cbLeft, PIECE);
            DWORD cbRead = 0;
            ThrowIfFailed(streamIn.Read(aby, cb, &cbRead));
            if (cbRead != cb)   // a strip running past the page ends the copy
                FailData("strip runs past the end of the page");
            if (bReverse)
                ReverseBits(aby, cb);
            WriteAll(streamOut, aby, cb, "XferImage");
            cbLeft -= cb;
        }
        if (bPad && info.StripByteCount(i) % 2 != 0)
            WriteAll(streamOut, &STRIP_PAD, 1, "XferImage");
        cbTotal += info.StripByteCount(i);
    }
    return cbTotal;
}

// Every strip decoded and compressed into one stream holding exactly ImageLength rows: the rows
// of the last strip beyond the image, and rows a strip left unfilled, are never taken from an
// earlier strip. The work is bounded by the image's size, which may not pass MAX_IMAGE_BYTES
// (its strips are few bytes that may decode to many).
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
    const ULONGLONG cbStrip = cbRow * dwRowsPerStrip;
    const DWORD dwStrips = (info.dwImageLength + dwRowsPerStrip - 1) / dwRowsPerStrip;
    if (info.StripCount() < dwStrips)
        FailData("Invalid strip count");

    std::vector<BYTE> abyStrip = ZeroedBuffer(cbStrip + 16);
    std::vector<BYTE> abyOut = ZeroedBuffer(DEFLATE_OUT);
    CDeflate deflater(abyOut);
    const auto fnWrite = [&](const BYTE* pby, DWORD cb) { WriteAll(streamOut, pby, cb, "XferImage"); };
    DWORD cbTotal = 0;
    DWORD dwRowsLeft = info.dwImageLength;
    for (DWORD i = 0; i < dwStrips; ++i) {
        const DWORD dwRows = std::min(dwRowsPerStrip, dwRowsLeft);
        const DWORD cbRows = static_cast<DWORD>(cbRow * dwRows);
        std::fill(abyStrip.begin(), abyStrip.end(), 0);
        const HRESULT hr = UnpackLZW(&info, abyStrip.data(), info.StripOffset(i), info.StripByteCount(i), &streamIn,
                                     dwRows, static_cast<DWORD>(cbRow));
        if (FAILED(hr)) {
            LogErrorDev("CKTIFUtil::XferImage - UnPackLZW() failed");
            ThrowHr(hr);
        }
        if (bPredictor)
            UndoPredictor(abyStrip.data(), dwRows, static_cast<DWORD>(cbRow));
        cbTotal += deflater.Compress(abyStrip.data(), cbRows, Z_PARTIAL_FLUSH, fnWrite);
        dwRowsLeft -= dwRows;
    }
    cbTotal += deflater.Compress(nullptr, 0, Z_FINISH, fnWrite);
    deflater.End();
    return cbTotal;
}
