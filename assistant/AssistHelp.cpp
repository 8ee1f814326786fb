#include "assistant/AssistHelp.h"

#include "assistant/AssistSettings.h"
#include "common/HelpReg.h"
#include "common/HelpShellExecute.h"
#include "common/LogClient.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr INT SW_SHOWNORMAL = 1;

} // namespace

void AssistContextHelp(HWND hOwner, std::span<const AssistHelpId> aHelpIds, int iControlId)
{
    if (aHelpIds.empty())
        return;
    const auto it = std::ranges::find(aHelpIds, iControlId, &AssistHelpId::iControlId);
    const DWORD dwHelpId = (it != aHelpIds.end() ? *it : aHelpIds.front()).dwHelpId;
    char szHelpFile[MAX_PATH] = "";
    DWORD cbHelpFile = sizeof szHelpFile;
    HelpRegGetSz(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PATH_TO_HELP, szHelpFile, &cbHelpFile, FALSE);
    if (std::string_view(szHelpFile).find_first_not_of(' ') == std::string_view::npos)
        return;
    LogStatusDev("Assist  --AssistContextHelp - Topic 0x%lX In %s", UL(dwHelpId), szHelpFile);
    // "explore" hands the file to the desktop's opener and never starts it as a program; the
    // launcher tells the user of its own failure.
    HelpShellExecute(nullptr, hOwner, "explore", szHelpFile, nullptr, nullptr, SW_SHOWNORMAL);
}
