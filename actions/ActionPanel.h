// The settings panel of an action plug-in, as its VpiCustomInit makes it when the host asks for
// one: a widget inside the widget of the record's parent window (or without a parent, for a host
// that places it later), whose window goes back to the host in out_pPanel. The plug-in deletes it
// in VpiCustomUninit, and when its Init fails, since the host may unload the library at once.
#pragma once

#include "common/HelpGuide.h"
#include "plugin/VpiSdk.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <span>
#include <string>

// Makes the panel with fnMake(parent widget) into out_pPanel. A parent window of another process,
// or a panel without a window, is logged ("CPlugInUI.Create Failed") and raised as VPI_E_FAILED.
void ActionCreatePanel(VpiSdkInitInfo* inout_pInit, const std::function<QWidget*(QWidget* pParent)>& fnMake,
                       QPointer<QWidget>& out_pPanel);
// Takes the panel back after a failed Init: deleted at once, since the host may unload the library,
// and no longer handed to the host.
void ActionDropPanel(VpiSdkInitInfo* inout_pInit, QPointer<QWidget>& inout_pPanel);

class QPainter;
class QPixmap;
class QPushButton;

// A panel's picture: 48 by 48 pixels drawn by fnDraw on magenta, which is transparent, and
// outlined in dark grey by default.
QPixmap ActionPicture(const std::function<void(QPainter& painter)>& fnDraw);

// The controls of an information panel: a group box holding the picture, a text beside it and a
// button under the text.
struct ActionInfoPanelIds {
    int iGroup;
    int iPicture;
    int iText;
    int iButton;
};

// Lays the information panel out in pPanel; answers its button.
QPushButton* ActionMakeInfoPanel(QWidget* pPanel, const ActionInfoPanelIds& ids, const QPixmap& picture);

// Context help (F1, a right click) on the panel's controls: the guide's page for the control's help
// number, else the panel's (HelpGuide.h); the help file is the panel's PathToHelp, and a blank one
// (the registered default) opens nothing. A page that cannot be opened is told in the launcher's
// box over the panel (HelpShellExecute.h): the plug-in's tables hold the launcher's texts.
void ActionSetContextHelp(QWidget* pPanel, const std::string& strHelpFile, std::span<const HelpTopic> aTopics);
