/*
 * Presents the broker's tray shell through COrvTrayIcon. Each call turns std::string texts into
 * QString and an icon number into a QIcon of BrokerIcon pictures, then answers the layer's result.
 * The constructor binds the icon to its owner window, the callback message and TRAY_ICON_ID. The
 * context menu has two items: the first is the default, and the second is greyed when the menu
 * says so.
 */
#include "broker/views/TrayIconView.h"

#include <orv/ui/PopupMenu.h>

#include "broker/BrokerResource.h"
#include "broker/mainframe/TrayIcon.h"
#include "broker/views/BrokerIcons.h"

namespace {

QIcon TrayPicture(UINT uIcon)
{
    QIcon icon;
    // Drawn at the sizes notification areas ask for, so that none is scaled.
    for (const int iSize : {16, 22, 24, 32, 48}) {
        const QPixmap pixmap = BrokerIcon(uIcon, iSize);
        // A number that is none of the broker's icons gives null pixmaps, so the icon stays empty
        // instead of holding them.
        if (!pixmap.isNull())
            icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

CTrayIconView::CTrayIconView(HWND in_hOwner)
    : m_tray(in_hOwner, WM_IOB_TRAY_CALLBACK, static_cast<UINT>(TRAY_ICON_ID))
{
}

bool CTrayIconView::Add(UINT uIcon, const std::string& strTip)
{
    return m_tray.Add(TrayPicture(uIcon), QString::fromStdString(strTip));
}

bool CTrayIconView::Modify(UINT uIcon, const std::string& strTip)
{
    return m_tray.Modify(TrayPicture(uIcon), QString::fromStdString(strTip));
}

bool CTrayIconView::Delete()
{
    return m_tray.Delete();
}

bool CTrayIconView::ShowMessage(const std::string& strTitle, const std::string& strText)
{
    return m_tray.ShowMessage(QString::fromStdString(strTitle), QString::fromStdString(strText));
}

bool CTrayIconView::TrackPopupMenu(const TrayMenu& menu, HWND hTarget)
{
    return OrvUiTrackPopupMenu(
        {{ID_OPEN_KUTIL, QString::fromStdString(menu.strOpenKUtil), OrvUiMenuItem::Default},
         {ID_COMM_TOGGLE_ACTIVE, QString::fromStdString(menu.strCommToggle),
          menu.bCommToggleGrayed ? OrvUiMenuItem::Grayed : OrvUiMenuItem::Normal}},
        hTarget);
}
