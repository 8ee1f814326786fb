#include "actions/pagis/PagisInbox.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Process.h>
#include <orv/platform/Shell.h>
#include <orv/platform/Sync.h>

#include "actions/RegHelpers.h"
#include "actions/SaveNames.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"
#include "plugin/VpiSdk.h"

#include <cctype>
#include <climits>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

namespace pagis {

namespace {

constexpr char CLASSES_KEY[] = "SOFTWARE\\Classes\\CLSID\\";
constexpr char SCANSOFT_KEY[] = "SOFTWARE\\ScanSoft\\Pagis";
constexpr char XEROX_KEY[] = "SOFTWARE\\Xerox\\Pagis";
constexpr size_t CLSID_CCH = 50;
constexpr DWORD VERSION_CB = 33;              // up to 32 characters and the terminator
constexpr std::string_view OEM_BUILD = "jx";   // a compatible build number ends so, in any case
constexpr char CONVERTER[] = "VgConvert.exe";
constexpr DWORD KILL_WAIT_MS = 5000;          // for a killed converter to be gone
constexpr INT SHOW_NORMAL = 1;
constexpr INT_PTR SHELL_FAILED_MAX = 32;      // ShellExecute answers above this on success
// What follows OutputTemplate in an inbox file's name: the number, in three digits or more (ten at
// most), and ".xif", or ".tif" for a document kept there.
constexpr size_t INBOX_NAME_END_CB = 10 + 4;
// What follows the title of TempDocumentName in the temporary file's name: six characters that make
// it unique, and ".tif" (or the converter's ".xif").
constexpr size_t TEMP_NAME_END_CB = 6 + 4;

// A flag must be 0 or 1; pszInvalid is the whole log line of the one that is not.
void CheckFlag(DWORD dwFlag, const char* pszInvalid)
{
    if (dwFlag > 1) {
        LogErrorDev("%s", pszInvalid);
        ThrowHr(VPI_E_FAILED);
    }
}

bool EndsWithNoCase(std::string_view sv, std::string_view svEnd)
{
    if (sv.size() < svEnd.size())
        return false;
    sv.remove_prefix(sv.size() - svEnd.size());
    for (size_t i = 0; i < sv.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(sv[i])) != svEnd[i])
            return false;
    }
    return true;
}

// The checks of Pagis 2: it must have been installed by this user (its Send To folder holds its
// "Pagis" folder) and be an OEM build. Ready, or the status that stops the check.
PagisStatus CheckVersion2(const CRegHelpers& reg, const PagisSettings& settings, const std::string& strVersionKey)
{
    std::string strSendTo;
    if (OrvUserFolder(EUserFolder::SendTo, strSendTo) != ERROR_SUCCESS) {
        LogErrorDev("VpiCustom--VpiCustomGetPagisInbox - Invalid SendToFolder - Failed");
        ThrowHr(VPI_E_FAILED);
    }
    std::error_code error;
    if (!std::filesystem::is_directory(strSendTo + "Pagis", error)) {
        if (settings.dwDisableWrongUser != 1) {
            LogWarningDev("VpiCustom--VpiCustomGetPagisInbox - No Pagis SendTo Entry - Wrong User");
            return PagisStatus::WrongUser;
        }
        LogStatusDev("VpiCustom--VpiCustomGetPagisInbox - No Pagis SendTo Entry - Wrong User Ignored");
    }
    std::string strBuild;
    if (reg.TryGetSz(HKEY_CURRENT_USER, strVersionKey, "BuildNumber", strBuild))
        LogStatusDev("VpiCustom--VpiCustomGetPagisInbox - OEM BuildNumber = %s", strBuild.c_str());
    if (!EndsWithNoCase(strBuild, OEM_BUILD)) {
        if (settings.dwDisableIncompatible != 1) {
            LogWarningDev("VpiCustom--VpiCustomGetPagisInbox - Not An OEM BuildNumber - Incompatible");
            return PagisStatus::Incompatible;
        }
        LogStatusDev("VpiCustom--VpiCustomGetPagisInbox - Not An OEM BuildNumber - Incompatible Ignored");
    }
    return PagisStatus::Ready;
}

