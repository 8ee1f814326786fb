/*
 * Implements the shared test support. SetUp writes a broker description that points at
 * KUtilTestBroker in the program folder, the broker's communication defaults and an answering
 * infrared port, and moves the XDG folders into the test's root; TearDown ends any test broker and
 * undoes the environment. The test broker is started as a process, read back through
 * testbroker.log in the root, and driven with the posted "KUtilTest-Notice". The in-process
 * windows keep their state in GUI-thread globals that the Take methods drain after pumping the
 * queue. CTestSheet links its dialog to those windows before initialising it, so the dialog's
 * registration is captured.
 */
#include "KUtilTestSupport.h"

#include <orv/platform/Folders.h>
#include <orv/platform/StringTable.h>
#include <orv/platform/Handle.h>
#include <orv/platform/Process.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Window.h>

#include "LoggedTest.h"
#include "common/HelpShellExecute.h"
#include "common/KUtilMessages.h"
#include "comserver/BusServer1.h"
#include "utility/CommTab.h"
#include "utility/KPCUtilDlg.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilSettings.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

// The class the test broker registers as well, so FindWindow finds either the test broker's window
// or the in-process one.
constexpr const char* IOB_CLASS = "OVVelloraIOB-Class";
constexpr const char* PLUGIN_FOLDER = "plugins";   // in the test's root

} // namespace

std::string BinFolder()
{
    std::string strFolder;
    // EXPECT rather than ASSERT because gtest's fatal assertions need a void function; on failure
    // the test goes on with whatever string came back.
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    return strFolder;
}

int RunToEnd(const std::string& strProgram, const std::vector<std::string>& astrArgs, int iTimeoutMs)
{
    CUniqueHandle hProcess(OrvCreateProcess(strProgram, astrArgs, nullptr, nullptr));
    EXPECT_TRUE(hProcess) << strProgram;
    if (!hProcess)
        return -1;
    // Polls with a zero wait so the wait helper keeps delivering this process's window messages
    // between checks; this is what lets the first-instance test answer a second start.
    if (!OrvUiWaitUntil([&] { return WaitForSingleObject(hProcess.Get(), 0) == WAIT_OBJECT_0; }, iTimeoutMs)) {
        TerminateProcess(hProcess.Get(), 1);
        return -1;
    }
    DWORD dwExitCode = 0;
    GetExitCodeProcess(hProcess.Get(), &dwExitCode);
    return static_cast<int>(dwExitCode);
}

void CKUtilTest::SetUp()
{
    COrvUiTest::SetUp();
    LoggedTestSetUpLog();
    HelpShellExecuteSetFirstString(IDS_SHELLEXEC_FIRST);   // as the program's start-up does
    const std::string strFolder = BinFolder();
    // PathName drops the last character, the trailing '/' of BinFolder, so ".../bin/" becomes
    // ".../bin".
    const struct { const char* pszValue; std::string strData; } aDescription[] = {
        {"ClassName", IOB_CLASS},
        {"WindowName", "OV Vellora I/O Broker"},
        {"PathName", strFolder.substr(0, strFolder.size() - 1)},
        {"FileName", "KUtilTestBroker"},
        {"CommandLine", "/BusServer"},
        {"StartupMessage", "OVVelloraIOB-USDStartupMsg"},
        {"CommandMessage", "OVVelloraIOB-USDCommandMsg"},
        {"ShutdownMessage", "OVVelloraIOB-USDShutdownMsg"},
    };
    for (const auto& value : aDescription)
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, value.pszValue, value.strData);
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, "ShowWindow", 1);
    // The broker's defaults, as its registration writes them.
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortName", " ");
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortType", 0);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortSTIMoniker", " ");
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortEnabled", 1);
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "ComPortMaxBaudRate", 115200);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, KUTIL_KEY, "PathToHelp", " ");   // as the utility's registration writes it
    // Each test starts with infrared present and answering; tests that want it silent call
    // SetInfrared(false).
    SetInfrared(true);
    // The broker's autostart entries, which choosing a port turns on, are the test's.
    m_environment.Set("XDG_CONFIG_HOME", Root() + "config");
    m_environment.Set("XDG_CONFIG_DIRS", Root() + "xdg");
}

void CKUtilTest::TearDown()
{
    // A test broker the utility started ends too.
    if (const HWND hStarted = FindWindow(IOB_CLASS, nullptr); hStarted != 0 && m_hBroker == nullptr)
        PostMessage(hStarted, WM_CLOSE, 0, 0);
    // A broker from StartTestBroker is killed and waited for, so its window is gone before the
    // next test. Any other broker window was started by the utility and is asked to close, which
    // the test broker records and then ends.
    if (m_hBroker != nullptr) {
        TerminateProcess(m_hBroker, 1);
        WaitForSingleObject(m_hBroker, INFINITE);
        CloseHandle(m_hBroker);
    }
    m_aPorts.clear();
    // Cleared here as SetInfrared also does, so no test inherits another's value.
    unsetenv("ORV_WINDOWS_FAMILY");
    m_environment.Restore();
    COrvUiTest::TearDown();
}

