// CProgressDlg: the logic of the broker's modeless progress dialog for a running upload. It shows
// what the upload session reports (UploadProgress.h): the caption, the document line of static
// 1000, the destination line of static 1001 and the position of progress bar 1003. It owns its
// window, a window of the layer whose text is the caption, with the two statics as child windows
// whose texts are their lines, so that whether the dialog still exists, closing it by a posted
// WM_CLOSE and reading what it shows (GetDlgItem, GetWindowText, from any process) work as for any
// dialog. The main window's view (ProgressDlgView.h) makes it, shows it and hands the user's
// Cancel to its window as the command IDCANCEL.
//
// States: created (the window exists) -> destroyed (by WM_CLOSE, or by Cancel, which first tells
// the main window). The object deletes itself when its window is destroyed, so whoever keeps a
// pointer to it uses the pointer only while IsWindow says the window still exists (window numbers
// are never reused).
//
// User-interface thread only: the window belongs to the thread that created the dialog.
#pragma once

#include <orv/platform/Types.h>

#include "broker/upload/UploadProgress.h"

// The class of the dialog's window, and of its statics' windows.
constexpr const char* PROGRESS_DLG_CLASS = "OVVelloraIOB-ProgressDlg";
constexpr const char* PROGRESS_TEXT_CLASS = "OVVelloraIOB-ProgressText";

class CProgressDlg {
public:
    // What shows the dialog: told after every change of what the dialog shows, and once when the
    // dialog goes, after which it must not touch the dialog.
    class IView {
    public:
        virtual void OnDialogChanged() = 0;
        virtual void OnDialogDestroyed() = 0;

    protected:
        ~IView() = default;
    };

    // Creates the dialog and its windows, showing in_progress; nullptr when a window cannot be
    // created. in_hMainWnd: the broker's main window, which a cancel is posted to
    // (WM_IOB_CANCEL_SESSION).
    static CProgressDlg* Create(HWND in_hMainWnd, const UploadProgress& in_progress) noexcept;

    CProgressDlg(const CProgressDlg&) = delete;
    CProgressDlg& operator=(const CProgressDlg&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }

    // What the dialog shows from now on; the bar's position is taken into 0 to its range.
    void Show(const UploadProgress& in_progress);
    const UploadProgress& Progress() const { return m_progress; }

    // The view that shows the dialog; nullptr: none.
    void SetView(IView* pView) { m_pView = pView; }

private:
    explicit CProgressDlg(HWND in_hMainWnd) : m_hMainWnd(in_hMainWnd) {}
    ~CProgressDlg() = default;

    static LRESULT WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept;
    bool CreateWindows();
    void OnCancelSession();
    void PostNcDestroy();

    HWND m_hWnd = 0;
    HWND m_hDocument = 0;          // static 1000's window
    HWND m_hDestination = 0;       // static 1001's window
    const HWND m_hMainWnd;
    IView* m_pView = nullptr;      // not owned
    UploadProgress m_progress;     // as shown
};
