// The updater's command line and start-up without a screen: the sheet is only looked at, and the
// message boxes are the headless ones.
#include "updater/UpdaterApp.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/Registry.h>

#include "LoggedTest.h"
#include "PageGenerator.h"
#include "UpdaterTestSupport.h"
#include "updater/UpdaterText.h"
#include "updater/WorkerThrd.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

constexpr const char* UPDATER_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\OrvKUpdt";

// What the application gave its sheet.
struct SheetSeen {
    std::string strTitle, strFileName, strPortName;
    bool operator==(const SheetSeen&) const = default;
};

} // namespace

class UpdaterApp : public CLoggedTest {
protected:
    // Runs the program's start-up with these arguments (after the program's name).
    int Run(std::vector<std::string> astrArgs)
    {
        astrArgs.insert(astrArgs.begin(), "OrvKUpdt");
        std::vector<const char*> apszArgs;
        for (const std::string& strArg : astrArgs)
            apszArgs.push_back(strArg.c_str());
        CUpdaterApp app({
            [this](CKUpdateDlg& dlg) {
                m_aSheets.push_back({dlg.Sheet().Title(), dlg.FileName(), dlg.PortName()});
                if (m_bWalkSheet)
                    WalkSheet(dlg);
                return IDCANCEL;
            },
            [this](CProgDlg& dlg) { return m_dwUpdateStatus = RunProgDlgHeadless(dlg); },
            [] {},
        });
        return app.Run(static_cast<int>(apszArgs.size()), apszArgs.data());
    }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> astrTexts;
        for (const OrvUiBox& box : OrvUiLastBoxes()) {
            EXPECT_EQ(box.strCaption, "OV Vellora Appliance Updater");
            EXPECT_EQ(box.hWnd, 0u);
            astrTexts.push_back(box.strText);
        }
        return astrTexts;
    }

    // The page as the user goes through it: the direct form's update runs as the page is made; the
    // wizard's steps are passed with Next (the port listed first) up to the update.
    static void WalkSheet(CKUpdateDlg& dlg)
    {
        dlg.Sheet().Start();
        for (int i = 0; i < 5 && !dlg.Page().IsOutcomeShown(); ++i)
            dlg.Page().OnWizardNext();
    }

    std::vector<SheetSeen> m_aSheets;
    bool m_bWalkSheet = false;       // the sheet's page runs, the update included
    DWORD m_dwUpdateStatus = 0;      // the last update's final status
};

