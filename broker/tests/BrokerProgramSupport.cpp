/*
 * Fixture that runs the broker program as a separate process and talks to it as a utility would.
 * SetUp registers the broker's defaults with "/RegServer", registers the OBEX server and the
 * still-image test device, then overwrites chosen settings. StartBroker launches "/BusServer" and
 * finds the broker's window by class. Messages are posted to that window with Utility() as wParam,
 * and the notices the broker sends back are read from the utility test window's recorded messages;
 * PumpUntil polls these and the broker's log file. TearDown prints the log on failure and makes
 * sure the process has ended.
 */
#include "BrokerProgramSupport.h"

#include "StiTestDevice.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Process.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Time.h>
#include <orv/platform/Window.h>

#include "broker/BrokerResource.h"
#include "broker/BrokerSettings.h"
#include "broker/KUtilMessages.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace {

constexpr const char* UTILITY_CLASS = "BrokerTestUtility";
constexpr const char* BROKER_LOG = "tmp/OrvIOB1.log";

} // namespace

void PrintTo(const Notice& notice, std::ostream* pOut)
{
    *pOut << "(" << notice.wCode << ", " << notice.lValue << ")";
}

Notice PortNotice(PortState eState)
{
    // Builds the notice for port state eState, with the state cast into the notice's value.
    return {PORT_STATUS, static_cast<LPARAM>(eState)};
}

void CBrokerProgramTest::SetUp()
{
    COrvProbeTest::SetUp();
    // The broker shows its windows off the screen and takes the appliance over the IrDA stand-in.
    m_environment.Set("QT_QPA_PLATFORM", "offscreen");
    m_environment.Set("ORV_TEST_STI_IRDA", IRDA_SERVICE);
    m_uRegisterMsg = RegisterWindowMessage(KUTIL_REGISTER_MSG);
    m_uConfigUpdateMsg = RegisterWindowMessage(KUTIL_CONFIG_UPDATE_MSG);
    m_uNoticeMsg = RegisterWindowMessage(IOB_CONFIG_NOTICE_MSG);
    m_pUtility = std::make_unique<orvtest::CTestWindow>(UTILITY_CLASS, "utility");
    ASSERT_NE(m_pUtility->Hwnd(), 0u);

    // The defaults must come first because "/RegServer" writes every value, including the port
    // settings and the plug-in choice; the writes after it replace those values, and if they ran
    // before it they would be overwritten.
    ASSERT_EQ(RunProgram({"/RegServer"}), 0);
    RegisterComServer(BinFolder() + "OrvObx1.so");
    StiTestRegisterDriver();
    StiTestWriteDevice(BROKER_DEVICE, "IR");
    SetCommunication("SelPortName", std::string("IR"));
    SetCommunication("SelPortType", 1);
    SetCommunication("SelPortSTIMoniker", std::string(BROKER_MONIKER));
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, IOB_VALUE_SEL_ACTION_PLUGIN, "VpiTest.vpi");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_TRAY_ICON, "PathToKUtil", Probe());
}

void CBrokerProgramTest::TearDown()
{
    if (HasFailure()) {
        std::cout << "The broker's log:\n";
        for (const std::string& strLine : BrokerLog())
            std::cout << strLine << '\n';
    }
    // The broker is asked to end only while it still runs: WM_CLOSE first, then, after
    // BROKER_WAIT_MS without an exit, a recorded failure and a forced end with exit code 1.
    if (m_hProcess && WaitForSingleObject(m_hProcess.Get(), 0) == WAIT_TIMEOUT) {
        PostMessage(m_hBroker, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(m_hProcess.Get(), BROKER_WAIT_MS) == WAIT_TIMEOUT) {
            ADD_FAILURE() << "the broker did not end on WM_CLOSE";
            TerminateProcess(m_hProcess.Get(), 1);
        }
    }
    m_hProcess.Reset();
    m_pUtility.reset();
    m_environment.Restore();
    COrvProbeTest::TearDown();
}

