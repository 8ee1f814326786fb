// The program OrvKUpdt as a user or an installer starts it, in a process of its own (offscreen),
// against the simulated appliance on a pseudo-terminal and the broker's stand-in.
#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/Process.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Thread.h>
#include <orv/platform/Time.h>
#include <orv/platform/Window.h>
#include <orv/testing/OrvTest.h>

#include "UpdaterTestSupport.h"

#include <cstdlib>
#include <filesystem>

using namespace appliance;

namespace {

constexpr const char* SHEET_TITLE = "OV Vellora Appliance Updater";
constexpr const char* PROGRESS_CLASS = "OVVelloraKUpdt-Progress";
constexpr DWORD AWAIT_MS = 30000;

HWND AwaitWindow(const char* pszClass, const char* pszTitle)
{
    const ULONGLONG ullDeadline = GetTickCount64() + AWAIT_MS;
    HWND hWnd = 0;
    while ((hWnd = FindWindow(pszClass, pszTitle)) == 0 && GetTickCount64() < ullDeadline)
        Sleep(5);
    return hWnd;
}

// The program's own log, beside the tests' in the temporary folder.
std::string ProgramLog(const std::string& strRoot)
{
    for (const auto& entry : std::filesystem::directory_iterator(strRoot + "tmp")) {
        if (entry.path().extension() == ".log" && entry.path().filename().string().find("KUpdt") != std::string::npos)
            return OrvReadFile(entry.path().string());
    }
    return "";
}

} // namespace

class UpdaterProgram : public COrvTest {
protected:
    void SetUp() override
    {
        COrvTest::SetUp();
        std::string strFolder;
        ASSERT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
        m_strProgram = strFolder + "OrvKUpdt";
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The font cache Qt's text drawing keeps is no leak of the program's.
        OrvWriteFile(Root() + "lsan.supp", "leak:libfontconfig.so\n");
        setenv("LSAN_OPTIONS", ("suppressions=" + Root() + "lsan.supp").c_str(), 1);
    }

    void TearDown() override
    {
        unsetenv("LSAN_OPTIONS");
        COrvTest::TearDown();
    }

    std::string m_strProgram;
};

// The direct form: no step of the wizard is shown, the update runs at once, and the sheet appears
// with the outcome only after it.
TEST_F(UpdaterProgram, TheCommandLineFormUpdatesAtOnceWithoutTheWizard)
{
    CStandInBroker broker(Root());
    const DWORD dwBroker = broker.Start();
    const std::string strFile = Root() + "update.bin";
    const Bytes abyFile = WriteFirmwareFile(strFile, 50 * 1024);
    FirmwareOptions options;
    options.cbImage = 50 * 1024;
    options.msUpdate = 500;
    CApplianceOnPty appliance("ttyS0", options);

    DWORD dwProcessId = 0;
    CUniqueHandle hProcess(OrvCreateProcess(m_strProgram, {"/pt", strFile, "ttyS0"}, nullptr, &dwProcessId));
    ASSERT_TRUE(hProcess);
    const HWND hProgress = AwaitWindow(PROGRESS_CLASS, nullptr);
    ASSERT_NE(hProgress, 0u) << "the progress dialog";
    EXPECT_EQ(FindWindow(nullptr, SHEET_TITLE), 0u) << "no window of the wizard while the update runs";
    const FirmwareResult& result = appliance.Result();
    EXPECT_TRUE(result.bCompleted);
    EXPECT_EQ(result.abyImage, Bytes(abyFile.begin() + 44, abyFile.end()));

    const HWND hSheet = AwaitWindow(nullptr, SHEET_TITLE);
    ASSERT_NE(hSheet, 0u) << "the outcome";
    EXPECT_FALSE(IsWindow(hProgress));
    DWORD dwOwner = 0;
    GetWindowThreadProcessId(hSheet, &dwOwner);
    EXPECT_EQ(dwOwner, dwProcessId);
    ASSERT_TRUE(PostMessage(hSheet, WM_CLOSE, 0, 0));   // the user closes it
    ASSERT_EQ(WaitForSingleObject(hProcess.Get(), AWAIT_MS), WAIT_OBJECT_0);
    DWORD dwExitCode = 1;
    EXPECT_TRUE(GetExitCodeProcess(hProcess.Get(), &dwExitCode));
    EXPECT_EQ(dwExitCode, 0u);

    const DWORD dwAfter = CStandInBroker::AwaitRunning();
    EXPECT_NE(dwAfter, 0u);
    EXPECT_NE(dwAfter, dwBroker);
    EXPECT_EQ(OrvTestReadSz(HKEY_CURRENT_USER, "SOFTWARE\\Orvane\\Vellora\\Shared\\OrvKUpdt", "SelComPort"), "ttyS0");
    const std::string strLog = ProgramLog(Root());
    EXPECT_NE(strLog.find("CUpdaterApp::InitInstance - Disable UI Wizard - Port = ttyS0"), std::string::npos);
    EXPECT_NE(strLog.find("CPropPage::OnWizardNext - Update Status = 20"), std::string::npos);
}
