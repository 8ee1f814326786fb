// The view of the "Connection Terminated" dialog (ConnTerminatedDlg.h): why the connection ended,
// the code, OK. Shown modally over the main window:
//
//     CConnTerminatedDlg dlg(hMainWnd, hr);   // new sessions are declined while it exists
//     CConnTerminatedDlgView(dlg).exec();     // IDOK, or IDCANCEL for Escape
#pragma once

#include "broker/BrokerDialogView.h"

class CConnTerminatedDlg;

class CConnTerminatedDlgView : public CBrokerDialogView {
public:
    // Initialises the dialog. It must outlive the view.
    explicit CConnTerminatedDlgView(CConnTerminatedDlg& dlg);
};
