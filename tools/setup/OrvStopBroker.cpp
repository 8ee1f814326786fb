// OrvStopBroker: ends the running broker in order, as the utility's Stop command does (WM_CLOSE to
// its main window: a transfer is cancelled, the port released), and waits until its process has
// ended. The install step runs it before it takes the registration back, so that no broker holds
// the port with settings that are gone. Exit status 0 when no broker runs or it has ended, 1 when
// it could not be asked or did not end within STOP_WAIT_MS.
#include <orv/platform/UniqueFd.h>
#include <orv/platform/Window.h>

#include "broker/BrokerResource.h"

#include <poll.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdio>

namespace {

// Longer than a close takes: a cancel's answer (2.5 s), then the port's shut-down (10 s at most).
constexpr int STOP_WAIT_MS = 30000;

// A descriptor that becomes readable when the process ends; none when it has ended already.
CUniqueFd OpenProcess(DWORD dwProcessId)
{
    return CUniqueFd(static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(dwProcessId), 0)));
}

// Whether the process of fdProcess ends within iTimeoutMs.
bool AwaitEnd(int fdProcess, int iTimeoutMs)
{
    pollfd pfd{fdProcess, POLLIN, 0};
    int iReady = 0;
    while ((iReady = poll(&pfd, 1, iTimeoutMs)) < 0 && errno == EINTR) {
    }
    return iReady > 0;
}

} // namespace

int main()
{
    const HWND hBroker = FindWindow(IOB_WINDOW_CLASS, nullptr);
    DWORD dwProcessId = 0;
    if (hBroker == 0 || GetWindowThreadProcessId(hBroker, &dwProcessId) == 0)
        return 0;   // no broker runs
    const CUniqueFd fdProcess = OpenProcess(dwProcessId);
    if (!fdProcess) {
        if (errno == ESRCH)
            return 0;   // it has just ended
        std::perror("OrvStopBroker: pidfd_open");
        return 1;
    }
    // A window that has gone meanwhile was closed already: its process is ending.
    if (!PostMessage(hBroker, WM_CLOSE, 0, 0) && IsWindow(hBroker)) {
        std::fprintf(stderr, "OrvStopBroker: the broker (process %lu) cannot be asked to end\n",
                     static_cast<unsigned long>(dwProcessId));
        return 1;
    }
    if (!AwaitEnd(fdProcess.Get(), STOP_WAIT_MS)) {
        std::fprintf(stderr, "OrvStopBroker: the broker (process %lu) did not end within %d s\n",
                     static_cast<unsigned long>(dwProcessId), STOP_WAIT_MS / 1000);
        return 1;
    }
    std::printf("ended the broker (process %lu)\n", static_cast<unsigned long>(dwProcessId));
    return 0;
}
