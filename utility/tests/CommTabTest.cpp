// The communication page's logic, without a screen: what it enables and shows for each kind of port
// and each port state the broker reports, which port it checks, what Apply writes and asks. The
// port checker lists pseudo-terminals and the IrDA stand-in; the broker is a window of its class in
// this process, whose messages the tests read back.
#include "utility/CommTab.h"

#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>

#include "KUtilTestSupport.h"
#include "common/KUtilMessages.h"
#include "utility/KPCUtilDlg.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilSettings.h"
#include "utility/KUtilText.h"

#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Ids = std::set<int>;
using Lines = std::vector<std::string>;

// The controls EnableControls switches on, by the checked kind of port, and those of the
// port-selection layout.
const Ids ON_SERIAL = {IDC_COMM_PORT_GROUP, IDC_COMM_ACTIVATION_GROUP, IDC_COMM_PICTURE, IDC_COMM_ENABLE,
                       IDC_COMM_INFRARED,   IDC_COMM_SERIAL,           IDC_COMM_PORTS,   IDC_COMM_ADVANCED};
const Ids ON_INFRARED = {IDC_COMM_PORT_GROUP, IDC_COMM_ACTIVATION_GROUP, IDC_COMM_PICTURE,
                         IDC_COMM_ENABLE,     IDC_COMM_INFRARED,         IDC_COMM_SERIAL};
const Ids& SELECTION = ON_INFRARED;

void SetSaved(const std::string& strPort, DWORD dwEnabled)
{
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortName", strPort);
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortEnabled", dwEnabled);
}

} // namespace

class CommTab : public CKUtilTest {};

TEST_F(CommTab, PortStatesSetWhatThePageEnablesAndShows)
{
    struct Case {
        LPARAM lState;
        bool bInfrared;
        Ids setEnabled;
        bool bEnableChecked;
        UINT uIcon;
        const char* pszLine;
        UINT uDescription;   // 0: none
        bool bIOBEnabled;    // the broker listens, as the page believes
    };
    // Each row follows state 10 (listening, Enable checked) and the user clearing the Enable box.
    const Case aCases[] = {
        {3, false, ON_SERIAL, false, IDI_STATE_ERROR, "ttyUSB3 error\nUnable to open port", IDS_DESC_SERIAL_ERROR, false},
        {5, false, ON_SERIAL, false, IDI_STATE_DISABLED, "ttyUSB3 disabled", IDS_DESC_SERIAL_DISABLED, false},
        {6, false, ON_SERIAL, false, IDI_STATE_DISABLED, "ttyUSB3 disabled", IDS_DESC_SERIAL_DISABLED, false},
        {8, false, ON_SERIAL, false, IDI_STATE_CONFLICT, "ttyUSB3 error\nPort sharing conflict", IDS_DESC_SERIAL_CONFLICT,
         false},
        {9, false, ON_SERIAL, true, IDI_STATE_READY, "ttyUSB3 ready\nWaiting for connection", IDS_DESC_SERIAL_READY, true},
        {10, false, ON_SERIAL, true, IDI_STATE_READY, "ttyUSB3 ready\nWaiting for connection", IDS_DESC_SERIAL_READY, true},
        {11, false, {}, true, IDI_STATE_ACTIVE, "ttyUSB3 active\nTransfer in progress", IDS_DESC_ACTIVE, true},
        {12, false, ON_SERIAL, false, IDI_STATE_CONFLICT, "ttyUSB3 error\nPort sharing conflict", IDS_DESC_SERIAL_CONFLICT,
         true},
        {13, false, {}, true, IDI_STATE_ACTIVE, "ttyUSB3 active\nTransfer in progress", IDS_DESC_ACTIVE, true},
        {3, true, ON_INFRARED, false, IDI_STATE_ERROR, "IR error\nUnable to open port", IDS_DESC_IR_ERROR, false},
        {5, true, ON_INFRARED, false, IDI_STATE_DISABLED, "IR disabled", IDS_DESC_IR_DISABLED, false},
        {8, true, ON_INFRARED, false, IDI_STATE_CONFLICT, "IR error\nIR is disabled", IDS_DESC_IR_OFF, false},
        {10, true, ON_INFRARED, true, IDI_STATE_READY, "IR ready\nWaiting for connection", IDS_DESC_IR_READY, true},
        {11, true, {}, true, IDI_STATE_ACTIVE, "IR active\nTransfer in progress", IDS_DESC_ACTIVE, true},
        {12, true, ON_INFRARED, false, IDI_STATE_CONFLICT, "IR error\nIR is disabled", IDS_DESC_IR_OFF, true},
        // A state the page does not know clears the two texts and leaves the rest.
        {99, false, ON_SERIAL, false, IDI_STATE_READY, "", 0, true},
    };
    AddPort("ttyUSB3");
    CInProcessWindows windows;
    for (const Case& c : aCases) {
        SCOPED_TRACE(std::to_string(c.lState) + (c.bInfrared ? " infrared" : " serial"));
        SetSaved(c.bInfrared ? "IR" : "ttyUSB3", 1);
        CTestSheet sheet(EKUtilMode::eNormal, windows);
        CCommTab& comm = sheet.Comm();
        sheet.Notify(10);
        comm.OnEnableClicked(false);
        sheet.Notify(c.lState);
        EXPECT_EQ(comm.Checked(), c.bInfrared ? ECommPortKind::eInfrared : ECommPortKind::eSerial);
        EXPECT_EQ(comm.EnabledControls(), c.setEnabled);
        EXPECT_EQ(comm.IsEnableChecked(), c.bEnableChecked);
        EXPECT_EQ(comm.StateIcon(), c.uIcon);
        EXPECT_EQ(comm.StateLine(), c.pszLine);
        EXPECT_EQ(comm.Description(), c.uDescription != 0 ? KUtilLoadString(c.uDescription) : "");
        EXPECT_TRUE(comm.IsStateShown());
        EXPECT_EQ(comm.IsIOBEnabled(), c.bIOBEnabled);
    }
    EXPECT_TRUE(LogHas("CCommTab::OnNotifyConfigUpdate - unrecognized state 99"));
}

