/*
 * Binds the counted loader to OrvDeb1.so and its three debug entry points, with log lines that
 * name this library. The module has one loader, made on first use. DynOrvDeb1DebugInit wants only
 * DebugInit, calls it with no callback, and gives its load back right after.
 */
#include "common/DynOrvDeb1.h"

#include "common/DynLoader.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

namespace {

// The order must match DynOrvDeb1Load's out pointers, since LoadEntries hands addresses out by
// position.
constexpr const char* ENTRIES[] = {"DebugInit", "DebugRegisterDefault", "DebugUnregisterDefault"};

// The lambdas follow CDynLoaderLog's field order: wait on load, load, resolve, not loaded, wait on
// unload, free.
const CDynLoaderLog LOG = {
    [](DWORD dw) {
        LogErrorApi("DynOrvDeb1--DynOrvDeb1Load - WaitForSingleObject Failed = %lu", static_cast<unsigned long>(dw));
    },
    [](const char* pszPath, DWORD dw) {
        LogErrorApi("DynOrvDeb1--DynOrvDeb1Load - LoadLibrary %s Failed = %lu", pszPath,
                    static_cast<unsigned long>(dw));
    },
    [](const char* pszName, DWORD dw) {
        LogErrorApi("DynOrvDeb1Load--DynOrvDeb1Load - GetProcAddress %s Failed = %lu", pszName,
                    static_cast<unsigned long>(dw));
    },
    [] { LogErrorDev("DynOrvDeb1--DynOrvDeb1Unload - Not Loaded By DynOrvDeb1Load - Failed"); },
    [](DWORD dw) {
        LogErrorApi("DynOrvDeb1--DynOrvDeb1Unload - WaitForSingleObject Failed = %lu", static_cast<unsigned long>(dw));
    },
    [](DWORD dw) {
        LogErrorApi("DynOrvDeb1--DynOrvDeb1Unload - FreeLibrary Failed = %lu", static_cast<unsigned long>(dw));
    },
};

CDynLoader& Loader()
{
    // A function-local static, so it is built once on the first call, even with several threads.
    static CDynLoader loader("OrvDeb1.so", ENTRIES, LOG);
    return loader;
}

} // namespace

HRESULT DynOrvDeb1Load(PFNDEBUGINIT* out_pfnDebugInit, PFNDEBUGREGISTERDEFAULT* out_pfnDebugRegisterDefault,
                       PFNDEBUGUNREGISTERDEFAULT* out_pfnDebugUnregisterDefault) noexcept
{
    return Loader().LoadEntries(out_pfnDebugInit, out_pfnDebugRegisterDefault, out_pfnDebugUnregisterDefault);
}

HRESULT DynOrvDeb1Unload() noexcept
{
    return Loader().Unload();
}

HRESULT DynOrvDeb1DebugInit(HKEY in_hKeyRoot, const char* in_pszKey, DWORD* out_pdwDebugLoadAndUnload,
                            DWORD* out_pdwDebugLocking, DWORD* out_pdwDebugSetup, DWORD* out_pdwDebugStatus) noexcept
{
    PFNDEBUGINIT pfnDebugInit = nullptr;
    HRESULT hr = DynOrvDeb1Load(&pfnDebugInit, nullptr, nullptr);
    if (FAILED(hr))
        return LastHrSet(hr);
    // A successful load sets this pointer, since DebugInit was the only entry wanted.
    hr = pfnDebugInit(in_hKeyRoot, in_pszKey, out_pdwDebugLoadAndUnload, out_pdwDebugLocking, out_pdwDebugSetup,
                      out_pdwDebugStatus, nullptr);
    // Unload's result is dropped; the LastHrSet below puts DebugInit's answer back over the one
    // Unload set.
    DynOrvDeb1Unload();
    return LastHrSet(hr);
}
