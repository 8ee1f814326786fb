// The registration program of the install step and of the tests: loads an in-process COM server
// and calls its DllRegisterServer, or with /u its DllUnregisterServer.
//     OrvRegSvr [/u] <server module>
// Exit status: 0 done, 1 the server could not be loaded or failed, 2 wrong arguments.
#include <orv/platform/LastError.h>
#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

using PFNREGISTER = HRESULT (*)() noexcept;

int Usage()
{
    std::fputs("usage: OrvRegSvr [/u] <server module>\n", stderr);
    return 2;
}

int Run(const std::string& strModule, const char* pszEntry)
{
    HMODULE const hModule = LoadLibrary(strModule.c_str());
    if (hModule == nullptr) {
        std::fprintf(stderr, "OrvRegSvr: cannot load %s (error %lu)\n", strModule.c_str(),
                     static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    const auto pfn = reinterpret_cast<PFNREGISTER>(GetProcAddress(hModule, pszEntry));
    const HRESULT hr = pfn != nullptr ? pfn() : HRESULT_FROM_WIN32(GetLastError());
    FreeLibrary(hModule);
    if (FAILED(hr)) {
        std::fprintf(stderr, "OrvRegSvr: %s of %s failed = %lXh\n", pszEntry, strModule.c_str(),
                     static_cast<unsigned long>(static_cast<DWORD>(hr)));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bool bUnregister = false;
    const char* pszModule = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (strcasecmp(argv[i], "/u") == 0 || strcasecmp(argv[i], "-u") == 0)
            bUnregister = true;
        else if (pszModule == nullptr)
            pszModule = argv[i];
        else
            return Usage();
    }
    if (pszModule == nullptr)
        return Usage();
    // The loader takes full paths only.
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(pszModule, ec);
    if (ec)
        return Usage();
    return Run(path.string(), bUnregister ? "DllUnregisterServer" : "DllRegisterServer");
}
