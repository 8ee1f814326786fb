/*
 * Wraps the start and end of COM on the calling thread. A thread-local count of successful
 * HelpCoInitialize calls lets HelpCoUninitialize undo one of them or all of them.
 * HelpCoCreateInstance can initialise first. Each result goes through LastHrSet.
 */
#include "common/HelpCo.h"

#include "common/LastHr.h"
#include "common/LogClient.h"

namespace {

// Successful HelpCoInitialize calls not yet undone; the calling thread's own.
thread_local DWORD t_nCoInitialized = 0;

} // namespace

HRESULT HelpCoInitialize() noexcept
{
    const HRESULT hr = CoInitialize(nullptr);
    // S_FALSE means COM was already started on this thread but still needs its own CoUninitialize,
    // so it is counted too.
    if (hr == S_OK || hr == S_FALSE) {
        ++t_nCoInitialized;
    } else {
        LogErrorApi("HelpCo  --HelpCoInitialize - CoInitialize Failed = %lXh",
                    static_cast<unsigned long>(static_cast<DWORD>(hr)));
    }
    return LastHrSet(hr);
}

HRESULT HelpCoUninitialize(BOOL in_bAll, BOOL in_bLog) noexcept
{
    // With no counted call on this thread, CoUninitialize is not called and CO_E_NOTINITIALIZED is
    // answered.
    if (t_nCoInitialized == 0) {
        if (in_bLog == TRUE)
            LogStatusDebug("HelpCo  --HelpCoUninitialize - Not Initialized - Failed");
        return LastHrSet(CO_E_NOTINITIALIZED);
    }
    // With in_bAll, loops until the count reaches zero, so three counted calls give three
    // CoUninitialize calls; otherwise it runs once.
    do {
        CoUninitialize();
        --t_nCoInitialized;
    } while (in_bAll == TRUE && t_nCoInitialized > 0);
    return LastHrSet(S_OK);
}

HRESULT HelpCoCreateInstance(BOOL in_bInitialize, REFCLSID in_rclsid, IUnknown* in_pUnkOuter, DWORD in_dwClsContext,
                             REFIID in_riid, void** out_ppvObject) noexcept
{
    if (out_ppvObject == nullptr) {
        LogErrorDev("HelpCo  --HelpCoCreateInstance - Invalid out_ppvObject");
        return LastHrSet(E_INVALIDARG);
    }
    // An initialisation done here stays counted even when creation fails, so the caller still owes
    // a HelpCoUninitialize.
    if (in_bInitialize == TRUE) {
        const HRESULT hr = HelpCoInitialize();
        if (hr != S_OK && hr != S_FALSE)
            return LastHrSet(hr);
    }
    const HRESULT hr = CoCreateInstance(in_rclsid, in_pUnkOuter, in_dwClsContext, in_riid, out_ppvObject);
    // Any result other than S_OK is logged, and it is still returned to the caller.
    if (hr != S_OK) {
        LogErrorApi("HelpCo  --HelpCoCreateInstance - CoCreateInstance Failed = %lXh",
                    static_cast<unsigned long>(static_cast<DWORD>(hr)));
    }
    return LastHrSet(hr);
}
