/*
 * Gives the still-image emulation library's load and unload one shared CDynLoader, fed with the
 * library's file name, the one entry to look up and the log line for each failure it reports.
 */
#include "comserver/DynOrvSti1.h"

#include "common/DynLoader.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

namespace {

// One name for the one out pointer that DynOrvSti1Load passes to LoadEntries.
constexpr const char* ENTRIES[] = {"StiCreateInstance"};

// The handlers are given in the field order of CDynLoaderLog, so swapping two would log a failure
// under another call's text.
const CDynLoaderLog LOG = {
    [](DWORD dw) {
        LogErrorApi("DynOrvSti1--DynOrvSti1Load - WaitForSingleObject Failed = %lu", static_cast<unsigned long>(dw));
    },
    [](const char*, DWORD) { LogErrorApi("DynOrvSti1--DynOrvSti1Load - LoadLibrary Failed"); },
    [](const char* pszName, DWORD dw) {
        LogErrorApi("DynOrvSti1--DynOrvSti1Load - GetProcAddress %s Failed = %lu", pszName,
                    static_cast<unsigned long>(dw));
    },
    [] { LogErrorDev("DynOrvSti1--DynOrvSti1Unload - Not Loaded By DynOrvSti1Load - Failed"); },
    [](DWORD dw) {
        LogErrorApi("DynOrvSti1--DynOrvSti1Unload - WaitForSingleObject Failed = %lu", static_cast<unsigned long>(dw));
    },
    [](DWORD dw) {
        LogErrorApi("DynOrvSti1--DynOrvSti1Unload - FreeLibrary Failed = %lu", static_cast<unsigned long>(dw));
    },
};

CDynLoader& Loader()
{
    // A function-local static is built once, on first use, even when threads race, so every load
    // and unload goes through the same loader.
    static CDynLoader loader("OrvSti1.so", ENTRIES, LOG);
    return loader;
}

} // namespace

HRESULT DynOrvSti1Load(PFNSTICREATEINSTANCE* out_procStiCreateInstance) noexcept
{
    // Checked before Loader() is reached, so a bad argument never starts a load.
    if (out_procStiCreateInstance == nullptr) {
        LogErrorDev("DynOrvSti1--DynOrvSti1Load - Invalid out_procStiCreateInstance");
        return LastHrSet(E_INVALIDARG);
    }
    return Loader().LoadEntries(out_procStiCreateInstance);
}

HRESULT DynOrvSti1Unload() noexcept
{
    return Loader().Unload();
}
