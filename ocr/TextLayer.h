// The invisible text layer of a page and the maps of its font.
//
// Every word is drawn in text render mode 3 (neither filled nor stroked) at its place: its
// baseline on its line's baseline, stretched (Tz) so that its characters span exactly the word's
// box, and followed by a space unless it ends its line. Each of Tesseract's blocks is one text
// object in one font size (its lines' height), its lines in reading order: so poppler's layout
// finds the same lines, blocks and columns, and reads them in order. A viewer's selection and
// search highlight land on the word, and copying gives its letters and spaces, while the page
// looks as before.
//
// A page that is shown turned (its /Rotate) was recognised upright: its layer is laid in the
// upright frame, so that in the page as shown it lies on its words as on a page sent upright.
//
// The font is a Type 0 font over a CID font with one empty glyph of half an em (Tesseract's
// glyphless font, "pdf.ttf", embedded): each character gets a two-byte code of its own, in the
// order first met, and the ToUnicode map gives every code its character; CIDToGIDMap sends every
// code to the one glyph. One font serves every page of the document.
#pragma once

#include <orv/platform/Types.h>

#include "ocr/OcrEngine.h"
#include "ocr/PageGeometry.h"

#include <map>
#include <string>
#include <vector>

// The font's name in the pages' resources.
constexpr const char* TEXT_FONT_RESOURCE = "/OcrText";

class CTextFont {
public:
    // The codes of a word's characters as a PDF hex string ("<00010002>"); UTF-8 that does not
    // decode gives U+FFFD.
    std::string HexCodes(const std::string& strUtf8);
    // Characters (and so codes) met so far.
    size_t Count() const { return m_aCharacters.size(); }
    // The ToUnicode CMap: each code to its character in UTF-16BE.
    std::string ToUnicodeMap() const;
    // The CIDToGIDMap: code 0 to glyph 0, every other code to glyph 1; two bytes a code.
    std::string GlyphMap() const;

private:
    std::map<char32_t, WORD> m_mapCodes;   // character to code
    std::vector<char32_t> m_aCharacters;   // code - 1 to character
};

// The content that draws the words of the blocks on a page of the geometry shown turned clockwise
// by iTurn degrees (0, 90, 180 or 270: its /Rotate); the blocks' places are pixels of the page's
// image turned so, y down. It changes no state that follows it. Codes new to the font are added to
// the font.
std::string TextLayerContent(const std::vector<OcrBlock>& aBlocks, const PageGeometry& geometry, int iTurn,
                             CTextFont& font);
