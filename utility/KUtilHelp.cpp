#include "utility/KUtilHelp.h"

#include <orv/platform/Window.h>

#include "common/HelpShellExecute.h"
#include "common/LogClient.h"

#include <algorithm>
#include <filesystem>

bool KUtilContextHelp(HWND hOwner, const std::string& strHelpFile, std::span<const KUtilHelpTopic> aTopics,
                      int iControlId)
{
    const auto it = std::ranges::find(aTopics, iControlId, &KUtilHelpTopic::iControlId);
    if (it == aTopics.end())
        return false;
    if (strHelpFile.find_first_not_of(' ') == std::string::npos)
        return true;
    LogStatusDev("KUtil   --KUtilContextHelp - Topic %lu In %s", UL(it->dwTopic), strHelpFile.c_str());
    // "explore" hands the file to the desktop's opener and never starts it as a program; the
    // launcher tells the user of its own failure.
    HelpShellExecute(nullptr, hOwner, "explore", strHelpFile.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return true;
}

std::string KUtilGuidePage(const std::string& strGuide, const std::string& strTopic)
{
    if (strTopic.find_first_not_of(' ') == std::string::npos)
        return strGuide;
    return (std::filesystem::path(strGuide).parent_path() / (strTopic + ".html")).string();
}

bool KUtilOpenGuidePage(HWND hOwner, const std::string& strPage)
{
    LogStatusDev("KUtil   --KUtilOpenGuidePage - %s", strPage.c_str());
    // "explore" hands the page to the desktop's opener and never starts it as a program.
    return HelpShellExecute(nullptr, hOwner, "explore", strPage.c_str(), nullptr, ".", SW_SHOWNORMAL) == 0;
}
