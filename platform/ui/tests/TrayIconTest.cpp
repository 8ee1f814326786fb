// The tray icon: nothing fails where there is no notification area, and clicks reach the owner.
#include <orv/platform/Window.h>
#include <orv/ui/TrayIcon.h>
#include <orv/ui/WidgetWindow.h>
#include <orv/ui/testing/UiTest.h>

#include <QSystemTrayIcon>
#include <QWidget>

namespace {

using CTrayIcon = COrvUiTest;

} // namespace

TEST_F(CTrayIcon, WithoutANotificationAreaEveryRequestAnswersFalse)
{
    QWidget owner;
    COrvTrayIcon tray(OrvUiWindowHandle(&owner), WM_USER + 100, 555);
    ASSERT_FALSE(COrvTrayIcon::IsAvailable()) << "the offscreen platform has none";
    EXPECT_FALSE(tray.Add(QIcon(), "OV Vellora - COM1; waiting for connection"));
    EXPECT_FALSE(tray.Modify(QIcon(), "OV Vellora - COM1; connection active"));
    EXPECT_FALSE(tray.Delete());
    EXPECT_FALSE(tray.IsShown());
}

TEST_F(CTrayIcon, ClicksReachTheOwnerAsItsCallbackMessage)
{
    std::vector<std::pair<WPARAM, LPARAM>> aCallbacks;
    QWidget owner;
    const HWND hwnd = OrvUiCreateWindow(&owner, "OrvUiTestTrayOwner", [&](HWND, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        if (uMsg == WM_USER + 100)
            aCallbacks.emplace_back(wParam, lParam);
        return LRESULT{0};
    });
    COrvTrayIcon tray(hwnd, WM_USER + 100, 555);
    auto* pTray = tray.findChild<QSystemTrayIcon*>();
    ASSERT_NE(pTray, nullptr);
    for (const auto eReason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Context})
        emit pTray->activated(eReason);
    ASSERT_TRUE(OrvUiWaitUntil([&] { return aCallbacks.size() == 2; }));
    EXPECT_EQ(aCallbacks[0], (std::pair<WPARAM, LPARAM>{555, WM_LBUTTONUP}));
    EXPECT_EQ(aCallbacks[1], (std::pair<WPARAM, LPARAM>{555, WM_RBUTTONUP})) << "a double click is not passed on";
}
