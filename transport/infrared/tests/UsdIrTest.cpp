// The infrared transport through its server object, with a peer on the IrDA stand-in in the
// appliance's place: listening, connections, blocks each way, the faults a peer can cause, the
// infrared switch, and teardown without a leaked descriptor or thread.
#include "transport/tests/UsdTestSupport.h"

#include <orv/platform/IrDa.h>

#include "common/LogClient.h"
#include "transport/UsdCommandBlock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

ORV_LOG_MODULE_TEXT("INFRATESTS");

namespace {

// The raw results the tests below expect from the transport: HR_NOT_ENABLED for calls after a
// disable, HR_API_FAILED when there is no connection or no usable stack, and HR_TIMED_OUT for a
// send that never completes.
constexpr HRESULT HR_NOT_ENABLED = static_cast<HRESULT>(0x80070015);
constexpr HRESULT HR_API_FAILED = static_cast<HRESULT>(0x80041000);
constexpr HRESULT HR_TIMED_OUT = static_cast<HRESULT>(0x80041005);

using Events = std::vector<UsdEvent1>;

// Every test runs on this fixture, so each one also checks that the transport gave back every
// thread and descriptor it took.
class UsdIrTest : public CUsdTest {
protected:
    void SetUp() override
    {
        CUsdTest::SetUp();
        // Both baselines are taken after the base setup has run, so whatever that setup opened
        // counts as already there.
        m_nDescriptors = QuietDescriptors();
        m_nThreads = Threads();
    }
    void TearDown() override
    {
        // Both checks run before the base teardown, against the counts taken at setup; a transport
        // thread or socket still alive at this point fails the test that left it.
        EXPECT_TRUE(ThreadsBackTo(m_nThreads)) << "every thread of the transport ended";
        EXPECT_TRUE(DescriptorsBackTo(m_nDescriptors)) << "every descriptor was closed";
        CUsdTest::TearDown();
    }

    size_t m_nDescriptors = 0;
    size_t m_nThreads = 0;
};

// Copies a and appends b, giving one stream with a's bytes first; the first test uses it to build
// two packets back to back.
Bytes Cat(const Bytes& a, const Bytes& b)
{
    Bytes aby = a;
    aby.insert(aby.end(), b.begin(), b.end());
    return aby;
}

} // namespace

TEST_F(UsdIrTest, EachPacketArrivesAsOneBlockHoweverThePeerSplitsIt)
{
    // The packets are 7 and 4096 bytes, so the stream is 4103 bytes, and the write sizes of every
    // case below add up to exactly that.
    const Bytes abyFirst = ObexPacket(0x80, 7);
    const Bytes abySecond = ObexPacket(0x02, 4096, 3);
    const Bytes abyBoth = Cat(abyFirst, abySecond);
    struct Case { const char* pszName; std::vector<size_t> acbWrites; };
    // "The length cut in the middle" sends 2 bytes, then 1 to finish the first prefix, then 4 to
    // end the 7-byte packet, then 5 and 4091 for the second packet; "a write ending inside the
    // next prefix" sends 8 bytes, which is the first packet plus one byte of the second.
    const Case aCases[] = {
        {"one write per packet", {7, 4096}},
        {"both packets in one write", {abyBoth.size()}},
        {"the length cut in the middle", {2, 1, 4, 5, 4091}},
        {"a write ending inside the next prefix", {8, 2, 4093}},
        {"one byte at a time at first", {1, 1, 1, 1, 1, 1, 1, 1, 4095}},
    };
    // A single enable serves every case: after each disconnect the transport has to accept the
    // next peer.
    CUsdClient client;
    ASSERT_EQ(client.Enable(), S_OK);
    EXPECT_EQ(client.NextEvent(), UsdEvent1Enabled);
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CIrdaPeer peer;
        EXPECT_EQ(client.NextEvent(), UsdEvent1Connect);
        size_t iAt = 0;
        for (const size_t cb : c.acbWrites) {
            // Each write is the next slice starting at iAt; a case whose sizes did not add up to
            // abyBoth.size() would slice past the end.
            peer.Send(Bytes(abyBoth.begin() + iAt, abyBoth.begin() + iAt + cb));
            iAt += cb;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));   // separate receives
        }
        EXPECT_EQ(client.NextEvent(), UsdEvent1Receive);
        EXPECT_EQ(client.ReadBlock(), abyFirst);
        EXPECT_EQ(client.NextEvent(), UsdEvent1Receive);
        EXPECT_EQ(client.ReadBlock(), abySecond);
        peer.Close();
        EXPECT_EQ(client.NextEvent(), UsdEvent1Disconnect);
    }
    ASSERT_EQ(client.Disable(), S_OK);
    EXPECT_EQ(client.NextEvent(), UsdEvent1Disabled);
    // After the disable the listening service has to be gone as well.
    EXPECT_FALSE(CIrdaPeer::ServiceReachable()) << "the service is gone";
}

