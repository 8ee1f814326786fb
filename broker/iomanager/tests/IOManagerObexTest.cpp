// The port state machine with the real OBEX server, over the still-image tests' scripted
// transport and appliance: the server announces its events by broadcast, and the test's main
// window handles them, the state machine's posts and its timers as the broker's would.
#include "broker/iomanager/IOManager.h"

#include <orv/platform/Com.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Window.h>

#include "broker/tests/IOManagerTestSupport.h"
#include "broker/BrokerResource.h"
#include "StiScript.h"
#include "StiTestDevice.h"
#include "transport/UsdEvent1.h"

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The appliance's side of OBEX, byte by byte.
Bytes Be16(size_t u)
{
    return {static_cast<BYTE>(u >> 8), static_cast<BYTE>(u)};
}

Bytes Be32(size_t u)
{
    return {static_cast<BYTE>(u >> 24), static_cast<BYTE>(u >> 16), static_cast<BYTE>(u >> 8), static_cast<BYTE>(u)};
}

Bytes Cat(std::initializer_list<Bytes> aParts)
{
    Bytes aby;
    for (const Bytes& part : aParts)
        aby.insert(aby.end(), part.begin(), part.end());
    return aby;
}

// A header of bytes or text: its id and a 16-bit length that counts these 3 bytes.
Bytes Header(BYTE byId, const Bytes& value)
{
    return Cat({{byId}, Be16(3 + value.size()), value});
}

Bytes Packet(BYTE byOpcode, const Bytes& headers)
{
    return Cat({{byOpcode}, Be16(3 + headers.size()), headers});
}

const Bytes CONNECT_REQUEST = {0x80, 0x00, 0x10, 0x10, 0x00, 0x10, 0x00,   // version, flags, 4096 bytes
                               0x01, 0x00, 0x09, 0x00, 'S', 0x00, '1', 0x00, 0x00};   // Name "S1"
const Bytes CONNECT_ANSWER = {0xA0, 0x00, 0x1E, 0x10, 0x00, 0x04, 0x04, 0x01, 0x00, 0x07, 0x00, 'S', 0x00, '1',
                              0x4A, 0x00, 0x10, 'P', 'C', ' ', 'V', 'e', 'l', 'l', 'o', 'r', 'a', ' ', 'S', 'W'};
const Bytes DISCONNECT_REQUEST = {0x81, 0x00, 0x03};
const Bytes CONTINUE = {0x90, 0x00, 0x03};
const Bytes SUCCESS = {0xA0, 0x00, 0x03};
const Bytes CANCELLED = {0xFF, 0x00, 0x03};
const Bytes NO_RESPONSE_ANSWER = {0xA0, 0x00, 0x08, 0xC3, 0x00, 0x00, 0x00, 0x00};
constexpr size_t BODY_PER_PACKET = 1000;   // within the serial link's 1028-byte blocks

// An object in PUT packets: Type and Length in the first, the body over as many as it needs, the
// last one final.
std::vector<Bytes> PutRequests(const std::string& strType, const Bytes& abyObject)
{
    std::vector<Bytes> aabyPackets;
    Bytes abyHeaders = Cat({Header(0x42, Bytes(strType.begin(), strType.end())), {0xC3}, Be32(abyObject.size())});
    size_t iBody = 0;
    for (;;) {
        const size_t cbBody = std::min(BODY_PER_PACKET, abyObject.size() - iBody);
        const Bytes abyBody(abyObject.begin() + static_cast<long>(iBody),
                            abyObject.begin() + static_cast<long>(iBody + cbBody));
        iBody += cbBody;
        const bool bFinal = iBody == abyObject.size();
        abyHeaders = Cat({abyHeaders, Header(bFinal ? 0x49 : 0x48, abyBody)});
        aabyPackets.push_back(Packet(bFinal ? 0x82 : 0x02, abyHeaders));
        if (bFinal)
            return aabyPackets;
        abyHeaders.clear();
    }
}

// The broker's answer to a final PUT: the Length of its response and the response as End-of-Body.
Bytes ObjectAnswer(const Bytes& abyResponse)
{
    return Cat({{0xA0}, Be16(3 + 5 + 3 + abyResponse.size()), {0xC3}, Be32(abyResponse.size()),
                Header(0x49, abyResponse)});
}

