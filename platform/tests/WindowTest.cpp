// Windows and messages within one process: classes, queues, sends between threads, timers, modal
// loops, the queue's descriptor, finding and destroying windows. (Across processes:
// WindowProcessTest.cpp.)
#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Thread.h>
#include <orv/platform/Time.h>
#include <orv/platform/Window.h>
#include <orv/testing/OrvTest.h>

#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace orvtest;

namespace {

constexpr const char* TEST_CLASS = "OrvTestWindow";

// Fixture for every test here; its only addition to COrvTest is emptying this thread's queue after
// each test.
class CWindowTest : public COrvTest {
protected:
    void TearDown() override
    {
        // The test thread's queue outlives the test when the tests share a process.
        MSG msg;
        // The loop body is empty because PM_REMOVE already takes each message; leftovers such as a
        // WM_QUIT or a due WM_TIMER would otherwise be read by the next test's GetMessage.
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        }
        COrvTest::TearDown();
    }
};

// A zero timeout checks without waiting. Only a result of exactly one ready descriptor counts, so
// a timeout (0) or a poll error (-1) both give false.
bool IsReadable(int fd, int iTimeoutMs = 0)
{
    pollfd pfd{fd, POLLIN, 0};
    return poll(&pfd, 1, iTimeoutMs) == 1;
}

// A thread that owns one recording window and runs a message loop until WM_QUIT. Start returns
// once the window exists; the handler runs on the thread.
class CWindowThread {
public:
    // The handler is kept here and handed to the window's recorder on the worker thread, so it
    // runs there and not on the caller's thread.
    explicit CWindowThread(FnHandler fnHandler = {}) : m_fnHandler(std::move(fnHandler)) {}
    ~CWindowThread() { Stop(); }

    HWND Start()
    {
        // The window is created inside the new thread so that thread owns it and its queue; other
        // threads then reach it only by posting or sending.
        m_thread = std::thread([this] {
            CTestWindow window(TEST_CLASS, "worker");
            // The handler is installed before m_bStarted is published, so a send that arrives
            // right after Start returns already sees it.
            window.Recorder().fnHandler = m_fnHandler;
            m_dwThreadId = GetCurrentThreadId();
            m_hwnd = window.Hwnd();
            // The atomic store comes after m_hwnd and m_dwThreadId are written, which makes both
            // visible to the thread that returns from wait.
            m_bStarted = true;
            m_bStarted.notify_one();
            MSG msg;
            // GetMessage returns 0 for WM_QUIT and -1 on failure, so the loop ends on either. Only
            // messages with a positive result are dispatched.
            while (GetMessage(&msg, 0, 0, 0) > 0)
                DispatchMessage(&msg);
            // This is copied before the window is destroyed at the end of the lambda. Received
            // reads it only after join, so no lock is needed.
            m_aReceived = window.Recorder().aReceived;
        });
        // wait(false) blocks while the flag is still false and returns once the thread has stored
        // true.
        m_bStarted.wait(false);
        return m_hwnd;
    }
    void Stop()
    {
        // The joinable check makes a second Stop (the destructor after an explicit Stop) do
        // nothing. It also makes Stop do nothing if Start never ran, when m_dwThreadId would still
        // be 0.
        if (m_thread.joinable()) {
            // The quit goes to the thread rather than the window. Because a quit is read only
            // after the posted messages, everything posted before Stop is still dispatched.
            PostThreadMessage(m_dwThreadId, WM_QUIT, 0, 0);
            m_thread.join();
        }
    }
    DWORD ThreadId() const { return m_dwThreadId; }
    const std::vector<MSG>& Received() const { return m_aReceived; }   // after Stop

private:
    FnHandler m_fnHandler;
    std::thread m_thread;
    std::atomic<bool> m_bStarted{false};
    HWND m_hwnd = 0;                // set by the thread before m_bStarted
    DWORD m_dwThreadId = 0;         // set by the thread before m_bStarted
    std::vector<MSG> m_aReceived;
};

} // namespace

TEST_F(CWindowTest, RegisteredMessagesHaveOneNumberPerNameWithoutRegardToCase)
{
    // The expected numbers assume nothing was registered in this table before. Each new name takes
    // the next number, so every case below is uFirst plus the order in which its name first
    // appeared.
    const UINT uFirst = RegisterWindowMessage("OVVelloraIOB-OBEXEventMsg");
    EXPECT_EQ(uFirst, 0xC000u) << "a fresh table starts at 0xC000";
    struct Case { const char* pszName; UINT uExpected; };
    // Names differing only in case map to one number, and a line break is accepted as part of a
    // name.
    const Case aCases[] = {
        {"OVVelloraIOB-OBEXEventMsg", uFirst},
        {"ovvelloraiob-obexeventmsg", uFirst},
        {"Register KUtil with IOB", uFirst + 1},
        {"REGISTER KUTIL WITH IOB", uFirst + 1},
        {"KUtil Request for Config Update", uFirst + 2},
        {"name\nwith a line break", uFirst + 3},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(RegisterWindowMessage(c.pszName), c.uExpected);
    }

    // 255 characters is the longest accepted name. As the fifth distinct name it gets uFirst + 4.
    const std::string strLongest(255, 'n');
    EXPECT_EQ(RegisterWindowMessage(strLongest.c_str()), uFirst + 4);
    const std::string strTooLong(256, 'n');
    // A null name, an empty name and a 256-character name are each refused with 0. None of them
    // uses up a number: the child's new name below gets uFirst + 5, straight after the longest
    // name.
    for (const char* pszBad : {static_cast<const char*>(nullptr), "", strTooLong.c_str()}) {
        SetLastError(0);
        EXPECT_EQ(RegisterWindowMessage(pszBad), 0u);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }

    // Another process agrees on every number, whatever order it asks in, and adds to the same table.
    const pid_t pid = OrvRunChild([&] {
        // The child asks in a different order and case than the parent did. It exits with 0 only
        // if all three answers match, so a nonzero exit means the table is not shared.
        const bool bSame = RegisterWindowMessage("KUtil Request for Config Update") == uFirst + 2 &&
                           RegisterWindowMessage("register kutil with iob") == uFirst + 1;
        return bSame && RegisterWindowMessage("IOB Notice of Config Update") == uFirst + 5 ? 0 : 1;
    });
    ASSERT_EQ(OrvWaitChild(pid), 0);
    // The name the child added is visible here, looked up in lowercase.
    EXPECT_EQ(RegisterWindowMessage("iob notice of config update"), uFirst + 5);
}

