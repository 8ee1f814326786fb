// The view of the "Communication Initialization Error" dialog (CommInitErr.h): which port cannot
// be opened, the probable causes, what each button does; OK, Cancel, Help. Shown modally; it comes
// by itself, so it leaves the keyboard with the window the user types in and is answered with the
// mouse:
//
//     CCommInitErr dlg(0, portInfo.eCurrentState);
//     if (CCommInitErrView(dlg).exec() == IDCANCEL)   // Cancel or the close button
//         ...open the configuration utility
#pragma once

#include "broker/views/BrokerDialogView.h"

class CCommInitErr;

class CCommInitErrView : public CBrokerDialogView {
public:
    // Initialises the dialog. It must outlive the view.
    explicit CCommInitErrView(CCommInitErr& dlg);
};
