/*
 * Gives dialogs Win32 behaviour on Qt. F1 and context requests are mapped to the identifier of the
 * control they concern and handed to a help function. A window can be made to leave the keyboard
 * focus where it is. COrvDialogView is the base for dialogs that end with Win32 answers (IDOK,
 * IDCANCEL). It makes its texts, read-only lists, buttons and button rows as children, with
 * identifiers that the text loader and the help filter both read.
 */
#include <orv/ui/DialogView.h>

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace {

// Watches the dialog's own events, to which the key presses and context requests that its
// controls leave come.
class CContextHelpFilter : public QObject {
public:
    // Parented to the dialog, the filter is deleted with it.
    CContextHelpFilter(QWidget* pDialog, std::function<void(int)> fnHelp)
        : QObject(pDialog), m_pDialog(pDialog), m_fnHelp(std::move(fnHelp))
    {
    }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        // Only the dialog's own events are handled, and only F1 and context requests are consumed.
        if (pWatched != m_pDialog)
            return false;
        if (pEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_F1) {
            // F1 asks about the focused control; a context request asks about the control under
            // the pointer, whose position is relative to the dialog, and childAt may give null
            // there.
            Help(m_pDialog->focusWidget());
            return true;
        }
        if (pEvent->type() == QEvent::ContextMenu) {
            Help(m_pDialog->childAt(static_cast<QContextMenuEvent*>(pEvent)->pos()));
            return true;
        }
        return false;
    }

private:
    // The control's identifier is the objectName of the control or of the nearest container that
    // has one.
    void Help(const QWidget* pControl) const
    {
        // Walks up from the control and stops at the dialog. Example: an unnamed edit field inside
        // a group box named "1020" gives 1020; with no numeric name on the way, help gets 0.
        for (; pControl != nullptr && pControl != m_pDialog; pControl = pControl->parentWidget()) {
            bool bNumber = false;
            const int iId = pControl->objectName().toInt(&bNumber);
            if (bNumber) {
                m_fnHelp(iId);
                return;
            }
        }
        m_fnHelp(0);
    }

    QWidget* const m_pDialog;
    const std::function<void(int)> m_fnHelp;
};

} // namespace

void OrvUiSetContextHelp(QWidget* pDialog, std::function<void(int iControlId)> fnHelp)
{
    // The filter has the dialog as its parent, so no one else has to free it.
    pDialog->installEventFilter(new CContextHelpFilter(pDialog, std::move(fnHelp)));
}

void OrvUiLeaveTheKeyboard(QWidget* pWindow)
{
    // The window shows without becoming active and never takes focus, so typing goes on to the
    // window that had it.
    pWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    pWindow->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
}

// OrvUiWidget gives null for a handle of another process or 0, and the dialog is then top-level.
COrvDialogView::COrvDialogView(HWND hParent) : QDialog(OrvUiWidget(hParent))
{
    // CustomizeWindowHint leaves only the title and the close button: no help, minimise or
    // maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

void COrvDialogView::reject()
{
    // Escape and the close button answer IDCANCEL instead of QDialog's Rejected (0).
    done(IDCANCEL);
}

void COrvDialogView::showEvent(QShowEvent* pEvent)
{
    QDialog::showEvent(pEvent);
    // The beep is one-shot: the flag is cleared at the first showing after it was set.
    if (std::exchange(m_bBeep, false))
        QApplication::beep();
}

QLabel* COrvDialogView::MakeText(const QString& strText, int iMinWidth)
{
    auto* pText = new QLabel(strText, this);
    pText->setWordWrap(true);
    pText->setMinimumWidth(iMinWidth);
    // A dialog made wider (for its title) gives the room to its texts, not to the icon beside them.
    QSizePolicy policy = pText->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    pText->setSizePolicy(policy);
    return pText;
}

QListWidget* COrvDialogView::MakeReadOnlyList(int iId, const std::vector<std::string>& astrItems, int nRows)
{
    auto* pList = new QListWidget(this);
    OrvUiSetId(pList, iId);
    for (const std::string& strItem : astrItems)
        pList->addItem(QString::fromStdString(strItem));
    // The font height is the floor, which also covers an empty list, where row 0 has no size.
    // Example: 3 rows of 16 pixels and a 1-pixel frame give 50.
    const int cyRow = std::max(pList->sizeHintForRow(0), pList->fontMetrics().height());
    pList->setFixedHeight(cyRow * nRows + 2 * pList->frameWidth());
    int cxWidest = 0;
    for (int i = 0; i < pList->count(); ++i)
        cxWidest = std::max(cxWidest, pList->sizeHintForIndex(pList->model()->index(i, 0)).width());
    pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pList->setMinimumWidth(cxWidest + 2 * pList->frameWidth());
    // Neither selection nor focus: the list is only for reading.
    pList->setSelectionMode(QAbstractItemView::NoSelection);
    pList->setFocusPolicy(Qt::NoFocus);
    return pList;
}

QPushButton* COrvDialogView::MakeButton(int iId, const QString& strText, bool bEnds)
{
    auto* pButton = new QPushButton(strText, this);
    OrvUiSetId(pButton, iId);
    // With autoDefault off, only the OK button becomes the default, and Enter presses it.
    pButton->setAutoDefault(false);
    pButton->setDefault(iId == IDOK);
    // A button that ends the dialog returns its identifier from exec(); any other button's click
    // is for the caller to connect.
    if (bEnds)
        connect(pButton, &QPushButton::clicked, this, [this, iId] { done(iId); });
    return pButton;
}

QHBoxLayout* COrvDialogView::MakeButtonRow(std::initializer_list<QPushButton*> apButtons)
{
    auto* pRow = new QHBoxLayout;
    // The leading stretch pushes the buttons to the right.
    pRow->addStretch();
    for (QPushButton* pButton : apButtons)
        pRow->addWidget(pButton);
    return pRow;
}