TEST_F(CWindowTest, CallsRefuseBadArgumentsWithTheirError)
{
    ASSERT_TRUE(EnsureRecordingClass(TEST_CLASS));
    CTestWindow window(TEST_CLASS, "bad arguments");
    ASSERT_NE(window.Hwnd(), 0u);
    // The worker supplies a window owned by another thread, for the cases that must be refused
    // across threads.
    CWindowThread worker;
    const HWND hwndOtherThread = worker.Start();
    const HWND hwnd = window.Hwnd();

    // Each call returns true on success, so EXPECT_FALSE checks the refusal and dwError the
    // reason.
    struct Case { const char* pszName; std::function<bool()> fnCall; DWORD dwError; };
    const Case aCases[] = {
        {"RegisterClass without a class", [] { return RegisterClass(nullptr) != 0; }, ERROR_INVALID_PARAMETER},
        {"RegisterClass of a known name in another case",
         [] {
             WNDCLASS wc;
             wc.lpfnWndProc = RecordingProc;
             // This is TEST_CLASS in lowercase. Class names are compared without case, so it
             // collides with the class registered above.
             wc.lpszClassName = "orvtestwindow";
             return RegisterClass(&wc) != 0;
         },
         ERROR_CLASS_ALREADY_EXISTS},
        {"CreateWindow of an unknown class", [] { return CreateWindow("OrvNoSuchClass", "", 0) != 0; },
         ERROR_CANNOT_FIND_WND_CLASS},
        {"CreateWindow as a child of another thread's window",
         [&] { return CreateWindow(TEST_CLASS, "", hwndOtherThread) != 0; }, ERROR_ACCESS_DENIED},
        {"DestroyWindow of no window", [] { return DestroyWindow(0) != FALSE; }, ERROR_INVALID_WINDOW_HANDLE},
        {"DestroyWindow of another thread's window", [&] { return DestroyWindow(hwndOtherThread) != FALSE; },
         ERROR_ACCESS_DENIED},
        {"PostMessage to no window", [] { return PostMessage(0, WM_USER, 0, 0) != FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"PostMessage to a number never handed out", [] { return PostMessage(0x7FFFFFF0, WM_USER, 0, 0) != FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"SendMessage to no window", [] { return SendMessage(0, WM_USER, 0, 0) != 0; }, ERROR_INVALID_WINDOW_HANDLE},
        {"PostThreadMessage to a thread without a queue",
         [] { return PostThreadMessage(0x7FFFFFF0, WM_USER, 0, 0) != FALSE; }, ERROR_INVALID_THREAD_ID},
        {"GetMessage with a filter",
         [&] {
             MSG msg;
             // Passing a window filter is refused: GetMessage returns -1, which makes this
             // comparison false.
             return GetMessage(&msg, hwnd, 0, 0) != -1;
         },
         ERROR_INVALID_PARAMETER},
        {"PeekMessage with an unknown removal flag",
         [] {
             MSG msg;
             // 2 is neither PM_NOREMOVE nor PM_REMOVE.
             return PeekMessage(&msg, 0, 0, 0, 2) != FALSE;
         },
         ERROR_INVALID_PARAMETER},
        {"SendMessageTimeout with flags", [&] { return SendMessageTimeout(hwnd, WM_USER, 0, 0, 2, 100, nullptr) != 0; },
         ERROR_INVALID_PARAMETER},
        {"SetTimer on another thread's window", [&] { return SetTimer(hwndOtherThread, 1, 100, nullptr) != 0; },
         ERROR_ACCESS_DENIED},
        {"SetTimer with a timer procedure",
         [&] { return SetTimer(hwnd, 1, 100, [](HWND, UINT, UINT_PTR, DWORD) {}) != 0; }, ERROR_INVALID_PARAMETER},
        {"KillTimer of a timer not set", [&] { return KillTimer(hwnd, 77) != FALSE; }, ERROR_INVALID_PARAMETER},
        {"GetWindowLongPtr of another index", [&] { return GetWindowLongPtr(hwnd, 0) != 0; }, ERROR_INVALID_PARAMETER},
        {"GetWindowThreadProcessId of no window", [] { return GetWindowThreadProcessId(0x7FFFFFF0, nullptr) != 0; },
         ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // The error is cleared before each case so that an error left by the previous case cannot
        // satisfy the check.
        SetLastError(0);
        EXPECT_FALSE(c.fnCall());
        EXPECT_EQ(GetLastError(), c.dwError);
    }
    // The refused DestroyWindow case must not have taken the window with it.
    EXPECT_TRUE(IsWindow(hwndOtherThread)) << "a refused destroy leaves the window";
}

TEST_F(CWindowTest, PostedMessagesArriveInOrderWithTheirParameters)
{
    CTestWindow window(TEST_CLASS, "posts");
    const HWND hwnd = window.Hwnd();
    ASSERT_NE(hwnd, 0u);
    struct Case { UINT uMsg; WPARAM wParam; LPARAM lParam; };
    // These are the edge values: an all-ones wParam and an lParam of -1 check that the full width
    // survives, and 0xC123 lies in the registered-message range without having been registered.
    const Case aCases[] = {
        {WM_USER + 150, 0, 0},
        {WM_USER + 151, 3, 0xFFFF},
        {0xC123, ~WPARAM{0}, -1},
    };
    for (const Case& c : aCases)
        ASSERT_TRUE(PostMessage(hwnd, c.uMsg, c.wParam, c.lParam));

    MSG msg;
    // Peeking twice without removal shows the same first message both times.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) << "peeking leaves the message";
        EXPECT_EQ(msg.message, aCases[0].uMsg);
    }
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.uMsg);
        // TRUE (1) means an ordinary message. The messages arrive in posting order.
        ASSERT_EQ(GetMessage(&msg, 0, 0, 0), TRUE);
        EXPECT_EQ(msg.hwnd, hwnd);
        EXPECT_EQ(msg.message, c.uMsg);
        EXPECT_EQ(msg.wParam, c.wParam);
        EXPECT_EQ(msg.lParam, c.lParam);
        // Dispatch routes each message to the recording procedure, which is why three are recorded
        // below.
        DispatchMessage(&msg);
    }
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    ASSERT_EQ(window.Recorder().aReceived.size(), 3u);
    EXPECT_EQ(window.Recorder().aReceived[2].lParam, -1);
}

