// The OBEX worker over the real still-image path: the emulation OrvSti1.so beside the tests creates
// the tests' driver for the device, and the driver follows the script (StiScript): its transport,
// the appliance behind it and the results of its calls.
#include "obex/ObxThread.h"

#include <orv/platform/Com.h>
#include <orv/platform/Sync.h>

#include "ObxThreadTestSupport.h"
#include "StiScript.h"
#include "StiTestDevice.h"
#include "comserver/Sti.h"
#include "common/LastHr.h"
#include "obex/ObxClientResponse.h"
#include "transport/UsdEvent1.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

const WCHAR* const DEVICE = u"Image\\0000";

struct ReceivedObject {
    std::string strType;
    Bytes abyData;
};

// The raw writes among the device calls, the worker's event polls left out.
size_t WritesOtherThanPolls(const std::string& strCalls)
{
    size_t nWrites = 0;
    for (size_t i = strCalls.find("RawWrite"); i != std::string::npos; i = strCalls.find("RawWrite", i + 1))
        nWrites += strCalls.compare(i, 19, "RawWriteCommand(01 ") != 0;
    return nWrites;
}

} // namespace

class CObxThreadTest : public CObxWorkerTest {
protected:
    void SetUp() override
    {
        CObxWorkerTest::SetUp();
        StiTestRegisterDriver();
        StiTestWriteDevice("0000", "ttyS0");
    }
};

