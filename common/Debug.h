// The debug settings of a module: four feature flags that switch on extra tracing in its own code,
// and the settings of the process's log, read at start from the module's "Debug" key and pushed
// into the logging library.
//
// DebugInit and its two companions are also the exports of the run-time library OrvDeb1.so, which
// compiles them with ORVDEB1_EXPORTS; in every other module they stay the module's own.
#pragma once

#include <orv/platform/Registry.h>
#include <orv/platform/Types.h>

#ifdef ORVDEB1_EXPORTS
#define ORVDEB1_API extern "C" __attribute__((visibility("default")))
#else
#define ORVDEB1_API extern "C"
#endif

// The layout below every "Debug" key: subkeys and their values, all optional DWORDs unless noted.
struct DebugKey {
    static constexpr const char* FEATURES = "Features";                     // each 0 or 1:
    static constexpr const char* DEBUG_SETUP = "DebugSetup";                //   log the values read at start
    static constexpr const char* DEBUG_LOAD_AND_UNLOAD = "DebugLoadAndUnload";   // log attach and detach
    static constexpr const char* DEBUG_LOCKING = "DebugLocking";            //   log every lock taken and left
    static constexpr const char* DEBUG_STATUS = "DebugStatus";              //   log status polling
    static constexpr const char* OUTPUT_DEBUG_STRING = "OutputDebugString";   // "Enable": lines to the debugger
    static constexpr const char* OUTPUT_CALLBACK = "OutputCallback";          // "Enable": lines to the callback
    static constexpr const char* ENABLE = "Enable";
    static constexpr const char* OUTPUT_LOG_FILE = "OutputLogFile";
    static constexpr const char* MESSAGE_MASK = "MessageMask";              // 0 to 63
    static constexpr const char* TRIM_EVAL_SIZE = "TrimEvalSize";
    static constexpr const char* TRIM_EVAL_TIME = "TrimEvalTime";
    static constexpr const char* TRIM_SIZE = "TrimSize";
    static constexpr const char* CLEAR_OLD_ON_STARTUP = "ClearOldOnStartup";   // 0 or 1, default 1
    static constexpr const char* CLEAR_NEW_ON_STARTUP = "ClearNewOnStartup";   // 0 or 1, default 1
    static constexpr const char* FILE_NAME = "FileName";   // text: move the process's log to this file
    static constexpr const char* FILE_PATH = "FilePath";   // text: "windows", "temp", "system",
                                                           // "current" (any case), a folder, or empty
};

// Called with the open "Debug" key, so that a module can read values of its own.
using DebugCallback = HRESULT (*)(HKEY in_hKeyDebug);

// Reads in_hKeyRoot\in_pszKey as laid out above and always answers 0: a missing key changes
// nothing; otherwise the flags read with valid values are written to the out DWORDs (which callers
// preset, and which may be NULL), the log settings read are passed to the logging library, the
// log may move to "FileName", and the process's log file is removed unless "ClearNewOnStartup"
// is 0.
ORVDEB1_API HRESULT DebugInit(HKEY in_hKeyRoot, const char* in_pszKey, DWORD* out_pdwDebugLoadAndUnload,
                              DWORD* out_pdwDebugLocking, DWORD* out_pdwDebugSetup, DWORD* out_pdwDebugStatus,
                              DebugCallback in_pfnCallback) noexcept;

// Not implemented: E_NOTIMPL.
ORVDEB1_API HRESULT DebugRegisterDefault(HKEY in_hKeyRoot, const char* in_pszKey) noexcept;
ORVDEB1_API HRESULT DebugUnregisterDefault(HKEY in_hKeyRoot, const char* in_pszKey) noexcept;
