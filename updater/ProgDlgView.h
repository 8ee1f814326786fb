// The view of the updater's progress dialog (ProgDlg.h): the title, the two texts, the animation,
// the bar and Cancel, redrawn after every change of the dialog. Its window carries the dialog's
// messages (the worker's start and progress, the timers). Cancel, Escape and the window's close
// button all cancel; the view closes once the dialog has ended.
#pragma once

#include <orv/platform/Types.h>

#include <QDialog>

class CProgDlg;
class CUpdateAnimation;
class QLabel;
class QProgressBar;

class CProgDlgView : public QDialog {
public:
    // Shows the dialog modally and answers its final status (UpdateStatusFailed when its window
    // cannot be made).
    static DWORD Run(CProgDlg& dlg);

    explicit CProgDlgView(CProgDlg& dlg, QWidget* pParent = nullptr);
    ~CProgDlgView() override;

    // Gives the dialog its window and starts it.
    bool Start();

    void reject() override;

private:
    void Redraw();

    CProgDlg& m_dlg;
    QLabel* m_pText;
    QLabel* m_pVersion;
    CUpdateAnimation* m_pAnimation;
    QProgressBar* m_pBar;
};
