#include "comserver/DynOrvSti1.h"

#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Module.h>

#include "common/LastHr.h"
#include "common/LogClient.h"

#include <chrono>
#include <mutex>
#include <string>

namespace {

constexpr const char* STI_LIBRARY = "OrvSti1.so";
constexpr const char* STI_ENTRY = "StiCreateInstance";
constexpr std::chrono::milliseconds LOADER_WAIT{5000};

// One lock for the module's whole life: a lock created on first use and closed at count 0
// could be created twice by two first loads, or closed under a waiter.
std::timed_mutex g_mutexLoader;                     // guards the three below
LONG g_nLoads = 0;                                  // g_mutexLoader
HMODULE g_hLibrary = nullptr;                       // g_mutexLoader
PFNSTICREATEINSTANCE g_pfnStiCreateInstance = nullptr;   // g_mutexLoader

// Called with g_mutexLoader held.
void FreeLoad()
{
    if (--g_nLoads > 0)
        return;
    g_nLoads = 0;
    if (!FreeLibrary(g_hLibrary)) {
        LogErrorApi("DynOrvSti1--DynOrvSti1Unload - FreeLibrary Failed = %lu",
                    static_cast<unsigned long>(GetLastError()));
    }
    g_hLibrary = nullptr;
    g_pfnStiCreateInstance = nullptr;
}

// Called with g_mutexLoader held.
void LoadLibraryOnce()
{
    if (g_nLoads > 0)
        return;
    std::string strPath;
    if (OrvModuleFolder(reinterpret_cast<const void*>(&DynOrvSti1Load), strPath) != ERROR_SUCCESS) {
        LogErrorApi("DynOrvSti1--DynOrvSti1Load - LoadLibrary Failed");
        ThrowHr(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    }
    strPath += STI_LIBRARY;
    g_hLibrary = LoadLibrary(strPath.c_str());
    if (g_hLibrary == nullptr) {
        LogErrorApi("DynOrvSti1--DynOrvSti1Load - LoadLibrary Failed");
        ThrowHr(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    }
    LogStatusDebug("DynOrvSti1--DynOrvSti1Load - Using Alternate Library = %s", strPath.c_str());
}

} // namespace

HRESULT DynOrvSti1Load(PFNSTICREATEINSTANCE* out_procStiCreateInstance) noexcept
{
    try {
        if (out_procStiCreateInstance == nullptr) {
            LogErrorDev("DynOrvSti1--DynOrvSti1Load - Invalid out_procStiCreateInstance");
            ThrowHr(E_INVALIDARG);
        }
        std::unique_lock lock(g_mutexLoader, LOADER_WAIT);
        if (!lock) {
            LogErrorApi("DynOrvSti1--DynOrvSti1Load - WaitForSingleObject Failed = %lu",
                        static_cast<unsigned long>(WAIT_TIMEOUT));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        LoadLibraryOnce();
        ++g_nLoads;
        if (g_pfnStiCreateInstance == nullptr) {
            g_pfnStiCreateInstance = reinterpret_cast<PFNSTICREATEINSTANCE>(GetProcAddress(g_hLibrary, STI_ENTRY));
            if (g_pfnStiCreateInstance == nullptr) {
                LogErrorApi("DynOrvSti1--DynOrvSti1Load - GetProcAddress %s Failed = %lu", STI_ENTRY,
                            static_cast<unsigned long>(GetLastError()));
                FreeLoad();
                ThrowHr(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
            }
        }
        *out_procStiCreateInstance = g_pfnStiCreateInstance;
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("DynOrvSti1--DynOrvSti1Load - Unexpected Exception - Failed");
        return LastHrSet(E_UNEXPECTED);
    }
}

HRESULT DynOrvSti1Unload() noexcept
{
    std::unique_lock lock(g_mutexLoader, LOADER_WAIT);
    if (!lock) {
        LogErrorApi("DynOrvSti1--DynOrvSti1Unload - WaitForSingleObject Failed = %lu",
                    static_cast<unsigned long>(WAIT_TIMEOUT));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    if (g_nLoads == 0) {
        LogErrorDev("DynOrvSti1--DynOrvSti1Unload - Not Loaded By DynOrvSti1Load - Failed");
        return LastHrSet(E_INVALIDARG);
    }
    FreeLoad();
    return LastHrSet(S_OK);
}
