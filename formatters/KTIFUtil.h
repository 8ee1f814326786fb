// CKTIFUtil: reads page TIFFs (either byte order) IFD by IFD into TifInfo records, and transfers
// their strips into the writers' outputs (copied, or LZW decoded and re-compressed as Flate).
//
// A page is outside input: every offset and count read from it is checked against the size of
// the stream it is read from (CKStream::GetSize) before it is used, so a damaged page is refused
// with 0x8007000D and never read outside its bytes. A reader walks the IFD chain with a CIfdChain,
// which refuses a chain that loops.
#pragma once

#include <orv/platform/Types.h>

#include <set>
#include <vector>

class CKStream;

// Field types of IFD entries.
constexpr WORD TIFF_BYTE = 1;
constexpr WORD TIFF_ASCII = 2;
constexpr WORD TIFF_SHORT = 3;
constexpr WORD TIFF_LONG = 4;
constexpr WORD TIFF_RATIONAL = 5;
constexpr WORD TIFF_SBYTE = 6;
constexpr WORD TIFF_UNDEFINED = 7;
constexpr WORD TIFF_SSHORT = 8;

// The appliance's private tag: value = file offset of the thumbnail, count = its bytes.
constexpr WORD TIFF_TAG_THUMBNAIL = 40470;

// The 8-byte file header, in host order.
struct TifHeader {
    WORD wByteOrder;    // 0x4949 "II" or 0x4D4D "MM"
    WORD wVersion;      // 42
    DWORD dwIFDOffset;  // of the first IFD
};

// One 12-byte IFD entry, in host order; dwValue as read by CKTIFUtil::ReadTag.
struct TifTag {
    WORD wTag;
    WORD wType;
    DWORD dwCount;
    DWORD dwValue;
};

// What one IFD says. The owner clears it (TifInfo{}) before reading the next IFD into it.
struct TifInfo {
    DWORD dwIFDOffset;                  // file offset of this IFD
    DWORD dwEntryCount;
    DWORD dwImageWidth;                 // 256
    DWORD dwImageLength;                // 257
    DWORD dwBitsPerSample;              // 258
    DWORD dwCompression;                // 259: 1 none, 4 CCITT group 4, 5 LZW, 6 JPEG
    DWORD dwPhotometricInterpretation;  // 262
    DWORD dwFillOrder;                  // 266: 2 = the bits of every byte reversed
    DWORD dwRowsPerStrip;               // 278
    DWORD dwStripByteCountsValue;       // 279: the count itself for one strip, else where the table lies
    DWORD dwStripByteCountsCount;       // strips
    DWORD dwStripByteCountsType;        // TIFF_SHORT or TIFF_LONG
    std::vector<DWORD> adwStripByteCounts;  // only with two strips or more
    DWORD dwStripOffsetsValue;          // 273: as dwStripByteCountsValue
    DWORD dwStripOffsetsType;
    DWORD dwStripOffsetsCount;
    std::vector<DWORD> adwStripOffsets;     // only with two strips or more
    double dXResolution;                // 282: dots per inch, whole dots
    double dYResolution;                // 283
    DWORD dwXResNumerator;
    DWORD dwXResDenominator;
    DWORD dwYResNumerator;
    DWORD dwYResDenominator;
    DWORD dwResolutionUnit;             // 296
    DWORD dwPageNumberHigh;             // 297: the value field read as one 32-bit number, high half
    DWORD dwPageNumberLow;              //      and low half
    char szDateTime[20];                // 306: as stored, not necessarily terminated
    DWORD dwPredictor;                  // 317: 2 = horizontal differencing; 0 when absent
    DWORD dwThumbnailOffset;            // 40470
    DWORD dwThumbnailCount;
    DWORD dwNextIFD;                    // 0 after the last IFD

    DWORD StripCount() const { return dwStripOffsetsCount; }
    // Where strip i lies and how many bytes it has (i below StripCount()).
    DWORD StripOffset(DWORD i) const { return dwStripOffsetsCount >= 2 ? adwStripOffsets[i] : dwStripOffsetsValue; }
    DWORD StripByteCount(DWORD i) const
    {
        return dwStripByteCountsCount >= 2 ? adwStripByteCounts[i] : dwStripByteCountsValue;
    }
};

// The IFDs of one file, in chain order: refuses an offset seen before (a loop) and chains longer
// than a document can be.
class CIfdChain {
public:
    static constexpr size_t MAX_IFDS = 65535;
    // S_OK, or 0x8007000D when dwIFDOffset was visited before or the chain is too long.
    HRESULT Visit(DWORD dwIFDOffset);

private:
    std::set<DWORD> m_setVisited;
};

class CKTIFUtil {
public:
    static constexpr DWORD BYTE_ORDER_BIG = 0;      // "MM"
    static constexpr DWORD BYTE_ORDER_LITTLE = 1;   // "II"

    // XferImage modes.
    static constexpr DWORD XFER_COPY = 0;           // strips copied
    static constexpr DWORD XFER_LZW_TO_FLATE = 1;   // LZW strips decoded, one Flate stream written

    CKTIFUtil() noexcept = default;
    virtual ~CKTIFUtil() = default;

    // Reads the byte-order mark, 42 and the first IFD offset, and sets the byte order.
    HRESULT ReadHdr(CKStream* pStreamIn, TifHeader* out_pHeader) noexcept;
    HRESULT SetByteOrder(DWORD dwByteOrder) noexcept;
    DWORD GetByteOrder() const noexcept { return m_dwByteOrder; }

