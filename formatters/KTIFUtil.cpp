// CKTIFUtil, reading: the header, IFD entries and the TifInfo of one IFD; CIfdChain.
// Transfers are in KTIFXfer.cpp.
#include "formatters/KTIFUtil.h"

#include "common/KStream.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"
#include "formatters/BitOrder.h"
#include "formatters/KTIFUtilInt.h"
#include "formatters/StripDecode.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Both marks are one byte repeated, so ReadHdr can assemble the word high byte first before the
// byte order is known.
constexpr WORD MARK_LITTLE = 0x4949;   // "II"
constexpr WORD MARK_BIG = 0x4D4D;      // "MM"
// The number after the byte-order mark in a classic TIFF header, read in the order the mark gives.
constexpr WORD TIFF_VERSION = 42;
// One IFD entry: tag (2 bytes), type (2), count (4), and a value or offset (4).
constexpr DWORD ENTRY_SIZE = 12;
// TIFF's DateTime is "YYYY:MM:DD HH:MM:SS" plus its NUL, read whole into szDateTime.
constexpr DWORD DATE_TIME_SIZE = 20;

// Whether cb bytes from dwOffset lie within the dwEnd bytes of the stream (no 32-bit wrap).
bool Inside(DWORD dwOffset, ULONGLONG cb, DWORD dwEnd)
{
    // Summed in 64 bits: an offset of 0xFFFFFFF0 with 0x20 bytes would wrap to 0x10 in 32 bits and
    // pass.
    return ULONGLONG{dwOffset} + cb <= dwEnd;
}

// A value of the page that points outside it, or a count that cannot be: the page is damaged.
void FailOutside(WORD wTag)
{
    LogErrorDev("CKTIFUtil::GetIFDInfo - Invalid data in TIFF, tag %u lies outside the file", static_cast<unsigned>(wTag));
    ThrowHr(HR_INVALID_DATA);
}

void RequireInside(DWORD dwOffset, ULONGLONG cb, DWORD dwEnd, WORD wTag)
{
    if (!Inside(dwOffset, cb, dwEnd))
        FailOutside(wTag);
}

void RequireIfdInside(DWORD dwIFDOffset, ULONGLONG cb, DWORD dwEnd)
{
    if (!Inside(dwIFDOffset, cb, dwEnd)) {
        LogErrorDev("CKTIFUtil::GetIFDInfo - Invalid data in TIFF, the IFD at %lu lies outside the file",
                    UL(dwIFDOffset));
        ThrowHr(HR_INVALID_DATA);
    }
}

DWORD Low16(DWORD dw)
{
    return dw & 0xFFFF;
}

// Strip offsets and byte counts are SHORT or LONG, however many there are.
void RequireStripTableType(const TifTag& tag)
{
    if (tag.wType != TIFF_SHORT && tag.wType != TIFF_LONG) {
        LogErrorDev("CKTIFUtil::GetIFDInfo - Invalid data in TIFF, tag %u has type %u",
                    static_cast<unsigned>(tag.wTag), static_cast<unsigned>(tag.wType));
        ThrowHr(HR_INVALID_DATA);
    }
}

void MoveToIn(CKStream& stream, DWORD dwOffset, const char* pszFunction)
{
    MoveTo(stream, dwOffset, pszFunction, "pStreamIn");
}

// A tag named twice leaves the page open to two readings (two strip tables, say); TIFF allows one.
void RefuseRepeatedTags(std::vector<WORD>& awTags)
{
    // Sorting brings equal tags side by side, so one adjacent_find pass finds any repeat: 256,
    // 273, 256 sorts to 256, 256, 273 and fails on 256.
    std::sort(awTags.begin(), awTags.end());
    const auto it = std::adjacent_find(awTags.begin(), awTags.end());
    if (it != awTags.end()) {
        LogErrorDev("CKTIFUtil::GetIFDInfo - Invalid data in TIFF, tag %u appears twice", static_cast<unsigned>(*it));
        ThrowHr(HR_INVALID_DATA);
    }
}

// What libtiff is told of the image: what the written document's tags will say, and the strips
// that its rows need (a writer copies any further ones, which no reader decodes).
StripImage StripImageOf(const TifInfo& info)
{
    const DWORD dwLength = info.dwImageLength;
    // An absent bits-per-sample (0) is passed as 1. Only the strips the rows need are listed: 100
    // rows at 30 per strip list the first four, however many the table holds.
    StripImage image{info.dwImageWidth, dwLength, std::max<DWORD>(info.dwBitsPerSample, 1), info.dwCompression,
                     info.dwPhotometricInterpretation, ReversesBits(info), info.dwPredictor, info.dwT4Options,
                     info.dwT6Options, info.RowsPerStrip(), {}, {}, info.dwJpegTablesPlace, info.dwJpegTablesCount};
    for (DWORD i = 0; i < info.StripsOfTheRows(); ++i) {
        image.adwStripOffsets.push_back(info.StripOffset(i));
        image.adwStripByteCounts.push_back(info.StripByteCount(i));
    }
    return image;
}

