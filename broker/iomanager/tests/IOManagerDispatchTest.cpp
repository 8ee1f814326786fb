// The broker's event dispatch against the tests' emulation of the OBEX server, with the recording
// plug-in as the action: each event in the states that expect it and in those that do not, the
// sessions it opens and ends, the failure path and its dialog, the still-image driver's requests,
// and the events that a modal loop lets in while a session's call is open.
#include "broker/iomanager/IOManager.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/Window.h>

#include "broker/BrokerResource.h"
#include "broker/tests/IOManagerTestSupport.h"
#include "broker/tests/ObxScript.h"
#include "common/BrokerSettings.h"
#include "common/LastHr.h"
#include "plugin/VpiSdk.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

const Posted POST = {WM_IOB_STATE_CHANGED};
const Posted NO_POST = {};
const Bytes SMALL_PAGE = {'I', 'I', 42, 0, 7};
const std::string NO_ANSWER = "PutObjectBufferAndHeaders(0)";   // Length 0, no body
const ServerCalls ANSWERED_EMPTY = {"DeleteClientBuffer", "SetupObjectBuffer", NO_ANSWER};

// The way into a page, from a session open on a Connected port.
const Path PAGE_EXPECTED = Then(IN_SESSION, {Object(HEADER_TYPE, SessionHeader(1, 1)),
                                             Object(HEADER_TYPE, DocumentHeader(1, 5, 1)),
                                             Object(HEADER_TYPE, PageHeader(1))});

class CDispatchTest : public CIOManagerEmulationTest {
protected:
    void Follow(const Path& path, const IOManagerTimeouts& timeouts = {})
    {
        CIOManagerEmulationTest::Follow(path, timeouts);
        ClearJournal();
        m_ui.m_ahrShown.clear();
    }

    // Requests to open the utility, by their HowToOpenKutil, taken off the main window's queue.
    std::vector<WPARAM> TakeOpenKutil()
    {
        std::vector<WPARAM> awHow;
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            if (msg.hwnd == m_pMain->Hwnd() && msg.message == WM_IOB_OPEN_KUTIL)
                awHow.push_back(msg.wParam);
        }
        return awHow;
    }
};

} // namespace

