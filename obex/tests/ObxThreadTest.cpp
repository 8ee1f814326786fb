#include "obex/ObxThread.h"

#include <orv/platform/Com.h>
#include <orv/platform/Handle.h>
#include <orv/platform/Sync.h>

#include "ObxTestSupport.h"
#include "StiScript.h"
#include "comserver/Sti.h"
#include "common/LastHr.h"
#include "obex/ObxClientResponse.h"
#include "transport/UsdEvent1.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

constexpr const char* LOG_NAME = "Obx1    (1)";
constexpr DWORD START_TIMEOUT_MS = 5000;
constexpr DWORD END_TIMEOUT_MS = 5000;
const WCHAR* const DEVICE = u"Image\\0000";

using Clock = std::chrono::steady_clock;

size_t ThreadCount()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// Polls fnDone every few milliseconds for up to 5 seconds.
bool Eventually(const std::function<bool()>& fnDone)
{
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!fnDone()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The server's module count as the worker holds it.
std::atomic<long> g_nModuleHolds{0};
ULONG HoldModule()
{
    return static_cast<ULONG>(++g_nModuleHolds);
}
ULONG ReleaseModule()
{
    return static_cast<ULONG>(--g_nModuleHolds);
}

class CObxThreadTest : public CObxTest {
protected:
    void SetUp() override
    {
        CObxTest::SetUp();
        StiScript::Reset();
        g_nModuleHolds = 0;
        m_nThreadsBefore = ThreadCount();
        m_hClientEvent.Reset(CreateEvent(nullptr, FALSE, FALSE, nullptr));   // one signal per event
        ASSERT_TRUE(m_hClientEvent);
        ASSERT_EQ(m_pThread->Queue().Initialize(1, m_hClientEvent.Get(), 0), S_OK);
        ASSERT_EQ(m_pThread->CreateEvents(LOG_NAME), S_OK);
    }

    void TearDown() override
    {
        if (m_pThread)
            m_pThread->AbortThread(END_TIMEOUT_MS);
        m_pThread.reset();
        EXPECT_TRUE(Eventually([] { return StiScript::LiveObjects() == 0; })) << "device and instance released";
        EXPECT_TRUE(Eventually([this] { return ThreadCount() == m_nThreadsBefore; })) << "no thread left behind";
        EXPECT_EQ(g_nModuleHolds, 0);
        CObxTest::TearDown();
    }

    HRESULT Start(DWORD dwStartTimeoutMs = START_TIMEOUT_MS)
    {
        return m_pThread->BeginThread(LOG_NAME, DEVICE, dwStartTimeoutMs);
    }

    HRESULT Command(EObxCommand eCommand, DWORD dwValue = 0, void* pvAnswer = nullptr, const Bytes& abyPacket = {})
    {
        ObxCommandSlot slot;
        slot.dwCommand = static_cast<DWORD>(eCommand);
        slot.dwValue = eCommand == EObxCommand::WritePacket ? static_cast<DWORD>(abyPacket.size()) : dwValue;
        slot.pbyPacket = abyPacket.data();
        slot.pvAnswer = pvAnswer;
        return m_pThread->SyncThreadCommand("Test", slot);
    }

    // The next events the worker posts, as the client fetches them; fewer when they do not come
    // within 5 seconds.
    std::vector<ObxEvent1> NextEvents(size_t nEvents)
    {
        std::vector<ObxEvent1> aeEvents;
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (aeEvents.size() < nEvents) {
            ObxEvent1 eEvent = ObxEvent1::None;
            EXPECT_EQ(m_pThread->Queue().Remove(&eEvent), S_OK);
            if (eEvent != ObxEvent1::None) {
                aeEvents.push_back(eEvent);
                continue;
            }
            const auto msLeft = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (msLeft.count() <= 0 ||
                WaitForSingleObject(m_hClientEvent.Get(), static_cast<DWORD>(msLeft.count())) != WAIT_OBJECT_0)
                break;
        }
        return aeEvents;
    }

    ObxEvent1 NextEvent()
    {
        const std::vector<ObxEvent1> aeEvents = NextEvents(1);
        return aeEvents.empty() ? ObxEvent1::None : aeEvents[0];
    }

    // Nothing more is posted within a short while.
    bool Quiet()
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(50);
        for (;;) {
            ObxEvent1 eEvent = ObxEvent1::None;
            if (m_pThread->Queue().Remove(&eEvent) != S_OK || eEvent != ObxEvent1::None)
                return false;
            const auto msLeft = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (msLeft.count() <= 0)
                return true;
            WaitForSingleObject(m_hClientEvent.Get(), static_cast<DWORD>(msLeft.count()));
        }
    }

    void StartEnabled()
    {
        ASSERT_EQ(Start(), S_OK);
        ASSERT_EQ(Command(EObxCommand::Enable), S_OK);
        ASSERT_EQ(NextEvent(), ObxEvent1::OBEXEnabled);
    }

    // The client's variables for the next object, in buffer mode.
    void Arm()
    {
        ObxObjectSetup setup;
        setup.eMode = EObxObjectMode::Buffer;
        setup.ppbyClientBuffer = &m_pbyClientBuffer;
        setup.pdwClientBuffer = &m_cbClientBuffer;
        setup.pwszHeaderName = m_awszName;
        setup.pwszHeaderType = m_awszType;
        setup.pdwHeaderLen = &m_dwHeaderLen;
        m_pThread->Receiver().SetupObject(setup);
    }

    size_t m_nThreadsBefore = 0;
    CUniqueHandle m_hClientEvent;
    std::shared_ptr<CObxThread> m_pThread = std::make_shared<CObxThread>(ObxModuleHold{&HoldModule, &ReleaseModule});

    BYTE* m_pbyClientBuffer = nullptr;
    DWORD m_cbClientBuffer = 0;
    WCHAR m_awszName[OBX_CLIENT_TEXT_UNITS] = {};
    WCHAR m_awszType[OBX_CLIENT_TEXT_UNITS] = {};
    DWORD m_dwHeaderLen = 0;
};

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

