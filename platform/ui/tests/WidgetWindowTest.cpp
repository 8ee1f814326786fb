// Window handles of widgets: found by class and title, reached by messages, gone with the widget.
#include <orv/platform/LastError.h>
#include <orv/platform/Window.h>
#include <orv/ui/WidgetWindow.h>
#include <orv/ui/testing/UiTest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QWidget>

#include <memory>
#include <thread>

namespace {

using CWidgetWindow = COrvUiTest;

// A window whose close the test decides.
class CRefusingWidget : public QWidget {
public:
    // Decides closeEvent's answer; nCloseRequests counts every request, refused or not.
    bool bAcceptClose = false;
    int nCloseRequests = 0;

protected:
    void closeEvent(QCloseEvent* pEvent) override
    {
        ++nCloseRequests;
        pEvent->setAccepted(bAcceptClose);
    }
};

} // namespace

TEST_F(CWidgetWindow, TopLevelWindowGetsAHandleWhenShownAndKeepsItsTitle)
{
    auto pDialog = std::make_unique<QDialog>();
    pDialog->setWindowTitle("OV Vellora Save-to-File Assistant");
    pDialog->show();
    // Showing the dialog gives it a window that is found by its title alone.
    const HWND hwnd = FindWindow(nullptr, "OV Vellora Save-to-File Assistant");
    ASSERT_NE(hwnd, 0u);
    EXPECT_EQ(hwnd, OrvUiWindowHandle(pDialog.get()));
    // The window class is the widget's own class name.
    EXPECT_EQ(FindWindow("QDialog", "OV Vellora Save-to-File Assistant"), hwnd) << "the class is the widget's";
    EXPECT_EQ(OrvUiWidget(hwnd), pDialog.get());

    pDialog->setWindowTitle("Renamed");
    // A new title is seen at once through the handle; the old title finds nothing.
    EXPECT_EQ(FindWindow(nullptr, "Renamed"), hwnd);
    EXPECT_EQ(FindWindow(nullptr, "OV Vellora Save-to-File Assistant"), 0u);

    pDialog.reset();
    // Destroying the widget destroys its window and removes the mapping from the handle.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(FindWindow(nullptr, "Renamed"), 0u);
    EXPECT_EQ(OrvUiWidget(hwnd), nullptr);
}

