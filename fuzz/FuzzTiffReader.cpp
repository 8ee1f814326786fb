// Fuzzes the page TIFF reader: the header, the IFD chain and every IFD's TifInfo, and the LZW
// strips of each IFD re-compressed as Flate, images of any size a page may have included. The
// IFDs are taken as the writers take them: no strip may share bytes with another, and all images
// together no larger than a page.
#include <orv/platform/File.h>
#include <orv/platform/Handle.h>

#include "common/LogClient.h"
#include "common/KStream.h"
#include "formatters/KTIFUtil.h"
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
    double dPageBytes = 0;
    static CUniqueHandle s_hNull(CreateFileA("/dev/null", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));   // takes the Flate output
    for (DWORD dwOffset = header.dwIFDOffset; dwOffset != 0;) {
        TifInfo info{};
        if (FAILED(chain.Visit(dwOffset)) || FAILED(util.GetIFDInfo(&streamIn, dwOffset, &info)) ||
            FAILED(chain.ClaimStrips(info)) || (dPageBytes += info.ImageBytes()) > MAX_IMAGE_BYTES)
            break;
        if (info.dwCompression == TIFF_COMPRESSION_LZW) {
            CKStream streamOut(s_hNull.Get(), nullptr, 0);
            DWORD cb = 0;
            util.XferImage(&streamIn, &streamOut, &info, &cb, CKTIFUtil::XFER_LZW_TO_FLATE);
        }
        dwOffset = info.dwNextIFD;
    }
    return 0;
}
