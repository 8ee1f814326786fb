// The view of the "Unrecoverable Error" dialog (UnrecoverableErrDlg.h): the fixed text, the code,
// OK. Shown modally:
//
//     CUnrecoverableErrDlg dlg(hMainWnd, hr);
//     CUnrecoverableErrDlgView(dlg).exec();   // IDOK, or IDCANCEL for Escape
#pragma once

#include "broker/views/BrokerDialogView.h"

class CUnrecoverableErrDlg;

class CUnrecoverableErrDlgView : public CBrokerDialogView {
public:
    // Initialises the dialog. It must outlive the view.
    explicit CUnrecoverableErrDlgView(CUnrecoverableErrDlg& dlg);
};