// Why the document's reader could not decode the strips of an image whose tags describe one;
// empty when each decodes to its rows. Uncompressed strips are their rows (StripsHoldTheRows). A
// TIFF reader decodes the image as the written document holds it; the PDF writer decodes LZW
// strips itself as it writes them, and shows each JPEG strip as an image of its own.
std::string DecodeFault(CKStream& streamIn, const TifInfo& info, CKTIFUtil::EReader eReader)
{
    StripImage image = StripImageOf(info);
    // A TIFF reader gets the compression it will see: TiffCompressionOf turns an absent tag into
    // uncompressed, and multi-strip old-style JPEG into new-style. Uncompressed images need no
    // decode.
    if (eReader == CKTIFUtil::EReader::Tiff) {
        image.dwCompression = TiffCompressionOf(info);
        return image.dwCompression == TIFF_COMPRESSION_NONE ? std::string() : StripDecodeFault(streamIn, image);
    }
    // The PDF path: uncompressed and LZW strips are not decoded here, and JPEG strips are each
    // checked as a stream of their own.
    switch (info.dwCompression) {
    case TIFF_COMPRESSION_NONE: case TIFF_COMPRESSION_LZW: return {};
    case TIFF_COMPRESSION_OJPEG: case TIFF_COMPRESSION_JPEG:
        // Tables are joined only to new-style JPEG strips. Otherwise the count is zeroed so that
        // no tables are put in front of a strip.
        if (!JoinsJpegTables(info))
            image.dwJpegTablesCount = 0;
        return JpegStripStreamsFault(streamIn, image);
    default: return StripDecodeFault(streamIn, image);
    }
}

// The images a grey PDF image can show as TIFF readers show them, their tags describing one grey
// sample per pixel: other codings would be shown as raw pixels.
bool PdfShowsCoding(const TifInfo& info)
{
    const DWORD dwBits = info.dwBitsPerSample == 0 ? 1 : info.dwBitsPerSample;   // TIFF's default
    switch (info.dwCompression) {
    case TIFF_COMPRESSION_NONE: return dwBits == 1 || dwBits == 2 || dwBits == 4 || dwBits == 8;
    case TIFF_COMPRESSION_G4: return dwBits == 1;
    case TIFF_COMPRESSION_LZW: return dwBits == 1 || dwBits == 4 || dwBits == 8;
    // A JPEG image in the PDF is shown only with 8-bit grey, so 12-bit new-style JPEG, which
    // ImageFault lets TIFF readers have, is refused here.
    case TIFF_COMPRESSION_OJPEG: case TIFF_COMPRESSION_JPEG: return dwBits == 8;
    default: return false;
    }
}

// What keeps every reader from the image's tags; EImageFault::None when nothing does.
ImageFinding TagsFault(const TifInfo& info)
{
    ImageFinding finding = info.ImageFault();
    if (finding.eFault != EImageFault::None)
        return finding;
    // The documents give every page a size: without a resolution it has none.
    if (info.dwXResDenominator == 0 || info.dwYResDenominator == 0)
        return {EImageFault::Damaged, "no resolution"};
    return {EImageFault::None, {}};
}

// What keeps a PDF reader from an image that decodes; EImageFault::None when nothing does.
ImageFinding PdfFault(const TifInfo& info)
{
    // Reached only for an image that has already decoded, so each finding here is Form, not
    // Damaged.
    if (!PdfShowsCoding(info))
        return {EImageFault::Form, "compression " + std::to_string(info.dwCompression) + " with " +
                                       std::to_string(info.dwBitsPerSample == 0 ? 1 : info.dwBitsPerSample) +
                                       " bits per sample cannot be shown in a PDF document"};
    // A PDF page's size is its pixels at whole dots per inch.
    if (!(info.dXResolution > 0) || !(info.dYResolution > 0))
        return {EImageFault::Form, "a resolution below one dot per inch"};
    return {EImageFault::None, {}};
}

} // namespace

bool ReversesBits(const TifInfo& info)
{
    // Reversed fill order is honoured only for non-JPEG codings; JPEG strips keep their bytes as
    // stored.
    return info.dwFillOrder == TIFF_FILL_ORDER_REVERSED && info.dwCompression != TIFF_COMPRESSION_OJPEG &&
           info.dwCompression != TIFF_COMPRESSION_JPEG;
}

DWORD TiffCompressionOf(const TifInfo& info)
{
    if (info.dwCompression == 0)
        return TIFF_COMPRESSION_NONE;   // TIFF's default
    // Old-style JPEG over two or more strips is handed to readers as new-style; a single old-style
    // strip keeps its own compression.
    if (info.dwCompression == TIFF_COMPRESSION_OJPEG && info.StripsOfTheRows() >= 2)
        return TIFF_COMPRESSION_JPEG;
    return info.dwCompression;
}

bool JoinsJpegTables(const TifInfo& info)
{
    // Old-style images and new-style ones without JPEGTables get no tables joined in front of
    // their strips.
    return info.dwCompression == TIFF_COMPRESSION_JPEG && info.dwJpegTablesCount != 0;
}

