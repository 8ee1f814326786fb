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
// temporary folder, 5 the current folder. ORVERR1_HR_FAILED when the file cannot be set up.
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

ORVLOG1_API CCrtFile* LogGetCCrtFile() noexcept;

// The program's log file name: "Orv-" unless the program's title begins with "Orv" (any case),
// the title up to its first '.', and "log". Size protocol: *inout 0 receives the length needed
// and NULL is returned; a size not larger than the length is set to 0 and refused.
ORVLOG1_API char* LogGetDefaultLogName(char* out_pszDefaultLogName, UINT* inout_puDefaultLogName) noexcept;

// Whether the process's log file is set up (initialised).
ORVLOG1_API BOOL LogGetInitFlag() noexcept;
