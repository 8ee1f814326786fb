// The wizard page and its sheet without a screen: the steps, the port list from the port checker
// (pseudo-terminals are the machine's serial ports), the update and its outcome.
#include "updater/PropPage.h"

#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/Registry.h>
#include <orv/platform/StringTable.h>
#include <orv/platform/Sync.h>

#include "LoggedTest.h"
#include "UpdaterTestSupport.h"
#include "common/Helper.h"
#include "platform/tests/WindowTestSupport.h"
#include "updater/ProgDlg.h"
#include "updater/UpdaterResource.h"
#include "updater/WorkerThrd.h"

#include <cstring>

using namespace appliance;

namespace {

// The registry key under HKEY_CURRENT_USER where the updater keeps the user's port choice; the
// tests write and read its SelComPort value directly.
constexpr const char* UPDATER_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\OrvKUpdt";

// Creates the key if needed and stores the port name as REG_SZ, counting its terminating null
// (strlen + 1). An ASSERT failure here only returns from this helper, so the test goes on with
// nothing saved.
void SaveSelComPort(const char* pszPort)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, UPDATER_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(hKey, "SelComPort", 0, REG_SZ, reinterpret_cast<const BYTE*>(pszPort),
                  static_cast<DWORD>(std::strlen(pszPort) + 1));
    RegCloseKey(hKey);
}

} // namespace

class PropPage : public CLoggedTest {
protected:
    void SetUp() override
    {
        CLoggedTest::SetUp();
        // Each test needs the status message box set up with the updater's resource handle and
        // title; if that fails, the test stops before any sheet exists.
        ASSERT_EQ(HelpStatusMessageBoxSetup(AfxGetResourceHandle(), IDS_TITLE), S_OK);
        m_strFile = Root() + "update.bin";
    }

    void TearDown() override
    {
        // Waits for any worker a progress dialog left behind, pumping messages while it waits, so
        // no worker from this test is still running when the base fixture ends.
        CProgDlg::AwaitWorkers([] { orvtest::PumpUntil([] { return false; }, 5); });
        CLoggedTest::TearDown();
    }

    // A sheet whose progress dialog runs on a plain window; the statuses it ended with are kept.
    std::unique_ptr<CKUpdateDlg> Sheet(const std::string& strPort = "")
    {
        // The runner stands in for the modal progress dialog. It runs the dialog headless, appends
        // the final status to m_adwRuns and hands that same status back to the sheet.
        return std::make_unique<CKUpdateDlg>("OV Vellora Appliance Updater", m_strFile, strPort, [this](CProgDlg& dlg) {
            m_adwRuns.push_back(RunProgDlgHeadless(dlg));
            return m_adwRuns.back();
        });
    }

    std::string m_strFile;
    // One entry per update the sheet ran, in order; empty until an update runs.
    std::vector<DWORD> m_adwRuns;
};

TEST_F(PropPage, NextAndBackWalkTheStepsOnOnePage)
{
    // One pseudo-terminal gives the machine a serial port, so the port step has something to list
    // and Next is not held off there.
    const COrvPty pty("ttyS0");
    const auto pDlg = Sheet();
    COrvSheet& sheet = pDlg->Sheet();
    const CPropPage& page = pDlg->Page();
    sheet.Start();
    // cAction is 'N' for Next, 'B' for Back and '-' for none, which checks the state right after
    // Start.
    struct Step { char cAction; int iStep; UINT uText; DWORD dwButtons; bool bPorts; };
    const DWORD BACK_NEXT = PSWIZB_BACK | PSWIZB_NEXT;
    // Back from step 6 leaves the page at 6 with only Next enabled, so the fourth row expects the
    // same state as the third.
    const Step aSteps[] = {
        {'-', 6, IDS_STEP_WELCOME, PSWIZB_NEXT, false},
        {'N', 7, IDS_STEP_SEND_PAGES, BACK_NEXT, false},
        {'B', 6, IDS_STEP_WELCOME, PSWIZB_NEXT, false},
        {'B', 6, IDS_STEP_WELCOME, PSWIZB_NEXT, false},   // Back is off: nothing happens
        {'N', 7, IDS_STEP_SEND_PAGES, BACK_NEXT, false},
        {'N', 8, IDS_STEP_CHOOSE_PORT, BACK_NEXT, true},
        {'B', 7, IDS_STEP_SEND_PAGES, BACK_NEXT, false},
        {'N', 8, IDS_STEP_CHOOSE_PORT, BACK_NEXT, true},
        {'N', 9, IDS_STEP_DOWNLOAD_MODE, BACK_NEXT, false},
        {'N', 10, IDS_STEP_READY, BACK_NEXT, false},
        {'B', 9, IDS_STEP_DOWNLOAD_MODE, BACK_NEXT, false},
        {'N', 10, IDS_STEP_READY, BACK_NEXT, false},
    };
    for (size_t i = 0; i < std::size(aSteps); ++i) {
        const Step& s = aSteps[i];
        SCOPED_TRACE(i);
        if (s.cAction == 'N')
            sheet.Next();
        else if (s.cAction == 'B')
            sheet.Back();
        EXPECT_EQ(page.Step(), s.iStep);
        EXPECT_EQ(page.StepTextId(), s.uText);
        EXPECT_EQ(sheet.WizardButtons(), s.dwButtons);
        EXPECT_EQ(page.ArePortControlsShown(), s.bPorts);
        // Every step stays on one page: the active page is always 0, and the sheet has no result
        // until it ends.
        EXPECT_EQ(sheet.ActivePage(), 0u);
        EXPECT_EQ(sheet.Result(), 0);
    }
    // Reaching the ready step (10) starts nothing; only the Next after it runs the update.
    EXPECT_TRUE(m_adwRuns.empty()) << "no update yet";
}

