// The view of the "Unrecoverable Error" dialog (UnrecoverableErrDlg.h): the fixed text, the code,
// OK. Shown modally; it comes by itself, so it leaves the keyboard with the window the user types
// in:
//
//     CUnrecoverableErrDlg dlg(hMainWnd, hr);
//     CUnrecoverableErrDlgView(dlg).exec();   // IDOK, or IDCANCEL for the close button
#pragma once

#include "broker/views/BrokerDialogView.h"

class CUnrecoverableErrDlg;

class CUnrecoverableErrDlgView : public CBrokerDialogView {
public:
    // Initialises the dialog. It must outlive the view.
    explicit CUnrecoverableErrDlgView(CUnrecoverableErrDlg& dlg);
};
