/*
 * Checks CreateThread and the thread handle. While the thread is parked on a manual-reset event,
 * its handle is unsignalled and its exit code reads STILL_ACTIVE. Once the event is set, the
 * handle is signalled and the exit code is the routine's return value.
 */
#include <orv/platform/Handle.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Thread.h>

#include <gtest/gtest.h>

namespace {

struct CStart {
    HANDLE hGo;
    DWORD dwThreadId = 0;
};

DWORD RunUntilGo(void* pParameter)
{
    auto* pStart = static_cast<CStart*>(pParameter);
    // Records the id the thread sees for itself, so the test can compare it with the id
    // CreateThread wrote back and with the caller's own id.
    pStart->dwThreadId = GetCurrentThreadId();
    WaitForSingleObject(pStart->hGo, INFINITE);
    return 42;
}

} // namespace

TEST(Thread, HandleIsSignalledAtTheEndAndAnswersTheExitCode)
{
    const CUniqueHandle hGo(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    CStart start{hGo.Get()};
    DWORD dwThreadId = 0;
    const CUniqueHandle hThread(CreateThread(nullptr, 0, RunUntilGo, &start, 0, &dwThreadId));
    ASSERT_TRUE(hThread);

    DWORD dwExitCode = 0;
    EXPECT_EQ(WaitForSingleObject(hThread.Get(), 20), WAIT_TIMEOUT);
    ASSERT_TRUE(GetExitCodeThread(hThread.Get(), &dwExitCode));
    EXPECT_EQ(dwExitCode, STILL_ACTIVE);

    SetEvent(hGo.Get());
    ASSERT_EQ(WaitForSingleObject(hThread.Get(), 5000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(hThread.Get(), &dwExitCode));
    EXPECT_EQ(dwExitCode, 42u);
    EXPECT_EQ(start.dwThreadId, dwThreadId);
    EXPECT_NE(dwThreadId, GetCurrentThreadId());
    EXPECT_EQ(WaitForSingleObject(hThread.Get(), 0), WAIT_OBJECT_0) << "stays signalled";
}
