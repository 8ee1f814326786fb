// The broker's main window as Qt shows it, and the machine's sleep and the signals that ask the
// program to end as they reach the window.
#include "broker/ui/MainFrameView.h"

#include <orv/platform/Handle.h>
#include <orv/platform/Process.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Window.h>
#include <orv/ui/testing/UiTest.h>

#include "broker/BrokerResource.h"
#include "broker/mainframe/OcrNotice.h"
#include "broker/views/BrokerDialogView.h"
#include "broker/ui/CloseSignals.h"
#include "broker/ui/PowerWatch.h"
#include "platform/tests/WindowTestSupport.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class CMainFrameViewTest : public COrvUiTest {};

// The window's menu command, as the menu bar holds it.
QAction* MenuAction(const CMainFrameView& view, WORD wId)
{
    return view.findChild<QAction*>(QString::number(wId));
}

// A message bus daemon of the test's own. It ends with the test whatever the test's outcome: left
// running, it would hold the test's output open.
struct CBusDaemon {
    explicit CBusDaemon(const std::string& strAddress)
        : hProcess(OrvCreateProcess("dbus-daemon", {"--session", "--nofork", "--address=" + strAddress}, nullptr,
                                    nullptr))
    {
    }
    ~CBusDaemon()
    {
        if (hProcess) {
            TerminateProcess(hProcess.Get(), 0);
            WaitForSingleObject(hProcess.Get(), 10000);
        }
    }
    CUniqueHandle hProcess;
};

} // namespace

TEST_F(CMainFrameViewTest, OthersFindItsWindowHiddenUntilTheHotKeyShowsIt)
{
    CMainFrameView view;
    const HWND hWnd = view.Create("OV Vellora I/O Broker");
    ASSERT_NE(hWnd, 0u);
    EXPECT_EQ(FindWindow(IOB_WINDOW_CLASS, "OV Vellora I/O Broker"), hWnd);
    EXPECT_FALSE(view.isVisible());

    struct Item { WORD wId; const char* pszText; };
    const Item aItems[] = {
        {ID_IOCHECKER, "&Perform I/O port check"},
        {ID_HIDE_WINDOW, "&Hide I/O Broker Window"},
        {ID_APP_EXIT, "E&xit"},
    };
    for (const Item& item : aItems) {
        SCOPED_TRACE(item.pszText);
        QAction* const pAction = MenuAction(view, item.wId);
        ASSERT_NE(pAction, nullptr);
        EXPECT_EQ(pAction->text(), item.pszText);
    }

    ASSERT_TRUE(PostMessage(hWnd, WM_HOTKEY, 0x1234, 0));
    ASSERT_TRUE(PostMessage(hWnd, WM_HOTKEY, IDHOT_SHOW_BROKER, 0));
    ASSERT_TRUE(OrvUiWaitUntil([&] { return view.isVisible(); }));
    OrvUiTestPng(&view, "broker-main-window");
    OrvUiTestPng(view.menuBar()->findChild<QMenu*>(), "broker-main-window-file-menu");
    MenuAction(view, ID_HIDE_WINDOW)->trigger();   // reaches the window as WM_COMMAND
    EXPECT_TRUE(OrvUiWaitUntil([&] { return !view.isVisible(); }));
}

// What text recognition could not do, in the notice box as the window shows it where the shell
// shows no balloons: each document and its folder, why and what to do, in English, German and
// French.
TEST_F(CMainFrameViewTest, TheNoticeOfTextRecognitionInEachLanguage)
{
    const std::vector<OcrNotice> aNotices = {
        {"1-1", "/home/user/Documents", "OV Capture 001.PDF", EOcrOutcome::DiskFull, "eng"},
        {"1-2", "/home/user/Documents", "OV Capture 002.PDF", EOcrOutcome::NoLanguageData, "ita"},
        {"1-3", "/media/user/Archive", "Invoice.PDF", EOcrOutcome::Unreadable, "eng"},
    };
    struct Case { const char* pszLanguage; const char* pszStart; };
    const Case aCases[] = {
        {"en", "“OV Capture 001.PDF” in /home/user/Documents stays without searchable text. The disk is full."},
        {"de", "„OV Capture 001.PDF“ in /home/user/Documents bleibt ohne durchsuchbaren Text. Der Datenträger ist voll."},
        {"fr", "« OV Capture 001.PDF » dans /home/user/Documents reste sans texte interrogeable. Le disque est plein."},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszLanguage);
        const COrvUiTestLanguage texts("OrvIOB1", c.pszLanguage);
        const std::string strText = OcrNoticesText(aNotices);
        EXPECT_EQ(strText.rfind(c.pszStart, 0), 0u) << strText;
        QMessageBox box(QMessageBox::Information, BrokerViewString(IDS_BROKER_TITLE), QString::fromStdString(strText),
                        QMessageBox::Ok);
        OrvUiTestPng(&box, std::string("text-recognition-notice-") + c.pszLanguage);
    }
}