// The client's side of a whole session, as the broker plays it: the CONNECT answered with the
// Name it brought, every object taken, returned, re-armed for and answered with a small response.
TEST_F(CObxThreadTest, RunsAWholeSessionFromTheScriptedApplianceAndPostsItsEventsInOrder)
{
    StartEnabled();
    DWORD cbMaxPacket = 0;
    ASSERT_EQ(Command(EObxCommand::GetMaxOutBuf, 0, &cbMaxPacket), S_OK);
    ASSERT_EQ(cbMaxPacket, 4096u);
    CObxClientResponse response(cbMaxPacket);

    const Bytes abySession = Pattern(16, 3);
    const Bytes abyPage = Pattern(1000, 5);
    const Bytes abyLast = Pattern(3000, 9);
    const Bytes abyPagePacket1 = Packet(0x02, Cat({Header(0x01, Utf16Be("page")), Header(0x42, Text("image/tiff")),
                                                   Length(1000), Body(Bytes(abyPage.begin(), abyPage.begin() + 250))}));
    const auto Part = [](const Bytes& aby, size_t iFrom, size_t cb) {
        const auto itFrom = aby.begin() + static_cast<std::ptrdiff_t>(iFrom);
        return Bytes(itFrom, itFrom + static_cast<std::ptrdiff_t>(cb));
    };
    Arm();
    StiScript::QueuePeerEvent(UsdEvent1Connect);
    StiScript::QueuePeerRequest({Connect(Header(0x01, Utf16Be("Vellora")))});
    StiScript::QueuePeerRequest({Packet(0x82, Cat({Header(0x42, Text("Vellora")), Length(16), EndOfBody(abySession)}))});
    // The page's first packet comes in two blocks, its body cut in the middle.
    StiScript::QueuePeerRequest(
        {Part(abyPagePacket1, 0, 100), Part(abyPagePacket1, 100, abyPagePacket1.size() - 100)});
    StiScript::QueuePeerRequest({Packet(0x02, Body(Part(abyPage, 250, 250)))});
    StiScript::QueuePeerRequest({Packet(0x02, Body(Part(abyPage, 500, 250)))});
    StiScript::QueuePeerRequest({Packet(0x82, EndOfBody(Part(abyPage, 750, 250)))});
    StiScript::QueuePeerRequest({Packet(0x02, Cat({Header(0x42, Text("image/tiff")), Length(3000),
                                                   Body(Part(abyLast, 0, 2000))}))});
    StiScript::QueuePeerRequest({Packet(0x82, EndOfBody(Part(abyLast, 2000, 1000)))});
    StiScript::QueuePeerRequest({Packet(0x81, {})});
    StiScript::QueuePeerEvent(UsdEvent1Disconnect);

    const Bytes abyAnswer = Pattern(8, 7);
    const auto Answer = [&] {
        return Command(EObxCommand::WritePacket, 0, nullptr, Bytes(response.Packet().begin(), response.Packet().end()));
    };
    std::vector<ObxEvent1> aeEvents;
    std::vector<ReceivedObject> aObjects;
    for (ObxEvent1 eEvent = NextEvent(); eEvent != ObxEvent1::None; eEvent = NextEvent()) {
        aeEvents.push_back(eEvent);
        if (eEvent == ObxEvent1::OBEXConnect) {
            const ObxConnectHeaders headers = m_pThread->Receiver().GetConnectHeaders();
            ASSERT_EQ(response.PutConnectHeaders(headers.awszName, u"PC Vellora SW"), S_OK);
            ASSERT_EQ(Answer(), S_OK);
        } else if (eEvent == ObxEvent1::OBEXRead) {
            aObjects.push_back({TypeText(m_awszType), Bytes(m_pbyClientBuffer, m_pbyClientBuffer + m_cbClientBuffer)});
            EXPECT_EQ(m_dwHeaderLen, m_cbClientBuffer);
            EXPECT_EQ(m_pThread->Receiver().DeleteClientBuffer(m_pbyClientBuffer), S_OK);
            Arm();
            const DWORD dwLength = static_cast<DWORD>(abyAnswer.size());
            ASSERT_EQ(response.PutObjectBufferAndHeaders(abyAnswer.data(), dwLength, nullptr, nullptr, &dwLength), S_OK);
            ASSERT_EQ(Answer(), S_OK);
        } else if (eEvent == ObxEvent1::LinkDisconnected) {
            break;
        }
    }
    ASSERT_EQ(Command(EObxCommand::Disable), S_OK);
    EXPECT_EQ(NextEvent(), ObxEvent1::OBEXDisabled);

    using E = ObxEvent1;
    const std::vector<ObxEvent1> aeExpected = {
        E::LinkConnected, E::OBEXConnect, E::OBEXWriteDone,    // CONNECT
        E::OBEXRead, E::OBEXWriteDone,                         // session header
        ObxEvent1Progress(3), ObxEvent1Progress(5), ObxEvent1Progress(8),
        E::OBEXRead, E::OBEXWriteDone,                         // page
        ObxEvent1Progress(7), E::OBEXRead, E::OBEXWriteDone,   // last object
        E::OBEXDisconnect, E::OBEXWriteDone, E::LinkDisconnected};
    EXPECT_EQ(aeEvents, aeExpected);
    ASSERT_EQ(aObjects.size(), 3u);
    EXPECT_EQ(aObjects[0].strType, "Vellora");
    EXPECT_EQ(aObjects[0].abyData, abySession);
    EXPECT_EQ(aObjects[1].strType, "image/tiff");
    EXPECT_EQ(aObjects[1].abyData, abyPage);
    EXPECT_EQ(aObjects[2].abyData, abyLast);

    // The Name comes back as the client has it: up to its terminator.
    Bytes abyEchoedName = Utf16Be("Vellora");
    abyEchoedName.resize(abyEchoedName.size() - 2);
    const Bytes abyObjectAnswer = Cat({{0xA0, 0x00, 0x13}, Length(8), EndOfBody(abyAnswer)});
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
    StartEnabled();
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        StiScript::QueueEvents(c.alEvents);
        EXPECT_EQ(NextEvents(c.aeExpected.size()), c.aeExpected);
        EXPECT_TRUE(Quiet());
    }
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
             StiScript::SetResult("RawReadData", E_FAIL);
             StiScript::QueueBlock(Connect());
         },
         "Obx1    (1)::ReadData - RawReadData Size Failed"},
        {"the events cannot be fetched",
         [] {
             StiScript::SetResult("RawWriteCommand", E_FAIL);
             StiScript::QueueEvents({UsdEvent1Connect});
         },
         "Obx_Thread--Obx1ThreadProc - GetEvent Failed"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        StiScript::Reset();
        m_pThread->AbortThread(END_TIMEOUT_MS);
        StartEnabled();
        c.fnCause();
        EXPECT_EQ(NextEvent(), ObxEvent1::OBEXFailed);
        EXPECT_TRUE(LogHas(c.pszLog));
        EXPECT_EQ(Command(EObxCommand::Disable), ORVERR1_HR_NOT_INITIALIZED) << "no worker runs any more";
        EXPECT_EQ(m_pThread->Cancel(), ORVERR1_HR_NOT_INITIALIZED);
        EXPECT_TRUE(Quiet()) << "OBEXFailed is posted once";
        EXPECT_TRUE(Eventually([] { return StiScript::LiveObjects() == 0; })) << "the device was released";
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
    const Case aCases[] = {
        {"disable", EObxCommand::Disable, 0, S_OK, "RawWriteCommand(0D 00 00 00 00 00 00 00)", 0},
        {"enable", EObxCommand::Enable, 0, S_OK, "RawWriteCommand(0A 00 00 00 00 00 00 00)", 0},
        {"largest block", EObxCommand::GetMaxOutBuf, 0, S_OK, "RawWriteCommand(02 00 00 00 00 00 00 00)", 1028},
        {"test command", EObxCommand::WriteUsdTestCommand, 101, S_OK, "RawWriteCommand(65 00 00 00 00 00 00 00)", 0},
        {"rate", EObxCommand::GetCommRate, 0, S_OK, "RawWriteCommand(04 00 00 00 00 00 00 00)", 115200},
        {"new rate", EObxCommand::SetCommRate, 57600, S_OK, "RawWriteCommand(05 00 00 00 00 E1 00 00)", 0},
        {"an unknown command is refused", static_cast<EObxCommand>(9), 0, E_INVALIDARG, nullptr, 0},
    };
    ASSERT_EQ(Start(), S_OK);
    StiScript::SetCommandAnswer(2, 1028);
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        DWORD dwAnswer = 0;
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
    EXPECT_EQ(StiScript::Written(), std::vector<Bytes>{SUCCESS});
    StiScript::SetResult("Command 100", E_NOTIMPL);   // not the polls the worker may make meanwhile
    EXPECT_EQ(Command(EObxCommand::WriteUsdTestCommand, 100), E_NOTIMPL);
    StiScript::SetResult("Command 100", S_OK);
    void* pvInfo = nullptr;
    ASSERT_EQ(Command(EObxCommand::GetDeviceInformation, 0, &pvInfo), S_OK);
    ASSERT_NE(pvInfo, nullptr);
    EXPECT_EQ(std::u16string(static_cast<STI_DEVICE_INFORMATIONW*>(pvInfo)->szDeviceInternalName), DEVICE);
    CoTaskMemFree(pvInfo);
    EXPECT_EQ(NextEvents(2), (std::vector<ObxEvent1>{ObxEvent1::OBEXDisabled, ObxEvent1::OBEXEnabled}))
        << "the worker went on after each";
}