std::string CBrokerProgramTest::BinFolder()
{
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    return strFolder;
}

std::string CBrokerProgramTest::Program()
{
    return BinFolder() + "OrvIOB1";
}

int CBrokerProgramTest::Run(const std::string& strProgram, const std::vector<std::string>& astrArgs)
{
    CUniqueHandle hProcess(OrvCreateProcess(strProgram, astrArgs, nullptr, nullptr));
    // Returns -1 when the process cannot be created or has not ended within BROKER_WAIT_MS, in
    // which case it is ended first; otherwise returns its exit code.
    if (!hProcess)
        return -1;
    if (WaitForSingleObject(hProcess.Get(), BROKER_WAIT_MS) == WAIT_TIMEOUT) {
        TerminateProcess(hProcess.Get(), 1);
        return -1;
    }
    DWORD dwExitCode = 0;
    GetExitCodeProcess(hProcess.Get(), &dwExitCode);
    return static_cast<int>(dwExitCode);
}

int CBrokerProgramTest::RunProgram(const std::vector<std::string>& astrArgs)
{
    return Run(Program(), astrArgs);
}

void CBrokerProgramTest::RegisterComServer(const std::string& strModule)
{
    // The module path goes into the failure message, so a failed registration names its module.
    ASSERT_EQ(Run(BinFolder() + "OrvRegSvr", {strModule}), 0) << strModule;
}

void CBrokerProgramTest::StartBroker()
{
    // m_hProcess holds the one broker; a second StartBroker in the same test fails it.
    ASSERT_FALSE(m_hProcess) << "one broker per test";
    m_hProcess.Reset(OrvCreateProcess(Program(), {"/BusServer"}, nullptr, nullptr));
    ASSERT_TRUE(m_hProcess);
    // The broker counts as started once a window of class IOB_WINDOW_CLASS exists; its handle
    // stays in m_hBroker for every later post.
    ASSERT_TRUE(PumpUntil([&] {
        m_hBroker = FindWindow(IOB_WINDOW_CLASS, nullptr);
        return m_hBroker != 0;
    }));
}

int CBrokerProgramTest::WaitForBrokerExit(DWORD dwTimeoutMs)
{
    // Returns -1 when the broker has not ended within dwTimeoutMs; messages keep being pumped
    // while it waits.
    if (!PumpUntil([&] { return WaitForSingleObject(m_hProcess.Get(), 0) != WAIT_TIMEOUT; }, dwTimeoutMs))
        return -1;
    DWORD dwExitCode = 0;
    EXPECT_TRUE(GetExitCodeProcess(m_hProcess.Get(), &dwExitCode));
    return static_cast<int>(dwExitCode);
}

void CBrokerProgramTest::RegisterUtility()
{
    // Recorded messages are cleared first, so a TRAY_STATUS notice from before this registration
    // cannot end the wait.
    ClearNotices();
    ASSERT_TRUE(PostMessage(m_hBroker, m_uRegisterMsg, Utility(), KUTIL_REGISTER));
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<Notice> aNotices = Notices();
        return std::any_of(aNotices.begin(), aNotices.end(), [](const Notice& n) { return n.wCode == TRAY_STATUS; });
    }));
}

std::vector<Notice> CBrokerProgramTest::Notices() const
{
    std::vector<Notice> aNotices;
    // Only m_uNoticeMsg messages count; wParam becomes the code and lParam the value, kept in the
    // order received.
    for (const MSG& msg : m_pUtility->Recorder().aReceived) {
        if (msg.message == m_uNoticeMsg)
            aNotices.push_back({msg.wParam, msg.lParam});
    }
    return aNotices;
}

void CBrokerProgramTest::ClearNotices()
{
    m_pUtility->Recorder().aReceived.clear();
}

bool CBrokerProgramTest::WaitForNotice(const Notice& notice, DWORD dwTimeoutMs)
{
    return PumpUntil(
        [&] {
            const std::vector<Notice> aNotices = Notices();
            return std::find(aNotices.begin(), aNotices.end(), notice) != aNotices.end();
        },
        dwTimeoutMs);
}

