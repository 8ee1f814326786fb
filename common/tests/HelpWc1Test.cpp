/*
 * Tests the conversions between UTF-8 text and 16-bit wide text. HelpMbsToWcs and HelpWcsToMbs
 * take a target count and return the units written without the terminator, or -1. HelpMbToWc and
 * HelpWcToMb use an in-out size and return the target or null. Each case runs through InChild with
 * an empty log and converts into an eight-unit target pre-filled with '#'. It then checks the
 * result, the text written when there is a target, and that success logs nothing while each
 * failure logs its own line.
 */
#include "common/HelpWc1.h"

#include "LogTestSupport.h"

#include <string>
#include <vector>

namespace {

constexpr const char* MODULE = "COMMONTESTS ";
constexpr const char* ERROR_API = "Error    Api    ";
constexpr const char* ERROR_DEV = "Error    Dev    ";

} // namespace

class HelpWc1 : public CLogTest {};

TEST_F(HelpWc1, MbsToWcsConvertsNonAsciiTextAndKeepsRoomForTheTerminator)
{
    // "Café" is 5 bytes and 4 characters; the letter outside the BMP takes two UTF-16 units.
    struct Case { const char* pszName; const char* pszText; size_t nCount; bool bTarget; int iResult;
                  // nCount is the target's size in units, terminator included. iResult is the
                  // count without the terminator, or -1.
                  std::u16string wstr; const char* pszLevel; const char* pszLog; };
    const Case aCases[] = {
        {"ASCII", "Vellora", 8, true, 7, u"Vellora", nullptr, nullptr},
        {"accented: bytes and characters differ", "Caf\xC3\xA9", 5, true, 4, u"Caf\u00E9", nullptr, nullptr},
        {"CJK", "\xE6\x96\x87\xE6\x9B\xB8", 3, true, 2, u"\u6587\u66F8", nullptr, nullptr},
        {"outside the BMP", "a\xF0\x9F\x93\x84", 4, true, 3, u"a\xD83D\xDCC4", nullptr, nullptr},
        {"empty text", "", 1, true, 0, u"", nullptr, nullptr},
        {"no target: the count needed", "Caf\xC3\xA9", 0, false, 4, u"", nullptr, nullptr},
        {"text exactly fills the target: no room for the terminator", "Caf\xC3\xA9", 4, true, -1, u"", ERROR_DEV,
         "HelpWc1 --HelpWcsToMbs - Target String Too Small For EOS - Failed"},
        {"invalid UTF-8", "a\xFFz", 8, true, -1, u"", ERROR_API, "HelpWc1 --HelpWcsToMbs - mbstowcs Failed = -1"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        InChild([&] {
            SetUpEmptyLog();
            std::vector<WCHAR> vwch(8, u'#');
            // With no target, the result is the number of units the text needs, here 4 for "Café".
            EXPECT_EQ(HelpMbsToWcs(c.bTarget ? vwch.data() : nullptr, c.pszText, c.nCount), c.iResult);
            // The text is compared only when a conversion succeeded into a real target.
            if (c.iResult >= 0 && c.bTarget) {
                EXPECT_EQ(std::u16string(vwch.data()), c.wstr);
            }
            if (c.pszLog != nullptr) {
                EXPECT_TRUE(LogHas(c.pszLevel, MODULE, c.pszLog));
            } else {
                EXPECT_TRUE(LogLines().empty());
            }
        });
    }
}

TEST_F(HelpWc1, WcsToMbsIsTheReverse)
{
    struct Case { const char* pszName; std::u16string wstr; size_t nCount; bool bTarget; int iResult;
                  std::string str; const char* pszLog; };
    // "Café" takes five UTF-8 bytes, so a count of 5 fails and 6 succeeds with 5. A surrogate pair
    // becomes four bytes.
    const Case aCases[] = {
        {"ASCII", u"Vellora", 8, true, 7, "Vellora", nullptr},
        {"accented: five bytes", u"Caf\u00E9", 6, true, 5, "Caf\xC3\xA9", nullptr},
        {"outside the BMP: four bytes", u"\xD83D\xDCC4", 5, true, 4, "\xF0\x9F\x93\x84", nullptr},
        {"no target: the bytes needed", u"Caf\u00E9", 0, false, 5, "", nullptr},
        {"text exactly fills the target", u"Caf\u00E9", 5, true, -1, "",
         "HelpWc1 --HelpWcsToMbs - Target String Too Small For EOS - Failed"},
        {"lone surrogate", u"a\xD83Dz", 8, true, -1, "", "HelpWc1 --HelpWcsToMbs - wcstombs Failed = -1"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        InChild([&] {
            SetUpEmptyLog();
            std::vector<char> vch(8, '#');
            EXPECT_EQ(HelpWcsToMbs(c.bTarget ? vch.data() : nullptr, c.wstr.c_str(), c.nCount), c.iResult);
            if (c.iResult >= 0 && c.bTarget) {
                EXPECT_EQ(std::string(vch.data()), c.str);
            }
            if (c.pszLog != nullptr) {
                EXPECT_EQ(LogLines().size(), 1u);
                EXPECT_NE(LogLines().front().find(c.pszLog), std::string::npos);
            } else {
                EXPECT_TRUE(LogLines().empty());
            }
        });
    }
}

TEST_F(HelpWc1, MbToWcAndBackFollowTheSizeProtocol)
{
    InChild([&] {
        SetUpEmptyLog();
        WCHAR awsz[8] = {};
        int iSize = 0;
        // The size passed in is 0, so nothing is converted; iSize returns 5, which is four
        // characters plus the terminator since the length is -1.
        EXPECT_EQ(HelpMbToWc("Caf\xC3\xA9", -1, awsz, &iSize), awsz) << "size only";
        EXPECT_EQ(iSize, 5);
        iSize = 8;
        EXPECT_EQ(HelpMbToWc("Caf\xC3\xA9", -1, awsz, &iSize), awsz);
        EXPECT_EQ(iSize, 5);
        EXPECT_EQ(std::u16string(awsz), u"Caf\u00E9");

        char sz[8] = {};
        iSize = 8;
        // A length of 4 converts without a terminator. The five bytes are compared as counted and
        // not read as a C string.
        EXPECT_EQ(HelpWcToMb(awsz, 4, sz, &iSize), sz);
        EXPECT_EQ(iSize, 5);
        EXPECT_EQ(std::string(sz, 5), "Caf\xC3\xA9");
        EXPECT_TRUE(LogLines().empty());

        iSize = 4;
        // A size of 4 is below the 5 needed, so the call returns null, zeroes iSize and logs the
        // failure.
        EXPECT_EQ(HelpMbToWc("Caf\xC3\xA9", -1, awsz, &iSize), nullptr);
        EXPECT_EQ(iSize, 0);
        EXPECT_TRUE(LogHas(ERROR_API, MODULE, "HelpWc1 --HelpMbToWc - MultiByteToWideChar Failed 122"));
        iSize = 8;
        // A low surrogate standing alone cannot be converted to multibyte text.
        EXPECT_EQ(HelpWcToMb(u"\xDCC4", -1, sz, &iSize), nullptr);
        EXPECT_EQ(iSize, 0);
        EXPECT_TRUE(LogHas(ERROR_API, MODULE, "HelpWc1 --HelpWcToMb - WideCharToMultiByte Failed 1113"));
    });
}