TEST_F(CDispatchTest, EachEventActsInTheStatesThatExpectItAndIsLoggedElsewhere)
{
    struct Row {
        const char* pszName;
        Path path;
        Step event;
        HRESULT hr;
        PortState eState;
        PortDesiredState eWanted;
        Posted auPosted;
        ServerCalls astrServer;       // by the event
        std::vector<HRESULT> ahrDialogs;
        Lines aPlugIn;                // the plug-in's calls by the event
    };
    const Row aRows[] = {
        {"OBEXEnabled in 9: 10", ENABLE_PENDING, On(E::OBEXEnabled), S_OK, P::Enabled, W::Enabled, POST, {}, {}, {}},
        {"OBEXEnabled in 7: ignored", INITIALIZED, On(E::OBEXEnabled), S_OK, P::Initialized, W::Enabled, NO_POST, {}, {}, {}},
        {"OBEXDisabled in 6: 7", DISABLE_PENDING, On(E::OBEXDisabled), S_OK, P::Initialized, W::Disabled, POST, {}, {}, {}},
        {"OBEXDisabled in 10: ignored", ENABLED, On(E::OBEXDisabled), S_OK, P::Enabled, W::None, NO_POST, {}, {}, {}},
        {"LinkConnected in 10: 11", ENABLED, On(E::LinkConnected), S_OK, P::Connected, W::None, POST, {}, {}, {}},
        // Once 11 from any state: the enable or disable then never completed.
        {"LinkConnected while enabling: ignored", ENABLE_PENDING, On(E::LinkConnected),
         S_OK, P::EnablePending, W::Enabled, NO_POST, {}, {}, {}},
        {"LinkConnected while disabling: ignored", DISABLE_PENDING, On(E::LinkConnected),
         S_OK, P::DisablePending, W::Disabled, NO_POST, {}, {}, {}},
        {"LinkConnected while cancelling: ignored, the old session ends", CANCEL_PENDING, On(E::LinkConnected),
         S_OK, P::CancelPending, W::None, NO_POST, {}, {}, {"Uninit"}},
        {"LinkConnected in a session: the session ends", IN_SESSION, On(E::LinkConnected),
         S_OK, P::Connected, W::None, NO_POST, {}, {}, {"Uninit"}},
        {"LinkDisconnected in 11: 10", CONNECTED, On(E::LinkDisconnected), S_OK, P::Enabled, W::None, POST, {}, {}, {}},
        {"LinkDisconnected in a session: it fails, the user is told", IN_SESSION, On(E::LinkDisconnected),
         S_OK, P::Enabled, W::None, POST, {}, {E_ABORT}, {"Uninit"}},
        {"LinkDisconnected within a document: the user is told", PAGE_EXPECTED, On(E::LinkDisconnected),
         S_OK, P::Enabled, W::None, POST, {}, {E_ABORT}, {"EndDocument 8004EFFF", "EndSession 8004EFFF", "Uninit"}},
        // Mended: a link that ended after everything arrived said "Host Not Responding".
        {"LinkDisconnected once every page arrived: nothing lost, nothing told",
         Then(PAGE_EXPECTED, {Object(PAGE_TYPE, SMALL_PAGE)}), On(E::LinkDisconnected),
         S_OK, P::Enabled, W::None, POST, {}, {}, {"EndSession 8004EFFF", "Uninit"}},
        {"LinkDisconnected while cancelling: 10, the cancel told it already", CANCEL_PENDING, On(E::LinkDisconnected),
         S_OK, P::Enabled, W::None, POST, {}, {}, {"Uninit"}},
        {"LinkDisconnected while enabling: ignored", ENABLE_PENDING, On(E::LinkDisconnected),
         S_OK, P::EnablePending, W::Enabled, NO_POST, {}, {}, {}},
        {"LinkDisconnected in 10: ignored", ENABLED, On(E::LinkDisconnected), S_OK, P::Enabled, W::None, NO_POST, {}, {}, {}},
        {"SelfDisabled in 10: 12", ENABLED, On(E::SelfDisabled), S_OK, P::SelfDisabled, W::None, POST, {}, {}, {}},
        {"SelfDisabled in 11: ignored", CONNECTED, On(E::SelfDisabled), S_OK, P::Connected, W::None, NO_POST, {}, {}, {}},
        {"SelfEnabled in 12: 10", SELF_DISABLED, On(E::SelfEnabled), S_OK, P::Enabled, W::None, POST, {}, {}, {}},
        {"SelfEnabled in 10: ignored", ENABLED, On(E::SelfEnabled), S_OK, P::Enabled, W::None, NO_POST, {}, {}, {}},
        {"OBEXCanceled in 13: back to 11, the session incomplete", CANCEL_PENDING, On(E::OBEXCanceled),
         S_OK, P::Connected, W::None, POST, {}, {}, {"Uninit"}},
        {"OBEXCanceled in 11 (the appliance's ABORT)", IN_SESSION, On(E::OBEXCanceled),
         S_OK, P::Connected, W::None, POST, {}, {}, {"Uninit"}},
        {"OBEXCanceled in 10: ignored", ENABLED, On(E::OBEXCanceled), S_OK, P::Enabled, W::None, NO_POST, {}, {}, {}},
        // Once the end of the broker: the server is released and the port set up again.
        {"OBEXFailed in a session", IN_SESSION, On(E::OBEXFailed),
         S_OK, P::Activated, W::Enabled, POST, {"Released"}, {E_UNEXPECTED}, {"Uninit"}},
        {"OBEXFailed while disabling: the disable goes on", DISABLE_PENDING, On(E::OBEXFailed),
         S_OK, P::Activated, W::Disabled, POST, {"Released"}, {E_UNEXPECTED}, {}},
        {"OBEXDisconnect ends the session", IN_SESSION, On(E::OBEXDisconnect),
         S_OK, P::Connected, W::None, NO_POST, {}, {}, {"Uninit"}},
        {"OBEXDisconnect without a session", CONNECTED, On(E::OBEXDisconnect),
         ORVERR1_HR_INVALID_STATE, P::Connected, W::None, NO_POST, {}, {}, {}},
        {"OBEXWriteDone", IN_SESSION, On(E::OBEXWriteDone), S_OK, P::Connected, W::None, NO_POST, {}, {}, {}},
        {"progress in 10: ignored", ENABLED, On(ObxEvent1Progress(5)), S_OK, P::Enabled, W::None, NO_POST, {}, {}, {}},
        {"progress before a session header: ignored", IN_SESSION, On(ObxEvent1Progress(5)),
         S_OK, P::Connected, W::None, NO_POST, {}, {}, {}},
        {"Reserved", ENABLED, On(E::Reserved), ORVERR1_HR_FAILED, P::Enabled, W::None, NO_POST, {}, {}, {}},
        {"None", ENABLED, On(E::None), S_OK, P::Enabled, W::None, NO_POST, {}, {}, {}},
        {"an unknown event", ENABLED, On(12), E_INVALIDARG, P::Enabled, W::None, NO_POST, {}, {}, {}},
        {"an unknown event past the progress", ENABLED, On(40), E_INVALIDARG, P::Enabled, W::None, NO_POST, {}, {}, {}},
        // Objects outside a session are answered without a response, the plug-in never called.
        {"an object in 10 after a session", Then(IN_SESSION, {On(E::OBEXDisconnect), On(E::LinkDisconnected)}),
         Object(PAGE_TYPE, SMALL_PAGE), S_OK, P::Enabled, W::None, NO_POST, ANSWERED_EMPTY, {}, {}},
        {"an object in 11 without a session", Then(IN_SESSION, {On(E::OBEXDisconnect)}), Object(PAGE_TYPE, SMALL_PAGE),
         S_OK, P::Connected, W::None, NO_POST, ANSWERED_EMPTY, {}, {}},
        // The server discards what arrives after its cancel answer; one that completed before is
        // answered here, once.
        {"an object while cancelling", CANCEL_PENDING, Object(PAGE_TYPE, SMALL_PAGE),
         S_OK, P::CancelPending, W::None, NO_POST, ANSWERED_EMPTY, {}, {}},
        {"an empty object in a session fails it", IN_SESSION, Object(PAGE_TYPE, {}),
         ORVERR1_HR_FAILED, P::CancelPending, W::None, POST, {"Cancel", "SetupObjectBuffer", NO_ANSWER},
         {ORVERR1_HR_FAILED}, {}},
        // A CONNECT with a session open: the open session ends first, then the new one begins.
        {"a second CONNECT", Then(IN_SESSION, {Object(HEADER_TYPE, SessionHeader(1, 1))}), Connect(),
         S_OK, P::Connected, W::None, NO_POST,
         {"GetConnectHeaders", "SetupObjectBuffer", "PutConnectHeaders(S1,PC Vellora SW)"}, {},
         {"EndSession 8004EFFF", "Uninit", "Init"}},
    };
    for (const Row& row : aRows) {
        SCOPED_TRACE(row.pszName);
        ObxScript::Reset();
        SetCommunicationDefaults();
        Follow(row.path);
        if (HasFatalFailure())
            return;
        const Outcome outcome = Run(row.event);
        EXPECT_EQ(outcome.hr, row.hr);
        EXPECT_EQ(State(), row.eState);
        EXPECT_EQ(Wanted(), row.eWanted);
        EXPECT_EQ(TakePosted(), row.auPosted);
        EXPECT_EQ(ObxScript::Calls(), row.astrServer);
        EXPECT_EQ(m_ui.m_ahrShown, row.ahrDialogs);
        EXPECT_EQ(Calls(), row.aPlugIn);
        m_pManager.reset();
    }
}

