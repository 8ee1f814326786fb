// OrvKOcr: the text recognition worker. The save action, the assistant and the broker start it
// when documents wait to be made searchable; it does them all at the lowest priority, on every core
// but one, tells the broker's tray icon how far it is, and ends.
#include <orv/platform/Window.h>

#include "broker/BrokerResource.h"
#include "common/LogClient.h"
#include "ocr/OcrWorker.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <thread>

ORV_LOG_MODULE_TEXT("ORVKOCR");

namespace {

// Tells the broker, when it runs.
void TellBroker(WPARAM wParam, LPARAM lParam)
{
    static const UINT s_uMessage = RegisterWindowMessage(OCR_PROGRESS_MSG);
    if (const HWND hwnd = FindWindow(IOB_WINDOW_CLASS, nullptr); hwnd != 0 && s_uMessage != 0)
        PostMessage(hwnd, s_uMessage, wParam, lParam);
}

} // namespace

int main()
{
    // Off the appliance's way: only what no other work wants of the processor.
    setpriority(PRIO_PROCESS, 0, 19);
    const sched_param param{};
    sched_setscheduler(0, SCHED_IDLE, &param);
    const unsigned nThreads = std::max(1u, std::thread::hardware_concurrency() - 1);
    OcrRunWorker(
        nThreads, [](DWORD dwDone, DWORD dwPages) { TellBroker(dwDone, dwPages); },
        [](EOcrOutcome eOutcome) { TellBroker(OCR_TELL_USER, static_cast<LPARAM>(eOutcome)); });
    TellBroker(0, 0);
    return 0;
}
