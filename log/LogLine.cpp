/*
 * Builds one line by appending, in mask-bit order, each selected field and two blanks, then the
 * separator and the text; the length cap is applied before the newline is added, so a cut never
 * removes it.
 */
#include "log/LogLine.h"

#include <cstdio>

namespace {

void AppendField(std::string& strLine, const char* pszField)
{
    strLine += pszField;
    strLine += "  ";
}

const char* OrDefault(const char* pszText, const char* pszDefault)
{
    return pszText != nullptr && *pszText != '\0' ? pszText : pszDefault;
}

} // namespace

std::string LogBuildLine(DWORD in_dwMask, const std::tm& in_tmNow, DWORD in_dwProcessId,
                         const char* in_pszLevel, const char* in_pszModule, const char* in_pszText)
{
    std::string strLine;
    char szField[32];
    if (in_dwMask & LOG_MASK_DATE) {
        // tm_mon counts from 0 and tm_year from 1900, so tm_mon 2 and tm_year 124 are written as
        // month 03 and year 24.
        std::snprintf(szField, sizeof szField, "%02d/%02d/%02d", in_tmNow.tm_mon + 1, in_tmNow.tm_mday,
                      in_tmNow.tm_year % 100);
        AppendField(strLine, szField);
    }
    if (in_dwMask & LOG_MASK_TIME) {
        std::snprintf(szField, sizeof szField, "%02d:%02d:%02d", in_tmNow.tm_hour, in_tmNow.tm_min,
                      in_tmNow.tm_sec);
        AppendField(strLine, szField);
    }
    if (in_dwMask & LOG_MASK_LEVEL)
        AppendField(strLine, OrDefault(in_pszLevel, "Unspecified     "));
    if (in_dwMask & LOG_MASK_PROCESS) {
        std::snprintf(szField, sizeof szField, "%8.8Xh", static_cast<unsigned>(in_dwProcessId));
        AppendField(strLine, szField);
    }
    if (in_dwMask & LOG_MASK_MODULE)
        AppendField(strLine, OrDefault(in_pszModule, "XXXXXXXX.XXX"));
    if (in_dwMask != 0 && in_dwMask != LOG_MASK_NEWLINE)
        strLine += ": ";
    if (in_pszText != nullptr)
        strLine += in_pszText;

    const bool bNewline = (in_dwMask & LOG_MASK_NEWLINE) != 0;
    // With a newline the text is cut to 778 characters so the newline makes 779: a 900-character
    // line becomes 778 plus '\n'.
    const size_t cchMax = LOG_LINE_SIZE - 1 - (bNewline ? 1 : 0);
    if (strLine.size() > cchMax)
        strLine.resize(cchMax);
    if (bNewline)
        strLine += '\n';
    return strLine;
}
