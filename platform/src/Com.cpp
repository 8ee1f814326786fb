/*
 * Creates COM objects from in-process servers only. A per-thread count of CoInitialize calls, kept
 * in thread-specific storage, gates CoCreateInstance. CoCreateInstance reads the class's
 * InProcServer32 path from the registry, loads that module, gets a class factory from its
 * DllGetClassObject and creates the object. The process state's map keeps one load of each server
 * used, with the tick since which it has been idle (0 means in use). CoFreeUnusedLibrariesEx uses
 * that tick, together with the server's DllCanUnloadNow, to decide when to free it.
 */
#include <orv/platform/Com.h>

#include <orv/platform/LastError.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Time.h>

#include "ProcessState.h"

#include <pthread.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

using orv::platform::CProcessState;
using orv::platform::ProcessState;

using PFNGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, void**) noexcept;
using PFNCANUNLOADNOW = HRESULT (*)() noexcept;

// The count is stored as the thread-specific pointer value itself, so a thread that never set it
// reads null, which is 0 initialisations.
uintptr_t ThreadInits(const CProcessState& state)
{
    return reinterpret_cast<uintptr_t>(pthread_getspecific(state.keyComInits));
}

bool SetThreadInits(const CProcessState& state, uintptr_t nInits)
{
    return pthread_setspecific(state.keyComInits, reinterpret_cast<void*>(nInits)) == 0;
}

// The key's default value when it is a non-empty string that fits a path; empty otherwise.
std::string DefaultPath(HKEY hKey)
{
    char szPath[MAX_PATH] = {};
    DWORD dwType = REG_NONE;
    DWORD cb = sizeof szPath;
    const LONG lResult =
        RegQueryValueEx(hKey, nullptr, nullptr, &dwType, reinterpret_cast<BYTE*>(szPath), &cb);
    if (lResult != ERROR_SUCCESS || dwType != REG_SZ)
        return "";
    // cb is the number of bytes written; the text ends at the first zero among them, so "a.so\0"
    // with cb 5 gives "a.so".
    return std::string(szPath, std::find(szPath, szPath + cb, '\0'));
}

// The module registered as the class's in-process server.
HRESULT ServerPath(REFCLSID rclsid, std::string& out_strPath)
{
    const std::string strKey = "CLSID\\" + OrvGuidToString(rclsid) + "\\InProcServer32";
    HKEY hKey = nullptr;
    // A missing key means the class is not registered; a key without a usable default string is
    // answered as a registry read error.
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    const std::string strPath = DefaultPath(hKey);
    RegCloseKey(hKey);
    if (strPath.empty())
        return REGDB_E_READREGDB;
    out_strPath = strPath;
    return S_OK;
}

HRESULT CreateFromServer(PFNGETCLASSOBJECT pfnGetClassObject, REFCLSID rclsid, IUnknown* pUnkOuter, REFIID riid,
                         void** ppv)
{
    CUniqueComPtr<IClassFactory> pFactory;
    const HRESULT hr = pfnGetClassObject(rclsid, IID_IClassFactory, pFactory.Receive());
    if (FAILED(hr))
        return hr;
    // A success that leaves no factory is answered E_UNEXPECTED rather than dereferenced.
    if (!pFactory)
        return E_UNEXPECTED;
    return pFactory->CreateInstance(pUnkOuter, riid, ppv);
}

// COM keeps one load of each server it used, until CoFreeUnusedLibraries; a further load is freed.
void KeepServer(CProcessState& state, HMODULE hModule)
{
    bool bKeptAlready = false;
    {
        std::lock_guard lock(state.mutexCom);
        // try_emplace inserts only a module not yet kept; either way the server is marked in use.
        const auto [it, bInserted] = state.comServers.try_emplace(hModule, 0);
        it->second = 0;   // just used: not idle
        bKeptAlready = !bInserted;
    }
    // Each CoCreateInstance loads once, so on a second create of the same server its extra load is
    // freed here, outside the lock, and the map holds exactly one.
    if (bKeptAlready)
        FreeLibrary(hModule);
}

} // namespace

HRESULT CoInitialize(void* pvReserved) noexcept
{
    if (pvReserved != nullptr)
        return E_INVALIDARG;
    const CProcessState& state = ProcessState();
    const uintptr_t nInits = ThreadInits(state);
    if (!SetThreadInits(state, nInits + 1))
        return E_OUTOFMEMORY;
    // S_OK for a thread's first initialisation, S_FALSE for a nested one; each is balanced by one
    // CoUninitialize.
    return nInits == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() noexcept
{
    const CProcessState& state = ProcessState();
    const uintptr_t nInits = ThreadInits(state);
    // A CoUninitialize at count 0 is ignored; no server is freed here.
    if (nInits > 0)
        SetThreadInits(state, nInits - 1);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) noexcept
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    CProcessState& state = ProcessState();
    if (ThreadInits(state) == 0)
        return CO_E_NOTINITIALIZED;
    // Without CLSCTX_INPROC_SERVER the context asks for servers that do not exist here, so the
    // class counts as not registered.
    if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;
    std::string strPath;
    if (const HRESULT hr = ServerPath(rclsid, strPath); FAILED(hr))
        return hr;
    // This load keeps the server in memory while it creates, even if another thread frees COM's.
    const HMODULE hModule = LoadLibrary(strPath.c_str());
    if (hModule == nullptr)
        return HRESULT_FROM_WIN32(GetLastError());
    const auto pfnGetClassObject = reinterpret_cast<PFNGETCLASSOBJECT>(GetProcAddress(hModule, "DllGetClassObject"));
    if (pfnGetClassObject == nullptr) {
        FreeLibrary(hModule);
        return CO_E_ERRORINDLL;
    }
    // The server is kept or its load freed whether or not creation succeeded.
    const HRESULT hr = CreateFromServer(pfnGetClassObject, rclsid, pUnkOuter, riid, ppv);
    KeepServer(state, hModule);
    return hr;
}

void CoFreeUnusedLibraries() noexcept
{
    // A delay of 0 frees at once every server whose DllCanUnloadNow answers S_OK.
    CoFreeUnusedLibrariesEx(0, 0);
}

void CoFreeUnusedLibrariesEx(DWORD dwUnloadDelay, DWORD) noexcept
{
    CProcessState& state = ProcessState();
    std::vector<HMODULE> unused;
    {
        std::lock_guard lock(state.mutexCom);
        const ULONGLONG ullNow = GetTickCount64() | 1;   // never 0, which means "not idle"
        // A copy: a server asked below may itself use COM and change the map.
        std::vector<HMODULE> servers;
        for (const auto& [hModule, ullIdleSince] : state.comServers)
            servers.push_back(hModule);
        for (const HMODULE hModule : servers) {
            const auto pfnCanUnloadNow = reinterpret_cast<PFNCANUNLOADNOW>(GetProcAddress(hModule, "DllCanUnloadNow"));
            const auto it = state.comServers.find(hModule);
            if (it == state.comServers.end())
                continue;
            // A server without DllCanUnloadNow, or one that answers anything but S_OK, is busy
            // again and its idle clock restarts.
            if (pfnCanUnloadNow == nullptr || pfnCanUnloadNow() != S_OK) {
                it->second = 0;
            } else if (it->second == 0 && dwUnloadDelay != 0) {
                it->second = ullNow;
            } else if (ullNow - it->second >= dwUnloadDelay) {
                state.comServers.erase(it);
                unused.push_back(hModule);
            }
        }
    }
    // Freed after the lock is released, so a server's unloading does not run under mutexCom.
    for (const HMODULE hModule : unused)
        FreeLibrary(hModule);
}
