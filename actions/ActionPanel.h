// The settings panel of an action plug-in, as its VpiCustomInit makes it when the host asks for
// one: a widget inside the widget of the record's parent window (or without a parent, for a host
// that places it later), whose window goes back to the host in out_pPanel. The plug-in deletes it
// in VpiCustomUninit, and when its Init fails, since the host may unload the library at once.
#pragma once

#include "plugin/VpiSdk.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// Makes the panel with fnMake(parent widget) into out_pPanel. A parent window of another process,
// or a panel without a window, is logged ("CPlugInUI.Create Failed") and raised as VPI_E_FAILED.
void ActionCreatePanel(VpiSdkInitInfo* inout_pInit, const std::function<QWidget*(QWidget* pParent)>& fnMake,
                       QPointer<QWidget>& out_pPanel);
