// A stand-in for the I/O broker in the updater's tests: a process with a hidden window of the
// broker's class that ends when the window is asked to close.
//     StandInBroker [/Stuck] [arguments ...]
// Each start appends its arguments, one line, to $ORV_ROOT/broker-starts.txt, before its window
// exists. With "/Stuck" it ignores WM_CLOSE (a broker that hangs) and runs until it is killed.
#include <orv/platform/Window.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool g_bStuck = false;

LRESULT BrokerProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept
{
    if (uMsg == WM_CLOSE) {
        if (g_bStuck)
            return 0;
        DestroyWindow(hWnd);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

} // namespace

int main(int argc, char** argv)
{
    const char* pszRoot = std::getenv("ORV_ROOT");
    if (pszRoot == nullptr)
        return 2;
    {
        std::ofstream starts(std::string(pszRoot) + "/broker-starts.txt", std::ios::app);
        for (int i = 1; i < argc; ++i) {
            starts << (i > 1 ? " " : "") << argv[i];
            g_bStuck = g_bStuck || std::string(argv[i]) == "/Stuck";
        }
        starts << '\n';
    }
    WNDCLASS wc;
    wc.lpfnWndProc = BrokerProc;
    wc.lpszClassName = "OVVelloraIOB-Class";
    if (RegisterClass(&wc) == 0 || CreateWindow(wc.lpszClassName, "OV Vellora IOB", 0) == 0)
        return 1;
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0) > 0)
        DispatchMessage(&msg);
    return 0;
}