TEST_F(UsdIrTest, ReadsAnswerTheSizeFirstAndKeepABlockTheBufferCannotHold)
{
    CUsdClient client;
    ASSERT_EQ(client.Enable(), S_OK);
    CIrdaPeer peer;
    EXPECT_EQ(client.EventsUntil(UsdEvent1Connect), (Events{UsdEvent1Enabled, UsdEvent1Connect}));
    const Bytes abyPacket = ObexPacket(0x02, 100);
    peer.Send(abyPacket);
    EXPECT_EQ(client.NextEvent(), UsdEvent1Receive);

    BYTE abyBuffer[100] = {};
    DWORD cb = 0;
    // A null buffer only asks for the size: the 100-byte block is reported and stays queued.
    EXPECT_EQ(client.Usd()->RawReadData(nullptr, &cb, nullptr), S_OK);
    EXPECT_EQ(cb, 100u) << "the size, block kept";
    // One byte short of the block, so the read is refused and the block is kept whole rather than
    // cut.
    cb = 99;
    EXPECT_EQ(client.Usd()->RawReadData(abyBuffer, &cb, nullptr), E_INVALIDARG);
    EXPECT_TRUE(LogHas("UsdIr   (7)::UsdIr::UsdRawReadData - OutDataSize = 99 < DataSize = 100 - Failed"));
    EXPECT_EQ(client.ReadBlock(), abyPacket) << "still there, whole";
    // An empty queue reads as an empty block, not as a failure.
    EXPECT_EQ(client.ReadBlock(), Bytes()) << "nothing left: nothing read";

    // The other way: the peer gets the block, and the send is reported done.
    const Bytes abyAnswer = ObexPacket(0xA0, 3000, 9);
    EXPECT_EQ(client.Write(abyAnswer), S_OK);
    EXPECT_EQ(peer.Receive(abyAnswer.size()), abyAnswer);
    EXPECT_EQ(client.NextEvent(), UsdEvent1TransmitComplete);
    // One byte beyond the 4096-byte largest block, so it is refused before anything is sent.
    EXPECT_EQ(client.Write(Bytes(4097, 0)), E_INVALIDARG);
    EXPECT_TRUE(LogHas("UsdIr   (7)::UsdIr::IrTransmitData : Invalid Parameter too much data for buffer size"));

    peer.Close();
    EXPECT_EQ(client.NextEvent(), UsdEvent1Disconnect);
    // Still enabled but no longer connected: the send fails at the socket, and the log names the
    // error.
    EXPECT_EQ(client.Write(abyAnswer), HR_API_FAILED) << "no connection";
    EXPECT_TRUE(LogHas("UsdIr   (7)::UsdIr::IrTransmitData Socket Error: WSAENOTCONN"));
    EXPECT_EQ(client.Disable(), S_OK);
    // Once disabled, both a send and a size query are refused before any socket is touched.
    EXPECT_EQ(client.Write(abyAnswer), HR_NOT_ENABLED);
    cb = 0;
    EXPECT_EQ(client.Usd()->RawReadData(nullptr, &cb, nullptr), HR_NOT_ENABLED);
    EXPECT_TRUE(LogHas("UsdIr   (7)::UsdIr::IrRawWriteData: Not Enabled"));
}