// What the appliance sends for a whole session, what it is answered, and what the plug-in is called
// with.
struct ApplianceSession {
    std::vector<Bytes> aabyRequests;
    std::vector<Bytes> aabyAnswers;
    Lines aJournal;
};

void AddObject(ApplianceSession& session, const std::string& strType, const Bytes& abyObject, const Bytes& abyResponse)
{
    const std::vector<Bytes> aabyPackets = PutRequests(strType, abyObject);
    session.aabyRequests.insert(session.aabyRequests.end(), aabyPackets.begin(), aabyPackets.end());
    session.aabyAnswers.insert(session.aabyAnswers.end(), aabyPackets.size() - 1, CONTINUE);
    session.aabyAnswers.push_back(ObjectAnswer(abyResponse));
}

// One document of the pages, sent whole; the pages go over several packets each.
ApplianceSession WellFormedSession(const std::vector<Bytes>& aPages)
{
    DWORD cbDocument = 0;
    for (const Bytes& abyPage : aPages)
        cbDocument += static_cast<DWORD>(abyPage.size());
    ApplianceSession session;
    session.aabyRequests.push_back(CONNECT_REQUEST);
    session.aabyAnswers.push_back(CONNECT_ANSWER);
    AddObject(session, HEADER_TYPE, SessionHeader(1, static_cast<unsigned>(aPages.size())), SESSION_ACCEPTED);
    AddObject(session, HEADER_TYPE, DocumentHeader(1, cbDocument, static_cast<unsigned>(aPages.size())),
              DOCUMENT_ACCEPTED);
    session.aJournal = {"Init size=944 parent=0 language=04B00409 panel=0", "BeginSession size=520 documents=1",
                        "BeginDocument size=1044 pages=" + std::to_string(aPages.size()) +
                            " bytes=" + std::to_string(cbDocument) + " name=Kesta.TIF"};
    for (size_t i = 0; i < aPages.size(); ++i) {
        AddObject(session, HEADER_TYPE, PageHeader(static_cast<unsigned>(i + 1)), PAGE_ACCEPTED);
        AddObject(session, PAGE_TYPE, aPages[i], PAGE_ACCEPTED);
        session.aJournal.push_back("AddPage size=536 bytes=" + std::to_string(aPages[i].size()) +
                                   " format=1 data=" + Hex(aPages[i]));
    }
    session.aabyRequests.push_back(DISCONNECT_REQUEST);
    session.aabyAnswers.push_back(SUCCESS);
    session.aJournal.insert(session.aJournal.end(),
                            {"EndDocument status=00000000", "EndSession status=00000000", "Uninit"});
    return session;
}

class CIOManagerObexTest : public CIOManagerTest {
protected:
    void SetUp() override
    {
        CIOManagerTest::SetUp();
        StiScript::Reset();
        RegisterServer(ProgramFolder() + "/OrvObx1.so");
        StiTestRegisterDriver();
        StiTestWriteDevice("0003", "ttyS0");
        StiScript::SetCommandAnswer(2, 1028);   // the serial link's largest block
    }
    void TearDown() override
    {
        m_pManager.reset();
        CoFreeUnusedLibraries();
        EXPECT_EQ(StiScript::LiveObjects(), 0) << "the server and its device were released";
        CIOManagerTest::TearDown();
    }

    // The port listening and the appliance's link up.
    void StartConnected()
    {
        Create();
        ASSERT_EQ(Initialize(), S_OK);
        ASSERT_TRUE(PumpUntilSettled(P::Enabled));
        ConnectLink();
    }

    void ConnectLink()
    {
        StiScript::QueuePeerEvent(UsdEvent1Connect);
        ASSERT_TRUE(PumpUntil([&] { return State() == P::Connected; }));
    }

    // Sends the requests; each is answered before the appliance sends the next.
    void Send(const std::vector<Bytes>& aabyRequests)
    {
        for (const Bytes& abyRequest : aabyRequests)
            StiScript::QueuePeerRequest({abyRequest});
    }

    // The answers written since nFrom.
    static std::vector<Bytes> WrittenSince(size_t nFrom)
    {
        const std::vector<Bytes> aabyWritten = StiScript::Written();
        return std::vector<Bytes>(aabyWritten.begin() + static_cast<long>(std::min(nFrom, aabyWritten.size())),
                                  aabyWritten.end());
    }

