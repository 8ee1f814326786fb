#include "updater/UpdaterText.h"

#include <orv/platform/StringTable.h>

#include "updater/UpdaterResource.h"

namespace {

constexpr int STRING_CCH = 512;   // the longest text of the table, with room to spare

// The path as a shell reads it back: as it stands when none of its characters means anything to a
// shell, else in single quotes (a quote of its own closed, escaped and opened again).
std::string ShellWord(const std::string& strPath)
{
    constexpr const char* PLAIN = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-";
    if (strPath.find_first_not_of(PLAIN) == std::string::npos)
        return strPath;
    std::string strWord = "'";
    for (const char ch : strPath)
        strWord += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return strWord + "'";
}

} // namespace

std::string UpdaterString(UINT uId)
{
    char szText[STRING_CCH] = "";
    LoadString(AfxGetResourceHandle(), uId, szText, sizeof szText);
    return szText;
}

std::string UpdaterUsage(const std::string& strProgram)
{
    const std::string strWord = ShellWord(strProgram);
    std::string strText = UpdaterString(IDS_INVALID_COMMAND_LINE);
    for (size_t i = strText.find("%s"); i != std::string::npos; i = strText.find("%s", i + strWord.size()))
        strText.replace(i, 2, strWord);
    return strText;
}
