// The view of the progress dialog (ProgressDlg.h): a busy animation, the document line, the
// destination line, the bar and Cancel, redrawn after every change the upload session reports.
// Cancel and the window's close button both send the dialog's window the command IDCANCEL, as the
// Cancel button of its template does. The view goes with the dialog.
//
// CProgressDlgs is what the main window shows the upload sessions' progress with: one dialog and
// its view per session, at (40, 40) above the other windows, yet never taking the keyboard from
// the window the user works in (under any window manager): it is cancelled with the mouse. Where
// no one sees the windows the dialogs work without views: nothing is drawn that no one sees.
#pragma once

#include "broker/upload/ProgressDlg.h"
#include "broker/upload/UploadProgress.h"

#include <QDialog>

class CProgressAnimation;
class QLabel;
class QProgressBar;

class CProgressDlgView : public QDialog, public CProgressDlg::IView {
public:
    explicit CProgressDlgView(CProgressDlg& dlg);
    ~CProgressDlgView() override;

    void OnDialogChanged() override;
    void OnDialogDestroyed() override;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void Cancel();

    CProgressDlg* m_pDlg;   // nullptr once the dialog is gone
    CProgressAnimation* m_pAnimation;
    QLabel* m_pDocument;
    QLabel* m_pDestination;
    QProgressBar* m_pBar;
};

enum class EProgressViews { Shown, None };

class CProgressDlgs final : public IUploadProgress {
public:
    // in_hMainWnd: the window the dialogs' Cancel goes to.
    CProgressDlgs(HWND in_hMainWnd, EProgressViews in_eViews) : m_hMainWnd(in_hMainWnd), m_eViews(in_eViews) {}
    // The dialog still up closes with its owner.
    ~CProgressDlgs();
    CProgressDlgs(const CProgressDlgs&) = delete;
    CProgressDlgs& operator=(const CProgressDlgs&) = delete;

    // One dialog at a time: a new one closes the one before.
    HWND OpenProgress(const UploadProgress& in_progress) override;
    void ShowProgress(HWND in_hDialog, const UploadProgress& in_progress) override;
    void CloseProgress(HWND in_hDialog) override;

private:
    // The dialog while its window exists, else nullptr.
    CProgressDlg* Dialog(HWND hDialog) const;

    const HWND m_hMainWnd;
    const EProgressViews m_eViews;
    CProgressDlg* m_pDlg = nullptr;   // not owned: it deletes itself with its window
    HWND m_hDlg = 0;                  // its window, tested before every use
};
