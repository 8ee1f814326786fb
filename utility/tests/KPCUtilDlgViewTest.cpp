// The sheet's conversation with a broker in another process (the test broker, KUtilTestBroker.cpp),
// through the sheet's view and its window: registration and unregistration however the sheet
// ends, starting and stopping the broker and its tray icon from the system menu, and a broker that
// closes by itself.
#include "utility/KPCUtilDlgView.h"

#include <orv/platform/Folders.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Window.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>

#include "KUtilTestSupport.h"
#include "common/KUtilMessages.h"
#include "comserver/BusServer1.h"
#include "utility/CommTab.h"
#include "utility/KPCUtilDlg.h"
#include "utility/KUtilResource.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The search for a started broker's window: long enough for the test broker to come, and short
// when none comes.
constexpr KUtilTimings PATIENT_SEARCH = {20, 50, 400, 1};
constexpr KUtilTimings SHORT_SEARCH = {20, 20, 5, 1};

// The menu's action for the command, as the user finds it when the menu opens; null when the menu
// has no such item.
QAction* MenuAction(const CKPCUtilDlgView& view, const CKPCUtilDlg& dlg, UINT uCommand)
{
    emit view.SystemMenu()->aboutToShow();
    const auto& aMenu = dlg.SystemMenu();
    const auto it = std::ranges::find_if(aMenu, [uCommand](const KUtilMenuItem& item) { return item.uCommand == uCommand; });
    if (it == aMenu.end())
        return nullptr;
    const QList<QAction*> apActions = view.SystemMenu()->actions();
    return apActions.at(static_cast<qsizetype>(it - aMenu.begin()));
}

bool MenuOffers(const CKPCUtilDlgView& view, const CKPCUtilDlg& dlg, UINT uCommand)
{
    const QAction* pAction = MenuAction(view, dlg, uCommand);
    return pAction != nullptr && pAction->isEnabled();
}

// The texts of the next message box, which it answers with OK.
struct CBoxSeen {
    std::string strCaption;
    std::string strText;
};

void AnswerNextBox(CBoxSeen& out_box)
{
    OrvUiWhenModal([&out_box](QWidget* pModal) {
        auto* pBox = qobject_cast<QMessageBox*>(pModal);
        ASSERT_NE(pBox, nullptr);
        out_box = {pBox->windowTitle().toStdString(), pBox->text().toStdString()};
        pBox->done(QMessageBox::Ok);
    });
}

} // namespace

class KPCUtilDlgView : public CKUtilTest {};

TEST_F(KPCUtilDlgView, RegistersWithTheRunningBrokerAndUnregistersHoweverTheSheetEnds)
{
    struct Case { const char* pszName; std::function<void(CKPCUtilDlgView&)> fnEnd; int iResult; };
    const Case aCases[] = {
        {"OK", [](CKPCUtilDlgView& view) { OrvUiControl<QPushButton>(&view, IDOK)->click(); }, IDOK},
        {"Cancel", [](CKPCUtilDlgView& view) { OrvUiControl<QPushButton>(&view, IDCANCEL)->click(); }, IDCANCEL},
        {"the window closed", [](CKPCUtilDlgView& view) { PostMessage(OrvUiWindowHandle(&view), WM_CLOSE, 0, 0); },
         IDCANCEL},
    };
    AddPort("ttyUSB3");
    StartTestBroker();
    int nRegistrations = 0;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CRecordingDialogs dialogs;
        CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
        CKPCUtilDlgView view(dlg);
        view.show();
        ++nRegistrations;
        ASSERT_TRUE(OrvUiWaitUntil([&] { return std::ranges::count(BrokerRecord(), "register 1 window") == nRegistrations; }));
        // The broker's answer: the page shows its state, the menu offers Stop.
        ASSERT_TRUE(OrvUiWaitUntil([&] { return MenuOffers(view, dlg, IDM_STOP_BROKER); }));
        EXPECT_EQ(dlg.FindPage<CCommTab>()->StateIcon(), IDI_STATE_READY);
        c.fnEnd(view);
        ASSERT_TRUE(OrvUiWaitUntil([&] { return std::ranges::count(BrokerRecord(), "register 2") == nRegistrations; }));
        EXPECT_EQ(view.result(), c.iResult);
        EXPECT_FALSE(view.isVisible());
    }
}

