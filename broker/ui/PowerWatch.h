// CPowerWatch: the machine's sleep and wake-up as the broker's main window takes them, in the
// power notifications (WM_POWERBROADCAST) of its window. On Linux they come from logind: its
// PrepareForSleep signal on the system bus is true before the machine sleeps and false once it
// has woken, posted as PBT_APMSUSPEND and PBT_APMRESUMESUSPEND. Where no logind is reachable the
// window gets no power notification.
//
// GUI thread only.
#pragma once

#include <orv/platform/Types.h>

#include <QDBusConnection>
#include <QObject>

class CPowerWatch : public QObject {
    Q_OBJECT

public:
    // Watches the bus (the system bus for the broker) for hWnd.
    CPowerWatch(HWND hWnd, const QDBusConnection& bus);

    // Whether the signal is watched: the bus is connected and took the match.
    bool IsWatching() const { return m_bWatching; }

    // Whether the machine has a system bus to ask for (a container may have none): its address is
    // set, or its socket is where the bus's default address puts it.
    static bool HasSystemBus();

private slots:
    void OnPrepareForSleep(bool bStart);

private:
    const HWND m_hWnd;
    bool m_bWatching = false;
};
