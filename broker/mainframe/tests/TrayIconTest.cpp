// The tray icon's logic without a screen: the notification area records what the icon asks of it,
// the main window is a window of the test's thread, and the configuration utility is the probe.
#include "broker/mainframe/TrayIcon.h"

#include <orv/platform/Window.h>
#include <orv/testing/ProbeTest.h>

#include "LoggedTest.h"
#include "RecordingTrayShell.h"
#include "broker/BrokerResource.h"
#include "broker/registration/IOBRegSrvr.h"
#include "common/BrokerSettings.h"
#include "common/LastHr.h"
#include "platform/tests/WindowTestSupport.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using P = PortState;
using W = PortDesiredState;

PortInfo Port(P eState, W eWanted = W::None, DWORD dwType = 2, std::string strName = "ttyS0")
{
    PortInfo port;
    port.strPortName = std::move(strName);
    port.eDesiredState = eWanted;
    port.dwPortType = dwType;
    port.eCurrentState = eState;
    return port;
}

std::string Tip(const std::string& strState, const std::string& strPort = "ttyS0")
{
    return "OV Vellora - " + strPort + "; " + strState;
}

class CTrayIconTest : public COrvProbeTest {
protected:
    void SetUp() override
    {
        COrvProbeTest::SetUp();
        LoggedTestSetUpLog();
        CIOBRegSrvr regSrvr;
        ASSERT_EQ(regSrvr.Init(), S_OK);
        ASSERT_EQ(regSrvr.DoRegisterTrayIconSettings(), S_OK);
        m_pMain = std::make_unique<orvtest::CTestWindow>("TrayIconTestMain", "main");
    }

    void TearDown() override
    {
        m_pTray.reset();
        m_pMain.reset();
        COrvProbeTest::TearDown();
    }

    // A new icon, initialised with the port; what that asked of the shell is forgotten.
    void Start(const PortInfo& port)
    {
        m_pRecord = std::make_shared<TrayShellRecord>();
        m_pTray = std::make_unique<CTrayIcon>(std::make_unique<CRecordingTrayShell>(m_pRecord));
        ASSERT_EQ(m_pTray->Initialize(Main(), &port), S_OK);
        m_pRecord->aCalls.clear();
    }

    TrayInfo Info() const
    {
        TrayInfo info;
        EXPECT_EQ(m_pTray->GetTrayInfo(&info), S_OK);
        return info;
    }

    static DWORD IconInTray() { return OrvTestReadDword(HKEY_LOCAL_MACHINE, IOB_KEY_TRAY_ICON, "IconInTray"); }

    HWND Main() const { return m_pMain->Hwnd(); }
    bool LogHas(const std::string& strText) const { return LoggedTestHas(Root(), strText); }
    size_t LogCount(const std::string& strText) const { return LoggedTestCount(Root(), strText); }

    // The messages the main window received so far, by number.
    std::vector<MSG> Received(UINT uMsg) const
    {
        std::vector<MSG> aMsgs;
        for (const MSG& msg : m_pMain->Recorder().aReceived) {
            if (msg.message == uMsg)
                aMsgs.push_back(msg);
        }
        return aMsgs;
    }

    std::unique_ptr<orvtest::CTestWindow> m_pMain;
    std::shared_ptr<TrayShellRecord> m_pRecord;
    std::unique_ptr<CTrayIcon> m_pTray;
};

} // namespace