// The client's side of a whole session, as the broker plays it: the CONNECT answered with the
// Name it brought, every object taken, returned, re-armed for and answered with a small response.
TEST_F(CObxThreadTest, RunsAWholeSessionFromTheScriptedApplianceAndPostsItsEventsInOrder)
{
    // Starts the worker, enables it and consumes its OBEXEnabled, so the first event this loop
    // sees comes from the scripted appliance.
    StartEnabled();
    DWORD cbMaxPacket = 0;
    ASSERT_EQ(Command(EObxCommand::GetMaxOutBuf, 0, &cbMaxPacket), S_OK);
    // No command answer is set in this test, so 4096 is the emulation's default for code 2; the
    // CONNECT answer below carries it as 0x10 0x00.
    ASSERT_EQ(cbMaxPacket, 4096u);
    CObxClientResponse response(cbMaxPacket);

    // Distinct seeds keep the three objects' bytes apart, so a piece delivered into the wrong
    // object fails the comparison.
    const Bytes abySession = Pattern(16, 3);
    const Bytes abyPage = Pattern(1000, 5);
    const Bytes abyLast = Pattern(3000, 9);
    // A PUT without its final bit (0x02) that carries Name, Type, a Length of 1000 and the page's
    // first 250 body bytes; the other three quarters follow in their own packets.
    const Bytes abyPagePacket1 = Packet(0x02, Cat({Header(0x01, Utf16Be("page")), Header(0x42, Text("image/tiff")),
                                                   Length(1000), Body(Bytes(abyPage.begin(), abyPage.begin() + 250))}));
    // Copies cb bytes starting at iFrom; the casts keep the iterator arithmetic in the signed
    // difference type.
    const auto Part = [](const Bytes& aby, size_t iFrom, size_t cb) {
        const auto itFrom = aby.begin() + static_cast<std::ptrdiff_t>(iFrom);
        return Bytes(itFrom, itFrom + static_cast<std::ptrdiff_t>(cb));
    };
    // Armed before anything is queued, so the client's variables are in place when the first
    // object arrives.
    Arm();
    StiScript::QueuePeerEvent(UsdEvent1Connect);
    StiScript::QueuePeerRequest({Connect(Header(0x01, Utf16Be("Vellora")))});
    // The session header comes as one final PUT (0x82), so its OBEXRead follows with no progress
    // event.
    StiScript::QueuePeerRequest({Packet(0x82, Cat({Header(0x42, Text("Vellora")), Length(16), EndOfBody(abySession)}))});
    // The page's first packet comes in two blocks, its body cut in the middle.
    StiScript::QueuePeerRequest(
        {Part(abyPagePacket1, 0, 100), Part(abyPagePacket1, 100, abyPagePacket1.size() - 100)});
    StiScript::QueuePeerRequest({Packet(0x02, Body(Part(abyPage, 250, 250)))});
    StiScript::QueuePeerRequest({Packet(0x02, Body(Part(abyPage, 500, 250)))});
    StiScript::QueuePeerRequest({Packet(0x82, EndOfBody(Part(abyPage, 750, 250)))});
    StiScript::QueuePeerRequest({Packet(0x02, Cat({Header(0x42, Text("image/tiff")), Length(3000),
                                                   Body(Part(abyLast, 0, 2000))}))});
    // 0x81 after this is DISCONNECT, which the server itself answers SUCCESS; the Disconnect event
    // then ends the link.
    StiScript::QueuePeerRequest({Packet(0x82, EndOfBody(Part(abyLast, 2000, 1000)))});
    StiScript::QueuePeerRequest({Packet(0x81, {})});
    StiScript::QueuePeerEvent(UsdEvent1Disconnect);

    const Bytes abyAnswer = Pattern(8, 7);
    // Sends whatever the response builder currently holds, as the client does through WritePacket.
    const auto Answer = [&] {
        return Command(EObxCommand::WritePacket, 0, nullptr, Bytes(response.Packet().begin(), response.Packet().end()));
    };
    std::vector<ObxEvent1> aeEvents;
    std::vector<ReceivedObject> aObjects;
    // Stops when no event comes within the wait, so a missing event shows up as a short list
    // instead of a hang.
    for (ObxEvent1 eEvent = NextEvent(); eEvent != ObxEvent1::None; eEvent = NextEvent()) {
        aeEvents.push_back(eEvent);
        // The Name from the CONNECT is echoed back, and the client's own text goes out as header
        // 0x4A.
        if (eEvent == ObxEvent1::OBEXConnect) {
            const ObxConnectHeaders headers = m_pThread->Receiver().GetConnectHeaders();
            ASSERT_EQ(response.PutConnectHeaders(headers.awszName, u"PC Vellora SW"), S_OK);
            ASSERT_EQ(Answer(), S_OK);
        } else if (eEvent == ObxEvent1::OBEXRead) {
            // Copied out before DeleteClientBuffer below hands the buffer back.
            aObjects.push_back({TypeText(m_awszType), Bytes(m_pbyClientBuffer, m_pbyClientBuffer + m_cbClientBuffer)});
            EXPECT_EQ(m_dwHeaderLen, m_cbClientBuffer);
            EXPECT_EQ(m_pThread->Receiver().DeleteClientBuffer(m_pbyClientBuffer), S_OK);
            // Re-armed before the answer goes out, so the next PUT, which the appliance sends only
            // after that answer, finds fresh variables.
            Arm();
            const DWORD dwLength = static_cast<DWORD>(abyAnswer.size());
            // The 8-byte answer goes out as Length plus End-of-Body: 3 + 5 + 11 = 19 bytes, the
            // 0x13 expected below.
            ASSERT_EQ(response.PutObjectBufferAndHeaders(abyAnswer.data(), dwLength, nullptr, nullptr, &dwLength), S_OK);
            ASSERT_EQ(Answer(), S_OK);
        } else if (eEvent == ObxEvent1::LinkDisconnected) {
            break;
        }
    }
    // Disabling after the link is down must still post OBEXDisabled, so the worker is still
    // running at this point.
    ASSERT_EQ(Command(EObxCommand::Disable), S_OK);
    EXPECT_EQ(NextEvent(), ObxEvent1::OBEXDisabled);

    using E = ObxEvent1;
    // Three progress events come before the page's OBEXRead, one for each of its three non-final
    // packets; the last object's single non-final packet brings one more.
    const std::vector<ObxEvent1> aeExpected = {
        E::LinkConnected, E::OBEXConnect, E::OBEXWriteDone,    // CONNECT
        E::OBEXRead, E::OBEXWriteDone,                         // session header
        ObxEvent1Progress(3), ObxEvent1Progress(5), ObxEvent1Progress(8),
        E::OBEXRead, E::OBEXWriteDone,                         // page
        ObxEvent1Progress(7), E::OBEXRead, E::OBEXWriteDone,   // last object
        E::OBEXDisconnect, E::OBEXWriteDone, E::LinkDisconnected};
    EXPECT_EQ(aeEvents, aeExpected);
    // The last object's type is not checked, since its second packet carries no Type header.
    ASSERT_EQ(aObjects.size(), 3u);
    EXPECT_EQ(aObjects[0].strType, "Vellora");
    EXPECT_EQ(aObjects[0].abyData, abySession);
    EXPECT_EQ(aObjects[1].strType, "image/tiff");
    EXPECT_EQ(aObjects[1].abyData, abyPage);
    EXPECT_EQ(aObjects[2].abyData, abyLast);

    // The Name comes back as the client has it: up to its terminator.
    Bytes abyEchoedName = Utf16Be("Vellora");
    // Drops the two-byte UTF-16 terminator.
    abyEchoedName.resize(abyEchoedName.size() - 2);
    const Bytes abyObjectAnswer = Cat({{0xA0, 0x00, 0x13}, Length(8), EndOfBody(abyAnswer)});
    // 0x28 = 40 bytes: 7 for opcode, length, version 0x10, flags and the 0x1000 maximum, 17 for
    // the Name (3 + 14), and 16 for the 13-byte text (3 + 13). The three CONTINUEs for the page
    // and the one for the last object are the server's own; only the object answers came through
    // WritePacket.
    const std::vector<Bytes> aabyExpected = {
        Cat({{0xA0, 0x00, 0x28, 0x10, 0x00, 0x10, 0x00}, Header(0x01, abyEchoedName),
             Header(0x4A, Text("PC Vellora SW"))}),
        abyObjectAnswer, CONTINUE, CONTINUE, CONTINUE, abyObjectAnswer, CONTINUE, abyObjectAnswer, SUCCESS};
    std::vector<Bytes> aabyWritten = StiScript::Written();
    EXPECT_EQ(aabyWritten, aabyExpected);
    EXPECT_EQ(StiScript::CallingThreads(), 1u) << "the worker alone talks to the device";
}

