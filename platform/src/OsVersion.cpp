/*
 * GetVersionEx reports a fixed Windows version instead of the host's: the ORV_WINDOWS_FAMILY
 * environment variable names a row of the family table, whose numbers and service-pack text are
 * copied into the caller's structure.
 */
#include <orv/platform/OsVersion.h>

#include <orv/platform/LastError.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

struct SFamily {
    std::string_view svName;   // the value of ORV_WINDOWS_FAMILY
    DWORD dwPlatformId;
    DWORD dwMajor;
    DWORD dwMinor;
    DWORD dwBuild;
    // Copied with strcpy, so each text must fit szCSDVersion with its terminator.
    const char* pszCsdVersion;
};

// The last release of each family. The 9x family keeps the version in the build number's high word.
constexpr SFamily FAMILIES[] = {
    {"9x", VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040A08AE, " A "},
    {"nt3", VER_PLATFORM_WIN32_NT, 3, 51, 1057, "Service Pack 5"},
    {"nt4", VER_PLATFORM_WIN32_NT, 4, 0, 1381, "Service Pack 6"},
    {"nt5", VER_PLATFORM_WIN32_NT, 5, 0, 2195, "Service Pack 4"},
};
constexpr std::string_view DEFAULT_FAMILY = "nt5";

} // namespace

BOOL GetVersionEx(OSVERSIONINFO* pVersionInformation) noexcept
{
    // Only the exact size of OSVERSIONINFO is accepted, so a larger structure is refused as well.
    if (pVersionInformation == nullptr || pVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const char* const pszFamily = std::getenv("ORV_WINDOWS_FAMILY");
    // An unset or empty variable both mean the default family; any other unknown name fails with
    // ERROR_BAD_ENVIRONMENT.
    const std::string_view svFamily = pszFamily != nullptr && *pszFamily != '\0' ? pszFamily : DEFAULT_FAMILY;
    const auto* const pFamily = std::find_if(std::begin(FAMILIES), std::end(FAMILIES),
                                             [&](const SFamily& f) { return f.svName == svFamily; });
    if (pFamily == std::end(FAMILIES)) {
        SetLastError(ERROR_BAD_ENVIRONMENT);
        return FALSE;
    }
    pVersionInformation->dwMajorVersion = pFamily->dwMajor;
    pVersionInformation->dwMinorVersion = pFamily->dwMinor;
    pVersionInformation->dwBuildNumber = pFamily->dwBuild;
    pVersionInformation->dwPlatformId = pFamily->dwPlatformId;
    // Zeroing first leaves every byte after the copied text zero, not only one terminator.
    std::memset(pVersionInformation->szCSDVersion, 0, sizeof pVersionInformation->szCSDVersion);
    std::strcpy(pVersionInformation->szCSDVersion, pFamily->pszCsdVersion);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
