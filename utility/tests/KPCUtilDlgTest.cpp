// The sheet's logic without a screen: the command line's modes, the pages of each mode, and the
// system menu as the broker's notices change it, with the broker as a window of its class in this
// process.
#include "utility/KPCUtilDlg.h"

#include <orv/platform/MessageBox.h>

#include "KUtilTestSupport.h"
#include "common/HelpReg.h"
#include "common/KUtilMessages.h"
#include "comserver/BusServer1.h"
#include "utility/CapsTab.h"
#include "utility/CommTab.h"
#include "utility/KPCUtilApp.h"
#include "utility/KUtilResource.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Commands = std::vector<UINT>;

// The menu's commands in their order, 0 for a separator.
Commands MenuOf(const CKPCUtilDlg& dlg)
{
    Commands auCommands;
    for (const KUtilMenuItem& item : dlg.SystemMenu())
        auCommands.push_back(item.uCommand);
    return auCommands;
}

} // namespace

// Each case parses the argument list with KUtilParseCommandLine, then maps the resulting command
// to a mode with KUtilModeOf. The table shows that switches match in any letter case, with either
// "/" or "-". An unknown switch such as "/Resets" leaves the plain sheet command.
TEST(KUtilCommandLine, SwitchesChooseTheMode)
{
    struct Case { std::vector<std::string> astrArgs; EKUtilCommand eCommand; EKUtilMode eMode; };
    const Case aCases[] = {
        {{}, EKUtilCommand::eSheet, EKUtilMode::eNormal},
        {{"/Reset"}, EKUtilCommand::eReset, EKUtilMode::eReset},
        {{"/reset"}, EKUtilCommand::eReset, EKUtilMode::eReset},
        {{"-RESET"}, EKUtilCommand::eReset, EKUtilMode::eReset},
        {{"/UserSetup"}, EKUtilCommand::eUserSetup, EKUtilMode::eUserSetup},
        {{"-usersetup"}, EKUtilCommand::eUserSetup, EKUtilMode::eUserSetup},
        {{"/RegServer"}, EKUtilCommand::eRegServer, EKUtilMode::eNormal},
        {{"-UNREGSERVER"}, EKUtilCommand::eUnregServer, EKUtilMode::eNormal},
        {{"Reset"}, EKUtilCommand::eSheet, EKUtilMode::eNormal},             // no switch: a file to open
        {{"/Resets", "notes.txt"}, EKUtilCommand::eSheet, EKUtilMode::eNormal},
        {{"/Reset", "/RegServer"}, EKUtilCommand::eRegServer, EKUtilMode::eNormal},   // the last decides
    };
    for (const Case& c : aCases) {
        // The trace names only the first argument, or "(none)" for an empty list, so a failing
        // case can be told apart in the output.
        SCOPED_TRACE(c.astrArgs.empty() ? "(none)" : c.astrArgs.front());
        EXPECT_EQ(KUtilParseCommandLine(c.astrArgs), c.eCommand);
        // The registration switches give their own commands but still map to the normal mode; only
        // Reset and UserSetup change the mode.
        EXPECT_EQ(KUtilModeOf(c.eCommand), c.eMode);
    }
}

class KPCUtilDlg : public CKUtilTest {};

// For each mode the sheet's kind, its topmost flag and its page order are checked together. Every
// mode keeps the communication and capture pages, which FindPage locates by their type.
TEST_F(KPCUtilDlg, EachModeHasItsKindOfSheet)
{
    using enum EKUtilPage;
    struct Case { EKUtilMode eMode; EOrvSheetMode eSheetMode; bool bTopmost; std::vector<EKUtilPage> aePages; };
    const Case aCases[] = {
        {EKUtilMode::eNormal, EOrvSheetMode::ePropertySheet, false, {eComm, eCaps, eTips, eLinks}},
        {EKUtilMode::eUserSetup, EOrvSheetMode::eWizard, true, {eInitIntro, eComm, eCaps, eInitConfirm}},
        {EKUtilMode::eReset, EOrvSheetMode::eWizard, false, {eResetIntro, eComm, eCaps, eInitConfirm}},
    };
    // One recording dialogs object serves all three cases, while each dialog is built and
    // destroyed within its own iteration.
    CRecordingDialogs dialogs;
    for (const Case& c : aCases) {
        CKPCUtilDlg dlg(c.eMode, dialogs);
        EXPECT_EQ(dlg.Sheet().Mode(), c.eSheetMode);
        EXPECT_EQ(dlg.IsTopmost(), c.bTopmost);
        EXPECT_EQ(dlg.Sheet().Title(), "OV Vellora Utility");
        EXPECT_EQ(dlg.PageKinds(), c.aePages);
        EXPECT_NE(dlg.FindPage<CCommTab>(), nullptr);
        EXPECT_NE(dlg.FindPage<CCapsTab>(), nullptr);
    }
}

