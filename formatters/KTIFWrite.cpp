// CKTIFUtil, writing: the little-endian helpers and the page writer, which lays one input IFD out
// anew in the output.
//
// Output of one IFD, from the place the output is at:
//   IFD: entry count, the kept entries in ascending tag order (whatever the input's order), with
//        PageNumber (297) and DateTime (306) among them, the next-IFD field; Compression as the
//        document holds the image (TiffCompressionOf: old-style JPEG of several strips as 7)
//   data area: XResolution and YResolution (numerator, denominator), DateTime (20 bytes), the
//        data of kept entries that do not fit in their entry, the StripOffsets and
//        StripByteCounts tables (LONG, two strips or more), the strips (each padded to an even
//        length with 0xFF), and in the thumbnail variant the thumbnail (padded to an even length)
// The next-IFD field holds the place right after the data area, where a next IFD begins.
#include "formatters/KTIFUtil.h"

#include "common/KStream.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "formatters/KTIFUtilInt.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr DWORD PLACEHOLDER = 0xFFFFFFFF;
constexpr DWORD MAX_PLACE = 0x7FFFFFFF;   // the streams' positions are signed 32-bit
constexpr DWORD DATE_TIME_SIZE = 20;

// What becomes of an input entry.
enum class EKeep {
    Drop,
    Whole,             // the entry as read (one value)
    Compression,       // the compression the document holds the image in (TiffCompressionOf)
    NewSubfileType,    // written with the value 2: one page of a multi-page document
    StripOffsets,
    StripByteCounts,
    Resolution,
    Thumbnail,
    Relocated,         // its data copied into the data area
};

EKeep KeepOf(WORD wTag, bool bKeepThumbnail)
{
    switch (wTag) {
    case TIFF_TAG_NEW_SUBFILE_TYPE: return EKeep::NewSubfileType;
    case TIFF_TAG_COMPRESSION: return EKeep::Compression;
    case TIFF_TAG_IMAGE_WIDTH: case TIFF_TAG_IMAGE_LENGTH: case TIFF_TAG_BITS_PER_SAMPLE: case TIFF_TAG_PHOTOMETRIC:
    case TIFF_TAG_SAMPLES_PER_PIXEL: case TIFF_TAG_ROWS_PER_STRIP:
    case TIFF_TAG_RESOLUTION_UNIT:
    // The strips cannot be decoded without these.
    case TIFF_TAG_T4_OPTIONS: case TIFF_TAG_T6_OPTIONS: case TIFF_TAG_PREDICTOR:
        return EKeep::Whole;
    // Nor without these, whose data lie outside the entry.
    case TIFF_TAG_COLOR_MAP: case TIFF_TAG_JPEG_TABLES:
        return EKeep::Relocated;
    case TIFF_TAG_STRIP_OFFSETS: return EKeep::StripOffsets;
    case TIFF_TAG_STRIP_BYTE_COUNTS: return EKeep::StripByteCounts;
    case TIFF_TAG_X_RESOLUTION: case TIFF_TAG_Y_RESOLUTION: return EKeep::Resolution;
    case TIFF_TAG_THUMBNAIL: return bKeepThumbnail ? EKeep::Thumbnail : EKeep::Drop;
    default: return EKeep::Drop;
    }
}

// Bytes of one value of a field type; 0 for types the writer does not convert.
DWORD TypeSize(WORD wType)
{
    switch (wType) {
    case TIFF_BYTE: case TIFF_ASCII: case TIFF_SBYTE: case TIFF_UNDEFINED: return 1;
    case TIFF_SHORT: case TIFF_SSHORT: return 2;
    case TIFF_LONG: case TIFF_SLONG: case TIFF_FLOAT: return 4;
    case TIFF_RATIONAL: case TIFF_SRATIONAL: return 8;   // two LONGs
    default: return 0;
    }
}

