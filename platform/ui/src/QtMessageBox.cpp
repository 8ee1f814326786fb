// The Qt back end of MessageBox: a modal QMessageBox with the box type's buttons, icon and default
// button, owned by the widget of the owner window when it is one of this process. Each button's
// objectName is its answer's number ("6" for IDYES), as every control's is.
#include <orv/platform/LastError.h>
#include <orv/platform/MessageBox.h>
#include <orv/ui/WidgetWindow.h>

#include "UiInternal.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace {

constexpr UINT MB_ICONMASK = 0xF0;

QMessageBox::StandardButton StandardButtonOf(int iId)
{
    switch (iId) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    default: return QMessageBox::No;
    }
}

QMessageBox::Icon IconOf(UINT uType)
{
    switch (uType & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int ShowBox(HWND hWnd, const QString& strText, const QString& strCaption, UINT uType)
{
    const std::vector<int> aiButtons = OrvUiButtonsOf(uType);
    QMessageBox box(IconOf(uType), strCaption, strText, QMessageBox::NoButton, OrvUiWidget(hWnd));
    if (uType & (MB_SYSTEMMODAL | MB_TOPMOST))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    for (const int iId : aiButtons) {
        QPushButton* pButton = box.addButton(StandardButtonOf(iId));
        pButton->setObjectName(QString::number(iId));
        if (iId == OrvUiDefaultButton(uType))
            box.setDefaultButton(pButton);
    }
    // Escape and the close button answer Cancel where the box has it and OK where it is the only
    // button, as on a Win32 box (on other boxes Qt lets them answer No or Abort). A box ended
    // otherwise (the application quits) answers Cancel, or its default button.
    const bool bHasCancel = std::find(aiButtons.begin(), aiButtons.end(), IDCANCEL) != aiButtons.end();
    const int iEscape = bHasCancel ? IDCANCEL : OrvUiDefaultButton(uType);
    if (bHasCancel || aiButtons.size() == 1)
        box.setEscapeButton(box.findChild<QAbstractButton*>(QString::number(iEscape)));
    box.exec();
    return box.clickedButton() != nullptr ? box.clickedButton()->objectName().toInt() : iEscape;
}

} // namespace

namespace orv::ui {

int QtMessageBox(HWND hWnd, const char* pszText, const char* pszCaption, UINT uType)
{
    if (OrvUiButtonsOf(uType).empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const QString strText = QString::fromUtf8(pszText != nullptr ? pszText : "");
    const QString strCaption = QString::fromUtf8(pszCaption != nullptr ? pszCaption : "");
    if (IsGuiThread())
        return ShowBox(hWnd, strText, strCaption, uType);
    // A worker's box is shown by the GUI thread; the worker waits for the answer.
    int iAnswer = 0;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { iAnswer = ShowBox(hWnd, strText, strCaption, uType); },
        Qt::BlockingQueuedConnection);
    if (iAnswer == 0)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return iAnswer;
}

} // namespace orv::ui
