// The broker's main window as a window of the test's thread, over the OBEX server's emulation: the
// test delivers the server's events and answers the dialogs, and sees what the window shows, what
// it tells a registered utility and when it ends the program. What needs exact timing or the
// server's failures is here; the message table from other processes is with the program's tests.
#include "broker/mainframe/MainFrame.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>

#include "broker/tests/IOManagerTestSupport.h"
#include "broker/tests/ObxScript.h"
#include "RecordingTrayShell.h"
#include "broker/BrokerResource.h"
#include "common/BrokerSettings.h"
#include "broker/registration/IOBRegSrvr.h"
#include "common/KUtilMessages.h"
#include "broker/mainframe/TrayIcon.h"
#include "comserver/BusServer1.h"
#include "common/HelpReg.h"
#include "ocr/OcrJobs.h"
#include "common/LastHr.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr IOManagerTimeouts SHORT_ENABLE = {2500, 50, 10000};
constexpr IOManagerTimeouts SHORT_DISABLE = {2500, 10000, 50};
constexpr int NOT_ENDED = -1;

// The dialogs as the user answers them, and the window's end.
class CRecordingFrameUi : public IMainFrameUi {
public:
    void ShowConnTerminated(HWND, HRESULT in_hr) override { ahrConnTerminated.push_back(in_hr); }
    void ShowDeclined(HWND, const std::string&) override {}
    void ShowNotice(HWND, const std::string& in_strMessage) override { astrNotices.push_back(in_strMessage); }
    void ShowLastNotice(HWND, const std::string& in_strMessage) override { astrLastNotices.push_back(in_strMessage); }
    IUploadProgress& Progress() override { return progress; }
    void ShowUnrecoverableError(HWND, HRESULT in_hr) override { ahrUnrecoverable.push_back(in_hr); }
    int ShowCommInitErr(PortState in_eState) override
    {
        aeCommInitErr.push_back(in_eState);
        return iCommInitAnswer;
    }
    HRESULT OpenIOCheckDlg(HWND* out_phDlg) override
    {
        ++nIOCheckOpened;
        *out_phDlg = pIOCheckDlg ? pIOCheckDlg->Hwnd() : 0;
        return S_OK;
    }
    std::unique_ptr<ITrayShell> CreateTrayShell(HWND) override
    {
        return std::make_unique<CRecordingTrayShell>(pTray);
    }
    void ShowMainWindow(bool in_bShow) override { abShown.push_back(in_bShow); }
    void EndMainWindow(int in_iExitCode) override { iExitCode = in_iExitCode; }

    std::vector<HRESULT> ahrConnTerminated;
    CRecordingProgress progress;
    std::vector<std::string> astrNotices;
    std::vector<std::string> astrLastNotices;
    std::vector<HRESULT> ahrUnrecoverable;
    std::vector<PortState> aeCommInitErr;
    int iCommInitAnswer = IDOK;
    std::vector<bool> abShown;
    int iExitCode = NOT_ENDED;
    std::shared_ptr<TrayShellRecord> pTray = std::make_shared<TrayShellRecord>();
    int nIOCheckOpened = 0;
    std::shared_ptr<orvtest::CTestWindow> pIOCheckDlg;   // the port status dialog's window
};

class CMainFrameTest : public CIOManagerEmulationTest {
protected:
    void SetUp() override
    {
        CIOManagerEmulationTest::SetUp();
        CIOBRegSrvr regSrvr;
        ASSERT_EQ(regSrvr.Init(), S_OK);
        ASSERT_EQ(regSrvr.DoRegisterTrayIconSettings(), S_OK);
        ASSERT_EQ(regSrvr.DoRegisterBusServerSettings(), S_OK);
        m_uNoticeMsg = RegisterWindowMessage(IOB_CONFIG_NOTICE_MSG);
        m_uRegisterMsg = RegisterWindowMessage(KUTIL_REGISTER_MSG);
        m_uConfigUpdateMsg = RegisterWindowMessage(KUTIL_CONFIG_UPDATE_MSG);
        m_pUtility = std::make_unique<orvtest::CTestWindow>("MainFrameTestUtility", "utility");
        m_pMain->Recorder().fnHandler = [this](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (!m_pFrame)
                return DefWindowProc(hWnd, uMsg, wParam, lParam);
            const std::optional<LRESULT> lResult = m_pFrame->WindowProc(hWnd, uMsg, wParam, lParam);
            return lResult ? *lResult : DefWindowProc(hWnd, uMsg, wParam, lParam);
        };
    }