    // In the file's byte order; fewer bytes than asked fail with 0x8007000D.
    HRESULT Read16(CKStream* pStreamIn, WORD* out_pw) noexcept;
    HRESULT Read32(CKStream* pStreamIn, DWORD* out_pdw) noexcept;
    HRESULT ReadTag(CKStream* pStreamIn, TifTag* out_pTag) noexcept;

    // Fills the record from the IFD at dwIFDOffset and leaves the stream there again.
    HRESULT GetIFDInfo(CKStream* pStreamIn, DWORD dwIFDOffset, TifInfo* pTifInfo) noexcept;

    // Writes the strips of one IFD at the output's current place; *out_pcb = the bytes of image
    // data written (pads not counted). Copied strips each begin at an even place: an odd strip
    // is followed by one pad byte 0xFF.
    HRESULT XferImage(CKStream* pStreamIn, CKStream* pStreamOut, const TifInfo* pTifInfo, DWORD* out_pcb,
                      DWORD dwMode) noexcept;

    // Writing: always little-endian, whatever the byte order read.
    HRESULT Write8(CKStream* pStreamOut, BYTE by) noexcept;
    HRESULT Write16(CKStream* pStreamOut, WORD w) noexcept;
    HRESULT Write32(CKStream* pStreamOut, DWORD dw) noexcept;
    HRESULT WriteHdr(CKStream* pStreamOut, WORD wByteOrder, WORD wVersion, DWORD dwIFDOffset) noexcept;
    HRESULT WriteTag(CKStream* pStreamOut, WORD wTag, WORD wType, DWORD dwCount, DWORD dwValue) noexcept;
    // The thumbnail's bytes copied to the output's current place.
    HRESULT XferThumbnail(CKStream* pStreamIn, CKStream* pStreamOut, const TifInfo* pTifInfo, DWORD* out_pcb) noexcept;
    // The local time as "%Y:%m:%d %H:%M:%S" and a terminating zero: 20 bytes.
    HRESULT XferDateTime(CKStream* pStreamOut) noexcept;

    // Writes one IFD and its data area at the output's current place (*inout_pdwWritePos): the
    // kept tags laid out anew, PageNumber (page count, page index - 1) and the time of writing
    // as DateTime, the strips copied. *out_pdwLinkPlace is where this IFD's next-IFD field lies;
    // it holds the place right after the data area, *out_pdwFileSize, where a next IFD would
    // begin. The input stream must be at the IFD, as GetIFDInfo leaves it.
    HRESULT TIFWritePage(CKStream* pStreamIn, CKStream* pStreamOut, WORD wPageIndex, WORD wPageCount,
                         const TifInfo* pTifInfo, DWORD* inout_pdwWritePos, DWORD* out_pdwLinkPlace,
                         DWORD* out_pdwFileSize) noexcept;
    // The same, keeping the appliance's thumbnail (tag 40470 and its bytes) after the strips.
    HRESULT TIFWritePageKeepThumbnail(CKStream* pStreamIn, CKStream* pStreamOut, WORD wPageIndex, WORD wPageCount,
                                      const TifInfo* pTifInfo, DWORD* inout_pdwWritePos, DWORD* out_pdwLinkPlace,
                                      DWORD* out_pdwFileSize) noexcept;

private:
    struct CPageLayout;

    HRESULT WritePage(const char* pszFunction, bool bKeepThumbnail, CKStream* pStreamIn, CKStream* pStreamOut,
                      WORD wPageIndex, WORD wPageCount, const TifInfo* pTifInfo, DWORD* inout_pdwWritePos,
                      DWORD* out_pdwLinkPlace, DWORD* out_pdwFileSize) noexcept;
    void WriteEntries(CKStream& streamIn, CKStream& streamOut, WORD wPageIndex, WORD wPageCount,
                      const TifInfo& info, bool bKeepThumbnail, CPageLayout& layout);
    void WriteDataArea(CKStream& streamIn, CKStream& streamOut, const TifInfo& info, bool bKeepThumbnail,
                       const CPageLayout& layout);
    void WriteStripTables(CKStream& streamOut, const TifInfo& info, const CPageLayout& layout);
    void RelocateEntryData(CKStream& streamIn, CKStream& streamOut, const TifTag& tag);
    DWORD XferCopy(CKStream& streamIn, CKStream& streamOut, const TifInfo& info);
    // Writes all bytes or fails: the stream's code, or 0x80041003 for a short write.
    static void WriteAll(CKStream& streamOut, const void* pv, DWORD cb, const char* pszFunction);

    void ReadIFDEntry(CKStream& streamIn, DWORD dwEntryPlace, const TifTag& tag, TifInfo& info);
    void ReadStripTable(CKStream& streamIn, DWORD dwEntryPlace, const TifTag& tag, std::vector<DWORD>& out_adw);
    void ReadRational(CKStream& streamIn, const TifTag& tag, DWORD& out_dwNumerator, DWORD& out_dwDenominator);
    void CheckStrips(const TifInfo& info, DWORD dwEnd) const;
    DWORD XferLzwToFlate(CKStream& streamIn, CKStream& streamOut, const TifInfo& info);

    DWORD m_dwByteOrder = BYTE_ORDER_LITTLE;
};