void MoveTo(CKStream& stream, DWORD dwPlace, const char* pszFunction, const char* pszStream)
{
    // A place beyond LONG's range cannot be passed on. A memory stream stops short at its end, so
    // any returned position other than dwPlace means the place lies past the data.
    if (dwPlace > 0x7FFFFFFF ||
        stream.SetPointer(static_cast<LONG>(dwPlace), CKStream::FROM_BEGIN) != static_cast<LONG>(dwPlace)) {
        LogErrorDev("CKTIFUtil::%s - %s->SetPointer failed", pszFunction, pszStream);
        ThrowHr(ORVERR1_HR_FAILED);
    }
}

HRESULT BytesAt(CKStream& stream, DWORD dwPlace, DWORD cb, bool bReverseBits, std::vector<BYTE>& out_abyCopy,
                const BYTE** out_ppby)
{
    // With a block and no bit reversal, *out_ppby points into the block itself after a bounds
    // check. Otherwise the bytes are read into out_abyCopy, which then holds them.
    const BYTE* pbyBlock = stream.GetBlock();
    if (pbyBlock != nullptr && !bReverseBits) {
        if (ULONGLONG{dwPlace} + cb > stream.GetSize())
            return HR_INVALID_DATA;
        *out_ppby = pbyBlock + dwPlace;
        return S_OK;
    }
    out_abyCopy.resize(cb);
    DWORD cbRead = 0;
    const HRESULT hr = stream.Read(out_abyCopy.data(), cb, &cbRead);
    if (FAILED(hr))
        return hr;
    // A short read, which a memory stream gives near its end, counts as bad data.
    if (cbRead != cb)
        return HR_INVALID_DATA;
    if (bReverseBits)
        ReverseBits(out_abyCopy.data(), cb);
    *out_ppby = out_abyCopy.data();
    return S_OK;
}

double TifInfo::ImageBytes() const
{
    // In floating point: the product of four 32-bit page values may not fit in 64 bits.
    const double dBitsPerPixel =
        static_cast<double>(std::max<DWORD>(dwBitsPerSample, 1)) * std::max<DWORD>(dwSamplesPerPixel, 1);
    // Each row is rounded up to whole bytes: 10 pixels of 1 bit take ceil(10/8) = 2 bytes, so 100
    // rows make 200 bytes.
    return std::ceil(dwImageWidth * dBitsPerPixel / 8) * dwImageLength;
}

DWORD TifInfo::RowsPerStrip() const
{
    // An absent RowsPerStrip (0), or one larger than the image, means a single strip of every row:
    // 50 rows with RowsPerStrip 200 give 50.
    return dwRowsPerStrip == 0 ? dwImageLength : std::min(dwRowsPerStrip, dwImageLength);
}

DWORD TifInfo::StripsOfTheRows() const
{
    // Rounded up in 64 bits: 100 rows at 30 per strip make 4 strips, the last holding 10. A zero
    // length would make the divisor zero; ImageFault refuses that first.
    return static_cast<DWORD>((ULONGLONG{dwImageLength} + RowsPerStrip() - 1) / RowsPerStrip());
}

bool TifInfo::StripsHoldTheRows() const
{
    const ULONGLONG uRowsPerStrip = RowsPerStrip();
    const DWORD dwStrips = StripsOfTheRows();
    // Fewer strips than the rows need cannot hold them; extra strips are allowed.
    if (StripCount() < dwStrips)
        return false;
    const bool bUncompressed = dwCompression == 0 || dwCompression == TIFF_COMPRESSION_NONE;
    const double dRowBytes = ImageBytes() / dwImageLength;
    for (DWORD i = 0; i < dwStrips; ++i) {
        // The last strip may be short: with 100 rows at 30 per strip, strip 3 holds 100 - 90 = 10
        // rows.
        const ULONGLONG uRows = std::min(uRowsPerStrip, dwImageLength - i * uRowsPerStrip);
        // Uncompressed strips must hold every byte of their rows. A compressed strip needs only
        // one byte, because its contents are left to the decode check.
        const double dBytesNeeded = bUncompressed ? dRowBytes * static_cast<double>(uRows) : 1;
        if (StripByteCount(i) < dBytesNeeded)
            return false;
    }
    return true;
}

