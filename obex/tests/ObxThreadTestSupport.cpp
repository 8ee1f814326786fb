/*
 * Implements the worker fixture: SetUp builds a CObxThread whose module holds count into
 * s_nModuleHolds, hooks its event queue to an auto-reset client event and creates its events, so
 * that Start (BeginThread) can follow. Command packs one command slot for SyncThreadCommand, and
 * NextEvents and Quiet empty the queue, waiting on the client event between tries. TearDown aborts
 * the worker and drops the fixture's pointer, then waits until the emulation's objects are
 * released, the thread count is back to its starting value and no module hold is left.
 */
#include "ObxThreadTestSupport.h"

#include <orv/platform/Sync.h>

#include "StiScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

const WCHAR* const DEVICE = u"Image\\0000";

// Counts the entries of /proc/self/task, one for each thread of the process, so leftover threads
// show up without the fixture knowing their handles.
size_t ThreadCount()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

} // namespace

std::atomic<long> CObxWorkerTest::s_nModuleHolds{0};

void CObxWorkerTest::SetUp()
{
    CObxTest::SetUp();
    StiScript::Reset();
    s_nModuleHolds = 0;
    // Taken before the worker object exists, so any thread it starts is counted as extra.
    m_nThreadsBefore = ThreadCount();
    m_pThread = std::make_shared<CObxThread>(ObxModuleHold{[] { return static_cast<ULONG>(++s_nModuleHolds); },
                                                           [] { return static_cast<ULONG>(--s_nModuleHolds); }});
    m_hClientEvent.Reset(CreateEvent(nullptr, FALSE, FALSE, nullptr));   // one signal per event
    ASSERT_TRUE(m_hClientEvent);
    ASSERT_EQ(m_pThread->Queue().Initialize(1, m_hClientEvent.Get(), 0), S_OK);
    // The worker's events must exist before BeginThread.
    ASSERT_EQ(m_pThread->CreateEvents(OBX_THREAD_LOG_NAME), S_OK);
}

void CObxWorkerTest::TearDown()
{
    // Aborted first and released after, since an abort that times out leaves a worker that keeps
    // its own reference until it ends.
    if (m_pThread)
        m_pThread->AbortThread(END_TIMEOUT_MS);
    m_pThread.reset();
    // The release and the thread's end are awaited separately, because the device is released a
    // moment before the thread ends.
    EXPECT_TRUE(OrvEventually([] { return StiScript::LiveObjects() == 0; })) << "device and instance released";
    EXPECT_TRUE(ThreadsBackToStart()) << "no thread left behind";
    EXPECT_EQ(s_nModuleHolds, 0);
    CObxTest::TearDown();
}

HRESULT CObxWorkerTest::Start(DWORD dwStartTimeoutMs)
{
    return m_pThread->BeginThread(OBX_THREAD_LOG_NAME, DEVICE, dwStartTimeoutMs);
}

HRESULT CObxWorkerTest::Command(EObxCommand eCommand, DWORD dwValue, void* pvAnswer, const Bytes& abyPacket)
{
    ObxCommandSlot slot;
    slot.dwCommand = static_cast<DWORD>(eCommand);
    // For WritePacket the value slot carries the packet's size, and any dwValue passed in is
    // ignored.
    slot.dwValue = eCommand == EObxCommand::WritePacket ? static_cast<DWORD>(abyPacket.size()) : dwValue;
    slot.pbyPacket = abyPacket.data();
    slot.pvAnswer = pvAnswer;
    return m_pThread->SyncThreadCommand("Test", slot);
}

std::vector<ObxEvent1> CObxWorkerTest::NextEvents(size_t nEvents)
{
    std::vector<ObxEvent1> aeEvents;
    // One deadline covers all the requested events, so n events never wait longer than
    // ORV_TEST_WAIT_MS in total.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ORV_TEST_WAIT_MS);
    while (aeEvents.size() < nEvents) {
        ObxEvent1 eEvent = ObxEvent1::None;
        // Remove leaves None when the queue is empty; queued events are taken without waiting.
        EXPECT_EQ(m_pThread->Queue().Remove(&eEvent), S_OK);
        if (eEvent != ObxEvent1::None) {
            aeEvents.push_back(eEvent);
            continue;
        }
        const auto msLeft = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The test waits only when the queue is empty; a timeout or a failed wait ends the loop
        // and returns the shorter list.
        if (msLeft.count() <= 0 ||
            WaitForSingleObject(m_hClientEvent.Get(), static_cast<DWORD>(msLeft.count())) != WAIT_OBJECT_0)
            break;
    }
    return aeEvents;
}

ObxEvent1 CObxWorkerTest::NextEvent()
{
    const std::vector<ObxEvent1> aeEvents = NextEvents(1);
    return aeEvents.empty() ? ObxEvent1::None : aeEvents[0];
}

bool CObxWorkerTest::Quiet()
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(50);
    for (;;) {
        ObxEvent1 eEvent = ObxEvent1::None;
        // A failed Remove and any posted event both mean the worker is not quiet.
        if (m_pThread->Queue().Remove(&eEvent) != S_OK || eEvent != ObxEvent1::None)
            return false;
        const auto msLeft = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (msLeft.count() <= 0)
            return true;
        // The wait's result is not needed: the loop checks the queue again and stops at the
        // deadline.
        WaitForSingleObject(m_hClientEvent.Get(), static_cast<DWORD>(msLeft.count()));
    }
}

bool CObxWorkerTest::ThreadsBackToStart() const
{
    return OrvEventually([this] { return ThreadCount() == m_nThreadsBefore; });
}

void CObxWorkerTest::StartEnabled()
{
    ASSERT_EQ(Start(), S_OK);
    ASSERT_EQ(Command(EObxCommand::Enable), S_OK);
    // The Enable command's own OBEXEnabled is consumed here, so tests start from an empty queue.
    ASSERT_EQ(NextEvent(), ObxEvent1::OBEXEnabled);
}

void CObxWorkerTest::Arm()
{
    ObxObjectSetup setup;
    // Buffer mode: the object is delivered in one client buffer whose pointer and size land in
    // m_pbyClientBuffer and m_cbClientBuffer.
    setup.eMode = EObxObjectMode::Buffer;
    setup.ppbyClientBuffer = &m_pbyClientBuffer;
    setup.pdwClientBuffer = &m_cbClientBuffer;
    setup.pwszHeaderName = m_awszName;
    setup.pwszHeaderType = m_awszType;
    setup.pdwHeaderLen = &m_dwHeaderLen;
    m_pThread->Receiver().SetupObject(setup);
}