// Every state's picture and tip, and whether the icon flashes, from a shown icon of a disabled
// port; a state without a picture of its own keeps the one before, and its tip names no state.
TEST_F(CTrayIconTest, EveryPortStateShowsItsPictureAndTip)
{
    struct Case {
        PortInfo port;
        UINT uIcon;           // 0: no new picture, IDI_DISABLED stays and the shell is not asked
        std::string strTip;
        bool bFlashes;
    };
    const std::string NONE;
    const Case aCases[] = {
        {Port(P::ShutDown), 0, Tip(NONE), false},
        {Port(P::Uninitialized, W::Disabled), IDI_DISABLED, Tip("communication disabled"), false},
        {Port(P::Uninitialized, W::Enabled), IDI_WAITING, Tip("waiting for connection"), false},
        {Port(P::Uninitialized, W::Uninitialized), 0, Tip(NONE), false},
        {Port(P::Activated, W::Disabled), IDI_DISABLED, Tip("communication disabled"), false},
        {Port(P::Activated, W::Enabled), IDI_WAITING, Tip("waiting for connection"), false},
        {Port(P::Initialized, W::None), 0, Tip(NONE), false},
        {Port(P::Initialized, W::Enabled), IDI_WAITING, Tip("waiting for connection"), false},
        {Port(P::ErrorNotSetup), IDI_NO_PORT, Tip("no current port"), false},
        {Port(P::ErrorNotAvailable), IDI_PORT_ERROR, Tip("port error"), true},
        {Port(P::Disabled), IDI_DISABLED, Tip("communication disabled"), false},
        {Port(P::DisablePending, W::Disabled), IDI_DISABLED, Tip("communication disabled"), false},
        {Port(P::ErrorCantListen, W::None, 2), IDI_PORT_CONFLICT, Tip("port sharing conflict"), false},
        {Port(P::ErrorCantListen, W::None, 1, "IR"), IDI_PORT_CONFLICT, Tip("IR port disabled", "IR"), false},
        {Port(P::SelfDisabled, W::None, 1, "IR"), IDI_PORT_CONFLICT, Tip("IR port disabled", "IR"), false},
        {Port(P::EnablePending, W::Enabled), IDI_WAITING, Tip("waiting for connection"), false},
        {Port(P::Enabled), IDI_WAITING, Tip("waiting for connection"), false},
        {Port(P::Connected), IDI_CONNECTED, Tip("connection active"), true},
        {Port(P::CancelPending), IDI_CONNECTED, Tip("connection active"), false},
        {Port(static_cast<P>(14)), 0, Tip(NONE), false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << "state " << static_cast<DWORD>(c.port.eCurrentState) << ", wanted "
                                        << static_cast<DWORD>(c.port.eDesiredState) << ", type " << c.port.dwPortType);
        Start(Port(P::Disabled));
        ASSERT_EQ(m_pTray->Update(c.port, TRAY_KEEP_VISIBILITY), S_OK);
        const TrayInfo info = Info();
        EXPECT_EQ(info.notifyIcon.uIcon, c.uIcon != 0 ? c.uIcon : IDI_DISABLED);
        EXPECT_EQ(info.notifyIcon.strTip, c.strTip);
        EXPECT_EQ(info.uFlashTimer, c.bFlashes ? IDT_ICON_FLASH_TIMER : 0u);
        const std::vector<TrayShellCall> aExpected =
            c.uIcon != 0 ? std::vector<TrayShellCall>{{"Modify", c.uIcon, c.strTip}} : std::vector<TrayShellCall>{};
        EXPECT_EQ(m_pRecord->aCalls, aExpected);
        EXPECT_EQ(IconInTray(), 1u) << "a change of state leaves the user's choice";
    }
}