TEST_F(KPCUtilDlgView, StartFindsTheBrokerItStartedAndStopEndsIt)
{
    CRecordingDialogs dialogs;
    CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs, PATIENT_SEARCH);
    CKPCUtilDlgView view(dlg);
    view.show();
    ASSERT_TRUE(MenuOffers(view, dlg, IDM_START_BROKER));
    MenuAction(view, dlg, IDM_START_BROKER)->trigger();
    EXPECT_FALSE(MenuOffers(view, dlg, IDM_START_BROKER)) << "Start is disabled while the sheet looks for the broker";
    ASSERT_TRUE(AwaitBrokerRecord("register 1 window"));
    ASSERT_TRUE(OrvUiWaitUntil([&] { return MenuOffers(view, dlg, IDM_STOP_BROKER); }));
    EXPECT_TRUE(MenuOffers(view, dlg, IDM_HIDE_TRAY_ICON));
    EXPECT_FALSE(dlg.IsSearchingForIOB());

    // The tray requests are sent, and the broker's echo turns the item over.
    MenuAction(view, dlg, IDM_HIDE_TRAY_ICON)->trigger();
    EXPECT_EQ(BrokerRecord().back(), "request 1 2") << "handled before the send returned";
    ASSERT_TRUE(OrvUiWaitUntil([&] { return MenuOffers(view, dlg, IDM_SHOW_TRAY_ICON); }));

    MenuAction(view, dlg, IDM_STOP_BROKER)->trigger();
    ASSERT_TRUE(AwaitBrokerRecord("close"));
    ASSERT_TRUE(OrvUiWaitUntil([&] { return MenuOffers(view, dlg, IDM_START_BROKER); }));
    EXPECT_EQ(MenuAction(view, dlg, IDM_STOP_BROKER), nullptr);
    EXPECT_EQ(MenuAction(view, dlg, IDM_SHOW_TRAY_ICON), nullptr);
    EXPECT_TRUE(view.isVisible()) << "the user stopped it: the utility stays";
    EXPECT_EQ(dlg.FindPage<CCommTab>()->StateLine(), "Status unavailable") << "the page is told, and starts again";
}

TEST_F(KPCUtilDlgView, ABrokerThatClosesByItselfClosesTheUtility)
{
    StartTestBroker();
    CRecordingDialogs dialogs;
    CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
    CKPCUtilDlgView view(dlg);
    view.show();
    ASSERT_TRUE(OrvUiWaitUntil([&] { return MenuOffers(view, dlg, IDM_STOP_BROKER); }));
    ASSERT_TRUE(PostMessage(dlg.IOBWindow(), WM_CLOSE, 0, 0));
    ASSERT_TRUE(OrvUiWaitUntil([&] { return !view.isVisible(); }));
    EXPECT_EQ(view.result(), IDCANCEL);
}

// A broker that starts but never shows its window, and one that cannot be started at all.
TEST_F(KPCUtilDlgView, StartTellsTheUserWhenNoBrokerComes)
{
    struct Case { const char* pszName; const char* pszFile; const char* pszCommandLine; std::string strCaption; std::string strText; };
    const std::string strFolder = BinFolder();
    const Case aCases[] = {
        {"no window within the looks", "KUtilTestBroker", "/NoWindow", "Unable to establish communication",
         "The OV Vellora Utility cannot communicate with the OV Vellora communication software."},
        {"no such program: the launcher's own texts", "NoSuchBroker", "/BusServer", "Unable to complete operation",
         "File not found:" + strFolder + "NoSuchBroker"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, "FileName", c.pszFile);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, "CommandLine", c.pszCommandLine);
        CRecordingDialogs dialogs;
        CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs, SHORT_SEARCH);
        CKPCUtilDlgView view(dlg);
        view.show();
        CBoxSeen box;
        AnswerNextBox(box);
        MenuAction(view, dlg, IDM_START_BROKER)->trigger();
        ASSERT_TRUE(OrvUiWaitUntil([&] { return !box.strCaption.empty(); }));
        EXPECT_EQ(box.strCaption, c.strCaption);
        EXPECT_EQ(box.strText, c.strText);
        EXPECT_TRUE(MenuOffers(view, dlg, IDM_START_BROKER)) << "the user may try again";
        EXPECT_EQ(dlg.IOBWindow(), 0u);
    }
}
