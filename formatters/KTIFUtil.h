// CKTIFUtil: reads page TIFFs (either byte order) IFD by IFD into TifInfo records, and transfers
// their strips into the writers' outputs (copied, or LZW decoded and re-compressed as Flate). An
// image's coded data stay the data received: where a form cannot stand in a TIFF document as it
// is (an old-style JPEG image of several strips), only its tags change (TiffCompressionOf).
//
// A page is outside input: every offset and count read from it is checked against the size of
// the stream it is read from (CKStream::GetSize) before it is used, so a damaged page is refused
// with 0x8007000D and never read outside its bytes; an IFD that names a tag twice is refused too.
// A reader walks the IFD chain with a CIfdChain, which refuses a chain that loops and strips that
// share bytes, so that the work and the output a page makes stay bounded by its own size. The
// writers take an IFD only when a reader can decode its image (CheckImage).
#pragma once

#include <orv/platform/Types.h>

#include "formatters/TiffFormat.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class CKStream;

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

// What keeps a reader from an image, as its user is told it.
enum class EImageFault {
    None,
    Damaged,    // tags that describe no image, or codes that do not decode to its rows
    TooLarge,   // more bytes than a page can be
    Form,       // a coding, a kind of pixel or a resolution that the reader's documents cannot hold
};

// What a check found: the kind, and the words for the log (empty with EImageFault::None).
struct ImageFinding {
    EImageFault eFault;
    std::string strWhy;
};

// What one IFD says. The owner clears it (TifInfo{}) before reading the next IFD into it.
struct TifInfo {
    DWORD dwIFDOffset;                  // file offset of this IFD
    DWORD dwEntryCount;
    DWORD dwImageWidth;                 // 256
    DWORD dwImageLength;                // 257
    DWORD dwBitsPerSample;              // 258
    DWORD dwSamplesPerPixel;            // 277; 0 when absent (1)
    DWORD dwCompression;                // 259: 1 none, 4 CCITT group 4, 5 LZW, 6 and 7 JPEG
    DWORD dwPhotometricInterpretation;  // 262
    bool bPhotometricGiven;             // 262 present: TIFF gives it no default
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
    DWORD dwT4Options;                  // 292: how group 3 strips are coded; 0 when absent
    DWORD dwT6Options;                  // 293: the same for group 4
    DWORD dwJpegTablesPlace;            // 347: where in the file its bytes lie (in the entry when
    DWORD dwJpegTablesCount;            //      they fit); count 0 when absent or not bytes in the file
    DWORD dwThumbnailOffset;            // 40470; checked only by a writer that keeps the thumbnail
    DWORD dwThumbnailCount;
    DWORD dwNextIFD;                    // 0 after the last IFD

    DWORD StripCount() const { return dwStripOffsetsCount; }
    // Where strip i lies and how many bytes it has (i below StripCount()).
    DWORD StripOffset(DWORD i) const { return dwStripOffsetsCount >= 2 ? adwStripOffsets[i] : dwStripOffsetsValue; }
    DWORD StripByteCount(DWORD i) const
    {
        return dwStripByteCountsCount >= 2 ? adwStripByteCounts[i] : dwStripByteCountsValue;
    }
    // The bytes of the image decoded: rows of width x bits x samples, each rounded up to a byte.
    double ImageBytes() const;
    // The rows of a strip: RowsPerStrip, or all rows when it is absent or larger; and the strips
    // that the rows need. The image has a length.
    DWORD RowsPerStrip() const;
    DWORD StripsOfTheRows() const;
    // Whether the strips hold the rows: at least one strip per RowsPerStrip rows (all rows in one
    // when it is absent), none of them empty and, uncompressed, each the bytes of its rows. The
    // image has a width and a length.
    bool StripsHoldTheRows() const;
    // Why no TIFF reader could decode the image these tags describe; EImageFault::None when one
    // can: a width and a length, no more bytes than a page can be (MAX_IMAGE_BYTES: a reader
    // decodes a strip's rows whole), a PhotometricInterpretation, one grey sample per pixel (what the
    // appliance sends, and all that the writers keep the tags of), a compression that readers
    // know with bits per sample that it can code, and strips that hold the rows. Whether the
    // strips' codes decode to the rows is CKTIFUtil::CheckImage's to find.
    ImageFinding ImageFault() const;
};

// The decoded bytes that an image, and all images of one page together, may declare: an A4 page
// at 600 dots per inch in 8-bit grey is 35 MB; the appliance's pages are a tenth of that.
constexpr double MAX_IMAGE_BYTES = 64.0 * 1024 * 1024;