TEST_F(CObxThreadTest, TurnsEachTransportEventIntoItsClientEvent)
{
    struct Case {
        const char* pszName;
        std::vector<LONG> alEvents;
        std::vector<ObxEvent1> aeExpected;
    };
    using E = ObxEvent1;
    // Each case queues its events behind one signal and expects exactly these client events, none
    // more.
    const Case aCases[] = {
        {"enabled", {UsdEvent1Enabled}, {E::OBEXEnabled}},
        {"connect", {UsdEvent1Connect}, {E::LinkConnected}},
        {"disconnect", {UsdEvent1Disconnect}, {E::LinkDisconnected}},
        {"disabled", {UsdEvent1Disabled}, {E::OBEXDisabled}},
        {"infrared on and off", {UsdEvent1SelfEnabled, UsdEvent1SelfDisabled}, {E::SelfEnabled, E::SelfDisabled}},
        {"an unknown event is skipped", {99, UsdEvent1Connect}, {E::LinkConnected}},
        // Both behind one signal: the poll went on after Stopped, so the Disabled that the
        // broker's disable timer waits for is not left in the transport.
        {"stopped, then disabled", {UsdEvent1Stopped, UsdEvent1Disabled}, {E::OBEXCanceled, E::OBEXDisabled}},
        {"a write done without a write of the server's own is the client's", {UsdEvent1TransmitComplete},
         {E::OBEXWriteDone}},
    };
    // One worker serves every case, so each case must leave nothing queued: Quiet checks that
    // before the next case starts.
    StartEnabled();
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        StiScript::QueueEvents(c.alEvents);
        EXPECT_EQ(NextEvents(c.aeExpected.size()), c.aeExpected);
        EXPECT_TRUE(Quiet());
    }
    // The event code 99 is logged but produces no client event.
    EXPECT_TRUE(LogHas("Obx_Thread--Obx1ThreadProc - Unexpected = 99"));
}

