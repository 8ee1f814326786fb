// The calling thread's last Win32 error, and the one place where errno becomes a Win32 number.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

ORV_PLATFORM_API DWORD GetLastError() noexcept;
ORV_PLATFORM_API void SetLastError(DWORD dwError) noexcept;

// The Win32 error number that stands for an errno value (unknown values: ERROR_GEN_FAILURE).
[[nodiscard]] ORV_PLATFORM_API DWORD OrvWin32FromErrno(int iErrno) noexcept;

// Sets the last error from errno and returns it: the usual tail of a failed system call.
ORV_PLATFORM_API DWORD OrvSetLastErrorFromErrno() noexcept;
