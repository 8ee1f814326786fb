// The layer's window messages inside Qt's event loop: within the process, in nested loops, and
// between a Qt program and another process.
#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/Process.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Window.h>
#include <orv/ui/WidgetWindow.h>
#include <orv/ui/testing/UiTest.h>

#include <QDialog>
#include <QWidget>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Has no members of its own; COrvUiTest's SetUp provides the application object.
class CUiApplication : public COrvUiTest {};

// A hidden widget whose window records what it receives; a handler may answer.
class CRecordingWidget : public QWidget {
public:
    explicit CRecordingWidget(const char* pszClass)
    {
        // Every message is recorded before it is handled, so Received sees messages that the
        // default procedure answers too. m_hwnd stays 0 when creation fails, which the tests
        // assert against.
        m_hwnd = OrvUiCreateWindow(this, pszClass, [this](HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
            // The fields are window, message, wParam and lParam; the time field is left at 0.
            aReceived.push_back(MSG{hwnd, uMsg, wParam, lParam, 0});
            return fnHandler ? fnHandler(uMsg, wParam, lParam) : OrvUiDefWindowProc(hwnd, uMsg, wParam, lParam);
        });
    }
    HWND Hwnd() const { return m_hwnd; }
    bool Received(UINT uMsg) const
    {
        return std::any_of(aReceived.begin(), aReceived.end(), [uMsg](const MSG& msg) { return msg.message == uMsg; });
    }

    std::vector<MSG> aReceived;
    std::function<LRESULT(UINT uMsg, WPARAM wParam, LPARAM lParam)> fnHandler;

private:
    HWND m_hwnd = 0;
};

} // namespace

TEST_F(CUiApplication, PostedSentAndTimerMessagesArriveInsideQtsLoop)
{
    CRecordingWidget widget("OrvUiTestLoop");
    ASSERT_NE(widget.Hwnd(), 0u);
    // WM_USER + 2 is answered with wParam times lParam: the worker's 6 and 7 give 42.
    widget.fnHandler = [](UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return uMsg == WM_USER + 2 ? static_cast<LRESULT>(wParam) * lParam : 0;
    };

    ASSERT_TRUE(PostMessage(widget.Hwnd(), WM_USER + 1, 5, 6));
    LRESULT lAnswer = 0;
    // The worker's SendMessage blocks until the GUI thread's loop dispatches the message. lAnswer
    // is read only after join.
    std::thread worker([&] { lAnswer = SendMessage(widget.Hwnd(), WM_USER + 2, 6, 7); });
    // A window timer answers with the id it was given, 9, and sends WM_TIMER to the window every
    // 10 ms.
    ASSERT_EQ(SetTimer(widget.Hwnd(), 9, 10, nullptr), 9u);
    // The three messages may arrive in any order; the wait runs Qt's loop until all of them are
    // recorded.
    ASSERT_TRUE(OrvUiWaitUntil([&] { return widget.Received(WM_USER + 1) && widget.Received(WM_USER + 2) &&
                                            widget.Received(WM_TIMER); }));
    worker.join();
    KillTimer(widget.Hwnd(), 9);

    EXPECT_EQ(lAnswer, 42) << "a worker's send is answered by the GUI thread";
    // Dereferencing the result is sound here because the wait above ensured that WM_USER + 1 was
    // recorded.
    const MSG& posted = *std::find_if(widget.aReceived.begin(), widget.aReceived.end(),
                                      [](const MSG& msg) { return msg.message == WM_USER + 1; });
    EXPECT_EQ(posted.wParam, 5u);
    EXPECT_EQ(posted.lParam, 6);
}

