// What the tests share with the recording test plug-in (VpiTest.vpi and its variants).
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

// The string of the plug-in's description.
constexpr UINT VPI_TEST_IDS_DESCRIPTION = 1;

// The plug-in's journal in $ORV_ROOT: one line per custom call.
constexpr const char* VPI_TEST_JOURNAL = "VpiTest.journal";

// Makes the custom call of that name ("Init", "AddPage" ...) answer hr from now on. "SessionOption"
// is the out_dwSessionOption that Init returns (0 unless set).
extern "C" ORV_EXPORT void VpiTestSetResult(const char* pszCall, HRESULT hr) noexcept;
using PFNVPITESTSETRESULT = void (*)(const char*, HRESULT) noexcept;

// Makes the custom call of that name write pszText (UTF-8) into its record from now on: Init and
// BeginSession their out_wszMessage, BeginDocument its inout_wszDocumentName (the name it used).
// "Box": BeginSession first shows pszText in a message box.
extern "C" ORV_EXPORT void VpiTestSetText(const char* pszCall, const char* pszText) noexcept;
using PFNVPITESTSETTEXT = void (*)(const char*, const char*) noexcept;
