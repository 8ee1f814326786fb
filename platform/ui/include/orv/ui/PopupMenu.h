// A context menu at the mouse pointer: what TrackPopupMenu gives a Win32 program. The item the
// user chooses reaches the target window as WM_COMMAND with the item's identifier, posted as a
// menu posts it; dismissing the menu sends nothing.
//
//     OrvUiTrackPopupMenu({{32772, "Open ...", OrvUiMenuItem::Default},
//                          {40002, "Disable ...", OrvUiMenuItem::Grayed}}, hwndMain);
//
// GUI thread only.
#pragma once

#include <orv/platform/Types.h>

#include <QString>

#include <vector>

struct OrvUiMenuItem {
    enum EState { Normal, Default, Grayed };   // Default: drawn bold; Grayed: cannot be chosen
    WORD wId;
    QString strText;
    EState eState = Normal;
};

// Shows the menu and returns at once; the menu goes once it closes. False when there is nothing
// to show or no application object.
bool OrvUiTrackPopupMenu(const std::vector<OrvUiMenuItem>& aItems, HWND hwndTarget);
