// CKPCUtilApp: the utility program OrvKUtil from its start to its end. One utility runs at a time,
// held by the named mutex "KUtilFirstInstance" for the program's life: a second start brings the
// running utility's window (or the dialog open over it) to the front and ends.
//
// Modes (the command line: switches "/" or "-" in any case, the last recognised one deciding):
//   none                the property sheet
//   "/UserSetup"        the setup wizard, kept above other windows
//   "/Reset"            the reset wizard
//   "/RegServer"        writes the registry defaults and ends, without a window
//   "/UnregServer"      deletes them and ends
// Anything else is left to the framework, as a file to open would be: the property sheet.
//
// Exit codes: 0 after the sheet closed, after a registry mode that succeeded, and for a second
// start; 1 when the start-up failed or a registry mode failed.
#pragma once

#include <orv/platform/Handle.h>
#include <orv/platform/Types.h>

#include "utility/KPCUtilDlg.h"

#include <string>
#include <vector>

enum class EKUtilCommand { eSheet, eUserSetup, eReset, eRegServer, eUnregServer };

EKUtilCommand KUtilParseCommandLine(const std::vector<std::string>& in_astrArgs);

// The sheet's mode for a command that shows it.
EKUtilMode KUtilModeOf(EKUtilCommand in_eCommand);

class CKPCUtilApp {
public:
    CKPCUtilApp() = default;
    ~CKPCUtilApp();   // ExitInstance
    CKPCUtilApp(const CKPCUtilApp&) = delete;
    CKPCUtilApp& operator=(const CKPCUtilApp&) = delete;

    // The start-up and the mode's work (the sheet runs modally inside it); answers the exit code.
    int InitInstance(const std::vector<std::string>& in_astrArgs);
    // Takes the single-instance mutex: S_OK. When another utility holds it, brings that one forward
    // and answers S_FALSE.
    HRESULT FirstInstance();
    // Releases the single-instance mutex and the language library.
    void ExitInstance();

private:
    HRESULT LoadDebugSettings();
    int RunSheet(EKUtilMode eMode);

    CUniqueHandle m_hMutex;       // "KUtilFirstInstance"
    bool m_bLocked = false;       // this process holds it
    bool m_bLanguage = false;     // the language library is loaded
};
