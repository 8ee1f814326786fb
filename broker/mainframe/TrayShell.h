// The notification area as the broker's tray icon (TrayIcon.h) uses it: the shell's add, modify
// and delete of its one icon, and its context menu at the mouse pointer. The broker's view gives
// the Qt one (TrayIconView.h); the tests of the logic record the calls.
#pragma once

#include <orv/platform/Types.h>

#include <string>

// The context menu (menu 104): "Open OV Vellora Utility..." (ID_OPEN_KUTIL), drawn bold as the
// default item, then the item ID_COMM_TOGGLE_ACTIVE.
struct TrayMenu {
    std::string strOpenKUtil;
    std::string strCommToggle;
    bool bCommToggleGrayed = false;
    bool operator==(const TrayMenu&) const = default;
};

class ITrayShell {
public:
    virtual ~ITrayShell() = default;

    // The icon's picture is one of the broker's icons (IDI_...; 0: none yet), its tip the port's
    // line of at most 63 characters, and a second one while text recognition works. Each answers
    // false when the shell refused (there may be no notification area).
    virtual bool Add(UINT uIcon, const std::string& strTip) = 0;
    virtual bool Modify(UINT uIcon, const std::string& strTip) = 0;
    virtual bool Delete() = 0;
    // A message in a balloon at the icon, which goes by itself; false where none can be shown (no
    // notification area, the icon not there, a shell without balloons).
    virtual bool ShowMessage(const std::string& strTitle, const std::string& strText) = 0;
    // Shows the menu; the item chosen reaches hTarget as WM_COMMAND with its identifier.
    virtual bool TrackPopupMenu(const TrayMenu& menu, HWND hTarget) = 0;
};
