/*
 * Runs the progress dialog of one download on the user-interface thread. OnInitDialog posts
 * WM_START_WORKER to the dialog's own window; WindowProc routes that message, the worker's
 * WM_UPDATE_PROGRESS messages and the two timers to handlers that update texts, bar and animation,
 * then call the changed callback. EndDialog is the only place that sets the result, and
 * OnStartWorker, OnProgress and OnCancel do nothing once it has run. A Download whose thread
 * outlives the dialog moves to a process-wide list that AwaitWorkers drains.
 */
#include "updater/ProgDlg.h"

#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Thread.h>
#include <orv/platform/Time.h>

#include "common/HelpFormat.h"
#include "common/LogClient.h"
#include "updater/UpdaterResource.h"
#include "updater/UpdaterText.h"
#include "updater/WorkerThrd.h"

namespace {

constexpr UINT_PTR TIMER_DONE = 1;     // the full bar shown: the dialog ends
constexpr UINT_PTR TIMER_CANCEL = 2;   // looks for the worker's acknowledgement of a cancel
constexpr int COPYING_FIRST = 0, COPYING_LAST = 55;
constexpr int INSTALLING_FIRST = 56, INSTALLING_LAST = 79;
// Copy percentages above 80 are ignored. The image-received status puts the bar at 85 when the
// reported percent is 85 or less; a higher report leaves the bar where it was.
constexpr WORD COPY_PERCENT_MAX = 80;
constexpr int INSTALL_PERCENT = 85;

} // namespace

// The download's block and thread: they outlive the dialog while the thread runs.
struct CProgDlg::Download {
    ThreadInfo info;
    CUniqueHandle hStarted, hCancelAck, hCancelRequest;
    CUniqueHandle hThread;   // empty until the worker has been started

    // A zero-timeout wait on the thread handle: WAIT_TIMEOUT means the thread has not ended. An
    // empty handle, a worker never started, counts as not running.
    bool IsRunning() const { return hThread && WaitForSingleObject(hThread.Get(), 0) == WAIT_TIMEOUT; }
};

// User-interface thread only.
std::vector<std::unique_ptr<CProgDlg::Download>>& CProgDlg::LeftRunning()
{
    static std::vector<std::unique_ptr<Download>> s_apLeft;
    return s_apLeft;
}

CProgDlg::CProgDlg(std::string in_strPortName, std::string in_strFileName, const ProgDlgTimes& in_times)
    : m_times(in_times), m_pDownload(std::make_unique<Download>())
{
    ThreadInfo& info = m_pDownload->info;
    info.strPortName = std::move(in_strPortName);
    info.strFileName = std::move(in_strFileName);
    for (CUniqueHandle* phEvent : {&m_pDownload->hStarted, &m_pDownload->hCancelAck, &m_pDownload->hCancelRequest}) {
        phEvent->Reset(CreateEvent(nullptr, FALSE, FALSE, nullptr));
        if (!*phEvent)
            LogErrorApi("CProgDlg::CProgDlg - CreateEvent Failed = %lu", static_cast<unsigned long>(GetLastError()));
    }
    // The worker gets raw copies; the owning handles stay in the Download, so they stay valid as
    // long as it does, which can be past the dialog.
    info.hStarted = m_pDownload->hStarted.Get();
    info.hCancelAck = m_pDownload->hCancelAck.Get();
    info.hCancelRequest = m_pDownload->hCancelRequest.Get();
}

CProgDlg::~CProgDlg()
{
    // Moving the unique_ptr keeps the Download at the same address, so the ThreadInfo the worker
    // still writes to stays valid.
    if (m_pDownload->IsRunning()) {
        LogWarningDev("CProgDlg::~CProgDlg - Worker Still Running");
        LeftRunning().push_back(std::move(m_pDownload));
    }
}

void CProgDlg::AwaitWorkers(const std::function<void()>& in_fnPump)
{
    for (const std::unique_ptr<Download>& pDownload : LeftRunning()) {
        while (pDownload->IsRunning())
            in_fnPump();
    }
    LeftRunning().clear();
}

void CProgDlg::OnInitDialog(HWND in_hWnd)
{
    m_hWnd = in_hWnd;
    m_strTitle = UpdaterString(IDS_CONNECTING);
    // Starting from the posted message lets the window show and process messages before the start
    // wait; if posting fails, the dialog ends failed at once.
    if (!PostMessage(m_hWnd, WM_START_WORKER, 0, 0)) {
        LogErrorApi("CProgDlg::OnInitDialog - PostMessage Failed = %lu", static_cast<unsigned long>(GetLastError()));
        EndDialog(UpdateStatusFailed);
    }
    Changed();
}

LRESULT CProgDlg::WindowProc(HWND in_hWnd, UINT in_uMsg, WPARAM in_wParam, LPARAM in_lParam,
                             const std::function<LRESULT()>& in_fnDefault) noexcept
{
    try {
        if (in_hWnd == m_hWnd) {
            switch (in_uMsg) {
            case WM_START_WORKER: OnStartWorker(); return 0;
            case WM_UPDATE_PROGRESS: OnProgress(static_cast<WORD>(in_wParam), static_cast<DWORD>(in_lParam)); return 0;
            case WM_TIMER: OnTimer(in_wParam); return 0;
            default: break;
            }
        }
        return in_fnDefault();
    } catch (...) {
        LogErrorDev("CProgDlg::WindowProc - Unexpected Exception");
        return 0;
    }
}