TEST_F(CWindowTest, QuitComesAfterThePostedMessages)
{
    CTestWindow window(TEST_CLASS, "quit");
    ASSERT_TRUE(PostMessage(window.Hwnd(), WM_USER + 1, 0, 0));
    // The quit sits between the two posts, yet it is handed out only after both of them.
    PostQuitMessage(7);
    ASSERT_TRUE(PostMessage(window.Hwnd(), WM_USER + 2, 0, 0));

    MSG msg;
    ASSERT_EQ(GetMessage(&msg, 0, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER + 1);
    ASSERT_EQ(GetMessage(&msg, 0, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER + 2);
    // GetMessage returns FALSE for WM_QUIT and carries the exit code in wParam.
    ASSERT_EQ(GetMessage(&msg, 0, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) << "the quit was taken";
}

TEST_F(CWindowTest, ThreadMessagesAndPostsReachAnotherThreadsLoop)
{
    CWindowThread worker;
    const HWND hwnd = worker.Start();
    ASSERT_NE(hwnd, 0u);
    // The window belongs to the worker thread that created it, not to this one.
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), worker.ThreadId());
    ASSERT_TRUE(PostThreadMessage(worker.ThreadId(), WM_USER + 10, 1, 2));   // no window: not dispatched
    ASSERT_TRUE(PostMessage(hwnd, WM_USER + 11, 3, 4));
    // Stop posts WM_QUIT after both messages, so both are read. Only the one with a window is
    // dispatched and recorded.
    worker.Stop();
    ASSERT_EQ(worker.Received().size(), 1u);
    EXPECT_EQ(worker.Received()[0].message, WM_USER + 11);
    EXPECT_EQ(worker.Received()[0].wParam, 3u);
    // The window was destroyed when its thread's lambda returned.
    EXPECT_FALSE(IsWindow(hwnd)) << "its thread ended";
}

TEST_F(CWindowTest, SendMessageRunsOnTheWindowsThreadAndAnswersItsResult)
{
    CTestWindow own(TEST_CLASS, "own");
    const DWORD dwSelf = GetCurrentThreadId();
    // The handler answers wParam + 1000 only for WM_USER + 2 and only when it runs on this thread;
    // otherwise it answers -1. The result therefore proves both the message and the thread it ran
    // on.
    own.Recorder().fnHandler = [&](HWND, UINT uMsg, WPARAM wParam, LPARAM) -> LRESULT {
        return uMsg == WM_USER + 2 && GetCurrentThreadId() == dwSelf ? static_cast<LRESULT>(wParam) + 1000 : -1;
    };
    EXPECT_EQ(SendMessage(own.Hwnd(), WM_USER + 2, 5, 0), 1005) << "same thread: a direct call";

    std::atomic<DWORD> dwRanOn{0};
    const HWND hwndOwn = own.Hwnd();
    // dwRanOn is atomic because the handler writes it on the worker thread while this thread reads
    // it.
    CWindowThread worker([&](HWND, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        dwRanOn = GetCurrentThreadId();
        if (uMsg == WM_USER + 1)
            return static_cast<LRESULT>(wParam) * 2 + lParam;
        if (uMsg == WM_USER + 3)   // sends back while the first thread waits for this answer
            return SendMessage(hwndOwn, WM_USER + 2, wParam, 0) + 1;
        return 0;
    });
    const HWND hwnd = worker.Start();
    // 20 * 2 + 2 = 42.
    EXPECT_EQ(SendMessage(hwnd, WM_USER + 1, 20, 2), 42);
    EXPECT_EQ(dwRanOn.load(), worker.ThreadId());
    // The worker sends to hwndOwn while this thread is blocked in SendMessage. 1008 is 7 + 1000
    // from the handler here plus 1 from the worker, and the handler here answers 1007 only if it
    // runs on this thread.
    EXPECT_EQ(SendMessage(hwnd, WM_USER + 3, 7, 0), 1008) << "a send back to the waiting thread runs there";

    DWORD_PTR dwResult = 0;
    // 1 * 2 + 1 = 3, returned through dwResult rather than the return value.
    EXPECT_TRUE(SendMessageTimeout(hwnd, WM_USER + 1, 1, 1, SMTO_NORMAL, 5000, &dwResult));
    EXPECT_EQ(dwResult, 3u);
    worker.Stop();
    SetLastError(0);
    // After Stop the window is gone, so SendMessage returns 0 and sets an error instead of
    // blocking.
    EXPECT_EQ(SendMessage(hwnd, WM_USER + 1, 20, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE) << "its thread ended";
}

TEST_F(CWindowTest, SendMessageTimeoutGivesUpOnABusyThread)
{
    // Both events reset manually and start unsignaled.
    const CUniqueHandle hBusy(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    const CUniqueHandle hRelease(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    // While the handler waits on hRelease, for up to 5 s, the worker's loop reads nothing, so any
    // send to it stays unanswered.
    CWindowThread worker([&](HWND, UINT uMsg, WPARAM, LPARAM) -> LRESULT {
        if (uMsg == WM_USER + 1) {   // busy: reads no messages meanwhile
            SetEvent(hBusy.Get());
            WaitForSingleObject(hRelease.Get(), 5000);
        }
        return 9;
    });
    const HWND hwnd = worker.Start();
    // The message is posted rather than sent, so this thread does not block while the worker is
    // busy.
    ASSERT_TRUE(PostMessage(hwnd, WM_USER + 1, 0, 0));
    // Waiting here ensures the timed send starts only once the worker is inside the handler.
    ASSERT_EQ(WaitForSingleObject(hBusy.Get(), 5000), WAIT_OBJECT_0);

    const ULONGLONG ullStart = GetTickCount64();
    DWORD_PTR dwResult = 0;
    SetLastError(0);
    // With a 150 ms limit the call returns 0 and sets ERROR_TIMEOUT, and dwResult is not checked.
    EXPECT_EQ(SendMessageTimeout(hwnd, WM_USER + 2, 0, 0, SMTO_NORMAL, 150, &dwResult), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    const ULONGLONG ullElapsed = GetTickCount64() - ullStart;
    EXPECT_GE(ullElapsed, 150u);
    // The elapsed time must be at least the timeout but far below the worker's 5 s wait, which
    // shows the call gave up on its own.
    EXPECT_LT(ullElapsed, 1000u);
    SetEvent(hRelease.Get());
    // The blocked handler returns once hRelease is set, so the worker's loop reads this send and
    // answers with 9 as usual.
    EXPECT_EQ(SendMessage(hwnd, WM_USER + 2, 0, 0), 9) << "answers again once free";
}

TEST_F(CWindowTest, TimersFireAtTheirIntervalAndReArmingReplaces)
{
    CTestWindow window(TEST_CLASS, "timers");
    const HWND hwnd = window.Hwnd();
    // The times at which WM_TIMER of the id was generated (each interval starts there).
    const auto ticks = [](UINT_PTR uId, size_t nTicks) {
        std::vector<DWORD> adwTicks;
        MSG msg;
        while (adwTicks.size() < nTicks && GetMessage(&msg, 0, 0, 0) > 0) {
            if (msg.message == WM_TIMER && msg.wParam == uId)
                adwTicks.push_back(msg.time);
            DispatchMessage(&msg);
        }
        return adwTicks;
    };

    constexpr DWORD INTERVAL = 60, SLACK = 300;   // late only under heavy load; never early
    DWORD dwPrevious = GetTickCount();
    ASSERT_EQ(SetTimer(hwnd, 252, INTERVAL, nullptr), 252u);
    for (const DWORD dwTick : ticks(252, 4)) {
        // Unsigned DWORD subtraction stays correct across a GetTickCount wraparound. With INTERVAL
        // at 60, each gap must lie in 59..359 ms.
        EXPECT_GE(dwTick - dwPrevious, INTERVAL - 1);
        EXPECT_LT(dwTick - dwPrevious, INTERVAL + SLACK);
        dwPrevious = dwTick;
    }

    // Re-arming the id replaces its interval: the old one fires no more.
    const DWORD dwStart = GetTickCount();
    // Re-arming returns the same id. The new interval is 240 ms.
    ASSERT_EQ(SetTimer(hwnd, 252, 4 * INTERVAL, nullptr), 252u);
    const std::vector<DWORD> adwTicks = ticks(252, 2);
    // Both the first gap (from re-arming) and the second must be at least 239 ms. Any tick still
    // on the old 60 ms interval would break this.
    EXPECT_GE(adwTicks[0] - dwStart, 4 * INTERVAL - 1);
    EXPECT_GE(adwTicks[1] - adwTicks[0], 4 * INTERVAL - 1);
    // Two 240 ms intervals plus slack give at most 780 ms from re-arming to the second tick.
    EXPECT_LT(adwTicks[1] - dwStart, 8 * INTERVAL + SLACK);

    // Once killed, it stays quiet.
    ASSERT_TRUE(KillTimer(hwnd, 252));
    // PumpUntil comes back false after 300 ms with the condition unmet. Six is the 4 + 2 ticks the
    // two ticks calls dispatched, so nothing arrived after the kill.
    EXPECT_FALSE(PumpUntil([&] { return window.Recorder().Count(WM_TIMER) > 6; }, 5 * INTERVAL));
    EXPECT_EQ(window.Recorder().Count(WM_TIMER), 6u);
}

TEST_F(CWindowTest, TimerMessagesAreGeneratedNotQueued)
{
    CTestWindow window(TEST_CLASS, "generated");
    const HWND hwnd = window.Hwnd();
    ASSERT_NE(SetTimer(hwnd, 1, 100, nullptr), 0u);
    ASSERT_NE(SetTimer(hwnd, 2, 100, nullptr), 0u);
    // 450 ms spans four 100 ms intervals of each timer while nothing reads the queue.
    Sleep(450);   // four intervals of each pass unread

    std::vector<UINT_PTR> aIds;
    MSG msg;
    // The queue is drained completely. Only timer messages for this window are expected.
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        ASSERT_EQ(msg.message, WM_TIMER);
        ASSERT_EQ(msg.hwnd, hwnd);
        aIds.push_back(msg.wParam);
    }
    // Missed intervals do not pile up: each timer yields a single WM_TIMER, so the count is two
    // rather than eight.
    ASSERT_EQ(aIds.size(), 2u) << "one WM_TIMER per due timer, however late";
    EXPECT_NE(aIds[0], aIds[1]);
    EXPECT_TRUE(KillTimer(hwnd, 1));
    EXPECT_TRUE(KillTimer(hwnd, 2));
}

TEST_F(CWindowTest, NestedModalLoopKeepsDispatching)
{
    CTestWindow window(TEST_CLASS, "modal");
    const HWND hwnd = window.Hwnd();
    int nTimerTicks = 0;
    bool bModalEnded = false;
    // Only lSentDuringModal is written from another thread. The tick count and the end flag are
    // touched only by handlers on this thread.
    std::atomic<LRESULT> lSentDuringModal{0};
    std::thread sender;
    window.Recorder().fnHandler = [&](HWND, UINT uMsg, WPARAM, LPARAM) -> LRESULT {
        switch (uMsg) {
        case WM_USER + 1: {   // opens the "modal dialog": a loop of its own until it ends
            // Timer 254 ticks every 20 ms, and its third tick ends the nested loop.
            SetTimer(hwnd, 254, 20, nullptr);
            // The sender thread blocks in SendMessage. Its message can only run while this thread
            // pumps the nested loop.
            sender = std::thread([&] { lSentDuringModal = SendMessage(hwnd, WM_USER + 4, 0, 0); });
            MSG msg;
            // The flag is checked before each GetMessage, so the loop stops right after the
            // dispatch that set it on the third tick.
            while (!bModalEnded && GetMessage(&msg, 0, 0, 0) > 0)
                DispatchMessage(&msg);
            // Killing the timer here keeps nTimerTicks at exactly 3 afterwards.
            KillTimer(hwnd, 254);
            return 0;
        }
        case WM_TIMER:
            bModalEnded = ++nTimerTicks == 3;
            return 0;
        case WM_USER + 4:
            return 44;
        default:
            return 0;
        }
    };
    ASSERT_TRUE(PostMessage(hwnd, WM_USER + 1, 0, 0));
    // WM_USER + 2 waits behind WM_USER + 1, so only the nested loop can dispatch it.
    ASSERT_TRUE(PostMessage(hwnd, WM_USER + 2, 0, 0));
    // PumpUntil dispatches WM_USER + 1, whose handler runs the whole modal loop before returning.
    ASSERT_TRUE(PumpUntil([&] { return bModalEnded; }, 5000));
    // The join comes before the captured locals go out of scope; a std::thread still joinable at
    // destruction would terminate the program.
    sender.join();
    ASSERT_TRUE(PostMessage(hwnd, WM_USER + 3, 0, 0));
    // This checks that the outer loop still works once the modal loop has returned.
    ASSERT_TRUE(PumpUntil([&] { return window.Recorder().Count(WM_USER + 3) == 1; }, 5000));

    std::vector<UINT> aPosted;
    for (const MSG& msg : window.Recorder().aReceived) {
        if (msg.message >= WM_USER + 1 && msg.message <= WM_USER + 3)
            aPosted.push_back(msg.message);
    }
    EXPECT_EQ(aPosted, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}))
        << "the modal loop dispatched what was posted while it ran";
    EXPECT_EQ(nTimerTicks, 3);
    EXPECT_EQ(lSentDuringModal.load(), 44) << "a message sent from another thread ran inside the modal loop";
}

TEST_F(CWindowTest, QueueDescriptorIsReadableExactlyWhileSomethingWaits)
{
    CTestWindow window(TEST_CLASS, "descriptor");
    const HWND hwnd = window.Hwnd();
    // The descriptor belongs to this thread's queue. The test expects it to be readable exactly
    // while something is waiting.
    const int fd = OrvGetMessageQueueFd();
    ASSERT_GE(fd, 0);
    MSG msg;
    EXPECT_FALSE(IsReadable(fd));

    ASSERT_TRUE(PostMessage(hwnd, WM_USER, 0, 0));
    EXPECT_TRUE(IsReadable(fd)) << "a posted message";
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(IsReadable(fd));

    // With a burst of three posts, the descriptor stays readable until the last of them is
    // removed.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PostMessage(hwnd, WM_USER, 0, 0));
    for (int i = 3; i > 0; --i) {
        EXPECT_TRUE(IsReadable(fd)) << i << " of a burst of posted messages left";
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
        EXPECT_TRUE(IsReadable(fd)) << "looked at, not taken";
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    }
    EXPECT_FALSE(IsReadable(fd));

    // The quit is a flag rather than a queued message, but it still makes the descriptor readable
    // until it is taken.
    PostQuitMessage(0);
    EXPECT_TRUE(IsReadable(fd)) << "the quit flag";
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(IsReadable(fd));

    const ULONGLONG ullStart = GetTickCount64();
    // A 40 ms timer is armed.
    ASSERT_NE(SetTimer(hwnd, 5, 40, nullptr), 0u);
    EXPECT_FALSE(IsReadable(fd)) << "a timer not yet due";
    EXPECT_TRUE(IsReadable(fd, 2000)) << "a due timer";
    // The descriptor turned readable only once the timer was due, at least 39 ms after arming.
    EXPECT_GE(GetTickCount64() - ullStart, 39u);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    // Taking the WM_TIMER starts the next 40 ms interval, so the descriptor is not readable again
    // yet.
    EXPECT_FALSE(IsReadable(fd)) << "the next interval started";
    ASSERT_TRUE(KillTimer(hwnd, 5));

    std::atomic<LRESULT> lResult{0};
    // A non-capturing handler answers 12 to anything.
    window.Recorder().fnHandler = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 12; };
    std::thread sender([&] { lResult = SendMessage(hwnd, WM_USER + 1, 0, 0); });
    // A send pending from another thread is enough to make the descriptor readable.
    EXPECT_TRUE(IsReadable(fd, 2000)) << "a sent message";
    // PeekMessage runs the pending send's handler but returns FALSE, because nothing was posted.
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) << "runs it; nothing posted";
    sender.join();
    EXPECT_EQ(lResult.load(), 12);
    // Once the send has been answered, nothing is left to read.
    EXPECT_FALSE(IsReadable(fd));
}

