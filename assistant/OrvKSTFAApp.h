// COrvKSTFAApp: the Save-to-File Assistant program OrvKSTFA from its start to its end. One
// assistant runs at a time, held by the named mutex "KSTFAFirstInstance" for the program's life: a
// second start brings the running assistant's window (or the dialog open over it) to the front
// and ends, whatever its command line.
//
// The command line (switches "/" or "-" in any case, the last recognised one deciding):
//   none                 the main dialog, on the position it was closed at
//   "/ViewMostRecent"    the main dialog, on the newest document (the store action's start)
//   "/RegServer"         writes the registry defaults and ends, without a window
//   "/UnregServer"       deletes the assistant's key and ends
// Anything else is left to the framework, as a file to open would be: the main dialog.
//
// Exit codes: 0 after the main dialog closed, after a registry command that succeeded, and for a
// second start; 1 when the start-up failed or a registry command failed.
#pragma once

#include <orv/platform/Types.h>

#include <string>
#include <vector>

enum class EKSTFACommand { eDialog, eViewMostRecent, eRegServer, eUnregServer };

EKSTFACommand KSTFAParseCommandLine(const std::vector<std::string>& in_astrArgs);

// Whether the command shows the main dialog (and needs the application object).
bool KSTFAShowsDialog(EKSTFACommand in_eCommand);

class COrvKSTFAApp {
public:
    COrvKSTFAApp() = default;
    ~COrvKSTFAApp();   // ExitInstance
    COrvKSTFAApp(const COrvKSTFAApp&) = delete;
    COrvKSTFAApp& operator=(const COrvKSTFAApp&) = delete;

    // The start-up and the command's work (the main dialog runs modally inside it); answers the
    // exit code.
    int InitInstance(const std::vector<std::string>& in_astrArgs);
    // Takes the single-instance mutex: S_OK. When another assistant holds it, brings that one's
    // window forward and answers S_FALSE.
    HRESULT FirstInstance();
    // Releases the single-instance mutex and the language library.
    void ExitInstance();

private:
    HRESULT LoadDebugSettings();
    void LogResource() const;
    int RunDialog(bool bViewMostRecent);

    HANDLE m_hMutex = nullptr;   // "KSTFAFirstInstance"
    bool m_bLocked = false;      // this process holds it
    bool m_bLanguage = false;    // the language library is loaded
};
