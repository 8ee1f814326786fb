/*
 * Table-driven tests for the save-name helpers. SaveNamesBuildFormat checks a template and splits
 * it around its first "###" field into a SaveNameFormat. SaveNamesName fills that field with a
 * document number, and SaveNamesFit judges the longest file name a format can produce.
 * SaveNamesPrintable renders text for display, while SaveNamesIsPlain and SaveNamesJoin guard
 * joining a leaf to its folder. Each row runs under SCOPED_TRACE with its name, so a failure
 * reports which case broke.
 */
#include "ActionTestSupport.h"
#include "actions/SaveNames.h"

#include <gtest/gtest.h>

#include <string>

using namespace fixtures;

TEST(SaveNames, TemplatesMakeTheNamesOfDocumentNumbers)
{
    struct Case { const char* pszName; std::string strTemplate; const char* pszDate; DWORD dwNumber; std::string strResult; };
    // The number keeps its last three digits, zero-padded: 7 gives 007, 1234 gives 234, 1000 gives
    // 000, and 0xFFFFFFFF (4294967295) gives 295. A "[Date]" field takes the date with each slash
    // turned into an underscore; an empty date is passed where the template has no date field.
    const Case aCases[] = {
        {"the number in three digits", "OV Capture ###", "12/13/98", 42, "OV Capture 042"},
        {"the last three digits of a long number", "OV Capture ###", "12/13/98", 1234, "OV Capture 234"},
        {"1000 names 000", "OVCap###", "12/13/98", 1000, "OVCap000"},
        {"the largest counter", "OVCap###", "12/13/98", 0xFFFFFFFF, "OVCap295"},
        {"only the first field is the number's", "A ### B ###", "12/13/98", 7, "A 007 B ###"},
        {"the date, its slashes made underscores", "[Date] ###", "12/13/98", 3, "12_13_98 003"},
        {"the date keeps only the template's last four characters", "Scan [Date] ###", "13.12.98", 3,
         "13.12.98 003"},
        {"64 characters, some of them two bytes long", "Überweisung für März ###" + std::string(40, 'x'), "", 1,
         "Überweisung für März 001" + std::string(40, 'x')},
        {"61 characters of three bytes", Repeat(KANA, 58) + "###", "", 5, Repeat(KANA, 58) + "005"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SaveNameFormat format;
        // The second argument is the same "[Date] ###" in every test here; only the template and
        // the date vary.
        ASSERT_TRUE(SaveNamesBuildFormat(c.strTemplate, "[Date] ###", c.pszDate, format));
        // ASSERT above stops a row whose template was refused, so SaveNamesName is only called on
        // a format that was built.
        EXPECT_EQ(SaveNamesName(format, c.dwNumber), c.strResult);
    }
}

TEST(SaveNames, TemplatesThatCannotNameAFileSafelyAreRefused)
{
    struct Case { const char* pszName; std::string strTemplate; const char* pszDate; };
    // Refused rows cover a missing or two-mark field, any slash, backslash or "..", more than 64
    // characters, control, line-separator and direction characters, and bytes that are not
    // well-formed UTF-8. The date is held to the same rules.
    const Case aCases[] = {
        {"no number field: every probe would try one name", "OV Capture", "12/13/98"},
        {"a field of two", "OV Capture ##", "12/13/98"},
        {"a way up", "../OV Capture ###", "12/13/98"},
        {"two dots anywhere", "OV..Capture ###", "12/13/98"},
        {"a folder below", "Scans/OV ###", "12/13/98"},
        {"an absolute path", "/tmp/OV ###", "12/13/98"},
        {"a backslash", "Scans\\OV ###", "12/13/98"},
        {"65 characters", std::string(62, 'x') + "###", "12/13/98"},
        {"a date of two dots", "[Date] ###", "13..12..98"},
        {"a date that cuts the field off", "[Date] ### Scan", "12/13/98"},
        // Before: these passed, and a line break named a file across two lines.
        {"a line break", "OV\nCapture ###", "12/13/98"},
        {"a tab", "OV\tCapture ###", "12/13/98"},
        {"a delete character", "OV\x7F ###", "12/13/98"},
        {"a control character of two bytes (U+0085)", "OV\xC2\x85 ###", "12/13/98"},
        {"a byte that is no UTF-8", "Caf\xE9 ###", "12/13/98"},
        {"a slash written in two bytes", "up\xC0\xAF ###", "12/13/98"},
        {"half a character", "OV ### \xE2\x82", "12/13/98"},
        {"a surrogate written in UTF-8", "OV \xED\xA0\x80 ###", "12/13/98"},
        {"a date with a line break", "[Date] ###", "12\n13"},
        // Before: these passed; the one broke the name's line where it was shown, the other showed
        // the name after it reversed ("OV\u202EfdP 001.PDF" as "OVFDP.100 Pdf").
        {"a line separator (U+2028)", "OV\u2028Capture ###", "12/13/98"},
        {"a right-to-left override (U+202E)", "OV\u202EfdP ###", "12/13/98"},
        // Before: the direction marks passed, and moved the number to the other side of the name.
        {"a right-to-left mark (U+200F)", "OV\u200F ###", "12/13/98"},
        {"a left-to-right mark (U+200E)", "OV\u200E ###", "12/13/98"},
        {"an Arabic letter mark (U+061C)", "OV\u061C ###", "12/13/98"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // The format starts filled so the checks below can show that a refused template leaves it
        // untouched rather than cleared or half written.
        SaveNameFormat format{"kept", "as is"};
        EXPECT_FALSE(SaveNamesBuildFormat(c.strTemplate, "[Date] ###", c.pszDate, format));
        EXPECT_EQ(format.strBefore, "kept");
        EXPECT_EQ(format.strAfter, "as is");
    }
}

TEST(SaveNames, TextIsShownWithWhatIsNotPlainTextReplaced)
{
    struct Case { const char* pszName; std::string strText; std::string strShown; };
    // Each byte that cannot start or continue a valid sequence becomes its own U+FFFD, so a
    // cut-off three-byte character gives two and a four-byte sequence above U+10FFFF gives four.
    // The last row shows only the listed direction and separator characters are replaced, not
    // their neighbours.
    const Case aCases[] = {
        {"plain text stays", "Überweisung für März ### \xF0\x9F\x93\x84", "Überweisung für März ### \xF0\x9F\x93\x84"},
        {"a line break and a tab", "a\nb\tc", "a\uFFFDb\uFFFDc"},
        {"a control character of two bytes", "a\xC2\x85", "a\uFFFD"},
        {"each byte that is no UTF-8", "Caf\xE9\xFF", "Caf\uFFFD\uFFFD"},
        {"half a character at the end", "a\xE2\x82", "a\uFFFD\uFFFD"},
        {"an overlong slash", "\xC0\xAF", "\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"line and paragraph separators", "a\u2028b\u2029c", "a\uFFFDb\uFFFDc"},
        {"direction embeddings, overrides and isolates", "\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069",
         Repeat("\uFFFD", 9)},
        {"direction marks", "\u200E\u200F\u061C", Repeat("\uFFFD", 3)},
        {"the characters beside them stay", "\u2027\u202F\u2065\u206A\u200D\u2010\u061B\u061D",
         "\u2027\u202F\u2065\u206A\u200D\u2010\u061B\u061D"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(SaveNamesPrintable(c.strText), c.strShown);
    }
}

// A file name holds 255 bytes; a document's file is written under its name, a dot, the extension
// and what its working name adds (a leading dot, and ".part", or ".9.part" at the longest) first.
// Before: 61 emoji and "###" (247 bytes, 64 characters) passed, and every document then failed to
// be created.
TEST(SaveNames, TheLongestNameFormedMustFitAFileName)
{
    struct Case { const char* pszName; std::string strTemplate; const char* pszExtension; ESaveMode eMode; bool bFits; };
    // With four-byte emoji, 60 of them and "###" make 243 bytes, ".PDF" brings 247, and the
    // leading dot and ".9.part" bring 255, which fits. One more emoji or letter goes past 255, and
    // the six-byte extension "ÄÖÜ" gives 258. As folders, the same 61 emoji and "###" are judged
    // on 247 bytes.
    const Case aCases[] = {
        {"61 emoji and the field in one file: 259 bytes", Repeat(EMOJI, 61) + "###", "PDF", ESaveMode::OneFile, false},
        {"the same names as folders: 247 bytes", Repeat(EMOJI, 61) + "###", "TIF", ESaveMode::FolderOfPages, true},
        {"58 letters of three bytes and the field in one file", Repeat(KANA, 58) + "###", "PDF", ESaveMode::OneFile,
         true},
        {"255 bytes in one file", Repeat(EMOJI, 60) + "###", "PDF", ESaveMode::OneFile, true},
        {"256 bytes in one file", Repeat(EMOJI, 60) + "a###", "PDF", ESaveMode::OneFile, false},
        {"the extension counts in bytes", Repeat(EMOJI, 60) + "###", "ÄÖÜ", ESaveMode::OneFile, false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SaveNameFormat format;
        // The format is built first, so a template must pass SaveNamesBuildFormat before its
        // length is judged.
        ASSERT_TRUE(SaveNamesBuildFormat(c.strTemplate, "[Date] ###", "12/13/98", format));
        EXPECT_EQ(SaveNamesFit(format, c.pszExtension, c.eMode), c.bFits);
    }
}

TEST(SaveNames, OnlyPlainNamesAreJoinedToTheFolder)
{
    struct Case { const char* pszName; const char* pszLeaf; bool bPlain; };
    // A leaf is refused when empty, "." or "..", or when it holds a slash; blanks, inner dots and
    // a leading dash are accepted.
    const Case aCases[] = {
        {"a name with blanks and dots", "OV Capture 001.PDF", true},
        {"a leading dash is a plain name too", "-001.TIF", true},
        {"empty", "", false},
        {"the folder itself", ".", false},
        {"its parent", "..", false},
        {"a path", "a/b.TIF", false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(SaveNamesIsPlain(c.pszLeaf), c.bPlain);
    }
    EXPECT_EQ(SaveNamesJoin("/home/u/Documents", "a.PDF"), "/home/u/Documents/a.PDF");
    // With the root folder the separator is not doubled, so "/" and "a.PDF" join to "/a.PDF".
    EXPECT_EQ(SaveNamesJoin("/", "a.PDF"), "/a.PDF");
}