// Connected and a port that failed flash between their picture and the waiting one; the
// flashing outlasts a cancel and stops with the next state that has no flashing.
TEST_F(CTrayIconTest, FlashesWhileConnectedOrFailed)
{
    struct Case { P eState; UINT uIcon; };
    for (const Case& c : {Case{P::Connected, IDI_CONNECTED}, Case{P::ErrorNotAvailable, IDI_PORT_ERROR}}) {
        SCOPED_TRACE(static_cast<DWORD>(c.eState));
        Start(Port(P::Enabled));
        ASSERT_EQ(m_pTray->Update(Port(c.eState), TRAY_KEEP_VISIBILITY), S_OK);
        std::vector<UINT> auShown;
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(m_pTray->FlashIconProc(IDT_ICON_FLASH_TIMER), S_OK);
            auShown.push_back(m_pRecord->aCalls.back().uIcon);
        }
        EXPECT_EQ(auShown, (std::vector<UINT>{IDI_WAITING, c.uIcon, IDI_WAITING, c.uIcon}));
        ASSERT_EQ(m_pTray->Update(Port(P::Enabled), TRAY_KEEP_VISIBILITY), S_OK);
        EXPECT_EQ(Info().uFlashTimer, 0u);
        EXPECT_EQ(m_pRecord->aCalls.back(), (TrayShellCall{"Modify", IDI_WAITING, Tip("waiting for connection")}));
    }

    Start(Port(P::Enabled));
    ASSERT_EQ(m_pTray->Update(Port(P::Connected), TRAY_KEEP_VISIBILITY), S_OK);
    ASSERT_EQ(m_pTray->Update(Port(P::CancelPending), TRAY_KEEP_VISIBILITY), S_OK);
    EXPECT_EQ(Info().uFlashTimer, IDT_ICON_FLASH_TIMER) << "the cancel keeps the timer";
    ASSERT_EQ(m_pTray->FlashIconProc(IDT_ICON_FLASH_TIMER), S_OK);
    EXPECT_EQ(m_pRecord->aCalls.back().uIcon, IDI_CONNECTED) << "but shows the connection steadily";

    // The timer runs on the main window.
    m_pMain->Recorder().aReceived.clear();
    EXPECT_TRUE(orvtest::PumpUntil([&] { return !Received(WM_TIMER).empty(); }, ORV_TEST_WAIT_MS));
    EXPECT_EQ(Received(WM_TIMER).front().wParam, IDT_ICON_FLASH_TIMER);
    ASSERT_EQ(m_pTray->Update(Port(P::Disabled), TRAY_KEEP_VISIBILITY), S_OK);
    m_pMain->Recorder().aReceived.clear();
    orvtest::PumpUntil([] { return false; }, 2 * TRAY_FLASH_MS);
    EXPECT_TRUE(Received(WM_TIMER).empty()) << "stopped";
}

// The tip holds 63 characters: a longer one is cut there, never inside a character.
TEST_F(CTrayIconTest, ALongPortNameIsCutTo63Characters)
{
    const std::string strAscii(80, 'x');
    std::string strUmlauts;
    for (int i = 0; i < 60; ++i)
        strUmlauts += "\xC3\xA4";   // 'ä', two bytes each
    struct Case { std::string strName; std::string strTip; };
    const Case aCases[] = {
        {strAscii, "OV Vellora - " + strAscii.substr(0, 50)},
        {strUmlauts, "OV Vellora - " + strUmlauts.substr(0, 100)},
        {std::string(47, 'y'), "OV Vellora - " + std::string(47, 'y') + "; w"},
    };
    for (const Case& c : aCases) {
        Start(Port(P::Enabled, W::None, 2, c.strName));
        EXPECT_EQ(Info().notifyIcon.strTip, c.strTip);
    }
}

