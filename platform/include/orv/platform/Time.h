// The monotonic clock of all timeouts and tick counts, and dates as the user writes them.
#pragma once

#include <orv/platform/Types.h>

#include <ctime>
#include <string>

// Milliseconds since an arbitrary origin; GetTickCount wraps after 49.7 days as on Windows.
DWORD GetTickCount() noexcept;
ULONGLONG GetTickCount64() noexcept;

void Sleep(DWORD dwMilliseconds) noexcept;

// The day of tDay (local time) in the user's short date format: strftime's "%x" in the locale that
// LC_ALL, LC_TIME or LANG names, or the POSIX locale ("12/13/98") when none is set or the one named
// is not installed. 0, or a Win32 error.
[[nodiscard]] DWORD OrvShortDate(time_t tDay, std::string& out_strDate);
