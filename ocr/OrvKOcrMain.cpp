// OrvKOcr: the text recognition worker. The save action, the assistant and the broker start it
// when documents wait to be made searchable; it does them all at the lowest priority, on one thread
// less than the processors it may use, tells the broker's tray icon how far it is and the broker
// what the user is to be told, and ends.
//
// Two processes: the worker, and its watch, which started it and waits for it. The broker stops
// the worker while it receives a session (COcrWorkerHold); whenever the worker stops, its watch
// waits until no broker holds it and lets it run again: a broker that ended without letting it go
// (killed, crashed) does not leave it stopped. The worker ends with its watch.
#include <orv/platform/Window.h>

#include "broker/BrokerResource.h"
#include "common/LogClient.h"
#include "ocr/OcrWorker.h"

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

ORV_LOG_MODULE_TEXT("ORVKOCR");

namespace {

// Tells the broker, when it runs.
void TellBroker(WPARAM wParam, LPARAM lParam)
{
    static const UINT s_uMessage = RegisterWindowMessage(OCR_PROGRESS_MSG);
    if (const HWND hwnd = FindWindow(IOB_WINDOW_CLASS, nullptr); hwnd != 0 && s_uMessage != 0)
        PostMessage(hwnd, s_uMessage, wParam, lParam);
}

int RunWorker()
{
    const bool bWorked = OcrRunWorker(
        OcrWorkerThreads(),
        [](const OcrPosition& position) {
            WPARAM wParam = 0;
            LPARAM lParam = 0;
            OcrPositionMessage(position, wParam, lParam);
            TellBroker(wParam, lParam);
        },
        [](EOcrOutcome) { TellBroker(OCR_TELL_USER, 0); });
    if (bWorked)
        TellBroker(0, 0);
    return 0;
}

// The watch: lets the stopped worker run again once no broker holds it, until it ends; its exit
// code, or 128 and the signal that ended it.
int WatchWorker(pid_t pidWorker)
{
    for (;;) {
        int iStatus = 0;
        if (waitpid(pidWorker, &iStatus, WUNTRACED) < 0) {
            if (errno == EINTR)
                continue;
            LogErrorApi("OrvKOcr - waitpid Failed = %d", errno);
            return 1;
        }
        if (WIFEXITED(iStatus))
            return WEXITSTATUS(iStatus);
        if (WIFSIGNALED(iStatus)) {
            TellBroker(0, 0);   // killed: the tip goes all the same
            return 128 + WTERMSIG(iStatus);
        }
        if (WIFSTOPPED(iStatus)) {
            // Sent while no hold can begin: a new one stops the worker again after this.
            const CUniqueFd fdUnheld = OcrWaitUnheld();
            kill(pidWorker, SIGCONT);
        }
    }
}

} // namespace

int main()
{
    // Off the appliance's way: only what no other work wants of the processor.
    setpriority(PRIO_PROCESS, 0, 19);
    const sched_param param{};
    sched_setscheduler(0, SCHED_IDLE, &param);
    const pid_t pidWatch = getpid();
    const pid_t pidWorker = fork();
    if (pidWorker < 0) {
        LogErrorApi("OrvKOcr - fork Failed = %d - Working Without A Watch", errno);
        return RunWorker();
    }
    if (pidWorker == 0) {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != pidWatch)
            return 1;   // the watch has ended already
        return RunWorker();
    }
    return WatchWorker(pidWorker);
}
