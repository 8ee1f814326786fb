// The error dialogs' logic without a screen: what each shows for each failure and port state, the
// open-dialog count the upload session consults, and what Help starts.
#include "broker/dialogs/CommInitErr.h"
#include "broker/dialogs/ConnTerminatedDlg.h"
#include "broker/dialogs/UnrecoverableErrDlg.h"

#include <orv/platform/MessageBox.h>
#include <orv/testing/ProbeTest.h>

#include "LoggedTest.h"
#include "broker/BrokerResource.h"
#include "broker/tests/BrokerDialogTestSupport.h"
#include "broker/upload/ConnTerminatedCounter.h"
#include "iocheck/OrvIoPort.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// A record as the checker would fill it, named ttyS0; the still-image status defaults to a present
// entry, so only the cases about it change that.
OrvIoPort Port(DWORD dwType, DWORD dwHwStatus, DWORD dwStiStatus = OrvIoStiYesStiPort)
{
    OrvIoPort port{};
    port.dwSize = sizeof port;
    port.dwType = dwType;
    std::strcpy(port.szHwName, "ttyS0");
    port.HwStatus = dwHwStatus;
    port.StiStatus = dwStiStatus;
    return port;
}

} // namespace

using BrokerDialogs = CLoggedTest;

// Mended: the code line showed only the number; it says what a code the system knows means.
TEST_F(BrokerDialogs, ConnectionTerminatedSaysWhyByTheCode)
{
    // Covers each code of every table entry plus three unlisted ones (0x80041001, 0x80070071 and
    // 0), checking the caption, the start of the message and the full code line; an empty message
    // start matches any message.
    struct Case { HRESULT hr; const char* pszCaption; const char* pszMessageStart; const char* pszCode; };
    const Case aCases[] = {
        {static_cast<HRESULT>(0x80004004), "Connection Terminated - Host Not Responding",
         "The OV Vellora appliance has stopped responding.", "Error Code (0x80004004) - Operation aborted"},
        {static_cast<HRESULT>(0x8007000D), "Connection Terminated - Invalid Data",
         "Invalid information was received", "Error Code (0x8007000d) - Invalid data"},
        {static_cast<HRESULT>(0x80004001), "Connection Terminated - Configuration Error",
         "The OV Vellora software is unable to accept documents", "Error Code (0x80004001) - Not supported"},
        {static_cast<HRESULT>(0x80029C4A), "Connection Terminated - Configuration Error", "",
         "Error Code (0x80029c4a) - A part of the software could not be loaded"},
        {static_cast<HRESULT>(0x80070057), "Connection Terminated - Configuration Error", "",
         "Error Code (0x80070057) - Invalid parameter"},
        {53, "Connection Terminated - Configuration Error", "", "Error Code (0x35) - File or folder not found"},
        {static_cast<HRESULT>(0x80070070), "Connection Terminated - Disk Full",
         "The destination for documents received from the OV Vellora appliance is full.",
         "Error Code (0x80070070) - The disk is full"},
        {static_cast<HRESULT>(0x80030070), "Connection Terminated - Disk Full", "",
         "Error Code (0x80030070) - The disk is full"},
        {112, "Connection Terminated - Disk Full", "", "Error Code (0x70) - The disk is full"},
        {39, "Connection Terminated - Disk Full", "", "Error Code (0x27) - The disk is full"},
        {static_cast<HRESULT>(0x80070005), "Connection Terminated - Unable to Create File",
         "The OV Vellora software is unable to create a file", "Error Code (0x80070005) - Access denied"},
        {5, "Connection Terminated - Unable to Create File", "", "Error Code (0x5) - Access denied"},
        {19, "Connection Terminated - Unable to Create File", "",
         "Error Code (0x13) - The disk is write-protected"},
        {65, "Connection Terminated - Unable to Create File", "", "Error Code (0x41) - Access denied"},
        {82, "Connection Terminated - Unable to Create File", "", "Error Code (0x52)"},
        {998, "Connection Terminated - Unable to Create File", "", "Error Code (0x3e6)"},
        {static_cast<HRESULT>(0x80041001), "Connection Terminated - Unexpected Error",
         "An unexpected error has occurred.", "Error Code (0x80041001)"},
        {static_cast<HRESULT>(0x80070071), "Connection Terminated - Unexpected Error", "", "Error Code (0x80070071)"},
        {0, "Connection Terminated - Unexpected Error", "", "Error Code (0x0)"},
    };
    // SCOPED_TRACE labels each failure with the expected code line, which differs from case to
    // case.
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszCode);
        CConnTerminatedDlg dlg(0, c.hr);
        // Read before OnInitDialog to show that the constructor's default caption holds until the
        // strings are loaded.
        EXPECT_EQ(dlg.Caption(), "Connection Terminated -") << "the template's, until shown";
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.Caption(), c.pszCaption);
        EXPECT_TRUE(dlg.Message().starts_with(c.pszMessageStart)) << dlg.Message();
        // The code line is hexadecimal in lower case, and codes with no known meaning (82, 998,
        // the unexpected ones) show the number alone.
        EXPECT_EQ(dlg.CodeText(), c.pszCode);
    }
}

