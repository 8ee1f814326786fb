// Controls by identifier and texts from string tables: how a dialog view follows its dialog
// template (the control identifiers and the string numbers of the module's resources).
//
// Every control carries its identifier as its objectName (the decimal number, "1019"), so that the
// view's code and its tests find it. Its text comes from the string table of the module's resource
// module: pass AfxGetResourceHandle() from your own module's code, so that a language library
// loaded for that module (HelpResDllAfxLoad) changes what the user sees. Layouts are Qt layouts;
// the templates' coordinates are not used.
//
//     auto* pCombo = new QComboBox(this);
//     OrvUiSetId(pCombo, 1019);
//     ...
//     static const OrvUiText TEXTS[] = {{1055, IDS_NAME}, {1004, IDS_RETAIN_MULTIPAGE}};
//     OrvUiLoadTexts(this, AfxGetResourceHandle(), TEXTS);
//     setWindowTitle(OrvUiLoadString(AfxGetResourceHandle(), IDS_CAPTION));
//     ...
//     OrvUiControl<QComboBox>(pDialog, 1019)->setCurrentIndex(2);   // a test, or the view itself
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include <QString>
#include <QWidget>

#include <span>

// Gives the control its identifier.
void OrvUiSetId(QWidget* pControl, int iId);

// The control with that identifier among the children (at any depth) of pParent, or null. Search
// the closest container: a plug-in's panel may use the same numbers as the page around it.
template <class T = QWidget>
T* OrvUiControl(const QWidget* pParent, int iId)
{
    return pParent->findChild<T*>(QString::number(iId));
}

// The string of that number in the module's table, with Windows line ends ("\r\n") as Qt's ("\n");
// empty when the module has no table or the table no such string.
QString OrvUiLoadString(HINSTANCE hInstance, UINT uId);

// A control's text by string number.
struct OrvUiText {
    int iControlId;
    UINT uStringId;
};

// Sets the text of each control: a label's, a button's, a group box's title, a line or text edit's
// contents. False when a control is missing, of a kind without a text, or its string is missing;
// every other text is set all the same.
bool OrvUiLoadTexts(QWidget* pDialog, HINSTANCE hInstance, std::span<const OrvUiText> aTexts);
