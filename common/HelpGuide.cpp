/*
 * Finds and opens user-guide pages. HelpGuideContextHelp maps a control to a help number with
 * HelpTopicOf. HelpGuideContextPage looks that number up in the ".map" file beside the guide and
 * picks the topic's page or the main page. GuideFile prefers the copy in the language folder named
 * by the registry's "Language" value. HelpGuideOpen hands the final path to HelpShellExecute.
 */
#include "common/HelpGuide.h"

#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>

#include "common/HelpShellExecute.h"
#include "common/LogClient.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace {

bool IsBlank(std::string_view sv)
{
    return sv.find_first_not_of(' ') == std::string_view::npos;
}

constexpr const char* LANGUAGE_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared";

// A topic of the map or a language names a page or a folder of the guide's own: letters, digits,
// '_' and '-' only.
bool IsPlainName(std::string_view sv)
{
    // Only letters, digits, '_' and '-' pass, so a topic or language never holds '/' or '.' and
    // can only name an entry directly inside the guide's folder.
    return !sv.empty() && std::ranges::all_of(sv, [](char ch) {
        return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-';
    });
}

// The topic the map beside the guide gives for the help number; empty when it gives none.
std::string MapTopic(const std::filesystem::path& guide, DWORD dwHelpId)
{
    // A missing or unreadable map leaves strMap empty; the loop never runs and no topic is found.
    std::ifstream file(std::filesystem::path(guide).replace_extension(".map"));
    const std::string strMap{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    for (std::string_view svRest = strMap; !svRest.empty();) {
        // Each pass cuts one line off svRest; a last line without '\n' runs to the end.
        const size_t iEnd = std::min(svRest.find('\n'), svRest.size());
        std::string_view svLine = svRest.substr(0, iEnd);
        svRest.remove_prefix(std::min(iEnd + 1, svRest.size()));
        if (!svLine.empty() && svLine.back() == '\r')
            svLine.remove_suffix(1);
        const size_t iEquals = svLine.find('=');
        if (svLine.empty() || svLine[0] == ';' || iEquals == std::string_view::npos)
            continue;
        DWORD dwLineId = 0;
        // Example: "1200=Settings\r" loses its '\r' and splits at index 4. from_chars parses 1200
        // with pEnd exactly at '=', so "Settings" is returned when dwHelpId is 1200. "12a=X" and
        // "1200=../x" are skipped, and the first matching line wins.
        const auto [pEnd, ec] = std::from_chars(svLine.data(), svLine.data() + iEquals, dwLineId);
        const std::string_view svTopic = svLine.substr(iEquals + 1);
        if (ec == std::errc() && pEnd == svLine.data() + iEquals && dwLineId == dwHelpId && IsPlainName(svTopic))
            return std::string(svTopic);
    }
    return {};
}

// The file of the guide's folder in the programs' language when the guide has it, else its own.
std::string GuideFile(const std::filesystem::path& folder, const std::string& strName)
{
    if (const std::string strLanguage = HelpGuideLanguage(); !strLanguage.empty()) {
        const std::filesystem::path local = folder / strLanguage / strName;
        std::error_code ec;
        // ec keeps a failed check from throwing; such a failure counts as no local file.
        if (std::filesystem::is_regular_file(local, ec))
            return local.string();
    }
    return (folder / strName).string();
}

} // namespace

std::string HelpGuideLanguage()
{
    char szLanguage[MAX_PATH] = "";
    // One byte short of the buffer, so the zeroed last byte still ends a value stored without its
    // terminator.
    DWORD cbLanguage = sizeof szLanguage - 1;
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, LANGUAGE_KEY, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return {};
    const LONG lResult =
        RegQueryValueEx(hKey, "Language", nullptr, nullptr, reinterpret_cast<BYTE*>(szLanguage), &cbLanguage);
    RegCloseKey(hKey);
    return lResult == ERROR_SUCCESS && IsPlainName(szLanguage) ? szLanguage : "";
}

DWORD HelpTopicOf(std::span<const HelpTopic> aTopics, int iControlId)
{
    if (aTopics.empty())
        return 0;
    const auto it = std::ranges::find(aTopics, iControlId, &HelpTopic::iControlId);
    // An unknown control falls back to the first entry, the window's own number.
    return (it != aTopics.end() ? *it : aTopics.front()).dwHelpId;
}

std::string HelpGuidePage(const std::string& strGuide, const std::string& strTopic)
{
    const std::filesystem::path guide(strGuide);
    // A blank topic gives the guide's own file name, so its copy in the programs' language is
    // chosen the same way.
    return GuideFile(guide.parent_path(), IsBlank(strTopic) ? guide.filename().string() : strTopic + ".html");
}

std::string HelpGuideContextPage(const std::string& strHelpFile, DWORD dwHelpId)
{
    if (IsBlank(strHelpFile))
        return {};
    const std::string strTopic = MapTopic(strHelpFile, dwHelpId);
    std::string strPage = HelpGuidePage(strHelpFile, strTopic);
    std::error_code ec;
    // A topic page missing from disk falls back to the main page; that page itself is not checked.
    return std::filesystem::is_regular_file(strPage, ec) ? strPage : HelpGuidePage(strHelpFile, "");
}

bool HelpGuideOpen(HWND hOwner, const std::string& strPage)
{
    LogStatusDev("HelpGuide--HelpGuideOpen - %s", strPage.c_str());
    // "explore" hands the page to the desktop's opener and never starts it as a program.
    return HelpShellExecute(nullptr, hOwner, "explore", strPage.c_str(), nullptr, nullptr, SW_SHOWNORMAL) == 0;
}

void HelpGuideContextHelp(HWND hOwner, const std::string& strHelpFile, std::span<const HelpTopic> aTopics,
                          int iControlId)
{
    const DWORD dwHelpId = HelpTopicOf(aTopics, iControlId);
    const std::string strPage = HelpGuideContextPage(strHelpFile, dwHelpId);
    if (strPage.empty())
        return;
    LogStatusDev("HelpGuide--HelpGuideContextHelp - Topic %lu In %s", static_cast<unsigned long>(dwHelpId),
                 strHelpFile.c_str());
    HelpGuideOpen(hOwner, strPage);
}
