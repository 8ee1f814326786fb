/*
 * Builds the exit question's Qt dialog around a CUnprocessedDlg that holds every choice. The view
 * keeps no state of its own: each click is passed to the dialog object, and then all four controls
 * are redrawn from it. OK ends exec() with what OnOk answers, and the context help forwards the
 * control's id to OnHelp. The lambdas keep a reference to the dialog object, so it must outlive
 * the view.
 */
#include "assistant/UnprocessedDlgView.h"

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>

#include "assistant/AssistResource.h"
#include "assistant/UnprocessedDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int TEXT_WIDTH = 400;

} // namespace

CUnprocessedDlgView::CUnprocessedDlgView(CUnprocessedDlg& dlg) : CAssistDialogView(dlg.Parent())
{
    dlg.OnInitDialog();
    BeepWhenShown();   // the question beep
    setWindowTitle(AssistViewString(IDS_UNPROCESSED_CAPTION));
    QLabel* pText = MakeText(AssistViewString(IDS_UNPROCESSED_TEXT), TEXT_WIDTH);
    OrvUiSetId(pText, IDC_UNPROCESSED_TEXT);
    auto* pGroup = new QGroupBox(AssistViewString(IDS_UNPROCESSED_GROUP), this);
    OrvUiSetId(pGroup, IDC_UNPROCESSED_GROUP);
    auto* pKeep = new QRadioButton(AssistViewString(IDS_UNPROCESSED_KEEP), pGroup);
    OrvUiSetId(pKeep, IDC_UNPROCESSED_KEEP);
    auto* pAlwaysKeep = new QCheckBox(AssistViewString(IDS_UNPROCESSED_ALWAYS_KEEP), pGroup);
    OrvUiSetId(pAlwaysKeep, IDC_UNPROCESSED_ALWAYS_KEEP);
    auto* pDelete = new QRadioButton(AssistViewString(IDS_UNPROCESSED_DELETE), pGroup);
    OrvUiSetId(pDelete, IDC_UNPROCESSED_DELETE);
    auto* pGroupLayout = new QVBoxLayout(pGroup);
    pGroupLayout->addWidget(pKeep);
    pGroupLayout->addWidget(pAlwaysKeep);
    pGroupLayout->setAlignment(pAlwaysKeep, Qt::AlignLeft);
    pGroupLayout->addWidget(pDelete);
    // Indents the check box by 20 pixels so it sits under the Keep choice it belongs to.
    pAlwaysKeep->setContentsMargins(20, 0, 0, 0);   // under its choice

    // Every control is set from the dialog object, so its rules are kept in one place. With the
    // box checked, a click on Delete clears it in Choose, and this redraw then unchecks and
    // disables the box.
    const auto fnRedraw = [&dlg, pKeep, pDelete, pAlwaysKeep] {
        pKeep->setChecked(dlg.Choice() == CUnprocessedDlg::EChoice::Keep);
        pDelete->setChecked(dlg.Choice() == CUnprocessedDlg::EChoice::Delete);
        pAlwaysKeep->setEnabled(dlg.IsAlwaysKeepEnabled());
        pAlwaysKeep->setChecked(dlg.AlwaysKeep());
    };
    fnRedraw();
    // setChecked does not emit clicked, so the redraw inside these handlers does not set them off
    // again.
    connect(pKeep, &QRadioButton::clicked, this, [&dlg, fnRedraw] {
        dlg.Choose(CUnprocessedDlg::EChoice::Keep);
        fnRedraw();
    });
    connect(pDelete, &QRadioButton::clicked, this, [&dlg, fnRedraw] {
        dlg.Choose(CUnprocessedDlg::EChoice::Delete);
        fnRedraw();
    });
    connect(pAlwaysKeep, &QCheckBox::clicked, this, [&dlg, fnRedraw](bool bChecked) {
        dlg.SetAlwaysKeep(bChecked);
        fnRedraw();
    });

    QPushButton* pOk = MakeButton(IDOK, IDS_BUTTON_OK, false);
    connect(pOk, &QPushButton::clicked, this, [this, &dlg] { done(dlg.OnOk()); });
    auto* pGrid = new QGridLayout;
    pGrid->setHorizontalSpacing(16);
    pGrid->addWidget(MakeIcon(QStyle::SP_MessageBoxWarning, IDC_UNPROCESSED_ICON), 0, 0, 2, 1);
    pGrid->addWidget(pText, 0, 1);
    pGrid->addWidget(pGroup, 1, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addLayout(MakeButtonRow({pOk, MakeButton(IDCANCEL, IDS_BUTTON_CANCEL)}));
    SetContextHelp([&dlg](int iControlId) { dlg.OnHelp(iControlId); });
}
