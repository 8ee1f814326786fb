// The view of the document information dialog (DocInfoDlg.h): the document's number in the list,
// the day it was received in the user's long date format (QLocale's, the date as stored when it
// cannot be read), its number of pages, OK; context help.
//
//     CDocInfoDlg dlg(hMainWnd, doc.DateStored(), doc.PageCount(), iCount, iPosition);
//     CDocInfoDlgView(dlg).exec();
#pragma once

#include "assistant/AssistDialogView.h"

class CDocInfoDlg;

class CDocInfoDlgView : public CAssistDialogView {
public:
    // Initialises the dialog. It must outlive the view.
    explicit CDocInfoDlgView(CDocInfoDlg& dlg);
};
