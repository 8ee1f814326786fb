/*
 * Gives the broker's dialog views 32-pixel icons drawn by BrokerIcon, buttons whose texts come
 * from the broker's string table, and a ready-made error layout. LayOutError fills the view with a
 * grid of icon, text and code line above an OK row, and answers the text label for the caller to
 * fill.
 */
#include "broker/views/BrokerDialogView.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>

#include "broker/BrokerResource.h"
#include "broker/views/BrokerIcons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// BrokerIcon draws on a grid of 32, so this size draws it unscaled.
constexpr int ICON_SIZE = 32;
constexpr int ERROR_TEXT_WIDTH = 340;

} // namespace

QString BrokerViewString(UINT uId)
{
    return OrvUiLoadString(AfxGetResourceHandle(), uId);
}

CBrokerDialogView::CBrokerDialogView(HWND hParent) : COrvDialogView(hParent)
{
    BeepWhenShown();   // the exclamation beep
}

QLabel* CBrokerDialogView::MakeIcon(UINT uIcon)
{
    auto* pIcon = new QLabel(this);
    pIcon->setPixmap(BrokerIcon(uIcon, ICON_SIZE));
    pIcon->setAlignment(Qt::AlignTop);
    return pIcon;
}

QPushButton* CBrokerDialogView::MakeButton(int iId, UINT uText, bool bEnds)
{
    // Goes on to the base's QString overload, made visible by the using declaration.
    return MakeButton(iId, BrokerViewString(uText), bEnds);
}

QLabel* CBrokerDialogView::LayOutError(const QString& strText, const std::string& strCodeText)
{
    QLabel* pText = MakeText(strText, ERROR_TEXT_WIDTH);
    QLabel* pCode = MakeText(QString::fromStdString(strCodeText), ERROR_TEXT_WIDTH);
    // A subclass finds the code label again by this identifier, as CConnTerminatedDlgView does
    // with OrvUiControl.
    OrvUiSetId(pCode, IDC_ERROR_CODE);
    auto* pGrid = new QGridLayout;
    pGrid->setHorizontalSpacing(16);
    pGrid->setVerticalSpacing(12);
    // The icon spans rows 0 and 1, so it stands beside both the text and the code.
    pGrid->addWidget(MakeIcon(IDI_PORT_ERROR), 0, 0, 2, 1);
    pGrid->addWidget(pText, 0, 1);
    pGrid->addWidget(pCode, 1, 1);
    // Built with this as parent, it becomes the view's own layout, so the view must not have one
    // yet.
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addLayout(MakeButtonRow({MakeButton(IDOK, IDS_BUTTON_OK)}));
    return pText;
}