// While the text recognition worker works, the tip's second line says how far it is, document and
// page; the port's line keeps its own cut at 63 characters, and its changes and the flashing keep
// the second line. A position of zeros takes it away. The same progress again asks nothing of the
// shell; a hidden icon only keeps it.
TEST_F(CTrayIconTest, TheTipSaysHowFarTextRecognitionIs)
{
    const std::string strLong(80, 'x');
    const std::string strLongTip = "OV Vellora - " + strLong.substr(0, 50);
    Start(Port(P::Enabled, W::None, 2, strLong));
    struct Step {
        const char* pszName;
        std::function<HRESULT()> fnDo;
        std::vector<TrayShellCall> aCalls;
    };
    const std::string strPage3 = strLongTip + "\nRecognising text: document 2 of 3, page 3 of 12";
    const Step aSteps[] = {
        {"page 3 of 12", [&] { return m_pTray->SetRecognition({2, 3, 3, 12}); }, {{"Modify", IDI_WAITING, strPage3}}},
        {"the same again", [&] { return m_pTray->SetRecognition({2, 3, 3, 12}); }, {}},
        {"the port connects", [&] { return m_pTray->Update(Port(P::Connected, W::None, 2, strLong), TRAY_KEEP_VISIBILITY); },
         {{"Modify", IDI_CONNECTED, strPage3}}},
        {"a flash", [&] { return m_pTray->FlashIconProc(IDT_ICON_FLASH_TIMER); },
         {{"Modify", IDI_WAITING, strPage3}}},
        {"the worker ended", [&] { return m_pTray->SetRecognition({}); }, {{"Modify", IDI_WAITING, strLongTip}}},
    };
    for (const Step& step : aSteps) {
        SCOPED_TRACE(step.pszName);
        m_pRecord->aCalls.clear();
        ASSERT_EQ(step.fnDo(), S_OK);
        EXPECT_EQ(m_pRecord->aCalls, step.aCalls);
    }
    EXPECT_EQ(Info().notifyIcon.strTip, strLongTip);

    ASSERT_EQ(m_pTray->Update(Port(P::Enabled), TRAY_HIDE_ICON), S_OK);
    m_pRecord->aCalls.clear();
    ASSERT_EQ(m_pTray->SetRecognition({1, 1, 1, 2}), S_OK);
    EXPECT_EQ(m_pRecord->aCalls, std::vector<TrayShellCall>{}) << "a hidden icon changes unseen";
    ASSERT_EQ(m_pTray->Update(Port(P::Enabled), TRAY_SHOW_ICON), S_OK);
    EXPECT_EQ(m_pRecord->aCalls,
              (std::vector<TrayShellCall>{
                  {"Add", IDI_WAITING, Tip("waiting for connection") + "\nRecognising text: document 1 of 1, page 1 of 2"}}));
}

// A notice goes to a balloon at the icon while the icon is there and the shell takes it; else the
// caller is told (S_FALSE) to tell the user its own way.
TEST_F(CTrayIconTest, ANoticeGoesToABalloonWhereTheIconShowsOne)
{
    const std::string strNotice = "A document was kept without searchable text: the disk is full.";
    Start(Port(P::Enabled));
    EXPECT_EQ(m_pTray->ShowNotice(strNotice), S_OK);
    EXPECT_EQ(m_pRecord->aCalls,
              (std::vector<TrayShellCall>{{"ShowMessage", 0, "OV Vellora I/O Broker\n" + strNotice}}));

    m_pRecord->bRefuse = true;
    EXPECT_EQ(m_pTray->ShowNotice(strNotice), S_FALSE) << "a shell without balloons";
    m_pRecord->bRefuse = false;
    ASSERT_EQ(m_pTray->Update(Port(P::Enabled), TRAY_HIDE_ICON), S_OK);
    m_pRecord->aCalls.clear();
    EXPECT_EQ(m_pTray->ShowNotice(strNotice), S_FALSE) << "the user hid the icon";
    EXPECT_EQ(m_pRecord->aCalls, std::vector<TrayShellCall>{});
}