// A peer that breaks the framing is disconnected as a lost link; the next one is served.
TEST_F(UsdIrTest, APeerThatBreaksTheFramingIsDisconnectedAndTheNextIsServed)
{
    // Each byte string starts with an opcode followed by a length prefix; the first two carry
    // lengths of 4097 and 2, as their log lines show, both outside 3..4096.
    struct Case { const char* pszName; Bytes abySent; const char* pszLog; };
    const Case aCases[] = {
        {"a packet beyond the largest block", {0x02, 0x10, 0x01, 1, 2, 3},
         "UsdIr   (7)::UsdIr::IrReceiveData: Packet Length = 4097 Not Within 3..4096 - Closing Connection"},
        {"a length shorter than the prefix", {0x02, 0x00, 0x02},
         "UsdIr   (7)::UsdIr::IrReceiveData: Packet Length = 2 Not Within 3..4096 - Closing Connection"},
        {"a packet left unfinished", {0x02, 0x00, 0x20, 1, 2, 3},
         "UsdIr   (7)::UsdIr::IrReceiveData: Packet Not Completed Within 1000 ms - Closing Connection"},
        {"a prefix left unfinished", {0x02},
         "UsdIr   (7)::UsdIr::IrReceiveData: Packet Not Completed Within 1000 ms - Closing Connection"},
        {"a peer that says nothing", {},
         "UsdIr   (7)::UsdIr::IrReceiveData: No Packet Within 1000 ms - Closing Connection"},
    };
    CUsdClient client;
    ASSERT_EQ(client.Enable(), S_OK);
    EXPECT_EQ(client.NextEvent(), UsdEvent1Enabled);
    // Every case uses the same enable, so a peer that broke the framing must leave the transport
    // able to accept the next peer.
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CIrdaPeer peer;
        EXPECT_EQ(client.NextEvent(), UsdEvent1Connect);
        peer.Send(c.abySent);
        EXPECT_EQ(client.NextEvent(), UsdEvent1Disconnect) << "no block of it was handed on";
        // The transport closed its end; the peer did not close its own.
        EXPECT_TRUE(peer.SeesEnd());
        EXPECT_TRUE(LogHas(c.pszLog));

        CIrdaPeer next;
        EXPECT_EQ(client.NextEvent(), UsdEvent1Connect);
        next.Send(ObexPacket(0x80, 7));
        EXPECT_EQ(client.NextEvent(), UsdEvent1Receive);
        EXPECT_EQ(client.ReadBlock(), ObexPacket(0x80, 7));
        next.Close();
        EXPECT_EQ(client.NextEvent(), UsdEvent1Disconnect);
    }
    EXPECT_EQ(client.Disable(), S_OK);
}