ImageFinding TifInfo::ImageFault() const
{
    if (dwImageWidth == 0 || dwImageLength == 0)
        return {EImageFault::Damaged, "the image has no size"};
    if (ImageBytes() > MAX_IMAGE_BYTES)
        return {EImageFault::TooLarge, "the image is larger than a page can be"};
    // An absent PhotometricInterpretation is damage, not a default: readers would have to guess
    // which value is black.
    if (!bPhotometricGiven)
        return {EImageFault::Damaged, "no PhotometricInterpretation"};
    const DWORD dwSamples = std::max<DWORD>(dwSamplesPerPixel, 1);
    // Only WhiteIsZero (0) and BlackIsZero (1) with one sample per pixel pass.
    if (dwPhotometricInterpretation > TIFF_PHOTOMETRIC_BLACK_IS_ZERO || dwSamples != 1)
        return {EImageFault::Form, "not one grey sample per pixel (PhotometricInterpretation " +
                                       std::to_string(dwPhotometricInterpretation) + ", SamplesPerPixel " +
                                       std::to_string(dwSamples) + ")"};
    const DWORD dwBits = dwBitsPerSample == 0 ? 1 : dwBitsPerSample;   // TIFF's default
    bool bBitsFit = false;
    // Bits allowed per coding: up to 16 for the general lossless ones, 1 for the fax codings, 8
    // for old-style JPEG, and 8 or 12 for new-style.
    switch (dwCompression) {
    case 0:   // absent: uncompressed
    case TIFF_COMPRESSION_NONE: case TIFF_COMPRESSION_LZW: case TIFF_COMPRESSION_ADOBE_DEFLATE:
    case TIFF_COMPRESSION_PACKBITS: case TIFF_COMPRESSION_DEFLATE:
        bBitsFit = dwBits <= 16;
        break;
    case TIFF_COMPRESSION_CCITT_RLE: case TIFF_COMPRESSION_G3: case TIFF_COMPRESSION_G4:
        bBitsFit = dwBits == 1;
        break;
    case TIFF_COMPRESSION_OJPEG: bBitsFit = dwBits == 8; break;
    case TIFF_COMPRESSION_JPEG: bBitsFit = dwBits == 8 || dwBits == 12; break;
    default: return {EImageFault::Form, "compression " + std::to_string(dwCompression) + " that readers do not know"};
    }
    if (!bBitsFit)
        return {EImageFault::Form, "compression " + std::to_string(dwCompression) + " with " +
                                       std::to_string(dwBits) + " bits per sample"};
    // Checked last, because it divides by the length and relies on the sizes checked above.
    if (!StripsHoldTheRows())
        return {EImageFault::Damaged, "the strips do not hold the rows"};
    return {EImageFault::None, {}};
}

HRESULT CIfdChain::Visit(DWORD dwIFDOffset)
{
    try {
        // Each IFD offset may be visited once, and at most MAX_IFDS in all, so a next-IFD pointer
        // back to an earlier page is refused rather than followed forever.
        if (m_setVisited.size() >= MAX_IFDS || !m_setVisited.insert(dwIFDOffset).second) {
            LogErrorDev("CIfdChain::Visit - Invalid data in TIFF, the IFD chain loops or runs too long at %lu",
                        UL(dwIFDOffset));
            return LastHrSet(HR_INVALID_DATA);
        }
        return LastHrSet(S_OK);
    } catch (...) {
        return LastHrSet(ORVERR1_HR_OUT_OF_MEMORY);
    }
}

HRESULT CIfdChain::ClaimStrips(const TifInfo& info)
{
    // Every strip in the table is claimed, not only those the rows need, so bytes shared with any
    // range claimed earlier through this chain are refused.
    for (DWORD i = 0; i < info.StripCount(); ++i) {
        const HRESULT hr = Claim(info.StripOffset(i), info.StripByteCount(i));
        if (FAILED(hr))
            return hr;
    }
    return LastHrSet(S_OK);
}

HRESULT CIfdChain::Claim(DWORD dwOffset, DWORD cb)
{
    try {
        // Empty strips claim nothing, so any number of them may share an offset.
        if (cb == 0)
            return LastHrSet(S_OK);
        const ULONGLONG uEnd = ULONGLONG{dwOffset} + cb;
        // Ranges are keyed by start and hold their end, and none overlap, so only the nearest
        // range at or before dwOffset and the first after it need checking. With [100,200)
        // claimed, 150 for 10 bytes overlaps before; 50 for 60 bytes overlaps after, since 100 <
        // 110.
        const auto itAfter = m_mapClaimed.upper_bound(dwOffset);
        const bool bOverlapsBefore = itAfter != m_mapClaimed.begin() && std::prev(itAfter)->second > dwOffset;
        const bool bOverlapsAfter = itAfter != m_mapClaimed.end() && itAfter->first < uEnd;
        if (bOverlapsBefore || bOverlapsAfter) {
            LogErrorDev("CIfdChain::Claim - Invalid data in TIFF, the %lu bytes at %lu are used twice", UL(cb),
                        UL(dwOffset));
            return LastHrSet(HR_INVALID_DATA);
        }
        m_mapClaimed.emplace(dwOffset, uEnd);
        return LastHrSet(S_OK);
    } catch (...) {
        return LastHrSet(ORVERR1_HR_OUT_OF_MEMORY);
    }
}

