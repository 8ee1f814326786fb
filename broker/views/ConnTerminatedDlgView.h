// The view of the "Connection Terminated" dialog (ConnTerminatedDlg.h): why the connection ended,
// the code, OK. The main window shows it without waiting for the user, one at a time: a later
// failure while it is up shows its reason in the same view. It comes by itself, so it leaves the
// keyboard with the window the user types in; OK and the close button end it.
//
//     auto pDlg = std::make_unique<CConnTerminatedDlg>(hMainWnd, hr);   // sessions declined meanwhile
//     auto* pView = new CConnTerminatedDlgView(*pDlg);
//     pView->show();   // finished(): the user closed it
#pragma once

#include "broker/views/BrokerDialogView.h"

class CConnTerminatedDlg;

class CConnTerminatedDlgView : public CBrokerDialogView {
public:
    // Initialises the dialog and shows its reason.
    explicit CConnTerminatedDlgView(CConnTerminatedDlg& dlg);

    // Initialises another dialog of the same owner and shows its reason instead.
    void Show(CConnTerminatedDlg& dlg);

private:
    QLabel* m_pMessage;
    QLabel* m_pCode;
};