// The IFDs of one file, in chain order, and the bytes their data take: refuses an offset seen
// before (a loop), chains longer than a document can be, and data that other data of the file
// already use (strips that overlap or repeat would multiply what the page makes).
class CIfdChain {
public:
    static constexpr size_t MAX_IFDS = 65535;
    // S_OK, or 0x8007000D when dwIFDOffset was visited before or the chain is too long.
    HRESULT Visit(DWORD dwIFDOffset);
    // S_OK, or 0x8007000D when a strip of the IFD shares a byte with data claimed before.
    HRESULT ClaimStrips(const TifInfo& info);
    // The same for cb bytes at dwOffset (the thumbnail a writer keeps).
    HRESULT Claim(DWORD dwOffset, DWORD cb);

private:
    std::set<DWORD> m_setVisited;
    std::map<DWORD, ULONGLONG> m_mapClaimed;   // start -> end (exclusive) of the bytes claimed
};

class CKTIFUtil {
public:
    static constexpr DWORD BYTE_ORDER_BIG = 0;      // "MM"
    static constexpr DWORD BYTE_ORDER_LITTLE = 1;   // "II"

    // XferImage modes.
    static constexpr DWORD XFER_COPY = 0;           // strips copied, each padded to an even length
    static constexpr DWORD XFER_LZW_TO_FLATE = 1;   // LZW strips decoded, one Flate stream written
    static constexpr DWORD XFER_COPY_BACK_TO_BACK = 2;   // strips copied with no pad between them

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

    // Who reads the document the image is written into: a TIFF reader, which decodes the image as
    // the TIFF writers write it (TiffCompressionOf), or a PDF reader, which decodes each JPEG strip
    // as an image of its own (after the image's JPEGTables) and gets LZW strips decoded by the PDF
    // writer itself (which compresses them anew).
    enum class EReader { Tiff, Pdf };
    // Whether that reader can take the image of an IFD that GetIFDInfo read, and if not why: its
    // tags describe one (TifInfo::ImageFault) with a resolution; every compressed strip decodes to
    // its rows as the reader decodes it, without a word of complaint: by libtiff for a TIFF reader
    // (an old-style JPEG strip, compression 6, also a JPEG stream whose frame is its rows), by
    // libjpeg for a PDF reader's JPEG images; and a PDF reader can show its coding (group 4, LZW,
    // JPEG, uncompressed) at one dot per inch or more. S_OK with the finding, or the failure of
    // reading the page. Nothing is logged: the assistant asks it of every page of a document it
    // could not save, to tell its user which page and why.
    HRESULT FindImageFault(CKStream* pStreamIn, const TifInfo* pTifInfo, EReader eReader,
                           ImageFinding* out_pFinding) noexcept;
    // FindImageFault for a writer: S_OK when the reader can take the image, else 0x8007000D, logged
    // as "<pszCaller> - Invalid data in TIFF, <what is wrong>". A page is accepted only when every
    // image in it passes.
    HRESULT CheckImage(CKStream* pStreamIn, const TifInfo* pTifInfo, EReader eReader, const char* pszCaller) noexcept;

    // Writes the strips of one IFD at the output's current place; *out_pcb = the bytes of image
    // data written (pads not counted). In XFER_COPY, copied strips each begin at an even place:
    // an odd strip is followed by one pad byte 0xFF.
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
    // kept tags laid out anew in ascending order, PageNumber (page index - 1, page count; a count
    // of 0: not known) and the time of writing as DateTime, the strips copied (their compression as
    // TiffCompressionOf says). *out_pdwLinkPlace
    // is where this IFD's next-IFD field lies; it holds the place right after the data area,
    // *out_pdwFileSize, where a next IFD would begin. pTifInfo must come from GetIFDInfo.
    HRESULT TIFWritePage(CKStream* pStreamIn, CKStream* pStreamOut, WORD wPageIndex, WORD wPageCount,
                         const TifInfo* pTifInfo, DWORD* inout_pdwWritePos, DWORD* out_pdwLinkPlace,
                         DWORD* out_pdwFileSize) noexcept;
    // The same for a queued document: the appliance's thumbnail (tag 40470 and its bytes,
    // unchanged) kept after the strips, and PageNumber in the queue's order (page count, page
    // index - 1). A thumbnail that lies outside the page refuses the IFD before it is begun.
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
    DWORD XferCopy(CKStream& streamIn, CKStream& streamOut, const TifInfo& info, bool bPad);
    // Writes all bytes or fails: the stream's code, or 0x80041003 for a short write.
    static void WriteAll(CKStream& streamOut, const void* pv, DWORD cb, const char* pszFunction);

    void ReadIFDEntry(CKStream& streamIn, DWORD dwEntryPlace, const TifTag& tag, TifInfo& info);
    void ReadStripTable(CKStream& streamIn, DWORD dwEntryPlace, const TifTag& tag, std::vector<DWORD>& out_adw);
    void ReadRational(CKStream& streamIn, const TifTag& tag, DWORD& out_dwNumerator, DWORD& out_dwDenominator);
    void CheckStrips(const TifInfo& info, DWORD dwEnd) const;
    DWORD XferLzwToFlate(CKStream& streamIn, CKStream& streamOut, const TifInfo& info);

    DWORD m_dwByteOrder = BYTE_ORDER_LITTLE;
};
