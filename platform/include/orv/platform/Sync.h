// Critical sections, events, unnamed mutexes and the wait functions.
//
// Waits are built on eventfd and poll, so a file descriptor (a serial port, a socket) can join a
// wait beside events through OrvCreateFdWaitable. All timeouts are in milliseconds on the
// monotonic clock; INFINITE waits without limit.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

#include <poll.h>

#include <mutex>

// A recursive lock of one process. Initialize and Delete keep the Win32 call pattern; the lock is
// usable from construction to destruction.
struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
};

ORV_PLATFORM_API void InitializeCriticalSection(CRITICAL_SECTION* pcs) noexcept;
ORV_PLATFORM_API void DeleteCriticalSection(CRITICAL_SECTION* pcs) noexcept;
ORV_PLATFORM_API void EnterCriticalSection(CRITICAL_SECTION* pcs) noexcept;
ORV_PLATFORM_API void LeaveCriticalSection(CRITICAL_SECTION* pcs) noexcept;

// Holds a critical section for one scope.
class CCritSecLock {
public:
    explicit CCritSecLock(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~CCritSecLock() { LeaveCriticalSection(&m_cs); }
    CCritSecLock(const CCritSecLock&) = delete;
    CCritSecLock& operator=(const CCritSecLock&) = delete;

private:
    CRITICAL_SECTION& m_cs;
};

// Events. Only unnamed events exist: a name fails with ERROR_NOT_SUPPORTED. pSecurity is ignored.
ORV_PLATFORM_API HANDLE CreateEvent(void* pSecurity, BOOL bManualReset, BOOL bInitialState,
                                    const char* pszName) noexcept;
ORV_PLATFORM_API BOOL SetEvent(HANDLE hEvent) noexcept;
ORV_PLATFORM_API BOOL ResetEvent(HANDLE hEvent) noexcept;

// Mutex: owned by a thread, recursive for it, released as often as it was taken. pSecurity is
// ignored; a NULL or empty name makes a mutex of this process alone.
//
// A named mutex is shared by every process of the user; the handles of one process share one
// mutex, so a thread that owns it may take it again through another handle. When the name
// already exists, the last error is ERROR_ALREADY_EXISTS and bInitialOwner is ignored (the mutex
// is not taken), otherwise it is 0. When its owner's process dies, or closes its last handle while
// owning it, the next thread to take it is answered WAIT_ABANDONED_0 (and owns it). A mutex that
// no process has open any more is gone: the next one of that name starts new and free. A thread
// that ends while owning a mutex leaves it owned until its process closes the mutex. Waits on a
// named mutex retry every few milliseconds. Handles do not survive fork().
ORV_PLATFORM_API HANDLE CreateMutex(void* pSecurity, BOOL bInitialOwner, const char* pszName) noexcept;
ORV_PLATFORM_API BOOL ReleaseMutex(HANDLE hMutex) noexcept;

// WAIT_OBJECT_0 + index of the first signalled object (in the order given), WAIT_ABANDONED_0 +
// index for an abandoned mutex, WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
// bWaitAll is not supported (WAIT_FAILED, ERROR_NOT_SUPPORTED).
ORV_PLATFORM_API DWORD WaitForSingleObject(HANDLE hObject, DWORD dwMilliseconds) noexcept;
ORV_PLATFORM_API DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* phObjects, BOOL bWaitAll,
                                              DWORD dwMilliseconds) noexcept;

// A handle that is signalled while poll() reports one of sEvents (or an error or hang-up) on fd.
// The descriptor stays the caller's; close the handle before closing it.
ORV_PLATFORM_API HANDLE OrvCreateFdWaitable(int fd, short sEvents) noexcept;
