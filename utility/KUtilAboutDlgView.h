// The view of the utility's About box (KUtilAboutDlg.h): the program's icon, its title, the product
// version, the notice line and OK. exec() answers IDOK or IDCANCEL (Escape, the window's close
// button).
#pragma once

#include <orv/ui/DialogView.h>

class CKUtilAboutDlg;

class CKUtilAboutDlgView : public COrvDialogView {
public:
    // Initialises the box, which must outlive the view.
    explicit CKUtilAboutDlgView(CKUtilAboutDlg& dlg);
};
