#include "actions/SaveNames.h"

#include <orv/platform/DocumentFolder.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

bool IsContinuationByte(char ch)
{
    return (static_cast<unsigned char>(ch) & 0xC0) == 0x80;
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

// The character that UTF-8 sequence at the start of sv encodes, and its length; 0 when sv does not
// begin with a whole, shortest, valid sequence.
size_t DecodeCharacter(std::string_view sv, char32_t& out_ch)
{
    const auto byLead = static_cast<unsigned char>(sv.front());
    if (byLead < 0x80) {
        out_ch = byLead;
        return 1;
    }
    const size_t cb = byLead >= 0xF0 ? 4 : byLead >= 0xE0 ? 3 : 2;
    if (byLead < 0xC2 || byLead > 0xF4 || sv.size() < cb)
        return 0;
    char32_t ch = byLead & (0x7F >> cb);
    for (size_t i = 1; i < cb; ++i) {
        if (!IsContinuationByte(sv[i]))
            return 0;
        ch = ch << 6 | (static_cast<unsigned char>(sv[i]) & 0x3F);
    }
    constexpr char32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ch < SHORTEST[cb] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        return 0;
    out_ch = ch;
    return cb;
}

// C0, DEL and C1; the line and paragraph separators (U+2028, U+2029), which break a line as a
// line feed does; the direction marks (U+200E, U+200F, U+061C), embeddings and overrides (U+202A to
// U+202E) and isolates (U+2066 to U+2069), which show the text around them in another order than
// it is stored.
bool IsControl(char32_t ch)
{
    return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || ch == 0x061C || ch == 0x200E || ch == 0x200F ||
           (ch >= 0x2028 && ch <= 0x202E) || (ch >= 0x2066 && ch <= 0x2069);
}

bool NamesFilesOnly(std::string_view sv)
{
    return SaveNamesPrintable(sv) == sv && sv.find(SAVE_NAME_FIELD) != std::string_view::npos &&
           sv.find_first_of("/\\") == std::string_view::npos && sv.find("..") == std::string_view::npos;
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
    if (SaveNamesCharacterCount(svTemplate) > SAVE_NAME_TEMPLATE_CCH || !NamesFilesOnly(svTemplate))
        return false;
    const std::string strFormat = SaveNamesApplyDate(svTemplate, svDateTemplate, svDate);
    if (!NamesFilesOnly(strFormat))
        return false;
    const size_t iField = strFormat.find(SAVE_NAME_FIELD);
    out_format = {strFormat.substr(0, iField), strFormat.substr(iField + SAVE_NAME_FIELD.size())};
    return true;
}

bool SaveNamesFit(const SaveNameFormat& format, std::string_view svExtension, ESaveMode eMode)
{
    size_t cbLongest = SaveNamesName(format, 0).size();   // every number fills the field's three digits
    if (eMode == ESaveMode::OneFile)
        cbLongest += 1 + svExtension.size() + COrvDocumentFolder::WORKING_NAME_EXTRA_CCH;
    return cbLongest <= NAME_MAX;
}

size_t SaveNamesCharacterCount(std::string_view svText)
{
    size_t nCharacters = 0;
    for (const char ch : svText)
        nCharacters += IsContinuationByte(ch) ? 0 : 1;
    return nCharacters;
}

std::string SaveNamesPrintable(std::string_view svText)
{
    constexpr std::string_view REPLACEMENT = "\uFFFD";
    std::string strText;
    while (!svText.empty()) {
        char32_t ch = 0;
        const size_t cb = DecodeCharacter(svText, ch);
        if (cb == 0 || IsControl(ch))
            strText += REPLACEMENT;
        else
            strText += svText.substr(0, cb);
        svText.remove_prefix(std::max<size_t>(cb, 1));
    }
    return strText;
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

