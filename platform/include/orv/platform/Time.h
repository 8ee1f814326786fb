// The monotonic clock of all timeouts and tick counts.
#pragma once

#include <orv/platform/Types.h>

// Milliseconds since an arbitrary origin; GetTickCount wraps after 49.7 days as on Windows.
DWORD GetTickCount() noexcept;
ULONGLONG GetTickCount64() noexcept;

void Sleep(DWORD dwMilliseconds) noexcept;
