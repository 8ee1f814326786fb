/*
 * Checks GetFileTitle against a table of names. On success it returns 0 and copies the part after
 * the last slash. If the buffer is too small, it returns the size needed, terminator included. It
 * returns -1 for a name ending in a slash, an empty name or a null name.
 */
#include <orv/platform/FileTitle.h>

#include <gtest/gtest.h>

#include <string>

TEST(FileTitle, TitleIsTheNameAfterTheLastSlash)
{
    struct Case { const char* pszName; const char* pszFile; WORD cchSize; short sResult; const char* pszTitle; };
    const Case aCases[] = {
        {"full path", "/opt/orvane/OrvIOB1.exe", 64, 0, "OrvIOB1.exe"},
        {"extension kept", "/a/b/Orv0001.so", 64, 0, "Orv0001.so"},
        {"bare name", "notepad", 64, 0, "notepad"},
        {"exact fit", "/x/abc", 4, 0, "abc"},
        {"one short: size needed", "/x/abc", 3, 4, ""},
        {"folder only", "/x/y/", 64, -1, ""},
        {"empty", "", 64, -1, ""},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        char szTitle[64] = {};
        EXPECT_EQ(GetFileTitle(c.pszFile, szTitle, c.cchSize), c.sResult);
        EXPECT_EQ(std::string(szTitle), c.pszTitle);
    }
}

TEST(FileTitle, NullArgumentsAreAnswered)
{
    char szTitle[8] = {};
    EXPECT_EQ(GetFileTitle(nullptr, szTitle, sizeof szTitle), -1);
    // With no buffer, the size needed comes back: three letters and the terminator make 4.
    EXPECT_EQ(GetFileTitle("/x/abc", nullptr, 0), 4);
}
