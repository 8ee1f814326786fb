/*
 * Tests ObxEvent1Queue: events added from one thread come out in order on another, and an empty
 * queue answers None. After Initialize with a handle and a message, each Add broadcasts the
 * message to another process's window and signals the handle. Without them, events are only
 * queued, and the events already queued are kept across a new Initialize. Use before Initialize is
 * refused. Events left at destruction or Uninitialize are logged by number, under the number the
 * log tags carry.
 */
#include "obex/ObxEvent1Queue.h"

#include <orv/platform/Handle.h>
#include <orv/platform/Sync.h>
#include <orv/platform/UniqueFd.h>
#include <orv/platform/Window.h>

#include "ObxTestSupport.h"
#include "common/LastHr.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

using CObxEvent1QueueTest = CObxTest;

constexpr const char* OBEX_EVENT_MESSAGE = "OVVelloraIOB-OBEXEventMsg";

ObxEvent1 RemoveOne(ObxEvent1Queue& queue)
{
    // Reserved is written only here, so a Remove that writes nothing stays visible.
    ObxEvent1 eEvent = ObxEvent1::Reserved;
    EXPECT_EQ(queue.Remove(&eEvent), S_OK);
    return eEvent;
}

// A child process with a top-level window that counts the broadcasts of the OBEX event message
// until the parent posts WM_USER to it, and exits with the count (wParam and lParam must be 0).
pid_t RunBroadcastCounter(int fdReady)
{
    return OrvRunChild([fdReady] {
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "ObxTestListener";
        const UINT uMessage = RegisterWindowMessage(OBEX_EVENT_MESSAGE);
        if (RegisterClass(&wc) == 0 || uMessage == 0)
            return 100;
        const HWND hwnd = CreateWindow("ObxTestListener", "listener", 0);
        const char chReady = 'r';
        if (hwnd == 0 || write(fdReady, &chReady, 1) != 1)
            return 101;
        int nReceived = 0;
        MSG msg;
        while (GetMessage(&msg, 0, 0, 0) > 0) {
            if (msg.message == WM_USER)
                return nReceived;
            if (msg.message == uMessage)
                nReceived += (msg.wParam == 0 && msg.lParam == 0) ? 1 : 50;
        }
        return 102;
    });
}

} // namespace

TEST_F(CObxEvent1QueueTest, EventsFromOneThreadComeOutInOrderOnAnother)
{
    ObxEvent1Queue queue(0);
    ASSERT_EQ(queue.Initialize(7, nullptr, 0), S_OK);
    const ObxEvent1 aeKinds[] = {ObxEvent1::LinkConnected, ObxEvent1::OBEXRead, ObxEvent1::OBEXWriteDone};
    std::vector<ObxEvent1> aSent;
    for (DWORD i = 0; i < 300; ++i)
        aSent.push_back(i % 2 == 0 ? ObxEvent1Progress(1 + i % 9) : aeKinds[i % 3]);
    std::thread worker([&] {
        for (ObxEvent1 eEvent : aSent)
            EXPECT_EQ(queue.Add(eEvent), S_OK);
    });
    std::vector<ObxEvent1> aReceived;
    while (aReceived.size() < aSent.size()) {
        const ObxEvent1 eEvent = RemoveOne(queue);
        // None only means the queue was empty at that moment, while the worker is still adding. It
        // is skipped and the loop polls again.
        if (eEvent != ObxEvent1::None)
            aReceived.push_back(eEvent);
    }
    worker.join();
    EXPECT_EQ(aReceived, aSent);
    EXPECT_EQ(RemoveOne(queue), ObxEvent1::None) << "an empty queue answers None";
}

TEST_F(CObxEvent1QueueTest, ProgressEventsCarryThirtyPlusTenths)
{
    for (DWORD dwTenths = 1; dwTenths <= 9; ++dwTenths)
        EXPECT_EQ(static_cast<DWORD>(ObxEvent1Progress(dwTenths)), 30 + dwTenths);
    EXPECT_EQ(static_cast<DWORD>(ObxEvent1::None), 1u);
    EXPECT_EQ(static_cast<DWORD>(ObxEvent1::OBEXWriteDone), 11u);
    EXPECT_EQ(static_cast<DWORD>(ObxEvent1::SelfDisabled), 21u);
}

