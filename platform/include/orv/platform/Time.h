// The monotonic clock of all timeouts and tick counts, and dates as the user writes them.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

#include <ctime>
#include <string>

// Milliseconds since an arbitrary origin; GetTickCount wraps after 49.7 days as on Windows.
ORV_PLATFORM_API DWORD GetTickCount() noexcept;
ORV_PLATFORM_API ULONGLONG GetTickCount64() noexcept;

ORV_PLATFORM_API void Sleep(DWORD dwMilliseconds) noexcept;

// The day of tDay (local time) in the user's short date format: strftime's "%x" in the locale that
// LC_ALL, LC_TIME or LANG names, or the POSIX locale ("12/13/98") when none is set or the one named
// is not installed. 0, or a Win32 error.
[[nodiscard]] ORV_PLATFORM_API DWORD OrvShortDate(time_t tDay, std::string& out_strDate);
