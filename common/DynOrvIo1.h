// The loader of the port checker's library OrvIo1.so (see DynLoader.h).
#pragma once

#include <orv/platform/Types.h>

// The port checker's record and status code; it defines them (with the code's type as declared
// here).
struct OrvIoPort;
enum OrvIoGetStatusCode : DWORD;

using PFNORVIODELETECUSTOMSTIREG = HRESULT (*)() noexcept;
using PFNORVIOENUMPORTS = HRESULT (*)(DWORD in_dwIndex, OrvIoPort* out_pPort) noexcept;
using PFNORVIOGETSTATUS = HRESULT (*)(OrvIoGetStatusCode* out_eGetStatus) noexcept;
using PFNORVIOSETRELEASELOGGING = HRESULT (*)(BOOL in_bReleaseLogging) noexcept;

// Every out pointer given receives its entry point; NULL ones are skipped and left alone.
HRESULT DynOrvIo1Load(PFNORVIODELETECUSTOMSTIREG* out_pfnOrvIoDeleteCustomStiReg,
                      PFNORVIOENUMPORTS* out_pfnOrvIoEnumPorts, PFNORVIOGETSTATUS* out_pfnOrvIoGetStatus,
                      PFNORVIOSETRELEASELOGGING* out_pfnOrvIoSetReleaseLogging) noexcept;
HRESULT DynOrvIo1Unload() noexcept;

// Unloads the library when it goes: made right after a successful DynOrvIo1Load, it pairs that
// load with its unload on every path of the operation.
class CDynOrvIo1Loaded {
public:
    CDynOrvIo1Loaded() = default;
    CDynOrvIo1Loaded(const CDynOrvIo1Loaded&) = delete;
    CDynOrvIo1Loaded& operator=(const CDynOrvIo1Loaded&) = delete;
    ~CDynOrvIo1Loaded() { DynOrvIo1Unload(); }
};
