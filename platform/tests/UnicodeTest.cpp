/*
 * Tests the UTF-8 and UTF-16 string helpers and the MultiByteToWideChar and WideCharToMultiByte
 * calls through tables of cases. Valid text, including surrogate pairs, must convert both ways and
 * come back unchanged. Malformed UTF-8 and lone surrogates must fail with
 * ERROR_NO_UNICODE_TRANSLATION and leave the caller's output as it was. The Win32-style calls are
 * checked against their size protocol, and CP_ACP is expected to decode UTF-8 like CP_UTF8.
 */
#include <orv/platform/Unicode.h>

#include <orv/platform/LastError.h>

#include <gtest/gtest.h>

TEST(Unicode, RoundTripsValidText)
{
    struct Case { const char* pszName; std::string str; std::u16string wstr; };
    const Case aCases[] = {
        {"empty", "", u""},
        {"ASCII", "Vellora 470", u"Vellora 470"},
        {"accented", "Caf\xC3\xA9 d\xC3\xA9j\xC3\xA0", u"Caf\u00E9 d\u00E9j\u00E0"},
        {"CJK", "\xE6\x96\x87\xE6\x9B\xB8", u"\u6587\u66F8"},
        {"outside the BMP takes a surrogate pair", "a\xF0\x9F\x93\x84z", u"a\xD83D\xDCC4z"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::u16string wstr;
        ASSERT_EQ(OrvUtf8ToUtf16(c.str, wstr), ERROR_SUCCESS);
        EXPECT_EQ(wstr, c.wstr);
        std::string str;
        ASSERT_EQ(OrvUtf16ToUtf8(c.wstr, str), ERROR_SUCCESS);
        EXPECT_EQ(str, c.str);
    }
}

TEST(Unicode, RefusesInvalidUtf8AndKeepsOutput)
{
    struct Case { const char* pszName; std::string str; };
    const Case aCases[] = {
        {"lone continuation byte", "a\x80z"},
        {"truncated two-byte sequence at the end", "ab\xC3"},
        {"truncated three-byte sequence", "\xE6\x96z"},
        {"overlong slash", "\xC0\xAF"},
        {"overlong three-byte NUL", "\xE0\x80\x80"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"invalid lead byte", "\xFF"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Filling the output with "kept" first shows that a refused conversion neither clears nor
        // partly fills the destination.
        std::u16string wstr = u"kept";
        EXPECT_EQ(OrvUtf8ToUtf16(c.str, wstr), ERROR_NO_UNICODE_TRANSLATION);
        EXPECT_EQ(wstr, u"kept");
    }
}

TEST(Unicode, RefusesLoneSurrogates)
{
    struct Case { const char* pszName; std::u16string wstr; };
    const Case aCases[] = {
        {"lone high surrogate at the end", u"ab\xD83D"},
        {"high surrogate followed by a letter", u"\xD83Dz"},
        {"lone low surrogate", u"\xDCC4"},
        {"two high surrogates", u"\xD83D\xD83D"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::string str = "kept";
        EXPECT_EQ(OrvUtf16ToUtf8(c.wstr, str), ERROR_NO_UNICODE_TRANSLATION);
        EXPECT_EQ(str, "kept");
    }
}

TEST(Unicode, Win32ConversionsFollowTheSizeProtocol)
{
    // "Café" is five bytes and four UTF-16 units.
    const char* const pszCafe = "Caf\xC3\xA9";
    // cbIn of -1 means terminated input whose terminator is converted too, so "Café" yields 5
    // units: four characters plus the NUL. cchOut of 0 asks only for the needed size. iResult and
    // dwError are the expected return and last error.
    struct Case { const char* pszName; UINT uCodePage; const char* psz; int cbIn, cchOut, iResult;
                  DWORD dwError; std::u16string wstrOut; };
    const Case aCases[] = {
        {"terminated text with its terminator", CP_ACP, pszCafe, -1, 16, 5, 0, std::u16string(u"Caf\u00E9\0", 5)},
        {"counted text without a terminator", CP_UTF8, pszCafe, 5, 16, 4, 0, u"Caf\u00E9"},
        {"size only", CP_ACP, pszCafe, -1, 0, 5, 0, u""},
        {"exactly fits", CP_ACP, pszCafe, 5, 4, 4, 0, u"Caf\u00E9"},
        {"one short writes nothing", CP_ACP, pszCafe, -1, 4, 0, ERROR_INSUFFICIENT_BUFFER, u""},
        {"invalid UTF-8 is refused, not replaced", CP_ACP, "a\xFFz", -1, 16, 0, ERROR_NO_UNICODE_TRANSLATION, u""},
        {"zero length", CP_ACP, pszCafe, 0, 16, 0, ERROR_INVALID_PARAMETER, u""},
        {"another code page", 1252, pszCafe, -1, 16, 0, ERROR_INVALID_PARAMETER, u""},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // A cchOut of 0 passes a null buffer, as the size-only query requires. Otherwise the
        // zeroed 16-unit buffer receives the output.
        WCHAR awsz[16] = {};
        // Clearing the last error first proves that successful calls leave it at 0 rather than
        // passing on an older code.
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(c.uCodePage, 0, c.psz, c.cbIn, c.cchOut ? awsz : nullptr, c.cchOut),
                  c.iResult);
        EXPECT_EQ(GetLastError(), c.dwError);
        // The compared text is the first iResult units of the buffer. It is empty when no buffer
        // was passed or the call returned 0, so those cases check only the count and the error.
        EXPECT_EQ(std::u16string(awsz, c.cchOut ? static_cast<size_t>(c.iResult) : 0), c.wstrOut);
    }
}

TEST(Unicode, WideCharToMultiByteIsTheReverse)
{
    const WCHAR* const pwszCafe = u"Caf\u00E9";
    struct Case { const char* pszName; const WCHAR* pwsz; int cchIn, cbOut, iResult; DWORD dwError;
                  std::string strOut; };
    // Terminated "Café" narrows to six bytes, five for the text and one for the NUL. Counted, it
    // narrows to five, so a four-byte buffer is one short.
    const Case aCases[] = {
        {"terminated text with its terminator", pwszCafe, -1, 16, 6, 0, std::string("Caf\xC3\xA9\0", 6)},
        {"counted text", pwszCafe, 4, 16, 5, 0, "Caf\xC3\xA9"},
        {"size only", pwszCafe, -1, 0, 6, 0, ""},
        {"one short writes nothing", pwszCafe, 4, 4, 0, ERROR_INSUFFICIENT_BUFFER, ""},
        {"a lone surrogate is refused", u"a\xD83D", -1, 16, 0, ERROR_NO_UNICODE_TRANSLATION, ""},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        char asz[16] = {};
        SetLastError(0);
        EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, c.pwsz, c.cchIn, c.cbOut ? asz : nullptr, c.cbOut, nullptr,
                                      nullptr),
                  c.iResult);
        EXPECT_EQ(GetLastError(), c.dwError);
        EXPECT_EQ(std::string(asz, c.cbOut ? static_cast<size_t>(c.iResult) : 0), c.strOut);
    }
}
