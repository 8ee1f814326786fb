// Context help in the assistant's dialogs: F1 and a right click open the help file that the
// assistant's PathToHelp names, for the topic of the control asked about. No viewer on this system
// takes a topic, so the topic is only logged; without a help file (the default) nothing happens.
#pragma once

#include <orv/platform/Types.h>

#include "assistant/AssistResource.h"

#include <span>

// Help on the control iControlId of a dialog whose controls have the topics aHelpIds; a control
// without a topic asks for the dialog's first. hOwner owns the box that tells of a help file that
// cannot be opened.
void AssistContextHelp(HWND hOwner, std::span<const AssistHelpId> aHelpIds, int iControlId);
