// What the tests of the broker program share: OrvIOB1 in a process of its own, started in the
// test's installation root, and the programs around it played by the test's own process.
//
// The broker's OBEX server and still-image emulation are the real ones; the device's driver is the
// tests' scripted one, whose transport listens on the IrDA stand-in ("OBEX:KESTA", StiScript's
// bridge), so that the appliance reaches the broker as over the air. The configuration utility is a window of the test's thread,
// registered with the broker's messages, that keeps every notice the broker posts it; the
// utility's program (PathToKUtil) is the probe, which records how the broker started it.
#pragma once

#include <orv/platform/Handle.h>
#include <orv/platform/Types.h>
#include <orv/testing/ProbeTest.h>
#include <orv/testing/TestEnvironment.h>

#include "common/PortState.h"
#include "platform/tests/WindowTestSupport.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

constexpr const char* IRDA_SERVICE = "OBEX:KESTA";
constexpr const char* BROKER_DEVICE = "0003";
constexpr const char* BROKER_MONIKER = "Image\\0003";
constexpr const char* BROKER_IMAGE_ENTRY = "SOFTWARE\\Orvane\\Vellora\\Shared\\BusServer\\Image\\0003";

// A notice of the broker to the utility ("IOB Notice of Config Update").
struct Notice {
    WPARAM wCode;
    LPARAM lValue;
    bool operator==(const Notice&) const = default;
};
void PrintTo(const Notice& notice, std::ostream* pOut);

// The PORT_STATUS notice of a state.
Notice PortNotice(PortState eState);

class CBrokerProgramTest : public COrvProbeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // bin/OrvIOB1, and the folder of the deliverables (with its '/').
    static std::string Program();
    static std::string BinFolder();

    // Runs a program (the broker: RunProgram) to its end: its exit code, or -1 when it did not end
    // in time (it is killed then).
    static int Run(const std::string& strProgram, const std::vector<std::string>& astrArgs);
    static int RunProgram(const std::vector<std::string>& astrArgs);
    // Registers an in-process COM server (its DllRegisterServer, as the install step does).
    static void RegisterComServer(const std::string& strModule);
    // Starts the broker with these arguments; one still running when the test ends is closed, or
    // ended when it has no main window.
    void StartProgram(const std::vector<std::string>& astrArgs);
    // Starts "/BusServer" and waits until its main window exists.
    void StartBroker();
    // Waits for the started broker's end: its exit code, or -1 when it did not end in time.
    int WaitForBrokerExit(DWORD dwTimeoutMs = ORV_TEST_WAIT_MS);
    HWND Broker() const { return m_hBroker; }

    // The configuration utility: registers and waits for the two notices that answer it.
    void RegisterUtility();
    HWND Utility() const { return m_pUtility->Hwnd(); }
    UINT RegisterMsg() const { return m_uRegisterMsg; }
    UINT ConfigUpdateMsg() const { return m_uConfigUpdateMsg; }
    // The notices received so far (the test's thread pumps while it waits), oldest first.
    std::vector<Notice> Notices() const;
    void ClearNotices();
    // Pumps the test's messages until the notice has come.
    bool WaitForNotice(const Notice& notice, DWORD dwTimeoutMs = ORV_TEST_WAIT_MS);
    // Waits until the broker has handled everything sent before, and the steps that posted to
    // itself: registers a second window and then the utility again, each waited for by its
    // answer. Answers the notices those steps sent, the answers left out.
    std::vector<Notice> Settle();

    // The broker's log, and whether a line's text (after the module field) is strText.
    std::vector<std::string> BrokerLog() const;
    bool BrokerLogged(const std::string& strText) const;
    bool WaitUntilLogged(const std::string& strText, DWORD dwTimeoutMs = ORV_TEST_WAIT_MS);
    // Whether lines of these texts were logged in this order (others may lie between them).
    bool LoggedInOrder(const std::vector<std::string>& astrTexts) const;

    // Pumps the test's thread until fnDone holds.
    static bool PumpUntil(const std::function<bool()>& fnDone, DWORD dwTimeoutMs = ORV_TEST_WAIT_MS);
    // The next probe run's record (the utility the broker started), waited for.
    std::vector<std::string> NextProbeRecord();

    // Registry helpers of the broker's keys.
    static void SetCommunication(const char* pszValue, DWORD dwData);
    static void SetCommunication(const char* pszValue, const std::string& strData);
    static DWORD ReadCommunication(const char* pszValue);

private:
    std::vector<Notice> NoticesOf(orvtest::CTestWindow& window) const;

    COrvTestEnvironment m_environment;
    std::unique_ptr<orvtest::CTestWindow> m_pUtility;
    std::unique_ptr<orvtest::CTestWindow> m_pMarker;   // registered for a moment by Settle
    UINT m_uRegisterMsg = 0;
    UINT m_uConfigUpdateMsg = 0;
    UINT m_uNoticeMsg = 0;
    CUniqueHandle m_hProcess;   // the started broker
    HWND m_hBroker = 0;
};