TEST_F(CWindowTest, DestroyedWindowLeavesNothingBehind)
{
    auto pWindow = std::make_unique<CTestWindow>(TEST_CLASS, "OrvTest doomed");
    const HWND hwnd = pWindow->Hwnd();
    ASSERT_NE(hwnd, 0u);
    ASSERT_EQ(FindWindow(nullptr, "OrvTest doomed"), hwnd);
    // A posted message and a running timer are left pending before the close, so their removal can
    // be checked below.
    ASSERT_TRUE(PostMessage(hwnd, WM_USER, 0, 0));
    ASSERT_NE(SetTimer(hwnd, 1, 10, nullptr), 0u);

    EXPECT_EQ(SendMessage(hwnd, WM_CLOSE, 0, 0), 0) << "DefWindowProc destroys on WM_CLOSE";
    // WM_DESTROY reached the recorder exactly once.
    EXPECT_EQ(pWindow->Recorder().Count(WM_DESTROY), 1u);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(FindWindow(nullptr, "OrvTest doomed"), 0u);
    SetLastError(0);
    EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // 30 ms is more than the timer's 10 ms interval, so a timer that survived would be due by now.
    Sleep(30);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) << "its posted message and timer went with it";

    std::string strRuntime;
    ASSERT_EQ(OrvRuntimeFolder(strRuntime), ERROR_SUCCESS);
    // Only the entries named "counter" and "messages" may remain in the runtime folder's windows
    // directory; any other entry fails the check.
    for (const auto& file : std::filesystem::directory_iterator(strRuntime + "windows")) {
        const std::string strName = file.path().filename().string();
        EXPECT_TRUE(strName == "counter" || strName == "messages") << strName << " was left behind";
    }

    // The temporary window is destroyed at the end of this statement, but its handle has already
    // been read.
    const HWND hwndNext = CTestWindow(TEST_CLASS, "next").Hwnd();
    // The handle must be greater than that of the destroyed window.
    EXPECT_GT(hwndNext, hwnd) << "numbers are never reused";
}

