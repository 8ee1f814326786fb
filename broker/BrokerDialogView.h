// What the views of the broker's modal dialogs share: a QDialog over the widget of a window handle
// (none when the handle is 0 or no widget of this process), the icon of the port's trouble,
// buttons and texts from the broker's string table, the exclamation beep once shown, and Escape
// (or the window's close button) ending the dialog with IDCANCEL. exec() answers how it ended:
// IDOK, IDCANCEL or another button's identifier.
#pragma once

#include <orv/platform/Types.h>

#include <QDialog>

#include <initializer_list>
#include <string>

class QHBoxLayout;
class QLabel;
class QPushButton;

class CBrokerDialogView : public QDialog {
public:
    explicit CBrokerDialogView(HWND hParent);

    void reject() override;

protected:
    void showEvent(QShowEvent* pEvent) override;

    // A 32-pixel picture of the icon.
    QLabel* MakeIcon(UINT uIcon);
    // A label that wraps its text, of at least iMinWidth pixels.
    QLabel* MakeText(const QString& strText, int iMinWidth);
    // A button with its identifier and text; unless connected otherwise, it ends the dialog with
    // its identifier.
    QPushButton* MakeButton(int iId, UINT uText, bool bEnds = true);
    // The row of buttons, on the right.
    QHBoxLayout* MakeButtonRow(std::initializer_list<QPushButton*> apButtons);
    // The whole of an error dialog: icon IDI_PORT_ERROR beside the text and, below it, static
    // IDC_ERROR_CODE with the code's line; OK. Answers the text's label.
    QLabel* LayOutError(const QString& strText, const std::string& strCodeText);

private:
    bool m_bBeeped = false;
};

// The broker's text of that number, from its string table.
QString BrokerViewString(UINT uId);