// A procedure that opens a modal dialog (an error dialog in the middle of a transfer) does not
// stop the messages: the dialog's own loop dispatches them, the one that ends it included.
TEST_F(CUiApplication, ModalLoopInsideAProcedureKeepsDispatching)
{
    QDialog dialog;
    int iResult = 0;
    CRecordingWidget widget("OrvUiTestNested");
    // The handler for WM_USER + 3 blocks in dialog.exec(), a loop nested in the procedure. That
    // loop dispatches WM_USER + 4, whose done(7) makes exec return 7, so iResult stays 0 until
    // then.
    widget.fnHandler = [&](UINT uMsg, WPARAM, LPARAM) -> LRESULT {
        if (uMsg == WM_USER + 3)
            iResult = dialog.exec();
        if (uMsg == WM_USER + 4)
            dialog.done(7);
        return 0;
    };
    ASSERT_TRUE(PostMessage(widget.Hwnd(), WM_USER + 3, 0, 0));
    ASSERT_TRUE(PostMessage(widget.Hwnd(), WM_USER + 4, 0, 0));
    ASSERT_TRUE(OrvUiWaitUntil([&] { return iResult != 0; }));
    EXPECT_EQ(iResult, 7) << "the second message ended the dialog that the first one opened";
}

// The other process is a real Qt program; this test's own window answers its question from this
// process's Qt loop.
TEST_F(CUiApplication, QtProgramReceivesRegisteredPostedAndSentMessagesFromAnotherProcess)
{
    std::string strFolder;
    ASSERT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    DWORD dwProcessId = 0;
    // Starts the test program with "OrvUiTestMain" as its argument and keeps its process id for
    // the ownership check below.
    const HANDLE hProcess = OrvCreateProcess(strFolder + "OrvUiTestProgram", {"OrvUiTestMain"}, nullptr, &dwProcessId);
    ASSERT_NE(hProcess, nullptr);

    HWND hwndProgram = 0;
    // Polls until the started program has created its window.
    ASSERT_TRUE(OrvUiWaitUntil([&] { return (hwndProgram = FindWindow("orvuitestmain", nullptr)) != 0; }))
        << "the hidden main window is found by its class";
    DWORD dwOwner = 0;
    // The window's owning process confirms the window belongs to the program just started.
    GetWindowThreadProcessId(hwndProgram, &dwOwner);
    EXPECT_EQ(dwOwner, dwProcessId);

    const UINT uNote = RegisterWindowMessage("OrvUiTest-Note");
    const UINT uAsk = RegisterWindowMessage("OrvUiTest-Ask");
    const UINT uReply = RegisterWindowMessage("OrvUiTest-Reply");
    CRecordingWidget test("OrvUiTestPeer");
    test.fnHandler = [&](UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return uMsg == uAsk ? static_cast<LRESULT>(wParam) + lParam : 0;
    };
    // wParam gives the program this test's window to answer. The check below expects the
    // registered reply with lParam 43.
    ASSERT_TRUE(PostMessage(hwndProgram, uNote, test.Hwnd(), 40));
    ASSERT_TRUE(OrvUiWaitUntil([&] { return test.Received(uReply); }));
    EXPECT_EQ(test.aReceived.back().lParam, 43) << "its send was answered here and its timer fired there";

    // The program answers uAsk with a sum: 20 + 22 gives 42, and the timeout variant, limited to 5
    // s, gives 1000 + 1 = 1001.
    EXPECT_EQ(SendMessage(hwndProgram, uAsk, 20, 22), 42);
    DWORD_PTR dwResult = 0;
    EXPECT_TRUE(SendMessageTimeout(hwndProgram, uAsk, 1000, 1, SMTO_NORMAL, 5000, &dwResult));
    EXPECT_EQ(dwResult, 1001u);

    // Closing the window should end the program; the test waits up to 20 s for the process to
    // exit.
    ASSERT_TRUE(PostMessage(hwndProgram, WM_CLOSE, 0, 0));
    ASSERT_EQ(WaitForSingleObject(hProcess, 20000), WAIT_OBJECT_0);
    DWORD dwExitCode = 0;
    ASSERT_TRUE(GetExitCodeProcess(hProcess, &dwExitCode));
    EXPECT_EQ(dwExitCode, 3u) << "WM_QUIT ended the program's Qt loop with its code";
    // The program's window must be gone once its process has ended.
    EXPECT_FALSE(IsWindow(hwndProgram));
    CloseHandle(hProcess);
}
