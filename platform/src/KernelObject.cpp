#include "KernelObject.h"

#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Thread.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orv::platform {
namespace {

std::atomic<uint64_t> g_uNextThreadToken{1};

// The calling thread's token and the mutexes it owns, touched by that thread alone: a mutex is
// taken and released on its owner's thread, and the thread's end runs here too.
struct CThreadOwnership {
    const uint64_t uToken = g_uNextThreadToken.fetch_add(1);
    std::vector<std::weak_ptr<CMutexBase>> apOwned;

    ~CThreadOwnership()
    {
        for (const std::weak_ptr<CMutexBase>& pOwned : std::exchange(apOwned, {})) {
            if (const std::shared_ptr<CMutexBase> pMutex = pOwned.lock())
                pMutex->Abandon(uToken);
        }
    }
};

thread_local CThreadOwnership t_ownership;

struct CHandleTable {
    std::mutex mutex;
    uintptr_t uNext = 4;   // multiples of 4, as Win32 hands them out; never reused
    std::unordered_map<uintptr_t, std::shared_ptr<CKernelObject>> objects;
};

CHandleTable& Table()
{
    static auto* pTable = new CHandleTable;   // outlives every static destructor that closes a handle
    return *pTable;
}

} // namespace

HANDLE HandleInsert(std::shared_ptr<CKernelObject> pObject)
{
    CHandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const uintptr_t u = table.uNext;
    table.uNext += 4;
    table.objects.emplace(u, std::move(pObject));
    return reinterpret_cast<HANDLE>(u);
}

std::shared_ptr<CKernelObject> HandleLookup(HANDLE h)
{
    CHandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto it = table.objects.find(reinterpret_cast<uintptr_t>(h));
    return it == table.objects.end() ? nullptr : it->second;
}

bool HandleRemove(HANDLE h)
{
    std::shared_ptr<CKernelObject> pObject;   // released outside the table's lock
    CHandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto it = table.objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == table.objects.end())
        return false;
    pObject = std::move(it->second);
    table.objects.erase(it);
    return true;
}

uint64_t CurrentThreadToken() noexcept
{
    return t_ownership.uToken;
}

void CMutexBase::TakenByCaller() noexcept
{
    try {
        t_ownership.apOwned.push_back(weak_from_this());
    } catch (const std::bad_alloc&) {
        // Out of memory: the mutex stays owned should this thread end without releasing it.
    }
}

void CMutexBase::ReleasedByCaller() noexcept
{
    std::vector<std::weak_ptr<CMutexBase>>& apOwned = t_ownership.apOwned;
    const auto it = std::find_if(apOwned.begin(), apOwned.end(),
                                 [this](const std::weak_ptr<CMutexBase>& p) { return p.lock().get() == this; });
    if (it != apOwned.end())
        apOwned.erase(it);
}

CEventFd::CEventFd() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CEventFd::~CEventFd()
{
    if (m_fd >= 0)
        close(m_fd);
}

void CEventFd::Raise()
{
    const uint64_t u = 1;
    // A full counter is already readable, so a failed write changes nothing.
    [[maybe_unused]] const ssize_t cb = write(m_fd, &u, sizeof u);
}

void CEventFd::Lower()
{
    uint64_t u;
    [[maybe_unused]] const ssize_t cb = read(m_fd, &u, sizeof u);   // EAGAIN: already zero
}

void CEndable::End(DWORD dwExitCode)
{
    m_dwExitCode.store(dwExitCode);
    m_bEnded.store(true);
    m_efdEnded.Raise();
}

DWORD CEndable::ExitCode() const
{
    return m_bEnded.load() ? m_dwExitCode.load() : STILL_ACTIVE;
}

} // namespace orv::platform

BOOL CloseHandle(HANDLE hObject) noexcept
{
    if (!orv::platform::HandleRemove(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
