/*
 * Carries one module's copy of the logging glue. The module text is guarded by a mutex, starts as
 * the module's preset, and is replaced by LogInit with the title of the module's own file, or
 * emptied when that title cannot be had. Each per-level helper is built by one macro: it reads the
 * current module text under the lock, hands level, text, format and arguments to
 * _LogMessageVaList, and passes the result through LastHrSet. LogHex1 turns bytes into text lines
 * and logs each through LogStatusDebug, so it takes the same path.
 */
#include "common/LogClient.h"

#include <orv/platform/FileTitle.h>
#include <orv/platform/Folders.h>

#include "common/LastHr.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace {

// The module text once LogInit has set it; until then the preset stands.
std::mutex g_mutexModuleText;                    // guards the two below
// Holds an already formatted text: 12 characters and the terminator, or empty. It is read only
// through LogGetModuleText.
char g_szModuleText[LOG_MODULE_TEXT_SIZE];       // g_mutexModuleText
// False until the first SetModuleText. While it is false, readers format the preset afresh on each
// call.
bool g_bModuleTextSet = false;                   // g_mutexModuleText

// Blank-padded to 12 characters and cut there, so that a longer title cannot overflow the text;
// an empty one stays empty.
void FormatModuleText(const char* pszText, char (&out_szText)[LOG_MODULE_TEXT_SIZE]) noexcept
{
    // An empty text stays empty instead of becoming twelve blanks. Example: the 11-character
    // "ORV0001.DLL" gets one trailing blank, and a 14-character title loses its last two
    // characters.
    if (*pszText == '\0')
        out_szText[0] = '\0';
    else
        std::snprintf(out_szText, sizeof out_szText, "%-12.12s", pszText);
}

void SetModuleText(const char* pszText) noexcept
{
    // The text and the flag change under one lock, so a reader never sees the flag set before the
    // text is written.
    const std::lock_guard lock(g_mutexModuleText);
    FormatModuleText(pszText, g_szModuleText);
    g_bModuleTextSet = true;
}

ORV_PRINTF(2, 0) HRESULT LogAtLevel(const char* pszLevel, const char* pszFormat, va_list args) noexcept
{
    char szModule[LOG_MODULE_TEXT_SIZE];
    // The text is copied out so that the lock is not held while the library formats and writes the
    // line.
    LogGetModuleText(szModule);
    // The library's result, success or failure, becomes the helper's result, and a negative one
    // also becomes the module's last failure.
    return LastHrSet(_LogMessageVaList(pszLevel, szModule, pszFormat, args));
}

} // namespace

void LogGetModuleText(char (&out_szText)[LOG_MODULE_TEXT_SIZE]) noexcept
{
    const std::lock_guard lock(g_mutexModuleText);
    if (g_bModuleTextSet)
        std::memcpy(out_szText, g_szModuleText, sizeof out_szText);
    else
        FormatModuleText(g_szLogModulePreset, out_szText);
}

HRESULT LogInit(const char* in_pszFile, BYTE in_ucDirFlag, const char* in_pszDir, LogProc in_pfnLogProc) noexcept
{
    try {
        // Any address of this glue names the module it is linked into.
        std::string strModule;
        // LogInit's own address lies in this module's code, so the file found is the module
        // carrying this copy of the glue, not the process's main program.
        const DWORD dwError = OrvModuleFile(reinterpret_cast<const void*>(&LogInit), strModule);
        if (dwError != ERROR_SUCCESS) {
            LogErrorApi("Log     --LogInit - GetModuleFileName Failed = %lu", static_cast<unsigned long>(dwError));
            // On either failure the module text is emptied rather than left at the preset, and
            // _LogInit is not called.
            SetModuleText("");
            return LastHrSet(ORVERR1_HR_API_FAILED);
        }
        char szTitle[MAX_PATH];
        if (GetFileTitle(strModule.c_str(), szTitle, sizeof szTitle) != 0) {
            LogErrorApi("Log     --LogInit - GetFileTitle Failed");
            SetModuleText("");
            return LastHrSet(ORVERR1_HR_API_FAILED);
        }
        SetModuleText(szTitle);
        // The module text stays set even when _LogInit fails; _LogInit's result alone decides what
        // LogInit returns.
        return LastHrSet(_LogInit(in_pszFile, in_ucDirFlag, in_pszDir, in_pfnLogProc));
    } catch (...) {
        // Catches what std::string may throw, such as on a failed allocation, so that no exception
        // leaves this noexcept function.
        return LastHrSet(E_UNEXPECTED);
    }
}