// A peer silent once everything it sent was answered is disconnected after the link timeout, and
// the next one is served; while a packet awaits its answer the peer waits for this side, and the
// link stays however long the answer takes.
TEST_F(UsdIrTest, ASilentPeerIsDisconnectedOnlyOnceItsPacketsAreAnswered)
{
    // This is set before the enable, which reads it; the default is the 1000 ms seen in the
    // previous test's logs.
    constexpr DWORD LINK_TIMEOUT_MS = 200;
    SetOrv2001Value("LinkTimeout", LINK_TIMEOUT_MS);
    CUsdClient client;
    ASSERT_EQ(client.Enable(), S_OK);
    CIrdaPeer peer;
    EXPECT_EQ(client.EventsUntil(UsdEvent1Connect), (Events{UsdEvent1Enabled, UsdEvent1Connect}));
    peer.Send(ObexPacket(0x80, 7));
    EXPECT_EQ(client.NextEvent(), UsdEvent1Receive);
    // That is five link timeouts, 1000 ms, with no disconnect, because the received block has not
    // been read and answered yet.
    EXPECT_EQ(client.NextEvent(5 * LINK_TIMEOUT_MS), UsdEvent1None) << "still connected, the answer owed";
    EXPECT_EQ(client.ReadBlock(), ObexPacket(0x80, 7));
    EXPECT_EQ(client.Write(ObexPacket(0xA0, 7)), S_OK);
    EXPECT_EQ(peer.Receive(7), ObexPacket(0xA0, 7));
    // Once the answer is sent the peer owes nothing more, so its silence ends the link after 200
    // ms.
    EXPECT_EQ(client.EventsUntil(UsdEvent1Disconnect), (Events{UsdEvent1TransmitComplete, UsdEvent1Disconnect}));
    EXPECT_TRUE(peer.SeesEnd());
    EXPECT_TRUE(LogHas("UsdIr   (7)::UsdIr::IrReceiveData: No Packet Within 200 ms - Closing Connection"));

    CIrdaPeer next;
    EXPECT_EQ(client.NextEvent(), UsdEvent1Connect);
    next.Send(ObexPacket(0x80, 7));
    EXPECT_EQ(client.NextEvent(), UsdEvent1Receive);
    EXPECT_EQ(client.ReadBlock(), ObexPacket(0x80, 7));
    EXPECT_EQ(client.Disable(), S_OK);
}

// The peer stops reading: the send that no longer completes fails as timed out, the connection
// is closed, and the client is never left waiting.
TEST_F(UsdIrTest, ASendThatDoesNotCompleteFailsAsTimedOutAndClosesTheConnection)
{
    // The peer never reads, so 4096-byte blocks are written until one fails; the cap of 10000
    // writes keeps the test from looping forever if none ever fails.
    CUsdClient client;
    ASSERT_EQ(client.Enable(), S_OK);
    CIrdaPeer peer;
    EXPECT_EQ(client.EventsUntil(UsdEvent1Connect), (Events{UsdEvent1Enabled, UsdEvent1Connect}));
    const Bytes abyBlock(4096, 0x5A);
    HRESULT hr = S_OK;
    size_t nSent = 0;
    // ++nSent also runs after the failing write, so nSent counts that write too: with 5 blocks
    // accepted and the 6th timing out, nSent is 6.
    for (; nSent < 10000 && hr == S_OK; ++nSent)
        hr = client.Write(abyBlock);
    EXPECT_EQ(hr, HR_TIMED_OUT) << "after " << nSent << " blocks";
    EXPECT_TRUE(LogHas("UsdIr   (7)::UsdIr::ListenThread-Transmit timed out"));
    EXPECT_TRUE(LogHas("UsdIr   (7)::UsdIr::IrTransmitData Socket Error: Timed out"));
    Events aeEvents = client.EventsUntil(UsdEvent1Disconnect);
    // Each accepted block gives one TransmitComplete and the failed one gives the Disconnect,
    // which together match nSent: in the example, 5 plus 1.
    EXPECT_EQ(aeEvents.size(), nSent) << "a TransmitComplete for every block sent, then the end";

    CIrdaPeer next;
    EXPECT_EQ(client.NextEvent(), UsdEvent1Connect) << "listening again";
    EXPECT_EQ(client.Disable(), S_OK);
}

