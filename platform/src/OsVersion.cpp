#include <orv/platform/OsVersion.h>

#include <orv/platform/LastError.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

struct Family {
    std::string_view strName;
    DWORD dwMajor, dwMinor, dwBuild, dwPlatformId;
};

constexpr Family FAMILIES[] = {
    {"9x", 4, 10, 2222, VER_PLATFORM_WIN32_WINDOWS},
    {"nt4", 4, 0, 1381, VER_PLATFORM_WIN32_NT},
    {"nt5", 5, 0, 2195, VER_PLATFORM_WIN32_NT},
};

} // namespace

BOOL GetVersionEx(OSVERSIONINFO* pVersionInfo) noexcept
{
    if (pVersionInfo == nullptr || pVersionInfo->dwOSVersionInfoSize != sizeof(OSVERSIONINFO)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const char* const pszFamily = std::getenv("ORV_WINDOWS_FAMILY");
    const std::string_view strFamily = pszFamily != nullptr && *pszFamily != '\0' ? pszFamily : "nt5";
    for (const Family& family : FAMILIES) {
        if (family.strName == strFamily) {
            pVersionInfo->dwMajorVersion = family.dwMajor;
            pVersionInfo->dwMinorVersion = family.dwMinor;
            pVersionInfo->dwBuildNumber = family.dwBuild;
            pVersionInfo->dwPlatformId = family.dwPlatformId;
            std::memset(pVersionInfo->szCSDVersion, 0, sizeof pVersionInfo->szCSDVersion);
            return TRUE;
        }
    }
    SetLastError(ERROR_BAD_ENVIRONMENT);
    return FALSE;
}
