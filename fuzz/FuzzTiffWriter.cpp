// Fuzzes the TIFF writer: the input is one received page, written as a document in both variants
// (thumbnail dropped, thumbnail kept). Every document the writer calls complete must be read back
// by libtiff without an error: every IFD, and every strip's bytes where its IFD says they are,
// decoding to its rows.
#include <orv/platform/File.h>
#include <orv/platform/Handle.h>

#include "common/LogClient.h"
#include "formatters/Kes2TIF.h"
#include "FuzzSupport.h"
#include "LibtiffReadBack.h"

#include <cstdlib>
#include <string>
#include <vector>

ORV_LOG_MODULE_TEXT("FUZZWRITE");

namespace {

std::string g_strDocument;   // the file every document is written to

void WriteAndReadBack(CKes2TIF::EThumbnail eThumbnail, std::vector<BYTE>& abyPage)
{
    {
        CUniqueHandle hFile(CreateFileA(g_strDocument.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        CKes2TIF writer(eThumbnail);
        const DocInfo docInfo{1, hFile.Get()};
        if (FAILED(writer.BeginDoc(&docInfo)))
            std::abort();
        const PageInfo pageInfo{1, 1, 1, static_cast<DWORD>(abyPage.size()), abyPage.data()};
        writer.NewPage(&pageInfo);
        DWORD dwSize = 0;
        if (FAILED(writer.EndDoc(&dwSize)))
            return;   // not complete: nothing to read back
    }
    if (!LibtiffReadsEveryStrip(g_strDocument.c_str()))
        std::abort();   // a document called complete that a TIFF reader refuses
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzQuietLog();
    char szFolder[] = "/tmp/tiffwriterfuzz-XXXXXX";
    if (mkdtemp(szFolder) == nullptr)
        std::abort();
    g_strDocument = std::string(szFolder) + "/document.tif";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbyData, size_t cbData)
{
    if (cbData == 0)
        return 0;
    std::vector<BYTE> abyPage(pbyData, pbyData + cbData);
    WriteAndReadBack(CKes2TIF::EThumbnail::Drop, abyPage);
    WriteAndReadBack(CKes2TIF::EThumbnail::Keep, abyPage);
    return 0;
}