TEST_F(CObxEvent1QueueTest, EveryEventIsBroadcastOnceToAnotherProcessAndSignalled)
{
    int afd[2];
    ASSERT_EQ(pipe2(afd, O_CLOEXEC), 0);
    const CUniqueFd fdRead(afd[0]), fdWrite(afd[1]);
    const pid_t pid = RunBroadcastCounter(fdWrite.Get());
    ASSERT_GT(pid, 0);
    pollfd pfd{fdRead.Get(), POLLIN, 0};
    char chReady = 0;
    // On timeout or a failed read, the child is killed and reaped before failing, so no listener
    // is left behind.
    if (poll(&pfd, 1, ORV_TEST_WAIT_MS) != 1 || read(fdRead.Get(), &chReady, 1) != 1) {
        kill(pid, SIGKILL);
        OrvWaitChild(pid);
        FAIL() << "the listener did not start";
    }

    const CUniqueHandle hEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    ObxEvent1Queue queue(0);
    ASSERT_EQ(queue.Initialize(3, hEvent.Get(), RegisterWindowMessage(OBEX_EVENT_MESSAGE)), S_OK);
    for (ObxEvent1 eEvent : {ObxEvent1::LinkConnected, ObxEvent1::OBEXConnect, ObxEvent1Progress(4)})
        ASSERT_EQ(queue.Add(eEvent), S_OK);
    // The handle was created unsignalled and manual-reset, so the adds are what signalled it.
    EXPECT_EQ(WaitForSingleObject(hEvent.Get(), 0), WAIT_OBJECT_0);

    // Without a message and a handle, events are only queued.
    ASSERT_TRUE(ResetEvent(hEvent.Get()));
    // The second Initialize drops the handle and the message but keeps the queued events, which
    // are removed below.
    ASSERT_EQ(queue.Initialize(3, nullptr, 0), S_OK);
    ASSERT_EQ(queue.Add(ObxEvent1::OBEXRead), S_OK);
    EXPECT_EQ(WaitForSingleObject(hEvent.Get(), 0), WAIT_TIMEOUT);

    const HWND hwndListener = FindWindow("ObxTestListener", "listener");
    ASSERT_NE(hwndListener, 0u);
    ASSERT_TRUE(PostMessage(hwndListener, WM_USER, 0, 0));
    // WM_USER makes the child exit with its count. OBEXRead, added after the new Initialize, must
    // not have been broadcast.
    EXPECT_EQ(OrvWaitChild(pid), 3) << "one broadcast per event added with the message";
    for (ObxEvent1 eEvent :
         {ObxEvent1::LinkConnected, ObxEvent1::OBEXConnect, ObxEvent1Progress(4), ObxEvent1::OBEXRead})
        EXPECT_EQ(RemoveOne(queue), eEvent);
}

TEST_F(CObxEvent1QueueTest, RefusesUseBeforeInitializeAndAMissingOutPointer)
{
    // Until Initialize gives another number, the log tags carry this constructor number, 5.
    ObxEvent1Queue queue(5);
    ObxEvent1 eEvent = ObxEvent1::Reserved;
    EXPECT_EQ(queue.Add(ObxEvent1::OBEXRead), ORVERR1_HR_NOT_INITIALIZED);
    EXPECT_TRUE(LogHas("ObxEvent1(5)::Add - Not Initialized - Failed"));
    EXPECT_EQ(queue.Remove(&eEvent), ORVERR1_HR_NOT_INITIALIZED);
    EXPECT_TRUE(LogHas("ObxEvent1(5)::Remove - Not Initialized - Failed"));
    // The pointer check comes before the initialization check, because the same uninitialised
    // queue answers E_INVALIDARG here.
    EXPECT_EQ(queue.Remove(nullptr), E_INVALIDARG);
    EXPECT_TRUE(LogHas("ObxEvent1(5)::Remove - Invalid out_peObxEvent1"));
    EXPECT_EQ(eEvent, ObxEvent1::Reserved);
    EXPECT_EQ(LastHrGet(), E_INVALIDARG);
}

TEST_F(CObxEvent1QueueTest, EventsLeftAtTheEndAreLoggedAsUnserviced)
{
    {
        ObxEvent1Queue queue(0);
        ASSERT_EQ(queue.Initialize(9, nullptr, 0), S_OK);
        ASSERT_EQ(queue.Add(ObxEvent1::OBEXConnect), S_OK);
        ASSERT_EQ(queue.Add(ObxEvent1Progress(5)), S_OK);
    }
    // OBEXConnect is logged as 4 and Progress(5) as 35.
    EXPECT_TRUE(LogHas("ObxEvent1(9)::~ObxEvent1Queue - Unserviced Event = 4"));
    EXPECT_TRUE(LogHas("ObxEvent1(9)::~ObxEvent1Queue - Unserviced Event = 35"));

    ObxEvent1Queue queue(0);
    ASSERT_EQ(queue.Initialize(2, nullptr, 0), S_OK);
    ASSERT_EQ(queue.Add(ObxEvent1::OBEXRead), S_OK);
    // Uninitialize logs the remaining events as the destructor does, under the destructor's name.
    // It leaves the queue refusing Remove.
    queue.Uninitialize();
    EXPECT_TRUE(LogHas("ObxEvent1(2)::~ObxEvent1Queue - Unserviced Event = 10"));
    ObxEvent1 eEvent = ObxEvent1::Reserved;
    EXPECT_EQ(queue.Remove(&eEvent), ORVERR1_HR_NOT_INITIALIZED) << "uninitialised and empty";
}
