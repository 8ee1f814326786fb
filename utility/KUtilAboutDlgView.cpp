/*
 * Builds the About box's widgets with the icon on the left and the text, version and notice
 * stacked to its right, then OK below.
 */
#include "utility/KUtilAboutDlgView.h"

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>

#include "utility/KUtilAboutDlg.h"
#include "utility/KUtilIcons.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilViewText.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int TEXT_WIDTH = 320;
constexpr int ICON_SIZE = 32;

} // namespace

CKUtilAboutDlgView::CKUtilAboutDlgView(CKUtilAboutDlg& dlg) : COrvDialogView(dlg.Parent())
{
    // Runs first so that Version() is already filled when its label is made.
    dlg.OnInitDialog();
    setWindowTitle(KUtilViewString(IDS_ABOUT_CAPTION));

    auto* pIcon = new QLabel(this);
    OrvUiSetId(pIcon, IDC_ABOUT_ICON);
    pIcon->setPixmap(KUtilIcon(IDI_KUTIL, ICON_SIZE));
    QLabel* pText = MakeText(KUtilViewString(IDS_ABOUT_TEXT), TEXT_WIDTH);
    OrvUiSetId(pText, IDC_ABOUT_TEXT);
    QLabel* pVersion = MakeText(QString::fromStdString(dlg.Version()), TEXT_WIDTH);
    OrvUiSetId(pVersion, IDC_ABOUT_VERSION);
    QLabel* pNotice = MakeText(KUtilViewString(IDS_ABOUT_NOTICE), TEXT_WIDTH);
    OrvUiSetId(pNotice, IDC_ABOUT_NOTICE);

    auto* pGrid = new QGridLayout;
    pGrid->setHorizontalSpacing(16);
    // The icon spans all three text rows and sits at their top.
    pGrid->addWidget(pIcon, 0, 0, 3, 1, Qt::AlignTop);
    pGrid->addWidget(pText, 0, 1);
    pGrid->addWidget(pVersion, 1, 1);
    pGrid->addWidget(pNotice, 2, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addLayout(MakeButtonRow({MakeButton(IDOK, KUtilViewString(IDS_BUTTON_OK))}));
    // dlg is captured by reference, so the box must outlive the view.
    SetContextHelp([&dlg](int iControlId) { dlg.OnHelp(iControlId); });
}
