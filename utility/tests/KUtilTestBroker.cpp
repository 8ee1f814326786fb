// The broker's side of its conversation with the utility, played by a small program for the tests
// (the broker program itself runs its port's state machine):
//     KUtilTestBroker [/BusServer] [/NoWindow] [/State=<n>]
// It makes the broker's window (class "OVVelloraIOB-Class") and writes every message of the
// conversation it receives as a line to $ORV_ROOT/testbroker.log:
//   "register <lParam>", with " window" when a registration's wParam is a live window; it answers
//       a registration as the broker does: the notices PORT_STATUS (the state, 10 unless /State
//       says otherwise) and TRAY_STATUS (1), posted to the registered window;
//   "request <wParam> <lParam>"; a TRAY_STATUS request is echoed as the broker does;
//   "close" for WM_CLOSE: it tells the registered window IOB_CLOSING and ends.
// "KUtilTest-Notice" (posted by a test) makes it post the notice (wParam, lParam) to the registered
// window. /NoWindow ends at once without a window, as a broker that fails to start would. It also
// ends once its test's installation root is gone, so that no test broker outlives its test.
#include <orv/platform/Types.h>
#include <orv/platform/Window.h>

#include "common/KUtilMessages.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr UINT_PTR IDT_ROOT_CHECK = 1;
constexpr UINT ROOT_CHECK_MS = 200;

HWND g_hUtility = 0;
LPARAM g_lState = 10;
UINT g_uRegister = 0;
UINT g_uConfigUpdate = 0;
UINT g_uNotice = 0;
UINT g_uTestNotice = 0;

std::string Root()
{
    const char* pszRoot = std::getenv("ORV_ROOT");
    return pszRoot != nullptr ? pszRoot : ".";
}

void Record(const std::string& strLine)
{
    const std::string strPath = Root() + "/testbroker.log";
    if (FILE* pFile = std::fopen(strPath.c_str(), "a")) {
        std::fprintf(pFile, "%s\n", strLine.c_str());
        std::fclose(pFile);
    }
}

void Notify(WPARAM wParam, LPARAM lParam)
{
    if (g_hUtility != 0)
        PostMessage(g_hUtility, g_uNotice, wParam, lParam);
}

LRESULT BrokerProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == g_uRegister) {
        const bool bRegister = lParam == KUTIL_REGISTER;
        Record("register " + std::to_string(lParam) + (bRegister && IsWindow(static_cast<HWND>(wParam)) ? " window" : ""));
        g_hUtility = bRegister ? static_cast<HWND>(wParam) : 0;
        Notify(PORT_STATUS, g_lState);
        Notify(TRAY_STATUS, TRAY_SHOW);
        return 1;
    }
    if (uMsg == g_uConfigUpdate) {
        Record("request " + std::to_string(wParam) + " " + std::to_string(lParam));
        if (wParam == TRAY_STATUS)
            Notify(TRAY_STATUS, lParam);
        return 1;
    }
    if (uMsg == g_uTestNotice) {
        Notify(wParam, lParam);
        return 0;
    }
    if (uMsg == WM_TIMER && wParam == IDT_ROOT_CHECK && access(Root().c_str(), F_OK) != 0) {
        DestroyWindow(hWnd);
        PostQuitMessage(0);
        return 0;
    }
    if (uMsg == WM_CLOSE) {
        Record("close");
        Notify(IOB_CLOSING, 0);
        DestroyWindow(hWnd);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "/NoWindow") == 0)
            return 0;
        if (std::strncmp(argv[i], "/State=", 7) == 0)
            g_lState = std::atoi(argv[i] + 7);
    }
    g_uRegister = RegisterWindowMessage(KUTIL_REGISTER_MSG);
    g_uConfigUpdate = RegisterWindowMessage(KUTIL_CONFIG_UPDATE_MSG);
    g_uNotice = RegisterWindowMessage(IOB_CONFIG_NOTICE_MSG);
    g_uTestNotice = RegisterWindowMessage("KUtilTest-Notice");
    WNDCLASS wc;
    wc.lpfnWndProc = BrokerProc;
    wc.lpszClassName = "OVVelloraIOB-Class";
    const HWND hwnd = RegisterClass(&wc) != 0 ? CreateWindow("OVVelloraIOB-Class", "OV Vellora I/O Broker", 0) : 0;
    if (hwnd == 0 || SetTimer(hwnd, IDT_ROOT_CHECK, ROOT_CHECK_MS, nullptr) == 0)
        return 1;
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0) > 0)
        DispatchMessage(&msg);
    return 0;
}