std::vector<Notice> CBrokerProgramTest::Settle()
{
    // Registers twice in turn. Each round waits for a TRAY_STATUS notice past the count taken at
    // its start, so an earlier answer cannot end the wait.
    for (int i = 0; i < 2; ++i) {
        const size_t nRound = Notices().size();
        EXPECT_TRUE(PostMessage(m_hBroker, m_uRegisterMsg, Utility(), KUTIL_REGISTER));
        EXPECT_TRUE(PumpUntil([&] {
            const std::vector<Notice> aNotices = Notices();
            return std::any_of(aNotices.begin() + static_cast<long>(nRound), aNotices.end(),
                               [](const Notice& n) { return n.wCode == TRAY_STATUS; });
        }));
    }
    // Each answer is two notices, the port's and the icon's, after everything before it.
    std::vector<Notice> aNotices = Notices();
    // The last four notices, the two answers, are removed, and min keeps the erase inside the
    // vector. Example: 7 notices leave the first 3; 3 notices leave none.
    aNotices.erase(aNotices.end() - std::min<long>(4, static_cast<long>(aNotices.size())), aNotices.end());
    return aNotices;
}

std::vector<std::string> CBrokerProgramTest::BrokerLog() const
{
    std::vector<std::string> aLines;
    std::istringstream ss(OrvReadFile(Root() + BROKER_LOG));
    for (std::string strLine; std::getline(ss, strLine);)
        aLines.push_back(strLine);
    return aLines;
}

bool CBrokerProgramTest::BrokerLogged(const std::string& strText) const
{
    return LoggedInOrder({strText});
}

bool CBrokerProgramTest::LoggedInOrder(const std::vector<std::string>& astrTexts) const
{
    // Each text must end a line after the line that matched the text before it, and one line
    // matches at most one text. Example: texts {A, B} against lines ending "  : B", "  : A", "  :
    // B" match A on the second line and B on the third, giving true; an empty list is always true.
    auto itText = astrTexts.begin();
    for (const std::string& strLine : BrokerLog()) {
        if (itText != astrTexts.end() && strLine.ends_with("  : " + *itText))
            ++itText;
    }
    return itText == astrTexts.end();
}

bool CBrokerProgramTest::WaitUntilLogged(const std::string& strText, DWORD dwTimeoutMs)
{
    return PumpUntil([&] { return BrokerLogged(strText); }, dwTimeoutMs);
}

bool CBrokerProgramTest::PumpUntil(const std::function<bool()>& fnDone, DWORD dwTimeoutMs)
{
    // Checked every 20 ms at least: a file or another process may be what changes.
    const ULONGLONG ullDeadline = GetTickCount64() + dwTimeoutMs;
    // fnDone is tried before the deadline is checked, so a condition that already holds succeeds
    // even with a zero timeout.
    while (!fnDone()) {
        if (GetTickCount64() >= ullDeadline)
            return false;
        // The inner pump is given a condition that is never true, so it only pumps messages for up
        // to 20 ms.
        orvtest::PumpUntil([] { return false; }, 20);
    }
    return true;
}

std::vector<std::string> CBrokerProgramTest::NextProbeRecord()
{
    std::vector<std::string> astrRecord = AwaitProbeRecord();
    // The output file is removed once it has been read, so each record is taken from it only once.
    std::filesystem::remove(ProbeOut());
    return astrRecord;
}

void CBrokerProgramTest::SetCommunication(const char* pszValue, DWORD dwData)
{
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMMUNICATION, pszValue, dwData);
}

void CBrokerProgramTest::SetCommunication(const char* pszValue, const std::string& strData)
{
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMMUNICATION, pszValue, strData);
}

DWORD CBrokerProgramTest::ReadCommunication(const char* pszValue)
{
    return OrvTestReadDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMMUNICATION, pszValue);
}
