// The tray icon: nothing fails where there is no notification area, and clicks reach the owner;
// its context menu's choice reaches the target window.
#include <orv/platform/Window.h>
#include <orv/ui/PopupMenu.h>
#include <orv/ui/TrayIcon.h>
#include <orv/ui/WidgetWindow.h>
#include <orv/ui/testing/UiTest.h>

#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

using CTrayIcon = COrvUiTest;

} // namespace

// The offscreen platform has no system tray, so each request fails with false and the icon is
// never shown. The arguments are the owner's window, the callback message WM_USER + 100, and the
// icon id 555.
TEST_F(CTrayIcon, WithoutANotificationAreaEveryRequestAnswersFalse)
{
    QWidget owner;
    COrvTrayIcon tray(OrvUiWindowHandle(&owner), WM_USER + 100, 555);
    ASSERT_FALSE(COrvTrayIcon::IsAvailable()) << "the offscreen platform has none";
    EXPECT_FALSE(tray.Add(QIcon(), "OV Vellora - COM1; waiting for connection"));
    EXPECT_FALSE(tray.Modify(QIcon(), "OV Vellora - COM1; connection active"));
    EXPECT_FALSE(tray.Delete());
    EXPECT_FALSE(tray.ShowMessage("OV Vellora I/O Broker", "A document was kept without searchable text"));
    EXPECT_FALSE(tray.IsShown());
}

TEST_F(CTrayIcon, ClicksReachTheOwnerAsItsCallbackMessage)
{
    std::vector<std::pair<WPARAM, LPARAM>> aCallbacks;
    QWidget owner;
    // The owner's procedure records only the tray's callback message.
    const HWND hwnd = OrvUiCreateWindow(&owner, "OrvUiTestTrayOwner", [&](HWND, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        if (uMsg == WM_USER + 100)
            aCallbacks.emplace_back(wParam, lParam);
        return LRESULT{0};
    });
    COrvTrayIcon tray(hwnd, WM_USER + 100, 555);
    auto* pTray = tray.findChild<QSystemTrayIcon*>();
    ASSERT_NE(pTray, nullptr);
    // Activations are passed on asynchronously: Trigger as WM_LBUTTONUP, Context as WM_RBUTTONUP,
    // each with the id 555 as wParam; DoubleClick is dropped, so two callbacks are awaited.
    for (const auto eReason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Context})
        emit pTray->activated(eReason);
    ASSERT_TRUE(OrvUiWaitUntil([&] { return aCallbacks.size() == 2; }));
    EXPECT_EQ(aCallbacks[0], (std::pair<WPARAM, LPARAM>{555, WM_LBUTTONUP}));
    EXPECT_EQ(aCallbacks[1], (std::pair<WPARAM, LPARAM>{555, WM_RBUTTONUP})) << "a double click is not passed on";
}

TEST_F(CTrayIcon, TheMenusChoiceReachesTheTargetAsItsCommand)
{
    std::vector<WPARAM> awCommands;
    QWidget target;
    const HWND hwnd = OrvUiCreateWindow(&target, "OrvUiTestMenuTarget", [&](HWND, UINT uMsg, WPARAM wParam, LPARAM) {
        if (uMsg == WM_COMMAND)
            awCommands.push_back(wParam);
        return LRESULT{0};
    });
    // An empty item list shows no menu and answers false.
    EXPECT_FALSE(OrvUiTrackPopupMenu({}, hwnd)) << "nothing to show";
    // The menu is shown twice: the first time it is dismissed, the second time item 9 is chosen.
    for (const bool bChoose : {false, true}) {
        // The Default flag makes an item the menu's default action, and Grayed disables it.
        ASSERT_TRUE(OrvUiTrackPopupMenu({{7, "Open", OrvUiMenuItem::Default}, {8, "Grey", OrvUiMenuItem::Grayed},
                                         {9, "Plain"}},
                                        hwnd));
        QMenu* const pMenu = OrvUiShownMenu();
        ASSERT_NE(pMenu, nullptr);
        const QList<QAction*> apActions = pMenu->actions();
        ASSERT_EQ(apActions.size(), 3);
        EXPECT_EQ(pMenu->defaultAction(), apActions[0]);
        EXPECT_FALSE(apActions[1]->isEnabled());
        EXPECT_TRUE(apActions[2]->isEnabled());
        if (bChoose)
            apActions[2]->trigger();
        pMenu->close();
        // The next round must not find the menu it just closed.
        ASSERT_TRUE(OrvUiWaitUntil([] { return OrvUiShownMenu() == nullptr; }));
    }
    ASSERT_TRUE(OrvUiWaitUntil([&] { return !awCommands.empty(); }));
    // The predicate is never true, so this waits the full 100 units, giving a late command from
    // the dismissed menu time to arrive before the check.
    OrvUiWaitUntil([] { return false; }, 100);
    EXPECT_EQ(awCommands, std::vector<WPARAM>{9}) << "a dismissed menu sends nothing";
}
