/*
 * Lays out the port configuration error dialog from a CCommCfgErr. An error icon sits beside the
 * sentence and a caption, with the read-only list of causes below them. One explanatory text
 * follows for each button, above the OK, Cancel and Help buttons. The constructor runs the
 * dialog's OnInitDialog first, so the sentence and causes exist before the widgets copy them.
 */
#include "utility/CommCfgErrView.h"

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>

#include "utility/CommCfgErr.h"
#include "utility/KUtilIcons.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilViewText.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int TEXT_WIDTH = 400;
constexpr int CAUSE_ROWS = 4;   // the list's height, in entries
constexpr int ICON_SIZE = 32;

} // namespace

CCommCfgErrView::CCommCfgErrView(CCommCfgErr& dlg) : COrvDialogView(dlg.Parent())
{
    dlg.OnInitDialog();
    setWindowTitle(KUtilViewString(IDS_COMM_CFG_ERR_CAPTION));

    auto* pIcon = new QLabel(this);
    pIcon->setPixmap(KUtilIcon(IDI_STATE_ERROR, ICON_SIZE));
    QLabel* pSentence = MakeText(QString::fromStdString(dlg.Sentence()), TEXT_WIDTH);
    OrvUiSetId(pSentence, IDC_CFG_ERR_SENTENCE);
    QListWidget* pCauses = MakeReadOnlyList(IDC_CFG_ERR_CAUSES, dlg.CauseTexts(), CAUSE_ROWS);

    auto* pGrid = new QGridLayout;
    pGrid->setHorizontalSpacing(16);
    // The icon spans the first two rows, beside the sentence and the causes caption.
    pGrid->addWidget(pIcon, 0, 0, 2, 1, Qt::AlignTop);
    pGrid->addWidget(pSentence, 0, 1);
    pGrid->addWidget(MakeText(KUtilViewString(IDS_CFG_ERR_CAUSES), TEXT_WIDTH), 1, 1);
    pGrid->addWidget(pCauses, 2, 1);
    // rowCount() grows with each widget added, so each button's text goes on its own new row below
    // the list.
    for (const UINT uText : {IDS_CFG_ERR_OK, IDS_CFG_ERR_CANCEL, IDS_CFG_ERR_HELP})
        pGrid->addWidget(MakeText(KUtilViewString(uText), TEXT_WIDTH), pGrid->rowCount(), 1);

    QPushButton* pHelp = MakeButton(IDC_CFG_ERR_HELP, KUtilViewString(IDS_BUTTON_HELP), false);
    // The dialog is captured by reference, so it must outlive the view; the Help handler does not
    // close the dialog.
    connect(pHelp, &QPushButton::clicked, this, [&dlg] { dlg.OnHelp(); });
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addLayout(MakeButtonRow({MakeButton(IDOK, KUtilViewString(IDS_BUTTON_OK)),
                                      MakeButton(IDCANCEL, KUtilViewString(IDS_BUTTON_CANCEL)), pHelp}));
    BeepWhenShown();
}
