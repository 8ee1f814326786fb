// A Qt program whose hidden main window the tests reach from another process:
//     OrvUiTestProgram <class>
// The window (class <class>) answers
//   "OrvUiTest-Note", posted, wParam a window of the test: sends "OrvUiTest-Ask" (1, 2) to that
//       window, starts timer 7, and when the timer fires posts "OrvUiTest-Reply" to the window with
//       lParam = the note's lParam + the answer to its own question;
//   "OrvUiTest-Ask", sent: wParam + lParam;
//   WM_CLOSE: PostQuitMessage(3), so that the program ends with 3 from inside Qt's loop.
#include <orv/platform/Window.h>
#include <orv/ui/Application.h>
#include <orv/ui/WidgetWindow.h>

#include <QWidget>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    COrvUiApplication app(argc, argv);
    const UINT uNote = RegisterWindowMessage("OrvUiTest-Note");
    const UINT uAsk = RegisterWindowMessage("OrvUiTest-Ask");
    const UINT uReply = RegisterWindowMessage("OrvUiTest-Reply");
    constexpr UINT_PTR TIMER_ID = 7;
    HWND hwndTest = 0;
    LPARAM lReply = 0;

    QWidget mainWindow;   // never shown
    const HWND hwnd = OrvUiCreateWindow(&mainWindow, argv[1], [&](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        if (uMsg == uNote) {
            hwndTest = static_cast<HWND>(wParam);
            lReply = lParam + SendMessage(hwndTest, uAsk, 1, 2);
            SetTimer(hWnd, TIMER_ID, 20, nullptr);
            return LRESULT{0};
        }
        if (uMsg == WM_TIMER && wParam == TIMER_ID) {
            KillTimer(hWnd, TIMER_ID);
            PostMessage(hwndTest, uReply, 0, lReply);
            return LRESULT{0};
        }
        if (uMsg == uAsk)
            return static_cast<LRESULT>(wParam) + lParam;
        if (uMsg == WM_CLOSE) {
            PostQuitMessage(3);
            return LRESULT{0};
        }
        return OrvUiDefWindowProc(hWnd, uMsg, wParam, lParam);
    });
    if (hwnd == 0)
        return 1;
    return app.exec();
}
