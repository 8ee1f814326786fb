// Fuzzes the version record reader: each input is written to one file, whose version block is
// then read as a module's would be.
#include <orv/platform/Version.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string g_strFile;   // the file every input is written to

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char szTemplate[] = "/tmp/FuzzVersionRecord-XXXXXX";
    const int fd = mkstemp(szTemplate);
    if (fd < 0)
        std::abort();
    close(fd);
    g_strFile = szTemplate;
    std::atexit([] { unlink(g_strFile.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbyData, size_t cbData)
{
    FILE* const pFile = std::fopen(g_strFile.c_str(), "wb");
    if (pFile == nullptr)
        std::abort();
    std::fwrite(pbyData, 1, cbData, pFile);
    std::fclose(pFile);
    DWORD dwHandle = 0;
    const DWORD cbBlock = GetFileVersionInfoSize(g_strFile.c_str(), &dwHandle);
    OrvVersionRecord record{};
    if (cbBlock == sizeof record && GetFileVersionInfo(g_strFile.c_str(), dwHandle, cbBlock, &record)) {
        void* pValue = nullptr;
        UINT cbValue = 0;
        VerQueryValue(&record, "\\VarFileInfo\\Translation", &pValue, &cbValue);
    }
    return 0;
}
