/*
 * Shows a popup menu at the cursor. Each choice posts WM_COMMAND with the item's identifier to the
 * target window, and the call returns at once without waiting for a choice.
 */
#include <orv/ui/PopupMenu.h>

#include <orv/platform/Window.h>

#include <QApplication>
#include <QCursor>
#include <QMenu>

bool OrvUiTrackPopupMenu(const std::vector<OrvUiMenuItem>& aItems, HWND hwndTarget)
{
    // False with no items or no application; no menu is made then.
    if (aItems.empty() || QApplication::instance() == nullptr)
        return false;
    auto* pMenu = new QMenu;
    // The menu deletes itself on closing, and with it its actions and their connections.
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    for (const OrvUiMenuItem& item : aItems) {
        QAction* const pAction = pMenu->addAction(item.strText);
        pAction->setObjectName(QString::number(item.wId));
        pAction->setEnabled(item.eState != OrvUiMenuItem::Grayed);
        if (item.eState == OrvUiMenuItem::Default) {
            QFont font = pAction->font();
            font.setBold(true);
            pAction->setFont(font);
            pMenu->setDefaultAction(pAction);
        }
        // The identifier is copied because the item is gone by the time the action triggers; it
        // becomes wParam, with lParam 0.
        const WORD wId = item.wId;
        QObject::connect(pAction, &QAction::triggered, pMenu,
                         [hwndTarget, wId] { PostMessage(hwndTarget, WM_COMMAND, wId, 0); });
    }
    // popup does not block: true means the menu was shown, not that anything was chosen.
    pMenu->popup(QCursor::pos());
    return true;
}