TEST_F(CWindowTest, FindWindowMatchesClassWithoutCaseAndTitleExactly)
{
    // Two windows share a class, created in this order. The message-only window is made with
    // HWND_MESSAGE.
    const CTestWindow broker("OVVelloraIOB-Class", "OV Vellora I/O Broker");
    const CTestWindow assistant("OrvTestAssistant", "OV Vellora Save-to-File Assistant");
    const CTestWindow younger("OVVelloraIOB-Class", "second");
    const CTestWindow hidden("OrvTestHidden", "hidden", HWND_MESSAGE);
    struct Case { const char* pszClass; const char* pszTitle; HWND hwndExpected; };
    // Class names match regardless of case. Titles must match exactly and in full. When both are
    // given, both must match. A class alone finds the earlier window rather than the younger one.
    // Message-only windows are never found.
    const Case aCases[] = {
        {"OVVelloraIOB-Class", nullptr, broker.Hwnd()},
        {"ovvelloraiob-CLASS", nullptr, broker.Hwnd()},
        {nullptr, "OV Vellora Save-to-File Assistant", assistant.Hwnd()},
        {nullptr, "ov vellora save-to-file assistant", 0},
        {nullptr, "OV Vellora Save-to-File", 0},
        {"OVVelloraIOB-Class", "second", younger.Hwnd()},
        {"OrvTestAssistant", "OV Vellora I/O Broker", 0},
        {"OrvTestHidden", nullptr, 0},
        {nullptr, "hidden", 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(std::string(c.pszClass ? c.pszClass : "(any)") + " / " + (c.pszTitle ? c.pszTitle : "(any)"));
        SetLastError(0);
        EXPECT_EQ(FindWindow(c.pszClass, c.pszTitle), c.hwndExpected);
        // Only a miss is expected to set ERROR_FILE_NOT_FOUND.
        if (c.hwndExpected == 0) {
            EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        }
    }
    EXPECT_TRUE(IsWindow(hidden.Hwnd())) << "a message-only window is a window, found or not";

    ASSERT_TRUE(SetWindowText(younger.Hwnd(), "renamed"));
    EXPECT_EQ(FindWindow(nullptr, "renamed"), younger.Hwnd());
    // A lookup by the old title must fail after the rename.
    EXPECT_EQ(FindWindow("OVVelloraIOB-Class", "second"), 0u) << "the old title is gone";
    DWORD dwProcessId = 0;
    // The call returns the owning thread's id and writes the process id through its pointer.
    EXPECT_EQ(GetWindowThreadProcessId(broker.Hwnd(), &dwProcessId), GetCurrentThreadId());
    EXPECT_EQ(dwProcessId, GetCurrentProcessId());
}

TEST_F(CWindowTest, BroadcastReachesTopLevelWindowsOnly)
{
    CTestWindow first(TEST_CLASS, "first");
    CTestWindow second(TEST_CLASS, "second");
    CTestWindow hidden(TEST_CLASS, "hidden", HWND_MESSAGE);
    for (CTestWindow* pWindow : {&first, &second, &hidden})
        pWindow->Recorder().fnHandler = [](HWND, UINT, WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam); };
    const UINT uMsg = RegisterWindowMessage("OVVelloraIOB-OBEXEventMsg");

    ASSERT_TRUE(PostMessage(HWND_BROADCAST, uMsg, 0, 0));
    // The posted broadcast is counted as two arrivals, one each at first and second.
    ASSERT_TRUE(PumpUntil([&] { return first.Recorder().Count(uMsg) + second.Recorder().Count(uMsg) == 2; }, 5000));
    // The broadcast send returns 0 even though each handler answers 1.
    EXPECT_EQ(SendMessage(HWND_BROADCAST, uMsg, 1, 0), 0);
    DWORD_PTR dwResult = 1;
    EXPECT_TRUE(SendMessageTimeout(HWND_BROADCAST, uMsg, 2, 0, SMTO_NORMAL, 1000, &dwResult));
    // The condition is never true, so this just pumps for 20 ms to take in anything still pending.
    PumpUntil([] { return false; }, 20);

    for (CTestWindow* pWindow : {&first, &second}) {
        SCOPED_TRACE(pWindow->Hwnd());
        // The post, the send and the timed send each arrived once.
        ASSERT_EQ(pWindow->Recorder().Count(uMsg), 3u) << "the post, the send and the timed send, once each";
    }
    // The message-only window got none of the three broadcasts.
    EXPECT_EQ(hidden.Recorder().Count(uMsg), 0u);
    ASSERT_TRUE(PostMessage(hidden.Hwnd(), uMsg, 0, 0)) << "but it can be reached by its number";
    ASSERT_TRUE(PumpUntil([&] { return hidden.Recorder().Count(uMsg) == 1; }, 5000));
}

