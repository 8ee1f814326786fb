/*
 * A fixture that runs the broker as a process of its own and plays the programs around it from the
 * test's thread. SetUp writes the broker's registry defaults with "/RegServer", registers the COM
 * server and the scripted still-image device, and overwrites the communication settings. It also
 * makes two recording windows: the utility and a marker. A test then starts the broker, finds its
 * main window by class, and posts or sends it messages. Answers are read from the notices the
 * windows recorded, the broker's log file and the registry, each polled by PumpUntil. TearDown
 * closes a broker still running, and kills it when it cannot be closed.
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
#include "common/BrokerSettings.h"
#include "common/KUtilMessages.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace {

// Both recording windows use this class; StartBroker searches for IOB_WINDOW_CLASS instead, so it
// never finds them.
constexpr const char* UTILITY_CLASS = "BrokerTestUtility";
// Relative to Root(), the test's installation root, where the broker writes its log.
constexpr const char* BROKER_LOG = "tmp/OrvIOB1.log";

} // namespace

// Lets gtest print a Notice in a failure message as "(code, value)".
void PrintTo(const Notice& notice, std::ostream* pOut)
{
    *pOut << "(" << notice.wCode << ", " << notice.lValue << ")";
}

// The notice the broker sends on a port change, with the state as lParam; used for the exact
// comparisons of WaitForNotice and Settle.
Notice PortNotice(PortState eState)
{
    return {PORT_STATUS, static_cast<LPARAM>(eState)};
}

void CBrokerProgramTest::SetUp()
{
    COrvProbeTest::SetUp();
    // The broker shows its windows off the screen and takes the appliance over the IrDA stand-in.
    m_environment.Set("QT_QPA_PLATFORM", "offscreen");
    m_environment.Set("ORV_TEST_STI_IRDA", IRDA_SERVICE);
    // RegisterWindowMessage answers the same number in every process for the same string, so these
    // match the numbers the broker uses.
    m_uRegisterMsg = RegisterWindowMessage(KUTIL_REGISTER_MSG);
    m_uConfigUpdateMsg = RegisterWindowMessage(KUTIL_CONFIG_UPDATE_MSG);
    m_uNoticeMsg = RegisterWindowMessage(IOB_CONFIG_NOTICE_MSG);
    m_pUtility = std::make_unique<orvtest::CTestWindow>(UTILITY_CLASS, "utility");
    // A fatal assertion here returns from SetUp, and gtest then skips the test body.
    ASSERT_NE(m_pUtility->Hwnd(), 0u);
    m_pMarker = std::make_unique<orvtest::CTestWindow>(UTILITY_CLASS, "marker");
    ASSERT_NE(m_pMarker->Hwnd(), 0u);

    // Runs before the writes below, so the broker's registry defaults are replaced by the test's
    // values rather than replacing them.
    ASSERT_EQ(RunProgram({"/RegServer"}), 0);
    RegisterComServer(BinFolder() + "OrvObx1.so");
    StiTestRegisterDriver();
    StiTestWriteDevice(BROKER_DEVICE, "IR");
    SetCommunication("SelPortName", std::string("IR"));
    SetCommunication("SelPortType", 1);
    SetCommunication("SelPortSTIMoniker", std::string(BROKER_MONIKER));
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, IOB_VALUE_SEL_ACTION_PLUGIN, "VpiTest.vpi");
    // The broker starts the program named here as the utility; with the probe there, each start is
    // recorded for NextProbeRecord.
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_TRAY_ICON, "PathToKUtil", Probe());
}

void CBrokerProgramTest::TearDown()
{
    // The log is printed only when the test has failed.
    if (HasFailure()) {
        std::cout << "The broker's log:\n";
        for (const std::string& strLine : BrokerLog())
            std::cout << strLine << '\n';
    }
    // A zero wait answers WAIT_TIMEOUT only while the process still runs.
    if (m_hProcess && WaitForSingleObject(m_hProcess.Get(), 0) == WAIT_TIMEOUT) {
        // Left running, it would hold the test's output open.
        const bool bClosed = m_hBroker != 0 && PostMessage(m_hBroker, WM_CLOSE, 0, 0) &&
                             WaitForSingleObject(m_hProcess.Get(), ORV_TEST_WAIT_MS) == WAIT_OBJECT_0;
        // A broker that had a window and did not end on WM_CLOSE fails the test. A process with no
        // main window, such as a second start, is killed without a failure.
        if (!bClosed) {
            EXPECT_EQ(m_hBroker, 0u) << "the broker did not end on WM_CLOSE";
            TerminateProcess(m_hProcess.Get(), 1);
        }
    }
    // The handle goes first, then the windows, and the environment is restored before the base
    // fixture's own tear-down.
    m_hProcess.Reset();
    m_pMarker.reset();
    m_pUtility.reset();
    m_environment.Restore();
    COrvProbeTest::TearDown();
}

// Uses EXPECT because it returns a value: a failure is recorded, and the test goes on with
// whatever folder came back.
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

// Answers -1 both when the process could not be created and when it was killed after
// ORV_TEST_WAIT_MS. Otherwise it answers the process's own exit code.
int CBrokerProgramTest::Run(const std::string& strProgram, const std::vector<std::string>& astrArgs)
{
    CUniqueHandle hProcess(OrvCreateProcess(strProgram, astrArgs, nullptr, nullptr));
    if (!hProcess)
        return -1;
    if (WaitForSingleObject(hProcess.Get(), ORV_TEST_WAIT_MS) == WAIT_TIMEOUT) {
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

// OrvRegSvr must exit with 0; strModule is named in the failure message.
void CBrokerProgramTest::RegisterComServer(const std::string& strModule)
{
    ASSERT_EQ(Run(BinFolder() + "OrvRegSvr", {strModule}), 0) << strModule;
}

void CBrokerProgramTest::StartProgram(const std::vector<std::string>& astrArgs)
{
    // m_hProcess must be empty: TearDown closes only this one process.
    ASSERT_FALSE(m_hProcess) << "one broker per test";
    m_hProcess.Reset(OrvCreateProcess(Program(), astrArgs, nullptr, nullptr));
    ASSERT_TRUE(m_hProcess);
}

void CBrokerProgramTest::StartBroker()
{
    // m_hBroker is kept for every later post and for TearDown's WM_CLOSE.
    StartProgram({"/BusServer"});
    ASSERT_TRUE(PumpUntil([&] {
        m_hBroker = FindWindow(IOB_WINDOW_CLASS, nullptr);
        return m_hBroker != 0;
    }));
}

int CBrokerProgramTest::WaitForBrokerExit(DWORD dwTimeoutMs)
{
    // Polls the process with zero waits while pumping, so notices posted during the close are
    // still recorded.
    if (!PumpUntil([&] { return WaitForSingleObject(m_hProcess.Get(), 0) != WAIT_TIMEOUT; }, dwTimeoutMs))
        return -1;
    DWORD dwExitCode = 0;
    EXPECT_TRUE(GetExitCodeProcess(m_hProcess.Get(), &dwExitCode));
    return static_cast<int>(dwExitCode);
}

void CBrokerProgramTest::RegisterUtility()
{
    // Cleared first, so that a TRAY_STATUS from an earlier registration cannot end the wait at
    // once. The registration's answer ends with the icon's notice.
    ClearNotices();
    ASSERT_TRUE(PostMessage(m_hBroker, m_uRegisterMsg, Utility(), KUTIL_REGISTER));
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<Notice> aNotices = Notices();
        return std::any_of(aNotices.begin(), aNotices.end(), [](const Notice& n) { return n.wCode == TRAY_STATUS; });
    }));
}

std::vector<Notice> CBrokerProgramTest::Notices() const
{
    return NoticesOf(*m_pUtility);
}

// Keeps only the broker's notice message out of everything the window recorded, in the order it
// arrived.
std::vector<Notice> CBrokerProgramTest::NoticesOf(orvtest::CTestWindow& window) const
{
    std::vector<Notice> aNotices;
    for (const MSG& msg : window.Recorder().aReceived) {
        if (msg.message == m_uNoticeMsg)
            aNotices.push_back({msg.wParam, msg.lParam});
    }
    return aNotices;
}

void CBrokerProgramTest::ClearNotices()
{
    // Clears the utility's record only; Settle clears the marker's itself.
    m_pUtility->Recorder().aReceived.clear();
}

bool CBrokerProgramTest::WaitForNotice(const Notice& notice, DWORD dwTimeoutMs)
{
    return PumpUntil(
        [&] {
            const std::vector<Notice> aNotices = Notices();
            // Matches the notice anywhere in the record, not only the latest one.
            return std::find(aNotices.begin(), aNotices.end(), notice) != aNotices.end();
        },
        dwTimeoutMs);
}

// The broker handles its messages in order and tells only the registered window; the test's
// process queues each notice before the broker's post returns. A registration is answered with
// two notices, the icon's last. Once the marker's answer has come, every notice sent before it is
// here; until the utility's registration is handled, the steps' notices go to the marker, after
// its answer; the utility's answer is then the first notice it gets.
std::vector<Notice> CBrokerProgramTest::Settle()
{
    // The window's two-notice answer starts at index nBefore. For example, with 3 notices before,
    // the answer is complete once there are at least 5 and notice [4] is TRAY_STATUS.
    const auto fnAnswered = [this](orvtest::CTestWindow& window, size_t nBefore) {
        return PumpUntil([&] {
            const std::vector<Notice> aNotices = NoticesOf(window);
            return aNotices.size() >= nBefore + 2 && aNotices[nBefore + 1].wCode == TRAY_STATUS;
        });
    };
    // Cleared so that the marker's own answer is at indexes 0 and 1.
    m_pMarker->Recorder().aReceived.clear();
    EXPECT_TRUE(PostMessage(m_hBroker, m_uRegisterMsg, m_pMarker->Hwnd(), KUTIL_REGISTER));
    EXPECT_TRUE(fnAnswered(*m_pMarker, 0)) << "the marker's registration answered";
    // Taken after the marker's answer, so it holds every notice the utility got before the marker
    // took its place. The utility's coming answer is not in it.
    std::vector<Notice> aNotices = Notices();
    EXPECT_TRUE(PostMessage(m_hBroker, m_uRegisterMsg, Utility(), KUTIL_REGISTER));
    EXPECT_TRUE(fnAnswered(*m_pUtility, aNotices.size())) << "the utility's registration answered";
    const std::vector<Notice> aSteps = NoticesOf(*m_pMarker);
    // Skips the marker's two-notice answer and appends what the marker got afterwards. If the
    // marker holds [PORT_STATUS, TRAY_STATUS, PORT_STATUS Enabled], only the last is appended.
    // std::min keeps the start inside a shorter record.
    aNotices.insert(aNotices.end(), aSteps.begin() + std::min<long>(2, static_cast<long>(aSteps.size())), aSteps.end());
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

// A subsequence match: a line counts only for the first text still awaited, and it must end with "
// : " and that text. For {"A", "B"}, the lines "B", "A", "B" hold.
bool CBrokerProgramTest::LoggedInOrder(const std::vector<std::string>& astrTexts) const
{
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

// fnDone is checked before the deadline, so a condition that already holds answers true even with
// a zero timeout.
bool CBrokerProgramTest::PumpUntil(const std::function<bool()>& fnDone, DWORD dwTimeoutMs)
{
    // Checked every 20 ms at least: a file or another process may be what changes.
    const ULONGLONG ullDeadline = GetTickCount64() + dwTimeoutMs;
    while (!fnDone()) {
        if (GetTickCount64() >= ullDeadline)
            return false;
        // Only pumps the thread's messages for 20 ms. The pumping is what lets the test windows
        // receive the notices the broker posts.
        orvtest::PumpUntil([] { return false; }, 20);
    }
    return true;
}

std::vector<std::string> CBrokerProgramTest::NextProbeRecord()
{
    std::vector<std::string> astrRecord = AwaitProbeRecord();
    // The record is removed once read, so the next call waits for a later run of the probe.
    std::filesystem::remove(ProbeOut());
    return astrRecord;
}

void CBrokerProgramTest::SetCommunication(const char* pszValue, DWORD dwData)
{
    // All three helpers work on IOB_KEY_COMMUNICATION under HKEY_LOCAL_MACHINE, the key the broker
    // reads its port settings from.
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