    // A whole session, a document of three pages, received to the byte.
    void ExpectWellFormedSessionReceived()
    {
        const ApplianceSession session = WellFormedSession(AppliancePages(3));
        ClearJournal();
        const size_t nWritten = StiScript::Written().size();
        Send(session.aabyRequests);
        EXPECT_TRUE(PumpUntil([&] {
            return Journal().size() == session.aJournal.size() &&
                   WrittenSince(nWritten).size() == session.aabyAnswers.size();
        }));
        EXPECT_EQ(Journal(), session.aJournal);
        EXPECT_EQ(WrittenSince(nWritten), session.aabyAnswers);
        EXPECT_EQ(State(), P::Connected);
    }

    // Pumps until the port reaches eState with no transition running.
    bool PumpUntilSettled(PortState eState)
    {
        return PumpUntil([&] { return State() == eState && Wanted() == PortDesiredState::None; });
    }

    // The states the port went through, as the main window saw them after each message.
    std::vector<PortState> m_aeSeen;

    void RecordStates()
    {
        const orvtest::FnHandler fnMain = m_pMain->Recorder().fnHandler;
        m_pMain->Recorder().fnHandler = [this, fnMain](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
            const LRESULT lResult = fnMain(hWnd, uMsg, wParam, lParam);
            if (m_pManager && (m_aeSeen.empty() || m_aeSeen.back() != State()))
                m_aeSeen.push_back(State());
            return lResult;
        };
    }
};

} // namespace

TEST_F(CIOManagerObexTest, GoesFromUnconfiguredToConnectedAndBackWithTheRealServer)
{
    RecordStates();
    Create();
    ASSERT_EQ(Initialize(), S_OK);
    m_aeSeen.push_back(State());
    ASSERT_TRUE(PumpUntilSettled(P::Enabled));
    EXPECT_EQ(OnlineState(), 1u) << "the device is operational";

    StiScript::QueuePeerEvent(UsdEvent1Connect);
    ASSERT_TRUE(PumpUntil([&] { return State() == P::Connected; }));
    StiScript::QueuePeerEvent(UsdEvent1Disconnect);
    ASSERT_TRUE(PumpUntil([&] { return State() == P::Enabled; }));

    // Switched off before the lost link's step is handled: that step comes in DisablePending.
    HowToOpenKutil eHow = HowToOpenKutil::Nothing;
    ASSERT_EQ(m_pManager->SetDesiredState(PortDesiredState::Uninitialized, &eHow), S_OK);
    m_aeSeen.push_back(State());
    ASSERT_TRUE(PumpUntil([&] { return m_bCloseReceived; }));
    EXPECT_EQ(State(), P::ShutDown);

    const std::vector<PortState> aeExpected = {P::Activated,      P::Initialized, P::EnablePending, P::Enabled,
                                               P::Connected,      P::Enabled,     P::DisablePending, P::Initialized,
                                               P::Activated,      P::Uninitialized, P::ShutDown};
    EXPECT_EQ(m_aeSeen, aeExpected);
    EXPECT_EQ(m_ahrFatal, std::vector<HRESULT>{}) << "nothing ended the broker";
    EXPECT_EQ(OnlineState(), 2u) << "the device was announced going offline";
    EXPECT_EQ(ReadCommunication("SelPortEnabled"), 1u) << "a shut-down keeps the user's choice";
    EXPECT_EQ(StiScript::LiveObjects(), 0) << "the server was released on the way down";
}

// The broker's whole session with the appliance: every event announced by one broadcast and handled
// once, every object answered once, every page reaching the plug-in as sent.
TEST_F(CIOManagerObexTest, ReceivesAWholeSessionThroughTheRealServer)
{
    StartConnected();
    ExpectWellFormedSessionReceived();
    StiScript::QueuePeerEvent(UsdEvent1Disconnect);
    ASSERT_TRUE(PumpUntil([&] { return State() == P::Enabled; }));
    EXPECT_EQ(m_ahrFatal, std::vector<HRESULT>{});
    EXPECT_EQ(LogCount("CIOManager::ProcessOBEXEvent - Unexpected Event None"), 0u) << "no message without its event";
    EXPECT_EQ(LogCount("- Ignored"), 0u) << "no event came in a state that does not expect it";
    EXPECT_EQ(m_ui.m_ahrShown, std::vector<HRESULT>{}) << "the session ended cleanly";
}

