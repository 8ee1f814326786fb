#include <orv/platform/Module.h>

#include <orv/platform/Debug.h>
#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>
#include <orv/platform/UniqueFd.h>

#include "ProcessState.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

namespace {

using orv::platform::CLoadedModule;
using orv::platform::CProcessState;
using orv::platform::ProcessState;

using PFNATTACH = int (*)() noexcept;
using PFNDETACH = void (*)() noexcept;

// The start of the image that holds pAddress, or NULL.
HMODULE ImageOf(const void* pAddress)
{
    Dl_info info{};
    if (dladdr(pAddress, &info) == 0)
        return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

HMODULE ImageOfHandle(void* pDl)
{
    link_map* pMap = nullptr;
    if (dlinfo(pDl, RTLD_DI_LINKMAP, &pMap) != 0 || pMap == nullptr)
        return nullptr;
    return ImageOf(pMap->l_ld);
}

// A symbol the module itself defines: dlsym also searches the libraries the module uses, whose
// entry points (another module's hooks, say) must not pass for the module's own.
void* OwnSymbol(const CLoadedModule& module, HMODULE hModule, const char* pszName)
{
    void* const p = dlsym(module.pDl, pszName);
    return p != nullptr && ImageOf(p) == hModule ? p : nullptr;
}

void Detach(const CLoadedModule& module, HMODULE hModule)
{
    if (const auto pfn = reinterpret_cast<PFNDETACH>(OwnSymbol(module, hModule, "OrvModuleDetach")))
        pfn();
}

// As a DllMain that returns FALSE: a refused attach is followed by the detach.
bool Attach(const CLoadedModule& module, HMODULE hModule)
{
    const auto pfn = reinterpret_cast<PFNATTACH>(OwnSymbol(module, hModule, "OrvModuleAttach"));
    if (pfn == nullptr || pfn() != 0)
        return true;
    Detach(module, hModule);
    return false;
}

// Why dlopen failed, as Win32 numbers it: the file missing or unreadable, a library it needs
// missing (glibc's text for a library it cannot open), else the file is no module.
DWORD LoadError(const char* pszPath, const char* pszDlError)
{
    const CUniqueFd fd(open(pszPath, O_RDONLY | O_CLOEXEC));
    if (!fd)
        return errno == ENOENT || errno == ENOTDIR ? ERROR_MOD_NOT_FOUND : OrvWin32FromErrno(errno);
    if (pszDlError != nullptr && std::strstr(pszDlError, "cannot open shared object file") != nullptr)
        return ERROR_MOD_NOT_FOUND;
    return ERROR_BAD_EXE_FORMAT;
}

DWORD ModulePath(HMODULE hModule, std::string& out_strFile)
{
    if (hModule == nullptr)
        return OrvProgramFile(out_strFile);
    if (ImageOf(hModule) != hModule)
        return ERROR_MOD_NOT_FOUND;
    return OrvModuleFile(hModule, out_strFile);
}

} // namespace

HMODULE LoadLibrary(const char* pszPathAndFile) noexcept
{
    if (pszPathAndFile == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only a full path: a bare name would make dlopen search folders the caller never chose.
    if (pszPathAndFile[0] != '/') {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    CProcessState& state = ProcessState();
    std::lock_guard lock(state.mutexLoader);
    void* const pDl = dlopen(pszPathAndFile, RTLD_NOW | RTLD_LOCAL);
    if (pDl == nullptr) {
        // The loader's own text says which file or library failed and why.
        const char* const pszDlError = dlerror();
        const DWORD dwError = LoadError(pszPathAndFile, pszDlError);
        OutputDebugString("LoadLibrary - ");
        OutputDebugString(pszDlError);
        OutputDebugString("\n");
        SetLastError(dwError);
        return nullptr;
    }
    const HMODULE hModule = ImageOfHandle(pDl);
    if (hModule == nullptr) {
        dlclose(pDl);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    const auto it = state.modules.find(hModule);
    if (it != state.modules.end()) {
        ++it->second.nLoads;
        dlclose(pDl);   // the table's own reference keeps the image
        return hModule;
    }
    // In the table before it attaches, so that the module may use the loader on itself meanwhile.
    const CLoadedModule module{pDl, 1};
    state.modules.emplace(hModule, module);
    if (!Attach(module, hModule)) {
        state.modules.erase(hModule);
        dlclose(pDl);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return hModule;
}

BOOL FreeLibrary(HMODULE hModule) noexcept
{
    CProcessState& state = ProcessState();
    std::lock_guard lock(state.mutexLoader);
    const auto it = state.modules.find(hModule);
    if (it == state.modules.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--it->second.nLoads > 0)
        return TRUE;
    const CLoadedModule module = it->second;
    Detach(module, hModule);
    state.modules.erase(hModule);
    if (dlclose(module.pDl) != 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, const char* pszProcName) noexcept
{
    if (pszProcName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    CProcessState& state = ProcessState();
    std::lock_guard lock(state.mutexLoader);
    const auto it = state.modules.find(hModule);
    if (it == state.modules.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* const p = OwnSymbol(it->second, hModule, pszProcName);
    if (p == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(p);
}

DWORD GetModuleFileName(HMODULE hModule, char* pszFilename, DWORD nSize) noexcept
{
    std::string strFile;
    if (const DWORD dwError = ModulePath(hModule, strFile)) {
        SetLastError(dwError);
        return 0;
    }
    if (nSize == 0 || pszFilename == nullptr) {
        SetLastError(nSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t cch = std::min<size_t>(strFile.size(), nSize - 1);
    std::memcpy(pszFilename, strFile.data(), cch);
    pszFilename[cch] = '\0';
    if (cch < strFile.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    return static_cast<DWORD>(cch);
}

BOOL DisableThreadLibraryCalls(HMODULE hModule) noexcept
{
    if (hModule == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HMODULE OrvModuleOfAddress(const void* pAddress) noexcept
{
    return ImageOf(pAddress);
}
