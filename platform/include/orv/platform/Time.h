// The monotonic clock of all timeouts and tick counts.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

// Milliseconds since an arbitrary origin; GetTickCount wraps after 49.7 days as on Windows.
ORV_PLATFORM_API DWORD GetTickCount() noexcept;
ORV_PLATFORM_API ULONGLONG GetTickCount64() noexcept;

ORV_PLATFORM_API void Sleep(DWORD dwMilliseconds) noexcept;
