// Context help in the utility's sheet, pages and dialogs: F1 and a right click open the help file
// that the utility's "PathToHelp" names, for the topic of the control asked about. No viewer on
// this system takes a topic, so the topic is only logged; without a help file (the registered
// default is a blank) nothing happens.
#pragma once

#include <orv/platform/Types.h>

#include <span>
#include <string>

// A control's topic in the help file.
struct KUtilHelpTopic {
    int iControlId;
    DWORD dwTopic;
};

// Help on the control iControlId by the table's topics; false when the table has no topic for it.
// hOwner owns the box that tells of a help file that cannot be opened.
bool KUtilContextHelp(HWND hOwner, const std::string& strHelpFile, std::span<const KUtilHelpTopic> aTopics,
                      int iControlId);
