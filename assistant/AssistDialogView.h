// What the views of the assistant's dialogs share, besides what every dialog view does
// (orv/ui/DialogView.h): the system's icons of message boxes, the program's icon, and buttons and
// texts from the assistant's string table.
#pragma once

#include <orv/platform/Types.h>
#include <orv/ui/DialogView.h>

#include <QStyle>

#include <string>

class CAssistDialogView : public COrvDialogView {
public:
    using COrvDialogView::COrvDialogView;

protected:
    using COrvDialogView::MakeButton;

    // A 32-pixel picture of one of the system's message box icons (stop, exclamation ...).
    QLabel* MakeIcon(QStyle::StandardPixmap eIcon, int iControlId);
    // A button with its identifier and the text of that number; unless connected otherwise, it
    // ends the dialog with its identifier.
    QPushButton* MakeButton(int iId, UINT uText, bool bEnds = true);
};

// The assistant's text of that number, from its string table.
QString AssistViewString(UINT uId);
// A text of the logic's, with Windows line ends ("\r\n") as Qt's.
QString AssistViewText(const std::string& strText);
// The program's icon (icon 128), drawn at any size.
QPixmap AssistProgramIcon(int iSize);
