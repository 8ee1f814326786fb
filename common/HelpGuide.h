// The user guide and context help. The guide is a folder of HTML pages: the help file the programs
// are given (a PathToHelp or PathToUserGuide) is its main page, and topic T is the page "T.html"
// beside it. Beside it too, its map ("UserGuide.map" for "UserGuide.html") names the topic of each
// help number of the programs' help tables, one "number=topic" a line (';' begins a comment), so
// that a control's help opens the page that explains it.
//
// The guide may also be had in the programs' languages: the folder "<language>" beside the main
// page ("de/UserGuide.html") holds the same pages and contents file in that language, and the
// pages of the language the programs speak open in place of the English ones they have.
//
// Pages open with the desktop's program for them, the page's path its one argument.
#pragma once

#include <orv/platform/Types.h>

#include <span>
#include <string>

// A control's help number (its topic in the help file).
struct HelpTopic {
    int iControlId;
    DWORD dwHelpId;
};

// The help number of the control, else the window's own: the table's first; 0 for an empty table.
DWORD HelpTopicOf(std::span<const HelpTopic> aTopics, int iControlId);

// The language the programs' texts follow (the shared "Language" setting) when it is a plain name
// ("de"); "" (English) otherwise.
std::string HelpGuideLanguage();

// The page of the topic beside the guide, the guide itself for a blank topic; the page in the
// programs' language when the guide has it.
std::string HelpGuidePage(const std::string& strGuide, const std::string& strTopic);

// The page the guide's map gives for the help number, when it exists; else the guide's main page
// (both in the programs' language when the guide has them).
// Empty for a blank help file (none is installed).
std::string HelpGuideContextPage(const std::string& strHelpFile, DWORD dwHelpId);

// Opens the page; the launcher tells the user of a page that cannot be opened (in a box owned by
// hOwner). False when it could not be opened.
bool HelpGuideOpen(HWND hOwner, const std::string& strPage);

// Context help on a control of a window whose controls have the help numbers aTopics: the page for
// the control's help number, else the window's. Nothing without a help file.
void HelpGuideContextHelp(HWND hOwner, const std::string& strHelpFile, std::span<const HelpTopic> aTopics,
                          int iControlId);
