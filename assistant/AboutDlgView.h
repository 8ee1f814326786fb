// The view of the about box (AboutDlg.h): the program's icon beside the title and version, OK.
//
//     CAboutDlg dlg(hMainWnd);
//     CAboutDlgView(dlg).exec();
#pragma once

#include "assistant/AssistDialogView.h"

class CAboutDlg;

class CAboutDlgView : public CAssistDialogView {
public:
    // Initialises the dialog. It must outlive the view.
    explicit CAboutDlgView(CAboutDlg& dlg);
};
