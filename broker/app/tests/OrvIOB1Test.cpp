// The broker program OrvIOB1 as the installer, the user and the appliance meet it: its registry
// defaults, its command line, a single resident instance, and a whole session received into PDF
// files.
#include <orv/platform/IrDa.h>
#include <orv/platform/Process.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Window.h>

#include "BrokerProgramSupport.h"
#include "PdfTools.h"
#include "StiTestDevice.h"
#include "broker/BrokerResource.h"
#include "common/BrokerSettings.h"
#include "common/KUtilMessages.h"
#include "comserver/BusServer1.h"
#include "common/HelpReg.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Keys of the save action's settings and of its name templates; only ConfigureSaveAsPdf writes
// them, and the second key is a subkey of the first.
constexpr const char* SAVE_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave";
constexpr const char* NAME_TEMPLATES_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave\\NameTmpl";

// A value as the registry holds it: "sz:<text>" or "dword:<number>", "missing" when it is not there.
std::string Value(const std::string& strKey, const char* pszValue)
{
    // The key is opened with KEY_READ only to learn the value's type, and it is closed before the
    // helper functions read the contents again. For example, a REG_DWORD of 115200 gives
    // "dword:115200". Any type other than REG_SZ or REG_DWORD gives "type <n>", which never equals
    // an expected string, so a mismatch shows the type found.
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return "missing";
    DWORD dwType = 0;
    // With null data and size pointers, this call only reports whether the value exists and what
    // type it has.
    const LONG lError = RegQueryValueEx(hKey, pszValue, nullptr, &dwType, nullptr, nullptr);
    RegCloseKey(hKey);
    if (lError != ERROR_SUCCESS)
        return "missing";
    if (dwType == REG_DWORD)
        return "dword:" + std::to_string(OrvTestReadDword(HKEY_LOCAL_MACHINE, strKey, pszValue));
    return dwType == REG_SZ ? "sz:" + OrvTestReadSz(HKEY_LOCAL_MACHINE, strKey, pszValue) : "type " + std::to_string(dwType);
}

// Fixture whose helpers prepare the registry and drive a full receive session; each test starts
// the broker itself through the base class.
class COrvIOB1 : public CBrokerProgramTest {
protected:
    // Runs the program without a display, as an install step does.
    int RunHeadless(const std::vector<std::string>& astrArgs)
    {
        // The variable is copied into a std::string before unsetenv, because a later setenv or
        // unsetenv may overwrite the memory that getenv points to. It is restored only if it was
        // set, so a variable that was unset stays unset.
        const char* const pszPlatform = std::getenv("QT_QPA_PLATFORM");
        const std::string strPlatform = pszPlatform != nullptr ? pszPlatform : "";
        unsetenv("QT_QPA_PLATFORM");
        const int iExitCode = RunProgram(astrArgs);
        if (pszPlatform != nullptr)
            setenv("QT_QPA_PLATFORM", strPlatform.c_str(), 1);
        return iExitCode;
    }

