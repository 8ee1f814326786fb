// CKes2TIF: writes one TIFF document (one page or many) into an open file, little-endian, every
// IFD of every received page laid out anew with its strips copied byte for byte.
//
// Used by the TIFF formatters (thumbnails dropped) and the store action, which writes queued
// documents: EThumbnail::Keep copies the appliance's thumbnail (tag 40470 and its bytes)
// unchanged after each IFD's strips and writes PageNumber in the queue's order (see
// CKTIFUtil::TIFWritePageKeepThumbnail). The caller numbers the pages (PageInfo). The writer
// never opens, closes or deletes the file: its caller does, and deletes a document that was not
// ended successfully. A document is complete only when EndDoc succeeds, which it does
// only when at least one page was written and no page failed.
//
// Calling order: BeginDoc, NewPage once per received page, EndDoc.
#pragma once

#include <orv/platform/Types.h>

#include "formatters/KTIFUtil.h"

#include <memory>

class CKStream;

struct DocInfo {
    DWORD dwTotalBytes;   // the document's bytes; must not be 0
    HANDLE hFile;         // the output file, open for writing
};

struct PageInfo {
    DWORD dwPageFormat;   // not read by the writer
    WORD wPageIndex;      // 1-based number of the page in its document, or 0
    WORD wPageCount;      // pages in the document, or 0 when not known
    DWORD dwTotalBytes;   // size of the page TIFF; must not be 0
    BYTE* pbyPageData;    // the page TIFF
};

class CKes2TIF {
public:
    enum class EThumbnail { Drop, Keep };

    explicit CKes2TIF(EThumbnail eThumbnail = EThumbnail::Drop) noexcept;
    virtual ~CKes2TIF();
    CKes2TIF(const CKes2TIF&) = delete;
    CKes2TIF& operator=(const CKes2TIF&) = delete;

    HRESULT BeginDoc(const DocInfo* pDocInfo) noexcept;
    // Appends every IFD of one page TIFF.
    HRESULT NewPage(const PageInfo* pPageInfo) noexcept;
    // Ends the IFD chain and releases the output stream; *out_pdwFileSize = the document's bytes.
    HRESULT EndDoc(DWORD* out_pdwFileSize) noexcept;

private:
    // Writes the IFD held by m_tifInfo, its strips read from m_pStreamIn.
    void WriteIfd(CKTIFUtil& tifUtil, CIfdChain& chain, const PageInfo& pageInfo);

    const EThumbnail m_eThumbnail;
    std::unique_ptr<CKStream> m_pStreamIn;    // the page being written; NewPage only
    std::unique_ptr<CKStream> m_pStreamOut;   // BeginDoc to EndDoc
    DWORD m_dwIFDCount = 0;                   // IFDs written
    DWORD m_dwLinkPlace = 0;                  // next-IFD field of the last IFD written
    DWORD m_dwWritePos = 0;                   // where the next IFD begins
    DWORD m_dwFileSize = 0;
    TifInfo m_tifInfo{};                      // the IFD being written
    HRESULT m_hrPageFailed = S_OK;            // the first page failure: the document is incomplete
};
