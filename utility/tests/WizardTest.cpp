// The setup and reset wizards' page logic, without a screen: the buttons of each page, where Next
// and Back go, and what Finish and Cancel write; and the probable causes that "Port Configuration
// Error" lists for a port.
#include "utility/CommCfgErr.h"
#include "utility/WizardTabs.h"

#include <orv/platform/Registry.h>

#include "KUtilTestSupport.h"
#include "common/Autostart.h"
#include "common/KUtilMessages.h"
#include "iocheck/OrvIoPort.h"
#include "utility/CommTab.h"
#include "utility/KPCUtilDlg.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilSettings.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

} // namespace

class Wizard : public CKUtilTest {};

// A user's way through each wizard: after each step, the page shown and its buttons, and whether
// the settings have been written (the port type, 0 until then). Finish writes the communication
// settings and asks the broker to take up the port, and its state too when the port stayed the
// same; Cancel writes and asks nothing.
TEST_F(Wizard, BackNextAndFinishGoThroughThePagesAndFinishWrites)
{
    using enum EKUtilPage;
    using FnStep = std::function<void(CTestSheet&)>;
    const FnStep START = [](CTestSheet&) {};
    const FnStep NEXT = [](CTestSheet& sheet) { sheet.Dlg().Sheet().Next(); };
    const FnStep BACK = [](CTestSheet& sheet) { sheet.Dlg().Sheet().Back(); };
    const FnStep FINISH = [](CTestSheet& sheet) { sheet.Dlg().Sheet().Finish(); };
    const FnStep CANCEL = [](CTestSheet& sheet) { sheet.Dlg().Sheet().Cancel(); };
    const FnStep SERIAL = [](CTestSheet& sheet) { sheet.Comm().OnSerialClicked(); };
    struct Step { const char* pszStep; FnStep fnStep; EKUtilPage eActive; DWORD dwButtons; DWORD dwTypeWritten; };
    const std::vector<Step> aWayToFinish = {
        {"start", START, eInitIntro, PSWIZB_NEXT, 0},
        {"next", NEXT, eComm, PSWIZB_BACK, 0},
        {"next without a port does nothing", NEXT, eComm, PSWIZB_BACK, 0},
        {"a serial port", SERIAL, eComm, PSWIZB_BACK | PSWIZB_NEXT, 0},
        {"back", BACK, eInitIntro, PSWIZB_NEXT, 0},
        {"next keeps the port", NEXT, eComm, PSWIZB_BACK | PSWIZB_NEXT, 0},
        {"next", NEXT, eCaps, PSWIZB_BACK | PSWIZB_NEXT, 0},
        {"next", NEXT, eInitConfirm, PSWIZB_BACK | PSWIZB_FINISH, 0},
        {"back", BACK, eCaps, PSWIZB_BACK | PSWIZB_NEXT, 0},
        {"next", NEXT, eInitConfirm, PSWIZB_BACK | PSWIZB_FINISH, 0},
        {"finish", FINISH, eInitConfirm, PSWIZB_BACK | PSWIZB_FINISH, 2},
    };
    std::vector<Step> aWayToCancel(aWayToFinish.begin(), aWayToFinish.end() - 1);
    aWayToCancel.push_back({"cancel", CANCEL, eInitConfirm, PSWIZB_BACK | PSWIZB_FINISH, 0});
    struct Case {
        const char* pszName;
        EKUtilMode eMode;
        const char* pszSavedPort;
        const std::vector<Step>& aSteps;
        int iResult;
        Lines astrRequests;
    };
    const Case aCases[] = {
        {"setup wizard, finished", EKUtilMode::eUserSetup, " ", aWayToFinish, ID_WIZFINISH, {"request 3 1"}},
        {"reset wizard on the same port, finished", EKUtilMode::eReset, "ttyUSB3", aWayToFinish, ID_WIZFINISH,
         {"request 3 1", "request 2 1"}},
        {"setup wizard, cancelled", EKUtilMode::eUserSetup, " ", aWayToCancel, IDCANCEL, {}},
    };
    AddPort("ttyUSB3");
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortType", 0);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortName", c.pszSavedPort);
        CInProcessWindows windows;
        CTestSheet sheet(c.eMode, windows, 0);
        sheet.Notify(2);   // the broker has no port set up
        const COrvSheet& wizard = sheet.Dlg().Sheet();
        for (const Step& step : c.aSteps) {
            SCOPED_TRACE(step.pszStep);
            step.fnStep(sheet);
            const EKUtilPage eIntro = c.eMode == EKUtilMode::eReset ? eResetIntro : eInitIntro;
            const EKUtilPage eExpected = step.eActive == eInitIntro ? eIntro : step.eActive;
            EXPECT_EQ(sheet.Dlg().PageKinds().at(wizard.ActivePage()), eExpected);
            EXPECT_EQ(wizard.WizardButtons(), step.dwButtons);
            EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortType"), step.dwTypeWritten);
        }
        EXPECT_EQ(wizard.Result(), c.iResult);
        EXPECT_EQ(windows.TakeBrokerMessages(), c.astrRequests);
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortName"),
                  c.iResult == ID_WIZFINISH ? "ttyUSB3" : c.pszSavedPort);
    }
}

