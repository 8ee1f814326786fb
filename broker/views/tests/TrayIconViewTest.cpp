// The tray icon on the screen (offscreen): its pictures, and its context menu as the user sees and
// uses it, in English, German and French.
#include "broker/views/TrayIconView.h"

#include <orv/platform/Window.h>
#include <orv/ui/WidgetWindow.h>
#include <orv/ui/testing/UiTest.h>

#include "LoggedTest.h"
#include "broker/BrokerResource.h"
#include "broker/mainframe/TrayIcon.h"
#include "broker/registration/IOBRegSrvr.h"
#include "broker/views/BrokerIcons.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

namespace {

// Six state icons; their order gives the column order in the picture and the ids named in failure
// messages.
constexpr UINT STATE_ICONS[] = {IDI_WAITING,   IDI_DISABLED, IDI_PORT_ERROR,
                                IDI_CONNECTED, IDI_NO_PORT,  IDI_PORT_CONFLICT};

} // namespace

class TrayIconViews : public COrvUiTest {
protected:
    void SetUp() override
    {
        COrvUiTest::SetUp();
        LoggedTestSetUpLog();
        // Registers the tray icon's settings before each test, so the tray icon has them to read.
        CIOBRegSrvr regSrvr;
        ASSERT_EQ(regSrvr.Init(), S_OK);
        ASSERT_EQ(regSrvr.DoRegisterTrayIconSettings(), S_OK);
    }
};

// The six pictures, each its own, side by side at the tray's size and larger.
TEST_F(TrayIconViews, EachStateHasItsPicture)
{
    constexpr int GAP = 8;
    constexpr int SIZES[] = {16, 32, 48};
    const int nIcons = static_cast<int>(std::size(STATE_ICONS));
    // With six icons: width 6 × (48 + 8) + 8 = 344, height 16 + 32 + 48 + 4 × 8 = 128, one column
    // per icon and one row per size.
    QPixmap strip(nIcons * (48 + GAP) + GAP, 16 + 32 + 48 + 4 * GAP);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    std::vector<QImage> aImages;
    for (int i = 0; i < nIcons; ++i) {
        const QPixmap small = BrokerIcon(STATE_ICONS[i], 16);
        ASSERT_FALSE(small.isNull()) << STATE_ICONS[i];
        aImages.push_back(small.toImage());
        int y = GAP;
        for (const int iSize : SIZES) {
            // Centres each size in a 48-pixel column; for i = 0 at size 16, x = 8 + 0 + 16 = 24.
            painter.drawPixmap(GAP + i * (48 + GAP) + (48 - iSize) / 2, y, BrokerIcon(STATE_ICONS[i], iSize));
            y += iSize + GAP;
        }
    }
    painter.end();
    // Compares every pair of the 16-pixel images, 15 pairs for six icons, so no two states look
    // alike.
    for (size_t i = 0; i < aImages.size(); ++i) {
        for (size_t j = i + 1; j < aImages.size(); ++j)
            EXPECT_NE(aImages[i], aImages[j]) << STATE_ICONS[i] << " and " << STATE_ICONS[j];
    }
    // An id outside the icons gives a null pixmap rather than another state's picture.
    EXPECT_TRUE(BrokerIcon(134, 16).isNull()) << "no icon of that number";
    QLabel label;
    label.setPixmap(strip);
    OrvUiTestPng(&label, "tray-icons");
}

// A right click on the icon shows the menu; the utility is its default item, and the item chosen
// reaches the main window as its command.
TEST_F(TrayIconViews, TheMenusCommandsReachTheMainWindow)
{
    struct Case { const char* pszName; const char* pszOpen; const char* pszDisable; };
    const Case aCases[] = {
        {"en", "Open OV Vellora Utility...", "Disable OV Vellora communication"},
        {"de", "OV Vellora-Dienstprogramm öffnen...", "OV Vellora-Kommunikation deaktivieren"},
        {"fr", "Ouvrir l'utilitaire OV Vellora...", "Désactiver la communication OV Vellora"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const COrvUiTestLanguage texts("OrvIOB1", c.pszName);
        std::vector<WPARAM> awCommands;
        // Declared before the window procedure, which captures it by reference; it is filled only
        // once the owner window exists.
        std::unique_ptr<CTrayIcon> pTray;
        QWidget owner;
        // Tray callbacks go to the tray icon, which shows the menu; WM_COMMAND is recorded to see
        // which item was chosen.
        const auto fnProc = [&](HWND, UINT uMsg, WPARAM wParam, LPARAM lParam) {
            if (uMsg == WM_IOB_TRAY_CALLBACK)
                pTray->CBProc(wParam, lParam);
            else if (uMsg == WM_COMMAND)
                awCommands.push_back(wParam);
            return LRESULT{0};
        };
        // Creates a native window for the owner widget, with fnProc as its window procedure.
        const HWND hOwner = OrvUiCreateWindow(&owner, "TrayIconViewsOwner", fnProc);
        ASSERT_NE(hOwner, 0u);
        pTray = std::make_unique<CTrayIcon>(std::make_unique<CTrayIconView>(hOwner));
        PortInfo port;
        port.strPortName = "ttyUSB3";
        port.eCurrentState = PortState::Enabled;
        ASSERT_EQ(pTray->Initialize(hOwner, &port), S_OK);

        // A tray callback with WM_RBUTTONUP stands in for the user's right click.
        ASSERT_TRUE(PostMessage(hOwner, WM_IOB_TRAY_CALLBACK, TRAY_ICON_ID, WM_RBUTTONUP));
        ASSERT_TRUE(OrvUiWaitUntil([] { return OrvUiShownMenu() != nullptr; }));
        QMenu* const pMenu = OrvUiShownMenu();
        const QList<QAction*> apActions = pMenu->actions();
        ASSERT_EQ(apActions.size(), 2);
        EXPECT_EQ(apActions[0]->text(), c.pszOpen);
        // The utility is the menu's default item and is drawn in bold.
        EXPECT_EQ(pMenu->defaultAction(), apActions[0]);
        EXPECT_TRUE(apActions[0]->font().bold());
        EXPECT_EQ(apActions[1]->text(), c.pszDisable);
        EXPECT_TRUE(apActions[1]->isEnabled());
        OrvUiTestPng(pMenu, std::string("tray-menu-") + c.pszName);

        apActions[1]->trigger();
        pMenu->close();
        // The command reaches the owner window by message, so the test waits for it.
        ASSERT_TRUE(OrvUiWaitUntil([&] { return !awCommands.empty(); }));
        EXPECT_EQ(awCommands, std::vector<WPARAM>{ID_COMM_TOGGLE_ACTIVE});
        EXPECT_TRUE(OrvUiWaitUntil([] { return OrvUiShownMenu() == nullptr; })) << "the menu went";
        // Destroys the tray icon while its owner window still exists; owner, declared after pTray,
        // would otherwise go first.
        pTray.reset();
    }
}