    // The save action with the PDF formatter, one file per document, into Saved/ of the test's root.
    void ConfigureSaveAsPdf() const
    {
        // OrvKSave.vpi becomes the action, OrvK2PDF.vpi its formatter, and NameTmpl1 with "OV
        // Capture ###" the name; the expected names in ExpectSessionSavedAsPdfs show the ###
        // counting 001, 002 and 003.
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, IOB_VALUE_SEL_ACTION_PLUGIN, "OrvKSave.vpi");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "SelFilterPlugin", "OrvK2PDF.vpi");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "SelNameTmpl", "NameTmpl1");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, NAME_TEMPLATES_KEY, "NameTmpl1", "OV Capture ###");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "MRUSavePath1", Root() + "Saved");
        // AutoLaunchExplorer 0 keeps the save from opening a browser window. CreateMultipage 1 is
        // what lets a two-page document arrive as one PDF of two pages.
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, SAVE_KEY, "AutoLaunchExplorer", 0);
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, SAVE_KEY, "CreateMultipage", 1);
        // HOME points into the test's root, with a Desktop folder in it, before
        // ExpectSessionSavedAsPdfs starts the broker.
        std::filesystem::create_directories(Root() + "home/Desktop");
        setenv("HOME", (Root() + "home").c_str(), 1);
    }

    // The appliance program sends three documents of two pages over the IrDA stand-in; each
    // arrives as a PDF of two pages.
    void ExpectSessionSavedAsPdfs()
    {
        // The appliance is started only after the broker reports its port as Enabled.
        StartBroker();
        RegisterUtility();
        ASSERT_TRUE(WaitForNotice(PortNotice(PortState::Enabled)));
        CUniqueHandle hAppliance(OrvCreateProcess(BinFolder() + "appliance",
                                                  {"--irda", IRDA_SERVICE, "--generate", "3x2", "--quiet"}, nullptr,
                                                  nullptr));
        ASSERT_TRUE(hAppliance);
        // WaitForSingleObject with a zero timeout only polls whether the appliance has ended, so
        // PumpUntil keeps checking until it does or the 120000 limit passes.
        ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(hAppliance.Get(), 0) != WAIT_TIMEOUT; }, 120000));
        DWORD dwExitCode = 0;
        ASSERT_TRUE(GetExitCodeProcess(hAppliance.Get(), &dwExitCode));
        EXPECT_EQ(dwExitCode, 0u) << "every answer was as the protocol requires";

        // The sets are compared as wholes, so a missing file, an extra file in Saved/ or a name in
        // a different case each fails, whatever order the directory lists them in.
        const std::set<std::string> astrExpected = {"OV Capture 001.PDF", "OV Capture 002.PDF", "OV Capture 003.PDF"};
        std::set<std::string> astrSaved;
        for (const auto& entry : std::filesystem::directory_iterator(Root() + "Saved"))
            astrSaved.insert(entry.path().filename().string());
        EXPECT_EQ(astrSaved, astrExpected);
        for (const std::string& strName : astrExpected) {
            SCOPED_TRACE(strName);
            std::string strQpdf;
            // The qpdf check writes its output into strQpdf, and that output is printed only when
            // the check fails.
            EXPECT_TRUE(fixtures::PdfPassesQpdf(Root() + "Saved/" + strName, &strQpdf)) << strQpdf;
            EXPECT_EQ(fixtures::PdfPageCount(Root() + "Saved/" + strName), 2);
        }
        // NumRecvDocs starts at 0 after /RegServer and must read 3, one for each document
        // received.
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, "NumRecvDocs"), 3u);
    }
};

} // namespace

TEST_F(COrvIOB1, RegServerWritesEveryDefaultAndUnregServerRemovesThem)
{
    // A clean system.
    HelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, IOB_KEY_BROKER, TRUE);
    // Both the broker's key and the bus server description are removed first, so every value read
    // below can only have been written by this /RegServer.
    HelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, TRUE);
    ASSERT_EQ(RunHeadless({"/RegServer"}), 0);

    // BinFolder ends with a separator, and it is dropped here: "/a/bin/" becomes "/a/bin". The
    // expected PathToPlugins and PathName have no trailing separator.
    const std::string strFolder = BinFolder().substr(0, BinFolder().size() - 1);
    const std::string TRAY = IOB_KEY_TRAY_ICON;
    const std::string COMM = IOB_KEY_COMMUNICATION;
    const std::string DOCS = IOB_KEY_RECEIVED_DOCUMENTS;
    const std::string IPC = IOB_KEY_INTER_PROC_MESSAGES;
    const std::string BUS = BUSSERVER1_KEY;
    // strKey refers to the local key strings declared above, which outlive aDefaults.
    struct Default { const std::string& strKey; const char* pszValue; std::string strExpected; };
    const Default aDefaults[] = {
        {TRAY, "IconInTray", "dword:1"},
        {TRAY, "PathToKUtil", "sz: "},
        {COMM, "SelPortName", "sz: "},
        {COMM, "SelPortType", "dword:0"},
        {COMM, "SelPortId", "dword:1"},
        {COMM, "SelPortSTIMoniker", "sz: "},
        {COMM, "SelPortEnabled", "dword:1"},
        {COMM, "DevicelessTestMode", "dword:0"},
        {COMM, "ComPortMaxBaudRate", "dword:115200"},
        {COMM, "InitIOMRetryInterval", "dword:5000"},
        {COMM, "PathToUserGuide", "sz: "},
        {COMM, "IoTroubleShooterIndex", "sz: "},
        {DOCS, "SelActionPlugin", "sz: "},
        {DOCS, "PathToPlugins", "sz:" + strFolder},
        {DOCS, "NumRecvDocs", "dword:0"},
        {IPC, "RegisterUtilMsg", "sz:OVVelloraIOB-RegisterUtilMsg"},
        {IPC, "ConfigUpdateMsg", "sz:OVVelloraIOB-ConfigUpdateMsg"},
        {IPC, "StatusUpdateMsg", "sz:OVVelloraIOB-StatusUpdateMsg"},
        {BUS, "WindowName", "sz:OV Vellora I/O Broker"},
        {BUS, "ClassName", "sz:OVVelloraIOB-Class"},
        {BUS, "PathName", "sz:" + strFolder},
        {BUS, "FileName", "sz:OrvIOB1"},
        {BUS, "CommandLine", "sz:/BusServer"},
        {BUS, "ShowWindow", "dword:1"},
        {BUS, "StartupMessage", "sz:OVVelloraIOB-USDStartupMsg"},
        {BUS, "CommandMessage", "sz:OVVelloraIOB-USDCommandMsg"},
        {BUS, "ShutdownMessage", "sz:OVVelloraIOB-USDShutdownMsg"},
    };
    // On a mismatch the key and the value name are printed with it.
    for (const Default& d : aDefaults)
        EXPECT_EQ(Value(d.strKey, d.pszValue), d.strExpected) << d.strKey << " " << d.pszValue;

    // Again over the user's choices: every default comes back.
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, TRAY, "IconInTray", 0);
    // Both the tray setting and the port name are changed from their defaults before /RegServer
    // runs again, and both must come back.
    SetCommunication("SelPortName", std::string("ttyS3"));
    ASSERT_EQ(RunHeadless({"/RegServer"}), 0);
    EXPECT_EQ(Value(TRAY, "IconInTray"), "dword:1");
    EXPECT_EQ(Value(COMM, "SelPortName"), "sz: ");

    // A Debug subkey is written before /UnregServer, so the check that follows covers subkeys as
    // well.
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_DEBUG, "DebugSetup", 1);
    ASSERT_EQ(RunHeadless({"/UnregServer"}), 0);
    EXPECT_FALSE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, IOB_KEY_BROKER)) << "the broker's key, its Debug subkey included";
    EXPECT_FALSE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, BUS)) << "the description named this program";
}