// Mended: the dialog came before the answer, so the appliance waited on the user until it gave up.
// A page the plug-in refuses: the final PUT is answered without a body and the transfer cancelled
// before the user is told; the cancel's timeout then resets the server and the session ends
// incomplete.
TEST_F(CDispatchTest, AFailingPageIsAnsweredBeforeTheUserIsTold)
{
    constexpr UINT CANCEL_MS = 30;
    Follow(PAGE_EXPECTED, {CANCEL_MS, 10000, 10000});
    m_pPlugIn->Answer("AddPage", VPI_E_FAILED);

    PortState eStateShown = P::ShutDown;
    ServerCalls astrWhenShown;
    m_ui.m_fnWhenShown = [&] {
        eStateShown = State();
        astrWhenShown = ObxScript::Calls();
    };
    EXPECT_EQ(Run(Object(PAGE_TYPE, SMALL_PAGE)).hr, ORVERR1_HR_FAILED);
    EXPECT_EQ(m_ui.m_ahrShown, std::vector<HRESULT>{ORVERR1_HR_FAILED});
    EXPECT_EQ(eStateShown, P::CancelPending);
    EXPECT_EQ(astrWhenShown, (ServerCalls{"DeleteClientBuffer", "Cancel", "SetupObjectBuffer", NO_ANSWER}))
        << "the appliance has its answer when the user is told";

    ObxScript::ClearCalls();
    ASSERT_TRUE(PumpUntil([&] { return State() == P::Enabled; }));
    EXPECT_EQ(Count(WM_TIMER, IDT_CANCEL_TIMER), 1u);
    EXPECT_EQ(ObxScript::Calls(), (ServerCalls{"Disable", "Enable"})) << "the server listens afresh";
    EXPECT_EQ(Calls(), (Lines{"AddPage", "EndDocument 8004EFFE", "EndSession 8004EFFE", "Uninit"}));
    EXPECT_EQ(m_ahrFatal, std::vector<HRESULT>{});
}

