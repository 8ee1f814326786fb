/*
 * Writes the assistant's default settings into its registry key at registration, and deletes that
 * key at unregistration. The writes go through entry points of a helper library that is loaded
 * first. Each value is opened, written and closed on its own. Every helper throws an HRESULT on
 * failure, which ends the sequence before the later values; RunHr wraps the whole sequence and is
 * given the text to log for an unexpected exception.
 */
#include "assistant/AssistRegistry.h"

#include <orv/platform/File.h>
#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>

#include "assistant/AssistResource.h"
#include "assistant/AssistSettings.h"
#include "assistant/AssistText.h"
#include "common/DynOrvReg1.h"
#include "common/HelpReg.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"

#include <string>
#include <variant>

namespace {

using RegData = std::variant<std::string, DWORD>;

// The registry helpers' library, loaded for the registration.
struct RegCalls {
    // Filled by DynOrvReg1Load, which is asked for only these three entry points.
    PFNUTILREGCREATEKEYEX pfnCreateKey = nullptr;
    PFNUTILREGSETVALUEEX pfnSetValue = nullptr;
    PFNUTILREGCLOSEKEY pfnCloseKey = nullptr;
};

// Creates or opens the key, writes one value and closes the key. pszProc names the entry points in
// the log: most values log "procUtilReg...", two of them "m_procUtilReg..." (Kept: the texts the
// logs have always had).
void WriteValue(const RegCalls& reg, const char* pszValue, const RegData& data, const char* pszProc)
{
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    if (FAILED(reg.pfnCreateKey(HKEY_LOCAL_MACHINE, ASSIST_KEY, 0, "", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                nullptr, &hKey, &dwDisposition, TRUE))) {
        LogErrorApi("COrvKSTFAApp::DoRegServer()     --%sUtilRegCreateKeyEx Failed", pszProc);
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    HRESULT hr = S_OK;
    // Strings are stored with their terminating zero, so "abc" takes 4 bytes and an empty string
    // still writes one byte.
    if (const auto* pstr = std::get_if<std::string>(&data))
        hr = reg.pfnSetValue(hKey, pszValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(pstr->c_str()),
                             static_cast<DWORD>(pstr->size() + 1), TRUE);
    else
        hr = reg.pfnSetValue(hKey, pszValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&std::get<DWORD>(data)),
                             sizeof(DWORD), TRUE);
    // A failed write is only logged here. The key is closed first and the failure is thrown below,
    // so the handle is not left open.
    if (FAILED(hr))
        LogErrorApi("COrvKSTFAApp::DoRegServer()     --UtilRegSetValueEx Failed");
    if (FAILED(reg.pfnCloseKey(hKey, TRUE))) {
        LogErrorApi("COrvKSTFAApp::DoRegServer()     --%sUtilRegCloseKey Failed", pszProc);
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    ThrowIfFailed(hr);
}

std::string ProgramFile()
{
    char szProgram[MAX_PATH] = "";
    const DWORD cchProgram = GetModuleFileName(nullptr, szProgram, sizeof szProgram);
    // Zero means failure, and a result equal to the buffer size means the path was cut short;
    // either one stops the registration.
    if (cchProgram == 0 || cchProgram == sizeof szProgram) {
        LogErrorApi("COrvKSTFAApp::DoRegServer()  - GetModuleFile Failed = %lu", UL(GetLastError()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    return szProgram;
}

std::string TableText(UINT uId)
{
    std::string strText = AssistString(uId);
    // An empty table text counts as a failure, so no empty message name or name template is
    // written.
    if (strText.empty())
        ThrowHr(ORVERR1_HR_API_FAILED);   // logged by AssistString
    return strText;
}

// The user's documents folder, created when missing: where the save dialog first opens.
std::string DocumentsFolder()
{
    std::string strFolder;
    if (const DWORD dwError = OrvUserFolder(EUserFolder::Personal, strFolder)) {
        LogErrorApi("COrvKSTFAApp::DoRegServer - Documents Folder Failed = %lu", UL(dwError));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    // Trailing slashes are cut while more than one character remains, so "C:/Users/a/Documents/"
    // becomes "C:/Users/a/Documents" and a lone "/" is kept.
    while (strFolder.size() > 1 && strFolder.back() == '/')
        strFolder.pop_back();
    // A folder that already exists is accepted; only other failures stop the registration.
    if (!CreateDirectoryA(strFolder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        LogErrorApi("COrvKSTFAApp::DoRegServer - CreateDirectory failed to create %s, %u", strFolder.c_str(),
                    static_cast<unsigned>(GetLastError()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    return strFolder;
}

} // namespace

HRESULT AssistDoRegServer() noexcept
{
    return RunHr("COrvKSTFAApp::DoRegServer - Unexpected Exception - Failed", [&] {
        RegCalls reg;
        if (FAILED(DynOrvReg1Load(nullptr, nullptr, nullptr, nullptr, &reg.pfnCloseKey, &reg.pfnCreateKey, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, &reg.pfnSetValue))) {
            LogErrorApi("COrvKSTFAApp::DoRegServer()     --DynOrvReg1Load Failed");
            // The failure is returned here rather than thrown, before any value is written.
            return LastHrSet(ORVERR1_HR_API_FAILED);
        }
        // Declared only after a successful load and kept to the end of the lambda, so it spans
        // every write below.
        const CDynOrvReg1Loaded loaded;
        // Each value's data is computed before its write. So if ProgramFile, TableText or
        // DocumentsFolder fails, the sequence stops with that value unwritten and the earlier
        // values already stored.
        WriteValue(reg, ASSIST_PATH_TO_EXE, ProgramFile(), "proc");
        WriteValue(reg, ASSIST_REFRESH_DOC_LIST_MSG, TableText(IDS_REFRESH_MESSAGE), "proc");
        // PathToHelp starts empty, which the context help takes as having no help file.
        WriteValue(reg, ASSIST_PATH_TO_HELP, std::string(), "proc");
        WriteValue(reg, ASSIST_SEL_SAVE_PATH, DocumentsFolder(), "proc");
        WriteValue(reg, ASSIST_LAST_THUMB_POS, DWORD{0}, "proc");
        WriteValue(reg, ASSIST_PROMPT_ON_EXIT, DWORD{1}, "proc");
        // The last argument only changes the log text of a failure to create or close the key.
        WriteValue(reg, ASSIST_SEL_FILTER_PLUGIN, std::string(), "m_proc");
        WriteValue(reg, ASSIST_NAME_TMPL1, TableText(IDS_NAME_TEMPLATE), "m_proc");
        WriteValue(reg, ASSIST_WND_TOP, DWORD{40}, "proc");
        WriteValue(reg, ASSIST_WND_LEFT, DWORD{40}, "proc");
        WriteValue(reg, ASSIST_PROMPT_ON_MULTI2SINGLE, DWORD{1}, "proc");
        return LastHrSet(S_OK);
    });
}

HRESULT AssistDoUnregServer() noexcept
{
    HKEY hKey = nullptr;
    // The key is opened only to learn whether it exists, then closed at once. A missing key needs
    // no deletion and counts as success.
    const LONG lError = RegOpenKeyEx(HKEY_LOCAL_MACHINE, ASSIST_KEY, 0, KEY_READ, &hKey);
    if (lError == ERROR_FILE_NOT_FOUND)
        return LastHrSet(S_OK);
    // Any other open failure still goes on to the delete, and the delete's result is returned.
    if (lError == ERROR_SUCCESS)
        RegCloseKey(hKey);
    return LastHrSet(HelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, ASSIST_KEY, TRUE));   // logs its failure
}