TEST_F(UpdaterApp, TheCommandLineChoosesTheFormOrRefuses)
{
    const std::string strFile = Root() + "update.bin";
    WriteFirmwareFile(strFile, 10);
    const std::string TITLE = "OV Vellora Appliance Updater";
    // Before, a start without a file (a double-click) only said "Invalid Command Line", and then
    // named the program by a name that no PATH finds after the install. Its commands name this
    // program by its path.
    const std::string strProgram = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string USAGE =
        "To update the operating system on your OV Vellora appliance, start the updater with the update "
        "file:\r\n\r\n" + strProgram + " FILE\r\n\r\nTo update at once through a serial port (ttyS0, ttyUSB0 ...), "
        "without the wizard's steps:\r\n\r\n" + strProgram + " /pt FILE PORT";
    struct Case {
        const char* pszName;
        std::vector<std::string> astrArgs;
        std::vector<SheetSeen> aSheets;
        std::vector<std::string> astrBoxes;
        const char* pszLog;
    };
    const Case aCases[] = {
        {"the file alone: the wizard", {strFile}, {{TITLE, strFile, ""}}, {}, "CUpdaterApp::InitInstance - Enable UI Wizard"},
        {"/pt, the file and the port: at once", {"/pt", strFile, "ttyS1"}, {{TITLE, strFile, "ttyS1"}}, {},
         "CUpdaterApp::InitInstance - Disable UI Wizard - Port = ttyS1"},
        {"-PT in another case", {"-PT", strFile, "ttyS1"}, {{TITLE, strFile, "ttyS1"}}, {}, nullptr},
        {"/pt without a port: the wizard", {"/pt", strFile}, {{TITLE, strFile, ""}}, {}, nullptr},
        {"no argument: how to start it", {}, {}, {USAGE}, "CUpdaterApp::InitInstance - Invalid Command Line"},
        {"another of the framework's commands", {"/p", strFile}, {}, {USAGE}, nullptr},
        {"a relative file name", {"update.bin"}, {}, {"Update Failed.\r\n\r\n(The Specified File Does Not Exist)"},
         nullptr},
        {"/pt without a file", {"/pt"}, {}, {"Update Failed.\r\n\r\n(No Update File Specified)"}, nullptr},
        {"a file that does not exist", {Root() + "missing.bin"}, {},
         {"Update Failed.\r\n\r\n(The Specified File Does Not Exist)"}, nullptr},
        {"/regserver: nothing to do", {"/regserver"}, {}, {}, "CUpdaterApp::InitInstance - Register"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvUiReset();
        m_aSheets.clear();
        EXPECT_EQ(Run(c.astrArgs), 0);
        EXPECT_EQ(m_aSheets, c.aSheets);
        EXPECT_EQ(BoxTexts(), c.astrBoxes);
        if (c.pszLog != nullptr) {
            EXPECT_TRUE(LogHas(c.pszLog)) << c.pszLog;
        }
    }
    EXPECT_TRUE(LogHas("CUpdaterApp::InitInstance - Using Internal English Resource"));
    EXPECT_EQ(OrvTestReadSz(HKEY_CURRENT_USER, UPDATER_KEY, "SelComPort"), "") << "registering writes nothing";
}

// A file that cannot be sent is refused in words as the updater starts, in either form, before
// anything is stopped: the broker (a process with the broker's window) runs on, the same one.
// Before, a 27-byte file went through the wizard's five steps, stopped the broker and only then
// failed with "Program initialization error". A good file still reaches the appliance.
TEST_F(UpdaterApp, AFileThatCannotBeSentIsRefusedBeforeTheBrokerStops)
{
    const std::string strShort = Root() + "short.bin";
    OrvWriteFile(strShort, std::string(27, 'h'));
    const std::string strEmpty = Root() + "empty.bin";
    OrvWriteFile(strEmpty, "");
    const std::string strHeaderOnly = Root() + "header-only.bin";
    WriteFirmwareFile(strHeaderOnly, 0);
    const std::string strHuge = Root() + "huge.bin";
    WriteFirmwareFile(strHuge, 100);
    ASSERT_EQ(truncate(strHuge.c_str(), 5LL << 30), 0);   // sparse: 5 GiB
    const std::string strFolder = Root() + "a folder.bin";
    std::filesystem::create_directory(strFolder);
    const std::string strPipe = Root() + "pipe.bin";
    ASSERT_EQ(mkfifo(strPipe.c_str(), 0600), 0);
    const std::string strDangling = Root() + "shortcut to nowhere";
    std::filesystem::create_symlink(Root() + "gone.bin", strDangling);
    const std::string strGood = Root() + "update.bin";
    WriteFirmwareFile(strGood, 3000);

    const std::string CUT = "Update Failed.\r\n\r\n(The Specified File Is Too Short To Be An Update File)\r\n\r\n";
    const std::string CUT_AFTER = " bytes. An update file begins with a header of 44 bytes, followed by the new "
                                  "operating system.";
    const std::string NO_FILE = "Update Failed.\r\n\r\n(The Specified Name Is A Folder Or A Device, Not An Update File)";
    struct Case { const char* pszName; std::string strFile, strBox; const char* pszLog = nullptr; };
    const Case aCases[] = {
        {"27 bytes", strShort, CUT + "It holds 27" + CUT_AFTER, "CUpdaterApp::InitInstance - Invalid File Size = 27"},
        {"an empty file", strEmpty, CUT + "It holds 0" + CUT_AFTER},
        {"the header alone", strHeaderOnly,
         "Update Failed.\r\n\r\n(The Specified File Holds No Operating System)\r\n\r\nIt holds the 44-byte header "
         "of an update file and nothing after it."},
        {"5 GiB", strHuge,
         "Update Failed.\r\n\r\n(The Specified File Is Too Large To Be An Update File)\r\n\r\nAn update file is "
         "smaller than 4 GB."},
        {"a folder", strFolder, NO_FILE},
        {"a pipe, which no writer feeds", strPipe, NO_FILE},
        {"a shortcut that leads nowhere", strDangling, "Update Failed.\r\n\r\n(The Specified File Does Not Exist)"},
        {"a good file", strGood, ""},
    };
    struct Form { const char* pszName; std::vector<std::string> astrBefore, astrAfter; const char* pszPort; };
    const Form aForms[] = {{"the wizard", {}, {}, "ttyS0"}, {"at once", {"/pt"}, {"ttyS1"}, "ttyS1"}};
    m_bWalkSheet = true;
    CStandInBroker broker(Root());
    broker.Start();
    size_t nStarts = 1;
    for (const Form& form : aForms) {
        for (const Case& c : aCases) {
            SCOPED_TRACE(std::string(form.pszName) + ": " + c.pszName);
            OrvUiReset();
            m_aSheets.clear();
            m_dwUpdateStatus = 0;
            const DWORD dwBroker = CStandInBroker::AwaitRunning();
            ASSERT_NE(dwBroker, 0u);
            std::vector<std::string> astrArgs = form.astrBefore;
            astrArgs.push_back(c.strFile);
            astrArgs.insert(astrArgs.end(), form.astrAfter.begin(), form.astrAfter.end());
            const bool bGood = c.strBox.empty();
            std::unique_ptr<CApplianceOnPty> pAppliance;
            if (bGood) {
                appliance::FirmwareOptions options;
                options.cbImage = 3000;
                pAppliance = std::make_unique<CApplianceOnPty>(form.pszPort, options);
            }
            EXPECT_EQ(Run(astrArgs), 0);
            if (bGood) {
                EXPECT_TRUE(pAppliance->Result().bCompleted);
                EXPECT_EQ(m_dwUpdateStatus, UpdateStatusComplete);
                EXPECT_TRUE(BoxTexts().empty());
                EXPECT_NE(CStandInBroker::AwaitRunning(), dwBroker) << "stopped for the update, started again";
                ++nStarts;
            } else {
                EXPECT_TRUE(m_aSheets.empty()) << "no step of the wizard, no update";
                EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.strBox});
                EXPECT_EQ(CStandInBroker::RunningPid(), dwBroker) << "the same broker, never stopped";
            }
            EXPECT_EQ(broker.Starts().size(), nStarts);
            if (c.pszLog != nullptr) {
                EXPECT_TRUE(LogHas(c.pszLog)) << c.pszLog;
            }
        }
    }
}

