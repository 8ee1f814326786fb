// The firmware updater program OrvKUpdt: its command line and its start-up, which sets up the
// language, the log and the message boxes, checks the firmware file and runs the wizard sheet.
//
//     OrvKUpdt <firmware file>              the wizard: every step, the user picks the port
//     OrvKUpdt /pt <firmware file> <port>   the update at once on that port (without a port: the wizard)
//     OrvKUpdt /regserver                   writes nothing
//     OrvKUpdt /unregserver                 deletes the user's port choice
// Switches begin with "-", or with "/" where that is followed by a switch's name (an absolute path
// begins with '/' too); their names are compared without regard to case. Anything else, a start
// without a file among it (a double-click), shows how to start the program.
#pragma once

#include "updater/PropPage.h"

#include <functional>
#include <optional>
#include <string>

// The command line as the framework reads it: the shell command, the file name, and the printer
// name, which carries the port in the direct form.
struct CUpdaterCommandLineInfo {
    enum EShellCommand : int {
        FileNew = 0,   // no file
        FileOpen = 1,
        FilePrint = 2,
        FilePrintTo = 3,
        FileDDE = 4,
        AppRegister = 100,
        AppUnregister = 101,
    };

    EShellCommand m_nShellCommand = FileNew;
    std::string m_strFileName;
    std::string m_strPrinterName;

    // One argument, a switch without its "/" or "-" (bFlag), as the framework hands it over.
    void ParseParam(const char* pszParam, bool bFlag, bool bLast);
};

// A start-up failure: the box's string, and the value of its one conversion where it has one.
struct CStartFailure {
    UINT uStringId;
    std::optional<DWORD> dwValue = std::nullopt;
};

// What is wrong with the firmware file, found from the file alone before anything of the update
// starts (the broker stopped, the port taken): no name, a file that is missing or may not be read,
// a folder or a device, a file without a whole header, without an image after it, or too large
// for the download's 32-bit counts. What the header says is the appliance's to judge. None when
// the file will do.
std::optional<CStartFailure> UpdaterFileFault(const std::string& strFileName);

// The box of a start-up failure, with the updater's caption and the error icon, owned by no window.
void UpdaterShowStartFailure(const CStartFailure& failure);

// The box of a start without a usable command line: how to start the updater, by the program's
// path strProgram (UpdaterUsage), with the updater's caption and the error icon, owned by no window.
void UpdaterShowUsage(const std::string& strProgram);

// Every argument through ParseParam, a switch without its "-" or "/".
void ParseCommandLine(int argc, const char* const* argv, CUpdaterCommandLineInfo& info);

// What the program's user interface does for the application: run the sheet and the progress
// dialog modally, and keep the user interface's messages going while the program waits.
struct CUpdaterUi {
    std::function<int(CKUpdateDlg& dlg)> fnRunSheet;
    CPropPage::FnRunProgress fnRunProgress;
    std::function<void()> fnPump;
};

class CUpdaterApp {
public:
    explicit CUpdaterApp(CUpdaterUi ui) : m_ui(std::move(ui)) {}

    // Start-up, the sheet, and the end: the program's exit code.
    int Run(int argc, const char* const* argv);

private:
    bool InitInstance(int argc, const char* const* argv);
    void RunSheet(const CUpdaterCommandLineInfo& cmdInfo);

    CUpdaterUi m_ui;
};
