// COrvIOB1App: the broker program OrvIOB1 from process start to the first message of its main
// window, and its exit. One broker runs at a time, held by the named mutex "OrvIob1FirstInstance"
// from the start-up to the exit; a second start hands its mode to the running broker (the main
// window's IOB_SECOND_INSTANCE_MSG) and ends with what the broker answered, without a window.
//
// Modes (the command line, switches "/" or "-" in any case, the last recognised one deciding):
// "/BusServer" runs the broker resident; "/RegServer" and "/UnregServer" write or delete its
// registry defaults and end. No argument or any other shows the "Unrecoverable Error" dialog with
// 0x80070057.
//
// A broker whose installation was replaced while it ran ends its run with IOB_EXIT_RESTART, and
// its new version takes over the process (IobRunNewVersion), keeping the log.
//
// Exit codes: 0 after a run that closed normally, a registry mode that succeeded, or a mode the
// running broker carried out; 1 after a failed start, a failed registry mode, or a run ended by a
// fatal failure.
//
// The Qt application object is made when a window is first needed (the broker's, or the dialog of a
// failed start), and only where a display can be had: the registry modes of an install step never
// wait for one, and without a display they report failures by exit code and log alone, while the
// broker does not run. GUI thread only.
#pragma once

#include <orv/platform/Types.h>

#include "broker/BrokerResource.h"

#include <memory>
#include <string>
#include <vector>

class CMainFrameView;
class COrvUiApplication;

// The mode a command line asks for (the arguments after the program's name).
EIobCommand IobParseCommandLine(const std::vector<std::string>& in_astrArgs);

// Replaces the process with the program's new version, started with the same command line
// (in_astrCommand, the program's name first), which keeps this run's log. Returns only when it
// could not: the exit code 1.
int IobRunNewVersion(const std::vector<std::string>& in_astrCommand);

class COrvIOB1App {
public:
    // argc and argv: main's, for the application object; they must outlive this object.
    COrvIOB1App(int& argc, char** argv);
    ~COrvIOB1App();
    COrvIOB1App(const COrvIOB1App&) = delete;
    COrvIOB1App& operator=(const COrvIOB1App&) = delete;

    // The start-up. True only in the "/BusServer" mode once the main window exists: the program
    // then runs its message loop.
    bool InitInstance(const std::vector<std::string>& in_astrArgs);
    // Releases the single-instance lock and the language library; answers the process's exit
    // code, in_iRunResult after a run.
    int ExitInstance(int in_iRunResult);
    // The message loop, after an InitInstance that answered true; the loop's exit code.
    int Run();

private:
    // Makes the application object unless it exists; false without a display.
    bool EnsureApplication();
    HRESULT FirstInstance();
    HRESULT HandToFirstInstance(EIobCommand eCommand);
    HRESULT LoadDebugSettings();
    void FinishWaitingRecognition();
    HRESULT DoBusServerInit();
    HRESULT DoRegServer();
    HRESULT DoUnRegServer();

    int& m_argc;
    char** const m_argv;
    std::unique_ptr<COrvUiApplication> m_pApplication;   // outlives the windows below
    HANDLE m_hMutex = nullptr;      // "OrvIob1FirstInstance", from FirstInstance to ExitInstance
    bool m_bLocked = false;         // this process holds it
    bool m_bRan = false;            // InitInstance answered true
    int m_iExitCode = 1;            // of a start-up that did not run
    std::unique_ptr<CMainFrameView> m_pMainFrame;
};
