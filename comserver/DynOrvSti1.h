// The loader of the still-image emulation library: loads "OrvSti1.so" from the folder of the
// module that calls it (never by a bare name a search path could redirect) and hands out its
// StiCreateInstance. A load count keeps one copy per process while any user holds it: every
// successful DynOrvSti1Load is paired with one DynOrvSti1Unload.
#pragma once

#include <orv/platform/Types.h>

#include "comserver/Sti.h"

// 0x8007007E when the library cannot be loaded, 0x8007007F when it lacks StiCreateInstance (the
// load is then undone), ORVERR1_HR_API_FAILED when the loader's lock cannot be had in 5000 ms.
HRESULT DynOrvSti1Load(PFNSTICREATEINSTANCE* out_procStiCreateInstance) noexcept;

// E_INVALIDARG without a load to release.
HRESULT DynOrvSti1Unload() noexcept;
