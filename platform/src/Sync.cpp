/*
 * Provides Win32 events, mutexes, critical sections and waits on top of pollable file descriptors.
 * Each waitable exposes a descriptor that becomes ready when the object may be acquirable, and a
 * TryAcquire that decides and takes it under the object's own mutex. WaitForMultipleObjects loops:
 * it tries each object in order, then polls all descriptors until one becomes ready, the timeout
 * passes or the shortest retry interval elapses, and tries again. The poll only wakes the waiter;
 * whether it got the object is always TryAcquire's answer, so a lost race just polls again.
 * Objects are shared-owned through the handle table.
 */
#include <orv/platform/Sync.h>

#include <orv/platform/LastError.h>
#include <orv/platform/Thread.h>
#include <orv/platform/Time.h>

#include "KernelObject.h"
#include "NamedMutex.h"
#include "OutOfMemory.h"

#include <poll.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using namespace orv::platform;

namespace {

class CEvent final : public CWaitable {
public:
    CEvent(bool bManualReset, bool bInitialState) : m_bManualReset(bManualReset)
    {
        if (bInitialState)
            Set();
    }
    bool Valid() const { return m_efd.Valid(); }
    int WaitFd() const override { return m_efd.Fd(); }

    void Set()
    {
        std::lock_guard lock(m_mutex);
        m_efd.Set(true);
    }
    void Reset()
    {
        std::lock_guard lock(m_mutex);
        m_efd.Set(false);
    }
    EAcquire TryAcquire() override
    {
        std::lock_guard lock(m_mutex);
        // A manual-reset event stays raised, so every waiter polls ready and acquires.
        if (!m_efd.IsRaised())
            return EAcquire::No;
        if (!m_bManualReset)   // an auto-reset event releases exactly one waiter
            m_efd.Set(false);
        return EAcquire::Yes;
    }

private:
    const bool m_bManualReset;
    std::mutex m_mutex;
    CLevelFd m_efd;   // m_mutex; raised while the event is signalled
};

class CMutex final : public CMutexBase {
public:
    // A new mutex is free, so its descriptor starts readable.
    CMutex() { m_efd.Raise(); }
    bool Valid() const { return m_efd.Valid(); }
    int WaitFd() const override { return m_efd.Fd(); }

    EAcquire TryAcquire() override
    {
        std::lock_guard lock(m_mutex);
        const uint64_t uSelf = CurrentThreadToken();
        if (m_uOwner != 0 && m_uOwner != uSelf)
            return EAcquire::No;
        // Re-entry by the owner only counts: the first call takes the count from 0 to 1 and sets
        // the owner, a second from 1 to 2 and returns Yes.
        if (m_nCount++ > 0)
            return EAcquire::Yes;
        m_uOwner = uSelf;
        m_efd.Lower();
        TakenByCaller();
        // The abandoned state is reported once, to the next owner, and then cleared.
        return std::exchange(m_bAbandoned, false) ? EAcquire::Abandoned : EAcquire::Yes;
    }
    bool Release() override
    {
        std::lock_guard lock(m_mutex);
        if (m_uOwner != CurrentThreadToken())
            return false;
        // Only the last release frees it: a count of 2 drops to 1 and stays owned.
        if (--m_nCount == 0) {
            m_uOwner = 0;
            m_efd.Raise();
            ReleasedByCaller();
        }
        return true;
    }
    void Abandon(uint64_t uOwner) noexcept override
    {
        std::lock_guard lock(m_mutex);
        // Ignored when the ending thread does not own the mutex.
        if (m_uOwner != uOwner)
            return;
        m_uOwner = 0;
        m_nCount = 0;
        m_bAbandoned = true;
        m_efd.Raise();
    }

private:
    std::mutex m_mutex;
    uint64_t m_uOwner = 0;      // owning thread's token, 0 when free; m_mutex
    unsigned m_nCount = 0;      // recursion count of the owner; m_mutex
    bool m_bAbandoned = false;  // its owner ended without releasing it; m_mutex
    CEventFd m_efd;             // readable while free
};

class CFdWaitable final : public CWaitable {
public:
    CFdWaitable(int fd, short sEvents) : m_fd(fd), m_sEvents(sEvents) {}
    int WaitFd() const override { return m_fd; }
    short WaitEvents() const override { return m_sEvents; }
    EAcquire TryAcquire() override
    {
        pollfd pfd{m_fd, m_sEvents, 0};
        // A zero timeout makes this a check without blocking; acquiring consumes nothing, so the
        // descriptor stays ready.
        return poll(&pfd, 1, 0) > 0 ? EAcquire::Yes : EAcquire::No;
    }

private:
    const int m_fd;
    const short m_sEvents;
};

template <class T, class... Args>
HANDLE InsertWaitable(Args&&... args) noexcept
{
    return RunOrOutOfMemory(nullptr, [&]() -> HANDLE {
        auto pObject = std::make_shared<T>(std::forward<Args>(args)...);
        // An object whose descriptor could not be made is dropped, and errno becomes the last
        // error.
        if (!pObject->Valid()) {
            OrvSetLastErrorFromErrno();
            return nullptr;
        }
        return HandleInsert(std::move(pObject));
    });
}

int PollTimeout(DWORD dwMilliseconds, ULONGLONG ullStart)
{
    if (dwMilliseconds == INFINITE)
        return -1;
    const ULONGLONG ullElapsed = GetTickCount64() - ullStart;
    // Time left of the wait: 1000 ms with 300 elapsed gives 700; INFINITE gives -1, which poll
    // takes as no limit.
    return ullElapsed >= dwMilliseconds ? 0 : static_cast<int>(dwMilliseconds - ullElapsed);
}

// The shortest retry interval the objects ask for, -1 when every object has a descriptor.
int RetryInterval(const std::vector<std::shared_ptr<CWaitable>>& apObjects)
{
    int iInterval = -1;
    for (const auto& pObject : apObjects) {
        // A negative interval means the object needs no retry.
        const int i = pObject->RetryIntervalMs();
        if (i >= 0 && (iInterval < 0 || i < iInterval))
            iInterval = i;
    }
    return iInterval;
}

// The poll timeout limited by the retry interval (either may be -1: no limit).
int LimitTimeout(int iTimeout, int iInterval)
{
    // Timeout 700 and interval 50 give 50; timeout -1 and interval 50 give 50; interval -1 leaves
    // the timeout as it is.
    return iInterval >= 0 && (iTimeout < 0 || iTimeout > iInterval) ? iInterval : iTimeout;
}

} // namespace