void CKUtilTest::SetUpPlugIns() const
{
    std::filesystem::create_directories(Root() + PLUGIN_FOLDER);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, KUTIL_KEY_INTER_PROC_MESSAGES, "SettingsModifiedMsg",
                   "OVVelloraKUtil-SettingsModifiedMsg");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, "PathToPlugins", Root() + PLUGIN_FOLDER);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, "SelActionPlugin", "OrvKSave.vpi");
}

void CKUtilTest::AddPlugIn(const std::string& strFile, const std::string& strTarget) const
{
    // The link points into BinFolder. For example, AddPlugIn("OrvKStor.vpi", "OrvKSave.vpi") makes
    // plugins/OrvKStor.vpi a link to bin/OrvKSave.vpi; with no target the names match.
    std::filesystem::create_symlink(BinFolder() + (strTarget.empty() ? strFile : strTarget),
                                    Root() + PLUGIN_FOLDER + "/" + strFile);
}

void CKUtilTest::AddPicturedPlugIns() const
{
    SetUpPlugIns();
    for (const char* pszFile : {"OrvKSave.vpi", "OrvKStor.vpi", "OrvK2MTF.vpi", "OrvK2PDF.vpi"})
        AddPlugIn(pszFile);
    const std::string strSaveKey = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave";
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strSaveKey, "PathToHelp", " ");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strSaveKey, "SelFilterPlugin", "OrvK2PDF.vpi");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strSaveKey, "SelNameTmpl", "NameTmpl1");
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, strSaveKey, "CreateMultipage", 1);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strSaveKey, "MRUSavePath1", "/home/kim/Documents");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strSaveKey + "\\NameTmpl", "NameTmpl1", "OV Capture ###");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strSaveKey + "\\NameTmpl", "NameTmpl2", "[Date] ###");
}

bool CKUtilTest::LogHas(const std::string& strText) const
{
    return LoggedTestHas(Root(), strText);
}

COrvPty& CKUtilTest::AddPort(const std::string& strName)
{
    // Each COrvPty lives behind a unique_ptr, so the reference returned stays valid when the
    // vector reallocates.
    m_aPorts.emplace_back(strName, std::make_unique<COrvPty>(strName));
    return *m_aPorts.back().second;
}

void CKUtilTest::RemovePorts()
{
    std::string strFolder;
    ASSERT_EQ(OrvDeviceFolder(strFolder), ERROR_SUCCESS);
    for (const auto& port : m_aPorts)
        EXPECT_EQ(unlink((strFolder + port.first).c_str()), 0) << port.first;
    m_aPorts.clear();
}

void CKUtilTest::SetInfrared(bool bAnswers)
{
    unsetenv("ORV_WINDOWS_FAMILY");
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, "Hardware\\IrDA", "Present", bAnswers ? 1 : 0);
}

void CKUtilTest::StartTestBroker(const std::vector<std::string>& astrArgs)
{
    m_hBroker = OrvCreateProcess(BinFolder() + "KUtilTestBroker", astrArgs, nullptr, nullptr);
    ASSERT_NE(m_hBroker, nullptr);
    ASSERT_TRUE(OrvUiWaitUntil([] { return FindWindow(IOB_CLASS, nullptr) != 0; }));
}

std::vector<std::string> CKUtilTest::BrokerRecord() const
{
    std::vector<std::string> astrLines;
    // Empty when the test broker has not written yet, because the stream simply yields no lines.
    std::ifstream file(Root() + "testbroker.log");
    for (std::string strLine; std::getline(file, strLine);)
        astrLines.push_back(strLine);
    return astrLines;
}

bool CKUtilTest::AwaitBrokerRecord(const std::string& strLine) const
{
    // Rereads the whole log on each poll and needs an exact line, e.g. "register 1 window".
    return OrvUiWaitUntil([&] {
        const std::vector<std::string> astrLines = BrokerRecord();
        return std::find(astrLines.begin(), astrLines.end(), strLine) != astrLines.end();
    });
}

void CKUtilTest::BrokerNotifies(WPARAM wParam, LPARAM lParam)
{
    // With no broker window FindWindow gives 0, the post fails and the test stops here.
    ASSERT_TRUE(PostMessage(FindWindow(IOB_CLASS, nullptr), RegisterWindowMessage("KUtilTest-Notice"), wParam, lParam));
}