    void TearDown() override
    {
        m_pFrame.reset();
        m_pUtility.reset();
        CIOManagerEmulationTest::TearDown();
    }

    // A new main window and its start-up; with bRegister a utility registers right after it.
    void Start(const IOManagerTimeouts& timeouts = {}, bool bRegister = true)
    {
        m_pFrame = std::make_unique<CMainFrame>(m_ui, timeouts);
        ASSERT_TRUE(PostMessage(Main(), WM_IOB_INIT_STACK, 0, 0));
        if (bRegister) {
            ASSERT_TRUE(PostMessage(Main(), m_uRegisterMsg, m_pUtility->Hwnd(), KUTIL_REGISTER));
        }
    }

    HWND Main() const { return m_pMain->Hwnd(); }

    // An event of the OBEX server, announced as the server announces it.
    void Event(ObxEvent1 eEvent)
    {
        ObxScript::QueueEvent(static_cast<DWORD>(eEvent));
        ASSERT_TRUE(PostMessage(Main(), m_uObexEventMessage, 0, 0));
    }

    // The port Enabled, seen by the utility.
    void StartEnabled()
    {
        Start();
        ASSERT_TRUE(PumpUntil([&] { return CallCount("Enable") == 1; }));
        Event(ObxEvent1::OBEXEnabled);
        ASSERT_TRUE(PumpUntil([&] { return HasNotice(PORT_STATUS, static_cast<LPARAM>(PortState::Enabled)); }));
    }

    std::vector<std::pair<WPARAM, LPARAM>> Notices() const
    {
        std::vector<std::pair<WPARAM, LPARAM>> aNotices;
        for (const MSG& msg : m_pUtility->Recorder().aReceived) {
            if (msg.message == m_uNoticeMsg)
                aNotices.emplace_back(msg.wParam, msg.lParam);
        }
        return aNotices;
    }
    bool HasNotice(WPARAM wCode, LPARAM lValue) const
    {
        const auto aNotices = Notices();
        return std::find(aNotices.begin(), aNotices.end(), std::make_pair(wCode, lValue)) != aNotices.end();
    }

    static size_t CallCount(const std::string& strMethod)
    {
        const std::vector<std::string> astrCalls = ObxScript::Calls();
        return static_cast<size_t>(std::count(astrCalls.begin(), astrCalls.end(), strMethod));
    }

    CRecordingFrameUi m_ui;
    std::unique_ptr<CMainFrame> m_pFrame;
    std::unique_ptr<orvtest::CTestWindow> m_pUtility;
    UINT m_uNoticeMsg = 0;
    UINT m_uRegisterMsg = 0;
    UINT m_uConfigUpdateMsg = 0;
};

} // namespace

// A utility finds the window as soon as it exists: one that registers before the start-up's second
// half is told the port and the icon once it is done, as any other.
TEST_F(CMainFrameTest, AUtilityThatRegistersEarlyIsToldOnceTheStartUpIsDone)
{
    m_pFrame = std::make_unique<CMainFrame>(m_ui);
    ASSERT_TRUE(PostMessage(Main(), m_uRegisterMsg, m_pUtility->Hwnd(), KUTIL_REGISTER));
    ASSERT_TRUE(PostMessage(Main(), WM_IOB_INIT_STACK, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return Notices().size() >= 2; }));
    const auto aNotices = Notices();
    EXPECT_EQ(aNotices[0], std::make_pair(PORT_STATUS, static_cast<LPARAM>(PortState::Activated)));
    EXPECT_EQ(aNotices[1], std::make_pair(TRAY_STATUS, TRAY_SHOW));
}