// Nothing to set up or tear down: Enter and Leave lock and unlock the section's mutex member
// directly.
void InitializeCriticalSection(CRITICAL_SECTION*) noexcept {}

void DeleteCriticalSection(CRITICAL_SECTION*) noexcept {}

void EnterCriticalSection(CRITICAL_SECTION* pcs) noexcept
{
    pcs->mutex.lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* pcs) noexcept
{
    pcs->mutex.unlock();
}

HANDLE CreateEvent(void*, BOOL bManualReset, BOOL bInitialState, const char* pszName) noexcept
{
    // Named events are refused.
    if (pszName != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return InsertWaitable<CEvent>(bManualReset != FALSE, bInitialState != FALSE);
}

BOOL SetEvent(HANDLE hEvent) noexcept
{
    const auto pEvent = HandleLookupAs<CEvent>(hEvent);
    if (!pEvent) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    pEvent->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) noexcept
{
    const auto pEvent = HandleLookupAs<CEvent>(hEvent);
    if (!pEvent) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    pEvent->Reset();
    return TRUE;
}

HANDLE CreateMutex(void*, BOOL bInitialOwner, const char* pszName) noexcept
{
    if (pszName != nullptr && *pszName != '\0')
        return CreateNamedMutex(bInitialOwner != FALSE, pszName);
    const HANDLE hMutex = InsertWaitable<CMutex>();
    // The fresh mutex is free, so TryAcquire makes the calling thread its owner.
    if (hMutex != nullptr && bInitialOwner)
        HandleLookupAs<CMutex>(hMutex)->TryAcquire();   // a new mutex is free: taken
    return hMutex;
}

BOOL ReleaseMutex(HANDLE hMutex) noexcept
{
    // Looked up as CMutexBase so that named mutexes are released here too.
    const auto pMutex = HandleLookupAs<CMutexBase>(hMutex);
    if (!pMutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!pMutex->Release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

HANDLE OrvCreateFdWaitable(int fd, short sEvents) noexcept
{
    // The descriptor is only polled; CFdWaitable never closes it.
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    try {
        return HandleInsert(std::make_shared<CFdWaitable>(fd, sEvents));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

DWORD WaitForSingleObject(HANDLE hObject, DWORD dwMilliseconds) noexcept
{
    return WaitForMultipleObjects(1, &hObject, FALSE, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* phObjects, BOOL bWaitAll,
                             DWORD dwMilliseconds) noexcept
{
    // Waiting for all objects is not supported.
    if (bWaitAll) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return WAIT_FAILED;
    }
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || phObjects == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    try {
        // The shared pointers keep every object alive even if another thread closes its handle.
        std::vector<std::shared_ptr<CWaitable>> apObjects;
        std::vector<pollfd> aPollFds;
        for (DWORD i = 0; i < nCount; ++i) {
            // One invalid handle fails the whole wait before anything is waited for.
            auto pObject = HandleLookupAs<CWaitable>(phObjects[i]);
            if (!pObject) {
                SetLastError(ERROR_INVALID_HANDLE);
                return WAIT_FAILED;
            }
            aPollFds.push_back({pObject->WaitFd(), pObject->WaitEvents(), 0});
            apObjects.push_back(std::move(pObject));
        }
        const int iRetryInterval = RetryInterval(apObjects);
        const ULONGLONG ullStart = GetTickCount64();
        for (;;) {
            // When several objects are ready, the lowest index wins.
            for (DWORD i = 0; i < nCount; ++i) {
                switch (apObjects[i]->TryAcquire()) {
                case EAcquire::Yes: return WAIT_OBJECT_0 + i;
                case EAcquire::Abandoned: return WAIT_ABANDONED_0 + i;
                case EAcquire::No: break;
                }
            }
            const int iTimeout = PollTimeout(dwMilliseconds, ullStart);
            // A zero timeout still tries each object once before reporting WAIT_TIMEOUT.
            if (iTimeout == 0)
                return WAIT_TIMEOUT;
            // An interrupted poll just goes round again; any other return re-tries all objects.
            if (poll(aPollFds.data(), aPollFds.size(), LimitTimeout(iTimeout, iRetryInterval)) < 0 &&
                errno != EINTR) {
                OrvSetLastErrorFromErrno();
                return WAIT_FAILED;
            }
        }
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return WAIT_FAILED;
    }
}
