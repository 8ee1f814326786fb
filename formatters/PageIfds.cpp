#include "formatters/PageIfds.h"

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "formatters/KTIFUtil.h"

void WalkPageIfds(const char* pszWriter, CKStream& streamIn, CKTIFUtil& tifUtil, TifInfo& info,
                  const std::function<void()>& fnWriteIfd)
{
    TifHeader header{};
    HRESULT hr = tifUtil.ReadHdr(&streamIn, &header);
    if (FAILED(hr)) {
        LogErrorDev("%s::NewPage - tifUtil.ReadHdr failed", pszWriter);
        ThrowHr(hr);
    }
    if (header.dwIFDOffset == 0) {
        LogErrorDev("%s::NewPage - invalid data", pszWriter);
        ThrowHr(HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    }
    CIfdChain chain;
    for (DWORD dwOffset = header.dwIFDOffset; dwOffset != 0; dwOffset = info.dwNextIFD) {
        ThrowIfFailed(chain.Visit(dwOffset));
        info = TifInfo{};   // the previous IFD's strip tables are released here
        hr = tifUtil.GetIFDInfo(&streamIn, dwOffset, &info);
        if (FAILED(hr)) {
            LogErrorDev("%s::NewPage - tifUtil.GetIFDInfo failed", pszWriter);
            ThrowHr(hr);
        }
        fnWriteIfd();
    }
    info = TifInfo{};
}