TEST_F(CObxThreadTest, AFailureEndsTheWorkerWithOBEXFailedAndLaterCommandsFailAtOnce)
{
    struct Case {
        const char* pszName;
        std::function<void()> fnCause;
        const char* pszLog;
    };
    const Case aCases[] = {
        {"the transport aborted", [] { StiScript::QueueEvents({UsdEvent1Aborted}); },
         "Obx_Thread--Obx1ThreadProc - Aborted"},
        {"the reserved event", [] { StiScript::QueueEvents({0}); }, "Obx_Thread--Obx1ThreadProc - Reserved"},
        {"the block cannot be read",
         [] {
             // The CONNECT block is signalled, but reading it fails, which ends the worker.
             StiScript::SetResult("RawReadData", E_FAIL);
             StiScript::QueueBlock(Connect());
         },
         "Obx1    (1)::ReadData - RawReadData Size Failed"},
        {"the events cannot be fetched",
         [] {
             // Event polls go out as raw command 01, so failing every raw command makes the next
             // fetch of events fail.
             StiScript::SetResult("RawWriteCommand", E_FAIL);
             StiScript::QueueEvents({UsdEvent1Connect});
         },
         "Obx_Thread--Obx1ThreadProc - GetEvent Failed"},
    };
    // Each case needs a fresh worker, since a failure ends the previous one; the abort in the
    // first round finds no worker and its result is ignored.
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        StiScript::Reset();
        m_pThread->AbortThread(END_TIMEOUT_MS);
        StartEnabled();
        c.fnCause();
        EXPECT_EQ(NextEvent(), ObxEvent1::OBEXFailed);
        EXPECT_TRUE(LogHas(c.pszLog));
        // After OBEXFailed, commands and Cancel fail at once instead of waiting for a worker that
        // is gone.
        EXPECT_EQ(Command(EObxCommand::Disable), ORVERR1_HR_NOT_INITIALIZED) << "no worker runs any more";
        EXPECT_EQ(m_pThread->Cancel(), ORVERR1_HR_NOT_INITIALIZED);
        EXPECT_TRUE(Quiet()) << "OBEXFailed is posted once";
        EXPECT_TRUE(OrvEventually([] { return StiScript::LiveObjects() == 0; })) << "the device was released";
    }
}

TEST_F(CObxThreadTest, CarriesOutEachCommandWithItsBlockAndAnswer)
{
    struct Case {
        const char* pszName;
        EObxCommand eCommand;
        DWORD dwValue;
        HRESULT hr;
        const char* pszCall;   // the device call it made
        DWORD dwAnswer;
    };
    // The block's first byte is the command code and its last four bytes hold the value in
    // little-endian order: 57600 = 0xE100 gives 00 E1 00 00, and the test command's 101 is the
    // code 65.
    const Case aCases[] = {
        {"disable", EObxCommand::Disable, 0, S_OK, "RawWriteCommand(0D 00 00 00 00 00 00 00)", 0},
        {"enable", EObxCommand::Enable, 0, S_OK, "RawWriteCommand(0A 00 00 00 00 00 00 00)", 0},
        {"largest block", EObxCommand::GetMaxOutBuf, 0, S_OK, "RawWriteCommand(02 00 00 00 00 00 00 00)", 1028},
        {"test command", EObxCommand::WriteUsdTestCommand, 101, S_OK, "RawWriteCommand(65 00 00 00 00 00 00 00)", 0},
        {"rate", EObxCommand::GetCommRate, 0, S_OK, "RawWriteCommand(04 00 00 00 00 00 00 00)", 115200},
        {"new rate", EObxCommand::SetCommRate, 57600, S_OK, "RawWriteCommand(05 00 00 00 00 E1 00 00)", 0},
        {"an unknown command is refused", static_cast<EObxCommand>(9), 0, E_INVALIDARG, nullptr, 0},
    };
    // Not enabled: only the command blocks are under test.
    ASSERT_EQ(Start(), S_OK);
    // Code 2 (largest block) is answered 1028, which sets it apart from the emulation's default.
    StiScript::SetCommandAnswer(2, 1028);
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        DWORD dwAnswer = 0;
        // Only calls made after this snapshot are searched, so an earlier identical block cannot
        // satisfy a case.
        const std::string strCallsBefore = StiScript::Calls();
        EXPECT_EQ(Command(c.eCommand, c.dwValue, &dwAnswer), c.hr);
        EXPECT_EQ(dwAnswer, c.dwAnswer);
        const std::string strCalls = StiScript::Calls();
        if (c.pszCall != nullptr)
            EXPECT_NE(strCalls.find(c.pszCall, strCallsBefore.size()), std::string::npos) << strCalls;
        else   // the worker's own event polls (code 1) may run at any time
            EXPECT_EQ(WritesOtherThanPolls(strCalls.substr(strCallsBefore.size())), 0u) << strCalls;
    }
    EXPECT_TRUE(LogHas("Obx_Thread--UsdCommandHandler - Unexpected = 9"));

    // A packet goes out with the raw data write, the device's refusal is the command's result
    // alone, and the device information comes as the emulation made it.
    EXPECT_EQ(Command(EObxCommand::WritePacket, 0, nullptr, {0xA0, 0x00, 0x03}), S_OK);
    // The packet is written through the raw data write, and nothing else was written before it.
    EXPECT_EQ(StiScript::Written(), std::vector<Bytes>{SUCCESS});
    // Keyed on the test command's code, so only this command fails while the worker's polls go on.
    StiScript::SetResult("Command 100", E_NOTIMPL);   // not the polls the worker may make meanwhile
    EXPECT_EQ(Command(EObxCommand::WriteUsdTestCommand, 100), E_NOTIMPL);
    StiScript::SetResult("Command 100", S_OK);
    void* pvInfo = nullptr;
    // The worker hands out a block that the caller owns and frees with CoTaskMemFree.
    ASSERT_EQ(Command(EObxCommand::GetDeviceInformation, 0, &pvInfo), S_OK);
    ASSERT_NE(pvInfo, nullptr);
    EXPECT_EQ(std::u16string(static_cast<STI_DEVICE_INFORMATIONW*>(pvInfo)->szDeviceInternalName), DEVICE);
    CoTaskMemFree(pvInfo);
    // The Disable and Enable from the first two cases were never fetched; they are still queued in
    // order, which shows the worker kept running after each command.
    EXPECT_EQ(NextEvents(2), (std::vector<ObxEvent1>{ObxEvent1::OBEXDisabled, ObxEvent1::OBEXEnabled}))
        << "the worker went on after each";
}