// The PageNumber entry's value field: two SHORTs, the first in the low half. Queued documents
// keep the appliance's order, (page count, page index - 1), which their reader expects; every
// other document says (page number from 0, page count) as TIFF readers expect, a count of 0
// meaning that it is not known.
DWORD PageNumberValue(WORD wPageIndex, WORD wPageCount, bool bQueuedDocument)
{
    if (bQueuedDocument)
        return wPageCount + (DWORD{static_cast<WORD>(wPageIndex - 1)} << 16);   // kept: index 0 gives 65535
    const WORD wNumber = wPageIndex == 0 ? 0 : static_cast<WORD>(wPageIndex - 1);
    return wNumber + (DWORD{wPageCount} << 16);
}

void FailData(const char* pszFunction, const char* pszText, unsigned uTag)
{
    LogErrorDev("CKTIFUtil::%s - Invalid data in TIFF, %s %u", pszFunction, pszText, uTag);
    ThrowHr(HR_INVALID_DATA);
}

// A kept entry copied whole must hold one SHORT or LONG that a TIFF reader takes: a page whose
// values readers refuse is refused, rather than copied into a document called complete.
bool IsValidWholeEntry(const TifTag& tag)
{
    if (tag.dwCount != 1 || (tag.wType != TIFF_SHORT && tag.wType != TIFF_LONG))
        return false;
    switch (tag.wTag) {
    case TIFF_TAG_RESOLUTION_UNIT: return tag.dwValue >= 1 && tag.dwValue <= TIFF_RESOLUTION_CENTIMETRE;
    case TIFF_TAG_BITS_PER_SAMPLE: case TIFF_TAG_SAMPLES_PER_PIXEL: case TIFF_TAG_ROWS_PER_STRIP:
        return tag.dwValue != 0;
    default: return true;
    }
}

DWORD Place(CKStream& stream, const char* pszFunction)
{
    const LONG lPlace = stream.SetPointer(0, CKStream::FROM_CURRENT);
    if (lPlace < 0) {
        LogErrorDev("CKTIFUtil::%s - pStreamOut->SetPointer failed", pszFunction);
        ThrowHr(ORVERR1_HR_FAILED);
    }
    return static_cast<DWORD>(lPlace);
}

void MoveOutTo(CKStream& stream, DWORD dwPlace, const char* pszFunction)
{
    MoveTo(stream, dwPlace, pszFunction, "pStreamOut");
}

} // namespace

// The places of the output IFD that are patched once the data area is written.
struct CKTIFUtil::CPageLayout {
    DWORD dwIFDPlace = 0;
    WORD wEntries = 0;
    DWORD dwLinkPlace = 0;
    DWORD dwStripOffsetsEntry = 0;
    DWORD dwStripByteCountsEntry = 0;
    DWORD dwXResolutionEntry = 0;
    DWORD dwYResolutionEntry = 0;
    DWORD dwDateTimeEntry = 0;
    DWORD dwThumbnailEntry = 0;
    std::vector<std::pair<DWORD, TifTag>> aRelocated;   // entry place, input entry
};

void CKTIFUtil::WriteAll(CKStream& streamOut, const void* pv, DWORD cb, const char* pszFunction)
{
    DWORD cbWritten = 0;
    ThrowIfFailed(streamOut.Write(pv, cb, &cbWritten));
    if (cbWritten != cb) {
        LogErrorDev("CKTIFUtil::%s - dwBytesWritten != dwBytesRead", pszFunction);
        ThrowHr(ORVERR1_HR_INVALID_STATE);
    }
}

