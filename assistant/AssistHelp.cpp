/*
 * Reads the help file's path from the assistant's PathToHelp setting and passes it, with the
 * topics and the control, to the user guide's context help.
 */
#include "assistant/AssistHelp.h"

#include "assistant/AssistSettings.h"
#include "common/HelpReg.h"

void AssistContextHelp(HWND hOwner, std::span<const HelpTopic> aTopics, int iControlId)
{
    char szHelpFile[MAX_PATH] = "";
    DWORD cbHelpFile = sizeof szHelpFile;
    HelpRegGetSz(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PATH_TO_HELP, szHelpFile, &cbHelpFile, FALSE);
    HelpGuideContextHelp(hOwner, szHelpFile, aTopics, iControlId);
}