// Without a port set up the broker reports state 1 or 2, and the user chooses one; once a port was
// activated, those states are only the broker passing through and change nothing.
TEST_F(CommTab, NoPortSetUpOffersThePortSelection)
{
    AddPort("ttyUSB3");
    SetSaved(" ", 1);
    CInProcessWindows windows;
    CTestSheet sheet(EKUtilMode::eNormal, windows);
    CCommTab& comm = sheet.Comm();
    sheet.Notify(2);
    EXPECT_EQ(comm.Checked(), ECommPortKind::eNone);
    EXPECT_EQ(comm.EnabledControls(), SELECTION);
    EXPECT_EQ(comm.Intro(), IDS_COMM_INTRO_SELECT);
    EXPECT_EQ(comm.StatusCaption(), IDS_BENEFITS_CAPTION);
    EXPECT_EQ(comm.Picture(), IDI_PORT_NONE);
    EXPECT_FALSE(comm.IsStateShown());
    EXPECT_FALSE(comm.IsDescriptionShown());
    EXPECT_TRUE(comm.IsBenefitsShown());

    comm.OnSerialClicked();
    EXPECT_EQ(comm.Checked(), ECommPortKind::eSerial);
    EXPECT_EQ(comm.PortName(), "ttyUSB3");
    EXPECT_EQ(comm.Picture(), IDI_PORT_SERIAL);
    EXPECT_TRUE(comm.IsEnabled(IDC_COMM_PORTS));
    sheet.Notify(4);
    sheet.Notify(1);
    sheet.Notify(7);
    EXPECT_EQ(comm.Checked(), ECommPortKind::eSerial) << "states 1, 4 and 7 on the way change nothing";
    EXPECT_TRUE(comm.IsEnabled(IDC_COMM_PORTS));
}