TEST_F(CObxThreadTest, CommandsFromTwoClientThreadsAreCarriedOutOneAtATime)
{
    ASSERT_EQ(Start(), S_OK);
    StiScript::SetCommandAnswer(2, 1028);
    // Each client checks every answer, so an answer delivered to the wrong thread's command fails
    // at once.
    const auto Client = [this](EObxCommand eCommand, DWORD dwExpected) {
        for (int i = 0; i < 200; ++i) {
            DWORD dwAnswer = 0;
            ASSERT_EQ(Command(eCommand, 0, &dwAnswer), S_OK);
            ASSERT_EQ(dwAnswer, dwExpected) << "each command got its own answer";
        }
    };
    std::thread rates(Client, EObxCommand::GetCommRate, 115200);
    std::thread blocks(Client, EObxCommand::GetMaxOutBuf, 1028);
    rates.join();
    blocks.join();
    const std::string strCalls = StiScript::Calls();
    size_t nBlocks = 0;
    for (size_t i = strCalls.find("RawWriteCommand("); i != std::string::npos;
         i = strCalls.find("RawWriteCommand(", i + 1))
        ++nBlocks;
    // Exactly 400 blocks means one per command of the two clients, 200 each; a block that was
    // repeated or lost would change the count.
    EXPECT_EQ(nBlocks, 400u);
    EXPECT_EQ(StiScript::CallingThreads(), 1u) << "the worker alone talks to the device";
}

TEST_F(CObxThreadTest, ACancelOutsideASessionIsPostedAtOnce)
{
    // A cancel before any worker exists fails instead of being kept for later.
    EXPECT_EQ(m_pThread->Cancel(), ORVERR1_HR_NOT_INITIALIZED) << "no worker yet";
    StartEnabled();
    // With no session open, the cancel is posted as OBEXCanceled straight away.
    ASSERT_EQ(m_pThread->Cancel(), S_OK);
    EXPECT_EQ(NextEvent(), ObxEvent1::OBEXCanceled);
}