PagisStatus CheckInstallation(const CRegHelpers& reg, const PagisSettings& settings,
                              PagisInstallation& out_installation)
{
    std::string strClass;
    if (!reg.TryGetSz(HKEY_LOCAL_MACHINE, CLASSES_KEY + settings.strPagisInboxClsid, "", strClass)) {
        LogWarningDev("VpiCustom--VpiCustomGetPagisInbox - No PagisInboxClsid Found - Pagis Not Installed");
        return PagisStatus::NotInstalled;
    }
    std::string strVersion;
    if (reg.TryGetSz(HKEY_LOCAL_MACHINE, SCANSOFT_KEY, "ActiveVersion", strVersion, VERSION_CB)) {
        LogStatusDev("VpiCustom--VpiCustomGetPagisInbox - ScanSoft-ActiveVersion Found");
        out_installation.strPagisKey = SCANSOFT_KEY;
    } else if (reg.TryGetSz(HKEY_LOCAL_MACHINE, XEROX_KEY, "ActiveVersion", strVersion, VERSION_CB)) {
        LogStatusDev("VpiCustom--VpiCustomGetPagisInbox - Xerox-ActiveVersion Found");
        out_installation.strPagisKey = XEROX_KEY;
    } else {
        LogWarningDev("VpiCustom--VpiCustomGetPagisInbox - No-ActiveVersion Found - Not Installed");
        return PagisStatus::NotInstalled;
    }
    const std::string strVersionKey = out_installation.strPagisKey + '\\' + strVersion;
    if (strVersion.starts_with('2')) {
        const PagisStatus eStatus = CheckVersion2(reg, settings, strVersionKey);
        if (eStatus != PagisStatus::Ready)
            return eStatus;
    }
    // The inbox is where documents go: only an absolute folder says where that is.
    std::string strInbox;
    if (!reg.TryGetSz(HKEY_CURRENT_USER, strVersionKey + "\\Inbox", "Location", strInbox) ||
        !strInbox.starts_with('/')) {
        LogErrorDev("VpiCustom--VpiCustomGetPagisInbox - Invalid PagisInboxLocation - Failed");
        return PagisStatus::NotInstalled;
    }
    while (strInbox.size() > 1 && strInbox.back() == '/')
        strInbox.pop_back();
    out_installation.strInbox = strInbox;
    return PagisStatus::Ready;
}

// The title of TempDocumentName: its text before the last dot.
std::string_view Title(std::string_view svName)
{
    return svName.substr(0, svName.rfind('.'));
}

// Files are named after a text of the settings: plain text (a line break or a direction override
// would name them across two lines or show them reversed), a name and never a path, and short
// enough for every name made from it.
bool NamesFiles(std::string_view svText, size_t cbLongestEnd)
{
    return SaveNamesPrintable(svText) == svText && svText.find('/') == std::string_view::npos &&
           svText.size() + cbLongestEnd <= NAME_MAX;
}

} // namespace

HRESULT GetRegSettings(PagisSettings& out_settings, std::string& out_strUnusable)
{
    return RunHr("VpiCustom--GetRegSettings - Unexpected Exception", [&] {
        const CRegHelpers reg("GetRegSettings", VPI_E_FAILED);
        PagisSettings settings;
        settings.dwAutoLaunchPagis = reg.GetDword(SETTINGS_KEY, "AutoLaunchPagis");
        settings.dwCaptureNumber = reg.GetDword(SETTINGS_KEY, "CaptureNumber");
        settings.dwDisableIncompatible = reg.GetDword(SETTINGS_KEY, "DisableIncompatible");
        settings.dwDisableWrongUser = reg.GetDword(SETTINGS_KEY, "DisableWrongUser");
        settings.strFileFormatter = reg.GetSz(SETTINGS_KEY, "FileFormatter");
        reg.GetSz(SETTINGS_KEY, "FileName");   // not used, but a missing one fails all the same
        settings.strFilePath = reg.GetSz(SETTINGS_KEY, "FilePath");
        settings.strOutputTemplate = reg.GetSz(SETTINGS_KEY, "OutputTemplate");
        settings.strPagisInboxClsid = reg.GetSz(SETTINGS_KEY, "PagisInboxClsid");
        settings.strTempDocumentName = reg.GetSz(SETTINGS_KEY, "TempDocumentName");
        reg.TryGetDword(HKEY_LOCAL_MACHINE, SETTINGS_KEY, "ConvertTimeout", settings.dwConvertTimeoutMs);
        CheckFlag(settings.dwAutoLaunchPagis, "VpiCustom--GetRegSettings - Invalid AutoLaunchPagis - Failed");
        CheckFlag(settings.dwDisableIncompatible, "VpiCustom--GetRegSettings - Invalid DisableIncompatible - Failed");
        CheckFlag(settings.dwDisableWrongUser, "VpiCustom--GetRegSettings - Invalid DisableWrongUser - Failed");
        if (settings.strPagisInboxClsid.size() > CLSID_CCH) {
            LogErrorDev("VpiCustom--GetRegSettings - Invalid PagisInboxClsid - Failed");
            ThrowHr(VPI_E_FAILED);
        }
        // A name the user can mend is no failure of the system: the session is declined, with why.
        const auto fnCheckName = [&](const char* pszValue, const std::string& strValue, bool bUsable) {
            if (bUsable)
                return;
            LogErrorDev("VpiCustom--GetRegSettings - Invalid %s - Declined", pszValue);
            out_strUnusable = strValue;
            ThrowHr(VPI_E_DECLINED);
        };
        const std::string& strTemplate = settings.strOutputTemplate;
        const std::string& strTempName = settings.strTempDocumentName;
        fnCheckName("OutputTemplate", strTemplate, NamesFiles(strTemplate, INBOX_NAME_END_CB));
        fnCheckName("TempDocumentName", strTempName,
                    SaveNamesIsPlain(strTempName) && NamesFiles(Title(strTempName), TEMP_NAME_END_CB));
        out_settings = std::move(settings);
        return LastHrSet(S_OK);
    }, VPI_E_UNEXPECTED);
}