TEST_F(CommTab, TheSavedPortIsCheckedElseUsableInfraredElseTheFirstFreeSerialPort)
{
    struct Case {
        const char* pszName;
        const char* pszFamily;   // nt4: no infrared port
        bool bInfraredAnswers;
        Lines astrPorts;
        bool bHoldFirst;         // another program holds the first port
        const char* pszSaved;
        ECommPortKind eChecked;
        int iSelected;
        std::string strPortName;
    };
    // Apply may write a name as long as a path; reading it back must still list the ports.
    const std::string strLongName = "/dev/serial/by-path/" + std::string(120, 'p');
    const char* const LONG_NAME = strLongName.c_str();
    const Case aCases[] = {
        {"a serial port by its name", "nt5", true, {"ttyUSB3", "ttyUSB5"}, false, "ttyUSB5", ECommPortKind::eSerial, 1, "ttyUSB5"},
        {"the infrared port", "nt5", true, {"ttyUSB3"}, false, "IR", ECommPortKind::eInfrared, 0, "IR"},
        {"the infrared port set up, its service gone: as set up", "nt5", false, {"ttyUSB3"}, false, "IR",
         ECommPortKind::eInfrared, 0, "IR"},
        {"a port that is gone: infrared", "nt5", true, {"ttyUSB3"}, false, "ttyUSB9", ECommPortKind::eInfrared, 0, "IR"},
        {"a long name of a port that is gone: infrared", "nt5", true, {"ttyUSB3"}, false, LONG_NAME, ECommPortKind::eInfrared, 0, "IR"},
        // Mended: infrared was checked whether or not its service answered.
        {"a port that is gone, infrared does not answer: the first free serial port", "nt5", false,
         {"ttyUSB3", "ttyUSB5"}, true, "ttyUSB9", ECommPortKind::eSerial, 1, "ttyUSB5"},
        {"no infrared: the first free serial port", "nt4", true, {"ttyUSB3", "ttyUSB5"}, true, "ttyUSB9",
         ECommPortKind::eSerial, 1, "ttyUSB5"},
        {"no port at all", "nt4", true, {}, false, "ttyUSB9", ECommPortKind::eNone, -1, "ttyUSB9"},
        {"no serial port, infrared does not answer: nothing", "nt5", false, {}, false, "ttyUSB9", ECommPortKind::eNone,
         -1, "ttyUSB9"},
    };
    CInProcessWindows windows;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SetInfrared(c.bInfraredAnswers);
        setenv("ORV_WINDOWS_FAMILY", c.pszFamily, 1);
        for (const std::string& strPort : c.astrPorts)
            AddPort(strPort);
        std::unique_ptr<CTestSheet> pSheet;
        {
            CUniqueHandle hHeld;
            if (c.bHoldFirst)
                hHeld.Reset(CreateFileA(c.astrPorts[0].c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            SetSaved(c.pszSaved, 1);
            pSheet = std::make_unique<CTestSheet>(EKUtilMode::eNormal, windows);
        }
        CCommTab& comm = pSheet->Comm();
        EXPECT_EQ(comm.Checked(), c.eChecked);
        EXPECT_EQ(comm.SelectedSerial(), c.iSelected);
        EXPECT_EQ(comm.PortName(), c.strPortName);
        EXPECT_EQ(comm.EnabledControls(), Ids{}) << "until the broker tells its state";
        EXPECT_EQ(comm.StateLine(), "Status unavailable");
        EXPECT_EQ(comm.Description(), KUtilLoadString(IDS_DESC_NOT_CONTACTED));
        EXPECT_EQ(LogHas("CCommTab::SetupUI - No ports found!!!"), c.eChecked == ECommPortKind::eNone);
        pSheet.reset();
        RemovePorts();
    }
}

// The wizards offer only ports that can be used, and say why infrared cannot; Next comes once a
// kind of port is chosen. Mended: infrared whose service does not answer was offered, and choosing
// it led to the broker's communication error.
TEST_F(CommTab, WizardOffersUsablePortsAndNextOnceAKindIsChosen)
{
    struct Case {
        const char* pszName;
        bool bInfraredAnswers;
        const char* pszFamily;   // nt4: no infrared port at all; 9x: its switch is read
        DWORD dwIrEnabled;       // the user's infrared switch
        Lines astrPorts;
        Ids setEnabled;
        UINT uInfraredReason;
    };
    const Ids SERIAL_ONLY = {IDC_COMM_PORT_GROUP, IDC_COMM_ACTIVATION_GROUP, IDC_COMM_PICTURE, IDC_COMM_ENABLE,
                             IDC_COMM_SERIAL};
    const Ids NEITHER = {IDC_COMM_PORT_GROUP, IDC_COMM_ACTIVATION_GROUP, IDC_COMM_PICTURE, IDC_COMM_ENABLE};
    const Case aCases[] = {
        {"both kinds", true, nullptr, 1, {"ttyUSB3"}, SELECTION, 0},
        {"infrared whose service does not answer", false, nullptr, 1, {"ttyUSB3"}, SERIAL_ONLY, IDS_IR_NO_SERVICE},
        {"infrared switched off (earlier family)", true, "9x", 0, {"ttyUSB3"}, SERIAL_ONLY, IDS_IR_SWITCHED_OFF},
        {"no port at all", false, "nt4", 1, {}, NEITHER, IDS_IR_NOT_AVAILABLE},
    };
    CInProcessWindows windows;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SetInfrared(c.bInfraredAnswers);
        OrvTestWriteDword(HKEY_CURRENT_USER, "Control Panel\\Infrared", "IrEnabled", c.dwIrEnabled);
        if (c.pszFamily != nullptr)
            setenv("ORV_WINDOWS_FAMILY", c.pszFamily, 1);
        for (const std::string& strPort : c.astrPorts)
            AddPort(strPort);
        SetSaved("ttyUSB3", 1);
        CTestSheet sheet(EKUtilMode::eReset, windows);
        CCommTab& comm = sheet.Comm();
        EXPECT_EQ(sheet.Dlg().Sheet().WizardButtons(), PSWIZB_BACK);
        EXPECT_EQ(comm.Checked(), ECommPortKind::eNone);
        EXPECT_EQ(comm.EnabledControls(), c.setEnabled);
        EXPECT_EQ(comm.IsInfraredUsable(), c.uInfraredReason == 0);
        EXPECT_EQ(comm.InfraredReason(), c.uInfraredReason);
        EXPECT_TRUE(comm.IsEnableChecked());
        comm.OnInfraredClicked();
        EXPECT_EQ(comm.Checked(), c.uInfraredReason == 0 ? ECommPortKind::eInfrared : ECommPortKind::eNone);
        comm.OnSerialClicked();
        EXPECT_EQ(sheet.Dlg().Sheet().WizardButtons(), c.astrPorts.empty() ? PSWIZB_BACK : PSWIZB_BACK | PSWIZB_NEXT);
        RemovePorts();
    }
}

