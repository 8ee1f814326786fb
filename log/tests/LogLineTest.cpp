/*
 * Checks LogBuildLine, which builds one log line from a field mask, a broken-down time, a process
 * id, a level, a module and a text. By the cases, mask bits 1, 2, 4, 8 and 16 select the date,
 * time, level, process and module, bit 32 adds the line feed, and 63 gives them all.
 */
#include "log/LogLine.h"

#include <gtest/gtest.h>

#include <string>

TEST(LogLine, MaskChoosesTheFieldsOfALine)
{
    std::tm tm{};
    // Year 124 and month index 2 print as 24 and 03.
    tm.tm_year = 124;
    tm.tm_mon = 2;
    tm.tm_mday = 14;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 7;
    const char* pszLevel = "Error    Api    ";
    const char* pszModule = "OrvIOB1.exe ";
    struct Case { const char* pszName; DWORD dwMask; const char* pszLevel; const char* pszModule; const char* pszText;
                  const char* pszLine; };
    const Case aCases[] = {
        {"mask 63: every field", 63, pszLevel, pszModule, "text",
         "03/14/24  09:05:07  Error    Api      00001A2Bh  OrvIOB1.exe   : text\n"},
        {"mask 0: the bare text", 0, pszLevel, pszModule, "text", "text"},
        {"mask 32: text and newline, no separator", 32, pszLevel, pszModule, "text", "text\n"},
        {"mask 16: the module alone", 16, pszLevel, pszModule, "text", "OrvIOB1.exe   : text"},
        {"mask 1: the date", 1, pszLevel, pszModule, "text", "03/14/24  : text"},
        {"mask 2: the time", 2, pszLevel, pszModule, "text", "09:05:07  : text"},
        {"mask 8: the process", 8, pszLevel, pszModule, "text", "00001A2Bh  : text"},
        {"no level", 4, nullptr, pszModule, "text", "Unspecified       : text"},
        {"empty level", 4, "", pszModule, "text", "Unspecified       : text"},
        {"no module", 16, pszLevel, nullptr, "text", "XXXXXXXX.XXX  : text"},
        {"empty module", 16, pszLevel, "", "text", "XXXXXXXX.XXX  : text"},
        {"no text", 63, nullptr, nullptr, nullptr,
         "03/14/24  09:05:07  Unspecified       00001A2Bh  XXXXXXXX.XXX  : \n"},
    };
    // Pid 0x1A2B prints as 00001A2Bh in every case that shows the process.
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(LogBuildLine(c.dwMask, tm, 0x1A2B, c.pszLevel, c.pszModule, c.pszText), c.pszLine);
    }
}

TEST(LogLine, LongLineIsCutToItsBufferAndKeepsItsNewline)
{
    // A zeroed time, since only the lengths and the final line feed are checked.
    const std::tm tm{};
    const std::string strText(2000, 't');
    struct Case { const char* pszName; DWORD dwMask; std::string strText; size_t cchLine; };
    // The buffer holds 779 characters: 778 of text plus the line feed fill it exactly, and 778
    // bare characters are kept whole.
    const Case aCases[] = {
        {"with a newline", 63, strText, 779},
        {"without", 31, strText, 779},
        {"bare text", 0, strText, 779},
        {"exactly full", 32, std::string(778, 't'), 779},
        {"one below", 0, std::string(778, 't'), 778},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const std::string strLine = LogBuildLine(c.dwMask, tm, 1, "Status   Dev    ", "M", c.strText.c_str());
        EXPECT_EQ(strLine.size(), c.cchLine);
        EXPECT_EQ(strLine.back() == '\n', (c.dwMask & 32) != 0);
    }
}
