/*
 * Builds the error box window once OnInitDialog has filled its texts. The stop icon sits beside
 * the message and the code line, with OK below.
 */
#include "assistant/ErrorBoxView.h"

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>

#include "assistant/AssistResource.h"
#include "assistant/ErrorBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int TEXT_WIDTH = 340;

} // namespace

CErrorBoxView::CErrorBoxView(CErrorBox& box) : CAssistDialogView(box.Parent())
{
    box.OnInitDialog();
    BeepWhenShown();   // the stop beep
    setWindowTitle(AssistViewText(box.Caption()));
    // trimmed() drops the trailing \r\n that several of the table's texts end with, so no empty
    // line appears under the message.
    QLabel* pMessage = MakeText(AssistViewText(box.Message()).trimmed(), TEXT_WIDTH);
    OrvUiSetId(pMessage, IDC_ERROR_MESSAGE);
    QLabel* pCode = MakeText(AssistViewText(box.CodeText()), TEXT_WIDTH);
    OrvUiSetId(pCode, IDC_ERROR_CODE);
    auto* pGrid = new QGridLayout;
    pGrid->setHorizontalSpacing(16);
    pGrid->setVerticalSpacing(12);
    // The icon spans rows 0 and 1, so it stays beside both texts.
    pGrid->addWidget(MakeIcon(QStyle::SP_MessageBoxCritical, IDC_ERROR_ICON), 0, 0, 2, 1);
    pGrid->addWidget(pMessage, 0, 1);
    pGrid->addWidget(pCode, 1, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addLayout(MakeButtonRow({MakeButton(IDOK, IDS_BUTTON_OK)}));
}
