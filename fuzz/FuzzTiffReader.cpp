// Fuzzes the page TIFF reader: the header, the IFD chain and every IFD's TifInfo, and the LZW
// strips of each IFD re-compressed as Flate.
#include "common/LogClient.h"
#include "formatters/KStream.h"
#include "formatters/KTIFUtil.h"
#include "formatters/UnpackLZW.h"
#include "FuzzSupport.h"

#include <vector>

ORV_LOG_MODULE_TEXT("FUZZTIFF");

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzQuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbyData, size_t cbData)
{
    std::vector<BYTE> abyPage(pbyData, pbyData + cbData);   // exactly the input: a read past it is caught
    CKStream streamIn(INVALID_HANDLE_VALUE, abyPage.data(), static_cast<DWORD>(abyPage.size()));
    CKTIFUtil util;
    TifHeader header{};
    if (FAILED(util.ReadHdr(&streamIn, &header)))
        return 0;
    CIfdChain chain;
    static std::vector<BYTE> s_abyOut(1 << 20);   // the Flate output of every run
    for (DWORD dwOffset = header.dwIFDOffset; dwOffset != 0;) {
        TifInfo info{};
        if (FAILED(chain.Visit(dwOffset)) || FAILED(util.GetIFDInfo(&streamIn, dwOffset, &info)))
            break;
        // Images of more than 1 MB decoded are skipped only to keep the runs fast.
        if (info.dwCompression == 5 && LzwRowBytes(info) * info.dwImageLength <= (1u << 20)) {
            CKStream streamOut(INVALID_HANDLE_VALUE, s_abyOut.data(), static_cast<DWORD>(s_abyOut.size()));
            DWORD cb = 0;
            util.XferImage(&streamIn, &streamOut, &info, &cb, CKTIFUtil::XFER_LZW_TO_FLATE);
        }
        dwOffset = info.dwNextIFD;
    }
    return 0;
}