// The user's choice: shown or hidden on request, kept in IconInTray; a show request for an icon
// that is shown leaves it as it is.
TEST_F(CTrayIconTest, ShowsAndHidesTheIconAsTheUserChooses)
{
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_TRAY_ICON, "IconInTray", 0);
    m_pRecord = std::make_shared<TrayShellRecord>();
    m_pTray = std::make_unique<CTrayIcon>(std::make_unique<CRecordingTrayShell>(m_pRecord));
    const PortInfo port = Port(P::Enabled);
    ASSERT_EQ(m_pTray->Initialize(Main(), &port), S_OK);
    EXPECT_EQ(m_pRecord->aCalls, std::vector<TrayShellCall>{}) << "IconInTray 0: no icon";
    EXPECT_EQ(Info().dwIconVisible, 0u);
    ASSERT_EQ(m_pTray->Update(Port(P::Connected), TRAY_KEEP_VISIBILITY), S_OK);
    EXPECT_EQ(m_pRecord->aCalls, std::vector<TrayShellCall>{}) << "a hidden icon changes unseen";

    struct Step { DWORD dwShowMode; std::vector<TrayShellCall> aCalls; DWORD dwVisible; };
    const std::string strTip = Tip("connection active");
    const Step aSteps[] = {
        {TRAY_SHOW_ICON, {{"Add", IDI_CONNECTED, strTip}}, 1},
        {TRAY_SHOW_ICON, {}, 1},
        {TRAY_HIDE_ICON, {{"Delete", 0, ""}}, 0},
        {TRAY_HIDE_ICON, {}, 0},
    };
    for (const Step& step : aSteps) {
        SCOPED_TRACE(step.dwShowMode);
        m_pRecord->aCalls.clear();
        ASSERT_EQ(m_pTray->Update(Port(P::Connected), step.dwShowMode), S_OK);
        EXPECT_EQ(m_pRecord->aCalls, step.aCalls);
        EXPECT_EQ(Info().dwIconVisible, step.dwVisible);
        EXPECT_EQ(IconInTray(), step.dwVisible);
    }
    ASSERT_EQ(m_pTray->ToggleVisible(), S_OK);
    EXPECT_EQ(Info().dwIconVisible, 1u);
    EXPECT_EQ(IconInTray(), 0u) << "flipping alone stores nothing";
}

// Without a notification area every request is refused: the broker runs on; the icon counts as
// added, so each change tries to restore it, and it comes once an area appears. The refusal is
// logged once, not at every flash (it filled the log every 750 ms while connected). The icon goes
// with the object, and its timer stops.
TEST_F(CTrayIconTest, ARefusedIconIsAddedAgainUntilTheShellTakesIt)
{
    m_pRecord = std::make_shared<TrayShellRecord>();
    m_pRecord->bRefuse = true;
    m_pTray = std::make_unique<CTrayIcon>(std::make_unique<CRecordingTrayShell>(m_pRecord));
    const PortInfo port = Port(P::Enabled);
    ASSERT_EQ(m_pTray->Initialize(Main(), &port), S_OK);
    EXPECT_TRUE(LogHas("CTrayIcon::Update - Shell_NotifyIcon Add Failed"));
    EXPECT_EQ(Info().dwIconVisible, 1u);

    m_pRecord->aCalls.clear();
    ASSERT_EQ(m_pTray->Update(Port(P::Connected), TRAY_KEEP_VISIBILITY), S_OK);
    const std::string strTip = Tip("connection active");
    EXPECT_EQ(m_pRecord->aCalls,
              (std::vector<TrayShellCall>{{"Modify", IDI_CONNECTED, strTip}, {"Add", IDI_CONNECTED, strTip}}));
    for (int i = 0; i < 2; ++i)   // a whole flash: the picture is the state's again
        ASSERT_EQ(m_pTray->FlashIconProc(IDT_ICON_FLASH_TIMER), S_OK);
    constexpr const char* MODIFY_FAILED = "CTrayIcon::FlashIconProc - Shell_NotifyIcon Modify Failed - Trying To Restart Icon";
    EXPECT_EQ(LogCount(MODIFY_FAILED), 1u);

    m_pRecord->bRefuse = false;
    m_pRecord->aCalls.clear();
    ASSERT_EQ(m_pTray->FlashIconProc(IDT_ICON_FLASH_TIMER), S_OK);
    EXPECT_EQ(m_pRecord->aCalls, (std::vector<TrayShellCall>{{"Modify", IDI_WAITING, strTip}}));
    m_pRecord->bRefuse = true;
    ASSERT_EQ(m_pTray->FlashIconProc(IDT_ICON_FLASH_TIMER), S_OK);
    EXPECT_EQ(LogCount(MODIFY_FAILED), 2u) << "an area that went again is logged again";

    m_pRecord->aCalls.clear();
    m_pTray.reset();
    EXPECT_EQ(m_pRecord->aCalls, (std::vector<TrayShellCall>{{"Delete", 0, ""}}));
    m_pMain->Recorder().aReceived.clear();
    orvtest::PumpUntil([] { return false; }, 2 * TRAY_FLASH_MS);
    EXPECT_TRUE(Received(WM_TIMER).empty()) << "the timer went with the icon";
}