// The client's cancel in a session answers every PUT that arrives after it with the cancel answer,
// also when it is asked for while the worker polls. Such a cancel used to wait for the end of the
// poll, and the PUTs that poll took were answered CONTINUE.
TEST_F(CObxThreadTest, EveryPutAfterTheCancelGetsTheCancelAnswer)
{
    struct Case { const char* pszName; bool bAsTheWorkerFetches; };
    const Case aCases[] = {
        {"asked while the worker waits", false},
        // Right before the worker fetches the event of the first PUT, which arrived after it.
        {"asked as the worker fetches its next event", true},
    };
    using E = ObxEvent1;
    StartEnabled();
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Opens a session: the CONNECT is answered SUCCESS, and its write done closes that
        // exchange.
        StiScript::QueuePeerRequest({Connect()});
        ASSERT_EQ(NextEvent(), E::OBEXConnect);
        ASSERT_EQ(Command(EObxCommand::WritePacket, 0, nullptr, SUCCESS), S_OK);
        ASSERT_EQ(NextEvent(), E::OBEXWriteDone);
        DWORD dwRate = 0;
        // This command completes only after the worker's poll is over, so the cancel below does
        // not overlap that poll.
        ASSERT_EQ(Command(EObxCommand::GetCommRate, 0, &dwRate), S_OK) << "the worker's poll has ended";
        Arm();
        const auto fnCancel = [this] { ASSERT_EQ(m_pThread->Cancel(), S_OK); };
        // The hook runs the cancel just as the worker takes its next event, which is the first
        // PUT's event.
        if (c.bAsTheWorkerFetches)
            StiScript::OnNextTakeEvent(fnCancel);
        else
            fnCancel();
        // Only writes made after this point are compared, so the CONNECT's SUCCESS is left out.
        const size_t nWritten = StiScript::Written().size();
        // A first PUT that announces 20 bytes and brings 10, then a second with the other 10; each
        // posts OBEXCanceled and is answered CANCELLED.
        StiScript::QueuePeerRequest({Packet(0x02, Cat({Length(20), Body(Pattern(10))}))});
        StiScript::QueuePeerRequest({Packet(0x02, Body(Pattern(10)))});
        EXPECT_EQ(NextEvents(2), (std::vector<ObxEvent1>{E::OBEXCanceled, E::OBEXCanceled}));
        const std::vector<Bytes> aabyWritten = StiScript::Written();
        EXPECT_EQ(std::vector<Bytes>(aabyWritten.begin() + static_cast<std::ptrdiff_t>(nWritten), aabyWritten.end()),
                  (std::vector<Bytes>{CANCELLED, CANCELLED}));
        // Ends the session, so the next case starts from a CONNECT again.
        StiScript::QueuePeerEvent(UsdEvent1Disconnect);
        EXPECT_EQ(NextEvent(), E::LinkDisconnected);
        EXPECT_TRUE(Quiet());
    }
}

TEST_F(CObxThreadTest, APartlyReceivedPacketDoesNotOutliveAStopADisableOrACancel)
{
    struct Case { const char* pszName; std::function<void()> fnCut; std::vector<ObxEvent1> aeEvents; };
    using E = ObxEvent1;
    // The packet's first bytes used to stay, and the next CONNECT went into it unanswered.
    const Case aCases[] = {
        {"the transport stopped", [] { StiScript::QueueEvents({UsdEvent1Stopped}); }, {E::OBEXCanceled}},
        {"disabled and enabled again",
         [this] {
             ASSERT_EQ(Command(EObxCommand::Disable), S_OK);
             ASSERT_EQ(Command(EObxCommand::Enable), S_OK);
         },
         {E::OBEXDisabled, E::OBEXEnabled}},
        {"a cancel outside a session", [this] { ASSERT_EQ(m_pThread->Cancel(), S_OK); }, {E::OBEXCanceled}},
    };
    StartEnabled();
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // A CONNECT opcode with only one of its two length bytes, so the packet stays incomplete.
        StiScript::QueueBlock({0x80, 0x00});
        // The test first waits until the worker has taken the block.
        ASSERT_TRUE(OrvEventually([] { return StiScript::NextBlockSize() == 0; })) << "the worker took the block";
        DWORD dwRate = 0;
        // A command round trip ensures the worker has handled the block before the cut.
        ASSERT_EQ(Command(EObxCommand::GetCommRate, 0, &dwRate), S_OK) << "and has handled it";
        c.fnCut();
        EXPECT_EQ(NextEvents(c.aeEvents.size()), c.aeEvents);
        // A complete CONNECT must now be parsed on its own; if the two stale bytes were still
        // held, it would never post OBEXConnect.
        StiScript::QueueBlock(Connect());
        EXPECT_EQ(NextEvent(), E::OBEXConnect);
        StiScript::QueueEvents({UsdEvent1Disconnect});
        EXPECT_EQ(NextEvent(), E::LinkDisconnected);
        EXPECT_TRUE(Quiet());
    }
}

