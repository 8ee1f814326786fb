/*
 * Builds the warning's window around a CMultiPageWarnDlg. It fills the dialog's text first, then
 * lays out the icon, text, check box and buttons. The check box's state is copied into the dialog
 * each time it changes, so OK can act on it before closing.
 */
#include "assistant/MultiPageWarnDlgView.h"

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>

#include "assistant/AssistResource.h"
#include "assistant/MultiPageWarnDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int TEXT_WIDTH = 400;

} // namespace

CMultiPageWarnDlgView::CMultiPageWarnDlgView(CMultiPageWarnDlg& dlg) : CAssistDialogView(dlg.Parent())
{
    // This must come before the text is read for the label, because OnInitDialog is what sets it.
    dlg.OnInitDialog();
    BeepWhenShown();   // the question beep
    setWindowTitle(AssistViewString(IDS_MULTI_PAGE_CAPTION));
    QLabel* pText = MakeText(AssistViewText(dlg.Text()), TEXT_WIDTH);
    OrvUiSetId(pText, IDC_MULTI_PAGE_TEXT);
    auto* pDontShow = new QCheckBox(AssistViewString(IDS_MULTI_PAGE_DONT_SHOW), this);
    OrvUiSetId(pDontShow, IDC_MULTI_PAGE_DONT_SHOW);
    pDontShow->setChecked(dlg.DontShowAgain());
    connect(pDontShow, &QCheckBox::toggled, this, [&dlg](bool bChecked) { dlg.SetDontShowAgain(bChecked); });
    QPushButton* pOk = MakeButton(IDOK, IDS_BUTTON_OK, false);
    // The setting is written before done(IDOK) closes the view; only OK calls OnOk here.
    connect(pOk, &QPushButton::clicked, this, [this, &dlg] {
        dlg.OnOk();
        done(IDOK);
    });

    auto* pGrid = new QGridLayout;
    pGrid->setHorizontalSpacing(16);
    pGrid->setVerticalSpacing(12);
    // The icon spans both grid rows, beside the text and the check box.
    pGrid->addWidget(MakeIcon(QStyle::SP_MessageBoxInformation, IDC_MULTI_PAGE_ICON), 0, 0, 2, 1);
    pGrid->addWidget(pText, 0, 1);
    pGrid->addWidget(pDontShow, 1, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addLayout(MakeButtonRow({pOk, MakeButton(IDCANCEL, IDS_BUTTON_CANCEL)}));
}
