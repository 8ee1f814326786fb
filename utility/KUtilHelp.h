// Context help in the utility's sheet, pages and dialogs: F1 and a right click open the help file
// that the utility's "PathToHelp" names, for the topic of the control asked about. No viewer on
// this system takes a topic, so the topic is only logged; without a help file (the registered
// default is a blank) nothing happens.
//
// The user guide is a folder of pages, each topic a page of its own: the guide's path names its
// main page, and topic T is the page "T.html" beside it.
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

// The page of the guide for the topic; the guide's main page for a blank topic.
std::string KUtilGuidePage(const std::string& strGuide, const std::string& strTopic);

// Opens the page with the desktop's program for it, the page's path its one argument; the
// launcher tells the user of a page that cannot be opened. False when it could not be opened.
bool KUtilOpenGuidePage(HWND hOwner, const std::string& strPage);