TEST_F(CWidgetWindow, HiddenMainWindowIsFoundByItsClass)
{
    QWidget main;
    // A widget that is never shown gets its window here, under the class given, and is found by
    // that class with no title.
    const HWND hwnd = OrvUiCreateWindow(&main, "OVVelloraIOB-Class");
    ASSERT_NE(hwnd, 0u);
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(FindWindow("OVVelloraIOB-Class", nullptr), hwnd);
    EXPECT_EQ(OrvUiWindowHandle(&main), hwnd) << "the window it has";

    // Cleared first, so the code checked is the one set by the call. A widget that already has a
    // window gets no second one: 0 and ERROR_ALREADY_EXISTS.
    SetLastError(0);
    EXPECT_EQ(OrvUiCreateWindow(&main, "Another"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
}

TEST_F(CWidgetWindow, ChildWindowIsReachedByItsNumberOnly)
{
    QWidget page;
    auto* pPanel = new QWidget(&page);
    const HWND hwndPanel = OrvUiCreateWindow(pPanel, "OrvUiTestPanel");
    ASSERT_NE(hwndPanel, 0u);
    // A child's window is not top-level, so FindWindow does not see it, but the handle works as
    // long as the panel exists.
    EXPECT_EQ(FindWindow("OrvUiTestPanel", nullptr), 0u);
    EXPECT_TRUE(IsWindow(hwndPanel));
    EXPECT_EQ(OrvUiWidget(hwndPanel), pPanel);
    delete pPanel;
    EXPECT_FALSE(IsWindow(hwndPanel));
}

TEST_F(CWidgetWindow, CloseAsksTheWidgetUnlessTheProcedureHandlesIt)
{
    CRefusingWidget widget;
    widget.show();
    const HWND hwnd = OrvUiWindowHandle(&widget);
    // A posted WM_CLOSE with no procedure of its own reaches the widget's closeEvent
    // asynchronously, hence the wait.
    ASSERT_TRUE(PostMessage(hwnd, WM_CLOSE, 0, 0));
    ASSERT_TRUE(OrvUiWaitUntil([&] { return widget.nCloseRequests == 1; }));
    EXPECT_TRUE(widget.isVisible()) << "its closeEvent refused";
    widget.bAcceptClose = true;
    // A sent WM_CLOSE is handled before SendMessage returns 0; this time the close is accepted and
    // the widget is hidden.
    EXPECT_EQ(SendMessage(hwnd, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(widget.isVisible());
}

// Another program asks the window to come forward: a minimised window is restored, and its modal
// dialog, which it cannot be used without, is the window raised.
TEST_F(CWidgetWindow, ForegroundRequestRestoresTheWindowAndRaisesItsDialog)
{
    QWidget main;
    main.setWindowTitle("OV Vellora Save-to-File Assistant");
    main.showMinimized();
    const HWND hwnd = OrvUiWindowHandle(&main);
    // A foreground request restores the minimised window.
    ASSERT_TRUE(SetForegroundWindow(hwnd));
    ASSERT_TRUE(OrvUiWaitUntil([&] { return !main.isMinimized(); }));
    EXPECT_TRUE(main.isVisible());

    QDialog dialog(&main);
    dialog.setModal(true);
    dialog.show();
    // The main window is activated first, so that the dialog becoming active is caused by the
    // request.
    main.activateWindow();
    ASSERT_TRUE(SetForegroundWindow(hwnd));
    EXPECT_TRUE(OrvUiWaitUntil([&] { return QApplication::activeWindow() == &dialog; }));

    // HWND_BROADCAST names no single window: false, with ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_FALSE(SetForegroundWindow(HWND_BROADCAST));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// The procedure runs from a copy: a handler may destroy its own widget, and the window with it.
TEST_F(CWidgetWindow, ProcedureMayDestroyItsOwnWidget)
{
    auto* pWidget = new QWidget;
    bool bDeleted = false;
    // pWidget is captured by value, and the handler deletes the widget that owns the window it
    // runs for.
    const HWND hwnd = OrvUiCreateWindow(pWidget, "OrvUiTestDoomed", [&, pWidget](HWND, UINT uMsg, WPARAM, LPARAM) {
        if (uMsg == WM_USER) {
            delete pWidget;
            bDeleted = true;
        }
        return LRESULT{0};
    });
    ASSERT_NE(hwnd, 0u);
    ASSERT_TRUE(PostMessage(hwnd, WM_USER, 0, 0));
    ASSERT_TRUE(OrvUiWaitUntil([&] { return bDeleted; }));
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(CWidgetWindow, RefusesWhatItCannotDo)
{
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "OrvUiTestForeign";
    // Registered directly, so this class name belongs to code other than OrvUiCreateWindow.
    RegisterClass(&wc);
    QWidget widget;
    DWORD dwWorkerError = 0;
    // A call from a thread other than the GUI thread must fail; join completes before
    // dwWorkerError is read.
    std::thread([&] {
        if (OrvUiCreateWindow(&widget, "OrvUiTestWorker") == 0)
            dwWorkerError = GetLastError();
    }).join();
    struct Case { const char* pszName; std::function<HWND()> fnCall; DWORD dwError; };
    const Case aCases[] = {
        {"no widget", [] { return OrvUiCreateWindow(nullptr, "OrvUiTestNone"); }, ERROR_INVALID_PARAMETER},
        {"no class", [&] { return OrvUiCreateWindow(&widget, ""); }, ERROR_INVALID_PARAMETER},
        {"a class of other code", [&] { return OrvUiCreateWindow(&widget, "OrvUiTestForeign"); },
         ERROR_CLASS_ALREADY_EXISTS},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Cleared first, so each case's code comes from its own call.
        SetLastError(0);
        EXPECT_EQ(c.fnCall(), 0u);
        EXPECT_EQ(GetLastError(), c.dwError);
    }
    EXPECT_EQ(dwWorkerError, ERROR_INVALID_THREAD_ID) << "widgets belong to the GUI thread";
}