// The reset wizard comes at every login while the settings are incomplete: a user who cancels it
// is not asked again at the next login (the broker does not start then) unless the user chose to
// be asked again. Only the user's cancel carries the choice out: a wizard that closes because the
// broker went away changes nothing, and a port chosen (Finish) starts the broker at login again.
TEST_F(Wizard, TheResetWizardAtLoginAsksOnce)
{
    using FnEnd = std::function<void(CTestSheet&)>;
    const FnEnd CANCEL = [](CTestSheet& sheet) { sheet.Dlg().Sheet().Cancel(); };
    const FnEnd BROKER_ENDS = [](CTestSheet& sheet) {
        sheet.Dlg().OnNotifyConfigUpdate(IOB_CLOSING, 0);
        sheet.Dlg().Sheet().Cancel();   // as the sheet's window closes on the close it was sent
    };
    const FnEnd FINISH = [](CTestSheet& sheet) {
        COrvSheet& wizard = sheet.Dlg().Sheet();
        wizard.Next();
        sheet.Comm().OnSerialClicked();
        wizard.Next();
        wizard.Next();
        wizard.Finish();
    };
    struct Case { const char* pszName; bool bOnBefore; std::optional<EAtNextLogin> oChoice; FnEnd fnEnd; bool bOnAfter; };
    const Case aCases[] = {
        {"cancelled as it came: no broker at the next login", true, std::nullopt, CANCEL, false},
        {"cancelled, to be asked again", true, EAtNextLogin::eAskAgain, CANCEL, true},
        {"closed as the broker ended", true, std::nullopt, BROKER_ENDS, true},
        {"finished with a port, by a user who once said no", false, std::nullopt, FINISH, true},
    };
    std::filesystem::create_directories(Root() + "xdg/autostart");
    OrvWriteFile(Root() + "xdg/autostart/orvane-OrvIOB1.desktop",
                 "[Desktop Entry]\nType=Application\nName=OV Vellora I/O Broker\nExec=OrvIOB1 /BusServer\n");
    AddPort("ttyUSB3");
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_EQ(AutostartSet(c.bOnBefore), static_cast<DWORD>(ERROR_SUCCESS));
        CInProcessWindows windows;
        CTestSheet sheet(EKUtilMode::eReset, windows, 0);
        sheet.Notify(2);   // the broker has no port set up
        CResetIntroTab& intro = *sheet.Dlg().FindPage<CResetIntroTab>();
        EXPECT_EQ(intro.AtNextLogin(), EAtNextLogin::eDoNotStart) << "what a cancel means unless chosen otherwise";
        if (c.oChoice)
            intro.SetAtNextLogin(*c.oChoice);
        c.fnEnd(sheet);
        EXPECT_EQ(AutostartIsOn(), c.bOnAfter);
    }
}

