// The text layer's font maps and drawing: codes that copy back to their letters, and words drawn
// at their boxes in the page's own units.
#include "ocr/TextLayer.h"

#include <gtest/gtest.h>

TEST(TextFont, EveryCharacterKeepsOneCodeThatTheMapGivesBack)
{
    CTextFont font;
    EXPECT_EQ(font.HexCodes("Straße"), "<000100020003000400050006>");
    EXPECT_EQ(font.HexCodes("aß"), "<00040005>") << "a character met before keeps its code";
    EXPECT_EQ(font.HexCodes("\xF0\x9D\x94\x84"), "<0007>") << "one code for a character beyond 16 bits";
    EXPECT_EQ(font.HexCodes("\xC3(\xE2\x82"), "<000800090008>") << "bytes that are no UTF-8 become U+FFFD";
    EXPECT_EQ(font.Count(), 9u);

    const std::string strMap = font.ToUnicodeMap();
    for (const char* pszEntry : {"<0001> <0053>", "<0005> <00DF>", "<0007> <D835DD04>", "<0008> <FFFD>", "<0009> <0028>"})
        EXPECT_NE(strMap.find(pszEntry), std::string::npos) << pszEntry;
    EXPECT_NE(strMap.find("9 beginbfchar"), std::string::npos);

    const std::string strGlyphs = font.GlyphMap();
    ASSERT_EQ(strGlyphs.size(), 2u * 10);
    EXPECT_EQ(strGlyphs.substr(0, 4), std::string("\0\0\0\1", 4)) << "code 0 unused, then glyph 1";
    EXPECT_EQ(strGlyphs.substr(18), std::string("\0\1", 2));
}

TEST(TextFont, AMapOfManyCharactersComesInBlocksOfAHundred)
{
    CTextFont font;
    std::string str;
    for (char32_t c = 0x100; c < 0x100 + 250; ++c)   // two-byte UTF-8
        str += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    font.HexCodes(str);
    const std::string strMap = font.ToUnicodeMap();
    EXPECT_NE(strMap.find("100 beginbfchar\n<0001> <0100>"), std::string::npos);
    EXPECT_NE(strMap.find("100 beginbfchar\n<0065> <0164>"), std::string::npos);
    EXPECT_NE(strMap.find("50 beginbfchar\n<00C9> <01C8>"), std::string::npos);
    EXPECT_NE(strMap.find("<00FA> <01F9>\nendbfchar\nendcmap"), std::string::npos);
}

// A page of 1000 x 500 pixels on 361 x 181 points: the drawing's unit is the pixel, y up; each block
// is a text object of one font size, its lines' height as Tesseract models them; each word begins
// on its line's baseline where the word begins, stretched to its box, and a space follows it unless
// it ends its line.
TEST(TextLayer, WordsAreDrawnInvisiblyAtTheirBoxes)
{
    OcrLine line;
    line.iBaseX1 = 100, line.iBaseY1 = 130, line.iBaseX2 = 900, line.iBaseY2 = 138;
    line.dHeight = 40.2;
    line.aWords = {{"Tag", 100, 101, 160, 131}, {"für", 180, 102, 270, 139}, {"Tag", 300, 102, 360, 134}};
    OcrLine next = line;
    next.iBaseY1 = next.iBaseY2 = 190;
    next.dHeight = 38.9;
    next.aWords = {{"Tag", 100, 161, 160, 191}};
    OcrLine heading;
    heading.iBaseX1 = 100, heading.iBaseY1 = 60, heading.iBaseX2 = 300, heading.iBaseY2 = 60;
    heading.dHeight = 60;
    heading.aWords = {{"für", 100, 20, 190, 61}};
    CTextFont font;
    EXPECT_EQ(TextLayerContent({{{heading}}, {{line, next, line}}}, {361, 181, 1000, 500, 200}, 0, font),
              "q 0.361 0 0 0.362 0 0 cm\n3 Tr\n"
              "BT\n/OcrText 60 Tf\n"
              "100 440 Td <000200030004> Tj\n"                  // no space: the line's last word
              "ET\nBT\n/OcrText 40 Tf\n"                        // the middle of 40.2, 38.9, 40.2
              "100 370 Td <0005000600070001> Tj\n"              // 3 characters of 20 pixels: 60, unstretched
              "80 -1 Td 150 Tz <0002000300040001> Tj\n"         // the baseline 130.8 there; 90 pixels wide
              "120 -1 Td 100 Tz <000500060007> Tj\n"            // the baseline 132 there
              "-200 -58 Td <000500060007> Tj\n"
              "0 60 Td <0005000600070001> Tj\n"
              "80 -1 Td 150 Tz <0002000300040001> Tj\n"
              "120 -1 Td 100 Tz <000500060007> Tj\n"
              "ET\nQ\n");
}

// A page shown turned (its /Rotate) has its layer laid in the upright frame: the upright image's
// pixels (y up) are carried onto the page's points as the page lies, so that once the viewer turns
// the page the words stand upright on their ink.
TEST(TextLayer, ATurnedPageIsLaidInItsUprightFrame)
{
    struct Case { int iTurn; const char* pszMatrix; long lBaseline; };
    const Case aCases[] = {
        {0, "0.361 0 0 0.362 0 0", 500 - 130},
        {90, "0 0.362 -0.361 0 361 0", 1000 - 130},
        {180, "-0.361 0 0 -0.362 361 181", 500 - 130},
        {270, "0 -0.362 0.361 0 0 181", 1000 - 130},
    };
    OcrLine line;
    line.iBaseX1 = 100, line.iBaseY1 = 130, line.iBaseX2 = 400, line.iBaseY2 = 130;
    line.dHeight = 40;
    line.aWords = {{"Tag", 100, 101, 160, 131}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.iTurn);
        CTextFont font;
        EXPECT_EQ(TextLayerContent({{{line}}}, {361, 181, 1000, 500, 200}, c.iTurn, font),
                  "q " + std::string(c.pszMatrix) + " cm\n3 Tr\nBT\n/OcrText 40 Tf\n100 " + std::to_string(c.lBaseline) +
                      " Td <000200030004> Tj\nET\nQ\n");
    }
}