// The port the setup uses is the one the wizard offers when the user chooses serial, so that going
// through the wizard keeps a working setup; without one, the first free port. Mended: the first free
// port was offered even while the broker had its own port open, and Finish moved the setup to it.
TEST_F(CommTab, WizardOffersThePortInUseElseTheFirstFreeOne)
{
    struct Case {
        const char* pszName;
        const char* pszSaved;
        bool bBrokerHoldsSaved;   // the broker's serial transport has the saved port open
        int iOffered;
        const char* pszPort;
    };
    const Case aCases[] = {
        {"the port the broker listens on", "ttyUSB5", true, 2, "ttyUSB5"},
        {"the port set up, communication off", "ttyUSB5", false, 2, "ttyUSB5"},
        {"infrared set up: the first free port", "IR", false, 1, "ttyUSB4"},
        {"a port that is gone: the first free port", "ttyUSB9", false, 1, "ttyUSB4"},
    };
    AddPort("ttyUSB3");
    AddPort("ttyUSB4");
    AddPort("ttyUSB5");
    // Another program holds the first port: it is offered, but not first.
    const CUniqueHandle hOther(CreateFileA("ttyUSB3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(hOther);
    CInProcessWindows windows;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SetSaved(c.pszSaved, 1);
        std::unique_ptr<CTestSheet> pSheet;
        {
            // As the broker's serial transport does: the port open, and its mutex held (by a
            // thread of its own, as another owner than the port checker's).
            CUniqueHandle hPort;
            std::promise<void> held, done;
            std::thread transport;
            if (c.bBrokerHoldsSaved) {
                hPort.Reset(CreateFileA(c.pszSaved, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
                ASSERT_TRUE(hPort);
                transport = std::thread([&] {
                    const CUniqueHandle hMutex(CreateMutex(nullptr, TRUE, (std::string("ORVIOHW_MUTEXPORT_") + c.pszSaved).c_str()));
                    held.set_value();
                    done.get_future().wait();
                });
                held.get_future().wait();
            }
            pSheet = std::make_unique<CTestSheet>(EKUtilMode::eReset, windows);
            if (transport.joinable()) {
                done.set_value();
                transport.join();
            }
        }
        CCommTab& comm = pSheet->Comm();
        EXPECT_EQ(comm.Checked(), ECommPortKind::eNone);
        comm.OnSerialClicked();
        EXPECT_EQ(comm.SelectedSerial(), c.iOffered);
        EXPECT_EQ(comm.PortName(), c.pszPort);
    }
}

// What Apply writes in the broker's communication settings and asks of the broker. The page starts
// on serial port ttyUSB3 at 115200 with communication on, the broker listening.
TEST_F(CommTab, ApplyWritesTheSettingsAndAsksTheBrokerToTakeThemUp)
{
    struct Settings { std::string strName; DWORD dwType; std::string strMoniker; DWORD dwRate, dwEnabled; };
    struct Case {
        const char* pszName;
        EKUtilMode eMode;
        std::function<void(CCommTab&)> fnInput;
        bool bBrokerRuns;
        Lines astrRequests;
        Settings settings;
    };
    const Settings SERIAL3 = {"ttyUSB3", 2, "Image\\0000", 115200, 1};
    const Case aCases[] = {
        {"nothing changed: nothing asked", EKUtilMode::eNormal, [](CCommTab&) {}, true, {}, SERIAL3},
        {"another serial port: only the new port", EKUtilMode::eNormal, [](CCommTab& comm) { comm.OnSerialSelected(1); },
         true, {"request 3 1"}, {"ttyUSB5", 2, "Image\\0001", 115200, 1}},
        {"the infrared port", EKUtilMode::eNormal, [](CCommTab& comm) { comm.OnInfraredClicked(); }, true,
         {"request 3 1"}, {"IR", 1, "Image\\0002", 115200, 1}},
        {"another port and rate: the new port says it all", EKUtilMode::eNormal,
         [](CCommTab& comm) { comm.OnSerialSelected(1); comm.OnAdvancedChosen(9600); }, true, {"request 3 1"},
         {"ttyUSB5", 2, "Image\\0001", 9600, 1}},
        {"a new rate", EKUtilMode::eNormal, [](CCommTab& comm) { comm.OnAdvancedChosen(38400); }, true,
         {"request 3 2"}, {"ttyUSB3", 2, "Image\\0000", 38400, 1}},
        {"communication off, and a new rate that need not be asked", EKUtilMode::eNormal,
         [](CCommTab& comm) { comm.OnEnableClicked(false); comm.OnAdvancedChosen(9600); }, true, {"request 2 2"},
         {"ttyUSB3", 2, "Image\\0000", 9600, 0}},
        {"the wizard asks for its port and state though nothing changed", EKUtilMode::eReset,
         [](CCommTab& comm) { comm.OnSerialClicked(); }, true, {"request 3 1", "request 2 1"}, SERIAL3},
        {"no broker: the settings alone", EKUtilMode::eNormal, [](CCommTab& comm) { comm.OnSerialSelected(1); }, false,
         {}, {"ttyUSB5", 2, "Image\\0001", 115200, 1}},
    };
    AddPort("ttyUSB3");
    AddPort("ttyUSB5");
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SetSaved("ttyUSB3", 1);
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "ComPortMaxBaudRate", 115200);
        CInProcessWindows windows;
        CTestSheet sheet(c.eMode, windows);
        CCommTab& comm = sheet.Comm();
        sheet.Notify(10);
        if (!c.bBrokerRuns)
            windows.DestroyBroker();
        c.fnInput(comm);
        ASSERT_TRUE(sheet.Dlg().Sheet().Apply());
        EXPECT_EQ(windows.TakeBrokerMessages(), c.astrRequests);
        const Settings written = {OrvTestReadSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortName"),
                                  OrvTestReadDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortType"),
                                  OrvTestReadSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortSTIMoniker"),
                                  OrvTestReadDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "ComPortMaxBaudRate"),
                                  OrvTestReadDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortEnabled")};
        EXPECT_EQ(written.strName, c.settings.strName);
        EXPECT_EQ(written.dwType, c.settings.dwType);
        EXPECT_EQ(written.strMoniker, c.settings.strMoniker);
        EXPECT_EQ(written.dwRate, c.settings.dwRate);
        EXPECT_EQ(written.dwEnabled, c.settings.dwEnabled);
        EXPECT_TRUE(sheet.Dialogs().astrCfgErrPorts.empty());
    }
}

// A port that cannot be used (here infrared set up earlier, whose service no longer answers) is
// shown as set up, but cannot be chosen again; it is caught by the error dialog: OK keeps the
// current setup and writes nothing, Cancel keeps the sheet open on the page to choose again.
TEST_F(CommTab, AnUnusablePortIsCaughtByTheErrorDialog)
{
    SetInfrared(false);
    SetSaved("IR", 1);
    CInProcessWindows windows;
    for (const int iAnswer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(iAnswer == IDOK ? "OK" : "Cancel");
        CTestSheet sheet(EKUtilMode::eNormal, windows);
        sheet.Notify(10);
        ASSERT_EQ(sheet.Comm().Checked(), ECommPortKind::eInfrared);
        EXPECT_FALSE(sheet.Comm().IsEnabled(IDC_COMM_INFRARED));
        EXPECT_EQ(sheet.Comm().InfraredReason(), IDS_IR_NO_SERVICE);
        sheet.Dialogs().iCfgErrAnswer = iAnswer;
        sheet.Dlg().Sheet().Ok();
        EXPECT_EQ(sheet.Dialogs().astrCfgErrPorts, Lines{"IR"});
        EXPECT_EQ(sheet.Dlg().Sheet().Result(), iAnswer == IDOK ? IDOK : 0);
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortType"), 0u) << "nothing written";
        EXPECT_EQ(windows.TakeBrokerMessages(), Lines{});
    }
}