TEST_F(PropPage, ListsTheUsableSerialPortsAndSelectsTheOneSavedLast)
{
    const COrvPty pty0("ttyS0"), pty1("ttyS1"), ptyUsb("ttyUSB0");
    // ttyS1 is held by another program, ttyUSB0 by this system's serial transport: both listed.
    CUniqueHandle hOther(CreateFileA("ttyS1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(hOther);
    // A named mutex with this prefix and the port's name marks the port as taken by the serial
    // transport; it is owned from creation and held for the whole test.
    CUniqueHandle hTransport(CreateMutex(nullptr, TRUE, "ORVIOHW_MUTEXPORT_ttyUSB0"));
    ASSERT_TRUE(hTransport);
    // iSelected indexes the listed ports ttyS0, ttyS1, ttyUSB0.
    struct Case { const char* pszSaved; int iSelected; };
    const Case aCases[] = {
        {nullptr, 0},
        {"TTYUSB0", 2},     // without regard to case
        {"ttyS1", 1},
        {"ttyS9", 0},       // no longer there: the first
    };
    // The cases share the registry value. The first sees nothing saved only because it runs first,
    // and each later case overwrites the value.
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszSaved ? c.pszSaved : "nothing saved");
        if (c.pszSaved != nullptr)
            SaveSelComPort(c.pszSaved);
        // A fresh sheet for each case, so Start reads the saved choice again.
        const auto pDlg = Sheet();
        pDlg->Sheet().Start();
        EXPECT_EQ(pDlg->Page().Ports(), (std::vector<std::string>{"ttyS0", "ttyS1", "ttyUSB0"}));
        EXPECT_EQ(pDlg->Page().SelectedPort(), c.iSelected);
    }
}

TEST_F(PropPage, WithoutASerialPortNextStaysOffWhereThePortIsChosen)
{
    const auto pDlg = Sheet();
    COrvSheet& sheet = pDlg->Sheet();
    sheet.Start();
    // Two Nexts from the welcome step (6) reach the port step (8).
    sheet.Next();
    sheet.Next();
    EXPECT_EQ(pDlg->Page().Step(), 8);
    EXPECT_TRUE(pDlg->Page().Ports().empty());
    EXPECT_EQ(pDlg->Page().SelectedPort(), -1);
    // With an empty list and selection -1, only Back is enabled, and the Next below leaves the
    // page at step 8.
    EXPECT_EQ(sheet.WizardButtons(), PSWIZB_BACK);
    sheet.Next();
    EXPECT_EQ(pDlg->Page().Step(), 8);
}

TEST_F(PropPage, TheUpdateRunsOnThePortChosenAndShowsItsOutcome)
{
    WriteFirmwareFile(m_strFile, 4000);
    const COrvPty pty0("ttyS0");
    FirmwareOptions options;
    options.cbImage = 4000;
    // Only ttyS1 answers, but the saved ttyS0 would be selected first (index 0), so SelectPort(1)
    // is needed for the update to reach the appliance.
    CApplianceOnPty appliance("ttyS1", options);
    SaveSelComPort("ttyS0");
    const auto pDlg = Sheet();
    COrvSheet& sheet = pDlg->Sheet();
    CPropPage& page = pDlg->Page();
    sheet.Start();
    for (int i = 0; i < 2; ++i)
        sheet.Next();
    page.SelectPort(1);
    // 8 → 9 → 10, and the third Next runs the update through the runner from Sheet().
    for (int i = 0; i < 3; ++i)
        sheet.Next();

    EXPECT_EQ(m_adwRuns, std::vector<DWORD>{UpdateStatusComplete});
    EXPECT_TRUE(appliance.Result().bCompleted);
    EXPECT_EQ(pDlg->PortName(), "ttyS1");
    // The port actually used replaces the saved ttyS0.
    EXPECT_EQ(OrvTestReadSz(HKEY_CURRENT_USER, UPDATER_KEY, "SelComPort"), "ttyS1");
    EXPECT_EQ(page.Step(), CPropPage::STEP_OUTCOME);
    EXPECT_TRUE(page.IsOutcomeShown());
    EXPECT_EQ(page.OutcomeShown().eIcon, CPropPage::EIcon::eProgram);
    EXPECT_EQ(page.OutcomeShown().strText, "Update successful.\r\n\r\nClick Done to exit the updater.");
    EXPECT_FALSE(page.ArePortControlsShown());
    EXPECT_EQ(sheet.WizardButtons(), PSWIZB_FINISH);
    EXPECT_EQ(sheet.FinishText(), "Done");
    EXPECT_EQ(sheet.CloseText(), "Close");
    // Once the outcome is shown, neither Next nor Back starts another update.
    sheet.Next();
    sheet.Back();
    EXPECT_EQ(m_adwRuns.size(), 1u) << "one update";
    sheet.Finish();
    EXPECT_EQ(sheet.Result(), ID_WIZFINISH);
}

