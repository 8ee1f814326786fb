// Fuzzes the reader of queued documents: a file of any bytes in the queue is read as the
// assistant's list reads it (the header, the IFDs of up to five pages, the thumbnail's header and
// bitmap), and a file that reads is then asked for two of its pages as the save-as flow asks.
#include "FuzzSupport.h"
#include "assistant/KTFDoc.h"
#include "common/LogClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

ORV_LOG_MODULE_TEXT("FUZZKTF");

namespace {

std::string g_strQueue;   // a folder of this run's own

bool WriteFile(const std::string& strPath, const uint8_t* pby, size_t cb)
{
    const int fd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool bWritten = cb == 0 || write(fd, pby, cb) == static_cast<ssize_t>(cb);
    close(fd);
    return bWritten;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzQuietLog();
    g_strQueue = FuzzTempFolder("FuzzKtfReader");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbyData, size_t cbData)
{
    if (!WriteFile(g_strQueue + "/001.KTF", pbyData, cbData))
        std::abort();
    CKTFDoc doc;
    if (doc.Initialize(g_strQueue.c_str(), "001.KTF") != S_OK)
        return 0;
    const std::string strPage = g_strQueue + "/page.tif";
    for (const DWORD dwPage : {2u, 9u}) {
        if (!WriteFile(strPage, nullptr, 0))
            std::abort();
        doc.WritePageToFile(dwPage, strPage.c_str());
    }
    return 0;
}