// A poster reads the window folder again only when it changed: windows made, renamed or destroyed
// since its last broadcast count, each window once, and so does another installation root.
TEST_F(CWindowTest, BroadcastFollowsWindowsThatComeAndGo)
{
    // A name of its own, so that no other test's windows count these messages.
    const UINT uMsg = RegisterWindowMessage("OrvTest-ComeAndGo");
    auto pFirst = std::make_unique<CTestWindow>(TEST_CLASS, "first");
    ASSERT_TRUE(PostMessage(HWND_BROADCAST, uMsg, 0, 0));
    // The second window is created and renamed after the first broadcast. The second broadcast
    // must still reach it, and first must not get a duplicate.
    CTestWindow second(TEST_CLASS, "second");
    ASSERT_TRUE(SetWindowText(second.Hwnd(), "renamed"));
    ASSERT_TRUE(PostMessage(HWND_BROADCAST, uMsg, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return pFirst->Recorder().Count(uMsg) == 2 && second.Recorder().Count(uMsg) == 1; },
                          5000));
    // Destroying first means the next broadcast may reach only second.
    pFirst.reset();
    ASSERT_TRUE(PostMessage(HWND_BROADCAST, uMsg, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return second.Recorder().Count(uMsg) == 2; }, 5000));

    const std::string strOtherRoot = Root() + "other/";
    ASSERT_TRUE(std::filesystem::create_directory(strOtherRoot));
    // Windows created after this belong to the other root. A broadcast from there must reach its
    // own window only.
    setenv("ORV_ROOT", strOtherRoot.c_str(), 1);
    {
        CTestWindow elsewhere(TEST_CLASS, "elsewhere");
        ASSERT_TRUE(PostMessage(HWND_BROADCAST, uMsg, 0, 0));
        EXPECT_TRUE(PumpUntil([&] { return elsewhere.Recorder().Count(uMsg) == 1; }, 5000));
    }
    // The root is restored so that second's count can be checked in its own root.
    setenv("ORV_ROOT", Root().c_str(), 1);
    // Pumping for 20 ms catches any late arrival from the other root, which would raise second's
    // count above 2.
    PumpUntil([] { return false; }, 20);
    EXPECT_EQ(second.Recorder().Count(uMsg), 2u) << "once each, and nothing from the other root";
}