// A left click opens the utility through the main window ("/Reset" while no port is set up); a
// right click shows the menu, which offers to enable communication where it is off or failed and
// to disable it elsewhere, greyed while the appliance is connected.
TEST_F(CTrayIconTest, ClicksOpenTheUtilityOrTheMenu)
{
    const std::string ENABLE = "Enable OV Vellora communication";
    const std::string DISABLE = "Disable OV Vellora communication";
    struct Case { P eState; HowToOpenKutil eHow; std::string strToggle; bool bGrayed; };
    const Case aCases[] = {
        {P::ErrorNotSetup, HowToOpenKutil::Reset, ENABLE, false},
        {P::ErrorNotAvailable, HowToOpenKutil::Open, ENABLE, false},
        {P::Disabled, HowToOpenKutil::Open, ENABLE, false},
        {P::ErrorCantListen, HowToOpenKutil::Open, ENABLE, false},
        {P::SelfDisabled, HowToOpenKutil::Open, DISABLE, false},
        {P::Enabled, HowToOpenKutil::Open, DISABLE, false},
        {P::Connected, HowToOpenKutil::Open, DISABLE, true},
        {P::CancelPending, HowToOpenKutil::Open, DISABLE, false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(static_cast<DWORD>(c.eState));
        Start(Port(c.eState));
        m_pMain->Recorder().aReceived.clear();
        ASSERT_EQ(m_pTray->CBProc(TRAY_ICON_ID, WM_LBUTTONUP), S_OK);
        ASSERT_EQ(m_pTray->CBProc(TRAY_ICON_ID + 1, WM_LBUTTONUP), S_OK);
        ASSERT_EQ(m_pTray->CBProc(TRAY_ICON_ID, WM_LBUTTONUP + 1), S_OK);
        orvtest::PumpUntil([] { return false; }, 50);
        const std::vector<MSG> aOpen = Received(WM_IOB_OPEN_KUTIL);
        ASSERT_EQ(aOpen.size(), 1u) << "only the icon's left button up";
        EXPECT_EQ(aOpen[0].wParam, static_cast<WPARAM>(c.eHow));

        ASSERT_EQ(m_pTray->CBProc(TRAY_ICON_ID, WM_RBUTTONUP), S_OK);
        ASSERT_EQ(m_pRecord->aMenus.size(), 1u);
        EXPECT_EQ(m_pRecord->aMenus[0], (TrayMenu{"Open OV Vellora Utility...", c.strToggle, c.bGrayed}));
        EXPECT_EQ(m_pRecord->ahMenuTargets[0], Main());
        EXPECT_EQ(Info().dwEnableNext, c.strToggle == ENABLE ? 1u : 0u);
    }
}

// The utility's program runs with its path as it stands, blanks and all, and the parameter of the
// request; a path that is not absolute is refused, as it would run whatever lies in the current
// folder.
TEST_F(CTrayIconTest, OpensTheUtilityTheRegistryNames)
{
    const std::string strUtility = Root() + "Vellora Utility/OrvKUtil";
    std::filesystem::create_directories(Root() + "Vellora Utility");
    LinkProbe(strUtility);
    struct Case { std::string strPath; DWORD dwHow; HRESULT hr; std::vector<std::string> astrArgs; };
    const Case aCases[] = {
        {strUtility, 1, S_OK, {strUtility}},
        {strUtility, 2, S_OK, {strUtility, "/UserSetup"}},
        {strUtility, 3, S_OK, {strUtility, "/Reset"}},
        {strUtility, 4, S_OK, {strUtility}},
        {" ", 1, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), {}},
        {"OrvKUtil", 1, HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME), {}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.strPath + " " + std::to_string(c.dwHow));
        std::filesystem::remove(ProbeOut());
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_TRAY_ICON, "PathToKUtil", c.strPath);
        Start(Port(P::Enabled));
        EXPECT_EQ(m_pTray->OpenKUtil(c.dwHow), c.hr);
        if (c.astrArgs.empty()) {
            EXPECT_EQ(ProbeRecord(), std::vector<std::string>{});
            continue;
        }
        const std::vector<std::string> astrRecord = AwaitProbeRecord();
        ASSERT_FALSE(astrRecord.empty());
        EXPECT_EQ(std::vector<std::string>(astrRecord.begin() + 1, astrRecord.end()), c.astrArgs);
    }
    EXPECT_TRUE(LogHas("CTrayIcon::OpenKUtil - PathToKUtil Not Absolute = OrvKUtil - Failed"));
}

