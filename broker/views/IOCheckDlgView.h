// The view of the port status dialog (IOCheckDlg.h): the tree of ports (control 1009) and Close.
// Modeless; Close, Escape and the window's close button destroy it, and the view deletes itself
// with its dialog, which unloads the port checker. Opened by the main window's command:
//
//     HWND hDlg = CIOCheckDlgView::Open();   // IsWindow(hDlg) while it is up
#pragma once

#include <orv/platform/Types.h>
#include <orv/ui/DialogView.h>

#include "broker/dialogs/IOCheckDlg.h"

class CIOCheckDlgView : public COrvDialogView {
public:
    // A new dialog, shown without a parent; its window.
    static HWND Open();

    // Fills the tree from the port checker.
    CIOCheckDlgView();

private:
    CIOCheckDlg m_dlg;
};
