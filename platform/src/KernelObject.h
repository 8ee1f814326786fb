// The objects behind the layer's handles, and the process's handle table. Internal to platform/.
//
// A waitable object exposes a descriptor that poll() reports readable while the object may be
// signalled, and a TryAcquire that atomically checks the signal and, for auto-reset events and
// mutexes, consumes it. The wait functions poll the descriptors and retry TryAcquire, so a wait
// can never take an object that another waiter has already consumed. An object without such a
// descriptor (a named mutex: its lock belongs to another process) answers -1 and names how often
// a wait must retry it instead.
#pragma once

#include <orv/platform/LastError.h>
#include <orv/platform/Types.h>

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace orv::platform {

class CKernelObject {
public:
    virtual ~CKernelObject() = default;
};

enum class EAcquire { No, Yes, Abandoned };

class CWaitable : public CKernelObject {
public:
    virtual int WaitFd() const = 0;
    virtual short WaitEvents() const { return POLLIN; }
    virtual EAcquire TryAcquire() = 0;
    virtual int RetryIntervalMs() const { return -1; }   // -1: the descriptor wakes the wait
};

// A mutex, named or not: owned by a thread; Release is false when the caller does not own it.
// Owners are known by their thread token (CurrentThreadToken), which no other thread ever gets,
// unlike a thread id. A thread that ends while it owns mutexes abandons them: each is free again,
// and the next to take it is told WAIT_ABANDONED.
class CMutexBase : public CWaitable, public std::enable_shared_from_this<CMutexBase> {
public:
    virtual bool Release() = 0;
    // The thread of that token has ended; nothing happens unless it still owns the mutex.
    virtual void Abandon(uint64_t uOwner) noexcept = 0;

protected:
    // The mutex calls these on the owner's thread when it is first taken and when it is released
    // for the last time, so that the thread's end can abandon it.
    void TakenByCaller() noexcept;
    void ReleasedByCaller() noexcept;
};

// The calling thread's token: never 0, and never another thread's in this process.
uint64_t CurrentThreadToken() noexcept;

// Handle values are never reused within the process.
HANDLE HandleInsert(std::shared_ptr<CKernelObject> pObject);
std::shared_ptr<CKernelObject> HandleLookup(HANDLE h);
bool HandleRemove(HANDLE h);

template <class T>
std::shared_ptr<T> HandleLookupAs(HANDLE h)
{
    return std::dynamic_pointer_cast<T>(HandleLookup(h));
}

// A non-blocking eventfd that stays readable while its count is not zero.
class CEventFd {
public:
    CEventFd();
    ~CEventFd();
    CEventFd(const CEventFd&) = delete;
    CEventFd& operator=(const CEventFd&) = delete;

    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    void Raise();   // readable from now on
    void Lower();   // not readable from now on

private:
    int m_fd;
};

// An eventfd readable exactly while its owner's condition holds, written only when that changes:
// a burst of changes that leave it readable costs one write. Its owner serialises the calls.
class CLevelFd {
public:
    bool Valid() const { return m_efd.Valid(); }
    int Fd() const { return m_efd.Fd(); }
    bool IsRaised() const { return m_bRaised; }
    void Set(bool bRaised)
    {
        if (bRaised == m_bRaised)
            return;
        m_bRaised = bRaised;
        if (bRaised)
            m_efd.Raise();
        else
            m_efd.Lower();
    }

private:
    CEventFd m_efd;
    bool m_bRaised = false;
};

// An object signalled once it has ended (a thread, a process); it then answers its exit code, and
// STILL_ACTIVE before.
class CEndable : public CWaitable {
public:
    bool Valid() const { return m_efdEnded.Valid(); }
    int WaitFd() const override { return m_efdEnded.Fd(); }
    EAcquire TryAcquire() override { return m_bEnded.load() ? EAcquire::Yes : EAcquire::No; }

    void End(DWORD dwExitCode);
    DWORD ExitCode() const;

private:
    std::atomic<bool> m_bEnded{false};
    std::atomic<DWORD> m_dwExitCode{0};
    CEventFd m_efdEnded;   // readable once ended
};

// GetExitCodeThread and GetExitCodeProcess: the exit code of an ended T, else STILL_ACTIVE.
template <class T>
BOOL GetExitCodeOf(HANDLE h, DWORD* pdwExitCode) noexcept
{
    const auto pObject = HandleLookupAs<T>(h);
    if (!pObject || pdwExitCode == nullptr) {
        SetLastError(pObject ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *pdwExitCode = pObject->ExitCode();
    return TRUE;
}

} // namespace orv::platform
