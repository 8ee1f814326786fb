#include <orv/platform/Thread.h>

#include <orv/platform/LastError.h>

#include "KernelObject.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace orv::platform;

namespace {

// The thread publishes its id in the object it shares with its handle, never in its creator's
// frame, which may be gone by the time the thread has done so.
class CThread final : public CEndable {
public:
    void PublishId(DWORD dwThreadId)
    {
        m_dwThreadId.store(dwThreadId);
        m_dwThreadId.notify_all();
    }
    DWORD AwaitId() const
    {
        m_dwThreadId.wait(0);   // a thread id is never 0
        return m_dwThreadId.load();
    }

private:
    std::atomic<DWORD> m_dwThreadId{0};
};

} // namespace

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE pStart, void* pParameter, DWORD,
                    DWORD* pdwThreadId) noexcept
{
    if (pStart == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        auto pThread = std::make_shared<CThread>();
        if (!pThread->Valid()) {
            OrvSetLastErrorFromErrno();
            return nullptr;
        }
        std::thread([pThread, pStart, pParameter] {
            pThread->PublishId(GetCurrentThreadId());
            pThread->End(pStart(pParameter));
        }).detach();
        const DWORD dwThreadId = pThread->AwaitId();
        const HANDLE hThread = HandleInsert(std::move(pThread));
        if (pdwThreadId)
            *pdwThreadId = dwThreadId;
        return hThread;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL GetExitCodeThread(HANDLE hThread, DWORD* pdwExitCode) noexcept
{
    return GetExitCodeOf<CThread>(hThread, pdwExitCode);
}

namespace {

std::atomic<pid_t> g_pid{0};   // this process's id once asked; 0 before

void TakeChildPid()
{
    g_pid.store(getpid(), std::memory_order_relaxed);
}

} // namespace

// Both ids are asked for every message a window gets: kept rather than asked of the system each
// time. A child made by fork() takes its own process id at once, before any of its code can ask,
// and so its thread asks for its new id.
DWORD GetCurrentProcessId() noexcept
{
    [[maybe_unused]] static const int s_iRegistered = pthread_atfork(nullptr, nullptr, TakeChildPid);
    pid_t pid = g_pid.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = getpid();
        g_pid.store(pid, std::memory_order_relaxed);
    }
    return static_cast<DWORD>(pid);
}

DWORD GetCurrentThreadId() noexcept
{
    thread_local DWORD t_dwProcessId = 0;
    thread_local DWORD t_dwThreadId = 0;
    const DWORD dwProcessId = GetCurrentProcessId();
    if (t_dwProcessId != dwProcessId) {
        t_dwThreadId = static_cast<DWORD>(syscall(SYS_gettid));
        t_dwProcessId = dwProcessId;
    }
    return t_dwThreadId;
}