TEST_F(CObxThreadTest, APacketThatStopsShortIsAnsweredOnceTheLinkWasSilentLongEnough)
{
    // Set before the start, so the worker drops a stalled packet after 50 ms of silence.
    m_pThread->Receiver().SetPacketInactivity(50);
    StartEnabled();
    // Its length field promises 200 bytes; 8 come.
    StiScript::QueueBlock(Cat({{0x02}, Be16(200), Length(50)}));
    EXPECT_TRUE(OrvEventually([] { return StiScript::Written() == std::vector<Bytes>{BAD_REQUEST}; }));
    EXPECT_TRUE(LogHas("Obx1    (1)::ReadData - Incomplete Packet Dropped After 50 ms - Failed"));
    // An ABORT (0xFF) after the drop starts a new packet; it posts OBEXCanceled and is answered
    // SUCCESS.
    StiScript::QueueBlock(Packet(0xFF, {}));
    EXPECT_EQ(NextEvent(), ObxEvent1::OBEXCanceled) << "the ABORT is taken as a packet of its own";
    EXPECT_EQ(StiScript::Written(), (std::vector<Bytes>{BAD_REQUEST, SUCCESS}));
    EXPECT_TRUE(Quiet());
}

TEST_F(CObxThreadTest, AWorkerThatGetsTheDeviceAfterItsStartTimedOutEndsAtOnce)
{
    // The lock stays held past the start's 50 ms but not past the 5000 ms lock timeout, so the
    // start times out while the worker goes on waiting for the device.
    StiScript::SetLockHeld(true);
    m_pThread->SetLockTimeout(5000);
    EXPECT_EQ(Start(50), ORVERR1_HR_API_FAILED);
    EXPECT_TRUE(LogHas("Obx1    (1)::BeginThread - WaitForSingleObject Failed = 258"));
    EXPECT_TRUE(LogHas("Obx1    (1)::BeginThread - Thread Hung - Terminate Process To Reset"));
    // The worker that timed out still counts, so a second start is refused.
    EXPECT_EQ(Start(), HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED)) << "the worker still runs";
    // Once it gets the device, the worker releases it again and ends without posting anything.
    StiScript::SetLockHeld(false);
    EXPECT_TRUE(OrvEventually([] { return StiScript::LiveObjects() == 0; })) << "it released the device again";
    EXPECT_TRUE(Quiet());
    // Once it has ended a new worker may start. It releases the device a moment before its end.
    ASSERT_TRUE(ThreadsBackToStart()) << "it ended";
    EXPECT_EQ(Start(), S_OK);
}

TEST_F(CObxThreadTest, AbortWhileTheWorkerWaitsEndsItWithinItsTimeout)
{
    StartEnabled();
    EXPECT_EQ(s_nModuleHolds, 1) << "the worker holds its module";
    // Ends a worker that is waiting with no session open, within END_TIMEOUT_MS.
    EXPECT_EQ(m_pThread->AbortThread(END_TIMEOUT_MS), S_OK);
    // Device and instance are both released before AbortThread returns.
    EXPECT_EQ(StiScript::LiveObjects(), 0) << "device and instance released before the worker ended";
    EXPECT_NE(StiScript::Calls().find("UnLockDevice()"), std::string::npos);
    EXPECT_EQ(s_nModuleHolds, 0);
    EXPECT_TRUE(Quiet()) << "a stop asked for posts no event";
    EXPECT_FALSE(LogHas("Obx_Thread--Obx1ThreadProc - Aborted During Open Session"));
    // A second abort finds no worker and fails at once.
    EXPECT_EQ(m_pThread->AbortThread(END_TIMEOUT_MS), ORVERR1_HR_NOT_INITIALIZED) << "no worker any more";
}

TEST_F(CObxThreadTest, AbortDuringASessionIsLoggedAndPostsNoFailure)
{
    StartEnabled();
    // The CONNECT opens a session, so the abort below falls inside it and is logged.
    StiScript::QueueBlock(Connect());
    ASSERT_EQ(NextEvent(), ObxEvent1::OBEXConnect);
    EXPECT_EQ(m_pThread->AbortThread(END_TIMEOUT_MS), S_OK);
    EXPECT_TRUE(LogHas("Obx_Thread--Obx1ThreadProc - Aborted During Open Session"));
    EXPECT_TRUE(Quiet());
}