// Arguments and order: each operation but the two that do not need it fails before Initialize,
// logging its own name.
TEST_F(CTrayIconTest, RefusesBadArgumentsAndCallsBeforeInitialize)
{
    m_pRecord = std::make_shared<TrayShellRecord>();
    m_pTray = std::make_unique<CTrayIcon>(std::make_unique<CRecordingTrayShell>(m_pRecord));
    const PortInfo port = Port(P::Enabled);
    struct Case { const char* pszLog; std::function<HRESULT()> fnCall; HRESULT hr; };
    const Case aCases[] = {
        {"CTrayIcon::Update - Not Initialized - Failed", [&] { return m_pTray->Update(port, TRAY_SHOW_ICON); },
         ORVERR1_HR_NOT_INITIALIZED},
        {"CTrayIcon::FlashIconProc - Not Initialized - Failed",
         [&] { return m_pTray->FlashIconProc(IDT_ICON_FLASH_TIMER); }, ORVERR1_HR_NOT_INITIALIZED},
        {"CTrayIcon::CBProc - Not Initialized - Failed", [&] { return m_pTray->CBProc(TRAY_ICON_ID, WM_RBUTTONUP); },
         ORVERR1_HR_NOT_INITIALIZED},
        {"CTrayIcon::OnContextMenu - Not Initialized - Failed", [&] { return m_pTray->OnContextMenu(); },
         ORVERR1_HR_NOT_INITIALIZED},
        {"CTrayIcon::OpenKUtil - Not Initialized - Failed", [&] { return m_pTray->OpenKUtil(1); },
         ORVERR1_HR_NOT_INITIALIZED},
        {"CTrayIcon::ToggleVisible - Not Initialized - Failed", [&] { return m_pTray->ToggleVisible(); },
         ORVERR1_HR_NOT_INITIALIZED},
        {"CTrayIcon::SetRecognition - Not Initialized - Failed", [&] { return m_pTray->SetRecognition({1, 1, 1, 2}); },
         ORVERR1_HR_NOT_INITIALIZED},
        {"CTrayIcon::ShowNotice - Not Initialized - Failed", [&] { return m_pTray->ShowNotice("notice"); },
         ORVERR1_HR_NOT_INITIALIZED},
        {"CTrayIcon::GetTrayInfo - Invalid pTrayInfo", [&] { return m_pTray->GetTrayInfo(nullptr); }, E_INVALIDARG},
        {"CTrayIcon::Initialize - Invalid hParent", [&] { return m_pTray->Initialize(0, &port); }, E_INVALIDARG},
        {"CTrayIcon::Initialize - Invalid pPortInfo", [&] { return m_pTray->Initialize(Main(), nullptr); },
         E_INVALIDARG},
        {"", [&] { return m_pTray->Initialize(Main(), &port); }, S_OK},
        {"CTrayIcon::Initialize - Already Initialized - Failed", [&] { return m_pTray->Initialize(Main(), &port); },
         HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED)},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszLog);
        EXPECT_EQ(c.fnCall(), c.hr);
        if (*c.pszLog != '\0') {
            EXPECT_TRUE(LogHas(c.pszLog));
        }
    }
    EXPECT_EQ(m_pRecord->aCalls, (std::vector<TrayShellCall>{{"Add", IDI_WAITING, Tip("waiting for connection")}}))
        << "only the initialisation reached the shell";
}