// The menu mirrors what the sheet knows of the broker; "Stop" and "Start" go with the broker's
// closing notice, which closes the utility when the user did not ask for it.
TEST_F(KPCUtilDlg, SystemMenuFollowsTheBroker)
{
    constexpr UINT ABOUT = IDM_ABOUTBOX, START = IDM_START_BROKER, STOP = IDM_STOP_BROKER;
    constexpr UINT SHOW = IDM_SHOW_TRAY_ICON, HIDE = IDM_HIDE_TRAY_ICON;
    CInProcessWindows windows;
    CTestSheet sheet(EKUtilMode::eNormal, windows);
    CKPCUtilDlg& dlg = sheet.Dlg();
    // Building the test sheet registers once with the in-process broker, which records it as
    // "register 1". The dialog then holds that broker's window as its IOB window.
    EXPECT_EQ(sheet.Registration(), Lines{"register 1"});
    EXPECT_EQ(dlg.IOBWindow(), windows.Broker());

    // For each step, fnAct runs first. Then the whole menu, the broker's messages since the
    // previous step and the sheet's close request are checked. The Take calls drain what they
    // return, so each step sees only its own effects.
    struct Step {
        const char* pszName;
        std::function<void()> fnAct;
        Commands auMenu;
        Lines astrToBroker;
        bool bSheetCloses;
    };
    // The steps run in order and share one dialog, so each starts from the menu the last one left.
    // A repeated TRAY_SHOW adds no second item, and unknown values or codes leave the menu as it
    // was. System commands only send requests, and HIDE | 0x3 still sends "request 1 2". After the
    // user's Stop, the IOB_CLOSING notice turns the menu back to Start without closing the sheet.
    const Step aSteps[] = {
        {"before the broker answers", [] {}, {ABOUT, 0, START, 0}, {}, false},
        {"the broker runs, its icon shown", [&] { dlg.OnNotifyConfigUpdate(TRAY_STATUS, TRAY_SHOW); },
         {ABOUT, 0, HIDE, STOP, 0}, {}, false},
        {"the same again: one item each", [&] { dlg.OnNotifyConfigUpdate(TRAY_STATUS, TRAY_SHOW); },
         {ABOUT, 0, HIDE, STOP, 0}, {}, false},
        {"its icon hidden", [&] { dlg.OnNotifyConfigUpdate(TRAY_STATUS, TRAY_HIDE); }, {ABOUT, 0, SHOW, STOP, 0}, {}, false},
        {"a value the broker never sends", [&] { dlg.OnNotifyConfigUpdate(TRAY_STATUS, 3); }, {ABOUT, 0, SHOW, STOP, 0},
         {}, false},
        {"a code outside the notices", [&] { dlg.OnNotifyConfigUpdate(77, 1); }, {ABOUT, 0, SHOW, STOP, 0}, {}, false},
        {"show the icon", [&] { dlg.OnSysCommand(SHOW); }, {ABOUT, 0, SHOW, STOP, 0}, {"request 1 1"}, false},
        {"hide it, with the window system's low bits", [&] { dlg.OnSysCommand(HIDE | 0x3); }, {ABOUT, 0, SHOW, STOP, 0},
         {"request 1 2"}, false},
        {"the user stops the broker", [&] { dlg.OnSysCommand(STOP); }, {ABOUT, 0, SHOW, STOP, 0}, {"close"}, false},
        {"which says it closes: Start again", [&] { dlg.OnNotifyConfigUpdate(IOB_CLOSING, 0); }, {ABOUT, 0, START, 0},
         {}, false},
        {"About", [&] { dlg.OnSysCommand(ABOUT); }, {ABOUT, 0, START, 0}, {}, false},
    };
    for (const Step& step : aSteps) {
        SCOPED_TRACE(step.pszName);
        step.fnAct();
        EXPECT_EQ(MenuOf(dlg), step.auMenu);
        EXPECT_EQ(windows.TakeBrokerMessages(), step.astrToBroker);
        EXPECT_EQ(windows.TakeSheetClose(), step.bSheetCloses);
    }
    // The IOB_CLOSING step cleared the broker window to 0.
    EXPECT_EQ(dlg.IOBWindow(), 0u) << "a stopped broker is forgotten";
    // The About step opened exactly one about box.
    EXPECT_EQ(sheet.Dialogs().nAbout, 1);
    EXPECT_EQ(dlg.SystemMenu().front().strText, "&About OV Vellora Utility ...");
}

// The same closing notice arrives here without a Stop command first, and this time the sheet is
// asked to close. The menu keeps the items from the last tray notice, because it is not rebuilt on
// the way out.
TEST_F(KPCUtilDlg, ABrokerThatClosesByItselfClosesTheUtility)
{
    CInProcessWindows windows;
    CTestSheet sheet(EKUtilMode::eNormal, windows);
    CKPCUtilDlg& dlg = sheet.Dlg();
    dlg.OnNotifyConfigUpdate(TRAY_STATUS, TRAY_SHOW);
    dlg.OnNotifyConfigUpdate(IOB_CLOSING, 0);
    EXPECT_TRUE(windows.TakeSheetClose());
    EXPECT_EQ(MenuOf(dlg), (Commands{IDM_ABOUTBOX, 0, IDM_HIDE_TRAY_ICON, IDM_STOP_BROKER, 0}));
}

// Without the broker's description the sheet cannot find the broker, and builds no menu.
TEST_F(KPCUtilDlg, WithoutTheBrokersDescriptionTheSheetOpensAllTheSame)
{
    // The broker's description key is deleted before the sheet is made. The sheet still opens,
    // sends no registration, builds an empty menu and logs the failed lookup.
    ASSERT_EQ(HelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, FALSE), S_OK);
    CInProcessWindows windows;
    CTestSheet sheet(EKUtilMode::eNormal, windows);
    EXPECT_EQ(sheet.Registration(), Lines{});
    EXPECT_EQ(MenuOf(sheet.Dlg()), Commands{});
    EXPECT_TRUE(LogHas("CKPCUtilDlg::OnInitDialog - BusServer1GetStaticValues failed"));
}
