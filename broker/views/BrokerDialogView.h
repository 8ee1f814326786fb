// What the views of the broker's modal dialogs share, besides what every dialog view does
// (orv/ui/DialogView.h): the icon of the port's trouble, buttons and texts from the broker's string
// table, the exclamation beep once shown.
#pragma once

#include <orv/platform/Types.h>
#include <orv/ui/DialogView.h>

#include <string>

class CBrokerDialogView : public COrvDialogView {
public:
    explicit CBrokerDialogView(HWND hParent);

protected:
    using COrvDialogView::MakeButton;

    // A 32-pixel picture of the icon.
    QLabel* MakeIcon(UINT uIcon);
    // A button with its identifier and the text of that number; unless connected otherwise, it
    // ends the dialog with its identifier.
    QPushButton* MakeButton(int iId, UINT uText, bool bEnds = true);
    // The whole of an error dialog: icon IDI_PORT_ERROR beside the text and, below it, static
    // IDC_ERROR_CODE with the code's line; OK. Answers the text's label.
    QLabel* LayOutError(const QString& strText, const std::string& strCodeText);
};

// The broker's text of that number, from its string table.
QString BrokerViewString(UINT uId);