// The object released while a connection is open: the transport stops, the peer sees the end.
TEST_F(UsdIrTest, ReleasingTheObjectStopsATransportThatIsStillConnected)
{
    // Held in a unique_ptr so that it can be destroyed in the middle of the test with the
    // connection still open.
    auto pClient = std::make_unique<CUsdClient>();
    ASSERT_EQ(pClient->Enable(), S_OK);
    CIrdaPeer peer;
    EXPECT_EQ(pClient->EventsUntil(UsdEvent1Connect), (Events{UsdEvent1Enabled, UsdEvent1Connect}));
    peer.Send(ObexPacket(0x02, 50));   // a block nobody reads
    EXPECT_EQ(pClient->NextEvent(), UsdEvent1Receive);
    pClient.reset();
    EXPECT_TRUE(peer.SeesEnd());
    // The block that was never read is counted in the log as it is dropped.
    EXPECT_TRUE(LogHas("UsdIr   (7)::UsdIr::~Usd Recv Buf Queue not empty! 1 left"));
    EXPECT_FALSE(CIrdaPeer::ServiceReachable());
}

// Without sockets the transport looks at the switch: switched off it waits for the user, outside
// NT 5; a machine without the stack fails.
TEST_F(UsdIrTest, EnableWithoutIrdaSockets)
{
    // Stands for a missing switch value: it leads to ClearIrEnabled instead of a value being set.
    constexpr int NONE = -1;
    struct Case { const char* pszName; const char* pszFamily; int iStack; int iSwitch; HRESULT hr; Events aeEvents;
                  const char* pszLog; };
    // With the switch off, 9x and NT 4 still enable and then report SelfDisabled, while NT 5 fails
    // without reporting any event; without the stack every family fails.
    const Case aCases[] = {
        {"switched off", "9x", 1, 0, S_OK, {UsdEvent1Enabled, UsdEvent1SelfDisabled}, nullptr},
        {"switched off", "nt4", 1, 0, S_OK, {UsdEvent1Enabled, UsdEvent1SelfDisabled}, nullptr},
        {"switched off", "nt5", 1, 0, HR_API_FAILED, {},
         "UsdIr   (7)::UsdIr::IrInitChannel: NT 5 IrSock Not Available: WSAEAFNOSUPPORT"},
        {"no stack, switched on", "9x", 0, 1, HR_API_FAILED, {},
         "UsdIr   (7)::UsdIr::IrInitChannel: No IrSock support available: WSAEAFNOSUPPORT"},
        {"no stack, no switch", "nt4", 0, NONE, HR_API_FAILED, {},
         "UsdIr   (7)::UsdIr::IrInitChannel: No Ir support available, no IR control panel registry : "
         "WSAEAFNOSUPPORT"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(std::string(c.pszName) + ", " + c.pszFamily);
        SetWindowsFamily(c.pszFamily);
        SetIrdaStack(static_cast<DWORD>(c.iStack));
        if (c.iSwitch == NONE)
            ClearIrEnabled();
        else
            SetIrEnabled(static_cast<DWORD>(c.iSwitch));
        CUsdClient client;
        EXPECT_EQ(client.Enable(), c.hr);
        Events aeEvents;
        // Collects events until 100 ms pass with none, so a late event shows up in aeEvents rather
        // than in the next case.
        for (UsdEvent1 eEvent; (eEvent = client.NextEvent(100)) != UsdEvent1None;)
            aeEvents.push_back(eEvent);
        EXPECT_EQ(aeEvents, c.aeEvents);
        if (c.pszLog != nullptr) {
            EXPECT_TRUE(LogHas(c.pszLog));
        }
        EXPECT_FALSE(CIrdaPeer::ServiceReachable());
        EXPECT_EQ(client.Disable(), S_OK);
        EXPECT_EQ(client.NextEvent(), UsdEvent1Disabled);
    }
}

// Outside NT 5 the transport follows the switch by itself, but never during a connection.
TEST_F(UsdIrTest, TheMonitorFollowsTheInfraredSwitch)
{
    // The 9x family, so that the monitor runs and follows the switch.
    SetWindowsFamily("9x");
    SetIrEnabled(1);
    CUsdClient client;
    ASSERT_EQ(client.Enable(), S_OK);
    EXPECT_EQ(client.NextEvent(), UsdEvent1Enabled);

    SetIrEnabled(0);
    EXPECT_EQ(client.NextEvent(), UsdEvent1SelfDisabled);
    EXPECT_FALSE(CIrdaPeer::ServiceReachable());
    SetIrEnabled(1);
    EXPECT_EQ(client.NextEvent(), UsdEvent1SelfEnabled);
    {
        CIrdaPeer peer;
        EXPECT_EQ(client.NextEvent(), UsdEvent1Connect);
        SetIrEnabled(0);
        // Switched off during a connection, yet 200 ms pass without any event.
        EXPECT_EQ(client.NextEvent(200), UsdEvent1None) << "the switch is not looked at while connected";
        peer.Send(ObexPacket(0x80, 7));
        EXPECT_EQ(client.NextEvent(), UsdEvent1Receive);
        EXPECT_EQ(client.ReadBlock(), ObexPacket(0x80, 7));
    }
    // The peer closes at the end of the block above; only after that Disconnect does the monitor
    // act on the switch, which is still off.
    EXPECT_EQ(client.EventsUntil(UsdEvent1SelfDisabled), (Events{UsdEvent1Disconnect, UsdEvent1SelfDisabled}));
    EXPECT_EQ(client.Disable(), S_OK);
    EXPECT_EQ(client.NextEvent(), UsdEvent1Disabled);
}

TEST_F(UsdIrTest, ASecondEnableIsRefusedAndADisableWhileDisabledOnlyReportsIt)
{
    CUsdClient client;
    ASSERT_EQ(client.Enable(), S_OK);
    // Refused while already enabled, logged as an illegal state, and the first enable stays in
    // effect.
    EXPECT_EQ(client.Enable(), static_cast<HRESULT>(0x80041001));
    EXPECT_TRUE(LogHas("UsdIr   (7)::UsdIr::IrInitChannel Illegal State"));
    EXPECT_EQ(client.Disable(), S_OK);
    // A disable while disabled still succeeds and still reports Disabled, which makes two Disabled
    // events in total.
    EXPECT_EQ(client.Disable(), S_OK);
    EXPECT_EQ(client.EventsUntil(UsdEvent1Disabled), (Events{UsdEvent1Enabled, UsdEvent1Disabled}));
    EXPECT_EQ(client.NextEvent(), UsdEvent1Disabled);
    // The transport can be enabled again after a disable and goes on to accept peers.
    ASSERT_EQ(client.Enable(), S_OK) << "enabled again after a disable";
    EXPECT_EQ(client.NextEvent(), UsdEvent1Enabled);
    CIrdaPeer peer;
    EXPECT_EQ(client.NextEvent(), UsdEvent1Connect);
}

// The monitor runs outside NT 5 only, and only there does a disable wait the disable delay.
TEST_F(UsdIrTest, OnlyOutsideNt5DoesAMonitorRun)
{
    // nThreads is how many threads a single enable adds in that family.
    struct Case { const char* pszFamily; size_t nThreads; DWORD dwDisableDelay; };
    const Case aCases[] = {
        {"nt5", 1, 60000},   // a disable that waited it would not end this test
        {"9x", 2, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszFamily);
        SetWindowsFamily(c.pszFamily);
        SetOrv2001Value("DisableDelay", c.dwDisableDelay);
        // Each case starts once the threads of the previous client have ended, so the counts don't
        // overlap.
        ASSERT_TRUE(ThreadsBackTo(m_nThreads)) << "the threads of the case before are gone";
        CUsdClient client;
        // Counted after the client is constructed, so only the threads the enable starts are
        // compared.
        const size_t nBefore = Threads();
        ASSERT_EQ(client.Enable(), S_OK);
        EXPECT_EQ(Threads(), nBefore + c.nThreads) << "the listen thread, and the monitor outside NT 5";
        EXPECT_EQ(client.Disable(), S_OK);
        EXPECT_EQ(client.EventsUntil(UsdEvent1Disabled), (Events{UsdEvent1Enabled, UsdEvent1Disabled}));
    }
}