HRESULT LogInitFromDllMain() noexcept
{
    return LastHrSet(_LogInitFromDllMain());
}

HRESULT LogHex1(const BYTE* in_pbyData, UINT in_uLength, UINT in_uBytesPerLine) noexcept
{
    // A null pointer is accepted only with a zero length, which logs no line and returns S_OK.
    if (in_pbyData == nullptr && in_uLength > 0) {
        LogErrorDev("Log     --LogHex1 - Invalid in_pbyData");
        return LastHrSet(E_INVALIDARG);
    }
    if (in_uBytesPerLine == 0) {   // no line could hold a byte
        LogErrorDev("Log     --LogHex1 - Invalid in_uBytesPerLine");
        return LastHrSet(E_INVALIDARG);
    }
    // Three characters per byte (a blank and two hex digits) plus the terminator. The size_t
    // arithmetic keeps a huge count from wrapping. Example: 16 bytes a line need 49 characters.
    const size_t cchLine = size_t{in_uBytesPerLine} * 3 + 1;
    const std::unique_ptr<char[]> pszLine(new (std::nothrow) char[cchLine]);
    if (!pszLine)
        return LastHrSet(ORVERR1_HR_OUT_OF_MEMORY);
    HRESULT hr = S_OK;
    for (UINT uDone = 0; uDone < in_uLength;) {
        const UINT uCount = std::min(in_uBytesPerLine, in_uLength - uDone);
        char* pch = pszLine.get();
        // Each snprintf writes its three characters and a terminator, which the next byte
        // overwrites. The terminator after the loop ends the line.
        for (UINT u = 0; u < uCount; ++u, pch += 3)
            std::snprintf(pch, 4, " %2.2X", static_cast<unsigned>(in_pbyData[uDone + u]));
        *pch = '\0';
        // Logging goes on after a failed line, and the first failure is kept as the result.
        // Example: 40 bytes at 16 a line give lines of 16, 16 and 8 bytes.
        const HRESULT hrLine = LogStatusDebug("%s", pszLine.get());
        if (SUCCEEDED(hr))
            hr = hrLine;
        uDone += uCount;
    }
    return LastHrSet(hr);
}

// Each helper differs only in its level text.
#define ORV_LOG_HELPER(name, level)                                \
    HRESULT name(const char* in_pszFormat, ...) noexcept           \
    {                                                              \
        va_list args;                                              \
        va_start(args, in_pszFormat);                              \
        const HRESULT hr = LogAtLevel(level, in_pszFormat, args);  \
        va_end(args);                                              \
        return hr;                                                 \
    }

// The level texts are blank-padded to one width, so the fields after them line up in every line.
ORV_LOG_HELPER(LogErrorApi, "Error    Api    ")
ORV_LOG_HELPER(LogErrorDebug, "Error    Debug  ")
ORV_LOG_HELPER(LogErrorDev, "Error    Dev    ")
ORV_LOG_HELPER(LogErrorUser, "Error    User   ")
ORV_LOG_HELPER(LogStatusApi, "Status   Api    ")
ORV_LOG_HELPER(LogStatusDebug, "Status   Debug  ")
ORV_LOG_HELPER(LogStatusDev, "Status   Dev    ")
ORV_LOG_HELPER(LogStatusUser, "Status   User   ")
ORV_LOG_HELPER(LogWarningApi, "Warning  Api    ")
ORV_LOG_HELPER(LogWarningDebug, "Warning  Debug  ")
ORV_LOG_HELPER(LogWarningDev, "Warning  Dev    ")
ORV_LOG_HELPER(LogWarningUser, "Warning  User   ")
