/*
 * Binds the counted loader to OrvIo1.so and its four port checker entry points, with log lines
 * that name this library. Callers pair each successful DynOrvIo1Load with one DynOrvIo1Unload, for
 * example through CDynOrvIo1Loaded.
 */
#include "common/DynOrvIo1.h"

#include "common/DynLoader.h"
#include "common/LogClient.h"

namespace {

// Positions must match DynOrvIo1Load's out pointers, since LoadEntries hands addresses out by
// index.
constexpr const char* ENTRIES[] = {"OrvIoDeleteCustomStiReg", "OrvIoEnumPorts", "OrvIoGetStatus",
                                   "OrvIoSetReleaseLogging"};

const CDynLoaderLog LOG = {
    [](DWORD dw) {
        LogErrorApi("DynOrvIo1--DynOrvIo1Load - WaitForSingleObject Failed = %lu", static_cast<unsigned long>(dw));
    },
    [](const char* pszPath, DWORD dw) {
        LogErrorApi("DynOrvIo1--DynOrvIo1Load - LoadLibrary %s Failed = %lu", pszPath, static_cast<unsigned long>(dw));
    },
    [](const char* pszName, DWORD dw) {
        LogErrorApi("DynOrvIo1--DynOrvIo1Load - GetProcAddress %s Failed = %lu", pszName,
                    static_cast<unsigned long>(dw));
    },
    [] { LogErrorDev("DynOrvIo1--DynOrvIo1Unload - Not Loaded By DynOrvIo1Load - Failed"); },
    [](DWORD dw) {
        LogErrorApi("DynOrvIo1--DynOrvIo1Unload - WaitForSingleObject Failed = %lu", static_cast<unsigned long>(dw));
    },
    [](DWORD dw) {
        LogErrorApi("DynOrvIo1--DynOrvIo1Unload - FreeLibrary Failed = %lu", static_cast<unsigned long>(dw));
    },
};

CDynLoader& Loader()
{
    // Made once, on first use, and shared by every load and unload in the module, so the module
    // has a single count.
    static CDynLoader loader("OrvIo1.so", ENTRIES, LOG);
    return loader;
}

} // namespace

HRESULT DynOrvIo1Load(PFNORVIODELETECUSTOMSTIREG* out_pfnOrvIoDeleteCustomStiReg,
                      PFNORVIOENUMPORTS* out_pfnOrvIoEnumPorts, PFNORVIOGETSTATUS* out_pfnOrvIoGetStatus,
                      PFNORVIOSETRELEASELOGGING* out_pfnOrvIoSetReleaseLogging) noexcept
{
    // Null pointers are not resolved; one missing export fails the whole call and leaves every
    // given pointer as it was.
    return Loader().LoadEntries(out_pfnOrvIoDeleteCustomStiReg, out_pfnOrvIoEnumPorts, out_pfnOrvIoGetStatus,
                                out_pfnOrvIoSetReleaseLogging);
}

HRESULT DynOrvIo1Unload() noexcept
{
    return Loader().Unload();
}
