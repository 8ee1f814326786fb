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