TEST_F(CObxThreadTest, CommandsFromTwoClientThreadsAreCarriedOutOneAtATime)
{
    ASSERT_EQ(Start(), S_OK);
    StiScript::SetCommandAnswer(2, 1028);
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
    EXPECT_EQ(nBlocks, 400u);
    EXPECT_EQ(StiScript::CallingThreads(), 1u) << "the worker alone talks to the device";
}

TEST_F(CObxThreadTest, ACancelOutsideASessionIsPostedAtOnce)
{
    EXPECT_EQ(m_pThread->Cancel(), ORVERR1_HR_NOT_INITIALIZED) << "no worker yet";
    StartEnabled();
    ASSERT_EQ(m_pThread->Cancel(), S_OK);
    EXPECT_EQ(NextEvent(), ObxEvent1::OBEXCanceled);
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
        StiScript::QueueBlock({0x80, 0x00});
        ASSERT_TRUE(Eventually([] { return StiScript::NextBlockSize() == 0; })) << "the worker took the block";
        DWORD dwRate = 0;
        ASSERT_EQ(Command(EObxCommand::GetCommRate, 0, &dwRate), S_OK) << "and has handled it";
        c.fnCut();
        EXPECT_EQ(NextEvents(c.aeEvents.size()), c.aeEvents);
        StiScript::QueueBlock(Connect());
        EXPECT_EQ(NextEvent(), E::OBEXConnect);
        StiScript::QueueEvents({UsdEvent1Disconnect});
        EXPECT_EQ(NextEvent(), E::LinkDisconnected);
        EXPECT_TRUE(Quiet());
    }
}

