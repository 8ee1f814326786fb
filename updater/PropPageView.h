// The view of the updater's wizard page (PropPage.h): the wizard's picture, the step text, the
// port label and combo box, the outcome's icon and text; and the wizard sheet's dialog around it.
// The page decides; the view shows and hands over the port the user picks.
#pragma once

#include <orv/ui/SheetView.h>

#include <QWidget>

#include <memory>

class CKUpdateDlg;
class CPropPage;
class QComboBox;
class QLabel;

class CPropPageView : public QWidget {
public:
    CPropPageView(CPropPage& page, QWidget* pParent);
    ~CPropPageView() override;

private:
    void Redraw();

    CPropPage& m_page;
    QLabel* m_pStepText;
    QLabel* m_pPortLabel;
    QComboBox* m_pPorts;
    QLabel* m_pOutcomeIcon;
    QLabel* m_pOutcomeText;
    bool m_bBeeped = false;
};

// The sheet's dialog with the page's view and the buttons' texts from the updater's string table.
std::unique_ptr<COrvSheetView> KUpdateDlgView(CKUpdateDlg& dlg);
