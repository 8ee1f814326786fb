// CKes2PDF: writes one PDF 1.1 document into an open file for the PDF formatter, front to back in
// one pass: every IFD of every received page becomes one page showing a grey image, and a
// cross-reference table closes the file.
//
// Image data: group 4 and JPEG strips are copied, LZW strips decoded and re-compressed as one
// Flate stream, uncompressed strips copied back to back. A group 4 or JPEG image of several
// strips holds several separate codings, so each of its strips becomes an image of its own,
// placed at its rows; a new-style JPEG strip whose tables lie in JPEGTables becomes the one stream
// of the tables and the strip joined, every byte as received (JpegStripStream). Any other
// compression is refused, as are images a grey PDF image cannot show as the page shows them and,
// as in the TIFF writers, strips that do not hold their rows (CKTIFUtil::CheckImage).
//
// Objects: 1 catalog, 2 page tree (written at EndDoc), then per page its page object, its
// content stream, and per image the image XObject and the length of its stream; last the
// document information. A one-image page thus takes four objects (3 + 4k .. 6 + 4k).
//
// The writer never opens, closes or deletes the file: its caller does, and deletes a document
// that was not ended successfully. A document is complete only when EndDoc succeeds, which it
// does only when at least one page was written and no page failed.
//
// Calling order: BeginDoc, NewPage once per received page, EndDoc.
#pragma once

#include <orv/platform/Format.h>
#include <orv/platform/Types.h>

#include "formatters/Kes2TIF.h"
#include "formatters/KTIFUtil.h"

#include <memory>
#include <string>
#include <vector>

class CKStream;

class CKes2PDF {
public:
    CKes2PDF() noexcept;
    virtual ~CKes2PDF();
    CKes2PDF(const CKes2PDF&) = delete;
    CKes2PDF& operator=(const CKes2PDF&) = delete;

    // Writes the header and the catalog.
    HRESULT BeginDoc(const DocInfo* pDocInfo) noexcept;
    // Appends one PDF page per IFD of one page TIFF.
    HRESULT NewPage(const PageInfo* pPageInfo) noexcept;
    // Writes the page tree, the information, the cross-reference table and the trailer, and
    // releases the output stream; *out_pdwFileSize = the document's bytes.
    HRESULT EndDoc(DWORD* out_pdwFileSize) noexcept;

private:
    // The objects of the page held by m_tifInfo, read with tifUtil.
    HRESULT PDFWritePage(CKTIFUtil& tifUtil) noexcept;
    // One image XObject and the length of its stream; bInverted: its samples' 0 is white.
    void WriteImage(CKTIFUtil& tifUtil, const TifInfo& image, bool bInverted);
    // The JPEG tables that come first in a strip image's stream (ImagesOf puts them in the image's
    // dwJpegTablesPlace and Count); their bytes.
    DWORD WriteJpegTables(const TifInfo& image);
    void WriteTrailer();

    // Stores the output's place as the offset of object dwObject and writes its first line.
    void StartObject(DWORD dwObject);
    // The same for the next object number, which it takes.
    DWORD StartNextObject();
    DWORD Place();
    void PdfPrintf(const char* pszFormat, ...) ORV_PRINTF(2, 3);
    void WriteText(const std::string& str);

    std::unique_ptr<CKStream> m_pStreamIn;    // the page being written; NewPage only
    std::unique_ptr<CKStream> m_pStreamOut;   // BeginDoc to EndDoc
    DWORD m_dwPageCount = 0;                  // pages written
    DWORD m_dwNextObject = 1;
    DWORD m_dwInfoObject = 0;                 // the document information, taken at EndDoc
    DWORD m_dwXrefOffset = 0;
    std::vector<DWORD> m_adwObjectOffsets;    // file offset by object number; entry 0 unused
    std::vector<DWORD> m_adwPageObjects;      // the page objects in page order, for the page tree
    TifInfo m_tifInfo{};                      // the IFD being written
    HRESULT m_hrPageFailed = S_OK;            // the first page failure: the document is incomplete
};