TEST_F(CObxThreadTest, APacketThatStopsShortIsAnsweredOnceTheLinkWasSilentLongEnough)
{
    m_pThread->Receiver().SetPacketInactivity(50);
    StartEnabled();
    // Its length field promises 200 bytes; 8 come.
    StiScript::QueueBlock(Cat({{0x02}, Be16(200), Length(50)}));
    EXPECT_TRUE(Eventually([] { return StiScript::Written() == std::vector<Bytes>{BAD_REQUEST}; }));
    EXPECT_TRUE(LogHas("Obx1    (1)::ReadData - Incomplete Packet Dropped After 50 ms - Failed"));
    StiScript::QueueBlock(Packet(0xFF, {}));
    EXPECT_EQ(NextEvent(), ObxEvent1::OBEXCanceled) << "the ABORT is taken as a packet of its own";
    EXPECT_EQ(StiScript::Written(), (std::vector<Bytes>{BAD_REQUEST, SUCCESS}));
    EXPECT_TRUE(Quiet());
}

TEST_F(CObxThreadTest, AStartThatFailsPostsNothingAndLeavesNoWorker)
{
    struct Case {
        const char* pszName;
        std::function<void()> fnCause;
        DWORD dwLockTimeoutMs;
        const char* pszLog;
    };
    const Case aCases[] = {
        {"the device is unknown", [] { StiScript::SetResult("CreateDevice", E_INVALIDARG); }, 5000,
         "Obx_Thread::ObxInitSti - ppStiCli1->CreateDevice Failed = 80070057h"},
        {"no emulation", [] { StiScript::SetResult("StiCreateInstance", E_FAIL); }, 5000,
         "Obx_Thread::ObxInitSti - ppStiCli1->CreateInstance Failed = 80004005h"},
        // A device locked elsewhere fails the start once the lock's own timeout has passed,
        // instead of leaving the worker waiting for it for ever.
        {"the device stays locked", [] { StiScript::SetLockHeld(true); }, 100,
         "Obx_Thread::ObxInitSti - ppStiCli1->LockDevice Failed = 800705B4h"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        StiScript::Reset();
        c.fnCause();
        m_pThread->SetLockTimeout(c.dwLockTimeoutMs);
        const auto start = Clock::now();
        EXPECT_EQ(Start(), ORVERR1_HR_API_FAILED);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(START_TIMEOUT_MS)) << "the failure is known at once";
        EXPECT_TRUE(LogHas(c.pszLog));
        EXPECT_TRUE(Quiet()) << "no event";
        EXPECT_EQ(Command(EObxCommand::Enable), ORVERR1_HR_NOT_INITIALIZED);
        EXPECT_TRUE(Eventually([] { return StiScript::LiveObjects() == 0; }));
    }
}