// An enable or disable that gets no answer in time ends the broker with 0x80041005 and the
// "Unrecoverable Error" dialog; the program ends with 1.
TEST_F(CMainFrameTest, AnEnableOrDisableWithoutAnswerEndsTheBroker)
{
    struct Case { const char* pszName; IOManagerTimeouts timeouts; bool bEnable; const char* pszLogged; };
    const Case aCases[] = {
        {"the enable", SHORT_ENABLE, false, "CMainFrame::OnTimer - Aborting On Enable Timeout"},
        {"the disable", SHORT_DISABLE, true, "CMainFrame::OnTimer - Aborting On Disable Timeout"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_ui = CRecordingFrameUi{};
        Start(c.timeouts);
        if (c.bEnable) {
            ASSERT_TRUE(PumpUntil([&] { return CallCount("Enable") == 1; }));
            Event(ObxEvent1::OBEXEnabled);
            ASSERT_TRUE(PumpUntil([&] { return HasNotice(PORT_STATUS, static_cast<LPARAM>(PortState::Enabled)); }));
            ASSERT_TRUE(PostMessage(Main(), m_uConfigUpdateMsg, PORT_STATUS, PORT_DISABLE));
        }
        ASSERT_TRUE(PumpUntil([&] { return m_ui.iExitCode != NOT_ENDED; }));
        EXPECT_EQ(m_ui.ahrUnrecoverable, std::vector<HRESULT>{ORVERR1_HR_TIMEOUT});
        EXPECT_EQ(m_ui.iExitCode, 1);
        EXPECT_TRUE(LogHas(c.pszLogged));
        EXPECT_TRUE(LogHas("CMainFrame::IOBFail - hresult = 80041005h"));
        EXPECT_TRUE(PumpUntil([&] { return HasNotice(IOB_CLOSING, 0); })) << "the utility hears of the close";
        m_pFrame.reset();
        m_pUtility->Recorder().aReceived.clear();
        ObxScript::Reset();
    }
}

// A port that cannot be opened (state 3, HowToOpenKutil 4): without a utility the dialog asks
// the user, and Cancel there starts the utility; a running utility is only told the state.
TEST_F(CMainFrameTest, APortThatCannotBeOpenedOffersTheUtility)
{
    struct Case { const char* pszName; bool bRegistered; int iAnswer; bool bDialog; bool bUtilityStarted; };
    const Case aCases[] = {
        {"Cancel starts the utility", false, IDCANCEL, true, true},
        {"OK goes on without it", false, IDOK, true, false},
        {"a registered utility is only told", true, IDCANCEL, false, false},
    };
    const std::string strStarted = "CTrayIcon::OpenKUtil - No PathToKUtil - Failed";   // what a start tried
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_ui = CRecordingFrameUi{};
        m_ui.iCommInitAnswer = c.iAnswer;
        const size_t nStartsBefore = LogCount(strStarted);
        ObxScript::SetResult("Initialize", E_FAIL);
        Start({}, c.bRegistered);
        ASSERT_TRUE(PumpUntil([&] { return CallCount("Released") == 1; })) << "the server was given up";
        PumpUntil([] { return false; }, 100);
        EXPECT_EQ(m_ui.aeCommInitErr, c.bDialog ? std::vector<PortState>{PortState::ErrorNotAvailable}
                                                 : std::vector<PortState>{});
        EXPECT_EQ(LogCount(strStarted) > nStartsBefore, c.bUtilityStarted);
        EXPECT_EQ(HasNotice(PORT_STATUS, static_cast<LPARAM>(PortState::ErrorNotAvailable)), c.bRegistered);
        EXPECT_EQ(m_ui.iExitCode, NOT_ENDED);
        m_pFrame.reset();
        m_pUtility->Recorder().aReceived.clear();
        ObxScript::Reset();
    }
}

