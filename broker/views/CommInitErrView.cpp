#include "broker/views/CommInitErrView.h"

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/DialogView.h>

#include "broker/BrokerResource.h"
#include "broker/dialogs/CommInitErr.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int TEXT_WIDTH = 400;
constexpr int CAUSE_ROWS = 4;   // the list's height, in entries

} // namespace

CCommInitErrView::CCommInitErrView(CCommInitErr& dlg) : CBrokerDialogView(dlg.Parent())
{
    dlg.OnInitDialog();
    // It comes by itself, at the broker's start as well: a word typed in the user's own window must
    // not go into it, nor a space or Return after it answer it unread.
    OrvUiLeaveTheKeyboard(this);
    setWindowTitle(BrokerViewString(IDS_COMM_INIT_CAPTION));

    QLabel* pIcon = MakeIcon(dlg.Icon());
    OrvUiSetId(pIcon, IDC_COMM_INIT_ICON);
    QLabel* pSentence = MakeText(QString::fromStdString(dlg.Sentence()), TEXT_WIDTH);
    OrvUiSetId(pSentence, IDC_COMM_INIT_SENTENCE);
    QListWidget* pCauses = MakeReadOnlyList(IDC_COMM_INIT_CAUSES, dlg.CauseTexts(), CAUSE_ROWS);

    auto* pGrid = new QGridLayout;
    pGrid->setHorizontalSpacing(16);
    pGrid->addWidget(pIcon, 0, 0, 2, 1);
    pGrid->addWidget(pSentence, 0, 1);
    pGrid->addWidget(MakeText(BrokerViewString(IDS_COMM_INIT_CAUSES), TEXT_WIDTH), 1, 1);
    pGrid->addWidget(pCauses, 2, 1);
    for (const UINT uText : {IDS_COMM_INIT_OK, IDS_COMM_INIT_CANCEL, IDS_COMM_INIT_HELP})
        pGrid->addWidget(MakeText(BrokerViewString(uText), TEXT_WIDTH), pGrid->rowCount(), 1);

    QPushButton* pHelp = MakeButton(IDC_COMM_INIT_HELP, IDS_BUTTON_HELP, false);
    connect(pHelp, &QPushButton::clicked, this, [&dlg] { dlg.OnHelp(); });
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addLayout(MakeButtonRow(
        {MakeButton(IDOK, IDS_BUTTON_OK), MakeButton(IDCANCEL, IDS_BUTTON_CANCEL), pHelp}));
}
