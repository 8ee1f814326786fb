// The view of the utility's sheet (KPCUtilDlg.h): the sheet's dialog with the pages' views, the
// window other programs find and post to (class KUTIL_SHEET_CLASS), and in place of the window's
// system menu, which no window system lets a program extend, a button left of the sheet's buttons
// that opens the same commands, beside the sheet's bitmap. Shown modally:
//
//     CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
//     CKPCUtilDlgView view(dlg);
//     view.exec();   // the broker has been told when this returns
#pragma once

#include <orv/ui/SheetView.h>

class CKPCUtilDlg;
class QMenu;

class CKPCUtilDlgView : public COrvSheetView {
public:
    // Makes the window and initialises the sheet. The sheet must outlive the view.
    explicit CKPCUtilDlgView(CKPCUtilDlg& dlg);
    ~CKPCUtilDlgView() override;   // ends the sheet's conversation with the broker if still open

    // The system menu, filled from the sheet each time it opens.
    QMenu* SystemMenu() const { return m_pMenu; }

    void done(int iResult) override;

private:
    void FillSystemMenu();

    CKPCUtilDlg& m_dlg;
    QMenu* m_pMenu;
    bool m_bEnded = false;   // the sheet has been told that it ended
};