// Closing while the user's cancel of a transfer is pending waits for the cancel's end; then the
// port is shut down in order before the window ends the program.
TEST_F(CMainFrameTest, ACloseDuringAUsersCancelWaitsForTheCancelsEnd)
{
    StartEnabled();
    Event(ObxEvent1::LinkConnected);
    ObxScript::SetConnectName(u"S1");
    Event(ObxEvent1::OBEXConnect);
    ASSERT_TRUE(PumpUntil([&] { return CallCount("PutConnectHeaders(S1,PC Vellora SW)") == 1; }));
    ASSERT_TRUE(ObxScript::DeliverObject(HEADER_TYPE, SessionHeader(1, 1)));
    ASSERT_TRUE(PostMessage(Main(), m_uObexEventMessage, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return Calls().size() == 2; })) << "the plug-in's session began";

    ASSERT_TRUE(PostMessage(Main(), WM_IOB_CANCEL_SESSION, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return HasNotice(PORT_STATUS, static_cast<LPARAM>(PortState::CancelPending)); }));
    // The state machine refuses a switch of communication now: a refusal, not a failure.
    ASSERT_TRUE(PostMessage(Main(), WM_COMMAND, ID_COMM_TOGGLE_ACTIVE, 0));
    ASSERT_TRUE(PostMessage(Main(), WM_CLOSE, 0, 0));
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(m_ui.iExitCode, NOT_ENDED) << "the close waits";
    EXPECT_EQ(CallCount("Disable"), 0u);

    Event(ObxEvent1::OBEXCanceled);   // the appliance took the cancel and stays connected
    ASSERT_TRUE(PumpUntil([&] { return CallCount("Cancel") == 2; })) << "the close cancels what may come next";
    Event(ObxEvent1::LinkDisconnected);
    ASSERT_TRUE(PumpUntil([&] { return CallCount("Disable") == 1; }));
    Event(ObxEvent1::OBEXDisabled);
    ASSERT_TRUE(PumpUntil([&] { return m_ui.iExitCode != NOT_ENDED; }));
    EXPECT_EQ(m_ui.iExitCode, 0);
    ASSERT_TRUE(PumpUntil([&] { return HasNotice(IOB_CLOSING, 0); }));
    EXPECT_EQ(Notices().back(), std::make_pair(IOB_CLOSING, LPARAM{0}));
    EXPECT_EQ(Calls(), (Lines{"Init", "BeginSession", "EndSession 8004EFFE", "Uninit"}));
    EXPECT_EQ(m_ui.ahrUnrecoverable, std::vector<HRESULT>{});
}

// An installation replaced under the broker (an upgrade): the broker closes in order, its port shut
// down, and ends for its new version; a session being received ends first, saved as it would be.
TEST_F(CMainFrameTest, AReplacedInstallationEndsTheBrokerForItsNewVersionBetweenSessions)
{
    struct Case { const char* pszName; bool bInSession; };
    const Case aCases[] = {
        {"idle: at once", false},
        {"receiving: once the session has ended", true},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_ui = CRecordingFrameUi{};
        StartEnabled();
        if (c.bInSession) {
            Event(ObxEvent1::LinkConnected);
            ObxScript::SetConnectName(u"S1");
            Event(ObxEvent1::OBEXConnect);
            ASSERT_TRUE(PumpUntil([&] { return CallCount("PutConnectHeaders(S1,PC Vellora SW)") == 1; }));
            ASSERT_TRUE(ObxScript::DeliverObject(HEADER_TYPE, SessionHeader(1, 1)));
            ASSERT_TRUE(PostMessage(Main(), m_uObexEventMessage, 0, 0));
            ASSERT_TRUE(PumpUntil([&] { return Calls().size() == 2; })) << "the plug-in's session began";
        }
        ASSERT_TRUE(PostMessage(Main(), WM_IOB_INSTALLATION_CHANGED, 0, 0));
        if (c.bInSession) {
            PumpUntil([] { return false; }, 100);
            EXPECT_EQ(CallCount("Disable"), 0u) << "the session goes on";
            Event(ObxEvent1::OBEXDisconnect);
            Event(ObxEvent1::LinkDisconnected);
        }
        ASSERT_TRUE(PumpUntil([&] { return CallCount("Disable") == 1; }));
        Event(ObxEvent1::OBEXDisabled);
        ASSERT_TRUE(PumpUntil([&] { return m_ui.iExitCode != NOT_ENDED; }));
        EXPECT_EQ(m_ui.iExitCode, IOB_EXIT_RESTART);
        EXPECT_TRUE(LogHas("CMainFrame::OnInstallationChanged - The Installation Was Replaced"));
        // Ended by its DISCONNECT (short of the document its header announced), not by the close.
        EXPECT_EQ(Calls(), c.bInSession ? (Lines{"Init", "BeginSession", "EndSession 8004EFFE", "Uninit"}) : Lines{});
        EXPECT_EQ(m_ui.ahrConnTerminated, std::vector<HRESULT>{});
        EXPECT_EQ(m_ui.astrLastNotices, std::vector<std::string>{}) << "nothing to tell: the new version runs";
        ASSERT_TRUE(PumpUntil([&] { return HasNotice(IOB_CLOSING, 0); }));
        m_pFrame.reset();
        m_pUtility->Recorder().aReceived.clear();
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        }
        ObxScript::Reset();
    }
}

