// The view of the saving progress dialog (SavingDlg.h): "Saving ..." and the bar, without a title
// bar, centred on a point of the screen; it ends itself once the bar has filled and paused.
//
//     CSavingDlg dlg(hMainWnd);
//     CSavingDlgView(dlg, ptIndicatorCentre).exec();
#pragma once

#include "assistant/AssistDialogView.h"

class CSavingDlg;
class QProgressBar;
class QTimer;

class CSavingDlgView : public CAssistDialogView {
public:
    // Initialises the dialog and starts its timer. It must outlive the view.
    CSavingDlgView(CSavingDlg& dlg, QPoint ptCentre);

    // Ends only by itself.
    void reject() override {}

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    void OnTimer();

    CSavingDlg& m_dlg;
    const QPoint m_ptCentre;
    QProgressBar* m_pBar;
    QTimer* m_pTimer;
};
