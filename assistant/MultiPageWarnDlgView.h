// The view of the multi-page warning (MultiPageWarnDlg.h): the icon beside what a split does, the
// check box, OK and Cancel; the question beep. exec() answers IDOK or IDCANCEL.
//
//     CMultiPageWarnDlg dlg(hSaveDialog);
//     if (CMultiPageWarnDlgView(dlg).exec() == IDOK) ...
#pragma once

#include "assistant/AssistDialogView.h"

class CMultiPageWarnDlg;

class CMultiPageWarnDlgView : public CAssistDialogView {
public:
    // Initialises the dialog. It must outlive the view.
    explicit CMultiPageWarnDlgView(CMultiPageWarnDlg& dlg);
};
