#include "common/LogClient.h"

#include "common/LastHr.h"
#include "log/OrvLog1.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The module text as the library writes it: padded to 12 characters, or empty.
void CopyModuleText(char (&out_szText)[LOG_MODULE_TEXT_SIZE]) noexcept
{
    if (g_szLogModulePreset[0] == '\0')
        out_szText[0] = '\0';
    else
        std::snprintf(out_szText, sizeof out_szText, "%-12s", g_szLogModulePreset);
}

ORV_PRINTF(2, 0) HRESULT LogAtLevel(const char* pszLevel, const char* pszFormat, va_list args) noexcept
{
    char szModule[LOG_MODULE_TEXT_SIZE];
    CopyModuleText(szModule);
    return LastHrSet(_LogMessageVaList(pszLevel, szModule, pszFormat, args));
}

} // namespace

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
