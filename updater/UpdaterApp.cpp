/*
 * Runs the updater from start to end. It loads the language resources, logging, message boxes and
 * debug settings, then parses the command line into a shell command, a firmware file and, for the
 * print-to form, a port. Register and unregister end right after their own work, and an unknown
 * form shows the usage. Open and print-to check the file, then build a CKUpdateDlg that
 * m_ui.fnRunSheet shows. Start-up faults travel as a thrown CStartFailure and end as an error
 * message box. Run then waits for any download workers still running before unloading the
 * resources.
 */
#include "updater/UpdaterApp.h"

#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>
#include <orv/platform/StringTable.h>
#include <orv/ui/Application.h>

#include "common/Debug.h"
#include "common/HelpReg.h"
#include "common/HelpResDll.h"
#include "common/Helper.h"
#include "common/InstallReg.h"
#include "common/LogClient.h"
#include "updater/ProgDlg.h"
#include "updater/UpdaterResource.h"
#include "updater/UpdaterText.h"
#include "updater/WorkerThrd.h"

#include <strings.h>

#include <filesystem>

namespace {

constexpr const char* UPDATER_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\OrvKUpdt";
constexpr const char* DEBUG_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\KUpdate.exe\\Debug";

// Which resources the program's texts come from.
void LogResources()
{
    const HINSTANCE hResource = AfxGetResourceHandle();
    char szPath[MAX_PATH] = "";
    // A resource handle equal to the program's own module means the built-in English strings are
    // in use.
    if (hResource != OrvThisModule() && GetModuleFileName(hResource, szPath, sizeof szPath) != 0)
        LogStatusUser("CUpdaterApp::InitInstance - Using Resource DLL = %s", szPath);
    else
        LogStatusUser("CUpdaterApp::InitInstance - Using Internal English Resource");
}

// The string that tells why the file did not open.
UINT OpenFailureString(DWORD dwError)
{
    // A missing file and a missing folder give the same string.
    switch (dwError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return IDS_FILE_DOES_NOT_EXIST;
    case ERROR_ACCESS_DENIED: return IDS_FILE_ACCESS_DENIED;
    default: return IDS_FILE_UNREADABLE;
    }
}

// What is wrong with the open file's size or header.
std::optional<CStartFailure> ContentFault(HANDLE hFile)
{
    const DWORD cbFile = GetFileSize(hFile, nullptr);
    // GetFileSize answers INVALID_FILE_SIZE on failure, and GetLastError tells an oversized file
    // apart from other errors.
    if (cbFile == INVALID_FILE_SIZE) {
        const DWORD dwError = GetLastError();
        LogErrorUser("CUpdaterApp::InitInstance - GetFileSize Failed = %lu", static_cast<unsigned long>(dwError));
        return CStartFailure{dwError == ERROR_FILE_TOO_LARGE ? IDS_FILE_TOO_LARGE : IDS_FILE_UNREADABLE};
    }
    // The header is read from the file's start, where CreateFile leaves the file pointer.
    BYTE abyHeader[FIRMWARE_HEADER_SIZE];
    DWORD cbRead = 0;
    if (!ReadFile(hFile, abyHeader, sizeof abyHeader, &cbRead, nullptr)) {
        LogErrorApi("CUpdaterApp::InitInstance - ReadFile Failed = %lu", static_cast<unsigned long>(GetLastError()));
        return CStartFailure{IDS_FILE_UNREADABLE};
    }
    // A short read carries the byte count, so the message can show how much was there.
    if (cbRead < FIRMWARE_HEADER_SIZE) {
        LogErrorUser("CUpdaterApp::InitInstance - Invalid File Size = %lu", static_cast<unsigned long>(cbRead));
        return CStartFailure{IDS_FILE_HEADER_CUT, cbRead};
    }
    // A file no longer than the header has no image: with a header of H bytes, an H-byte file is
    // refused and an H+1-byte file passes.
    if (cbFile <= FIRMWARE_HEADER_SIZE) {
        LogErrorUser("CUpdaterApp::InitInstance - No Image After The Header");
        return CStartFailure{IDS_FILE_NO_IMAGE};
    }
    return std::nullopt;
}

} // namespace

