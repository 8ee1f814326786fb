// The objects behind the layer's handles, and the process's handle table. Internal to platform/.
//
// A waitable object exposes a descriptor that poll() reports readable while the object may be
// signalled, and a TryAcquire that atomically checks the signal and, for auto-reset events and
// mutexes, consumes it. The wait functions poll the descriptors and retry TryAcquire, so a wait
// can never take an object that another waiter has already consumed.
#pragma once

#include <orv/platform/Types.h>

#include <poll.h>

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
};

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

} // namespace orv::platform
