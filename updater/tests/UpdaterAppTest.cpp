// The updater's command line and start-up without a screen: the sheet is only looked at, and the
// message boxes are the headless ones.
#include "updater/UpdaterApp.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/Registry.h>

#include "LoggedTest.h"
#include "PageGenerator.h"
#include "UpdaterTestSupport.h"
#include "updater/UpdaterText.h"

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
                return IDCANCEL;
            },
            [](CProgDlg&) { return DWORD{0}; },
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

    std::vector<SheetSeen> m_aSheets;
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