HRESULT CKTIFUtil::Write8(CKStream* pStreamOut, BYTE by) noexcept
{
    try {
        if (pStreamOut == nullptr)
            ThrowHr(E_INVALIDARG);
        WriteAll(*pStreamOut, &by, 1, "Write8");
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

HRESULT CKTIFUtil::Write16(CKStream* pStreamOut, WORD w) noexcept
{
    try {
        if (pStreamOut == nullptr)
            ThrowHr(E_INVALIDARG);
        const BYTE aby[2] = {static_cast<BYTE>(w), static_cast<BYTE>(w >> 8)};
        WriteAll(*pStreamOut, aby, 2, "Write16");
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

HRESULT CKTIFUtil::Write32(CKStream* pStreamOut, DWORD dw) noexcept
{
    try {
        if (pStreamOut == nullptr)
            ThrowHr(E_INVALIDARG);
        const BYTE aby[4] = {static_cast<BYTE>(dw), static_cast<BYTE>(dw >> 8), static_cast<BYTE>(dw >> 16),
                             static_cast<BYTE>(dw >> 24)};
        WriteAll(*pStreamOut, aby, 4, "Write32");
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

HRESULT CKTIFUtil::WriteHdr(CKStream* pStreamOut, WORD wByteOrder, WORD wVersion, DWORD dwIFDOffset) noexcept
{
    HRESULT hr = Write16(pStreamOut, wByteOrder);
    if (SUCCEEDED(hr))
        hr = Write16(pStreamOut, wVersion);
    if (SUCCEEDED(hr))
        hr = Write32(pStreamOut, dwIFDOffset);
    return LastHrSet(hr);
}

HRESULT CKTIFUtil::WriteTag(CKStream* pStreamOut, WORD wTag, WORD wType, DWORD dwCount, DWORD dwValue) noexcept
{
    HRESULT hr = Write16(pStreamOut, wTag);
    if (SUCCEEDED(hr))
        hr = Write16(pStreamOut, wType);
    if (SUCCEEDED(hr))
        hr = Write32(pStreamOut, dwCount);
    if (SUCCEEDED(hr))
        hr = Write32(pStreamOut, dwValue);
    return LastHrSet(hr);
}

HRESULT CKTIFUtil::XferDateTime(CKStream* pStreamOut) noexcept
{
    try {
        if (pStreamOut == nullptr)
            ThrowHr(E_INVALIDARG);
        const time_t tNow = time(nullptr);
        tm tmNow{};
        char szDateTime[DATE_TIME_SIZE] = {};
        if (localtime_r(&tNow, &tmNow) == nullptr ||
            strftime(szDateTime, sizeof szDateTime, "%Y:%m:%d %H:%M:%S", &tmNow) != DATE_TIME_SIZE - 1) {
            LogErrorApi("CKTIFUtil::XferDateTime - GetLocalTime failed");
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        WriteAll(*pStreamOut, szDateTime, DATE_TIME_SIZE, "XferDateTime");
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

HRESULT CKTIFUtil::XferThumbnail(CKStream* pStreamIn, CKStream* pStreamOut, const TifInfo* pTifInfo,
                                 DWORD* out_pcb) noexcept
{
    try {
        if (pStreamIn == nullptr || pStreamOut == nullptr || pTifInfo == nullptr || out_pcb == nullptr)
            ThrowHr(E_INVALIDARG);
        MoveTo(*pStreamIn, pTifInfo->dwThumbnailOffset, "XferThumbnail", "pStreamIn");
        BYTE aby[PIECE];
        for (DWORD cbLeft = pTifInfo->dwThumbnailCount; cbLeft > 0;) {
            const DWORD cb = std::min(cbLeft, PIECE);
            DWORD cbRead = 0;
            const HRESULT hr = pStreamIn->Read(aby, cb, &cbRead);
            if (FAILED(hr) || cbRead != cb) {   // a thumbnail running past the page ends the copy
                LogErrorDev("CKTIFUtil::XferThumbnail - pStreamIn->Read failed");
                ThrowHr(FAILED(hr) ? hr : HR_INVALID_DATA);
            }
            // Copied unchanged whatever the FillOrder: the thumbnail is bytes with a header, not
            // the image's bits.
            DWORD cbWritten = 0;
            const HRESULT hrWrite = pStreamOut->Write(aby, cb, &cbWritten);
            if (FAILED(hrWrite)) {
                LogErrorDev("CKTIFUtil::XferThumbnail - pStreamIn->Write failed");
                ThrowHr(hrWrite);
            }
            if (cbWritten != cb) {
                LogErrorDev("CKTIFUtil::XferThumbnail - dwBytesWritten != dwBytesRead");
                ThrowHr(ORVERR1_HR_INVALID_STATE);
            }
            cbLeft -= cb;
        }
        *out_pcb = pTifInfo->dwThumbnailCount;
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

HRESULT CKTIFUtil::TIFWritePage(CKStream* pStreamIn, CKStream* pStreamOut, WORD wPageIndex, WORD wPageCount,
                                const TifInfo* pTifInfo, DWORD* inout_pdwWritePos, DWORD* out_pdwLinkPlace,
                                DWORD* out_pdwFileSize) noexcept
{
    return WritePage("TIFWritePage", false, pStreamIn, pStreamOut, wPageIndex, wPageCount, pTifInfo,
                     inout_pdwWritePos, out_pdwLinkPlace, out_pdwFileSize);
}

HRESULT CKTIFUtil::TIFWritePageKeepThumbnail(CKStream* pStreamIn, CKStream* pStreamOut, WORD wPageIndex,
                                             WORD wPageCount, const TifInfo* pTifInfo, DWORD* inout_pdwWritePos,
                                             DWORD* out_pdwLinkPlace, DWORD* out_pdwFileSize) noexcept
{
    return WritePage("TIFWritePageKeepThumbnail", true, pStreamIn, pStreamOut, wPageIndex, wPageCount, pTifInfo,
                     inout_pdwWritePos, out_pdwLinkPlace, out_pdwFileSize);
}

HRESULT CKTIFUtil::WritePage(const char* pszFunction, bool bKeepThumbnail, CKStream* pStreamIn,
                             CKStream* pStreamOut, WORD wPageIndex, WORD wPageCount, const TifInfo* pTifInfo,
                             DWORD* inout_pdwWritePos, DWORD* out_pdwLinkPlace, DWORD* out_pdwFileSize) noexcept
{
    try {
        if (pStreamIn == nullptr || pStreamOut == nullptr || pTifInfo == nullptr || inout_pdwWritePos == nullptr ||
            out_pdwLinkPlace == nullptr || out_pdwFileSize == nullptr) {
            LogErrorDev("CKTIFUtil::%s - Invalid argument", pszFunction);
            ThrowHr(E_INVALIDARG);
        }
        const TifInfo& info = *pTifInfo;
        // Also refuses an image without strips or resolution, which would leave entries unpatched.
        ThrowIfFailed(CheckImage(pStreamIn, &info, EReader::Tiff,
                                 (std::string("CKTIFUtil::") + pszFunction).c_str()));
        // Only a writer that keeps the thumbnail needs it whole; checked before the IFD is begun.
        if (bKeepThumbnail && info.dwThumbnailOffset != 0 &&
            ULONGLONG{info.dwThumbnailOffset} + info.dwThumbnailCount > pStreamIn->GetSize())
            FailData(pszFunction, "thumbnail outside the file in tag", TIFF_TAG_THUMBNAIL);
        MoveOutTo(*pStreamOut, *inout_pdwWritePos, pszFunction);
        CPageLayout layout;
        layout.dwIFDPlace = *inout_pdwWritePos;
        ThrowIfFailed(Write16(pStreamOut, 0xFFFF));
        WriteEntries(*pStreamIn, *pStreamOut, wPageIndex, wPageCount, info, bKeepThumbnail, layout);
        layout.dwLinkPlace = Place(*pStreamOut, pszFunction);
        ThrowIfFailed(Write32(pStreamOut, PLACEHOLDER));
        MoveOutTo(*pStreamOut, layout.dwIFDPlace, pszFunction);
        ThrowIfFailed(Write16(pStreamOut, layout.wEntries));
        MoveOutTo(*pStreamOut, layout.dwLinkPlace + 4, pszFunction);
        WriteDataArea(*pStreamIn, *pStreamOut, info, bKeepThumbnail, layout);
        const DWORD dwEnd = Place(*pStreamOut, pszFunction);
        MoveOutTo(*pStreamOut, layout.dwLinkPlace, pszFunction);
        ThrowIfFailed(Write32(pStreamOut, dwEnd));
        MoveOutTo(*pStreamOut, dwEnd, pszFunction);
        *out_pdwLinkPlace = layout.dwLinkPlace;
        *out_pdwFileSize = dwEnd;
        *inout_pdwWritePos = dwEnd;
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("CKTIFUtil::%s - Unexpected Exception - Failed", pszFunction);
        return LastHrSet(E_UNEXPECTED);
    }
}

void CKTIFUtil::WriteEntries(CKStream& streamIn, CKStream& streamOut, WORD wPageIndex, WORD wPageCount,
                             const TifInfo& info, bool bKeepThumbnail, CPageLayout& layout)
{
    const char* const pszFunction = "TIFWritePage";
    DWORD dwEntries = 0;
    bool bPageNumber = false;
    bool bDateTime = false;
    const auto fnWrite = [&](WORD wTag, WORD wType, DWORD dwCount, DWORD dwValue) {
        ThrowIfFailed(WriteTag(&streamOut, wTag, wType, dwCount, dwValue));
        ++dwEntries;
    };
    // PageNumber and DateTime go before the first entry whose tag is above theirs.
    const auto fnInsertBefore = [&](DWORD dwTag) {
        if (!bPageNumber && dwTag > TIFF_TAG_PAGE_NUMBER) {
            fnWrite(TIFF_TAG_PAGE_NUMBER, TIFF_SHORT, 2, PageNumberValue(wPageIndex, wPageCount, bKeepThumbnail));
            bPageNumber = true;
        }
        if (!bDateTime && dwTag > TIFF_TAG_DATE_TIME) {
            layout.dwDateTimeEntry = Place(streamOut, pszFunction);
            fnWrite(TIFF_TAG_DATE_TIME, TIFF_ASCII, DATE_TIME_SIZE, PLACEHOLDER);
            bDateTime = true;
        }
    };

    // TIFF readers expect the entries in ascending order: a page that lists them otherwise is
    // written in order all the same (its tags are unique: GetIFDInfo refuses a repeated one).
    std::vector<TifTag> aTags(info.dwEntryCount);
    for (DWORD i = 0; i < info.dwEntryCount; ++i) {
        MoveTo(streamIn, info.dwIFDOffset + 2 + 12 * i, pszFunction, "pStreamIn");
        ThrowIfFailed(ReadTag(&streamIn, &aTags[i]));
    }
    std::sort(aTags.begin(), aTags.end(), [](const TifTag& a, const TifTag& b) { return a.wTag < b.wTag; });
    for (const TifTag& tag : aTags) {
        fnInsertBefore(tag.wTag);
        const DWORD dwPlace = Place(streamOut, pszFunction);
        switch (KeepOf(tag.wTag, bKeepThumbnail)) {
        case EKeep::Drop:
            break;
        case EKeep::NewSubfileType:
            fnWrite(tag.wTag, TIFF_LONG, 1, 2);
            break;
        case EKeep::Whole:
            // Among others, a value outside the entry would point into the page, not the output.
            if (!IsValidWholeEntry(tag))
                FailData(pszFunction, "unexpected type, count or value in tag", tag.wTag);
            fnWrite(tag.wTag, tag.wType, 1, tag.dwValue);
            break;
        case EKeep::Compression:
            if (!IsValidWholeEntry(tag))
                FailData(pszFunction, "unexpected type, count or value in tag", tag.wTag);
            fnWrite(tag.wTag, TIFF_SHORT, 1, TiffCompressionOf(info));
            break;
        case EKeep::StripOffsets:
            // Tables are written as LONG: a SHORT cannot hold a place past 64 KiB.
            layout.dwStripOffsetsEntry = dwPlace;
            fnWrite(tag.wTag, TIFF_LONG, tag.dwCount, PLACEHOLDER);
            break;
        case EKeep::StripByteCounts:
            layout.dwStripByteCountsEntry = dwPlace;
            if (tag.dwCount == 1)
                fnWrite(tag.wTag, TIFF_LONG, 1, info.StripByteCount(0));
            else
                fnWrite(tag.wTag, TIFF_LONG, tag.dwCount, PLACEHOLDER);
            break;
        case EKeep::Resolution:
            (tag.wTag == TIFF_TAG_X_RESOLUTION ? layout.dwXResolutionEntry : layout.dwYResolutionEntry) = dwPlace;
            fnWrite(tag.wTag, TIFF_RATIONAL, 1, PLACEHOLDER);
            break;
        case EKeep::Thumbnail:
            // The thumbnail's bytes, as readers take an entry of bytes (whatever type the page gave
            // it: a type no reader knows makes them refuse the document); none, no bytes.
            layout.dwThumbnailEntry = dwPlace;
            if (info.dwThumbnailOffset != 0)
                fnWrite(tag.wTag, TIFF_UNDEFINED, info.dwThumbnailCount, PLACEHOLDER);
            else
                fnWrite(tag.wTag, TIFF_UNDEFINED, 0, 0);
            break;
        case EKeep::Relocated: {
            const ULONGLONG cbData = ULONGLONG{tag.dwCount} * TypeSize(tag.wType);
            if (TypeSize(tag.wType) == 0 || (cbData <= 4 && tag.dwCount != 1))
                FailData(pszFunction, "unexpected type or count in tag", tag.wTag);
            if (cbData <= 4) {
                fnWrite(tag.wTag, tag.wType, 1, tag.dwValue);
            } else {
                layout.aRelocated.emplace_back(dwPlace, tag);
                fnWrite(tag.wTag, tag.wType, tag.dwCount, PLACEHOLDER);
            }
            break;
        }
        }
    }
    fnInsertBefore(0xFFFF);
    if (dwEntries > 0xFFFF)
        FailData(pszFunction, "too many entries, last tag", 0);
    layout.wEntries = static_cast<WORD>(dwEntries);
}

void CKTIFUtil::WriteDataArea(CKStream& streamIn, CKStream& streamOut, const TifInfo& info, bool bKeepThumbnail,
                              const CPageLayout& layout)
{
    const char* const pszFunction = "TIFWritePage";
    // The entry's value field becomes the current place, where its data follow.
    const auto fnPatchHere = [&](DWORD dwEntryPlace) {
        const DWORD dwHere = Place(streamOut, pszFunction);
        MoveOutTo(streamOut, dwEntryPlace + 8, pszFunction);
        ThrowIfFailed(Write32(&streamOut, dwHere));
        MoveOutTo(streamOut, dwHere, pszFunction);
    };
    const auto fnPadToEven = [&](BYTE byPad) {
        if (Place(streamOut, pszFunction) % 2 != 0)
            ThrowIfFailed(Write8(&streamOut, byPad));
    };
    if (layout.dwXResolutionEntry == 0 || layout.dwYResolutionEntry == 0 || layout.dwStripOffsetsEntry == 0)
        FailData(pszFunction, "missing tag",
                 layout.dwStripOffsetsEntry == 0 ? TIFF_TAG_STRIP_OFFSETS : TIFF_TAG_X_RESOLUTION);
    fnPatchHere(layout.dwXResolutionEntry);
    ThrowIfFailed(Write32(&streamOut, info.dwXResNumerator));
    ThrowIfFailed(Write32(&streamOut, info.dwXResDenominator));
    fnPatchHere(layout.dwYResolutionEntry);
    ThrowIfFailed(Write32(&streamOut, info.dwYResNumerator));
    ThrowIfFailed(Write32(&streamOut, info.dwYResDenominator));
    fnPatchHere(layout.dwDateTimeEntry);
    ThrowIfFailed(XferDateTime(&streamOut));
    for (const auto& [dwEntryPlace, tag] : layout.aRelocated) {
        fnPatchHere(dwEntryPlace);
        RelocateEntryData(streamIn, streamOut, tag);
        fnPadToEven(0);
    }
    WriteStripTables(streamOut, info, layout);
    DWORD cbImage = 0;
    ThrowIfFailed(XferImage(&streamIn, &streamOut, &info, &cbImage, XFER_COPY));
    if (bKeepThumbnail && layout.dwThumbnailEntry != 0 && info.dwThumbnailOffset != 0) {
        fnPatchHere(layout.dwThumbnailEntry);
        DWORD cbThumbnail = 0;
        ThrowIfFailed(XferThumbnail(&streamIn, &streamOut, &info, &cbThumbnail));
        fnPadToEven(0);   // the next IFD must begin on a word boundary
    }
}

void CKTIFUtil::WriteStripTables(CKStream& streamOut, const TifInfo& info, const CPageLayout& layout)
{
    const char* const pszFunction = "TIFWritePage";
    const DWORD dwStrips = info.StripCount();
    const DWORD dwHere = Place(streamOut, pszFunction);
    MoveOutTo(streamOut, layout.dwStripOffsetsEntry + 8, pszFunction);
    ThrowIfFailed(Write32(&streamOut, dwHere));
    MoveOutTo(streamOut, dwHere, pszFunction);
    if (dwStrips == 1)
        return;   // the strip itself follows here
    // Both tables first, then the strips, each at an even place.
    ULONGLONG uStrip = ULONGLONG{dwHere} + ULONGLONG{dwStrips} * 4 * 2;
    for (DWORD i = 0; i < dwStrips; ++i) {
        if (uStrip > MAX_PLACE)
            FailData(pszFunction, "document too large at strip", i);
        ThrowIfFailed(Write32(&streamOut, static_cast<DWORD>(uStrip)));
        uStrip += info.StripByteCount(i) + (info.StripByteCount(i) & 1);
    }
    const DWORD dwCounts = Place(streamOut, pszFunction);
    MoveOutTo(streamOut, layout.dwStripByteCountsEntry + 8, pszFunction);
    ThrowIfFailed(Write32(&streamOut, dwCounts));
    MoveOutTo(streamOut, dwCounts, pszFunction);
    for (DWORD i = 0; i < dwStrips; ++i)
        ThrowIfFailed(Write32(&streamOut, info.StripByteCount(i)));
}

// The entry's values converted to little-endian one by one, as their type says.
void CKTIFUtil::RelocateEntryData(CKStream& streamIn, CKStream& streamOut, const TifTag& tag)
{
    const char* const pszFunction = "TIFWritePage";
    const DWORD cbValue = TypeSize(tag.wType);
    const ULONGLONG cbData = ULONGLONG{tag.dwCount} * cbValue;
    if (ULONGLONG{tag.dwValue} + cbData > streamIn.GetSize())
        FailData(pszFunction, "data outside the file in tag", tag.wTag);
    MoveTo(streamIn, tag.dwValue, pszFunction, "pStreamIn");
    if (cbValue == 1) {
        BYTE aby[PIECE];
        for (DWORD cbLeft = tag.dwCount; cbLeft > 0;) {
            const DWORD cb = std::min(cbLeft, PIECE);
            DWORD cbRead = 0;
            ThrowIfFailed(streamIn.Read(aby, cb, &cbRead));
            if (cbRead != cb)
                FailData(pszFunction, "data outside the file in tag", tag.wTag);
            WriteAll(streamOut, aby, cb, pszFunction);
            cbLeft -= cb;
        }
        return;
    }
    const DWORD dwWords = static_cast<DWORD>(cbData / (cbValue == 2 ? 2 : 4));
    for (DWORD i = 0; i < dwWords; ++i) {
        if (cbValue == 2) {
            WORD w = 0;
            ThrowIfFailed(Read16(&streamIn, &w));
            ThrowIfFailed(Write16(&streamOut, w));
        } else {
            DWORD dw = 0;
            ThrowIfFailed(Read32(&streamIn, &dw));
            ThrowIfFailed(Write32(&streamOut, dw));
        }
    }
}
