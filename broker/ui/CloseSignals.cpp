/*
 * Turns the close signals into a WM_CLOSE on the given window through a self-pipe. The handler
 * writes the signal number as one byte to the pipe. A QSocketNotifier on the read end then calls
 * OnSignal on the GUI thread, which drains the pipe and posts the close.
 */
#include "broker/ui/CloseSignals.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Window.h>

#include "common/LogClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

namespace {

constexpr int CLOSE_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t g_fdSignalWrite = -1;   // the pipe's end for the handler; -1 when none

void OnCloseSignal(int iSignal)
{
    // Saved and restored because write may change errno under the code the signal interrupted.
    const int iErrno = errno;
    const char chSignal = static_cast<char>(iSignal);
    // A full pipe holds closes enough already: what the write answers does not matter.
    [[maybe_unused]] const ssize_t cb = g_fdSignalWrite >= 0 ? write(g_fdSignalWrite, &chSignal, 1) : 0;
    errno = iErrno;
}

void SetHandler(void (*pfnHandler)(int))
{
    struct sigaction action{};
    action.sa_handler = pfnHandler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int iSignal : CLOSE_SIGNALS)
        sigaction(iSignal, &action, nullptr);
}

} // namespace

CCloseSignals::CCloseSignals(HWND hWnd) : m_hWnd(hWnd)
{
    int aiPipe[2];
    // Non-blocking, so neither the handler nor the draining read can block; close-on-exec keeps
    // the pipe out of child processes.
    if (pipe2(aiPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        LogErrorApi("CCloseSignals::CCloseSignals - pipe Failed = %d", errno);
        return;
    }
    m_fdRead.Reset(aiPipe[0]);
    m_fdWrite.Reset(aiPipe[1]);
    m_pNotifier = new QSocketNotifier(m_fdRead.Get(), QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CCloseSignals::OnSignal);
    // Set before the handlers go in, so a signal arriving at once finds the pipe.
    g_fdSignalWrite = m_fdWrite.Get();
    SetHandler(&OnCloseSignal);
}

CCloseSignals::~CCloseSignals()
{
    if (!IsCatching())
        return;
    SetHandler(SIG_DFL);
    g_fdSignalWrite = -1;
}

void CCloseSignals::OnSignal()
{
    char achSignals[16];
    ssize_t cb = 0;
    while ((cb = read(m_fdRead.Get(), achSignals, sizeof achSignals)) > 0) {
        for (ssize_t i = 0; i < cb; ++i)
            LogStatusDev("CCloseSignals::OnSignal - Signal %d - Closing", static_cast<int>(achSignals[i]));
    }
    // One WM_CLOSE is posted per wake-up, however many signals were drained.
    if (!PostMessage(m_hWnd, WM_CLOSE, 0, 0))
        LogErrorApi("CCloseSignals::OnSignal - PostMessage Failed = %lu", UL(GetLastError()));
}
