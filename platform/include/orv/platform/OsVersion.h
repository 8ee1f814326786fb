// The Windows version the layer reports, for the Parts that take different paths per Windows
// family. ORV_WINDOWS_FAMILY chooses it: "9x" (Windows 98), "nt4" (NT 4.0) or "nt5" (Windows
// 2000); unset or empty is "nt5".
#pragma once

#include <orv/platform/Types.h>

constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;   // the 9x family
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFO {
    DWORD dwOSVersionInfoSize;   // set by the caller to sizeof(OSVERSIONINFO)
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;          // VER_PLATFORM_*
    char szCSDVersion[128];      // the service pack, zero-ended
};

// FALSE with ERROR_INSUFFICIENT_BUFFER when dwOSVersionInfoSize is not the record's size, and
// with ERROR_BAD_ENVIRONMENT when ORV_WINDOWS_FAMILY names no family.
BOOL GetVersionEx(OSVERSIONINFO* pVersionInfo) noexcept;