std::optional<CStartFailure> UpdaterFileFault(const std::string& strFileName)
{
    if (strFileName.empty())
        return CStartFailure{IDS_NO_FILE};
    // A folder or a device is refused before it is opened: the open of a pipe would wait for a
    // writer. A shortcut (a link) is followed.
    std::error_code ec;
    // The error_code overload does not throw. A path that does not exist passes here, and
    // CreateFile then reports it as not found.
    const std::filesystem::file_status status = std::filesystem::status(strFileName, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        LogErrorUser("CUpdaterApp::InitInstance - %s Is No File", strFileName.c_str());
        return CStartFailure{IDS_FILE_NOT_A_FILE};
    }
    // Other readers may share the file; CUniqueHandle closes it on every return.
    CUniqueHandle hFile(CreateFileA(strFileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!hFile) {
        const DWORD dwError = GetLastError();
        LogErrorApi("CUpdaterApp::InitInstance - CreateFile %s Failed = %lu", strFileName.c_str(),
                    static_cast<unsigned long>(dwError));
        return CStartFailure{OpenFailureString(dwError)};
    }
    return ContentFault(hFile.Get());
}

void UpdaterShowStartFailure(const CStartFailure& failure)
{
    // A failure that carries a value shows it as a code in the message.
    if (failure.dwValue)
        HelpErrorMessageBoxWithCode(0, failure.uStringId, *failure.dwValue);
    else
        HelpErrorMessageBox(0, failure.uStringId);
}

void UpdaterShowUsage(const std::string& strProgram)
{
    const std::string strText = UpdaterUsage(strProgram);
    // MessageBox answers 0 only when it fails.
    if (MessageBox(0, strText.c_str(), UpdaterString(IDS_TITLE).c_str(), MB_OK | MB_ICONERROR) == 0)
        LogErrorApi("UpdaterShowUsage - MessageBox Failed = %lu", static_cast<unsigned long>(GetLastError()));
}

namespace {

// The switches the command line knows, with the shell command each gives.
struct Switch {
    const char* pszName;
    CUpdaterCommandLineInfo::EShellCommand eCommand;
};
// Names are matched whole and ignoring case, so "p" never matches "pt".
constexpr Switch SWITCHES[] = {
    {"pt", CUpdaterCommandLineInfo::FilePrintTo},        {"p", CUpdaterCommandLineInfo::FilePrint},
    {"dde", CUpdaterCommandLineInfo::FileDDE},           {"regserver", CUpdaterCommandLineInfo::AppRegister},
    {"unregserver", CUpdaterCommandLineInfo::AppUnregister},
};

const Switch* FindSwitch(const char* pszName)
{
    for (const Switch& sw : SWITCHES) {
        if (strcasecmp(pszName, sw.pszName) == 0)
            return &sw;
    }
    return nullptr;
}

} // namespace

void CUpdaterCommandLineInfo::ParseParam(const char* pszParam, bool bFlag, bool bLast)
{
    // Switches not in SWITCHES are ignored.
    if (bFlag) {
        if (const Switch* pSwitch = FindSwitch(pszParam))
            m_nShellCommand = pSwitch->eCommand;
    } else if (m_strFileName.empty()) {
        m_strFileName = pszParam;
    } else if (m_nShellCommand == FilePrintTo && m_strPrinterName.empty()) {
        m_strPrinterName = pszParam;
    }
    // A file given without a switch means FileOpen. With no parameters at all, ParseParam is never
    // called.
    if (bLast && m_nShellCommand == FileNew && !m_strFileName.empty())
        m_nShellCommand = FileOpen;
}

void ParseCommandLine(int argc, const char* const* argv, CUpdaterCommandLineInfo& info)
{
    for (int i = 1; i < argc; ++i) {
        const char* pszParam = argv[i];
        // An absolute path begins with '/' too: there, only the switches' own names are switches.
        const bool bFlag = pszParam[0] == '-' || (pszParam[0] == '/' && FindSwitch(pszParam + 1) != nullptr);
        info.ParseParam(bFlag ? pszParam + 1 : pszParam, bFlag, i + 1 == argc);
    }
}

int CUpdaterApp::Run(int argc, const char* const* argv)
{
    // The result is ignored; Run answers 0 whatever happened.
    InitInstance(argc, argv);
    // A download whose dialog gave up on it still restores the port and the broker.
    CProgDlg::AwaitWorkers(m_ui.fnPump);
    HelpResDllAfxUnload();
    return 0;
}

bool CUpdaterApp::InitInstance(int argc, const char* const* argv)
{
    // English unless a language library is named beside the program, or in the registry.
    if (FAILED(HelpResDllAfxLoad(eLangLocIni, OrvThisModule(), nullptr)))
        HelpResDllAfxLoad(eLangLocRegistry, OrvThisModule(), nullptr);
    OrvUiUseLanguage(HelpResDllLanguage());
    // Without logging, the program ends with no message.
    if (FAILED(LogInit(nullptr, 3, nullptr, nullptr)))
        return false;
    LogRemove();
    if (FAILED(HelpErrorMessageBoxSetup(AfxGetResourceHandle(), IDS_TITLE)) ||
        FAILED(HelpStatusMessageBoxSetup(AfxGetResourceHandle(), IDS_TITLE)) ||
        FAILED(DebugInit(HKEY_LOCAL_MACHINE, DEBUG_KEY, nullptr, nullptr, nullptr, nullptr, nullptr)))
        return false;
    LogResources();

    try {
        CUpdaterCommandLineInfo cmdInfo;
        ParseCommandLine(argc, argv, cmdInfo);
        switch (cmdInfo.m_nShellCommand) {
        case CUpdaterCommandLineInfo::FileOpen:
            LogStatusUser("CUpdaterApp::InitInstance - Enable UI Wizard");
            break;
        case CUpdaterCommandLineInfo::FilePrintTo:
            LogStatusUser("CUpdaterApp::InitInstance - Disable UI Wizard - Port = %s", cmdInfo.m_strPrinterName.c_str());
            break;
        case CUpdaterCommandLineInfo::AppRegister:
            LogStatusUser("CUpdaterApp::InitInstance - Register");
            // Registering does nothing beyond the log entry.
            return false;
        case CUpdaterCommandLineInfo::AppUnregister:
            LogStatusUser("CUpdaterApp::InitInstance - Unregister");
            // Deletes the whole key under the current user, including the saved port.
            HelpRegRecursiveDelete(HKEY_CURRENT_USER, UPDATER_KEY, TRUE);
            return false;
        // Every other command, including FileNew, shows the usage and ends.
        default: {
            LogErrorUser("CUpdaterApp::InitInstance - Invalid Command Line");
            char szProgram[MAX_PATH] = "";
            GetModuleFileName(nullptr, szProgram, sizeof szProgram);
            UpdaterShowUsage(szProgram);
            return false;
        }
        }
        InstallRegAtStart();   // a user's first start of an installed system registers it
        // The file is checked before the sheet: nothing is stopped for a file that cannot be sent.
        if (const std::optional<CStartFailure> fault = UpdaterFileFault(cmdInfo.m_strFileName))
            throw *fault;
        RunSheet(cmdInfo);
    } catch (const CStartFailure& e) {
        UpdaterShowStartFailure(e);
    } catch (...) {
        LogErrorDev("CUpdaterApp::InitInstance - Unexpected Exception");
        HelpErrorMessageBox(0, IDS_UNEXPECTED_EXCEPTION);
    }
    // Every path answers false.
    return false;
}

void CUpdaterApp::RunSheet(const CUpdaterCommandLineInfo& cmdInfo)
{
    char szTitle[MAX_PATH] = "";
    if (LoadString(AfxGetResourceHandle(), IDS_TITLE, szTitle, sizeof szTitle) == 0)
        throw CStartFailure{IDS_UPDATE_FAILED_CODE, GetLastError()};
    const std::string strPort =
        cmdInfo.m_nShellCommand == CUpdaterCommandLineInfo::FilePrintTo ? cmdInfo.m_strPrinterName : "";
    // The sheet and its page live only for the call to fnRunSheet.
    CKUpdateDlg dlg(szTitle, cmdInfo.m_strFileName, strPort, m_ui.fnRunProgress);
    m_ui.fnRunSheet(dlg);
}
