#include "common/HelpShellExecute.h"

#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Process.h>
#include <orv/platform/Shell.h>
#include <orv/platform/StringTable.h>

#include "common/HelpFormat.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

constexpr INT_PTR SHELL_FAILED_MAX = 32;   // ShellExecute answers above this on success
constexpr int CCH_STRING = 260;

// Where the module's table holds the launcher's texts: the number of IDS_SHELLEXEC_UNABLE's text.
std::atomic<UINT> g_uFirstString{IDS_SHELLEXEC_UNABLE};

// The launch: 0 or the failure code.
DWORD StartProgram(const char* pszFile, const char* pszParameters)
{
    const HANDLE hProcess = OrvCreateProcess(pszFile, OrvSplitCommandLine(pszParameters), nullptr, nullptr);
    if (hProcess == nullptr) {
        const DWORD dwError = GetLastError();
        const std::string strCommandLine = std::string(pszFile) + ' ' + pszParameters;   // for the log only
        LogErrorApi("CMainFrame::OpenKUtil - CreateProcess %s Failed - Code = %lXh", strCommandLine.c_str(),
                    static_cast<unsigned long>(dwError));
        return dwError;
    }
    if (!CloseHandle(hProcess))
        LogErrorApi("CMainFrame::OpenKUtil - CloseHandle hProcess Failed = %lu",
                    static_cast<unsigned long>(GetLastError()));
    return 0;
}

DWORD ShellVerb(HWND hWnd, const char* pszVerb, const char* pszFile, const char* pszParameters,
                const char* pszDirectory, INT nShowCmd)
{
    const INT_PTR iResult = ShellExecute(hWnd, pszVerb, pszFile, pszParameters, pszDirectory, nShowCmd);
    if (iResult > SHELL_FAILED_MAX)
        return 0;
    LogErrorApi("HelpShellExecute - ShellExecute failed, %lXx", static_cast<unsigned long>(iResult));
    return static_cast<DWORD>(iResult);
}

// A text from the resource module, empty (and logged) when it cannot be loaded.
std::string LoadSharedText(UINT uId)
{
    char szText[CCH_STRING];
    if (LoadString(AfxGetResourceHandle(), uId, szText, sizeof szText) == 0) {
        LogErrorApi("HelpShellExecute - LoadString (%u) Failed", uId);
        return "";
    }
    return szText;
}

// One of the six launcher's texts, where the module keeps them.
std::string LoadText(UINT uText)
{
    return LoadSharedText(uText - IDS_SHELLEXEC_UNABLE + g_uFirstString.load(std::memory_order_relaxed));
}

// The box's text for a failure code.
std::string FailureText(DWORD dwCode, const char* pszFile)
{
    switch (dwCode) {
    case 2: case 3: case 27: case 32:
        return LoadText(IDS_SHELLEXEC_NOT_FOUND) + pszFile;
    case 31:
        // No program opens it (the desktop's opener is missing): the file is there, so "File not
        // found" would send the user looking for the wrong thing.
        return HelpFormat(LoadSharedText(IDS_SHELLEXEC_NO_OPENER), {std::string_view(pszFile)});
    case 5: case 26:
        return LoadText(IDS_SHELLEXEC_ACCESS);
    case 8:
        return LoadText(IDS_SHELLEXEC_MEMORY);
    case 11:
        return LoadText(IDS_SHELLEXEC_EXECUTABLE);
    case 28: case 29: case 30:
        return LoadText(IDS_SHELLEXEC_DDE);
    default: {
        char szCode[16];
        std::snprintf(szCode, sizeof szCode, " (%lX)", static_cast<unsigned long>(dwCode));
        return LoadText(IDS_SHELLEXEC_UNABLE) + szCode;
    }
    }
}

// The failure's box, owned by hWnd.
void ShowFailure(HWND hWnd, DWORD dwCode, const char* pszFile)
{
    const std::string strCaption = LoadText(IDS_SHELLEXEC_UNABLE);
    MessageBox(hWnd, FailureText(dwCode, pszFile).c_str(), strCaption.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

void HelpShellExecuteShowFailure(HWND in_hWnd, DWORD in_dwCode, const char* in_pszFile) noexcept
{
    try {
        ShowFailure(in_hWnd, in_dwCode, in_pszFile != nullptr ? in_pszFile : "");
    } catch (...) {
        LogErrorDev("HelpShellExecuteShowFailure - Unexpected Exception - Failed");
    }
}

void HelpShellExecuteSetFirstString(UINT in_uFirstId) noexcept
{
    g_uFirstString.store(in_uFirstId, std::memory_order_relaxed);
}

DWORD HelpShellExecute(HINSTANCE, HWND in_hWnd, const char* in_pszVerb, const char* in_pszFile,
                       const char* in_pszParameters, const char* in_pszDirectory, INT in_nShowCmd) noexcept
{
    try {
        const char* const pszFile = in_pszFile != nullptr ? in_pszFile : "";
        const char* const pszParameters = in_pszParameters != nullptr ? in_pszParameters : "";
        const bool bOpen = in_pszVerb != nullptr && strcasecmp(in_pszVerb, "open") == 0;
        const DWORD dwCode = bOpen ? StartProgram(pszFile, pszParameters)
                                   : ShellVerb(in_hWnd, in_pszVerb, pszFile, pszParameters, in_pszDirectory,
                                               in_nShowCmd);
        if (dwCode != 0) {
            ShowFailure(in_hWnd, dwCode, pszFile);
            LastHrSet(HRESULT_FROM_WIN32(dwCode));
        }
        return dwCode;
    } catch (...) {
        LogErrorDev("HelpShellExecute - Unexpected Exception - Failed");
        LastHrSet(E_UNEXPECTED);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}
