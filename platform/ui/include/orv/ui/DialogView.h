// What the views of our modal dialogs share: a QDialog over the widget of a window handle
// (none when the handle is 0 or no widget of this process), without the "What's this?" button;
// Escape and the window's close button end it with IDCANCEL; buttons that end it with their
// identifier; the beep of a message once shown, when asked for; and context help: F1 asks for the
// control that has the focus, a right click for the control under the mouse.
//
//     class CErrorBoxView : public COrvDialogView {
//         ...
//         BeepWhenShown();
//         pLayout->addLayout(MakeButtonRow({MakeButton(IDOK, strOk)}));
//         SetContextHelp([&dlg](int iControlId) { dlg.OnHelp(iControlId); });
//     };
//
// exec() answers how the dialog ended: IDOK, IDCANCEL or another button's identifier.
#pragma once

#include <orv/platform/Types.h>

#include <QDialog>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;

// Context help for any dialog, a property sheet's too: F1 asks for the control that has the focus,
// a right click for the control under the mouse. fnHelp gets the identifier of the control, or of
// the nearest container that has one (a label inside a group box asks for the group), 0 for the
// dialog itself. A control with a menu of its own (an edit) keeps its menu.
void OrvUiSetContextHelp(QWidget* pDialog, std::function<void(int iControlId)> fnHelp);

// For a window that comes by itself, not in answer to what the user did (a session's progress, a
// report of how it ended): it shows without taking the keyboard from the window the user types in
// and never takes it later, so that a space, Return or Escape typed there cannot press its
// buttons. Asking to show without activation is not enough: some window managers (icewm) give
// every new window the keyboard all the same. The mouse still reaches its buttons and its close
// button. Call after the window's flags are set.
void OrvUiLeaveTheKeyboard(QWidget* pWindow);

class COrvDialogView : public QDialog {
public:
    explicit COrvDialogView(HWND hParent);

    void reject() override;

protected:
    void showEvent(QShowEvent* pEvent) override;

    // The message beep, the first time the dialog is shown.
    void BeepWhenShown() { m_bBeep = true; }
    // Called with the identifier of the control that help is asked for (OrvUiSetContextHelp).
    void SetContextHelp(std::function<void(int iControlId)> fnHelp) { OrvUiSetContextHelp(this, std::move(fnHelp)); }

    // A label that wraps its text, of at least iMinWidth pixels; it takes the room of a dialog
    // made wider than its contents need.
    QLabel* MakeText(const QString& strText, int iMinWidth);
    // A list of texts the user reads but does not choose from, nRows entries high and as wide as
    // its widest entry, so that none is cut (the dialog widens for a long one).
    QListWidget* MakeReadOnlyList(int iId, const std::vector<std::string>& astrItems, int nRows);
    // A button with its identifier and text; unless connected otherwise, it ends the dialog with
    // its identifier. IDOK is the default button (Enter presses it).
    QPushButton* MakeButton(int iId, const QString& strText, bool bEnds = true);
    // The row of buttons, on the right.
    QHBoxLayout* MakeButtonRow(std::initializer_list<QPushButton*> apButtons);

private:
    bool m_bBeep = false;
};
