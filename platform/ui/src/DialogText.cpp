/*
 * Puts texts from the program's string table into a dialog's controls. A control is found by its
 * identifier, kept as decimal text in its objectName. The setter is chosen by the control's kind:
 * labels, buttons, group boxes and edit fields.
 */
#include <orv/ui/DialogText.h>

#include <orv/platform/StringTable.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The size of the stack buffer that LoadString writes into.
constexpr int CCH_STRING_MAX = 4096;   // longer than any text of a dialog

// False for any other kind of widget, which the caller counts as a text not set.
bool SetControlText(QWidget* pControl, const QString& strText)
{
    if (auto* pLabel = qobject_cast<QLabel*>(pControl))
        pLabel->setText(strText);
    else if (auto* pButton = qobject_cast<QAbstractButton*>(pControl))
        pButton->setText(strText);
    else if (auto* pGroup = qobject_cast<QGroupBox*>(pControl))
        pGroup->setTitle(strText);
    else if (auto* pLine = qobject_cast<QLineEdit*>(pControl))
        pLine->setText(strText);
    else if (auto* pPlain = qobject_cast<QPlainTextEdit*>(pControl))
        pPlain->setPlainText(strText);
    else if (auto* pEdit = qobject_cast<QTextEdit*>(pControl))
        pEdit->setPlainText(strText);
    else
        return false;
    return true;
}

} // namespace

void OrvUiSetId(QWidget* pControl, int iId)
{
    // The help filter in DialogView reads the number back from objectName with toInt.
    pControl->setObjectName(QString::number(iId));
}

QString OrvUiLoadString(HINSTANCE hInstance, UINT uId)
{
    char szText[CCH_STRING_MAX];
    // A missing string answers an empty QString. Windows line ends become Qt's, so "a\r\nb"
    // becomes "a\nb".
    if (LoadString(hInstance, uId, szText, sizeof szText) == 0)
        return {};
    return QString::fromUtf8(szText).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

bool OrvUiLoadTexts(QWidget* pDialog, HINSTANCE hInstance, std::span<const OrvUiText> aTexts)
{
    // One missing control, missing string or unsupported kind makes the answer false, but the
    // remaining entries are still set.
    bool bAll = true;
    for (const OrvUiText& text : aTexts) {
        QWidget* pControl = OrvUiControl(pDialog, text.iControlId);
        const QString strText = OrvUiLoadString(hInstance, text.uStringId);
        if (pControl == nullptr || strText.isEmpty() || !SetControlText(pControl, strText))
            bAll = false;
    }
    return bAll;
}
