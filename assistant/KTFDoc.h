// CKTFDoc: one queued document (a KTFDocument the store action wrote into the assistant's queue
// folder) as the assistant sees it, read once when its document list is built: page count, the
// date and time it was stored, file size, the frames of the first five pages' thumbnails and the
// first page's thumbnail as a bitmap ready for drawing. It also extracts one page into a
// single-page TIFF for the save-as flow, and finds for it the first page that a kind of document
// cannot hold, and why.
//
// A queued document is a multi-page TIFF, one IFD per image, whose PageNumber holds (page count,
// page index - 1) and whose ThumbnailTag (40470) points at the appliance's thumbnail (KThumbHdr.h).
//
// The library orv_ktfdoc (assistant/CMakeLists.txt) holds it; the assistant program and its
// save-as flow link it and supply the log's module text, as every user of the helper library does:
//     target_link_libraries(OrvKSTFA PRIVATE orv_ktfdoc)
//     CKTFDoc doc;
//     if (doc.Initialize(strQueue.c_str(), pszName) != 0) ...   // skipped: damaged or being written
//
// Queued files are outside input (a damaged file, or any file with the queue's extension): every
// offset and size is checked against the file before it is used. The thumbnail's header must
// describe rows that lie whole within the thumbnail's bytes and the file, one to eight bits per
// pixel, uncompressed; a header that does not refuses the document (it is left out of the list
// and its file left alone), while a page with no thumbnail, or one of no pixels, is listed without
// one. The file is opened to itself (OrvLockFileExclusive), as the store action keeps a document
// it is writing: such a document cannot be read until it is complete.
//
// Results: 0 (S_OK) on success; the Win32 error itself (a positive number) when the queued file,
// or WritePageToFile's output, cannot be opened; otherwise a failure HRESULT. Callers treat any
// non-zero result as a failure.
//
// Copies share the thumbnail bitmap's two blocks, which go with the last copy that holds them;
// FreeThumbnail lets one copy's hold go.
#pragma once

#include <orv/platform/Types.h>

#include "assistant/KThumbHdr.h"
#include "formatters/KTIFUtil.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CKStream;

class CKTFDoc {
public:
    static constexpr size_t FRAME_PAGES = 5;   // pages whose thumbnail frame is read
    using Block = std::shared_ptr<const std::vector<BYTE>>;

    // Reads the file pszFolder/pszFileName into this object, which changes only on success.
    HRESULT Initialize(const char* pszFolder, const char* pszFileName) noexcept;

    // The thumbnail header at the page's thumbnail offset, its 16-bit fields made host order.
    HRESULT GetKThumbHdrInfo(CKStream* pStreamIn, const TifInfo* pTifInfo, KThumbHdr* out_pHeader) noexcept;
    // {0, 0, width, height} of the page's thumbnail; empty when an argument is missing or the page
    // has no thumbnail that can be drawn (logged, not returned).
    RECT GetThumbRect(CKStream* pStreamIn, const TifInfo* pTifInfo) noexcept;
    // Builds the page's thumbnail bitmap into the object and keeps its header.
    HRESULT GetBitmapFromKData(CKStream* pStreamIn, const TifInfo* pTifInfo) noexcept;

    // Writes page dwPage (from 1) as a one-page little-endian TIFF into the existing file
    // pszOutputPath, which is truncated first; the document's last page when no page has that
    // number.
    HRESULT WritePageToFile(DWORD dwPage, const char* pszOutputPath) noexcept;

    // The first page (from 1, in the file's order) whose image a reader of that kind cannot take,
    // and why (CKTIFUtil::FindImageFault; a page whose IFD cannot be read is damaged); page 0 when
    // the reader takes every page.
    struct PageFault {
        DWORD dwPage;
        EImageFault eFault;
    };
    HRESULT FindPageFault(CKTIFUtil::EReader eReader, PageFault* out_pFault) noexcept;

    void FreeThumbnail() noexcept;

    const std::string& GetFileName() const { return m_strFileName; }
    const std::string& GetFolder() const { return m_strFolder; }
    DWORD GetPageCount() const { return m_dwPageCount; }
    DWORD GetFileSize() const { return m_dwFileSize; }
    // "YYYY:MM:DD HH:MM:SS", or empty when the first page has no DateTime.
    const char* GetDateStored() const { return m_szDateStored; }
    // Frame of page dwPage, 1 to 5; empty when the page does not exist or has no thumbnail.
    RECT GetPageFrame(DWORD dwPage) const;
    const KThumbHdr& GetThumbHdr() const { return m_thumbHdr; }
    // The bitmap of the first page's thumbnail, null when it has none: the header block (a
    // BITMAPINFOHEADER and biClrUsed RGBQUADs) and the rows block (biHeight rows, bottom row first,
    // each as many bytes as width x bits per pixel take, rounded up to a multiple of four).
    const Block& GetBitmapHeader() const { return m_pBitmapHeader; }
    const Block& GetBitmapRows() const { return m_pBitmapRows; }

private:
    std::string m_strFileName;
    std::string m_strFolder;
    DWORD m_dwPageCount = 0;
    DWORD m_dwFileSize = 0;                    // bytes
    char m_szDateStored[20] = {};              // terminated
    std::array<RECT, FRAME_PAGES> m_aFrames{};
    KThumbHdr m_thumbHdr{};                    // the first page's, once its bitmap is built
    Block m_pBitmapHeader;
    Block m_pBitmapRows;
};
