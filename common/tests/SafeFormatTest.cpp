#include "common/SafeFormat.h"

#include <gtest/gtest.h>

// A translation's format can only show the values passed, each where its kind is asked for.
TEST(SafeFormat, FillsOnlyWhatItWasGiven)
{
    struct Case { const char* pszFormat; const char* pszText; };
    const Case aCases[] = {
        {"Document %d of %d; Page %d of %d", "Document 2 of 3; Page 1 of %d"},
        {"Code (0x%x), port %s", "Code (0x%x), port %s"},   // an int is neither
        {"%s %n %p %ls 100%% %", "%s %n %p %ls 100% %"},
        {"%d%d%d%d", "231%d"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszFormat);
        EXPECT_EQ(SafeFormat(c.pszFormat, {2, 3, 1}), c.pszText);
    }
    EXPECT_EQ(SafeFormat("Error Code (0x%x) on %s", {DWORD{0x80070070}, std::string_view("ttyS0")}),
              "Error Code (0x80070070) on ttyS0");
    EXPECT_EQ(SafeFormat("Error code: 0x%X", {DWORD{0x8004dfff}}), "Error code: 0x8004DFFF");
}