TEST_F(COrvIOB1, UnregServerRemovesOnlyItsOwnDescription)
{
    struct Case { const char* pszName; const char* pszFileName; bool bDescriptionKept; };
    const Case aCases[] = {
        {"the same file in another case", "ORVIOB1", false},
        {"another program registered as the broker", "OtherBroker", true},
        {"no description at all", nullptr, false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Each case registers again, because the previous case's /UnregServer removed the broker's
        // key.
        ASSERT_EQ(RunHeadless({"/RegServer"}), 0);
        // An extra subkey under the description means it can only disappear if it is removed with
        // everything below it.
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, std::string(BUSSERVER1_KEY) + "\\Image\\0001", "OnlineState", 1);
        // A FileName that differs only in case counts as this program's own description and is
        // removed. A different program's name keeps the description. With no description at all,
        // /UnregServer still exits 0.
        if (c.pszFileName != nullptr) {
            OrvTestWriteSz(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, "FileName", c.pszFileName);
        } else {
            ASSERT_EQ(HelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, TRUE), S_OK);
        }
        EXPECT_EQ(RunHeadless({"/UnregServer"}), 0);
        EXPECT_FALSE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, IOB_KEY_BROKER));
        EXPECT_EQ(OrvTestKeyExists(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY), c.bDescriptionKept);
    }
}

TEST_F(COrvIOB1, TheLastRecognisedSwitchDecides)
{
    // bDefaults says whether the Communication key exists after the run. pszLogged is the line the
    // broker's log must contain, or null when no log line is checked.
    struct Case { const char* pszName; std::vector<std::string> astrArgs; int iExitCode; bool bDefaults; const char* pszLogged; };
    const Case aCases[] = {
        {"no argument", {}, 1, false, "COrvIOB1App::InitInstance - Unrecognized Command Line"},
        {"the word without a switch character", {"BusServer"}, 1, false,
         "COrvIOB1App::InitInstance - Unrecognized Command Line"},
        {"an unknown switch", {"/Run"}, 1, false, "COrvIOB1App::InitInstance - Unrecognized Command Line"},
        {"upper case", {"/REGSERVER"}, 0, true, nullptr},
        {"'-' and lower case", {"-regserver"}, 0, true, nullptr},
        {"the later switch wins", {"/BusServer", "/RegServer"}, 0, true, nullptr},
        {"the later switch wins again", {"/RegServer", "/UnregServer"}, 0, false, nullptr},
        {"the broker without a display", {"-busserver"}, 1, false, "COrvIOB1App::DoBusServerInit - CFrameWnd->Create Failed"},
    };
    // The cases show that both '/' and '-' are switch characters, that case is ignored, and that
    // with two switches the later one decides. For example, "/RegServer /UnregServer" exits 0 and
    // leaves no defaults behind.
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Every case starts without the broker's key, so bDefaults reflects only this run.
        HelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, IOB_KEY_BROKER, FALSE);   // gone already after some
        EXPECT_EQ(RunHeadless(c.astrArgs), c.iExitCode);
        EXPECT_EQ(OrvTestKeyExists(HKEY_LOCAL_MACHINE, IOB_KEY_COMMUNICATION), c.bDefaults);
        if (c.pszLogged != nullptr) {
            EXPECT_TRUE(BrokerLogged(c.pszLogged));
        }
        // No case leaves a broker window behind, including the failed /BusServer start.
        EXPECT_EQ(FindWindow(IOB_WINDOW_CLASS, nullptr), 0u) << "no broker stays";
    }
}

