// The view of the unprocessed-documents question (UnprocessedDlg.h): the exclamation icon and the
// text, the two choices and the check box, OK and Cancel; the question beep and context help.
// exec() answers UNPROCESSED_KEEP, UNPROCESSED_DELETE or IDCANCEL.
//
//     CUnprocessedDlg dlg(hMainWnd);
//     const int iAnswer = CUnprocessedDlgView(dlg).exec();
#pragma once

#include "assistant/AssistDialogView.h"

class CUnprocessedDlg;

class CUnprocessedDlgView : public CAssistDialogView {
public:
    // Initialises the dialog. It must outlive the view.
    explicit CUnprocessedDlgView(CUnprocessedDlg& dlg);
};
