// Counted COM start-up: a module initialises COM as often as it needs and can undo all of its own
// initialisations at once when it ends.
//
// The count is kept per thread (and per module), as COM counts its initialisations per thread: an
// uninitialisation on one thread never undoes another thread's.
#pragma once

#include <orv/platform/Com.h>
#include <orv/platform/Types.h>

// CoInitialize; S_OK and S_FALSE raise the count. Answers CoInitialize's result.
HRESULT HelpCoInitialize() noexcept;

// One CoUninitialize, or as many as counted with in_bAll 1. CO_E_NOTINITIALIZED while the count is
// 0 (logged only with in_bLog 1).
HRESULT HelpCoUninitialize(BOOL in_bAll, BOOL in_bLog) noexcept;

// CoCreateInstance, after HelpCoInitialize when in_bInitialize is 1.
HRESULT HelpCoCreateInstance(BOOL in_bInitialize, REFCLSID in_rclsid, IUnknown* in_pUnkOuter, DWORD in_dwClsContext,
                             REFIID in_riid, void** out_ppvObject) noexcept;