TEST_F(CObxThreadTest, AWorkerThatGetsTheDeviceAfterItsStartTimedOutEndsAtOnce)
{
    StiScript::SetLockHeld(true);
    m_pThread->SetLockTimeout(5000);
    EXPECT_EQ(Start(50), ORVERR1_HR_API_FAILED);
    EXPECT_TRUE(LogHas("Obx1    (1)::BeginThread - WaitForSingleObject Failed = 258"));
    EXPECT_TRUE(LogHas("Obx1    (1)::BeginThread - Thread Hung - Terminate Process To Reset"));
    EXPECT_EQ(Start(), HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED)) << "the worker still runs";
    StiScript::SetLockHeld(false);
    EXPECT_TRUE(Eventually([] { return StiScript::LiveObjects() == 0; })) << "it released the device again";
    EXPECT_TRUE(Quiet());
    // Once it has ended a new worker may start.
    EXPECT_EQ(Start(), S_OK);
}

TEST_F(CObxThreadTest, AbortWhileTheWorkerWaitsEndsItWithinItsTimeout)
{
    StartEnabled();
    EXPECT_EQ(g_nModuleHolds, 1) << "the worker holds its module";
    const auto start = Clock::now();
    EXPECT_EQ(m_pThread->AbortThread(END_TIMEOUT_MS), S_OK);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(END_TIMEOUT_MS));
    EXPECT_EQ(StiScript::LiveObjects(), 0) << "device and instance released before the worker ended";
    EXPECT_NE(StiScript::Calls().find("UnLockDevice()"), std::string::npos);
    EXPECT_EQ(g_nModuleHolds, 0);
    EXPECT_TRUE(Quiet()) << "a stop asked for posts no event";
    EXPECT_FALSE(LogHas("Obx_Thread--Obx1ThreadProc - Aborted During Open Session"));
    EXPECT_EQ(m_pThread->AbortThread(END_TIMEOUT_MS), ORVERR1_HR_NOT_INITIALIZED) << "no worker any more";
}