// The user's close while the broker waits for a session's end to start its new version: the broker
// ends as the user asked.
TEST_F(CMainFrameTest, AUsersCloseBeforeTheNewVersionStartsEndsTheBroker)
{
    StartEnabled();
    Event(ObxEvent1::LinkConnected);
    ObxScript::SetConnectName(u"S1");
    Event(ObxEvent1::OBEXConnect);
    ASSERT_TRUE(PumpUntil([&] { return CallCount("PutConnectHeaders(S1,PC Vellora SW)") == 1; }));
    ASSERT_TRUE(PostMessage(Main(), WM_IOB_INSTALLATION_CHANGED, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return LogHas("CMainFrame::OnInstallationChanged - The Installation Was Replaced"); }));
    ASSERT_TRUE(PostMessage(Main(), WM_CLOSE, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return CallCount("Cancel") == 1; })) << "the close cancels the transfer";
    Event(ObxEvent1::LinkDisconnected);
    ASSERT_TRUE(PumpUntil([&] { return CallCount("Disable") == 1; }));
    Event(ObxEvent1::OBEXDisabled);
    ASSERT_TRUE(PumpUntil([&] { return m_ui.iExitCode != NOT_ENDED; }));
    EXPECT_EQ(m_ui.iExitCode, 0);
    EXPECT_FALSE(LogHas("CMainFrame::CloseForInstallationWhenIdle - Closing"));
}

// A close while the port is being set up, a setup that then fails: the broker asks nothing about the
// port and ends, its port shut down.
TEST_F(CMainFrameTest, ACloseDuringASetUpThatFailsAsksNothingAndEnds)
{
    struct Case { const char* pszName; const char* pszFailing; };
    const Case aCases[] = {
        {"the server cannot listen", "Enable"},
        {"the server cannot be initialised", "Initialize"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_ui = CRecordingFrameUi{};
        m_ui.iCommInitAnswer = IDCANCEL;   // were the dialog shown, the utility would start
        ObxScript::SetResult(c.pszFailing, E_FAIL);
        Start({}, false);
        ASSERT_TRUE(PostMessage(Main(), WM_CLOSE, 0, 0));   // before the set-up's first step
        ASSERT_TRUE(PumpUntil([&] { return m_ui.iExitCode != NOT_ENDED; }));
        EXPECT_EQ(m_ui.iExitCode, 0);
        EXPECT_EQ(m_ui.aeCommInitErr, std::vector<PortState>{});
        EXPECT_FALSE(LogHas("CTrayIcon::OpenKUtil - No PathToKUtil - Failed"));
        EXPECT_EQ(CallCount("Released"), 1u);
        m_pFrame.reset();
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            // the shut-down's own WM_CLOSE, which came after the end, is not for the next window
        }
        ObxScript::Reset();
    }
}

// The OBEX server's failure ends the session with "Connection Terminated" and the port is set up
// anew; nothing the server announces ends the broker.
TEST_F(CMainFrameTest, AFailedServerIsSetUpAgainAndTheBrokerLivesOn)
{
    StartEnabled();
    Event(ObxEvent1::OBEXFailed);
    ASSERT_TRUE(PumpUntil([&] { return CallCount("Enable") == 2; }));
    EXPECT_EQ(m_ui.ahrConnTerminated, std::vector<HRESULT>{E_UNEXPECTED});
    EXPECT_EQ(m_ui.ahrUnrecoverable, std::vector<HRESULT>{});
    EXPECT_EQ(m_ui.iExitCode, NOT_ENDED);
    ObxScript::QueueEvent(0x77);   // no event of the server's list
    ASSERT_TRUE(PostMessage(Main(), m_uObexEventMessage, 0, 0));
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(m_ui.iExitCode, NOT_ENDED);
}

