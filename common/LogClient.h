// The log client glue: what a module includes to log.
//
// Every module (program, plug-in, COM server, the logging library itself) carries its own copy of
// this glue: its module text, which names it in every line it writes, and the twelve per-level
// helpers through which all its logging goes. The helpers pass the level text, the module text,
// the format and its arguments to the logging library, which formats and writes the line; each
// returns the library's result through the module's LastHrSet. The library never filters by
// level: what a module logs beyond its failures it decides itself.
//
// A module names itself once, in one of its source files (the one holding its entry points):
//     ORV_LOG_MODULE_TEXT("ORV0001.DLL");
// The preset stands until the module's first LogInit replaces it with the module's file title;
// an empty preset is written as "XXXXXXXX.XXX" by the library. Then, at start-up:
//     LogInit(nullptr, 3, nullptr, nullptr);   // programs and plug-ins; COM servers also
//     LogInitFromDllMain();                    // from their attach hook
#pragma once

#include <orv/platform/Format.h>
#include <orv/platform/Types.h>

#include "log/OrvLog1.h"

// A 32-bit value as the "%lu" and "%lX" of a log line take it: a DWORD, or an HRESULT's 32 bits.
constexpr unsigned long UL(DWORD dw)
{
    return dw;
}
constexpr unsigned long UL(HRESULT hr)
{
    return static_cast<DWORD>(hr);
}

// Module text: 12 characters, blank-padded, and the terminator.
constexpr size_t LOG_MODULE_TEXT_SIZE = 13;

// The module's preset, defined by ORV_LOG_MODULE_TEXT. Hidden: each module must define its own.
__attribute__((visibility("hidden"))) extern const char g_szLogModulePreset[];

#define ORV_LOG_MODULE_TEXT(text)                                                                 \
    static_assert(sizeof(text) <= LOG_MODULE_TEXT_SIZE, "a module text holds 12 characters"); \
    const char g_szLogModulePreset[] = text

// Sets the module text to the title of the module's file (cut to 12 characters, padded with
// blanks) and sets up the process's log (_LogInit with the arguments given). The module is the one
// this glue is linked into. ORVERR1_HR_API_FAILED, with the module text emptied, when the module's
// file or title cannot be had.
HRESULT LogInit(const char* in_pszFile, BYTE in_ucDirFlag, const char* in_pszDir, LogProc in_pfnLogProc) noexcept;

// The module text as the library writes it, for the lines that name their module themselves.
void LogGetModuleText(char (&out_szText)[LOG_MODULE_TEXT_SIZE]) noexcept;

// The library's load-time set-up of the common file, for a module's attach hook.
HRESULT LogInitFromDllMain() noexcept;

// Logs bytes as hexadecimal lines at "Status   Debug  ": " %2.2X" per byte, in_uBytesPerLine
// bytes a line and one line for the rest.
HRESULT LogHex1(const BYTE* in_pbyData, UINT in_uLength, UINT in_uBytesPerLine) noexcept;

// Failing system and library calls.
HRESULT LogErrorApi(const char* in_pszFormat, ...) noexcept ORV_PRINTF(1, 2);
HRESULT LogErrorDebug(const char* in_pszFormat, ...) noexcept ORV_PRINTF(1, 2);
// Failed argument and state checks, internal failures.
HRESULT LogErrorDev(const char* in_pszFormat, ...) noexcept ORV_PRINTF(1, 2);
HRESULT LogErrorUser(const char* in_pszFormat, ...) noexcept ORV_PRINTF(1, 2);
HRESULT LogStatusApi(const char* in_pszFormat, ...) noexcept ORV_PRINTF(1, 2);
// Traces switched on by the module's debug settings.
HRESULT LogStatusDebug(const char* in_pszFormat, ...) noexcept ORV_PRINTF(1, 2);
HRESULT LogStatusDev(const char* in_pszFormat, ...) noexcept ORV_PRINTF(1, 2);
HRESULT LogStatusUser(const char* in_pszFormat, ...) noexcept ORV_PRINTF(1, 2);
HRESULT LogWarningApi(const char* in_pszFormat, ...) noexcept ORV_PRINTF(1, 2);
HRESULT LogWarningDebug(const char* in_pszFormat, ...) noexcept ORV_PRINTF(1, 2);
// Recoverable oddities.
HRESULT LogWarningDev(const char* in_pszFormat, ...) noexcept ORV_PRINTF(1, 2);
HRESULT LogWarningUser(const char* in_pszFormat, ...) noexcept ORV_PRINTF(1, 2);
