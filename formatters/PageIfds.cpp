/*
 * Implements WriteReceivedPage. It checks the page and the output stream, wraps the page bytes in
 * a memory CKStream and follows the IFD chain from the header. Each IFD is read into the writer's
 * TifInfo, checked against the chain and the size limit, and then handed to the writer's callback;
 * after the last IFD the output is flushed. Failures travel as CHrError: an inner handler records
 * the first page failure and clears the input before rethrowing, and an outer handler turns the
 * failure into the return code.
 */
#include "formatters/PageIfds.h"

#include "common/KStream.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "formatters/KTIFUtil.h"
#include "formatters/Kes2TIF.h"

#include <new>

namespace {

void WalkPageIfds(const char* pszWriter, CKStream& streamIn, CKTIFUtil& tifUtil, TifInfo& info,
                  const std::function<void(CKTIFUtil& tifUtil, CIfdChain& chain)>& fnWriteIfd)
{
    TifHeader header{};
    HRESULT hr = tifUtil.ReadHdr(&streamIn, &header);
    if (FAILED(hr)) {
        LogErrorDev("%s::NewPage - tifUtil.ReadHdr failed", pszWriter);
        ThrowHr(hr);
    }
    if (header.dwIFDOffset == 0) {
        LogErrorDev("%s::NewPage - invalid data", pszWriter);
        ThrowHr(HR_INVALID_DATA);
    }
    CIfdChain chain;
    double dPageBytes = 0;
    // Visit runs before each read, so an offset already seen stops the walk instead of looping
    // forever.
    for (DWORD dwOffset = header.dwIFDOffset; dwOffset != 0; dwOffset = info.dwNextIFD) {
        ThrowIfFailed(chain.Visit(dwOffset));
        // The reset comes before GetIFDInfo, so fields missing from this IFD cannot carry over
        // from the previous one.
        info = TifInfo{};   // the previous IFD's strip tables are released here
        hr = tifUtil.GetIFDInfo(&streamIn, dwOffset, &info);
        if (FAILED(hr)) {
            LogErrorDev("%s::NewPage - tifUtil.GetIFDInfo failed", pszWriter);
            ThrowHr(hr);
        }
        // The total is summed over all IFDs of the page, so two IFDs that are each under the limit
        // but together over it are refused.
        dPageBytes += info.ImageBytes();
        if (dPageBytes > MAX_IMAGE_BYTES) {
            LogErrorDev("%s::NewPage - Invalid data in TIFF, the images of the page are too large", pszWriter);
            ThrowHr(HR_INVALID_DATA);
        }
        // Strips are claimed before the callback runs, so strips that share bytes are refused
        // before any output is written.
        ThrowIfFailed(chain.ClaimStrips(info));
        fnWriteIfd(tifUtil, chain);
    }
    // The last IFD's tables are cleared so the writer does not hold on to them after the page
    // stream is released.
    info = TifInfo{};
}

void WritePageIfds(const char* pszWriter, const PageInfo& pageInfo, std::unique_ptr<CKStream>& pStreamIn,
                   TifInfo& info, const std::function<void(CKTIFUtil& tifUtil, CIfdChain& chain)>& fnWriteIfd)
{
    pStreamIn.reset(new (std::nothrow) CKStream(INVALID_HANDLE_VALUE, pageInfo.pbyPageData, pageInfo.dwTotalBytes));
    if (!pStreamIn) {
        LogErrorDev("%s::NewPage - Unable to new CKStream", pszWriter);
        ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
    }
    CKTIFUtil tifUtil;
    WalkPageIfds(pszWriter, *pStreamIn, tifUtil, info, fnWriteIfd);
}

} // namespace

HRESULT WriteReceivedPage(const char* pszWriter, const PageInfo* pPageInfo, CKStream* pStreamOut,
                          std::unique_ptr<CKStream>& pStreamIn, TifInfo& info, HRESULT& inout_hrPageFailed,
                          const std::function<void(CKTIFUtil& tifUtil, CIfdChain& chain)>& fnWriteIfd) noexcept
{
    try {
        // The argument checks below throw outside the inner try, so a bad call fails only this
        // call and does not mark the document incomplete.
        info = TifInfo{};
        if (pPageInfo == nullptr || pPageInfo->pbyPageData == nullptr || pPageInfo->dwTotalBytes == 0) {
            LogErrorDev("%s::NewPage - Invalid initialization of PageInfo struct", pszWriter);
            ThrowHr(E_INVALIDARG);
        }
        if (pStreamOut == nullptr) {
            LogErrorDev("%s::NewPage - Invalid initialization of m_pStreamOut", pszWriter);
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        }
        try {
            WritePageIfds(pszWriter, *pPageInfo, pStreamIn, info, fnWriteIfd);
            // The page's output is flushed once, after all its IFDs are written.
            const HRESULT hr = pStreamOut->Flush();   // a page costs one write or a few
            if (FAILED(hr)) {
                LogErrorDev("%s::NewPage - m_pStreamOut->Flush failed", pszWriter);
                ThrowHr(hr);
            }
        } catch (const CHrError& e) {
            // Only the first failure is kept, and later pages that succeed do not clear it.
            if (SUCCEEDED(inout_hrPageFailed))
                inout_hrPageFailed = e.hr;
            pStreamIn.reset();
            info = TifInfo{};
            throw;
        }
        pStreamIn.reset();
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        // Any other exception also marks the document failed, with E_UNEXPECTED.
        pStreamIn.reset();
        if (SUCCEEDED(inout_hrPageFailed))
            inout_hrPageFailed = E_UNEXPECTED;
        LogErrorDev("%s::NewPage - Unexpected Exception - Failed", pszWriter);
        return LastHrSet(E_UNEXPECTED);
    }
}
