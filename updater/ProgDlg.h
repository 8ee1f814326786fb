// CProgDlg: the logic of the updater's progress dialog for one download. It owns the download's
// ThreadInfo with its three events and the worker thread, starts the worker once the dialog's
// window exists, follows its progress messages and runs the cancel hand-shake; the view (a Qt
// dialog, or a plain window in tests) gives the dialog its window, passes the window's messages to
// WindowProc and draws what the dialog holds.
//
// States: created -> (OnInitDialog) started: WM_START_WORKER posted -> running (the worker
// started) -> ended (Result() holds the final UpdateStatus). Cancel while running: cancelling,
// until the worker's acknowledgement (then the worker's last message ends it) or the wait's end
// (ended with 21).
//
// The ThreadInfo and its events live until the worker thread has ended: a dialog that ends before
// (the worker did not start in time, a cancel not acknowledged) hands them, with the thread, to
// the process, which awaits them with AwaitWorkers before it exits.
//
// User-interface thread only.
#pragma once

#include <orv/platform/Types.h>
#include <orv/platform/Window.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Posted by the dialog to itself from its initialisation: starts the worker.
constexpr UINT WM_START_WORKER = WM_USER + 1;

// The waits of the dialog, in milliseconds; tests shorten them.
struct ProgDlgTimes {
    DWORD dwStartMs = 5000;      // for the worker thread's start
    DWORD dwCancelMs = 10000;    // for the worker's acknowledgement of a cancel
    DWORD dwDoneMs = 100;        // between the full bar and the end
    DWORD dwCancelPollMs = 50;   // looks for the acknowledgement
};

class CProgDlg {
public:
    // The frames of the animation (clip 1006): copying, then installing.
    struct Animation {
        int iFirst = 0;
        int iLast = 0;
        bool bPlaying = false;
    };

    CProgDlg(std::string in_strPortName, std::string in_strFileName, const ProgDlgTimes& in_times = ProgDlgTimes{});
    ~CProgDlg();
    CProgDlg(const CProgDlg&) = delete;
    CProgDlg& operator=(const CProgDlg&) = delete;

    // The dialog's window exists (the view's): the first texts, and the worker's start posted.
    void OnInitDialog(HWND in_hWnd);
    // The window's messages; what the dialog does not take goes to in_fnDefault.
    LRESULT WindowProc(HWND in_hWnd, UINT in_uMsg, WPARAM in_wParam, LPARAM in_lParam,
                       const std::function<LRESULT()>& in_fnDefault) noexcept;
    // Cancel, Escape, the window's close button.
    void OnCancel();

    const std::string& Title() const { return m_strTitle; }
    const std::string& Text() const { return m_strText; }         // static 1000
    const std::string& Version() const { return m_strVersion; }   // static 1002
    const Animation& AnimationState() const { return m_animation; }
    int Pos() const { return m_iPos; }                            // bar 1007, 0 to 100
    bool IsCancelling() const { return m_bCancelling; }
    bool IsEnded() const { return m_bEnded; }
    DWORD Result() const { return m_dwResult; }                   // the final UpdateStatus, once ended

    // Called after every change; the view redraws, and closes once the dialog has ended.
    void SetChangedCallback(std::function<void()> in_fnChanged) { m_fnChanged = std::move(in_fnChanged); }

    // Waits until every worker thread that outlived its dialog has ended; fnPump keeps the user
    // interface thread's messages going meanwhile (the worker may still ask its version question).
    static void AwaitWorkers(const std::function<void()>& in_fnPump);

private:
    struct Download;

    // Downloads whose dialog ended before their thread.
    static std::vector<std::unique_ptr<Download>>& LeftRunning();

    void OnStartWorker();
    void OnProgress(WORD in_wPercent, DWORD in_dwStatus);
    void OnTimer(UINT_PTR in_uId);
    void EndDialog(DWORD in_dwStatus);
    void Changed();

    const ProgDlgTimes m_times;
    std::unique_ptr<Download> m_pDownload;
    HWND m_hWnd = 0;
    std::string m_strTitle;
    std::string m_strText;
    std::string m_strVersion;
    Animation m_animation;
    int m_iPos = 0;
    bool m_bCopying = false;        // status 17 seen
    bool m_bCancelling = false;
    ULONGLONG m_ullCancelEnd = 0;   // tick count that ends the wait for the acknowledgement
    bool m_bEnded = false;
    DWORD m_dwResult = 0;
    std::function<void()> m_fnChanged;
};
