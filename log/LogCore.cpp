// The core of the logging library: setting up the process's log file, the message path, removal
// and the per-program log name.
#include "log/OrvLog1.h"

#include <orv/platform/Debug.h>
#include <orv/platform/FileTitle.h>
#include <orv/platform/Folders.h>
#include <orv/platform/Thread.h>

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "log/LogState.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr const char* COMMON_LOG_FILE = "OrvLog.log";
constexpr BYTE DIR_TEMP = 3;

// The program's log name: "Orv-" unless its title begins with "Orv" (any case), the title of the
// program's file (".exe" added when missing) up to and with its first '.', then "log".
bool DefaultLogName(std::string& out_strName)
{
    std::string strProgram;
    char szTitle[MAX_PATH];
    if (OrvProgramFile(strProgram) != ERROR_SUCCESS) {
        LogErrorDev("Log     --LogGetDefaultLogName - Failed");
        return false;
    }
    if (strProgram.size() < 4 || strcasecmp(strProgram.c_str() + strProgram.size() - 4, ".exe") != 0)
        strProgram += ".exe";
    if (GetFileTitle(strProgram.c_str(), szTitle, sizeof szTitle) != 0) {
        LogErrorDev("Log     --LogGetDefaultLogName - Failed");
        return false;
    }
    std::string strName = strncasecmp(szTitle, "Orv", 3) == 0 ? "" : "Orv-";
    strName.append(szTitle, std::strchr(szTitle, '.') + 1);   // the title ends in ".exe"
    strName += "log";
    out_strName = std::move(strName);
    return true;
}

// Initialises the file for _LogInit; a NULL name keeps a file an earlier _LogInit set up.
BOOL SetUpFile(CLogState& state, const char* in_pszFile, BYTE in_ucDirFlag, const char* in_pszDir)
{
    if (in_pszFile != nullptr)
        return state.file.Init(in_pszFile, in_ucDirFlag, in_pszDir);
    if (state.dwSetUp && state.file.GetInitFlag())
        return TRUE;
    std::string strName;
    return DefaultLogName(strName) && state.file.Init(strName.c_str(), in_ucDirFlag, in_pszDir);
}

// Opens, locks, appends to and closes the file, so that the processes sharing it interleave whole
// lines; a trim that is due runs first, in the same open. A line that cannot be written is lost: a
// log has nowhere to report its own failure.
void AppendLine(CLogState& state, const std::string& strLine)
{
    const bool bTrim = LogTrimDue(state);
    if (!state.file.OpenText())
        return;
    LONGLONG llEnd = 0;
    if (state.file.LockOrRetry(FALSE)) {
        if (bTrim)
            LogTrimLockedFile(state);
        if (state.file.Seek(0, SEEK_END, &llEnd) &&
            state.file.Write(strLine.data(), static_cast<UINT>(strLine.size())) && state.bOutputCallbackEnable &&
            state.pfnLogProc != nullptr)
            state.pfnLogProc(strLine.c_str());
    }
    state.file.Close();   // unlocks first
}

HRESULT WriteMessage(const char* in_pszLevel, const char* in_pszModule, const char* in_pszText)
{
    CLogState& state = LogState();
    const CCritSecLock lock(state.cs);
    const std::time_t tNow = std::time(nullptr);
    std::tm tmNow{};
    localtime_r(&tNow, &tmNow);
    const std::string strLine =
        LogBuildLine(state.dwMessageMask, tmNow, GetCurrentProcessId(), in_pszLevel, in_pszModule, in_pszText);
    if (state.bOutputDebugString)
        OutputDebugString(strLine.c_str());
    if (state.dwBusy) {
        if (state.bOutputDebugString)
            OutputDebugString("Log     --_LogMessage - Nested Message Not Written To File\n");
        return ORVERR1_HR_BUSY;
    }
    AppendLine(state, strLine);
    return S_OK;
}

} // namespace

CLogState& LogState()
{
    static CLogState s_state;
    return s_state;
}

