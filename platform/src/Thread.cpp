#include <orv/platform/Thread.h>

#include <orv/platform/LastError.h>

#include "KernelObject.h"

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

DWORD GetCurrentThreadId() noexcept
{
    return static_cast<DWORD>(syscall(SYS_gettid));   // not cached: a forked child gets a new id
}

DWORD GetCurrentProcessId() noexcept
{
    return static_cast<DWORD>(getpid());
}