// logind's PrepareForSleep on a bus of the test's own (a private message bus daemon), sent by a
// connection that owns logind's name: true before the machine sleeps, false once it woke. A signal
// of the same name from anybody else is not logind's.
TEST_F(CMainFrameViewTest, TheMachinesSleepAndWakeReachTheWindowAsPowerNotifications)
{
    const std::string strAddress = "unix:path=" + Root() + "bus";
    const CBusDaemon daemon(strAddress);
    ASSERT_TRUE(daemon.hProcess) << "dbus-daemon";
    ASSERT_TRUE(OrvUiWaitUntil([&] { return std::filesystem::exists(Root() + "bus"); }));
    const QString strBus = QString::fromStdString(strAddress);
    {
        const QDBusConnection logind = QDBusConnection::connectToBus(strBus, "logind");
        const QDBusConnection stranger = QDBusConnection::connectToBus(strBus, "stranger");
        const QDBusConnection broker = QDBusConnection::connectToBus(strBus, "broker");
        ASSERT_TRUE(logind.isConnected() && stranger.isConnected() && broker.isConnected());
        ASSERT_TRUE(QDBusConnection(logind).registerService("org.freedesktop.login1"));

        orvtest::CTestWindow window("PowerWatchTest", "window");
        CPowerWatch watch(window.Hwnd(), broker);
        ASSERT_TRUE(watch.IsWatching());
        const auto fnSend = [](const QDBusConnection& sender, bool bStart) {
            QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                                             "PrepareForSleep");
            signal << bStart;
            return sender.send(signal);
        };
        ASSERT_TRUE(fnSend(stranger, false));
        ASSERT_TRUE(fnSend(logind, true));
        ASSERT_TRUE(fnSend(logind, false));
        ASSERT_TRUE(OrvUiWaitUntil([&] { return window.Recorder().Count(WM_POWERBROADCAST) == 2; }));
        OrvUiWaitUntil([] { return false; }, 100);
        ASSERT_EQ(window.Recorder().aReceived.size(), 2u) << "the stranger's signal was not taken";
        EXPECT_EQ(window.Recorder().aReceived[0].wParam, PBT_APMSUSPEND);
        EXPECT_EQ(window.Recorder().aReceived[1].wParam, PBT_APMRESUMESUSPEND);
        EXPECT_FALSE(CPowerWatch(window.Hwnd(), QDBusConnection("no bus")).IsWatching()) << "no bus: no notices";
    }
    for (const char* pszName : {"logind", "stranger", "broker"})
        QDBusConnection::disconnectFromBus(pszName);
}

// Before: SIGTERM (a logout, a shutdown), SIGINT and SIGHUP ended the broker at once, in the
// middle of a session. Each now reaches the window as a close; with the watch gone, each has its
// default action again.
TEST_F(CMainFrameViewTest, TheSignalsThatAskTheProgramToEndReachTheWindowAsCloses)
{
    constexpr int CLOSE_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
    orvtest::CTestWindow window("CloseSignalsTest", "window");
    window.Recorder().fnHandler = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };   // the window stays
    {
        CCloseSignals closeSignals(window.Hwnd());
        ASSERT_TRUE(closeSignals.IsCatching());
        size_t nRaised = 0;
        for (const int iSignal : CLOSE_SIGNALS) {
            SCOPED_TRACE(iSignal);
            ASSERT_EQ(raise(iSignal), 0);
            ++nRaised;
            EXPECT_TRUE(OrvUiWaitUntil([&] { return window.Recorder().Count(WM_CLOSE) == nRaised; }));
        }
    }
    for (const int iSignal : CLOSE_SIGNALS) {
        struct sigaction action{};
        ASSERT_EQ(sigaction(iSignal, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << iSignal;
    }
}
