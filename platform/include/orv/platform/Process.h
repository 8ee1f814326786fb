// Starting programs: always a program and a vector of arguments handed to posix_spawn, never a
// shell and never a command line that something would have to split again.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

#include <string>
#include <string_view>
#include <vector>

// The file a program name stands for: a name with a '/' is the path itself (made absolute), a
// bare name is looked up in the folders of PATH (empty entries, which would mean the current
// folder, are skipped). 0 or ERROR_FILE_NOT_FOUND.
[[nodiscard]] ORV_PLATFORM_API DWORD OrvFindProgram(const std::string& strProgram,
                                                    std::string& out_strPath) noexcept;

// Starts the program (found by OrvFindProgram; it gets strProgram as argv[0] and astrArgs after
// it) in pszDirectory, or in the caller's folder when it is NULL or empty. The process inherits
// the environment and the standard streams, no other descriptor, and starts with no signal
// blocked. Returns a handle that is signalled when the process ends, and its id; or NULL with the
// last error: ERROR_FILE_NOT_FOUND (program or folder missing), ERROR_ACCESS_DENIED,
// ERROR_BAD_FORMAT (not a program). The process is reaped by the layer, also when its handle is
// closed at once.
ORV_PLATFORM_API HANDLE OrvCreateProcess(const std::string& strProgram, const std::vector<std::string>& astrArgs,
                                         const char* pszDirectory, DWORD* pdwProcessId) noexcept;

// Whether the path this program was started from holds a program still: false once its
// installation was removed.
ORV_PLATFORM_API bool OrvProgramStillInstalled() noexcept;

// Replaces this process with the program at its path as it is now (OrvProgramPath: the new version,
// after an upgrade), astrArgs its whole argument vector. The process keeps its id, environment and
// standard streams, and no other descriptor: what it held (locks, sockets, the port) is let go.
// Returns only on failure, with a Win32 error.
[[nodiscard]] ORV_PLATFORM_API DWORD OrvRunProgramAgain(const std::vector<std::string>& astrArgs) noexcept;

// STILL_ACTIVE while the process runs; then its exit status, or 128 + the signal that ended it.
ORV_PLATFORM_API BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* pdwExitCode) noexcept;

// Kills the process (SIGKILL; the processes it started itself are left alone). Its handle is
// signalled once it has gone, and its exit code is then uExitCode. FALSE with ERROR_ACCESS_DENIED
// when it had already ended, ERROR_INVALID_HANDLE for a handle that is no process's. Never reaches
// another process that got the same id later.
ORV_PLATFORM_API BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) noexcept;

// Splits a parameter text into arguments the way Windows programs split their command line:
// blanks and tabs separate; double quotes group (a doubled quote inside quotes is one quote);
// 2n backslashes before a quote are n backslashes, 2n+1 are n and a literal quote; other
// backslashes are kept.
ORV_PLATFORM_API std::vector<std::string> OrvSplitCommandLine(std::string_view svCommandLine);
