/*
 * Lays out the about box. The dialog's logic runs first so that its version text is ready. Then
 * the 48-pixel program icon and that text sit side by side in a grid, above a row with a single OK
 * button.
 */
#include "assistant/AboutDlgView.h"

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>

#include "assistant/AboutDlg.h"
#include "assistant/AssistResource.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int ICON_SIZE = 48;
constexpr int TEXT_WIDTH = 280;

} // namespace

CAboutDlgView::CAboutDlgView(CAboutDlg& dlg) : CAssistDialogView(dlg.Parent())
{
    // This must run before VersionText is read below, or the label would get an empty text.
    dlg.OnInitDialog();
    setWindowTitle(AssistViewString(IDS_ABOUT_CAPTION));
    auto* pIcon = new QLabel(this);
    OrvUiSetId(pIcon, IDC_ABOUT_ICON);
    pIcon->setPixmap(AssistProgramIcon(ICON_SIZE));
    // Top alignment keeps the icon level with the first line of the text beside it.
    pIcon->setAlignment(Qt::AlignTop);
    QLabel* pVersion = MakeText(AssistViewText(dlg.VersionText()), TEXT_WIDTH);
    OrvUiSetId(pVersion, IDC_ABOUT_VERSION);

    auto* pGrid = new QGridLayout;
    pGrid->setHorizontalSpacing(16);
    pGrid->addWidget(pIcon, 0, 0);
    pGrid->addWidget(pVersion, 0, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addLayout(MakeButtonRow({MakeButton(IDOK, IDS_BUTTON_OK)}));
}
