/*
 * Reads the broker's debug settings from one registry key and applies them to the logging library.
 * Four on/off feature flags come first, written into the caller's pointers. The DebugSetup flag
 * among them decides whether every later value is also logged. Next come the library's own
 * settings in table order, then the two clear-on-startup flags and the caller's callback with the
 * open key. Last, the log file is moved when "FileName" names one, and the key is closed before
 * the new log is cleared. DebugInit returns S_OK whether or not the key exists; the register and
 * unregister calls only log and return E_NOTIMPL.
 */
#include "common/Debug.h"

#include "common/HelpReg.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RegKey.h"

#include <strings.h>

#include <iterator>

namespace {

// "FileName" and "FilePath": up to 259 characters and the terminator.
constexpr DWORD CB_FILE_TEXT = MAX_PATH;

// Directory flags of the logging library (see _LogInit).
constexpr BYTE DIR_NONE = 0;
// Tells the library that the "FilePath" text itself is the folder; the keywords in DirectoryFlag
// map to the flags 2 to 5 instead.
constexpr BYTE DIR_GIVEN = 1;

// Feature flags and clear flags accept only 0 and 1; a value of 2, for example, is logged as
// invalid.
bool IsBool(DWORD dw)
{
    return dw == 0 || dw == 1;
}

// One feature flag: its value under "Features" and its log lines.
struct CFeature {
    // The value's name under the "Features" subkey.
    const char* pszValue;
    void (*pfnLogInvalid)();
    void (*pfnLogValue)(DWORD dwValue);
};

// In the order they are read; DebugInit's flags follow it.
const CFeature FEATURES[] = {
    {DebugKey::DEBUG_SETUP, [] { LogErrorDev("Debug   --DebugInit - Invalid dwDebugSetup"); },
     [](DWORD dw) { LogStatusDebug("Debug   --DebugInit - dwDebugSetup = %lu", static_cast<unsigned long>(dw)); }},
    {DebugKey::DEBUG_LOAD_AND_UNLOAD, [] { LogErrorDev("Debug   --DebugInit - Invalid dwDebugLoadAndUnload"); },
     [](DWORD dw) {
         LogStatusDebug("Debug   --DebugInit - dwDebugLoadAndUnload = %lu", static_cast<unsigned long>(dw));
     }},
    {DebugKey::DEBUG_LOCKING, [] { LogErrorDev("Debug   --DebugInit - Invalid dwDebugLocking"); },
     [](DWORD dw) { LogStatusDebug("Debug   --DebugInit - dwDebugLocking = %lu", static_cast<unsigned long>(dw)); }},
    {DebugKey::DEBUG_STATUS, [] { LogErrorDev("Debug   --DebugInit - Invalid dwDebugStatus"); },
     [](DWORD dw) { LogStatusDebug("Debug   --DebugInit - dwDebugStatus = %lu", static_cast<unsigned long>(dw)); }},
};
// Index of DebugSetup in FEATURES; apdwFlags in DebugInit must list the setup pointer at the same
// index, or the wrong flag would gate the logging.
constexpr size_t FEATURE_SETUP = 0;

// One setting of the logging library: where it is kept, how the library reads and takes it, and
// its log lines. The library's setter refuses what is out of its range.
struct CLogSetting {
    // Subkey under the debug key where the value is kept; several settings share one subkey.
    const char* pszSubKey;
    const char* pszValue;
    // Reads the library's current value, which stays in effect when the registry has none.
    DWORD (*pfnGet)();
    // Hands a value to the library; a failing HRESULT means the library refused it, and DebugInit
    // then calls pfnLogInvalid.
    HRESULT (*pfnSet)(DWORD dwValue);
    void (*pfnLogInvalid)();
    void (*pfnLogValue)(DWORD dwValue);
};

// In this order: TrimEvalSize before TrimSize, so the library's adjustments of one to the other
// happen as the values are given.
const CLogSetting LOG_SETTINGS[] = {
    {DebugKey::OUTPUT_DEBUG_STRING, DebugKey::ENABLE, [] { return static_cast<DWORD>(LogGetOutputDebugString()); },
     [](DWORD dw) { return LogSetOutputDebugString(static_cast<BOOL>(dw)); },
     [] { LogErrorDev("Debug   --DebugInit - Invalid dwOutputDebugStringEnable"); },
     [](DWORD dw) {
         LogStatusDebug("Debug   --DebugInit - dwOutputDebugStringEnable = %lu", static_cast<unsigned long>(dw));
     }},
    {DebugKey::OUTPUT_CALLBACK, DebugKey::ENABLE, [] { return static_cast<DWORD>(LogGetOutputCallbackEnable()); },
     [](DWORD dw) { return LogSetOutputCallbackEnable(static_cast<BOOL>(dw)); },
     [] { LogErrorDev("Debug   --DebugInit - Invalid dwOutputCallbackEnable"); },
     [](DWORD dw) {
         LogStatusDebug("Debug   --DebugInit - dwOutputCallbackEnable = %lu", static_cast<unsigned long>(dw));
     }},
    {DebugKey::OUTPUT_LOG_FILE, DebugKey::MESSAGE_MASK, [] { return LogGetMessageMask(); },
     [](DWORD dw) { return LogSetMessageMask(dw); },
     [] { LogErrorDev("Debug   --DebugInit - Invalid dwOutputLogFileMessageMask"); },
     [](DWORD dw) {
         LogStatusDebug("Debug   --DebugInit - dwOutputLogFileMessageMask = %lu", static_cast<unsigned long>(dw));
     }},
    {DebugKey::OUTPUT_LOG_FILE, DebugKey::TRIM_EVAL_SIZE, [] { return static_cast<DWORD>(LogGetTrimEvalSize()); },
     [](DWORD dw) { return LogSetTrimEvalSize(static_cast<LONG>(dw)); },
     [] { LogErrorDev("Debug   --DebugInit - Invalid dwOutputLogFileTrimEvalSize"); },
     [](DWORD dw) {
         LogStatusDebug("Debug   --DebugInit - dwOutputLogFileTrimEvalSize = %lu", static_cast<unsigned long>(dw));
     }},
    {DebugKey::OUTPUT_LOG_FILE, DebugKey::TRIM_EVAL_TIME, [] { return static_cast<DWORD>(LogGetTrimEvalTime()); },
     [](DWORD dw) { return LogSetTrimEvalTime(static_cast<LONG>(dw)); },
     [] { LogErrorDev("Debug   --DebugInit - Invalid dwOutputLogFileTrimEvalTime"); },
     [](DWORD dw) {
         LogStatusDebug("Debug   --DebugInit - dwOutputLogFileTrimEvalTime = %lu", static_cast<unsigned long>(dw));
     }},
    {DebugKey::OUTPUT_LOG_FILE, DebugKey::TRIM_SIZE, [] { return static_cast<DWORD>(LogGetTrimSize()); },
     [](DWORD dw) { return LogSetTrimSize(static_cast<LONG>(dw)); },
     [] { LogErrorDev("Debug   --DebugInit - Invalid dwOutputLogFileTrimSize"); },
     [](DWORD dw) {
         LogStatusDebug("Debug   --DebugInit - dwOutputLogFileTrimSize = %lu", static_cast<unsigned long>(dw));
     }},
};

// ClearOldOnStartup or ClearNewOnStartup: 1 unless the key says 0. A value that cannot be read
// as a number (a text) leaves the default, as every other value does.
DWORD ReadClearFlag(HKEY hKeyDebug, const char* pszValue, void (*pfnLogInvalid)())
{
    // Preset to 1 so that an absent or unreadable value clears by default.
    DWORD dwClear = 1;
    if (FAILED(HelpRegGetDword(hKeyDebug, DebugKey::OUTPUT_LOG_FILE, pszValue, &dwClear, FALSE)))
        return 1;
    // Only 0 turns clearing off; an out-of-range value such as 7 is logged and treated as 1.
    if (!IsBool(dwClear)) {
        pfnLogInvalid();
        return 1;
    }
    return dwClear;
}

// The logging library's directory flag for a "FilePath" text.
BYTE DirectoryFlag(const char* pszPath)
{
    struct CKeyword { const char* pszKeyword; BYTE ucFlag; };
    // Compared without regard to case, so "TEMP" and "temp" both give 3; any other non-empty text
    // counts as a folder of its own, and an empty one as no folder.
    const CKeyword KEYWORDS[] = {{"windows", 2}, {"temp", 3}, {"system", 4}, {"current", 5}};
    for (const CKeyword& keyword : KEYWORDS) {
        if (strcasecmp(pszPath, keyword.pszKeyword) == 0)
            return keyword.ucFlag;
    }
    return *pszPath != '\0' ? DIR_GIVEN : DIR_NONE;
}

// Moves the process's log to "FileName" when the key names one.
void MoveLogFile(HKEY hKeyDebug, bool bSetup, DWORD dwClearOld)
{
    // Without a "FileName" value, or with an empty one, the log stays where it is and neither
    // FilePath nor ClearOldOnStartup is looked at.
    char szFile[CB_FILE_TEXT] = "";
    DWORD cbFile = sizeof szFile;
    if (FAILED(HelpRegGetSz(hKeyDebug, DebugKey::OUTPUT_LOG_FILE, DebugKey::FILE_NAME, szFile, &cbFile, FALSE)) ||
        szFile[0] == '\0')
        return;
    char szPath[CB_FILE_TEXT] = "";
    DWORD cbPath = sizeof szPath;
    // A missing "FilePath" becomes empty, which DirectoryFlag turns into DIR_NONE.
    if (FAILED(HelpRegGetSz(hKeyDebug, DebugKey::OUTPUT_LOG_FILE, DebugKey::FILE_PATH, szPath, &cbPath, FALSE)))
        szPath[0] = '\0';
    const BYTE ucDirFlag = DirectoryFlag(szPath);
    // The folder is only joined to the file name when a directory flag applies, e.g. "temp" and
    // "iob.log" are logged as "temp\iob.log".
    if (bSetup) {
        if (ucDirFlag != DIR_NONE)
            LogStatusDebug("Debug   --DebugInit - szPathAndFile = %s\\%s", szPath, szFile);
        else
            LogStatusDebug("Debug   --DebugInit - szPathAndFile = %s", szFile);
    }
    // Removes the current log before the library switches to the new file.
    if (dwClearOld == 1)
        LogRemove();
    // The path text is passed only for a given folder; a keyword reaches the library through its
    // flag alone.
    LogSetPathAndFile(szFile, ucDirFlag, ucDirFlag == DIR_GIVEN ? szPath : nullptr);
}

} // namespace