TEST_F(COrvIOB1, AFailedStartShowsTheUnrecoverableErrorDialog)
{
    // Unlike RunHeadless, this start keeps the display, so the failure is shown as a dialog
    // instead of only ending the program.
    StartProgram({});
    HWND hDialog = 0;
    ASSERT_TRUE(PumpUntil([&] { return (hDialog = FindWindow(nullptr, "Unrecoverable Error")) != 0; }));
    // After 200 the program has not exited; it exits with 1 only once the dialog is closed.
    EXPECT_EQ(WaitForBrokerExit(200), -1) << "the program waits for the user";
    ASSERT_TRUE(PostMessage(hDialog, WM_CLOSE, 0, 0));
    EXPECT_EQ(WaitForBrokerExit(), 1);
    EXPECT_TRUE(BrokerLogged("COrvIOB1App::InitInstance - Unrecognized Command Line"));
}

// Right after the install nothing is set up: the broker runs, its port "not set up", and shows
// nothing; with no utility installed it does not try to start one.
TEST_F(COrvIOB1, AFirstStartWithTheDefaultsRunsUnconfigured)
{
    // /RegServer writes the defaults, and the first test shows those leave the port name and
    // PathToKUtil a single space.
    ASSERT_EQ(RunProgram({"/RegServer"}), 0);
    StartBroker();
    RegisterUtility();
    EXPECT_EQ(Notices().front(), PortNotice(PortState::ErrorNotSetup));
    EXPECT_TRUE(WaitUntilLogged("CTrayIcon::OpenKUtil - No PathToKUtil - Failed"));
    EXPECT_TRUE(BrokerLogged("CMainFrameView::CreateTrayShell - No Notification Area - Running Without Tray Icon"))
        << "the offscreen platform has no notification area: the broker runs without its icon";
    // Settle gives the broker time to show any late dialog before the checks that none appeared.
    Settle();
    EXPECT_EQ(FindWindow(nullptr, "Unrecoverable Error"), 0u);
    EXPECT_EQ(FindWindow(nullptr, "Unable to complete operation"), 0u);
    EXPECT_TRUE(IsWindow(Broker()));
}

// "&Perform I/O port check" opens the port status dialog, one at a time; once the user has closed
// it the command opens a new one.
TEST_F(COrvIOB1, OpensOnePortStatusDialogAtATime)
{
    constexpr const char* CAPTION = "I/O Port Status";
    ASSERT_EQ(RunProgram({"/RegServer"}), 0);
    StartBroker();
    RegisterUtility();
    ASSERT_TRUE(PostMessage(Broker(), WM_COMMAND, ID_IOCHECKER, 0));
    ASSERT_TRUE(PumpUntil([&] { return FindWindow(nullptr, CAPTION) != 0; }));
    const HWND hDlg = FindWindow(nullptr, CAPTION);
    // The second command is posted while the first dialog is open, and Settle lets it be handled
    // before the handle is compared.
    ASSERT_TRUE(PostMessage(Broker(), WM_COMMAND, ID_IOCHECKER, 0));
    Settle();
    EXPECT_EQ(FindWindow(nullptr, CAPTION), hDlg) << "the open one stays the only one";
    ASSERT_TRUE(PostMessage(hDlg, WM_CLOSE, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(hDlg); }));
    // After the close, the same command must produce a window with a different handle.
    ASSERT_TRUE(PostMessage(Broker(), WM_COMMAND, ID_IOCHECKER, 0));
    EXPECT_TRUE(PumpUntil([&] {
        const HWND hNew = FindWindow(nullptr, CAPTION);
        return hNew != 0 && hNew != hDlg;
    }));
}