namespace {

// A plug-in's message box, where a test lets events in.
std::function<void()> g_fnInsideBox;

int BoxThatDispatches(HWND, const char*, const char*, UINT)
{
    if (g_fnInsideBox)
        std::exchange(g_fnInsideBox, nullptr)();
    return IDOK;
}

} // namespace

// What a plug-in's message box lets in while it is open: the link drops or the server fails. The
// session must not be deleted under the call that shows the box; it ends once that call has
// returned, and the header is answered unless the server went with its object.
TEST_F(CDispatchTest, ASessionEndedDuringItsOwnCallEndsWhenTheCallReturns)
{
    const std::string strAccepted = "PutObjectBufferAndHeaders(8," + Hex(SESSION_ACCEPTED) + ")";
    struct Case {
        const char* pszName;
        E eEvent;                  // processed while the box is open
        PortState eState;          // after it
        bool bAnswered;            // the session header is answered
        HRESULT hrShown;           // what the user is told
    };
    const Case aCases[] = {
        {"the link drops", E::LinkDisconnected, P::Enabled, true, E_ABORT},
        {"the server fails", E::OBEXFailed, P::Activated, false, E_UNEXPECTED},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ObxScript::Reset();
        Follow(IN_SESSION);
        m_pPlugIn->Write("Box", "Scanning ahead.");
        Lines aPlugInInside;
        g_fnInsideBox = [&] {
            ObxScript::QueueEvent(static_cast<DWORD>(c.eEvent));
            EXPECT_EQ(m_pManager->ProcessOBEXEvent(), S_OK);
            EXPECT_EQ(State(), c.eState);
            aPlugInInside = Calls();
        };
        OrvUiSetBackEnd(&BoxThatDispatches);
        const HRESULT hr = Run(Object(HEADER_TYPE, SessionHeader(1, 1))).hr;
        OrvUiSetBackEnd(nullptr);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(aPlugInInside, Lines{"BeginSession"}) << "nothing ended while the box was open";
        EXPECT_EQ(Calls(), (Lines{"BeginSession", "EndSession 8004EFFF", "Uninit"}));
        const ServerCalls astrServer = ObxScript::Calls();
        EXPECT_EQ(std::count(astrServer.begin(), astrServer.end(), strAccepted), c.bAnswered ? 1 : 0);
        EXPECT_EQ(m_ui.m_ahrShown, std::vector<HRESULT>{c.hrShown});
        m_pManager.reset();
        TakePosted();
    }
}