namespace {

// What a peer in range, or another process, may do before the next well-formed session.
enum class EHostile {
    SecondConnect,
    PutBeforeConnect,
    LinkDropMidPage,
    CancelMidPage,
    ServerFails,
    StrayLinkConnected,
    BadDeviceIndexFromAnotherProcess,
};

struct HostileCase {
    const char* pszName;
    EHostile eHostile;
    Lines aPlugIn;                     // the plug-in's calls it leads to
    std::vector<HRESULT> ahrDialogs;   // the "Connection Terminated" dialogs
};

void PrintTo(const HostileCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class CHostilePeerTest : public CIOManagerObexTest, public ::testing::WithParamInterface<HostileCase> {
protected:
    // Sends the requests and pumps until all are answered and the plug-in was called n times.
    void SendAndSettle(const std::vector<Bytes>& aabyRequests, size_t nPlugInCalls)
    {
        const size_t nWritten = StiScript::Written().size();
        Send(aabyRequests);
        ASSERT_TRUE(PumpUntil(
            [&] { return WrittenSince(nWritten).size() == aabyRequests.size() && Calls().size() == nPlugInCalls; }));
    }

    // The session until the first packet of its page, which is answered with CONTINUE.
    static std::vector<Bytes> UpToMidPage(const Bytes& abyPage)
    {
        std::vector<Bytes> aabyRequests = {CONNECT_REQUEST, PutRequests(HEADER_TYPE, SessionHeader(1, 1)).back(),
                                           PutRequests(HEADER_TYPE, DocumentHeader(1, abyPage.size(), 1)).back(),
                                           PutRequests(HEADER_TYPE, PageHeader(1)).back(),
                                           PutRequests(PAGE_TYPE, abyPage).front()};
        return aabyRequests;
    }

    void RunHostile(EHostile eHostile);
};

void CHostilePeerTest::RunHostile(EHostile eHostile)
{
    const Bytes abyPage = AppliancePages(1).front();
    const std::vector<Bytes> aabyPagePackets = PutRequests(PAGE_TYPE, abyPage);
    ASSERT_GE(aabyPagePackets.size(), 3u) << "a page of several packets";
    const Bytes abySessionHeader = PutRequests(HEADER_TYPE, SessionHeader(1, 1)).back();
    switch (eHostile) {
    case EHostile::SecondConnect:
        SendAndSettle({CONNECT_REQUEST, abySessionHeader, CONNECT_REQUEST, DISCONNECT_REQUEST}, 6);
        break;
    case EHostile::PutBeforeConnect: {
        SendAndSettle({CONNECT_REQUEST, DISCONNECT_REQUEST}, 2);
        const size_t nWritten = StiScript::Written().size();
        SendAndSettle(PutRequests(PAGE_TYPE, Bytes(abyPage.begin(), abyPage.begin() + 100)), 2);
        EXPECT_EQ(WrittenSince(nWritten), std::vector<Bytes>{NO_RESPONSE_ANSWER}) << "answered, without a response";
        break;
    }
    case EHostile::LinkDropMidPage:
        SendAndSettle(UpToMidPage(abyPage), 3);
        StiScript::QueuePeerEvent(UsdEvent1Disconnect);
        ASSERT_TRUE(PumpUntil([&] { return State() == P::Enabled && Calls().size() == 6; }));
        ConnectLink();
        break;
    case EHostile::CancelMidPage: {
        SendAndSettle(UpToMidPage(abyPage), 3);
        ASSERT_FALSE(m_ui.m_progress.m_aDialogs.empty());
        PostMessage(m_pMain->Hwnd(), WM_IOB_CANCEL_SESSION, 0, 0);   // the user's Cancel, as its dialog tells it
        ASSERT_TRUE(PumpUntil([&] { return State() == P::CancelPending; }));
        const size_t nWritten = StiScript::Written().size();
        SendAndSettle({aabyPagePackets[1], aabyPagePackets[2], DISCONNECT_REQUEST}, 6);
        ASSERT_TRUE(PumpUntil([&] { return State() == P::Connected; }));
        EXPECT_EQ(WrittenSince(nWritten), (std::vector<Bytes>{CANCELLED, CANCELLED, SUCCESS})) << "each once";
        break;
    }
    case EHostile::ServerFails:
        SendAndSettle({CONNECT_REQUEST, abySessionHeader}, 2);
        StiScript::QueueEvents({0});   // the transport breaks down: the server's worker ends
        ASSERT_TRUE(PumpUntil([&] { return Calls().size() == 4 && State() == P::Enabled && Wanted() == W::None; }));
        ConnectLink();
        break;
    case EHostile::StrayLinkConnected:
        SendAndSettle({CONNECT_REQUEST, abySessionHeader}, 2);
        StiScript::QueuePeerEvent(UsdEvent1Connect);
        ASSERT_TRUE(PumpUntil([&] { return Calls().size() == 4; }));
        EXPECT_EQ(State(), P::Connected);
        break;
    case EHostile::BadDeviceIndexFromAnotherProcess: {
        const pid_t pid = OrvRunChild([] {
            const HWND hBroker = FindWindow("IOManagerTestMain", nullptr);
            const UINT uCommand = RegisterWindowMessage("OVVelloraIOB-USDCommandMsg");
            const UINT uShutdown = RegisterWindowMessage("OVVelloraIOB-USDShutdownMsg");
            const UINT uStartup = RegisterWindowMessage("OVVelloraIOB-USDStartupMsg");
            const bool bPosted = hBroker != 0 && PostMessage(hBroker, uStartup, 256, 0) &&
                                 PostMessage(hBroker, uShutdown, static_cast<WPARAM>(-1), 0) &&
                                 PostMessage(hBroker, uShutdown, 0x10003, 0) &&
                                 PostMessage(hBroker, uCommand, 300, 0) && PostMessage(hBroker, uShutdown, 7, 0);
            return bPosted ? 0 : 1;
        });
        ASSERT_EQ(OrvWaitChild(pid), 0);
        ASSERT_TRUE(PumpUntil([&] { return m_ahrUsdRequests.size() == 5; }));
        EXPECT_EQ(m_ahrUsdRequests, std::vector<HRESULT>(5, S_FALSE));
        EXPECT_EQ(OnlineState(), 1u) << "the port's entry stays";
        EXPECT_EQ(m_awOpenKutil, std::vector<WPARAM>{}) << "no utility opened";
        break;
    }
    }
}

} // namespace

// After each, the broker is still serving: the next well-formed session arrives to the byte.
TEST_P(CHostilePeerTest, TheBrokerKeepsServingAfterIt)
{
    const HostileCase& c = GetParam();
    StartConnected();
    ClearJournal();
    RunHostile(c.eHostile);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Calls(), c.aPlugIn);
    EXPECT_EQ(m_ui.m_ahrShown, c.ahrDialogs);
    ExpectWellFormedSessionReceived();
    EXPECT_EQ(m_ahrFatal, std::vector<HRESULT>{}) << "nothing would have ended the broker";
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, CHostilePeerTest,
    ::testing::Values(
        HostileCase{"SecondConnect", EHostile::SecondConnect,
                    {"Init", "BeginSession", "EndSession 8004EFFF", "Uninit", "Init", "Uninit"}, {}},
        HostileCase{"PutBeforeConnect", EHostile::PutBeforeConnect, {"Init", "Uninit"}, {}},
        HostileCase{"LinkDropMidPage", EHostile::LinkDropMidPage,
                    {"Init", "BeginSession", "BeginDocument", "EndDocument 8004EFFF", "EndSession 8004EFFF", "Uninit"},
                    {E_ABORT}},
        HostileCase{"CancelMidPage", EHostile::CancelMidPage,
                    {"Init", "BeginSession", "BeginDocument", "EndDocument 8004EFFE", "EndSession 8004EFFE", "Uninit"},
                    {}},
        HostileCase{"ServerFails", EHostile::ServerFails, {"Init", "BeginSession", "EndSession 8004EFFF", "Uninit"},
                    {E_UNEXPECTED}},
        HostileCase{"StrayLinkConnected", EHostile::StrayLinkConnected,
                    {"Init", "BeginSession", "EndSession 8004EFFF", "Uninit"}, {}},
        HostileCase{"BadDeviceIndexFromAnotherProcess", EHostile::BadDeviceIndexFromAnotherProcess, {}, {}}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.pszName); });