// A second start finds the running broker, hands it its mode and ends; the first runs on with
// its log, and carries out what the second was asked.
TEST_F(COrvIOB1, ASecondStartHandsItsCommandLineToTheRunningBroker)
{
    StartBroker();
    RegisterUtility();
    ASSERT_TRUE(WaitForNotice(PortNotice(PortState::Enabled)));
    // The first log line is kept, to show that the second start neither restarts the broker nor
    // truncates its log.
    const std::string strFirstLine = BrokerLog().front();

    EXPECT_EQ(RunProgram({"/BusServer"}), 0);
    EXPECT_TRUE(WaitUntilLogged("CMainFrame::OnSecondInstance - Command = 100"));
    EXPECT_TRUE(IsWindow(Broker()));
    EXPECT_EQ(FindWindow(IOB_WINDOW_CLASS, nullptr), Broker()) << "one broker window";
    EXPECT_EQ(BrokerLog().front(), strFirstLine) << "the running broker's log stays";

    // IconInTray is set to 0 so that a 1 afterwards proves the running broker carried out the
    // second start's /RegServer.
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_TRAY_ICON, "IconInTray", 0);
    EXPECT_EQ(RunProgram({"/RegServer"}), 0);
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, IOB_KEY_TRAY_ICON, "IconInTray"), 1u) << "written by the first";

    // The refusal comes back as the second start's exit code, without the error dialog a lone
    // failed start shows.
    EXPECT_EQ(RunProgram({"BusServer"}), 1) << "an unrecognised command line, refused by the first";
    EXPECT_EQ(FindWindow(nullptr, "Unrecoverable Error"), 0u) << "a second start shows nothing";

    // Earlier notices are cleared so that WaitForNotice only sees the closing notice from this
    // WM_CLOSE.
    ClearNotices();
    ASSERT_TRUE(PostMessage(Broker(), WM_CLOSE, 0, 0));
    ASSERT_TRUE(WaitForNotice({IOB_CLOSING, 0}));
    EXPECT_EQ(WaitForBrokerExit(), 0);
}

// With the German language library the broker's texts are German, and the names other programs
// register stay what they are: the broker runs as in English.
TEST_F(COrvIOB1, RunsInGermanWithItsLanguageLibrary)
{
    // The language is read from the shared key. The broker must log the library it loads from de/
    // under BinFolder, keep its window class, and take the German title.
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared", "Language", "de");
    StartBroker();
    RegisterUtility();
    EXPECT_TRUE(WaitForNotice(PortNotice(PortState::Enabled)));
    EXPECT_TRUE(BrokerLogged("COrvIOB1App::InitInstance - Using Resource DLL = " + BinFolder() + "de/OrvIOB1_de.so"));
    EXPECT_EQ(FindWindow(IOB_WINDOW_CLASS, "OV Vellora E/A-Broker"), Broker());
}

// Runs the same session as the infrared chain test, but without registering the driver and the
// transport or writing the device and the infrared switches.
TEST_F(COrvIOB1, ReceivesASessionFromTheApplianceAsPdfs)
{
    ConfigureSaveAsPdf();
    ExpectSessionSavedAsPdfs();
}

TEST_F(COrvIOB1, ReceivesASessionThroughTheWholeInfraredChainAsPdfs)
{
    // The device's driver is the generic one (Orv0001), which reaches the appliance through the
    // infrared transport (Orv2001), on a machine with infrared on.
    RegisterComServer(BinFolder() + "Orv0001.so");
    // Everything the chain needs is written before ConfigureSaveAsPdf and before the broker
    // starts: both servers, the device entry with the generic driver class, the machine's infrared
    // stack value and the user's infrared switch.
    RegisterComServer(BinFolder() + "Orv2001.so");
    StiTestWriteDevice(BROKER_DEVICE, "IR", STI_GENERIC_DRIVER_CLASS);
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, IRDA_STACK_KEY, IRDA_STACK_VALUE, 1);
    OrvTestWriteDword(HKEY_CURRENT_USER, IRDA_SWITCH_KEY, IRDA_SWITCH_VALUE, 1);
    ConfigureSaveAsPdf();
    ExpectSessionSavedAsPdfs();
}