// Each wizard opens with its own page, and the pages' titles become the window's.
TEST_F(Wizard, EachWizardHasItsIntroduction)
{
    struct Case { EKUtilMode eMode; const char* pszTitle; int iTextId; UINT uText; UINT uPicture; };
    const Case aCases[] = {
        {EKUtilMode::eUserSetup, "OV Vellora Settings", IDC_INIT_INTRO_TEXT, IDS_INIT_INTRO, IDB_INIT_INTRO},
        {EKUtilMode::eReset, "OV Vellora Setup", IDC_RESET_INTRO_TEXT, IDS_RESET_INTRO, IDB_WIZARD},
    };
    CRecordingDialogs dialogs;
    for (const Case& c : aCases) {
        CKPCUtilDlg dlg(c.eMode, dialogs);
        const auto* pIntro = dynamic_cast<const CWizardIntroTab*>(&dlg.Page(0));
        ASSERT_NE(pIntro, nullptr);
        EXPECT_EQ(pIntro->Title(), c.pszTitle);
        EXPECT_EQ(pIntro->TextId(), c.iTextId);
        EXPECT_EQ(pIntro->Text(), c.uText);
        EXPECT_EQ(pIntro->Picture(), c.uPicture);
        EXPECT_EQ(dlg.Page(3).Title(), "To Change Settings Later ...");
    }
}

TEST(CommCfgErr, ListsTheProbableCausesOfThePort)
{
    struct Case { const char* pszName; DWORD dwType, dwHw, dwSti; std::vector<UINT> auCauses; };
    const Case aCases[] = {
        {"serial held by another program, no still-image support", OrvIoPortTypeSerial, OrvIoHwSerOpenByOther,
         OrvIoStiNoSti, {IDS_CAUSE_PORT_IN_USE}},
        {"infrared switched off, no infrared COM port", OrvIoPortTypeInfraRed, OrvIoHwIrNoComDisabled, OrvIoStiYesStiPort,
         {IDS_CAUSE_IR_DISABLED, IDS_CAUSE_NO_IRDA_DRIVERS}},
        {"serial available, no still-image entry", OrvIoPortTypeSerial, OrvIoHwSerAvailable, OrvIoStiNoStiPort,
         {IDS_CAUSE_MODEM, IDS_CAUSE_NO_STI_ENTRY}},
        {"serial held by this system", OrvIoPortTypeSerial, OrvIoHwSerOpenByUs, OrvIoStiYesStiPort,
         {IDS_CAUSE_INCOMPLETE_INSTALL}},
        {"infrared port without sockets", OrvIoPortTypeInfraRed, OrvIoHwIrYesComNoSock, OrvIoStiYesStiPort,
         {IDS_CAUSE_IR_SERVICE, IDS_CAUSE_INCOMPLETE_INSTALL}},
        {"infrared whose service does not answer", OrvIoPortTypeInfraRed, OrvIoHwIrNoComNoSock, OrvIoStiYesStiPort,
         {IDS_CAUSE_NO_IRDA_DRIVERS, IDS_CAUSE_IR_SERVICE}},
        {"serial in an unknown state", OrvIoPortTypeSerial, OrvIoHwSerUnknown, OrvIoStiYesStiPort,
         {IDS_CAUSE_PORT_CONFIGURATION}},
        // Mended: the generic cause came twice, once for the type and once for the status.
        {"a port of no known type in an unknown state: once", OrvIoPortTypeUnknown, OrvIoHwUnknown, OrvIoStiYesStiPort,
         {IDS_CAUSE_PORT_CONFIGURATION}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvIoPort port{};
        port.dwType = c.dwType;
        port.HwStatus = c.dwHw;
        port.StiStatus = c.dwSti;
        EXPECT_EQ(CCommCfgErr::CausesFor(&port), c.auCauses);
    }
    EXPECT_EQ(CCommCfgErr::CausesFor(nullptr), std::vector<UINT>{IDS_CAUSE_PORT_CONFIGURATION});
}

TEST_F(Wizard, PortErrorNamesThePortAndItsCauses)
{
    OrvIoPort port{};
    port.dwType = OrvIoPortTypeSerial;
    port.HwStatus = OrvIoHwSerOpenByOther;
    port.StiStatus = OrvIoStiNoSti;
    std::snprintf(port.szHwName, sizeof port.szHwName, "ttyUSB3");
    CCommCfgErr dlg(0, &port);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.Sentence(), "The OV Vellora software is unable to open the I/O port (ttyUSB3).");
    EXPECT_EQ(dlg.CauseTexts(), Lines{"- Port in use by another program, or your user may not open it (dialout group)"});
}