HRESULT CKTIFUtil::FindImageFault(CKStream* pStreamIn, const TifInfo* pTifInfo, EReader eReader,
                                  ImageFinding* out_pFinding) noexcept
{
    return RunHr("CKTIFUtil::FindImageFault - Unexpected Exception - Failed", [&] {
        if (pStreamIn == nullptr || pTifInfo == nullptr || out_pFinding == nullptr) {
            LogErrorDev("CKTIFUtil::FindImageFault - Invalid argument");
            ThrowHr(E_INVALIDARG);
        }
        // Tags first: a decode is tried only on an image whose tags readers accept, so DecodeFault
        // can rely on a non-zero size and known coding.
        ImageFinding finding = TagsFault(*pTifInfo);
        if (finding.eFault == EImageFault::None) {
            finding.strWhy = DecodeFault(*pStreamIn, *pTifInfo, eReader);
            // Any decode fault, whatever its text, is Damaged.
            finding.eFault = finding.strWhy.empty() ? EImageFault::None : EImageFault::Damaged;
        }
        // The PDF checks run last, only on an image that passed every other check, and their
        // finding replaces the empty one.
        if (finding.eFault == EImageFault::None && eReader == EReader::Pdf)
            finding = PdfFault(*pTifInfo);
        *out_pFinding = std::move(finding);
        return LastHrSet(S_OK);
    });
}

HRESULT CKTIFUtil::CheckImage(CKStream* pStreamIn, const TifInfo* pTifInfo, EReader eReader,
                              const char* pszCaller) noexcept
{
    return RunHr("CKTIFUtil::CheckImage - Unexpected Exception - Failed", [&] {
        if (pszCaller == nullptr) {
            LogErrorDev("CKTIFUtil::CheckImage - Invalid argument");
            ThrowHr(E_INVALIDARG);
        }
        ImageFinding finding{};
        // A fault found in the image becomes HR_INVALID_DATA, logged under the caller's name; a
        // failure of the check itself passes through as its own HRESULT.
        ThrowIfFailed(FindImageFault(pStreamIn, pTifInfo, eReader, &finding));
        if (finding.eFault != EImageFault::None) {
            LogErrorDev("%s - Invalid data in TIFF, %s", pszCaller, finding.strWhy.c_str());
            ThrowHr(HR_INVALID_DATA);
        }
        return S_OK;
    });
}

HRESULT CKTIFUtil::SetByteOrder(DWORD dwByteOrder) noexcept
{
    if (dwByteOrder != BYTE_ORDER_BIG && dwByteOrder != BYTE_ORDER_LITTLE) {
        LogErrorDev("CKTIFUtil::SetByteOrder - Invalid dwByteOrder");
        return LastHrSet(E_INVALIDARG);
    }
    m_dwByteOrder = dwByteOrder;
    return LastHrSet(S_OK);
}

HRESULT CKTIFUtil::ReadHdr(CKStream* pStreamIn, TifHeader* out_pHeader) noexcept
{
    return RunHr("CKTIFUtil::ReadHdr - Unexpected Exception - Failed", [&] {
        if (pStreamIn == nullptr || out_pHeader == nullptr) {
            LogErrorDev("CKTIFUtil::ReadHdr - Invalid argument");
            ThrowHr(E_INVALIDARG);
        }
        MoveToIn(*pStreamIn, 0, "ReadHdr");
        BYTE abyMark[2];
        DWORD cbRead = 0;
        ThrowIfFailed(pStreamIn->Read(abyMark, 2, &cbRead));
        // Assembled high byte first; both marks read the same either way.
        const WORD wMark = static_cast<WORD>(abyMark[0] << 8 | abyMark[1]);
        if (cbRead != 2 || (wMark != MARK_LITTLE && wMark != MARK_BIG)) {
            LogErrorDev("CKTIFUtil::ReadHdr - invalid data");
            ThrowHr(HR_INVALID_DATA);
        }
        // The new byte order is set before the version and offset are read, since they are stored
        // in it. It is restored if either read fails, so a failed ReadHdr leaves the object's
        // order as it was.
        const DWORD dwByteOrderBefore = m_dwByteOrder;
        m_dwByteOrder = wMark == MARK_LITTLE ? BYTE_ORDER_LITTLE : BYTE_ORDER_BIG;
        TifHeader header{wMark, 0, 0};
        HRESULT hr = Read16(pStreamIn, &header.wVersion);
        if (SUCCEEDED(hr) && header.wVersion != TIFF_VERSION) {
            LogErrorDev("CKTIFUtil::ReadHdr - invalid data");
            hr = HR_INVALID_DATA;
        }
        if (SUCCEEDED(hr))
            hr = Read32(pStreamIn, &header.dwIFDOffset);
        if (FAILED(hr)) {
            m_dwByteOrder = dwByteOrderBefore;
            ThrowHr(hr);
        }
        *out_pHeader = header;
        return LastHrSet(S_OK);
    });
}

HRESULT CKTIFUtil::Read16(CKStream* pStreamIn, WORD* out_pw) noexcept
{
    BYTE aby[2];
    DWORD cbRead = 0;
    const HRESULT hr = pStreamIn != nullptr ? pStreamIn->Read(aby, 2, &cbRead) : E_INVALIDARG;
    if (FAILED(hr))
        return LastHrSet(hr);
    if (cbRead != 2 || out_pw == nullptr) {
        LogErrorDev("CKTIFUtil::Read16 - pStreamIn->Invalid data");
        return LastHrSet(HR_INVALID_DATA);
    }
    *out_pw = m_dwByteOrder == BYTE_ORDER_LITTLE ? static_cast<WORD>(aby[0] | aby[1] << 8)
                                                 : static_cast<WORD>(aby[0] << 8 | aby[1]);
    return LastHrSet(S_OK);
}

