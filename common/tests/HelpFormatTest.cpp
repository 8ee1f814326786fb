#include "common/HelpFormat.h"

#include <gtest/gtest.h>

// A translation's format can only show the values passed, each where its kind is asked for.
TEST(HelpFormat, FillsOnlyWhatItWasGiven)
{
    struct Case { const char* pszFormat; const char* pszText; };
    const Case aCases[] = {
        {"Document %d of %d; Page %d of %d", "Document 2 of 3; Page 1 of %d"},
        {"Code (0x%x), port %s, %lu", "Code (0x%x), port %s, %lu"},   // an int is none of them
        {"%s %n %p %ls 100%% %", "%s %n %p %ls 100% %"},
        {"%d%d%d%d", "231%d"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszFormat);
        EXPECT_EQ(HelpFormat(c.pszFormat, {2, 3, 1}), c.pszText);
    }
    EXPECT_EQ(HelpFormat("Error Code (0x%x) on %s", {DWORD{0x80070070}, std::string_view("ttyS0")}),
              "Error Code (0x80070070) on ttyS0");
    EXPECT_EQ(HelpFormat("(Error 0x%X)", {DWORD{0xF8}}), "(Error 0xF8)");
    EXPECT_EQ(HelpFormat("New version %lu.%lu.%lu", {DWORD{3}, DWORD{0xFFFFFFFF}, DWORD{0}}),
              "New version 3.4294967295.0");
    EXPECT_EQ(HelpFormat("%l %lx %lu", {DWORD{7}}), "%l %lx 7") << "only the long conversion of ours";
    EXPECT_EQ(HelpFormat("%s", {DWORD{7}}), "%s");
}
