// CProgressDlg: the logic of the broker's modeless progress dialog for a running upload. It holds
// what the dialog shows (the caption, the document line of static 1000, the destination line of
// static 1001, the position of progress bar 1003) and owns its window, a window of the layer, so
// that whether the dialog still exists and closing it by a posted WM_CLOSE work as for any
// window. The upload session sets this state; a view (ProgressDlgView.h, in programs with a user
// interface) shows it and hands the user's Cancel to the window as the command IDCANCEL.
//
// States: created (the window exists) -> destroyed (by WM_CLOSE, or by Cancel, which first tells
// the main window). The object deletes itself when its window is destroyed, so whoever keeps a
// pointer to it uses the pointer only while IsWindow says the window still exists (window numbers
// are never reused).
//
// User-interface thread only: the window belongs to the thread that created the dialog.
#pragma once

#include <orv/platform/Types.h>

#include <string>

// The class of the dialog's window.
constexpr const char* PROGRESS_DLG_CLASS = "OVVelloraIOB-ProgressDlg";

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

    // Called by Create with every new dialog, to give it a view. A program without a user
    // interface (and the tests of the logic) sets none: its dialogs work unseen.
    using FnShowDialog = void (*)(CProgressDlg& dlg) noexcept;
    static void SetShowFunction(FnShowDialog pfnShow);

    // Creates the dialog and its window; nullptr when the window cannot be created. in_hMainWnd:
    // the broker's main window, which a cancel is posted to (WM_IOB_CANCEL_SESSION).
    static CProgressDlg* Create(HWND in_hMainWnd) noexcept;

    CProgressDlg(const CProgressDlg&) = delete;
    CProgressDlg& operator=(const CProgressDlg&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }

    void SetWindowText(const char* in_pszText);
    // Static 1000 or 1001; other controls have no text.
    void SetDlgItemText(int in_nID, const char* in_pszText);
    // The bar's new position, taken into 0 to 100; answers the position before (as PBM_SETPOS).
    int SetPos(int in_iPos);

    const std::string& Caption() const { return m_strCaption; }
    const std::string& DlgItemText(int in_nID) const;
    int Pos() const { return m_iPos; }

    // The view that shows the dialog; nullptr: none.
    void SetView(IView* pView) { m_pView = pView; }

private:
    explicit CProgressDlg(HWND in_hMainWnd) : m_hMainWnd(in_hMainWnd) {}
    ~CProgressDlg() = default;

    static LRESULT WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept;
    void OnCancelSession();
    void PostNcDestroy();
    void Changed() const;

    HWND m_hWnd = 0;
    const HWND m_hMainWnd;
    IView* m_pView = nullptr;                      // not owned
    std::string m_strCaption = "Receiving ...";   // the template's caption
    std::string m_strDocument;                     // static 1000
    std::string m_strDestination;                  // static 1001
    int m_iPos = 0;                                // bar 1003, 0 to 100
};
