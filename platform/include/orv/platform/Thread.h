// Threads and the ids of the calling thread and process.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

#include <cstddef>

using LPTHREAD_START_ROUTINE = DWORD (*)(void* pParameter);

constexpr DWORD STILL_ACTIVE = 259;

// Starts pStart(pParameter) on a new thread. The handle is signalled when the thread ends and
// then answers its exit code. pSecurity, cbStack and dwFlags are ignored (threads start at once).
ORV_PLATFORM_API HANDLE CreateThread(void* pSecurity, size_t cbStack, LPTHREAD_START_ROUTINE pStart,
                                     void* pParameter, DWORD dwFlags, DWORD* pdwThreadId) noexcept;
ORV_PLATFORM_API BOOL GetExitCodeThread(HANDLE hThread, DWORD* pdwExitCode) noexcept;

ORV_PLATFORM_API DWORD GetCurrentThreadId() noexcept;
ORV_PLATFORM_API DWORD GetCurrentProcessId() noexcept;
