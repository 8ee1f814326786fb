#include "broker/views/BrokerDialogView.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>

#include "broker/BrokerResource.h"
#include "broker/views/BrokerIcons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

constexpr int ICON_SIZE = 32;
constexpr int ERROR_TEXT_WIDTH = 340;
// Title bars draw the title in bold, about the size of the programs' texts, between the window's
// icon and its buttons: room of some three lines' height on either side.
constexpr int TITLE_BAR_ROOM_LINES = 6;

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
    return MakeButton(iId, BrokerViewString(uText), bEnds);
}

QLabel* CBrokerDialogView::LayOutError(const QString& strText, const std::string& strCodeText)
{
    QLabel* pText = MakeText(strText, ERROR_TEXT_WIDTH);
    QLabel* pCode = MakeText(QString::fromStdString(strCodeText), ERROR_TEXT_WIDTH);
    OrvUiSetId(pCode, IDC_ERROR_CODE);
    auto* pGrid = new QGridLayout;
    pGrid->setHorizontalSpacing(16);
    pGrid->setVerticalSpacing(12);
    pGrid->addWidget(MakeIcon(IDI_PORT_ERROR), 0, 0, 2, 1);
    pGrid->addWidget(pText, 0, 1);
    pGrid->addWidget(pCode, 1, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addLayout(MakeButtonRow({MakeButton(IDOK, IDS_BUTTON_OK)}));
    return pText;
}

void CBrokerDialogView::FitTitle()
{
    QFont font = this->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const QMargins margins = layout()->contentsMargins();
    const int cxRoom = metrics.horizontalAdvance(windowTitle()) + TITLE_BAR_ROOM_LINES * metrics.height() -
                       margins.left() - margins.right();
    if (m_pTitleRoom == nullptr) {
        m_pTitleRoom = new QSpacerItem(0, 0);
        layout()->addItem(m_pTitleRoom);   // the layout owns it
    }
    m_pTitleRoom->changeSize(cxRoom, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout()->invalidate();
}
