// A stand-in for the I/O broker in the tests of the generic still-image driver outside the broker:
// registered as the broker's program, it does what the driver sees of a broker.
//
//     OrvTstBroker /BusServer   shows a window of the broker's class until the window is closed, and
//                               notes the drivers' messages it receives
//     OrvTstBroker /Exit        ends at once, without a window
//     OrvTstBroker /Hang        shows no window and stays until the test removes its notes (at most
//                               a minute)
//
// The notes are lines of "$ORV_ROOT/broker.out": "start /BusServer" for each start, then
// "startup 5", "command 5", "shutdown 5" for each message with its device index, and "end" once
// its window is closed.
#include <orv/platform/Time.h>
#include <orv/platform/Window.h>

#include "StiTestDevice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr DWORD HANG_MS = 60000;

std::string NotesPath()
{
    const char* const pszRoot = std::getenv("ORV_ROOT");
    return std::string(pszRoot != nullptr ? pszRoot : ".") + "/broker.out";
}

void Note(const std::string& strLine)
{
    if (std::FILE* const pFile = std::fopen(NotesPath().c_str(), "a")) {
        std::fprintf(pFile, "%s\n", strLine.c_str());
        std::fclose(pFile);
    }
}

LRESULT BrokerProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept
{
    static const UINT uStartup = RegisterWindowMessage(STI_TEST_STARTUP_MESSAGE);
    static const UINT uCommand = RegisterWindowMessage(STI_TEST_COMMAND_MESSAGE);
    static const UINT uShutdown = RegisterWindowMessage(STI_TEST_SHUTDOWN_MESSAGE);
    const char* const pszName = uMsg == uStartup    ? "startup"
                                : uMsg == uCommand  ? "command"
                                : uMsg == uShutdown ? "shutdown"
                                                    : nullptr;
    if (pszName != nullptr) {
        Note(std::string(pszName) + " " + std::to_string(wParam));
        return 0;
    }
    if (uMsg == WM_CLOSE) {
        DestroyWindow(hWnd);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

int ShowWindowUntilClosed()
{
    WNDCLASS wc{};
    wc.lpfnWndProc = BrokerProc;
    wc.lpszClassName = STI_TEST_BROKER_CLASS;
    if (RegisterClass(&wc) == 0 || CreateWindow(STI_TEST_BROKER_CLASS, "OV Vellora I/O Broker", 0) == 0)
        return 1;
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0) > 0)
        DispatchMessage(&msg);
    Note("end");
    return 0;
}

int HangUntilNotesRemoved()
{
    const ULONGLONG ullEnd = GetTickCount64() + HANG_MS;
    while (std::filesystem::exists(NotesPath()) && GetTickCount64() < ullEnd)
        Sleep(20);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The streams are the starting program's: a test that reads that program's output to its end
    // must not wait for the broker as well.
    const int fdNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(fdNull, STDOUT_FILENO);
    dup2(fdNull, STDERR_FILENO);
    const std::string strMode = argc > 1 ? argv[1] : "";
    Note("start " + strMode);
    if (strMode == "/BusServer")
        return ShowWindowUntilClosed();
    if (strMode == "/Hang")
        return HangUntilNotesRemoved();
    return 0;
}
