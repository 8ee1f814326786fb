// Context help in the assistant's dialogs: F1 and a right click open the user guide's page for the
// control asked about (HelpGuide.h), the guide being the help file the assistant's PathToHelp
// names; without a help file (the default) nothing happens.
#pragma once

#include <orv/platform/Types.h>

#include "common/HelpGuide.h"

#include <span>

// Help on the control iControlId of a dialog whose controls have the help numbers aTopics; a
// control without one asks for the dialog's. hOwner owns the box that tells of a page that cannot
// be opened.
void AssistContextHelp(HWND hOwner, std::span<const HelpTopic> aTopics, int iControlId);
