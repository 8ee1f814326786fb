/*
 * Shared building blocks for the broker's modal dialogs. Each child widget is created with the
 * dialog as its parent, so Qt deletes it with the dialog. Every button made here, and reject(),
 * end the dialog through done() with an identifier, so exec() returns IDOK, IDCANCEL or the
 * button's own number rather than Qt's Accepted or Rejected. LayOutError uses the other helpers to
 * build a complete error dialog.
 */
#include "broker/BrokerDialogView.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>

#include "broker/BrokerIcons.h"
#include "broker/BrokerResource.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int ICON_SIZE = 32;
constexpr int ERROR_TEXT_WIDTH = 340;

} // namespace

QString BrokerViewString(UINT uId)
{
    // The text comes from whatever string table the current resource handle names, so it can come
    // from a language library's table as well as the program's own.
    return OrvUiLoadString(AfxGetResourceHandle(), uId);
}

CBrokerDialogView::CBrokerDialogView(HWND hParent) : QDialog(OrvUiWidget(hParent))
{
    // A dialog over a window of its program, without the "What's this?" button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

void CBrokerDialogView::reject()
{
    // This replaces QDialog::reject(), which would end with Rejected (0), so Escape and the close
    // button give exec() IDCANCEL.
    done(IDCANCEL);
}

void CBrokerDialogView::showEvent(QShowEvent* pEvent)
{
    QDialog::showEvent(pEvent);
    // std::exchange returns the old flag and sets it, so only the first show beeps; hiding the
    // dialog and showing it again stays silent.
    if (!std::exchange(m_bBeeped, true))
        QApplication::beep();   // the exclamation beep
}

QLabel* CBrokerDialogView::MakeIcon(UINT uIcon)
{
    auto* pIcon = new QLabel(this);
    pIcon->setPixmap(BrokerIcon(uIcon, ICON_SIZE));
    pIcon->setAlignment(Qt::AlignTop);
    return pIcon;
}

QLabel* CBrokerDialogView::MakeText(const QString& strText, int iMinWidth)
{
    auto* pText = new QLabel(strText, this);
    pText->setWordWrap(true);
    pText->setMinimumWidth(iMinWidth);
    return pText;
}

QPushButton* CBrokerDialogView::MakeButton(int iId, UINT uText, bool bEnds)
{
    auto* pButton = new QPushButton(BrokerViewString(uText), this);
    OrvUiSetId(pButton, iId);
    // If this stayed true, a focused button would become the default, so Enter could press
    // something other than OK.
    pButton->setAutoDefault(false);
    pButton->setDefault(iId == IDOK);   // Enter presses OK
    if (bEnds)
        connect(pButton, &QPushButton::clicked, this, [this, iId] { done(iId); });
    return pButton;
}

QHBoxLayout* CBrokerDialogView::MakeButtonRow(std::initializer_list<QPushButton*> apButtons)
{
    auto* pRow = new QHBoxLayout;
    // The stretch takes up the free space on the left, which pushes the buttons to the right edge.
    pRow->addStretch();
    for (QPushButton* pButton : apButtons)
        pRow->addWidget(pButton);
    return pRow;
}

QLabel* CBrokerDialogView::LayOutError(const QString& strText, const std::string& strCodeText)
{
    QLabel* pText = MakeText(strText, ERROR_TEXT_WIDTH);
    QLabel* pCode = MakeText(QString::fromStdString(strCodeText), ERROR_TEXT_WIDTH);
    OrvUiSetId(pCode, IDC_ERROR_CODE);
    auto* pGrid = new QGridLayout;
    pGrid->setHorizontalSpacing(16);
    pGrid->setVerticalSpacing(12);
    // The icon spans both rows of column 0, so the message and the code line stack beside it.
    pGrid->addWidget(MakeIcon(IDI_PORT_ERROR), 0, 0, 2, 1);
    pGrid->addWidget(pText, 0, 1);
    pGrid->addWidget(pCode, 1, 1);
    // Passing this makes the layout the dialog's own layout, so LayOutError suits a dialog that
    // has no layout yet.
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addLayout(MakeButtonRow({MakeButton(IDOK, IDS_BUTTON_OK)}));
    return pText;
}