// Mended: the plug-in's reason for declining was shown in a modal box before the header was
// answered, so the appliance waited on the user. The answer goes first.
TEST_F(CDispatchTest, ADeclinedSessionsReasonIsToldOnceItIsAnswered)
{
    Follow(IN_SESSION);
    m_pPlugIn->Answer("BeginSession", VPI_E_DECLINED);
    m_pPlugIn->Write("BeginSession", "The destination is full.");
    ServerCalls astrWhenTold;
    m_ui.m_fnWhenShown = [&] { astrWhenTold = ObxScript::Calls(); };
    EXPECT_EQ(Run(Object(HEADER_TYPE, SessionHeader(1, 1))).hr, S_OK);
    ASSERT_FALSE(astrWhenTold.empty());
    EXPECT_EQ(astrWhenTold.back(), "PutObjectBufferAndHeaders(8," + Hex(SESSION_DECLINED) + ")");
    EXPECT_EQ(m_ui.m_astrDeclined, std::vector<std::string>{"The destination is full."});
    EXPECT_EQ(m_ui.m_ahOwners, std::vector<HWND>{m_pMain->Hwnd()});
    EXPECT_TRUE(OrvUiLastBoxes().empty());
}

// The main window closes while a document arrives: the transfer is cancelled first, and the close
// goes on once the link is gone or the server was reset for want of an answer.
TEST_F(CDispatchTest, AClosingWindowCancelsAndClosesWhenTheTransferHasEnded)
{
    struct Case {
        const char* pszName;
        std::function<void()> fnEnd;
    };
    const Case aCases[] = {
        {"the link drops", [&] { EXPECT_EQ(Run(On(E::LinkDisconnected)).hr, S_OK); }},
        {"the cancel times out", [&] { EXPECT_EQ(m_pManager->CancelTimeoutHandler(), S_OK); }},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ObxScript::Reset();
        Follow(IN_SESSION);
        ASSERT_EQ(m_pManager->CancelXferInProgress(1), S_OK);
        EXPECT_EQ(State(), P::CancelPending);
        EXPECT_EQ(TakePosted(), POST) << "no close yet";
        c.fnEnd();
        EXPECT_EQ(State(), P::Enabled);
        EXPECT_EQ(TakePosted(), (Posted{WM_IOB_STATE_CHANGED, WM_CLOSE}));
        m_pManager.reset();
    }
}

TEST_F(CDispatchTest, ACancelActsOnlyOnATransfer)
{
    for (const Path& path : {ENABLED, CANCEL_PENDING, SELF_DISABLED}) {
        ObxScript::Reset();
        Follow(path);
        const PortState eBefore = State();
        EXPECT_EQ(m_pManager->CancelXferInProgress(0), ORVERR1_HR_INVALID_STATE);
        EXPECT_EQ(State(), eBefore);
        EXPECT_EQ(ObxScript::Calls(), ServerCalls{}) << "the server was not asked";
        m_pManager.reset();
    }
}

// A CONNECT whose plug-in cannot be loaded is not answered; the transfer is cancelled.
TEST_F(CDispatchTest, ACONNECTWhoseSessionCannotBeginIsCancelled)
{
    Follow(CONNECTED);
    SetSetting(IOB_VALUE_SEL_ACTION_PLUGIN, "Missing.vpi");
    EXPECT_EQ(Run(Connect()).hr, E_INVALIDARG);
    EXPECT_EQ(m_ui.m_ahrShown, std::vector<HRESULT>{E_INVALIDARG}) << "Configuration Error";
    EXPECT_EQ(State(), P::CancelPending);
    EXPECT_EQ(ObxScript::Calls(), ServerCalls{"Cancel"}) << "no answer to the CONNECT";
    EXPECT_EQ(Run(On(E::OBEXCanceled)).hr, S_OK);
    EXPECT_EQ(State(), P::Connected);
}