namespace {

// The in-process windows' state; GUI thread only.
std::vector<std::string> g_astrBrokerMessages;
bool g_bSheetClose = false;
CKPCUtilDlg* g_pDlg = nullptr;

LRESULT InProcessBrokerProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // RegisterWindowMessage returns the same id for the same name within a session, so building
    // the map on each call still matches. A request with wParam 2 and lParam 2 is kept as "request
    // 2 2"; a register keeps only lParam.
    const std::map<UINT, std::string> names = {
        {RegisterWindowMessage(KUTIL_REGISTER_MSG), "register"},
        {RegisterWindowMessage(KUTIL_CONFIG_UPDATE_MSG), "request"},
    };
    const auto it = names.find(uMsg);
    if (it != names.end()) {
        g_astrBrokerMessages.push_back(it->second + (it->second == "request" ? " " + std::to_string(wParam) : "") + " " +
                                       std::to_string(lParam));
        return 1;
    }
    if (uMsg == WM_CLOSE) {
        g_astrBrokerMessages.push_back("close");
        // The close is only recorded and the window stays; DestroyBroker is what removes it.
        return 0;
    }
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

LRESULT InProcessSheetProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // The dialog set through SetDlg sees each message first. A WM_CLOSE it does not handle only
    // sets the flag, so the sheet's window survives for TakeSheetClose.
    if (g_pDlg != nullptr && g_pDlg->OnWindowMessage(uMsg, wParam, lParam))
        return 0;
    if (uMsg == WM_CLOSE) {
        g_bSheetClose = true;
        return 0;
    }
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

HWND MakeWindow(const char* pszClass, WNDPROC pfnProc)
{
    WNDCLASS wc;
    wc.lpfnWndProc = pfnProc;
    wc.lpszClassName = pszClass;
    RegisterClass(&wc);   // once per process; later calls find it there
    return CreateWindow(pszClass, nullptr, 0);
}

} // namespace

CInProcessWindows::CInProcessWindows()
    : m_hBroker(MakeWindow(IOB_CLASS, InProcessBrokerProc)), m_hSheet(MakeWindow("KUtilTestSheet", InProcessSheetProc))
{
    EXPECT_NE(m_hBroker, 0u);
    EXPECT_NE(m_hSheet, 0u);
    // The state is global, so a new CInProcessWindows discards whatever an earlier one left
    // behind.
    g_astrBrokerMessages.clear();
    g_bSheetClose = false;
}

CInProcessWindows::~CInProcessWindows()
{
    // Unlinked first so that messages during window destruction no longer reach the dialog.
    g_pDlg = nullptr;
    DestroyBroker();
    DestroyWindow(m_hSheet);
}

void CInProcessWindows::SetDlg(CKPCUtilDlg* pDlg)
{
    g_pDlg = pDlg;
}

void CInProcessWindows::DestroyBroker()
{
    if (m_hBroker != 0)
        DestroyWindow(m_hBroker);
    m_hBroker = 0;
}

void CInProcessWindows::Pump()
{
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
}

std::vector<std::string> CInProcessWindows::TakeBrokerMessages()
{
    Pump();
    // Returns the collected lines and leaves the list empty for the next call.
    return std::exchange(g_astrBrokerMessages, {});
}

bool CInProcessWindows::TakeSheetClose()
{
    Pump();
    return std::exchange(g_bSheetClose, false);
}

namespace {

constexpr KUtilTimings FAST = {10, 10, 2, 1};

} // namespace

CTestSheet::CTestSheet(EKUtilMode eMode, CInProcessWindows& windows, size_t iStartPage)
    : m_windows(windows), m_dlg(eMode, m_dialogs, FAST)
{
    m_windows.SetDlg(&m_dlg);
    // The sentinel becomes the index of the first communication page. For kinds {general, comm,
    // ...} that is 1; with no communication page it is the count of pages.
    if (iStartPage == COMM_PAGE)
        iStartPage = static_cast<size_t>(std::ranges::find(m_dlg.PageKinds(), EKUtilPage::eComm) - m_dlg.PageKinds().begin());
    // The start page is set before OnInitDialog, then the queue is pumped so the registration the
    // dialog sent is captured.
    m_dlg.Sheet().Start(iStartPage);
    m_dlg.OnInitDialog(m_windows.Sheet());
    m_astrRegistration = m_windows.TakeBrokerMessages();
}

CTestSheet::~CTestSheet()
{
    m_windows.SetDlg(nullptr);
}

CCommTab& CTestSheet::Comm()
{
    return *m_dlg.FindPage<CCommTab>();
}

void CTestSheet::Notify(LPARAM lState)
{
    // Calls the dialog's handler directly with PORT_STATUS, bypassing the window queue, so the
    // effect is immediate without Pump.
    m_dlg.OnNotifyConfigUpdate(PORT_STATUS, lState);
}
