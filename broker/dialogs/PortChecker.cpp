/*
 * Wraps the dynamically loaded checker: Load keeps two of its entry points, and EnumPorts walks
 * its records by index.
 */
#include "broker/dialogs/PortChecker.h"

#include "iocheck/OrvIoPort.h"

#include <cassert>

HRESULT CPortChecker::Load()
{
    const HRESULT hr = DynOrvIo1Load(nullptr, &m_pfnOrvIoEnumPorts, nullptr, &m_pfnOrvIoSetReleaseLogging);
    if (SUCCEEDED(hr))
        m_loaded.emplace();
    return hr;
}

HRESULT CPortChecker::EnumPorts(const std::function<void(const OrvIoPort& port)>& fnPort) const
{
    assert(IsLoaded());
    m_pfnOrvIoSetReleaseLogging(TRUE);
    for (DWORD dwIndex = 0;; ++dwIndex) {
        OrvIoPort port{};
        port.dwSize = sizeof port;
        const HRESULT hr = m_pfnOrvIoEnumPorts(dwIndex, &port);
        // The checker's end-of-list result counts as success; on any other failure the callbacks
        // already made stand.
        if (hr == ORVIO_HR_NO_MORE_ITEMS)
            return S_OK;
        if (hr != S_OK)
            return hr;
        fnPort(port);
    }
}