HRESULT CKTIFUtil::Read32(CKStream* pStreamIn, DWORD* out_pdw) noexcept
{
    BYTE aby[4];
    DWORD cbRead = 0;
    const HRESULT hr = pStreamIn != nullptr ? pStreamIn->Read(aby, 4, &cbRead) : E_INVALIDARG;
    if (FAILED(hr))
        return LastHrSet(hr);
    if (cbRead != 4 || out_pdw == nullptr) {
        LogErrorDev("CKTIFUtil::Read32 - pStreamIn->Invalid data");
        return LastHrSet(HR_INVALID_DATA);
    }
    // MM is big-endian: bytes 00 00 01 02 read as 0x102 in MM order and 0x02010000 in II order.
    if (m_dwByteOrder == BYTE_ORDER_LITTLE)
        *out_pdw = DWORD{aby[0]} | DWORD{aby[1]} << 8 | DWORD{aby[2]} << 16 | DWORD{aby[3]} << 24;
    else
        *out_pdw = DWORD{aby[0]} << 24 | DWORD{aby[1]} << 16 | DWORD{aby[2]} << 8 | DWORD{aby[3]};
    return LastHrSet(S_OK);
}

HRESULT CKTIFUtil::ReadTag(CKStream* pStreamIn, TifTag* out_pTag) noexcept
{
    try {
        if (out_pTag == nullptr)
            ThrowHr(E_INVALIDARG);
        TifTag tag{};
        ThrowIfFailed(Read16(pStreamIn, &tag.wTag));
        ThrowIfFailed(Read16(pStreamIn, &tag.wType));
        ThrowIfFailed(Read32(pStreamIn, &tag.dwCount));
        const bool bOneByte = tag.wType == TIFF_BYTE || tag.wType == TIFF_ASCII || tag.wType == TIFF_SBYTE;
        const bool bOneShort = tag.wType == TIFF_SHORT || tag.wType == TIFF_SSHORT;
        // A single BYTE, ASCII, SBYTE, SHORT or SSHORT sits at the start of the four-byte value
        // field, so it is read as two words and the first is kept. A SHORT 5 stored in MM order as
        // 00 05 00 00 gives 5, where one 32-bit read would give 0x50000.
        if (tag.dwCount == 1 && (bOneByte || bOneShort)) {
            WORD wFirst = 0;
            WORD wSecond = 0;
            ThrowIfFailed(Read16(pStreamIn, &wFirst));
            ThrowIfFailed(Read16(pStreamIn, &wSecond));
            // A single byte is the value field's first byte, whatever the byte order.
            if (bOneByte)
                wFirst = m_dwByteOrder == BYTE_ORDER_LITTLE ? wFirst & 0xFF : wFirst >> 8;
            tag.dwValue = wFirst;
        } else {
            ThrowIfFailed(Read32(pStreamIn, &tag.dwValue));
        }
        *out_pTag = tag;
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

HRESULT CKTIFUtil::GetIFDInfo(CKStream* pStreamIn, DWORD dwIFDOffset, TifInfo* pTifInfo) noexcept
{
    return RunHr("CKTIFUtil::GetIFDInfo - Unexpected Exception - Failed", [&] {
        if (pStreamIn == nullptr || pTifInfo == nullptr) {
            LogErrorDev("CKTIFUtil::GetIFDInfo - Invalid argument");
            ThrowHr(E_INVALIDARG);
        }
        const DWORD dwEnd = pStreamIn->GetSize();
        pTifInfo->dwIFDOffset = dwIFDOffset;
        // Even the entry count must lie inside the stream before anything is read.
        RequireIfdInside(dwIFDOffset, 2, dwEnd);
        MoveToIn(*pStreamIn, dwIFDOffset, "GetIFDInfo");
        WORD wEntries = 0;
        ThrowIfFailed(Read16(pStreamIn, &wEntries));
        // An IFD with no entries is refused: it describes no image.
        if (wEntries == 0) {
            LogErrorDev("CKTIFUtil::GetIFDInfo - Invalid data in TIFF");
            ThrowHr(HR_INVALID_DATA);
        }
        // The entries and the four-byte next-IFD offset must all lie inside: 10 entries at offset
        // 100 use bytes 100 to 225, so the stream needs 226 bytes.
        RequireIfdInside(dwIFDOffset, 2 + ULONGLONG{wEntries} * ENTRY_SIZE + 4, dwEnd);
        pTifInfo->dwEntryCount = wEntries;
        std::vector<WORD> awTags(wEntries);
        for (DWORD i = 0; i < wEntries; ++i) {
            // Cannot wrap: the check above kept the whole directory below dwEnd.
            const DWORD dwEntryPlace = dwIFDOffset + 2 + i * ENTRY_SIZE;
            // The stream is placed at each entry in turn, because ReadIFDEntry may move it to read
            // values stored elsewhere.
            MoveToIn(*pStreamIn, dwEntryPlace, "GetIFDInfo");
            TifTag tag{};
            if (FAILED(ReadTag(pStreamIn, &tag))) {
                LogErrorDev("CKTIFUtil::GetIFDInfo - ReadTag failed");
                ThrowHr(ORVERR1_HR_FAILED);
            }
            awTags[i] = tag.wTag;
            ReadIFDEntry(*pStreamIn, dwEntryPlace, tag, *pTifInfo);
        }
        // Checked once every entry is read; a repeated tag has by then overwritten the earlier
        // one's values, but the call fails.
        RefuseRepeatedTags(awTags);
        MoveToIn(*pStreamIn, dwIFDOffset + 2 + wEntries * ENTRY_SIZE, "GetIFDInfo");
        ThrowIfFailed(Read32(pStreamIn, &pTifInfo->dwNextIFD));
        // Offsets and byte counts are matched and bounded only now, when both tags have been seen,
        // in whichever order they came.
        CheckStrips(*pTifInfo, dwEnd);
        // Back at the IFD, so that a page writer can walk the same entries again.
        MoveToIn(*pStreamIn, dwIFDOffset, "GetIFDInfo");
        return LastHrSet(S_OK);
    });
}

void CKTIFUtil::ReadIFDEntry(CKStream& streamIn, DWORD dwEntryPlace, const TifTag& tag, TifInfo& info)
{
    const DWORD dwEnd = streamIn.GetSize();
    // A SHORT value is its low 16 bits; a LONG is taken whole.
    const DWORD dwNumber = tag.wType == TIFF_SHORT ? Low16(tag.dwValue) : tag.dwValue;
    switch (tag.wTag) {
    case TIFF_TAG_IMAGE_WIDTH: info.dwImageWidth = dwNumber; break;
    case TIFF_TAG_IMAGE_LENGTH: info.dwImageLength = dwNumber; break;
    case TIFF_TAG_SAMPLES_PER_PIXEL: info.dwSamplesPerPixel = Low16(tag.dwValue); break;
    case TIFF_TAG_ROWS_PER_STRIP: info.dwRowsPerStrip = dwNumber; break;
    case TIFF_TAG_BITS_PER_SAMPLE: info.dwBitsPerSample = Low16(tag.dwValue); break;
    case TIFF_TAG_COMPRESSION: info.dwCompression = Low16(tag.dwValue); break;
    case TIFF_TAG_PHOTOMETRIC:
        info.dwPhotometricInterpretation = Low16(tag.dwValue);
        info.bPhotometricGiven = true;
        break;
    case TIFF_TAG_FILL_ORDER: info.dwFillOrder = Low16(tag.dwValue); break;
    case TIFF_TAG_PREDICTOR: info.dwPredictor = Low16(tag.dwValue); break;
    case TIFF_TAG_T4_OPTIONS: info.dwT4Options = dwNumber; break;
    case TIFF_TAG_T6_OPTIONS: info.dwT6Options = dwNumber; break;
    case TIFF_TAG_JPEG_TABLES: {
        // Bytes, as TIFF has them; other types and bytes outside the file are the writer's to refuse.
        const DWORD dwPlace = tag.dwCount <= 4 ? dwEntryPlace + 8 : tag.dwValue;
        if ((tag.wType == TIFF_UNDEFINED || tag.wType == TIFF_BYTE) && Inside(dwPlace, tag.dwCount, dwEnd)) {
            info.dwJpegTablesPlace = dwPlace;
            info.dwJpegTablesCount = tag.dwCount;
        }
        break;
    }
    case TIFF_TAG_STRIP_OFFSETS:
        RequireStripTableType(tag);
        info.dwStripOffsetsValue = tag.dwValue;
        info.dwStripOffsetsCount = tag.dwCount;
        info.dwStripOffsetsType = tag.wType;
        // With one strip the value field holds the offset itself, kept in dwStripOffsetsValue; two
        // or more are read from their table.
        if (tag.dwCount >= 2)
            ReadStripTable(streamIn, dwEntryPlace, tag, info.adwStripOffsets);
        break;
    case TIFF_TAG_STRIP_BYTE_COUNTS:
        RequireStripTableType(tag);
        info.dwStripByteCountsValue = tag.dwValue;
        info.dwStripByteCountsCount = tag.dwCount;
        info.dwStripByteCountsType = tag.wType;
        if (tag.dwCount >= 2)
            ReadStripTable(streamIn, dwEntryPlace, tag, info.adwStripByteCounts);
        break;
    case TIFF_TAG_X_RESOLUTION:
        ReadRational(streamIn, tag, info.dwXResNumerator, info.dwXResDenominator);
        // A zero denominator fails the whole IFD here, before the division.
        if (info.dwXResDenominator == 0) {
            LogErrorDev("CKTIFUtil::GetIFDInfo - pTifInfo->dwXResDenominator == 0");
            ThrowHr(HR_INVALID_DATA);
        }
        // Integer division: 72/1 gives 72, but 1/2 gives 0, which PdfFault later refuses as below
        // one dot per inch.
        info.dXResolution = info.dwXResNumerator / info.dwXResDenominator;   // whole dots
        break;
    case TIFF_TAG_Y_RESOLUTION:
        ReadRational(streamIn, tag, info.dwYResNumerator, info.dwYResDenominator);
        if (info.dwYResDenominator == 0) {
            LogErrorDev("CKTIFUtil::GetIFDInfo - pTifInfo->dwYResDenominator == 0");
            ThrowHr(HR_INVALID_DATA);
        }
        info.dYResolution = info.dwYResNumerator / info.dwYResDenominator;
        break;
    case TIFF_TAG_RESOLUTION_UNIT:
        // Affects only resolutions read before it. Entries are handled in file order, and TIFF
        // orders them by tag, so ResolutionUnit (296) follows XResolution (282) and YResolution
        // (283). 118 dots per centimetre become 299.72 per inch.
        info.dwResolutionUnit = Low16(tag.dwValue);
        // Centimetres: what has been read so far becomes dots per inch.
        if (info.dwResolutionUnit == TIFF_RESOLUTION_CENTIMETRE) {
            info.dXResolution *= 2.54;
            info.dYResolution *= 2.54;
        }
        break;
    case TIFF_TAG_PAGE_NUMBER:
        // Both halves of the 32-bit value field, in the order Read32 assembled them.
        info.dwPageNumberHigh = tag.dwValue >> 16;
        info.dwPageNumberLow = Low16(tag.dwValue);
        break;
    case TIFF_TAG_DATE_TIME: {
        // DateTime's 20 bytes never fit in the value field, so dwValue is taken as their offset
        // and bounded first.
        RequireInside(tag.dwValue, DATE_TIME_SIZE, dwEnd, tag.wTag);
        MoveToIn(streamIn, tag.dwValue, "GetIFDInfo");
        DWORD cbRead = 0;
        ThrowIfFailed(streamIn.Read(info.szDateTime, DATE_TIME_SIZE, &cbRead));
        // A short read is treated like bytes outside the file.
        if (cbRead != DATE_TIME_SIZE)
            FailOutside(tag.wTag);
        break;
    }
    case TIFF_TAG_THUMBNAIL:
        info.dwThumbnailOffset = dwNumber;
        info.dwThumbnailCount = tag.dwCount;
        break;
    default:
        break;
    }
}

void CKTIFUtil::ReadStripTable(CKStream& streamIn, DWORD dwEntryPlace, const TifTag& tag, std::vector<DWORD>& out_adw)
{
    // In 64 bits: a count near 2^32 of LONGs would wrap a 32-bit size.
    const ULONGLONG cbTable = ULONGLONG{tag.dwCount} * (tag.wType == TIFF_SHORT ? 2 : 4);
    // A table that fits in the value field is stored there.
    const DWORD dwTablePlace = cbTable <= 4 ? dwEntryPlace + 8 : tag.dwValue;
    // Bounded before allocating, so a huge count in a small file fails as damage rather than by
    // exhausting memory.
    RequireInside(dwTablePlace, cbTable, streamIn.GetSize(), tag.wTag);
    try {
        out_adw.assign(tag.dwCount, 0);
    } catch (const std::bad_alloc&) {
        LogErrorDev("CKTIFUtil::GetIFDInfo - Unable to new DWORD array");
        ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
    }
    MoveToIn(streamIn, dwTablePlace, "GetIFDInfo");
    for (DWORD& dw : out_adw) {
        if (tag.wType == TIFF_SHORT) {
            WORD w = 0;
            ThrowIfFailed(Read16(&streamIn, &w));
            dw = w;
        } else {
            ThrowIfFailed(Read32(&streamIn, &dw));
        }
    }
}

void CKTIFUtil::ReadRational(CKStream& streamIn, const TifTag& tag, DWORD& out_dwNumerator, DWORD& out_dwDenominator)
{
    // A RATIONAL is 8 bytes, two LONGs, so it never fits in the value field; dwValue is its
    // offset.
    RequireInside(tag.dwValue, 8, streamIn.GetSize(), tag.wTag);
    MoveToIn(streamIn, tag.dwValue, "GetIFDInfo");
    ThrowIfFailed(Read32(&streamIn, &out_dwNumerator));
    ThrowIfFailed(Read32(&streamIn, &out_dwDenominator));
}

void CKTIFUtil::CheckStrips(const TifInfo& info, DWORD dwEnd) const
{
    // The writers take strip i's offset and byte count from the two tables side by side.
    if (info.dwStripOffsetsCount != info.dwStripByteCountsCount) {
        LogErrorDev("CKTIFUtil::GetIFDInfo - Invalid data in TIFF, %lu strip offsets and %lu byte counts",
                    UL(info.dwStripOffsetsCount), UL(info.dwStripByteCountsCount));
        ThrowHr(HR_INVALID_DATA);
    }
    // Every listed strip, not only those the rows need, must lie inside the stream.
    for (DWORD i = 0; i < info.StripCount(); ++i)
        RequireInside(info.StripOffset(i), info.StripByteCount(i), dwEnd, TIFF_TAG_STRIP_OFFSETS);
}
