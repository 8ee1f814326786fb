/*
 * Builds the information dialog's window. It runs OnInitDialog first, lays out three label/value
 * rows, a sunken rule and OK, and routes context help back to the dialog.
 */
#include "assistant/DocInfoDlgView.h"

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>

#include "assistant/AssistResource.h"
#include "assistant/DocInfoDlg.h"

#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace {

// Shows the stored text both when ParseDate failed and when its numbers name no day: "2024:02:30
// ..." gives February 30, which QDate rejects.
QString DateText(const CDocInfoDlg& dlg)
{
    if (dlg.HasDate()) {
        const QDate date(dlg.Date().iYear, dlg.Date().iMonth, dlg.Date().iDay);
        if (date.isValid())
            return QLocale().toString(date, QLocale::LongFormat);
    }
    return QString::fromStdString(dlg.DateStored());
}

} // namespace

CDocInfoDlgView::CDocInfoDlgView(CDocInfoDlg& dlg) : CAssistDialogView(dlg.Parent())
{
    // Must come first, because the rows below read the texts it fills.
    dlg.OnInitDialog();
    setWindowTitle(AssistViewString(IDS_INFO_CAPTION));
    struct Row {
        int iLabelId;
        UINT uLabel;
        int iValueId;
        QString strValue;
    };
    const Row aRows[] = {
        {IDC_INFO_NUMBER_LABEL, IDS_INFO_NUMBER, IDC_INFO_POSITION, QString::fromStdString(dlg.PositionText())},
        {IDC_INFO_DATE_LABEL, IDS_INFO_DATE, IDC_INFO_DATE, DateText(dlg)},
        {IDC_INFO_PAGES_LABEL, IDS_INFO_PAGES, IDC_INFO_PAGES, QString::fromStdString(dlg.PagesText())},
    };
    auto* pGrid = new QGridLayout;
    pGrid->setHorizontalSpacing(16);
    for (const Row& row : aRows) {
        auto* pLabel = new QLabel(AssistViewString(row.uLabel), this);
        OrvUiSetId(pLabel, row.iLabelId);
        auto* pValue = new QLabel(row.strValue, this);
        OrvUiSetId(pValue, row.iValueId);
        // Lets the user select and copy a value.
        pValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
        const int iRow = pGrid->rowCount();
        pGrid->addWidget(pLabel, iRow, 0);
        pGrid->addWidget(pValue, iRow, 1);
    }
    // Only the value column takes extra width.
    pGrid->setColumnStretch(1, 1);
    auto* pRule = new QFrame(this);
    OrvUiSetId(pRule, IDC_INFO_RULE);
    pRule->setFrameShape(QFrame::HLine);
    pRule->setFrameShadow(QFrame::Sunken);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addWidget(pRule);
    pLayout->addLayout(MakeButtonRow({MakeButton(IDOK, IDS_BUTTON_OK)}));
    // The lambda holds dlg by reference; this is why the dialog must outlive the view.
    SetContextHelp([&dlg](int iControlId) { dlg.OnHelp(iControlId); });
}
