// The view of the assistant's main dialog (KAssistDlg.h): the frame with the shown document's
// thumbnail, the outlines of its further pages and the multi-page marker over a background
// pattern, the scroll bar along the frame's bottom, the position indicator over it for a moment,
// the buttons Save to, Info, Delete and Close, and a button with the window's menu (About,
// Refresh) in place of the system menu, which a Qt program cannot reach. A long read of the queue
// shows its progress over the frame.
//
// Its window is the dialog's window of the layer, of the class by which the store action and a
// second start find it (common/StfaWindow.h); its messages go to the dialog first, then to
// OrvUiDefWindowProc (WM_CLOSE, and WM_ACTIVATE from SetForegroundWindow). Close, the window's
// close button and Escape run the dialog's exit routine, which may keep the dialog open.
//
//     CKAssistDlg dlg(dialogs, bViewMostRecent);
//     CKAssistDlgView view(dlg);
//     view.show();   // runs until finished(): the program's main window, not a modal one
#pragma once

#include "assistant/AssistDialogView.h"

#include <QTimer>

class CKAssistDlg;
class CThumbFrame;
struct POINT;
class QPushButton;

class CKAssistDlgView : public CAssistDialogView {
public:
    // Gives the dialog its window and initialises it. The dialog must outlive the view.
    explicit CKAssistDlgView(CKAssistDlg& dlg);
    ~CKAssistDlgView() override;

    void reject() override;

    // A read of the queue shows its progress once it has lasted this long (250 ms); shorter reads
    // show none.
    void SetProgressDelayMs(int iDelayMs) { m_progressDelay.setInterval(iDelayMs); }

    // The frame's area in which the thumbnail is drawn (the frame less the scroll bar), in the
    // frame widget's coordinates.
    QRect FrameArea() const;

private:
    // Opens the window where the exit left it (its client area's top-left corner), on a screen.
    void Place(POINT ptSaved);
    void Redraw();
    void OnScrollAction(int iAction);

    CKAssistDlg& m_dlg;
    CThumbFrame* m_pFrame;
    QPushButton* m_pSaveTo;
    QPushButton* m_pInfo;
    QPushButton* m_pDelete;
    QPushButton* m_pClose;
    QTimer m_progressDelay;   // a short read shows no progress
};
