// The exports of the logging library OrvLog1.so, which every deliverable links.
//
// One log file per process, in which every module of the process writes lines of a fixed layout.
// Until the process's first _LogInit the lines go to the common file "OrvLog.log" in the
// temporary folder, set up when the library is loaded. Each line opens, locks (first byte),
// appends to and closes the file, so that several processes writing one file interleave whole
// lines. Modules log through their own glue (common/LogClient.h) rather than calling these.
#pragma once

#include <orv/platform/Format.h>
#include <orv/platform/Types.h>

#include <cstdarg>

class CCrtFile;

#define ORVLOG1_API extern "C" __attribute__((visibility("default")))

// Receives every written line (when enabled), while the library holds its lock and the file's.
using LogProc = void (*)(const char* in_pszLine);

// Sets up the process's log file. A NULL name keeps the file of an earlier _LogInit of the
// process, or else takes the program's own name (LogGetDefaultLogName). Directory flags: 0 none
// (the name as it stands), 1 in_pszDir, 2 and 4 the folder of the deliverables, 3 the private
// temporary folder, 5 the current folder. ORVERR1_HR_FAILED when the file cannot be set up; but
// S_OK in a process that runs without a log file because no temporary folder could be had at its
// load (its lines are lost).
ORVLOG1_API HRESULT _LogInit(const char* in_pszFile, BYTE in_ucDirFlag, const char* in_pszDir,
                             LogProc in_pfnLogProc) noexcept;

// Sets up the common file "OrvLog.log" in the temporary folder unless the process's log is set up.
ORVLOG1_API HRESULT _LogInitFromDllMain() noexcept;

// Appends one line. 0 also when the file could not be opened (the line is lost);
// ORVERR1_HR_BUSY when the library was setting up, removing or trimming the file.
ORVLOG1_API HRESULT _LogMessage(const char* in_pszLevel, const char* in_pszModule,
                                const char* in_pszText) noexcept;
ORVLOG1_API HRESULT _LogMessageVaList(const char* in_pszLevel, const char* in_pszModule,
                                      const char* in_pszFormat, va_list in_args) noexcept ORV_PRINTF(3, 0);

// Closes and deletes the current log file; the next line creates it anew.
ORVLOG1_API HRESULT LogRemove() noexcept;

// Trims now: a file longer than TrimEvalSize is cut to a marker line and its newest whole lines,
// at most TrimSize bytes. The message path trims by itself at the first line of the process and
// then at most once per TrimEvalTime seconds. ORVERR1_HR_BUSY while a trim runs.
ORVLOG1_API HRESULT LogTrim() noexcept;

ORVLOG1_API CCrtFile* LogGetCCrtFile() noexcept;

// The program's log file name: "Orv-" unless the program's title begins with "Orv" (any case),
// the title up to its first '.', and "log". Size protocol: *inout 0 receives the length needed
// and NULL is returned; a size not larger than the length is set to 0 and refused.
ORVLOG1_API char* LogGetDefaultLogName(char* out_pszDefaultLogName, UINT* inout_puDefaultLogName) noexcept;

// Whether the process's log file is set up (initialised).
ORVLOG1_API BOOL LogGetInitFlag() noexcept;

// The settings, process-wide, at their defaults from the library's load on.
ORVLOG1_API DWORD LogGetMessageMask() noexcept;           // fields of a line, 0 to 63; 63
ORVLOG1_API BOOL LogGetOutputDebugString() noexcept;      // also every line to the debugger; 0
ORVLOG1_API BOOL LogGetOutputCallbackEnable() noexcept;   // also every written line to LogProc; 0
ORVLOG1_API char* LogGetPathAndFile(char* out_pPathAndFile, UINT* inout_puPathAndFile) noexcept;
ORVLOG1_API LONG LogGetTrimSize() noexcept;               // bytes kept at most; 50000
ORVLOG1_API LONG LogGetTrimEvalSize() noexcept;           // a longer file is trimmed; 100000
ORVLOG1_API LONG LogGetTrimEvalTime() noexcept;           // seconds between automatic trims; 60

// Each refuses a value out of its range with E_INVALIDARG and keeps the old one. TrimEvalSize
// stays larger than TrimSize: a TrimSize not below it doubles TrimEvalSize (a TrimSize whose
// double does not fit is refused), a TrimEvalSize not above TrimSize halves TrimSize.
ORVLOG1_API HRESULT LogSetMessageMask(DWORD in_uMessageMask) noexcept;
ORVLOG1_API HRESULT LogSetOutputDebugString(BOOL in_bOutputDebugString) noexcept;
ORVLOG1_API HRESULT LogSetOutputCallbackEnable(BOOL in_bOutputCallbackEnable) noexcept;
// Moves the process's log to another file (folder flags as _LogInit).
ORVLOG1_API HRESULT LogSetPathAndFile(const char* in_pszFile, BYTE in_ucDirFlag, const char* in_pszDir) noexcept;
ORVLOG1_API HRESULT LogSetTrimSize(LONG in_lTrimSize) noexcept;
ORVLOG1_API HRESULT LogSetTrimEvalSize(LONG in_lTrimEvalSize) noexcept;
ORVLOG1_API HRESULT LogSetTrimEvalTime(LONG in_lTrimEvalTime) noexcept;