TEST_F(CObxThreadTest, AbortDuringASessionIsLoggedAndPostsNoFailure)
{
    StartEnabled();
    StiScript::QueueBlock(Connect());
    ASSERT_EQ(NextEvent(), ObxEvent1::OBEXConnect);
    EXPECT_EQ(m_pThread->AbortThread(END_TIMEOUT_MS), S_OK);
    EXPECT_TRUE(LogHas("Obx_Thread--Obx1ThreadProc - Aborted During Open Session"));
    EXPECT_TRUE(Quiet());
}

// The worker is stuck in the device longer than the end timeout: the abort gives up in time, and
// the worker, still using its object, the queue and the packet layer, keeps them alive until it
// ends by itself.
TEST_F(CObxThreadTest, AnAbortThatTimesOutReturnsAndTheWorkerFreesItsObjectWhenItEnds)
{
    StiScript::SetLockHeld(true);
    m_pThread->SetLockTimeout(300);
    EXPECT_EQ(Start(20), ORVERR1_HR_API_FAILED);
    const auto start = Clock::now();
    EXPECT_EQ(m_pThread->AbortThread(20), ORVERR1_HR_API_FAILED);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_TRUE(LogHas("Obx1    (1)::AbortThread - WaitForSingleObject Failed = 258"));
    const std::weak_ptr<CObxThread> pWeak = m_pThread;
    m_pThread.reset();   // the server object goes
    EXPECT_EQ(g_nModuleHolds, 1) << "the module stays while the worker runs";
    EXPECT_TRUE(Eventually([&] { return pWeak.expired() && g_nModuleHolds == 0; }));
}