// The still-image driver's requests come from other processes: only an index of an image entry is
// taken; -1 once removed every entry, and a shutdown of an unknown entry once ended the broker.
TEST_F(CDispatchTest, StillImageRequestsTakeOnlyADeviceIndexAndKeepTheBrokerRunning)
{
    const std::string strEntry7 = "SOFTWARE\\Orvane\\Vellora\\Shared\\BusServer\\Image\\0007";
    struct Row {
        const char* pszName;
        Path path;
        EUsdRequest eRequest;
        WPARAM wParam;
        HRESULT hr;
        DWORD dwOnline3, dwOnline7;      // OnlineState of entries 0003 and 0007 after
        std::vector<WPARAM> awOpenKutil;
    };
    const Row aRows[] = {
        {"command with the settings insufficient: the utility with /Reset", NOT_SETUP, EUsdRequest::Command, 3,
         S_OK, MISSING, MISSING, {3}},
        {"command: the utility", ENABLED, EUsdRequest::Command, 3, S_OK, 1, MISSING, {1}},
        {"startup of the port's device while listening: operational", ENABLED, EUsdRequest::Startup, 3,
         S_OK, 1, MISSING, {}},
        {"startup of the port's device while enabling: offline", ENABLE_PENDING, EUsdRequest::Startup, 3,
         S_OK, 0x40, MISSING, {}},
        {"startup of another device: offline", ENABLED, EUsdRequest::Startup, 7, S_OK, 1, 0x40, {}},
        {"shutdown of the port's device: its entry goes", ENABLED, EUsdRequest::Shutdown, 3, S_OK, MISSING, MISSING, {}},
        {"shutdown of an entry never made: ignored", ENABLED, EUsdRequest::Shutdown, 7, S_FALSE, 1, MISSING, {}},
        {"shutdown for -1: refused, no entry removed", ENABLED, EUsdRequest::Shutdown, static_cast<WPARAM>(-1),
         S_FALSE, 1, MISSING, {}},
        {"startup for 256: refused", ENABLED, EUsdRequest::Startup, 256, S_FALSE, 1, MISSING, {}},
        {"startup for 0x10003 (the device in its low bits): refused", ENABLED, EUsdRequest::Startup, 0x10003,
         S_FALSE, 1, MISSING, {}},
        {"command for 300: refused", ENABLED, EUsdRequest::Command, 300, S_FALSE, 1, MISSING, {}},
        {"another request: nothing", ENABLED, static_cast<EUsdRequest>(4), 3, S_OK, 1, MISSING, {}},
    };
    for (const Row& row : aRows) {
        SCOPED_TRACE(row.pszName);
        ObxScript::Reset();
        SetCommunicationDefaults();
        Follow(row.path);
        EXPECT_EQ(m_pManager->ProcessUSDRequest(row.eRequest, row.wParam, 0), row.hr);
        EXPECT_EQ(OnlineState(), row.dwOnline3);
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, strEntry7, "OnlineState"), row.dwOnline7);
        EXPECT_EQ(TakeOpenKutil(), row.awOpenKutil);
        m_pManager.reset();
    }
}

TEST_F(CDispatchTest, AnImageEntryLastsWhileADriverHasIt)
{
    const std::string strEntry7 = "SOFTWARE\\Orvane\\Vellora\\Shared\\BusServer\\Image\\0007";
    Follow(ENABLED);
    EXPECT_EQ(m_pManager->ProcessUSDRequest(EUsdRequest::Startup, 7, 0), S_OK);
    EXPECT_EQ(m_pManager->ProcessUSDRequest(EUsdRequest::Startup, 7, 0), S_OK);
    EXPECT_EQ(m_pManager->ProcessUSDRequest(EUsdRequest::Shutdown, 7, 0), S_OK);
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, strEntry7, "OnlineState"), 0x40u) << "one driver still has it";
    EXPECT_EQ(m_pManager->ProcessUSDRequest(EUsdRequest::Shutdown, 7, 0), S_OK);
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, strEntry7, "OnlineState"), MISSING);
    EXPECT_EQ(m_pManager->ProcessUSDRequest(EUsdRequest::Shutdown, 7, 0), S_FALSE);
    EXPECT_TRUE(LogHas("CIOManager::ProcessUSDRequest - Unknown Image Entry = 7 - Ignored"));
}
