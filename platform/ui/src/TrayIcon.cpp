/*
 * Puts a Qt tray icon behind a shell-style interface of add, modify and delete, tied to an owner
 * window, a callback message and an id. Clicks on the icon come back to the owner as that callback
 * message, posted through the window layer. Add fails where no system tray exists, and Modify,
 * Delete and ShowMessage fail unless the icon is shown.
 */
#include <orv/ui/TrayIcon.h>

#include <orv/platform/Window.h>

#include <QSystemTrayIcon>

COrvTrayIcon::COrvTrayIcon(HWND hwndOwner, UINT uCallbackMessage, UINT uId)
    : m_hwndOwner(hwndOwner), m_uCallbackMessage(uCallbackMessage), m_uId(uId),
      m_pTray(new QSystemTrayIcon(this))
{
    connect(m_pTray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason eReason) { OnActivated(eReason); });
}

// Hides the icon before Qt deletes m_pTray, a child of this object, after this body has run.
COrvTrayIcon::~COrvTrayIcon()
{
    m_pTray->hide();
}

bool COrvTrayIcon::IsAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool COrvTrayIcon::Add(const QIcon& icon, const QString& strTip)
{
    if (!IsAvailable())
        return false;
    m_pTray->setIcon(icon);
    m_pTray->setToolTip(strTip);
    m_pTray->show();
    return true;
}

bool COrvTrayIcon::Modify(const QIcon& icon, const QString& strTip)
{
    if (!IsShown())
        return false;
    m_pTray->setIcon(icon);
    m_pTray->setToolTip(strTip);
    return true;
}

bool COrvTrayIcon::Delete()
{
    if (!IsShown())
        return false;
    m_pTray->hide();
    return true;
}

bool COrvTrayIcon::ShowMessage(const QString& strTitle, const QString& strText)
{
    if (!IsShown() || !QSystemTrayIcon::supportsMessages())
        return false;
    m_pTray->showMessage(strTitle, strText, QSystemTrayIcon::Information);
    return true;
}

bool COrvTrayIcon::IsShown() const
{
    return m_pTray->isVisible();
}

void COrvTrayIcon::OnActivated(int eReason)
{
    UINT uMouseMessage = 0;
    // Only a click (Trigger) or a context request posts anything; double and middle clicks are
    // dropped. For example, a right click posts the callback message with wParam set to the id and
    // lParam set to WM_RBUTTONUP.
    if (eReason == QSystemTrayIcon::Trigger)
        uMouseMessage = WM_LBUTTONUP;
    else if (eReason == QSystemTrayIcon::Context)
        uMouseMessage = WM_RBUTTONUP;
    else
        return;
    PostMessage(m_hwndOwner, m_uCallbackMessage, m_uId, static_cast<LPARAM>(uMouseMessage));
}