// A start-up that cannot finish shows the failure's code and ends the program.
TEST_F(CMainFrameTest, AFailedStartUpEndsTheBrokerWithItsCode)
{
    struct Case { const char* pszName; void (*pfnBreak)(); HRESULT hr; };
    const Case aCases[] = {
        {"no broker description",
         [] { EXPECT_EQ(HelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, TRUE), S_OK); },
         ORVERR1_HR_API_FAILED},
        {"IconInTray neither 0 nor 1",
         [] { OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_TRAY_ICON, "IconInTray", 2); }, E_INVALIDARG},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_ui = CRecordingFrameUi{};
        CIOBRegSrvr regSrvr;
        ASSERT_EQ(regSrvr.Init(), S_OK);
        ASSERT_EQ(regSrvr.DoRegisterTrayIconSettings(), S_OK);
        ASSERT_EQ(regSrvr.DoRegisterBusServerSettings(), S_OK);
        c.pfnBreak();
        Start({}, false);
        ASSERT_TRUE(PumpUntil([&] { return m_ui.iExitCode != NOT_ENDED; }));
        EXPECT_EQ(m_ui.ahrUnrecoverable, std::vector<HRESULT>{c.hr});
        EXPECT_EQ(m_ui.iExitCode, 1);
        m_pFrame.reset();
        ObxScript::Reset();
    }
}

// The tray icon follows the port, flashes on the main window's timer while the appliance is
// connected, and its menu goes to the main window.
TEST_F(CMainFrameTest, TheTrayIconFollowsThePort)
{
    StartEnabled();
    const std::string strWaiting = "OV Vellora - ttyS0; waiting for connection";
    EXPECT_EQ(m_ui.pTray->aCalls.front(), (TrayShellCall{"Add", IDI_WAITING, strWaiting}));
    EXPECT_EQ(m_ui.pTray->aCalls.back(), (TrayShellCall{"Modify", IDI_WAITING, strWaiting}));

    Event(ObxEvent1::LinkConnected);
    ASSERT_TRUE(PumpUntil([&] { return HasNotice(PORT_STATUS, static_cast<LPARAM>(PortState::Connected)); }));
    ASSERT_TRUE(PumpUntil([&] { return m_ui.pTray->aCalls.back().uIcon == IDI_WAITING; }))
        << "the flashing shows the waiting picture in turn";
    ASSERT_TRUE(PumpUntil([&] { return m_ui.pTray->aCalls.back().uIcon == IDI_CONNECTED; }));

    ASSERT_TRUE(PostMessage(Main(), WM_IOB_TRAY_CALLBACK, TRAY_ICON_ID, WM_RBUTTONUP));
    ASSERT_TRUE(PumpUntil([&] { return !m_ui.pTray->aMenus.empty(); }));
    EXPECT_TRUE(m_ui.pTray->aMenus[0].bCommToggleGrayed);
    EXPECT_EQ(m_ui.pTray->ahMenuTargets[0], Main());

    m_pFrame.reset();
    EXPECT_EQ(m_ui.pTray->aCalls.back(), (TrayShellCall{"Delete", 0, ""})) << "the icon goes with the window";
}

