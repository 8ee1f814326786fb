/*
 * Tests the event, mutex and wait functions: WaitForSingleObject and WaitForMultipleObjects
 * results, timeouts, wakeups from other threads, auto- and manual-reset events, recursive mutex
 * ownership, a pipe joined to a wait through OrvCreateFdWaitable, and the error codes for bad
 * handles and arguments. NewEvent wraps CreateEvent in a CUniqueHandle so each test's handles
 * close when its scope ends. Short sleeps give other threads time to enter their waits before a
 * signal.
 */
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Time.h>
#include <orv/platform/UniqueFd.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

CUniqueHandle NewEvent(bool bManual, bool bInitial = false)
{
    CUniqueHandle h(CreateEvent(nullptr, bManual, bInitial, nullptr));
    // EXPECT rather than ASSERT because the helper returns a value; on failure the caller gets an
    // empty handle.
    EXPECT_TRUE(h);
    return h;
}

} // namespace

TEST(Sync, WaitAnyAnswersTheIndexOfTheSignalledObject)
{
    struct Case { const char* pszName; std::vector<int> aiSignalled; DWORD dwExpected; };
    const Case aCases[] = {
        {"none signalled times out", {}, WAIT_TIMEOUT},
        {"the third of four", {2}, WAIT_OBJECT_0 + 2},
        {"two signalled: the lower index wins", {3, 1}, WAIT_OBJECT_0 + 1},
        {"the first", {0}, WAIT_OBJECT_0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Each case gets four fresh manual-reset events, so no signal carries over between cases.
        std::vector<CUniqueHandle> aEvents;
        std::vector<HANDLE> ah;
        for (int i = 0; i < 4; ++i) {
            aEvents.push_back(NewEvent(true));
            ah.push_back(aEvents.back().Get());
        }
        for (int i : c.aiSignalled)
            ASSERT_TRUE(SetEvent(ah[i]));
        // FALSE waits for any one handle. With 3 and 1 both signalled the answer is WAIT_OBJECT_0
        // + 1, the lowest index.
        EXPECT_EQ(WaitForMultipleObjects(4, ah.data(), FALSE, 20), c.dwExpected);
    }
}

TEST(Sync, WaitTimesOutAfterItsLimit)
{
    const CUniqueHandle hEvent = NewEvent(false);
    const ULONGLONG ullStart = GetTickCount64();
    EXPECT_EQ(WaitForSingleObject(hEvent.Get(), 120), WAIT_TIMEOUT);
    const ULONGLONG ullElapsed = GetTickCount64() - ullStart;
    // The wait lasts at least its limit, and the upper bound leaves room for a slow scheduler.
    EXPECT_GE(ullElapsed, 120u);
    EXPECT_LT(ullElapsed, 1000u);
    // A zero limit polls and returns at once.
    EXPECT_EQ(WaitForSingleObject(hEvent.Get(), 0), WAIT_TIMEOUT);
}

TEST(Sync, WaitWakesWhenAnotherThreadSignals)
{
    const CUniqueHandle hEvent = NewEvent(false);
    std::thread thread([&] {
        // The pause lets the main thread be inside its wait before the signal.
        Sleep(50);
        SetEvent(hEvent.Get());
    });
    EXPECT_EQ(WaitForSingleObject(hEvent.Get(), 5000), WAIT_OBJECT_0);
    thread.join();
}

TEST(Sync, PipeJoinsTheWait)
{
    int afd[2];
    ASSERT_EQ(pipe(afd), 0);
    const CUniqueFd fdRead(afd[0]), fdWrite(afd[1]);
    const CUniqueHandle hCancel = NewEvent(true);
    // The handle becomes signalled when the read end has data.
    const CUniqueHandle hPipe(OrvCreateFdWaitable(fdRead.Get(), POLLIN));
    ASSERT_TRUE(hPipe);
    const HANDLE ah[] = {hCancel.Get(), hPipe.Get()};

    // The pipe is still empty, so neither handle is signalled.
    EXPECT_EQ(WaitForMultipleObjects(2, ah, FALSE, 20), WAIT_TIMEOUT);
    std::thread thread([&] {
        Sleep(50);
        ASSERT_EQ(write(fdWrite.Get(), "x", 1), 1);
    });
    EXPECT_EQ(WaitForMultipleObjects(2, ah, FALSE, 5000), WAIT_OBJECT_0 + 1);
    thread.join();
}

TEST(Sync, AutoResetEventReleasesExactlyOneWaiter)
{
    const CUniqueHandle hEvent = NewEvent(false);
    std::atomic<int> nReleased{0};
    std::vector<std::thread> aThreads;
    for (int i = 0; i < 4; ++i)
        aThreads.emplace_back([&] {
            // Waiters that are not released time out after 400 ms, so exactly one increment is
            // expected.
            if (WaitForSingleObject(hEvent.Get(), 400) == WAIT_OBJECT_0)
                ++nReleased;
        });
    // The pause lets all four threads reach their waits before the one signal.
    Sleep(50);
    ASSERT_TRUE(SetEvent(hEvent.Get()));
    for (std::thread& thread : aThreads)
        thread.join();
    EXPECT_EQ(nReleased.load(), 1);
    EXPECT_EQ(WaitForSingleObject(hEvent.Get(), 0), WAIT_TIMEOUT) << "the release consumed the signal";
}

TEST(Sync, ManualResetEventReleasesEveryWaiterUntilReset)
{
    const CUniqueHandle hEvent = NewEvent(true);
    std::atomic<int> nReleased{0};
    std::vector<std::thread> aThreads;
    for (int i = 0; i < 4; ++i)
        aThreads.emplace_back([&] {
            if (WaitForSingleObject(hEvent.Get(), 5000) == WAIT_OBJECT_0)
                ++nReleased;
        });
    Sleep(50);
    ASSERT_TRUE(SetEvent(hEvent.Get()));
    for (std::thread& thread : aThreads)
        thread.join();
    EXPECT_EQ(nReleased.load(), 4);
    // A manual-reset event stays signalled after releasing everyone until ResetEvent is called.
    EXPECT_EQ(WaitForSingleObject(hEvent.Get(), 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(hEvent.Get()));
    EXPECT_EQ(WaitForSingleObject(hEvent.Get(), 0), WAIT_TIMEOUT);
}

TEST(Sync, MutexIsRecursiveForItsOwnerAndTimesOutForOthers)
{
    // TRUE makes the creating thread the owner once.
    const CUniqueHandle hMutex(CreateMutex(nullptr, TRUE, nullptr));
    ASSERT_TRUE(hMutex);
    // A second acquisition by the owner raises the count to two.
    EXPECT_EQ(WaitForSingleObject(hMutex.Get(), 0), WAIT_OBJECT_0) << "recursive for its owner";

    std::thread([&] {
        EXPECT_EQ(WaitForSingleObject(hMutex.Get(), 50), WAIT_TIMEOUT);
        // Only the owner may release the mutex.
        EXPECT_FALSE(ReleaseMutex(hMutex.Get()));
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    }).join();

    ASSERT_TRUE(ReleaseMutex(hMutex.Get()));
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(hMutex.Get(), 0), WAIT_TIMEOUT) << "still held once"; }).join();
    // The second release frees the mutex fully, so another thread can take it.
    ASSERT_TRUE(ReleaseMutex(hMutex.Get()));
    std::thread([&] {
        EXPECT_EQ(WaitForSingleObject(hMutex.Get(), 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(hMutex.Get()));
    }).join();
}