// A dialog's controls: children with identifiers, whose texts anyone reads, gone with the dialog.
TEST_F(CWindowTest, ChildrenAreFoundByIdentifierAndGoWithTheirParent)
{
    auto pDialog = std::make_unique<CTestWindow>(TEST_CLASS, "OrvTest dialog");
    const HWND hDialog = pDialog->Hwnd();
    // Both windows are made as children of the dialog.
    CTestWindow line(TEST_CLASS, "Page 1 of 3", hDialog);
    CTestWindow other(TEST_CLASS, "other", hDialog);
    ASSERT_NE(line.Hwnd(), 0u);
    // SetWindowLongPtr returns the previous identifier, which is 0 for a new child.
    EXPECT_EQ(SetWindowLongPtr(line.Hwnd(), GWLP_ID, 1000), 0);
    EXPECT_EQ(SetWindowLongPtr(other.Hwnd(), GWLP_ID, 1001), 0);
    EXPECT_EQ(GetWindowLongPtr(line.Hwnd(), GWLP_ID), 1000);
    EXPECT_EQ(GetDlgItem(hDialog, 1000), line.Hwnd());
    EXPECT_EQ(GetDlgItem(hDialog, 1001), other.Hwnd());
    SetLastError(0);
    EXPECT_EQ(GetDlgItem(hDialog, 1002), 0u);
    EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
    // Only the dialog's own children are searched, so asking the child for an identifier finds
    // nothing.
    EXPECT_EQ(GetDlgItem(line.Hwnd(), 1000), 0u) << "only the dialog's own children";
    EXPECT_EQ(FindWindow(nullptr, "Page 1 of 3"), 0u) << "a child is no top-level window";
    // A top-level window refuses GWLP_ID: it returns 0 and sets ERROR_INVALID_PARAMETER.
    EXPECT_EQ(SetWindowLongPtr(hDialog, GWLP_ID, 7), 0) << "a top-level window has no identifier";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The buffer is seeded with "x" so that the failed read at the end can be seen to clear it.
    char sz[64] = "x";
    ASSERT_TRUE(SetWindowText(line.Hwnd(), "Page 2 of 3"));
    // The length returned is 11, which does not count the terminator.
    EXPECT_EQ(GetWindowText(line.Hwnd(), sz, sizeof sz), 11);
    EXPECT_STREQ(sz, "Page 2 of 3");
    ASSERT_TRUE(SetWindowText(other.Hwnd(), "Größe"));
    // "Größe" needs 6 bytes, two of them for ö. A 4-byte buffer holds 3 bytes plus a terminator;
    // "Gr" plus half of ö would split the character, so the text stops at 2.
    EXPECT_EQ(GetWindowText(other.Hwnd(), sz, 4), 2) << "cut before a character it cannot hold whole";
    EXPECT_STREQ(sz, "Gr");
    // A 5-byte buffer fits "Grö" as 4 bytes plus the terminator.
    EXPECT_EQ(GetWindowText(other.Hwnd(), sz, 5), 4);
    EXPECT_STREQ(sz, "Grö");
    EXPECT_EQ(GetClassName(other.Hwnd(), sz, sizeof sz), static_cast<int>(std::strlen(TEST_CLASS)));
    EXPECT_STREQ(sz, TEST_CLASS);

    // Destroying the dialog destroys both children. Their CTestWindow objects stay alive with
    // handles that are no longer valid.
    pDialog.reset();
    EXPECT_FALSE(IsWindow(line.Hwnd()));
    EXPECT_FALSE(IsWindow(other.Hwnd()));
    EXPECT_EQ(line.Recorder().Count(WM_DESTROY), 1u);
    SetLastError(0);
    // On a destroyed handle the call returns 0, sets the error and writes an empty string into the
    // buffer.
    EXPECT_EQ(GetWindowText(line.Hwnd(), sz, sizeof sz), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_STREQ(sz, "");
}

TEST_F(CWindowTest, EnumWindowsVisitsTopLevelWindowsUntilTold)
{
    const CTestWindow first(TEST_CLASS, "first");
    const CTestWindow second(TEST_CLASS, "second");
    const CTestWindow hidden(TEST_CLASS, "hidden", HWND_MESSAGE);
    const CTestWindow child(TEST_CLASS, "child", first.Hwnd());
    struct Visit {
        std::vector<HWND> aSeen;
        size_t nMax;
    };
    // The callback appends each window and returns TRUE while fewer than nMax have been seen.
    // Returning FALSE stops the enumeration.
    const auto fnVisit = [](HWND hwnd, LPARAM lParam) -> BOOL {
        auto* pVisit = reinterpret_cast<Visit*>(lParam);
        pVisit->aSeen.push_back(hwnd);
        return pVisit->aSeen.size() < pVisit->nMax;
    };
    Visit all{{}, 100};
    EXPECT_TRUE(EnumWindows(fnVisit, reinterpret_cast<LPARAM>(&all)));
    // Only top-level windows are visited, in creation order. The child and the message-only window
    // are left out.
    EXPECT_EQ(all.aSeen, (std::vector<HWND>{first.Hwnd(), second.Hwnd()}));
    Visit one{{}, 1};
    // Stopping after one window still makes EnumWindows return TRUE.
    EXPECT_TRUE(EnumWindows(fnVisit, reinterpret_cast<LPARAM>(&one)));
    EXPECT_EQ(one.aSeen, std::vector<HWND>{first.Hwnd()});
}

TEST_F(CWindowTest, UserDataBelongsToTheWindow)
{
    ASSERT_TRUE(EnsureRecordingClass(TEST_CLASS));
    // Created without CTestWindow, so this test has to destroy the window itself.
    const HWND hwnd = CreateWindow(TEST_CLASS, nullptr, HWND_MESSAGE);
    ASSERT_NE(hwnd, 0u);
    EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_USERDATA), 0);
    // Each set returns the previous value: 0 at first, then 0x1234.
    EXPECT_EQ(SetWindowLongPtr(hwnd, GWLP_USERDATA, 0x1234), 0);
    EXPECT_EQ(SetWindowLongPtr(hwnd, GWLP_USERDATA, 0x5678), 0x1234);
    EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_USERDATA), 0x5678);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
    EXPECT_TRUE(DestroyWindow(hwnd));
    SetLastError(0);
    // After destruction the read returns 0 and sets ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}