// Each command of how to start the updater runs as written in a shell, wherever the program is
// installed: a stand-in at the path receives the arguments the text shows.
TEST_F(UpdaterApp, TheUsageCommandsRunAsWrittenInAShell)
{
    const std::string strArgs = Root() + "args";
    for (const char* pszFolder : {"lib/orvane/", "OV Vellora/", "it's $HOME; `ls` \"x\"/"}) {
        SCOPED_TRACE(pszFolder);
        const std::string strProgram = Root() + pszFolder + "OrvKUpdt";
        std::filesystem::create_directories(Root() + pszFolder);
        OrvWriteFile(strProgram, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + strArgs + "'\n");
        std::filesystem::permissions(strProgram, std::filesystem::perms::owner_all);
        const std::string strUsage = UpdaterUsage(strProgram);
        // The commands are the text's second and fourth paragraphs.
        std::vector<std::string> astrParagraphs;
        for (size_t iStart = 0, iEnd = 0; iEnd != std::string::npos; iStart = iEnd + 4) {
            iEnd = strUsage.find("\r\n\r\n", iStart);
            astrParagraphs.push_back(strUsage.substr(iStart, iEnd - iStart));
        }
        ASSERT_EQ(astrParagraphs.size(), 4u) << strUsage;
        const std::pair<std::string, std::string> aCommands[] = {
            {astrParagraphs[1], "FILE\n"},
            {astrParagraphs[3], "/pt\nFILE\nPORT\n"},
        };
        for (const auto& [strCommand, strReceived] : aCommands) {
            std::filesystem::remove(strArgs);
            std::string strOutput;
            EXPECT_EQ(fixtures::RunTool({"/bin/sh", "-c", strCommand}, &strOutput), 0) << strCommand << strOutput;
            EXPECT_EQ(OrvReadFile(strArgs), strReceived) << strCommand;
        }
    }
}

TEST_F(UpdaterApp, UnregisteringForgetsTheUsersPortChoice)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, UPDATER_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(hKey, "SelComPort", 0, REG_SZ, reinterpret_cast<const BYTE*>("ttyS3"), 6);
    RegCloseKey(hKey);
    EXPECT_EQ(Run({"-UnRegServer"}), 0);
    EXPECT_TRUE(m_aSheets.empty());
    EXPECT_TRUE(OrvUiLastBoxes().empty());
    EXPECT_NE(RegOpenKeyEx(HKEY_CURRENT_USER, UPDATER_KEY, 0, KEY_READ, &hKey), ERROR_SUCCESS);
}
