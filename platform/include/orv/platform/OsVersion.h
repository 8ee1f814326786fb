// The operating system's version as the system's code asks for it: which Windows family it runs on.
//
// The layer reports the NT 5 family (Windows 2000) unless ORV_WINDOWS_FAMILY names another, so that
// the per-family paths of the code can be run: "9x" (Windows 98), "nt4" (NT 4.0), "nt5" (Windows
// 2000) and "nt3" (NT 3.51, which the code refuses). An unset or empty variable is "nt5"; any other
// value fails the call with ERROR_BAD_ENVIRONMENT rather than guess.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

#include <cstddef>

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;   // the 9x family
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

constexpr DWORD ERROR_BAD_ENVIRONMENT = 10;

struct OSVERSIONINFO {
    DWORD dwOSVersionInfoSize;   //   0: sizeof(OSVERSIONINFO), set by the caller
    DWORD dwMajorVersion;        //   4
    DWORD dwMinorVersion;        //   8
    DWORD dwBuildNumber;         //  12: on the 9x family the low 16 bits only are the build
    DWORD dwPlatformId;          //  16: VER_PLATFORM_*
    char szCSDVersion[128];      //  20: service pack text, zero-ended
};
static_assert(offsetof(OSVERSIONINFO, dwMajorVersion) == 4 && offsetof(OSVERSIONINFO, dwMinorVersion) == 8 &&
              offsetof(OSVERSIONINFO, dwBuildNumber) == 12 && offsetof(OSVERSIONINFO, dwPlatformId) == 16 &&
              offsetof(OSVERSIONINFO, szCSDVersion) == 20);
static_assert(sizeof(OSVERSIONINFO) == 148);

// FALSE with ERROR_INVALID_PARAMETER for a missing record or one whose size is not set, or
// ERROR_BAD_ENVIRONMENT for an unknown family.
ORV_PLATFORM_API BOOL GetVersionEx(OSVERSIONINFO* pVersionInformation) noexcept;
