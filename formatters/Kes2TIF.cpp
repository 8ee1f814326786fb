/*
 * Implements CKes2TIF's three calls, which share state between them. BeginDoc checks the DocInfo,
 * wraps the file in an output CKStream, writes the TIFF header and records where the first IFD
 * goes. NewPage passes each received page to WriteReceivedPage, which calls WriteIfd once per IFD.
 * WriteIfd copies the IFD with CKTIFUtil, keeping or dropping the thumbnail, and records the place
 * of its next-IFD field and the file size. EndDoc refuses a document with no IFD or with a failed
 * page, then seeks back to the last link and writes 0 there to end the chain.
 */
#include "formatters/Kes2TIF.h"

#include "common/KStream.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"
#include "formatters/PageIfds.h"

#include <new>

namespace {

constexpr HRESULT HR_DISK_FULL = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
constexpr WORD MARK_LITTLE = 0x4949;   // "II"
constexpr WORD TIFF_VERSION = 42;
constexpr DWORD FIRST_IFD = 8;

// A failed write keeps its file-system meaning (access denied, disk full) for the caller.
HRESULT WriteFailure(HRESULT hr)
{
    // Any other code, including a stream's own failure, is reported as ORVERR1_HR_FAILED.
    return hr == E_ACCESSDENIED || hr == HR_DISK_FULL ? hr : ORVERR1_HR_FAILED;
}

} // namespace

CKes2TIF::CKes2TIF(EThumbnail eThumbnail) noexcept : m_eThumbnail(eThumbnail) {}

CKes2TIF::~CKes2TIF() = default;

HRESULT CKes2TIF::BeginDoc(const DocInfo* pDocInfo) noexcept
{
    return RunHr("CKes2TIF::BeginDoc - Unexpected Exception - Failed", [&] {
        if (pDocInfo == nullptr || pDocInfo->hFile == nullptr || pDocInfo->hFile == INVALID_HANDLE_VALUE ||
            pDocInfo->dwTotalBytes == 0) {
            LogErrorDev("CKes2TIF::BeginDoc - Invalid initialization of DocInfo struct");
            ThrowHr(E_INVALIDARG);
        }
        // The counters and the page failure are reset before anything is written, so a writer
        // reused for another document starts with no IFDs and no failure.
        m_dwIFDCount = 0;
        m_dwLinkPlace = 0;
        m_dwFileSize = 0;
        m_hrPageFailed = S_OK;
        // The stream stays in a local until the header is written and is moved into m_pStreamOut
        // only at the end, so a BeginDoc that fails leaves no document open.
        std::unique_ptr<CKStream> pStreamOut(new (std::nothrow) CKStream(pDocInfo->hFile, nullptr, pDocInfo->dwTotalBytes));
        if (!pStreamOut) {
            LogErrorDev("CKes2TIF::BeginDoc - Unable to new CKStream");
            ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
        }
        CKTIFUtil tifUtil;
        const HRESULT hr = tifUtil.WriteHdr(pStreamOut.get(), MARK_LITTLE, TIFF_VERSION, FIRST_IFD);
        if (FAILED(hr)) {
            LogErrorDev("CKes2TIF::BeginDoc - tifUtil.WriteHdr failed");
            ThrowHr(WriteFailure(hr));
        }
        // Seeking 0 bytes from the current place returns the position just past the header: the
        // first IFD is written there, and it is also the file size so far.
        const LONG lPlace = pStreamOut->SetPointer(0, CKStream::FROM_CURRENT);
        if (lPlace < 0) {
            LogErrorDev("CKes2TIF::BeginDoc - m_pStreamOut->SetPointer failed");
            ThrowHr(ORVERR1_HR_FAILED);
        }
        m_dwWritePos = static_cast<DWORD>(lPlace);
        m_dwFileSize = m_dwWritePos;
        m_pStreamOut = std::move(pStreamOut);
        return LastHrSet(S_OK);
    });
}

HRESULT CKes2TIF::NewPage(const PageInfo* pPageInfo) noexcept
{
    // The lambda runs only after WriteReceivedPage has found pPageInfo non-null, and it runs once
    // for each IFD that the walk reads into m_tifInfo.
    return WriteReceivedPage("CKes2TIF", pPageInfo, m_pStreamOut.get(), m_pStreamIn, m_tifInfo, m_hrPageFailed,
                             [&](CKTIFUtil& tifUtil, CIfdChain& chain) { WriteIfd(tifUtil, chain, *pPageInfo); });
}

