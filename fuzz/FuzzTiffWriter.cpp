// Fuzzes the TIFF writer: the input is one received page, written into a document on /dev/null
// (every IFD laid out anew, strips copied, thumbnail kept).
#include <orv/platform/File.h>
#include <orv/platform/Handle.h>

#include "common/LogClient.h"
#include "formatters/Kes2TIF.h"
#include "FuzzSupport.h"

#include <vector>

ORV_LOG_MODULE_TEXT("FUZZWRITE");

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzQuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbyData, size_t cbData)
{
    if (cbData == 0)
        return 0;
    std::vector<BYTE> abyPage(pbyData, pbyData + cbData);
    static CUniqueHandle s_hFile(CreateFileA("/dev/null", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    CKes2TIF writer(CKes2TIF::EThumbnail::Keep);
    const DocInfo docInfo{1, s_hFile.Get()};
    if (FAILED(writer.BeginDoc(&docInfo)))
        return 0;
    const PageInfo pageInfo{1, 1, 1, static_cast<DWORD>(abyPage.size()), abyPage.data()};
    writer.NewPage(&pageInfo);
    DWORD dwSize = 0;
    writer.EndDoc(&dwSize);
    return 0;
}
