/*
 * Forwards logind's PrepareForSleep signal to a window as WM_POWERBROADCAST messages, subscribing
 * once in the constructor.
 */
#include "broker/ui/PowerWatch.h"

#include <orv/platform/Window.h>

#include <unistd.h>

#include <cstdlib>

namespace {

constexpr const char* LOGIND_SERVICE = "org.freedesktop.login1";
constexpr const char* LOGIND_PATH = "/org/freedesktop/login1";
constexpr const char* LOGIND_MANAGER = "org.freedesktop.login1.Manager";
constexpr const char* SYSTEM_BUS_SOCKET = "/var/run/dbus/system_bus_socket";

} // namespace

CPowerWatch::CPowerWatch(HWND hWnd, const QDBusConnection& bus) : m_hWnd(hWnd)
{
    QDBusConnection connection(bus);
    // No match is attempted on a disconnected bus; in that case IsWatching stays false.
    m_bWatching = connection.isConnected() &&
                  connection.connect(LOGIND_SERVICE, LOGIND_PATH, LOGIND_MANAGER, "PrepareForSleep", this,
                                     SLOT(OnPrepareForSleep(bool)));
}

bool CPowerWatch::HasSystemBus()
{
    const char* const pszAddress = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // An empty address counts as unset, so the socket's presence decides.
    return (pszAddress != nullptr && *pszAddress != '\0') || access(SYSTEM_BUS_SOCKET, F_OK) == 0;
}

void CPowerWatch::OnPrepareForSleep(bool bStart)
{
    PostMessage(m_hWnd, WM_POWERBROADCAST, bStart ? PBT_APMSUSPEND : PBT_APMRESUMESUSPEND, 0);
}