HRESULT VpiCustomGetPagisInbox(const PagisSettings& settings, PagisInstallation& out_installation,
                               PagisStatus& out_ePagisStatus)
{
    return RunHr("VpiCustom--VpiCustomGetPagisInbox - Unexpected Exception", [&] {
        const CRegHelpers reg("VpiCustomGetPagisInbox", VPI_E_FAILED);
        PagisInstallation installation;
        const PagisStatus eStatus = CheckInstallation(reg, settings, installation);
        out_ePagisStatus = eStatus;
        if (eStatus != PagisStatus::Ready)
            return LastHrSet(VPI_E_DECLINED);
        out_installation = std::move(installation);
        return LastHrSet(S_OK);
    }, VPI_E_UNEXPECTED);
}

HRESULT VpiCustomLaunchPagisInbox(const std::string& strInbox) noexcept
{
    LogStatusDev("VpiCustom--VpiCustomLaunchPagisInbox - Launching Pagis Inbox");
    // The file manager gets the folder as its one argument, never through a shell.
    const INT_PTR iResult = ShellExecute(0, "explore", strInbox.c_str(), nullptr, nullptr, SHOW_NORMAL);
    if (iResult <= SHELL_FAILED_MAX) {
        LogErrorApi("VpiCustom--VpiCustomLaunchPagisInbox - CreateProcess %s Failed - Code = %lu", strInbox.c_str(),
                    static_cast<unsigned long>(iResult));
        return LastHrSet(VPI_E_FAILED);
    }
    return S_OK;
}

HRESULT VpiCustomLaunchPagisVgConvert(const std::string& strConverterFolder, const std::string& strInput,
                                      const char* pszOption, const std::string& strOutput, DWORD dwTimeoutMs)
{
    return RunHr("VpiCustom--VpiCustomLaunchPagisVgConvert - Unexpected Exception", [&] {
        if (strInput.empty() || pszOption == nullptr) {
            LogErrorDev("VpiCustom--VpiCustomLaunchPagisVgConvert - Invalid Argument");
            ThrowHr(VPI_E_INVALID_ARG);
        }
        const std::string strProgram = SaveNamesJoin(strConverterFolder, CONVERTER);
        std::vector<std::string> astrArgs = {"/s", strInput, pszOption};
        if (!strOutput.empty())
            astrArgs.push_back("/f" + strOutput);
        const CUniqueHandle hProcess(OrvCreateProcess(strProgram, astrArgs, nullptr, nullptr));
        if (!hProcess) {
            LogErrorApi("VpiCustom--VpiCustomLaunchPagisVgConvert - CreateProcess %s Failed - Code = %lu",
                        strProgram.c_str(), UL(GetLastError()));
            ThrowHr(VPI_E_FAILED);
        }
        const DWORD dwWait = WaitForSingleObject(hProcess.Get(), dwTimeoutMs);
        if (dwWait == WAIT_TIMEOUT) {
            LogErrorDev("VpiCustom--VpiCustomLaunchPagisVgConvert - Not Done After %lu ms - Killed", UL(dwTimeoutMs));
            // Gone before anything looks at its output, which it can then no longer write.
            if (TerminateProcess(hProcess.Get(), 1))
                WaitForSingleObject(hProcess.Get(), KILL_WAIT_MS);
            ThrowHr(VPI_E_FAILED);
        }
        DWORD dwExitCode = 0;
        if (dwWait != WAIT_OBJECT_0 || !GetExitCodeProcess(hProcess.Get(), &dwExitCode)) {
            LogErrorApi("VpiCustom--VpiCustomLaunchPagisVgConvert - GetExitCodeProcess Failed = %lu",
                        UL(GetLastError()));
            ThrowHr(VPI_E_FAILED);
        }
        if (dwExitCode != 0) {
            LogErrorDev("VpiCustom--VpiCustomLaunchPagisVgConvert - Exit Code = %lu - Failed", UL(dwExitCode));
            ThrowHr(VPI_E_FAILED);
        }
        return LastHrSet(S_OK);
    }, VPI_E_UNEXPECTED);
}

} // namespace pagis
