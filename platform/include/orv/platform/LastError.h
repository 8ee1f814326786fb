// The calling thread's last Win32 error, and the one place where errno becomes a Win32 number.
#pragma once

#include <orv/platform/Types.h>

DWORD GetLastError() noexcept;
void SetLastError(DWORD dwError) noexcept;

// The Win32 error number that stands for an errno value (unknown values: ERROR_GEN_FAILURE).
[[nodiscard]] DWORD OrvWin32FromErrno(int iErrno) noexcept;

// Sets the last error from errno and returns it: the usual tail of a failed system call.
DWORD OrvSetLastErrorFromErrno() noexcept;
