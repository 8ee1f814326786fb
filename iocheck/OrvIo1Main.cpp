// The library OrvIo1.so: the port checker's calls (OrvIo1.h) behind the loader's hooks, and its
// registration, which clears the still-image device list.
#include <orv/platform/LastError.h>
#include <orv/platform/Module.h>

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "iocheck/OrvIo1.h"

ORV_LOG_MODULE_TEXT("ORVIO1.DLL");

extern "C" int OrvModuleAttach(void) noexcept
{
    if (FAILED(LogInitFromDllMain()))
        return FALSE;
    const HINSTANCE hModule = OrvThisModule();
    if (hModule == nullptr) {
        LogErrorDev("Main    --DllMain - Invalid hInstance");
        return FALSE;
    }
    if (!DisableThreadLibraryCalls(hModule)) {
        LogErrorApi("Main    --DllMain - PROCESS_ATTACH - DisableThreadLibraryCalls Failed = %lu",
                    static_cast<unsigned long>(GetLastError()));
    }
    return TRUE;
}

ORVIO1_API HRESULT DllRegisterServer() noexcept
{
    return LastHrSet(OrvIoDeleteCustomStiReg());
}

ORVIO1_API HRESULT DllUnregisterServer() noexcept
{
    return LastHrSet(OrvIoDeleteCustomStiReg());
}
