// The view of the progress dialog (ProgressDlg.h): a busy animation, the document line, the
// destination line, the bar and Cancel, redrawn after every change the upload session makes.
// Cancel, Escape and the window's close button all send the dialog's window the command IDCANCEL,
// as the Cancel button of its template does. The view goes with the dialog.
//
// A program with a user interface shows every progress dialog once, at start-up:
//
//     CProgressDlg::SetShowFunction(&CProgressDlgView::Show);
#pragma once

#include "broker/ProgressDlg.h"

#include <QDialog>

class CProgressAnimation;
class QLabel;
class QProgressBar;

class CProgressDlgView : public QDialog, public CProgressDlg::IView {
public:
    // A view of the dialog, shown at (40, 40) in front of the other windows.
    static void Show(CProgressDlg& dlg) noexcept;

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