// Each dialog object counts as open from construction to destruction, nesting included: two live
// dialogs read 2, and the count returns to 0 as each scope ends.
TEST_F(BrokerDialogs, ConnectionTerminatedIsCountedWhileItExists)
{
    EXPECT_EQ(CConnTerminatedCounter::OpenDialogs(), 0);
    {
        // E_FAIL is arbitrary here; only the object's lifetime matters to the count.
        CConnTerminatedDlg first(0, E_FAIL);
        EXPECT_EQ(CConnTerminatedCounter::OpenDialogs(), 1);
        {
            CConnTerminatedDlg second(0, E_FAIL);
            EXPECT_EQ(CConnTerminatedCounter::OpenDialogs(), 2);
        }
        EXPECT_EQ(CConnTerminatedCounter::OpenDialogs(), 1);
    }
    EXPECT_EQ(CConnTerminatedCounter::OpenDialogs(), 0);
}

TEST_F(BrokerDialogs, UnrecoverableErrorShowsItsCodeAndWhatItMeans)
{
    // The code line comes from the same code text as the connection dialog's, meaning included.
    CUnrecoverableErrDlg dlg(0, static_cast<HRESULT>(0x80041005));
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.CodeText(), "Error Code (0x80041005) - No answer in time");
}

// Mended: a cause that two of the tests found (the port's state and its status) was listed twice.
TEST_F(BrokerDialogs, ProbableCausesFollowThePortAndItsState)
{
    // Short names for the cause strings, so each case reads as its expected list.
    constexpr DWORD SERIAL = OrvIoPortTypeSerial;
    constexpr DWORD INFRARED = OrvIoPortTypeInfraRed;
    constexpr UINT IN_USE = IDS_CAUSE_PORT_IN_USE, NO_DRIVERS = IDS_CAUSE_NO_IRDA_DRIVERS,
                   INCOMPLETE = IDS_CAUSE_INCOMPLETE_INSTALL, IR_OFF = IDS_CAUSE_IR_DISABLED,
                   NO_STI = IDS_CAUSE_NO_STI_ENTRY, GENERIC = IDS_CAUSE_PORT_CONFIGURATION, MODEM = IDS_CAUSE_MODEM,
                   NO_SERVICE = IDS_CAUSE_IR_SERVICE;
    // The two icons the cases expect.
    constexpr UINT ERROR = IDI_PORT_ERROR, CONFLICT = IDI_PORT_CONFLICT;
    struct Case {
        const char* pszName;
        std::optional<OrvIoPort> port;   // none: not found, or the checker cannot tell
        PortState eState;
        CCommInitErr::Causes causes;
    };
    // Expected lists are in order with no repeats; the icon is the one the last cause chose, so
    // adding the missing still-image entry to a held serial port turns the conflict icon into the
    // error icon.
    const Case aCases[] = {
        {"serial held by another program", Port(SERIAL, OrvIoHwSerOpenByOther), PortState::ErrorCantListen,
         {{IN_USE}, CONFLICT}},
        {"serial that opens, the state says held", Port(SERIAL, OrvIoHwSerAvailable), PortState::ErrorCantListen,
         {{IN_USE, MODEM}, ERROR}},
        {"serial held by the system's own transport", Port(SERIAL, OrvIoHwSerOpenByUs),
         PortState::ErrorNotAvailable, {{INCOMPLETE, GENERIC}, ERROR}},
        {"serial that fails otherwise: the generic cause once", Port(SERIAL, OrvIoHwSerUnknown),
         PortState::ErrorNotAvailable, {{INCOMPLETE, GENERIC}, ERROR}},
        {"serial held elsewhere, no still-image entry", Port(SERIAL, OrvIoHwSerOpenByOther, OrvIoStiNoStiPort),
         PortState::ErrorCantListen, {{IN_USE, NO_STI}, ERROR}},
        {"infrared switched off, no driver", Port(INFRARED, OrvIoHwIrNoComDisabled), PortState::SelfDisabled,
         {{IR_OFF, NO_DRIVERS}, ERROR}},
        {"infrared switched off with its port", Port(INFRARED, OrvIoHwIrYesComDisabled),
         PortState::ErrorNotAvailable, {{IR_OFF, INCOMPLETE, GENERIC}, ERROR}},
        {"infrared that the state says is off", Port(INFRARED, OrvIoHwIrYesComYesSock), PortState::SelfDisabled,
         {{IR_OFF}, CONFLICT}},
        // Mended: infrared whose service does not answer was put down to a missing port ("is a USB
        // adapter unplugged?") and an incomplete installation.
        {"infrared without sockets", Port(INFRARED, OrvIoHwIrNoComNoSock), PortState::ErrorNotAvailable,
         {{NO_DRIVERS, NO_SERVICE}, ERROR}},
        {"infrared port without sockets", Port(INFRARED, OrvIoHwIrYesComNoSock), PortState::ErrorCantListen,
         {{IR_OFF, NO_SERVICE, INCOMPLETE}, ERROR}},
        {"infrared port without sockets, not available", Port(INFRARED, OrvIoHwIrYesComNoSock),
         PortState::ErrorNotAvailable, {{NO_SERVICE, INCOMPLETE}, ERROR}},
        {"infrared with sockets, not available", Port(INFRARED, OrvIoHwIrYesComYesSock), PortState::ErrorNotAvailable,
         {{INCOMPLETE, GENERIC}, ERROR}},
        {"infrared not yet known", Port(INFRARED, OrvIoHwIrUnknown), PortState::ErrorCantListen,
         {{IR_OFF, GENERIC}, ERROR}},
        {"a port of no known type", Port(OrvIoPortTypeReserved, 0), PortState::ErrorCantListen, {{GENERIC}, ERROR}},
        {"not found", std::nullopt, PortState::ErrorCantListen, {{GENERIC}, ERROR}},
        {"not found, the port not available: once", std::nullopt, PortState::ErrorNotAvailable, {{GENERIC}, ERROR}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // The optional holds the record for the call; an empty one goes in as nullptr, the
        // not-found path.
        EXPECT_EQ(CCommInitErr::CausesFor(c.port ? &*c.port : nullptr, c.eState), c.causes);
    }
}

// Help tests run with a probe in place of the desktop opener: a bin folder under the test root
// holds a link to the probe named xdg-open, and that folder is put first on the search path so the
// dialog's opener resolves to it.
class BrokerDialogsHelp : public COrvProbeTest {
protected:
    void SetUp() override
    {
        COrvProbeTest::SetUp();
        LoggedTestSetUpLog();
        std::filesystem::create_directory(Root() + "bin");
        LinkProbe(Root() + "bin/xdg-open");
        PrependPath(Root() + "bin");
    }

    // Help in the dialog of a serial port that cannot be opened, whose guide is strGuide.
    static void PressHelp(const std::string& strGuide)
    {
        // The dialog needs a port and a still-image name in the communication settings; Help then
        // acts on the guide path read with them.
        SetCommunication("SelPortName", "ttyS0");
        SetCommunication("SelPortSTIMoniker", "Image\\0000");
        SetCommunication("PathToUserGuide", strGuide);
        CCommInitErr dlg(0, PortState::ErrorCantListen);
        // OnInitDialog must come first: it reads the guide path and topic that OnHelp uses.
        dlg.OnInitDialog();
        dlg.OnHelp();
    }
};

// The guide is handed to the desktop's opener as one argument; its name is never a command.
TEST_F(BrokerDialogsHelp, OpensTheUserGuide)
{
    // A guide name with a semicolon and a command substitution: if a shell ever saw it, a file
    // named pwned would appear under the root.
    const std::string strGuide = Root() + "Guide; touch pwned $(id).html";
    OrvWriteFile(strGuide, "<html></html>");
    PressHelp(strGuide);
    // The probe records what it was started with: its second field is the opener's path and its
    // third the single argument, the whole guide path.
    const Strings astrRecord = AwaitProbeRecord();
    ASSERT_EQ(astrRecord.size(), 3u);
    EXPECT_EQ(astrRecord[1], Root() + "bin/xdg-open");
    EXPECT_EQ(astrRecord[2], strGuide);
    EXPECT_FALSE(std::filesystem::exists(Root() + "pwned"));
    // A guide that opens shows no message box.
    EXPECT_TRUE(OrvUiLastBoxes().empty());
}

// With a troubleshooting topic, its page beside the guide. Mended: Help opened the guide's main
// page, leaving the user to find the troubleshooting page.
TEST_F(BrokerDialogsHelp, OpensTheTroubleshootingPage)
{
    // The page is looked for beside the guide: the topic name plus .html in the guide's folder,
    // here guide/troubleshooting.html.
    std::filesystem::create_directory(Root() + "guide");
    OrvWriteFile(Root() + "guide/UserGuide.html", "<html></html>");
    OrvWriteFile(Root() + "guide/troubleshooting.html", "<html></html>");
    SetCommunication("IoTroubleShooterIndex", "troubleshooting");
    // The topic is stored before PressHelp, whose OnInitDialog reads it along with the guide path.
    PressHelp(Root() + "guide/UserGuide.html");
    const Strings astrRecord = AwaitProbeRecord();
    ASSERT_EQ(astrRecord.size(), 3u);
    // The opener gets the troubleshooting page, not the guide file named in the settings.
    EXPECT_EQ(astrRecord[2], Root() + "guide/troubleshooting.html");
}

TEST_F(BrokerDialogsHelp, AMissingGuideIsToldAndLogged)
{
    // The guide does not exist, so instead of starting the opener the dialog shows one box naming
    // the file and logs the failure; the probe's record stays empty.
    PressHelp(Root() + "missing.html");
    const std::vector<OrvUiBox> aBoxes = OrvUiLastBoxes();
    ASSERT_EQ(aBoxes.size(), 1u);
    EXPECT_EQ(aBoxes[0].strCaption, "Unable to complete operation");
    EXPECT_EQ(aBoxes[0].strText, "File not found:" + Root() + "missing.html");
    EXPECT_TRUE(LoggedTestHas(Root(), "CCommInitErr::OnHelp - HelpShellExecute failed"));
    EXPECT_TRUE(ProbeRecord().empty());
}
