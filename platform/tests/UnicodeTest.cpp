#include <orv/platform/Unicode.h>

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
