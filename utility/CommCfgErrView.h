// The view of "Port Configuration Error" (CommCfgErr.h): which port cannot be used, its probable
// causes, what each button does; OK, Cancel, Help. exec() answers IDOK or IDCANCEL (Cancel,
// Escape, the window's close button); Help leaves the dialog open.
#pragma once

#include <orv/ui/DialogView.h>

class CCommCfgErr;

class CCommCfgErrView : public COrvDialogView {
public:
    // Initialises the dialog, which must outlive the view.
    explicit CCommCfgErrView(CCommCfgErr& dlg);
};