HRESULT _LogInit(const char* in_pszFile, BYTE in_ucDirFlag, const char* in_pszDir, LogProc in_pfnLogProc) noexcept
{
    try {
        CLogState& state = LogState();
        const CCritSecLock lock(state.cs);
        {
            const CLogFlagScope busy(state.dwBusy);
            if (!SetUpFile(state, in_pszFile, in_ucDirFlag, in_pszDir))
                return LastHrSet(state.bWithoutFile ? S_OK : ORVERR1_HR_FAILED);
            state.dwSetUp = 1;
        }
        if (in_pfnLogProc != nullptr) {
            if (state.pfnLogProc != nullptr)
                LogWarningDev("Log     --_LogInit - Overwriting g_pLogProc");
            state.pfnLogProc = in_pfnLogProc;
        }
        return LastHrSet(S_OK);
    } catch (...) {
        return LastHrSet(E_UNEXPECTED);
    }
}

HRESULT _LogInitFromDllMain() noexcept
{
    CLogState& state = LogState();
    const CCritSecLock lock(state.cs);
    const CLogFlagScope busy(state.dwBusy);
    if (state.dwSetUp || state.file.GetInitFlag())
        return LastHrSet(S_OK);
    return LastHrSet(state.file.Init(COMMON_LOG_FILE, DIR_TEMP, nullptr) ? S_OK : ORVERR1_HR_FAILED);
}

void LogGoOnWithoutFile()
{
    CLogState& state = LogState();
    const CCritSecLock lock(state.cs);
    state.bWithoutFile = TRUE;
    std::string strWhy = OrvTempFolderRefusals();
    if (std::string strFolder; strWhy.empty() && OrvTempFolder(strFolder) == ERROR_SUCCESS)
        strWhy = strFolder + ": its files cannot be locked";
    OutputDebugString(("OrvLog1.so: the program runs without a log file: " + strWhy + "\n").c_str());
}

HRESULT _LogMessage(const char* in_pszLevel, const char* in_pszModule, const char* in_pszText) noexcept
{
    try {
        return LastHrSet(WriteMessage(in_pszLevel, in_pszModule, in_pszText));
    } catch (...) {
        return LastHrSet(E_UNEXPECTED);
    }
}

HRESULT _LogMessageVaList(const char* in_pszLevel, const char* in_pszModule, const char* in_pszFormat,
                          va_list in_args) noexcept
{
    try {
        char szText[LOG_LINE_SIZE];   // a longer message is cut; vsnprintf always terminates
        const char* pszText = nullptr;
        if (in_pszFormat != nullptr) {
            std::vsnprintf(szText, sizeof szText, in_pszFormat, in_args);
            pszText = szText;
        }
        return LastHrSet(WriteMessage(in_pszLevel, in_pszModule, pszText));
    } catch (...) {
        return LastHrSet(E_UNEXPECTED);
    }
}

HRESULT LogRemove() noexcept
{
    CLogState& state = LogState();
    const CCritSecLock lock(state.cs);
    const CLogFlagScope busy(state.dwBusy);   // cleared on every path, or every later line would be lost
    if (!state.file.GetInitFlag() || !state.file.Remove())
        return LastHrSet(ORVERR1_HR_FAILED);
    return LastHrSet(S_OK);
}

CCrtFile* LogGetCCrtFile() noexcept
{
    return &LogState().file;
}

char* LogGetDefaultLogName(char* out_pszDefaultLogName, UINT* inout_puDefaultLogName) noexcept
{
    try {
        if (inout_puDefaultLogName == nullptr) {
            LogErrorDev("Log     --LogGetDefaultLogName - Invalid inout_puDefaultLogName");
            return nullptr;
        }
        std::string strName;
        if (!DefaultLogName(strName))
            return nullptr;
        if (*inout_puDefaultLogName == 0) {
            *inout_puDefaultLogName = static_cast<UINT>(strName.size());
            return nullptr;
        }
        if (*inout_puDefaultLogName <= strName.size()) {
            *inout_puDefaultLogName = 0;
            LogErrorDev("Log     --LogGetDefaultLogName - Invalid *inout_puDefaultLogName");
            return nullptr;
        }
        if (out_pszDefaultLogName == nullptr) {
            *inout_puDefaultLogName = 0;
            LogErrorDev("Log     --LogGetDefaultLogName - Invalid out_pszDefaultLogName");
            return nullptr;
        }
        std::memcpy(out_pszDefaultLogName, strName.c_str(), strName.size() + 1);
        *inout_puDefaultLogName = static_cast<UINT>(strName.size());
        return out_pszDefaultLogName;
    } catch (...) {
        return nullptr;
    }
}

BOOL LogGetInitFlag() noexcept
{
    CLogState& state = LogState();
    const CCritSecLock lock(state.cs);
    return state.file.GetInitFlag();
}
