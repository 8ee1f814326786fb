// What the utility's tests share: a fixture with an installation root, a log and the application
// object, the broker's description naming the test broker (KUtilTestBroker.cpp) and the broker's
// communication defaults, and the machine the port checker looks at (pseudo-terminals as serial
// ports, the IrDA stand-in). The test program runs beside the deliverables.
//
// The broker's side is played by the test broker in another process, or, for the logic without a
// screen, by a window of the broker's class in the test's own process (CInProcessWindows), whose
// messages the test reads back.
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>
#include <orv/testing/OrvPty.h>
#include <orv/testing/TestEnvironment.h>
#include <orv/ui/testing/UiTest.h>

#include "iocheck/OrvIoPort.h"

#include <memory>
#include <string>
#include <vector>

#include "utility/KPCUtilDlg.h"

class CCommTab;

// The folder of the deliverables and of the test programs, with its trailing '/'.
std::string BinFolder();

// Runs a program to its end while the test's windows keep getting their messages: its exit code,
// or -1 when it did not end within iTimeoutMs (it is killed then).
int RunToEnd(const std::string& strProgram, const std::vector<std::string>& astrArgs, int iTimeoutMs = 30000);

class CKUtilTest : public COrvUiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    bool LogHas(const std::string& strText) const;

    // A pseudo-terminal as serial port strName; RemovePorts takes every one away again.
    COrvPty& AddPort(const std::string& strName);
    void RemovePorts();
    // Infrared "IR" of the NT 5 family, whose service (the IrDA stand-in) answers, or does not, as
    // on a user's machine: then its port cannot be used.
    static void SetInfrared(bool bAnswers);

    // The action plug-ins' folder (empty) and the settings the receiving page reads with it: the
    // folder, the save action chosen, the panels' message. AddPlugIn puts a plug-in in it under
    // that name: the deliverable strTarget (by default of that name).
    void SetUpPlugIns() const;
    void AddPlugIn(const std::string& strFile, const std::string& strTarget = {}) const;
    // What the pictures of the sheet show: the plug-ins' folder with the save and store actions and
    // two formatters, and the save action's settings as a user's (made-up paths).
    void AddPicturedPlugIns() const;

    // The test broker, started with the arguments; it ends with the test.
    void StartTestBroker(const std::vector<std::string>& astrArgs = {});
    // The lines the test broker has written, and a wait (with the application's events processed)
    // for one of them.
    std::vector<std::string> BrokerRecord() const;
    bool AwaitBrokerRecord(const std::string& strLine) const;
    // Makes the test broker post the notice (wParam, lParam) to the utility it knows.
    static void BrokerNotifies(WPARAM wParam, LPARAM lParam);

private:
    std::vector<std::pair<std::string, std::unique_ptr<COrvPty>>> m_aPorts;
    HANDLE m_hBroker = nullptr;
    COrvTestEnvironment m_environment;   // XDG_CONFIG_HOME and XDG_CONFIG_DIRS in the test's root
};

// The broker's window and the sheet's window in the test's own process, as plain windows of the
// layer: what is posted or sent to the broker's window is kept, and the sheet's window hands its
// messages to the sheet as the view does. Messages arrive when Pump runs.
class CInProcessWindows {
public:
    CInProcessWindows();
    ~CInProcessWindows();
    CInProcessWindows(const CInProcessWindows&) = delete;
    CInProcessWindows& operator=(const CInProcessWindows&) = delete;

    HWND Broker() const { return m_hBroker; }
    HWND Sheet() const { return m_hSheet; }
    void SetDlg(CKPCUtilDlg* pDlg);
    // The broker's window goes, as when the broker has ended.
    void DestroyBroker();

    // Delivers what waits in the queue; then what reached the broker's window ("register 1",
    // "request 2 2", "close") and whether the sheet's window was told to close, since the last call.
    void Pump();
    std::vector<std::string> TakeBrokerMessages();
    bool TakeSheetClose();

private:
    HWND m_hBroker = 0;
    HWND m_hSheet = 0;
};

// Records what the sheet and its pages ask of the user; the port configuration error dialog
// answers as told.
class CRecordingDialogs : public IKUtilDialogs {
public:
    int iCfgErrAnswer = 1;                      // IDOK
    std::vector<std::string> astrCfgErrPorts;   // the port each error dialog was shown for
    int nAbout = 0;

    void ShowAbout(HWND, const std::string&) override { ++nAbout; }
    int ShowCommCfgErr(HWND, const OrvIoPort* in_pPort) override
    {
        astrCfgErrPorts.emplace_back(in_pPort != nullptr ? in_pPort->szHwName : "(none)");
        return iCfgErrAnswer;
    }
};

// A sheet of the mode with the in-process windows, started and initialised as its view does it, on
// the communication page unless told another.
class CTestSheet {
public:
    static constexpr size_t COMM_PAGE = static_cast<size_t>(-1);

    CTestSheet(EKUtilMode eMode, CInProcessWindows& windows, size_t iStartPage = COMM_PAGE);
    ~CTestSheet();
    CTestSheet(const CTestSheet&) = delete;
    CTestSheet& operator=(const CTestSheet&) = delete;

    CKPCUtilDlg& Dlg() { return m_dlg; }
    CCommTab& Comm();
    CRecordingDialogs& Dialogs() { return m_dialogs; }
    // What reached the broker's window while the sheet initialised.
    const std::vector<std::string>& Registration() const { return m_astrRegistration; }
    // The broker's port-state notice.
    void Notify(LPARAM lState);

private:
    CInProcessWindows& m_windows;
    CRecordingDialogs m_dialogs;
    CKPCUtilDlg m_dlg;
    std::vector<std::string> m_astrRegistration;
};
