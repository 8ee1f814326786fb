// CTrayIconView: the broker's tray icon on the desktop (QSystemTrayIcon through the layer's
// COrvTrayIcon) with the broker's pictures, and its context menu at the mouse pointer. Where the
// desktop has no notification area the shell's requests answer false and the broker runs on
// without the icon.
//
// GUI thread only, while the application object lives.
#pragma once

#include <orv/platform/Types.h>
#include <orv/ui/TrayIcon.h>

#include "broker/mainframe/TrayShell.h"

class CTrayIconView : public ITrayShell {
public:
    // in_hOwner: the window that receives the icon's clicks as WM_IOB_TRAY_CALLBACK.
    explicit CTrayIconView(HWND in_hOwner);

    bool Add(UINT uIcon, const std::string& strTip) override;
    bool Modify(UINT uIcon, const std::string& strTip) override;
    bool Delete() override;
    bool ShowMessage(const std::string& strTitle, const std::string& strText) override;
    bool TrackPopupMenu(const TrayMenu& menu, HWND hTarget) override;

private:
    COrvTrayIcon m_tray;
};
