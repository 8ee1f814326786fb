#include "actions/SaveNames.h"

#include <cstdio>

namespace {

bool IsContinuationByte(char ch)
{
    return (static_cast<unsigned char>(ch) & 0xC0) == 0x80;
}

size_t CharacterCount(std::string_view sv)
{
    size_t nCharacters = 0;
    for (const char ch : sv)
        nCharacters += IsContinuationByte(ch) ? 0 : 1;
    return nCharacters;
}

// The last nCharacters characters of a UTF-8 text (all of it when shorter).
std::string_view LastCharacters(std::string_view sv, size_t nCharacters)
{
    size_t iStart = sv.size();
    while (iStart > 0 && nCharacters > 0) {
        --iStart;
        if (!IsContinuationByte(sv[iStart]))
            --nCharacters;
    }
    return sv.substr(iStart);
}

bool NamesFilesOnly(std::string_view sv)
{
    return sv.find(SAVE_NAME_FIELD) != std::string_view::npos && sv.find_first_of("/\\") == std::string_view::npos &&
           sv.find("..") == std::string_view::npos;
}

} // namespace

std::string SaveNamesApplyDate(std::string_view svTemplate, std::string_view svDateTemplate, std::string_view svDate)
{
    if (svDateTemplate.empty() || svTemplate.find(svDateTemplate) == std::string_view::npos)
        return std::string(svTemplate);
    std::string strName(svDate);
    for (char& ch : strName) {
        if (ch == '/')
            ch = '_';
    }
    return strName.append(LastCharacters(svTemplate, 4));
}

bool SaveNamesBuildFormat(std::string_view svTemplate, std::string_view svDateTemplate, std::string_view svDate,
                          SaveNameFormat& out_format)
{
    if (CharacterCount(svTemplate) > SAVE_NAME_TEMPLATE_CCH || !NamesFilesOnly(svTemplate))
        return false;
    const std::string strFormat = SaveNamesApplyDate(svTemplate, svDateTemplate, svDate);
    if (!NamesFilesOnly(strFormat))
        return false;
    const size_t iField = strFormat.find(SAVE_NAME_FIELD);
    out_format = {strFormat.substr(0, iField), strFormat.substr(iField + SAVE_NAME_FIELD.size())};
    return true;
}

std::string SaveNamesName(const SaveNameFormat& format, DWORD dwNumber)
{
    char szDigits[8];
    std::snprintf(szDigits, sizeof szDigits, "%.3lu", static_cast<unsigned long>(dwNumber % SAVE_NAME_NUMBERS));
    return format.strBefore + szDigits + format.strAfter;
}

bool SaveNamesIsPlain(std::string_view svName)
{
    return !svName.empty() && svName.find('/') == std::string_view::npos && svName != "." && svName != "..";
}

std::string SaveNamesJoin(std::string_view svFolder, std::string_view svName)
{
    std::string strPath(svFolder);
    if (strPath.empty() || strPath.back() != '/')
        strPath += '/';
    return strPath.append(svName);
}
