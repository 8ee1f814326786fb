/*
 * Tests UsdEvent1Queue, a first-in, first-out queue of events. Init gives the queue the number
 * shown in its log name and the client's event handle. Each Add signals that handle, and Remove
 * hands events out oldest first, answering UsdEvent1None once the queue is empty. Reset logs every
 * event left in the queue, drops them and leaves the queue uninitialised, so later calls fail as
 * they did before Init.
 */
#include "transport/UsdEvent1Queue.h"

#include <orv/platform/Handle.h>

#include "LoggedTest.h"
#include "common/LogClient.h"

#include <gtest/gtest.h>

ORV_LOG_MODULE_TEXT("TRANSPTESTS");

namespace {

class UsdEvent1QueueTest : public CLoggedTest {};

// Polls without waiting. The events here are manual-reset, so a signal stays set until ResetEvent
// clears it.
bool Signalled(HANDLE hEvent)
{
    return WaitForSingleObject(hEvent, 0) == WAIT_OBJECT_0;
}

} // namespace

TEST_F(UsdEvent1QueueTest, SignalsOncePerEventAndHandsThemOutInOrder)
{
    const CUniqueHandle hEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    UsdEvent1Queue queue;
    ASSERT_EQ(queue.Init(3, hEvent.Get()), S_OK);
    for (const UsdEvent1 eEvent : {UsdEvent1Connect, UsdEvent1Receive, UsdEvent1Aborted}) {
        EXPECT_EQ(queue.Add(eEvent), S_OK);
        EXPECT_TRUE(Signalled(hEvent.Get())) << "every event signals";
        // Cleared by hand so that the next Add's signal is seen on its own and not left over from
        // this one.
        ResetEvent(hEvent.Get());
    }
    for (const UsdEvent1 eExpected : {UsdEvent1Connect, UsdEvent1Receive, UsdEvent1Aborted, UsdEvent1None}) {
        // Starts at a value no step expects, so a Remove that left it untouched would fail the
        // check.
        UsdEvent1 eEvent = UsdEvent1Stopped;
        EXPECT_EQ(queue.Remove(&eEvent), S_OK);
        EXPECT_EQ(eEvent, eExpected);
    }
    EXPECT_FALSE(Signalled(hEvent.Get())) << "removing signals nothing";
}

TEST_F(UsdEvent1QueueTest, EventsBeforeTheClientsHandleAreKeptUnsignalled)
{
    const CUniqueHandle hEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    UsdEvent1Queue queue;
    // With a null handle, events are still queued, but nothing can be signalled.
    ASSERT_EQ(queue.Init(0, nullptr), S_OK);
    EXPECT_EQ(queue.Add(UsdEvent1Enabled), S_OK);
    // Calling Init again keeps the queued event. The new handle is not signalled for that event,
    // only for events added after it.
    ASSERT_EQ(queue.Init(5, hEvent.Get()), S_OK) << "as the enable command re-initialises";
    EXPECT_FALSE(Signalled(hEvent.Get()));
    EXPECT_EQ(queue.Add(UsdEvent1Connect), S_OK);
    EXPECT_TRUE(Signalled(hEvent.Get()));
    UsdEvent1 eEvent = UsdEvent1None;
    EXPECT_EQ(queue.Remove(&eEvent), S_OK);
    EXPECT_EQ(eEvent, UsdEvent1Enabled) << "the earlier event is still first";
}

TEST_F(UsdEvent1QueueTest, RefusesUseBeforeInitialisationAndANullOut)
{
    UsdEvent1Queue queue;
    EXPECT_EQ(queue.Add(UsdEvent1Connect), static_cast<HRESULT>(0x80070015));
    EXPECT_TRUE(LogHas("UsdEvent1(0)::Add - Not Initialized - Failed"));
    UsdEvent1 eEvent = UsdEvent1Connect;
    EXPECT_EQ(queue.Remove(&eEvent), static_cast<HRESULT>(0x80070015));
    EXPECT_TRUE(LogHas("UsdEvent1(0)::Remove - Not Initialized - Failed"));
    EXPECT_EQ(queue.Remove(nullptr), E_INVALIDARG);
    EXPECT_TRUE(LogHas("UsdEvent1(0)::Remove - Invalid out_peUsdEvent1"));
}

TEST_F(UsdEvent1QueueTest, ResetLogsEveryUnservicedEventAndForgetsThem)
{
    UsdEvent1Queue queue;
    ASSERT_EQ(queue.Init(9, nullptr), S_OK);
    EXPECT_EQ(queue.Add(UsdEvent1Receive), S_OK);
    EXPECT_EQ(queue.Add(UsdEvent1Disconnect), S_OK);
    queue.Reset();
    // Each dropped event is logged by its number under the queue's log number 9, in the
    // destructor's log text.
    EXPECT_TRUE(LogHas("UsdEvent1(9)::~UsdEvent1Queue - Unserviced Event = 12"));
    EXPECT_TRUE(LogHas("UsdEvent1(9)::~UsdEvent1Queue - Unserviced Event = 14"));
    EXPECT_EQ(queue.Add(UsdEvent1Receive), static_cast<HRESULT>(0x80070015)) << "no longer initialised";
}