void CKes2TIF::WriteIfd(CKTIFUtil& tifUtil, CIfdChain& chain, const PageInfo& pageInfo)
{
    // A thumbnail kept is copied: like the strips, its bytes may serve one IFD only.
    if (m_eThumbnail == EThumbnail::Keep)
        ThrowIfFailed(chain.Claim(m_tifInfo.dwThumbnailOffset, m_tifInfo.dwThumbnailCount));
    // The results go into locals and reach the members only after a successful write, so a failed
    // IFD leaves m_dwLinkPlace and m_dwFileSize pointing at the last good IFD.
    DWORD dwLinkPlace = 0;
    DWORD dwFileSize = 0;
    const HRESULT hr =
        m_eThumbnail == EThumbnail::Keep
            ? tifUtil.TIFWritePageKeepThumbnail(m_pStreamIn.get(), m_pStreamOut.get(), pageInfo.wPageIndex,
                                                pageInfo.wPageCount, &m_tifInfo, &m_dwWritePos, &dwLinkPlace,
                                                &dwFileSize)
            : tifUtil.TIFWritePage(m_pStreamIn.get(), m_pStreamOut.get(), pageInfo.wPageIndex, pageInfo.wPageCount,
                                   &m_tifInfo, &m_dwWritePos, &dwLinkPlace, &dwFileSize);
    if (FAILED(hr)) {
        LogErrorDev("CKes2TIF::NewPage - TIFWritePage failed");
        ThrowHr(hr);
    }
    // Each IFD's link place replaces the previous one, and EndDoc writes 0 only into the last.
    m_dwLinkPlace = dwLinkPlace;
    m_dwFileSize = dwFileSize;
    // The count rises only after a successful write, and EndDoc needs it to be at least 1.
    ++m_dwIFDCount;
}

HRESULT CKes2TIF::EndDoc(DWORD* out_pdwFileSize) noexcept
{
    return RunHr("CKes2TIF::EndDoc - Unexpected Exception - Failed", [&] {
        if (out_pdwFileSize == nullptr) {
            // Kept: the log text as spelled ("paramter"), which readers of the logs search for.
            LogErrorDev("CKes2TIF::EndDoc - Invalid input paramter");
            ThrowHr(E_INVALIDARG);
        }
        if (!m_pStreamOut) {
            LogErrorDev("CKes2TIF::EndDoc - Invalid initialization of m_pStreamOut");
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        }
        // The document ends here, complete or not: the output stream goes whatever follows.
        const std::unique_ptr<CKStream> pStreamOut = std::move(m_pStreamOut);
        if (m_dwIFDCount == 0) {   // no IFD to close: the header's IFD offset would point at nothing
            LogErrorDev("CKes2TIF::EndDoc - No page written");
            ThrowHr(ORVERR1_HR_INVALID_STATE);
        }
        // WriteReceivedPage stores the first failed page here, and that code is what EndDoc
        // reports.
        if (FAILED(m_hrPageFailed)) {
            LogErrorDev("CKes2TIF::EndDoc - A page failed = %lXh", static_cast<unsigned long>(static_cast<DWORD>(m_hrPageFailed)));
            ThrowHr(m_hrPageFailed);
        }
        CKTIFUtil tifUtil;
        HRESULT hr = S_OK;
        // SetPointer returns the new position, so any other value means the seek back to the last
        // next-IFD field failed.
        if (pStreamOut->SetPointer(static_cast<LONG>(m_dwLinkPlace), CKStream::FROM_BEGIN) !=
            static_cast<LONG>(m_dwLinkPlace)) {
            LogErrorDev("CKes2TIF::EndDoc - m_pStreamOut->SetPointer failed");
            ThrowHr(ORVERR1_HR_FAILED);
        }
        hr = tifUtil.Write32(pStreamOut.get(), 0);
        if (SUCCEEDED(hr))
            hr = pStreamOut->Flush();
        if (FAILED(hr)) {
            LogErrorDev("CKes2TIF::EndDoc - tifUtil.Write32 failed");
            ThrowHr(WriteFailure(hr));
        }
        *out_pdwFileSize = m_dwFileSize;
        return LastHrSet(S_OK);
    });
}