void CProgDlg::OnStartWorker()
{
    if (m_bEnded)
        return;
    Download& download = *m_pDownload;
    ThreadInfo& info = download.info;
    info.hProgressWnd = m_hWnd;
    info.dwStatus = UpdateStatusFailed;   // kept by an initialisation that refuses to start
    if (FAILED(WorkerThrdInit(&info))) {
        EndDialog(info.dwStatus);
        return;
    }
    download.hThread.Reset(CreateThread(nullptr, 0, WorkerThrdProc, nullptr, 0, nullptr));
    if (!download.hThread) {
        LogErrorApi("CProgDlg::OnStartWorker - CreateThread Failed = %lu", static_cast<unsigned long>(GetLastError()));
        WorkerThrdUninit();   // no thread will: the port, the file and the broker are restored here
        EndDialog(UpdateStatusFailed);
        return;
    }
    // This blocks the user-interface thread for up to dwStartMs. On a timeout the thread handle is
    // kept, so the destructor hands the Download to LeftRunning.
    if (WaitForSingleObject(info.hStarted, m_times.dwStartMs) != WAIT_OBJECT_0) {
        LogErrorDev("CProgDlg::OnStartWorker - Worker Did Not Start - Failed");
        SetEvent(info.hCancelRequest);   // a late start ends at the worker's first look
        EndDialog(UpdateStatusFailed);
        return;
    }
    Changed();
}

// The sending-image status switches texts and animation only on its first arrival; later ones only
// move the bar. Any status not listed ends the dialog with that status.
void CProgDlg::OnProgress(WORD in_wPercent, DWORD in_dwStatus)
{
    if (m_bEnded)
        return;
    switch (in_dwStatus) {
    case UpdateStatusSendingImage:
        if (!m_bCopying) {
            m_bCopying = true;
            const DWORD* const pdwVersion = m_pDownload->info.adwVersion;
            m_strTitle = UpdaterString(IDS_COPYING);
            m_strText = UpdaterString(IDS_UPDATING);
            m_strVersion = HelpFormat(UpdaterString(IDS_NEW_VERSION), {pdwVersion[0], pdwVersion[1], pdwVersion[2]});
            m_animation = Animation{COPYING_FIRST, COPYING_LAST, true};
        }
        if (in_wPercent <= COPY_PERCENT_MAX)
            m_iPos = in_wPercent;
        break;
    case UpdateStatusImageReceived:
        if (in_wPercent < INSTALL_PERCENT + 1)
            m_iPos = INSTALL_PERCENT;
        m_strTitle = UpdaterString(IDS_INSTALLING);
        m_animation = Animation{INSTALLING_FIRST, INSTALLING_LAST, true};
        break;
    case UpdateStatusComplete:
        // If the timer cannot be set, the dialog ends complete at once.
        m_iPos = 100;
        // The full bar shows a moment before the dialog goes.
        if (SetTimer(m_hWnd, TIMER_DONE, m_times.dwDoneMs, nullptr) == 0)
            EndDialog(UpdateStatusComplete);
        break;
    default:
        EndDialog(in_dwStatus);
        return;
    }
    Changed();
}

// A second cancel while one is pending is ignored. With no worker running the dialog ends
// cancelled at once; otherwise the cancel timer polls every dwCancelPollMs until dwCancelMs has
// passed, up to 200 polls over 10 s with the defaults.
void CProgDlg::OnCancel()
{
    if (m_bEnded || m_bCancelling)
        return;
    LogStatusUser("CProgDlg::OnCancel - User Cancelled");
    m_bCancelling = true;
    if (!m_pDownload->IsRunning()) {
        EndDialog(UpdateStatusCancelled);
        return;
    }
    SetEvent(m_pDownload->info.hCancelRequest);
    // The acknowledgement is looked for on a timer, so that the user interface thread stays free
    // for what the worker may still need of it.
    m_ullCancelEnd = GetTickCount64() + m_times.dwCancelMs;
    if (SetTimer(m_hWnd, TIMER_CANCEL, m_times.dwCancelPollMs, nullptr) == 0)
        EndDialog(UpdateStatusCancelled);
    Changed();
}

// The zero-timeout wait consumes the acknowledgement, since the event is auto-reset; the timer
// then stops without ending the dialog. Past m_ullCancelEnd with no acknowledgement, the dialog
// ends cancelled.
void CProgDlg::OnTimer(UINT_PTR in_uId)
{
    if (in_uId == TIMER_DONE) {
        KillTimer(m_hWnd, TIMER_DONE);
        EndDialog(UpdateStatusComplete);
        return;
    }
    if (in_uId != TIMER_CANCEL)
        return;
    if (WaitForSingleObject(m_pDownload->info.hCancelAck, 0) == WAIT_OBJECT_0) {
        // Acknowledged: the worker's last progress message ends the dialog.
        KillTimer(m_hWnd, TIMER_CANCEL);
    } else if (GetTickCount64() >= m_ullCancelEnd) {
        LogErrorDev("CProgDlg::OnTimer - Cancel Not Acknowledged");
        KillTimer(m_hWnd, TIMER_CANCEL);
        EndDialog(UpdateStatusCancelled);
    }
}

// Only the first call counts; later statuses are dropped. The timers are killed only when a window
// has been assigned.
void CProgDlg::EndDialog(DWORD in_dwStatus)
{
    if (m_bEnded)
        return;
    LogStatusUser("CProgDlg::EndDialog - Status = %lu", static_cast<unsigned long>(in_dwStatus));
    m_bEnded = true;
    m_dwResult = in_dwStatus;
    m_animation.bPlaying = false;
    if (m_hWnd != 0) {
        KillTimer(m_hWnd, TIMER_DONE);
        KillTimer(m_hWnd, TIMER_CANCEL);
    }
    Changed();
}

void CProgDlg::Changed()
{
    if (m_fnChanged)
        m_fnChanged();
}