// Fixed: the direct form used to store its empty port choice, wiping the port the user had saved.
TEST_F(PropPage, TheDirectFormRunsAtOnceAndRemembersThePortItUsed)
{
    WriteFirmwareFile(m_strFile, 100);
    FirmwareOptions options;
    options.cbImage = 100;
    // Passing ttyS2 to Sheet selects the direct form, which skips the wizard's steps.
    CApplianceOnPty appliance("ttyS2", options);
    SaveSelComPort("ttyS0");
    const auto pDlg = Sheet("ttyS2");
    std::vector<UINT> auTexts;
    // Records the step text at each change of the page: the direct form goes from IDS_IN_PROGRESS
    // straight to 0 (the outcome), with no welcome step.
    pDlg->Page().SetChangedCallback([&] { auTexts.push_back(pDlg->Page().StepTextId()); });
    // Start alone runs the update; no Next is needed.
    pDlg->Sheet().Start();
    EXPECT_EQ(m_adwRuns, std::vector<DWORD>{UpdateStatusComplete});
    EXPECT_EQ(auTexts, (std::vector<UINT>{IDS_IN_PROGRESS, 0})) << "no step shown before the update";
    EXPECT_TRUE(pDlg->Page().Ports().empty()) << "no port listed";
    // The port used replaces the saved ttyS0 instead of clearing it.
    EXPECT_EQ(OrvTestReadSz(HKEY_CURRENT_USER, UPDATER_KEY, "SelComPort"), "ttyS2");
    EXPECT_EQ(pDlg->Sheet().WizardButtons(), PSWIZB_FINISH);
}

// OutcomeOf is called without a sheet, so this test needs no fixture.
TEST(PropPageOutcome, EveryStatusHasItsIconAndText)
{
    using EIcon = CPropPage::EIcon;
    struct Case { DWORD dwStatus; EIcon eIcon; const char* pszReason; };
    // Statuses without a reason of their own fall back to the status in hex, as in 23 → "(Error
    // 0x17)".
    const Case aCases[] = {
        {3, EIcon::eError, "(Program initialization error)"},
        {4, EIcon::eError, "(The specified port is in use)"},
        {5, EIcon::eError, "(The appliance did not respond)"},
        {6, EIcon::eError, "(This utility is incompatible with the connected appliance)"},
        {20, EIcon::eProgram, "Click Done to exit the updater."},
        {21, EIcon::eExclamation, "The update process has been cancelled.  Please turn off the OV Vellora appliance."},
        {22, EIcon::eExclamation, "Check your appliance to determine if the update was successful."},
        {124, EIcon::eError, "(Synchronization Error)"},
        {0xF1, EIcon::eError, "(Rcvr Error)"},
        {0xF4, EIcon::eError, "(Overrun Error)"},
        {0xF5, EIcon::eError, "(CRC Error)"},
        {0xF7, EIcon::eError, "(Flash Error)"},
        {0xF8, EIcon::eError, "(Error 0xF8)"},   // a device error byte 0x88
        {0xF9, EIcon::eError, "(Internal Error)"},
        {0xFA, EIcon::eError, "(Image Error)"},
        {0xFB, EIcon::eError, "(Appliance powered off)"},
        {0xFC, EIcon::eError, "(Error 0xFC)"},
        {0xF0, EIcon::eError, "(Error 0xF0)"},
        {23, EIcon::eError, "(Error 0x17)"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.dwStatus);
        const CPropPage::Outcome outcome = CPropPage::OutcomeOf(c.dwStatus);
        EXPECT_EQ(outcome.eIcon, c.eIcon);
        // Only the reason at the end of the text is checked, so the leading words are not fixed by
        // this table; a failure prints the whole text.
        EXPECT_TRUE(outcome.strText.ends_with(c.pszReason)) << outcome.strText;
    }
}
