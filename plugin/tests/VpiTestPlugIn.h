// What the tests share with the recording test plug-in (VpiTest.vpi and its variants).
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

// The string of the plug-in's description.
constexpr UINT VPI_TEST_IDS_DESCRIPTION = 1;

// The plug-in's journal in $ORV_ROOT: one line per custom call.
constexpr const char* VPI_TEST_JOURNAL = "VpiTest.journal";

// Makes the custom call of that name ("Init", "AddPage" ...) answer hr from now on.
extern "C" ORV_EXPORT void VpiTestSetResult(const char* pszCall, HRESULT hr) noexcept;
using PFNVPITESTSETRESULT = void (*)(const char*, HRESULT) noexcept;
