// The view of the "Advanced Serial Options" dialog (AdvSerialDlg.h): the slider of the highest
// serial rate with its three labels, what each end means, and OK and Cancel. exec() answers IDOK
// or IDCANCEL (Cancel, Escape, the window's close button).
#pragma once

#include <orv/ui/DialogView.h>

class CAdvSerialDlg;

class CAdvSerialDlgView : public COrvDialogView {
public:
    // The dialog must outlive the view; hParent: the window it is shown over.
    CAdvSerialDlgView(CAdvSerialDlg& dlg, HWND hParent);
};