TEST(Sync, MutexWaiterGetsItWhenTheOwnerReleases)
{
    const CUniqueHandle hMutex(CreateMutex(nullptr, TRUE, nullptr));
    std::thread thread([&] {
        EXPECT_EQ(WaitForSingleObject(hMutex.Get(), 5000), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(hMutex.Get()));
    });
    Sleep(50);
    // Releasing hands the mutex to the waiting thread.
    ASSERT_TRUE(ReleaseMutex(hMutex.Get()));
    thread.join();
}

TEST(Sync, BadHandlesAndArgumentsFail)
{
    // A handle value that was never issued.
    const HANDLE hUnknown = reinterpret_cast<HANDLE>(uintptr_t{0x7FFF0000});
    struct Case { const char* pszName; BOOL (*pfn)(HANDLE); };
    const Case aCases[] = {
        {"CloseHandle", CloseHandle},
        {"SetEvent", SetEvent},
        {"ResetEvent", ResetEvent},
        {"ReleaseMutex", ReleaseMutex},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(c.pfn(hUnknown));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(WaitForSingleObject(hUnknown, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A count of zero is rejected as an invalid parameter.
    EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    const CUniqueHandle hEvent = NewEvent(false);
    const HANDLE h = hEvent.Get();
    EXPECT_FALSE(ReleaseMutex(h)) << "an event is not a mutex";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Sync, ClosedHandleIsGoneButAWaitInProgressEnds)
{
    // A raw handle, because the test closes it itself while the other thread still waits on it.
    HANDLE hEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> bWaiting{false};
    std::thread thread([&] {
        bWaiting = true;
        EXPECT_EQ(WaitForSingleObject(hEvent, 1000), WAIT_TIMEOUT);
    });
    // Spins until the thread has started, before the sleep that places it in its wait.
    while (!bWaiting)
        Sleep(1);
    Sleep(100);   // the thread is inside its wait by now
    // Closing the handle does not wake the wait; it ends by its own timeout.
    EXPECT_TRUE(CloseHandle(hEvent));
    thread.join();
    // Once closed, the handle is no longer valid for SetEvent.
    EXPECT_FALSE(SetEvent(hEvent));
}