// The text recognition worker's progress shows in the tip's second line until it ends; progress
// that does not add up is ignored. Why a document stayed without text reaches the user once: in a
// balloon at the icon, or, where the shell shows none, in the main window's notice box.
TEST_F(CMainFrameTest, TheTipShowsTextRecognitionAndTheUserIsToldWhyADocumentStayedWithoutText)
{
    const UINT uOcrMsg = RegisterWindowMessage(OCR_PROGRESS_MSG);
    StartEnabled();
    const std::string strWaiting = "OV Vellora - ttyS0; waiting for connection";
    const auto fnTip = [&] { return m_ui.pTray->aCalls.back().strTip; };
    ASSERT_TRUE(PostMessage(Main(), uOcrMsg, 3, 12));
    ASSERT_TRUE(PumpUntil([&] { return fnTip() == strWaiting + "\nRecognising text: page 3 of 12"; })) << fnTip();
    for (const auto& [wDone, lPages] : {std::pair<WPARAM, LPARAM>{13, 12}, {1, -1}, {1, 0}, {1, LPARAM{1} << 32}})
        ASSERT_TRUE(PostMessage(Main(), uOcrMsg, wDone, lPages));
    ASSERT_TRUE(PostMessage(Main(), uOcrMsg, 12, 12));
    ASSERT_TRUE(PumpUntil([&] { return fnTip() == strWaiting + "\nRecognising text: page 12 of 12"; })) << fnTip();
    EXPECT_TRUE(LogHas("CMainFrame::OnTextRecognition - Invalid Progress 13 Of 12 - Ignored"));
    EXPECT_TRUE(LogHas("CMainFrame::OnTextRecognition - Invalid Progress 1 Of -1 - Ignored"));
    EXPECT_TRUE(LogHas("CMainFrame::OnTextRecognition - Invalid Progress 1 Of 0 - Ignored"));
    EXPECT_EQ(std::count_if(m_ui.pTray->aCalls.begin(), m_ui.pTray->aCalls.end(),
                            [](const TrayShellCall& call) { return call.strTip.find("page 3 of") != std::string::npos; }),
              1) << "nothing between";
    ASSERT_TRUE(PostMessage(Main(), uOcrMsg, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return fnTip() == strWaiting; })) << "the worker ended";

    const std::string strDiskFull = "A document was kept without searchable text: the disk is full.";
    ASSERT_TRUE(PostMessage(Main(), uOcrMsg, OCR_TELL_USER, static_cast<LPARAM>(EOcrOutcome::DiskFull)));
    ASSERT_TRUE(PumpUntil([&] { return m_ui.pTray->aCalls.back().strRequest == "ShowMessage"; }));
    EXPECT_EQ(m_ui.pTray->aCalls.back(), (TrayShellCall{"ShowMessage", 0, "OV Vellora I/O Broker\n" + strDiskFull}));
    EXPECT_EQ(m_ui.astrNotices, std::vector<std::string>{});

    m_ui.pTray->bRefuse = true;   // a shell without balloons
    ASSERT_TRUE(PostMessage(Main(), uOcrMsg, OCR_TELL_USER, 9));
    ASSERT_TRUE(PostMessage(Main(), uOcrMsg, OCR_TELL_USER, static_cast<LPARAM>(EOcrOutcome::Unchanged)));
    ASSERT_TRUE(PostMessage(Main(), uOcrMsg, OCR_TELL_USER, static_cast<LPARAM>(EOcrOutcome::DiskFull)));
    ASSERT_TRUE(PumpUntil([&] { return !m_ui.astrNotices.empty(); }));
    EXPECT_EQ(m_ui.astrNotices, std::vector<std::string>{strDiskFull});
    EXPECT_TRUE(LogHas("CMainFrame::OnTextRecognition - Invalid Outcome = 9 - Ignored"));
    EXPECT_TRUE(LogHas("CMainFrame::OnTextRecognition - Invalid Outcome = 1 - Ignored"));
    EXPECT_EQ(m_ui.iExitCode, NOT_ENDED);
}

// "&Perform I/O port check" opens the port status dialog once while it is up, and anew once it
// has gone.
TEST_F(CMainFrameTest, OpensOnePortStatusDialogAtATime)
{
    StartEnabled();
    m_ui.pIOCheckDlg = std::make_shared<orvtest::CTestWindow>("MainFrameTestIOCheck", "I/O Port Status");
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(PostMessage(Main(), WM_COMMAND, ID_IOCHECKER, 0));
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(m_ui.nIOCheckOpened, 1);
    m_ui.pIOCheckDlg.reset();
    ASSERT_TRUE(PostMessage(Main(), WM_COMMAND, ID_IOCHECKER, 0));
    ASSERT_TRUE(PumpUntil([&] { return m_ui.nIOCheckOpened == 2; }));
}

// Waking from sleep sets up the infrared port anew (its stack may have been reset); a serial port
// is left alone.
TEST_F(CMainFrameTest, WakingFromSleepResetsOnlyTheInfraredPort)
{
    struct Case { const char* pszName; DWORD dwPortType; WPARAM wEvent; size_t nDisables; };
    const Case aCases[] = {
        {"serial, resumed from suspend", 2, PBT_APMRESUMESUSPEND, 0},
        {"infrared, going to sleep", 1, PBT_APMSUSPEND, 0},
        {"infrared, resumed from standby", 1, PBT_APMRESUMESTANDBY, 1},
        {"infrared, resumed from a critical suspend", 1, PBT_APMRESUMECRITICAL, 1},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SetCommunication("SelPortType", c.dwPortType);
        StartEnabled();
        ASSERT_TRUE(PostMessage(Main(), WM_POWERBROADCAST, c.wEvent, 0));
        PumpUntil([] { return false; }, 100);
        EXPECT_EQ(CallCount("Disable"), c.nDisables);
        m_pFrame.reset();
        m_pUtility->Recorder().aReceived.clear();
        ObxScript::Reset();
    }
}
