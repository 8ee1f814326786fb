#include "common/LastHr.h"

#include <atomic>

namespace {

// The module's last failure. Several threads may overwrite it, the last one winning.
std::atomic<HRESULT> g_hrLast{S_OK};

constexpr DWORD STG_E_MEDIUMFULL = 0x80030070;

} // namespace

HRESULT LastHrSet(HRESULT in_hr) noexcept
{
    if (FAILED(in_hr))
        g_hrLast.store(in_hr, std::memory_order_relaxed);
    return in_hr;
}

HRESULT LastHrGet() noexcept
{
    return g_hrLast.load(std::memory_order_relaxed);
}

HRESULT LastHrMapError(DWORD in_dwError, HRESULT in_hrFallback) noexcept
{
    switch (in_dwError) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case 19:    // write-protected
    case ERROR_NOT_READY:
    case 65:    // network access denied
    case 82:    // cannot create
    case ERROR_NOACCESS:
    case static_cast<DWORD>(E_ACCESSDENIED):
        return E_ACCESSDENIED;
    case 39:    // disk full on a handle
    case ERROR_DISK_FULL:
    case STG_E_MEDIUMFULL:
        return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    default:
        return in_hrFallback;
    }
}
