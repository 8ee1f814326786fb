// A program's icon in the notification area: what Shell_NotifyIcon gives a Win32 program.
//
// Clicks reach the owner window as its callback message, wParam the icon's identifier and lParam
// the mouse message (WM_LBUTTONUP for a click, WM_RBUTTONUP for the context request), posted as
// the shell posts them; the owner's procedure shows its menu itself. Where no notification area
// exists (the offscreen platform, a desktop without a tray) Add and Modify answer false and
// nothing else happens: the program runs on without its icon.
//
//     m_tray = std::make_unique<COrvTrayIcon>(hwndMain, WM_USER + 100, 555);
//     if (!m_tray->Add(icon, tip))
//         LogErrorApi("CTrayIcon::Update - Shell_NotifyIcon Add Failed");
//
// GUI thread only.
#pragma once

#include <orv/platform/Types.h>

#include <QIcon>
#include <QObject>
#include <QString>

class QSystemTrayIcon;

class COrvTrayIcon : public QObject {
public:
    COrvTrayIcon(HWND hwndOwner, UINT uCallbackMessage, UINT uId);
    ~COrvTrayIcon() override;   // removes the icon

    // Whether this desktop has a notification area.
    static bool IsAvailable();

    // NIM_ADD, NIM_MODIFY, NIM_DELETE. Modify changes an icon that was added. False without a
    // notification area, and for Modify or Delete of an icon that is not there.
    bool Add(const QIcon& icon, const QString& strTip);
    bool Modify(const QIcon& icon, const QString& strTip);
    bool Delete();
    // NIM_MODIFY with NIF_INFO: a message in a balloon at the icon, which goes by itself. False
    // for an icon that is not there, and where the notification area shows no messages.
    bool ShowMessage(const QString& strTitle, const QString& strText);

    bool IsShown() const;

private:
    void OnActivated(int eReason);

    const HWND m_hwndOwner;
    const UINT m_uCallbackMessage;
    const UINT m_uId;
    QSystemTrayIcon* m_pTray;   // a child
};
