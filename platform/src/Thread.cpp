#include <orv/platform/Thread.h>

#include <orv/platform/LastError.h>

#include "KernelObject.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace orv::platform;

namespace {

class CThread final : public CEndable {};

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
        std::atomic<DWORD> dwThreadId{0};
        std::atomic<bool> bIdKnown{false};
        std::thread([pThread, pStart, pParameter, &dwThreadId, &bIdKnown] {
            dwThreadId.store(GetCurrentThreadId());
            bIdKnown.store(true);
            bIdKnown.notify_one();
            pThread->End(pStart(pParameter));
        }).detach();
        bIdKnown.wait(false);
        const HANDLE hThread = HandleInsert(std::move(pThread));
        if (pdwThreadId)
            *pdwThreadId = dwThreadId.load();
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