HRESULT DebugInit(HKEY in_hKeyRoot, const char* in_pszKey, DWORD* out_pdwDebugLoadAndUnload,
                  DWORD* out_pdwDebugLocking, DWORD* out_pdwDebugSetup, DWORD* out_pdwDebugStatus,
                  DebugCallback in_pfnCallback) noexcept
{
    CRegKey keyDebug;
    // A missing or unopenable key is not an error: nothing is read, and the caller's flags keep
    // whatever they held.
    if (FAILED(UtilRegOpenKeyEx(in_hKeyRoot, in_pszKey, 0, KEY_READ, keyDebug.Receive(), FALSE)))
        return LastHrSet(S_OK);

    // The caller's flags, in the order of FEATURES; a NULL one counts as preset to 0.
    DWORD* const apdwFlags[std::size(FEATURES)] = {out_pdwDebugSetup, out_pdwDebugLoadAndUnload, out_pdwDebugLocking,
                                                   out_pdwDebugStatus};
    // Checked again on each pass: DebugSetup is read first, so once it is 1 it logs its own value
    // and each later flag's value, and with a NULL setup pointer nothing is logged.
    const auto IsSetupOn = [&] { return apdwFlags[FEATURE_SETUP] != nullptr && *apdwFlags[FEATURE_SETUP] == 1; };
    for (size_t i = 0; i < std::size(FEATURES); ++i) {
        // A value that is absent leaves the caller's preset; one that is not 0 or 1 is logged and
        // also leaves it.
        DWORD dwValue = 0;
        if (SUCCEEDED(HelpRegGetDword(keyDebug.Get(), DebugKey::FEATURES, FEATURES[i].pszValue, &dwValue, FALSE))) {
            if (!IsBool(dwValue))
                FEATURES[i].pfnLogInvalid();
            else if (apdwFlags[i] != nullptr)
                *apdwFlags[i] = dwValue;
        }
        if (IsSetupOn())
            FEATURES[i].pfnLogValue(apdwFlags[i] != nullptr ? *apdwFlags[i] : 0);
    }
    const bool bSetup = IsSetupOn();

    for (const CLogSetting& setting : LOG_SETTINGS) {
        // Starts from the library's current value, so a value missing from the registry is logged
        // as the one in effect.
        DWORD dwValue = setting.pfnGet();
        if (SUCCEEDED(HelpRegGetDword(keyDebug.Get(), setting.pszSubKey, setting.pszValue, &dwValue, FALSE)) &&
            FAILED(setting.pfnSet(dwValue)))
            setting.pfnLogInvalid();
        if (bSetup)
            setting.pfnLogValue(dwValue);
    }

    // Both clear flags are read before the callback and the move, so their values are logged even
    // when no log file is named.
    const DWORD dwClearOld = ReadClearFlag(keyDebug.Get(), DebugKey::CLEAR_OLD_ON_STARTUP,
                                           [] { LogErrorDev("Debug   --DebugInit - Invalid dwClearOldOnStartup"); });
    const DWORD dwClearNew = ReadClearFlag(keyDebug.Get(), DebugKey::CLEAR_NEW_ON_STARTUP,
                                           [] { LogErrorDev("Debug   --DebugInit - Invalid dwClearNewOnStartup"); });
    if (bSetup) {
        LogStatusDebug("Debug   --DebugInit - dwClearOldOnStartup = %lu", static_cast<unsigned long>(dwClearOld));
        LogStatusDebug("Debug   --DebugInit - dwClearNewOnStartup = %lu", static_cast<unsigned long>(dwClearNew));
    }

    // The callback gets the debug key while it is still open; it is closed only after MoveLogFile
    // has read from it.
    if (in_pfnCallback != nullptr)
        in_pfnCallback(keyDebug.Get());

    // Moving the log also decides, with dwClearOld, whether the old file is removed first.
    MoveLogFile(keyDebug.Get(), bSetup, dwClearOld);
    keyDebug.Close();
    // Runs after the move, so ClearNewOnStartup acts on the log now in use.
    if (dwClearNew == 1)
        LogRemove();
    return LastHrSet(S_OK);
}

// Both arguments are ignored; the call only logs and sets the last HRESULT to E_NOTIMPL.
HRESULT DebugRegisterDefault(HKEY, const char*) noexcept
{
    LogStatusDebug("Debug   --DebugRegisterDefault - Not Implemented");
    return LastHrSet(E_NOTIMPL);
}

// Both arguments are ignored, as in DebugRegisterDefault.
HRESULT DebugUnregisterDefault(HKEY, const char*) noexcept
{
    LogStatusDebug("Debug   --DebugUnregisterDefault - Not Implemented");
    return LastHrSet(E_NOTIMPL);
}
