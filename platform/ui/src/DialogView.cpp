#include <orv/ui/DialogView.h>

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <utility>

COrvDialogView::COrvDialogView(HWND hParent) : QDialog(OrvUiWidget(hParent))
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

void COrvDialogView::reject()
{
    done(IDCANCEL);
}

void COrvDialogView::showEvent(QShowEvent* pEvent)
{
    QDialog::showEvent(pEvent);
    if (std::exchange(m_bBeep, false))
        QApplication::beep();
}

void COrvDialogView::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_F1 && m_fnHelp) {
        Help(focusWidget());
        return;
    }
    QDialog::keyPressEvent(pEvent);
}

void COrvDialogView::contextMenuEvent(QContextMenuEvent* pEvent)
{
    if (!m_fnHelp) {
        QDialog::contextMenuEvent(pEvent);
        return;
    }
    Help(childAt(pEvent->pos()));
}

// The control's identifier is the objectName of the control or of the nearest container that has
// one (a label inside a group box asks for the group).
void COrvDialogView::Help(const QWidget* pControl)
{
    for (; pControl != nullptr && pControl != this; pControl = pControl->parentWidget()) {
        bool bNumber = false;
        const int iId = pControl->objectName().toInt(&bNumber);
        if (bNumber) {
            m_fnHelp(iId);
            return;
        }
    }
    m_fnHelp(0);
}

QLabel* COrvDialogView::MakeText(const QString& strText, int iMinWidth)
{
    auto* pText = new QLabel(strText, this);
    pText->setWordWrap(true);
    pText->setMinimumWidth(iMinWidth);
    return pText;
}

QPushButton* COrvDialogView::MakeButton(int iId, const QString& strText, bool bEnds)
{
    auto* pButton = new QPushButton(strText, this);
    OrvUiSetId(pButton, iId);
    pButton->setAutoDefault(false);
    pButton->setDefault(iId == IDOK);
    if (bEnds)
        connect(pButton, &QPushButton::clicked, this, [this, iId] { done(iId); });
    return pButton;
}

QHBoxLayout* COrvDialogView::MakeButtonRow(std::initializer_list<QPushButton*> apButtons)
{
    auto* pRow = new QHBoxLayout;
    pRow->addStretch();
    for (QPushButton* pButton : apButtons)
        pRow->addWidget(pButton);
    return pRow;
}
