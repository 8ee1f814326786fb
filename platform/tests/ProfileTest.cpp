/*
 * Checks GetPrivateProfileString against INI files written by each test: how sections and keys are
 * matched, and how a value is trimmed, unquoted and cut to the buffer. It also checks what the
 * call returns and leaves in the last error when a name, the file or an argument is missing. Both
 * tests run a table of cases through one loop, with SCOPED_TRACE naming the row that fails.
 */
#include <orv/platform/Profile.h>

#include <orv/platform/LastError.h>

#include <orv/testing/OrvTest.h>

#include <string>

using namespace std::string_literals;

class ProfileTest : public COrvTest {};

TEST_F(ProfileTest, ValuesAreFoundByCaseInsensitiveNames)
{
    const std::string strFile = Root() + "ORVLANG.INI";
    // The s suffix makes the whole joined literal a std::string, so the NUL inside the Nul line
    // and the text after it reach the file. The content also starts with a UTF-8 mark, pads names
    // and '=' with blanks, and repeats Language. It reopens OrvShared as [orvshared] before a line
    // ending in LF alone, and ends in a section whose name is only a blank.
    OrvWriteFile(strFile,
                 "\xEF\xBB\xBF; installed languages\r\n"s
                 "[Other]\r\n"
                 "Language=WRONG\r\n"
                 "[ OrvShared ]\r\n"
                 "  language  =  de-DE  \r\n"
                 "Language=second\r\n"
                 "Quoted=\" spaced \"\r\n"
                 "Empty=\r\n"
                 "NoEquals\r\n"
                 "Long=0123456789\r\n"
                 "Path=a=b\r\n"
                 "Nul=ab\0cd\r\n"
                 "[orvshared]\r\n"
                 "Late=found\n"
                 "[ ]\r\n"
                 "Blank=in the nameless section\r\n"
                 " = nameless key\r\n");

    // nSize is the buffer size handed to the call; pszValue is both the text expected in the
    // buffer and, by its length, the count expected back, which never includes the terminator.
    struct Case { const char* pszName; const char* pszSection; const char* pszKey; const char* pszDefault;
                  DWORD nSize; const char* pszValue; DWORD dwError; };
    // Worked sizes: Long has ten digits, so a size of 5 leaves room for four and the terminator,
    // giving "0123" with a count of 4, while 11 fits all ten. A missing key yields the default
    // with its blanks dropped, and a null default yields an empty string.
    const Case aCases[] = {
        {"blanks dropped, first key counts", "OrvShared", "Language", "x", 260, "de-DE", ERROR_SUCCESS},
        {"names without regard to case", "ORVSHARED", "LANGUAGE", "x", 260, "de-DE", ERROR_SUCCESS},
        {"the UTF-8 mark is not part of the first line", "Other", "Language", "x", 260, "WRONG", ERROR_SUCCESS},
        {"enclosing quotes dropped", "OrvShared", "Quoted", "x", 260, " spaced ", ERROR_SUCCESS},
        {"an empty value is a value", "OrvShared", "Empty", "x", 260, "", ERROR_SUCCESS},
        {"only the first '=' splits", "OrvShared", "Path", "x", 260, "a=b", ERROR_SUCCESS},
        {"a line without '=' is no key", "OrvShared", "NoEquals", "dflt", 260, "dflt", ERROR_FILE_NOT_FOUND},
        {"a later section of the same name is read too", "OrvShared", "Late", "x", 260, "found", ERROR_SUCCESS},
        {"missing key: default", "OrvShared", "Missing", "  dflt  ", 260, "dflt", ERROR_FILE_NOT_FOUND},
        {"missing section: no default", "Nowhere", "Language", nullptr, 260, "", ERROR_FILE_NOT_FOUND},
        {"a comment is no section", "; installed languages", "Language", "x", 260, "x", ERROR_FILE_NOT_FOUND},
        {"long value cut to the buffer", "OrvShared", "Long", "x", 5, "0123", ERROR_SUCCESS},
        {"exact fit", "OrvShared", "Long", "x", 11, "0123456789", ERROR_SUCCESS},
        // Fuzz find: the count took in what followed a NUL in the file, the text the caller read did not.
        {"a NUL ends the value", "OrvShared", "Nul", "x", 260, "ab", ERROR_SUCCESS},
        // Fuzz find: empty names were compared through null pointers.
        {"an empty section name", "", "Blank", "x", 260, "in the nameless section", ERROR_SUCCESS},
        {"an empty key name", " ", "", "x", 260, "nameless key", ERROR_SUCCESS},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        char szValue[260] = "untouched";
        // Cleared before each call, so a row expecting ERROR_SUCCESS is not judged by an error the
        // row before it left behind.
        SetLastError(ERROR_SUCCESS);
        const DWORD cch = GetPrivateProfileString(c.pszSection, c.pszKey, c.pszDefault, szValue, c.nSize,
                                                  strFile.c_str());
        EXPECT_EQ(std::string(szValue), c.pszValue);
        EXPECT_EQ(cch, std::string(c.pszValue).size());
        EXPECT_EQ(GetLastError(), c.dwError);
    }
}

TEST_F(ProfileTest, MissingFileGivesTheDefaultAndArgumentsAreChecked)
{
    char szValue[16] = "untouched";
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetPrivateProfileString("S", "K", "dflt", szValue, sizeof szValue, (Root() + "none.ini").c_str()), 4u);
    EXPECT_STREQ(szValue, "dflt");
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    const std::string strFile = Root() + "a.ini";
    OrvWriteFile(strFile, "[S]\nK=v\n");
    // Each row leaves one argument null or the size zero, and every row expects 0 and
    // ERROR_INVALID_PARAMETER; a size of 0 is refused even though the key exists in the file.
    struct Case { const char* pszName; const char* pszSection; const char* pszKey; char* pszBuffer; DWORD nSize;
                  const char* pszFile; };
    const Case aCases[] = {
        {"no section", nullptr, "K", szValue, sizeof szValue, strFile.c_str()},
        {"no key", "S", nullptr, szValue, sizeof szValue, strFile.c_str()},
        {"no buffer", "S", "K", nullptr, sizeof szValue, strFile.c_str()},
        {"no room", "S", "K", szValue, 0, strFile.c_str()},
        {"no file", "S", "K", szValue, sizeof szValue, nullptr},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetPrivateProfileString(c.pszSection, c.pszKey, "d", c.pszBuffer, c.nSize, c.pszFile), 0u);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}
