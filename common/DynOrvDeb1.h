// The loader of the debug settings' library OrvDeb1.so (see DynLoader.h): modules load it for
// DebugInit at start and release it right after the call.
#pragma once

#include "common/Debug.h"

using PFNDEBUGINIT = decltype(&DebugInit);
using PFNDEBUGREGISTERDEFAULT = decltype(&DebugRegisterDefault);
using PFNDEBUGUNREGISTERDEFAULT = decltype(&DebugUnregisterDefault);

// Every out pointer given receives its entry point; NULL ones are skipped and left alone.
HRESULT DynOrvDeb1Load(PFNDEBUGINIT* out_pfnDebugInit, PFNDEBUGREGISTERDEFAULT* out_pfnDebugRegisterDefault,
                       PFNDEBUGUNREGISTERDEFAULT* out_pfnDebugUnregisterDefault) noexcept;
HRESULT DynOrvDeb1Unload() noexcept;

// DebugInit with the library loaded for the call alone, as a program calls it at its start: the
// load's failure, or DebugInit's result. The out DWORDs as DebugInit's.
HRESULT DynOrvDeb1DebugInit(HKEY in_hKeyRoot, const char* in_pszKey, DWORD* out_pdwDebugLoadAndUnload,
                            DWORD* out_pdwDebugLocking, DWORD* out_pdwDebugSetup, DWORD* out_pdwDebugStatus) noexcept;
