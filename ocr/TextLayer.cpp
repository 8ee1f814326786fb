#include "ocr/TextLayer.h"

#include "ocr/OcrFailure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;
constexpr size_t MAX_CODES = 0xFFFF;        // two-byte codes, 0 unused
constexpr double GLYPH_WIDTH = 0.5;         // of the font size: the glyph's advance (DW 500)
constexpr size_t CMAP_BLOCK = 100;          // entries a bfchar block may hold
constexpr double MIN_WORD_GAP = 0.1;        // of the font size: the least room between two words

// The code points of UTF-8 text; a byte that starts no valid sequence gives U+FFFD.
std::u32string DecodeUtf8(const std::string& str)
{
    std::u32string str32;
    for (size_t i = 0; i < str.size();) {
        const auto by = static_cast<unsigned char>(str[i]);
        size_t nFollowing = 0;
        char32_t c = by, cMin = 0;
        if (by >= 0xF0 && by < 0xF8) {
            nFollowing = 3, c = by & 0x07, cMin = 0x10000;
        } else if (by >= 0xE0 && by < 0xF0) {
            nFollowing = 2, c = by & 0x0F, cMin = 0x800;
        } else if (by >= 0xC0 && by < 0xE0) {
            nFollowing = 1, c = by & 0x1F, cMin = 0x80;
        } else if (by >= 0x80) {
            str32.push_back(REPLACEMENT);
            ++i;
            continue;
        }
        size_t j = 1;
        for (; j <= nFollowing && i + j < str.size() && (static_cast<unsigned char>(str[i + j]) & 0xC0) == 0x80; ++j)
            c = (c << 6) | (static_cast<unsigned char>(str[i + j]) & 0x3F);
        if (j <= nFollowing) {   // cut short
            str32.push_back(REPLACEMENT);
            i += j;
            continue;
        }
        const bool bValid = c >= cMin && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        str32.push_back(bValid ? c : REPLACEMENT);
        i += j;
    }
    return str32;
}

std::string Hex4(unsigned u)
{
    char sz[8];
    std::snprintf(sz, sizeof sz, "%04X", u & 0xFFFF);
    return sz;
}

// A character in UTF-16BE as hex digits.
std::string Utf16Hex(char32_t c)
{
    if (c <= 0xFFFF)
        return Hex4(c);
    const char32_t cOffset = c - 0x10000;
    return Hex4(0xD800 + (cOffset >> 10)) + Hex4(0xDC00 + (cOffset & 0x3FF));
}

// A number with up to six decimals, its trailing zeros left off; never in the locale's way.
std::string Number(double d)
{
    char sz[64];
    const auto [pEnd, ec] = std::to_chars(sz, sz + sizeof sz, d, std::chars_format::fixed, 6);
    std::string str(sz, ec == std::errc() ? pEnd : sz);
    if (str.find('.') != std::string::npos) {
        str.erase(str.find_last_not_of('0') + 1);
        if (str.back() == '.')
            str.pop_back();
    }
    return str == "-0" ? "0" : str;
}

// The baseline's height (pixels, y down) where the word begins.
double BaselineAt(const OcrLine& line, int x)
{
    if (line.iBaseX2 == line.iBaseX1)
        return line.iBaseY1;
    return line.iBaseY1 + static_cast<double>(line.iBaseY2 - line.iBaseY1) * (x - line.iBaseX1) /
                              (line.iBaseX2 - line.iBaseX1);
}

// One font size for the block: its lines' heights as Tesseract models them, the middle one, so
// that a reader takes the block's lines as one block.
int BlockSize(const OcrBlock& block)
{
    std::vector<double> adHeights;
    for (const OcrLine& line : block.aLines)
        adHeights.push_back(line.dHeight);
    std::nth_element(adHeights.begin(), adHeights.begin() + adHeights.size() / 2, adHeights.end());
    return std::max(1, static_cast<int>(std::lround(adHeights[adHeights.size() / 2])));
}

// The matrix from the upright image's pixels (y up) to the page's points, for a page shown turned
// clockwise by iTurn: its image as it lies is W x H pixels on a page of Wp x Hp points.
std::string UprightMatrix(const PageGeometry& geometry, int iTurn)
{
    const double dX = geometry.dWidth / geometry.dwPixelWidth, dY = geometry.dHeight / geometry.dwPixelHeight;
    const std::string strW = Number(geometry.dWidth), strH = Number(geometry.dHeight);
    switch (iTurn) {
    case 90: return "0 " + Number(dY) + " " + Number(-dX) + " 0 " + strW + " 0";
    case 180: return Number(-dX) + " 0 0 " + Number(-dY) + " " + strW + " " + strH;
    case 270: return "0 " + Number(-dY) + " " + Number(dX) + " 0 0 " + strH;
    default: return Number(dX) + " 0 0 " + Number(dY) + " 0 0";
    }
}

} // namespace

std::string CTextFont::HexCodes(const std::string& strUtf8)
{
    std::string strHex = "<";
    for (const char32_t c : DecodeUtf8(strUtf8)) {
        auto it = m_mapCodes.find(c);
        if (it == m_mapCodes.end()) {
            if (m_aCharacters.size() >= MAX_CODES)
                throw COcrFailure(EOcrError::Engine, "the text holds more different characters than a font can");
            m_aCharacters.push_back(c);
            it = m_mapCodes.emplace(c, static_cast<WORD>(m_aCharacters.size())).first;
        }
        strHex += Hex4(it->second);
    }
    return strHex + ">";
}

std::string CTextFont::ToUnicodeMap() const
{
    std::string str = "/CIDInit /ProcSet findresource begin\n"
                      "12 dict begin\n"
                      "begincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n"
                      "/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    for (size_t iFirst = 0; iFirst < m_aCharacters.size(); iFirst += CMAP_BLOCK) {
        const size_t nBlock = std::min(CMAP_BLOCK, m_aCharacters.size() - iFirst);
        str += std::to_string(nBlock) + " beginbfchar\n";
        for (size_t i = iFirst; i < iFirst + nBlock; ++i)
            str += "<" + Hex4(static_cast<unsigned>(i + 1)) + "> <" + Utf16Hex(m_aCharacters[i]) + ">\n";
        str += "endbfchar\n";
    }
    str += "endcmap\n"
           "CMapName currentdict /CMap defineresource pop\n"
           "end\n"
           "end\n";
    return str;
}

std::string CTextFont::GlyphMap() const
{
    std::string str(2 * (m_aCharacters.size() + 1), '\0');
    for (size_t i = 1; i <= m_aCharacters.size(); ++i)
        str[2 * i + 1] = '\1';
    return str;
}

std::string TextLayerContent(const std::vector<OcrBlock>& aBlocks, const PageGeometry& geometry, int iTurn,
                             CTextFont& font)
{
    // Pixels of the upright image become the unit, y up, so that places are whole numbers.
    std::string str = "q " + UprightMatrix(geometry, iTurn) + " cm\n3 Tr\n";
    const bool bQuarter = iTurn % 180 != 0;
    const auto iUprightHeight = static_cast<long>(bQuarter ? geometry.dwPixelWidth : geometry.dwPixelHeight);
    int iSize = 0, iStretch = 100;   // the font size and horizontal scaling in force
    const std::string strSpace = font.HexCodes(" ").substr(1, 4);
    for (const OcrBlock& block : aBlocks) {
        str += "BT\n";
        long xLast = 0, yLast = 0;   // where the last word began; BT starts at the origin
        if (const int iBlockSize = BlockSize(block); iBlockSize != iSize) {
            iSize = iBlockSize;
            str += std::string(TEXT_FONT_RESOURCE) + " " + std::to_string(iSize) + " Tf\n";
        }
        for (const OcrLine& line : block.aLines) {
            for (size_t iWord = 0; iWord < line.aWords.size(); ++iWord) {
                const OcrWord& word = line.aWords[iWord];
                std::string strCodes = font.HexCodes(word.strText);
                const size_t nCharacters = (strCodes.size() - 2) / 4;
                int iRight = word.iRight;
                if (iWord + 1 < line.aWords.size()) {
                    // A space after it, beyond its box, so that copy keeps the words apart; and its box
                    // ends before the next word's begins (Tesseract's may take in a speck, even the next
                    // word's first letter), or poppler reads the two as one.
                    strCodes.insert(strCodes.size() - 1, strSpace);
                    const int iEnd = line.aWords[iWord + 1].iLeft - std::max(1, static_cast<int>(std::lround(iSize * MIN_WORD_GAP)));
                    if (iEnd > word.iLeft)
                        iRight = std::min(iRight, iEnd);
                }
                const long x = word.iLeft;
                const long y = iUprightHeight - std::lround(BaselineAt(line, word.iLeft));
                const int iWordStretch = std::max(1, static_cast<int>(std::lround(
                                                         100.0 * (iRight - word.iLeft) / (nCharacters * GLYPH_WIDTH * iSize))));
                str += std::to_string(x - xLast) + " " + std::to_string(y - yLast) + " Td ";
                if (iWordStretch != iStretch) {
                    iStretch = iWordStretch;
                    str += std::to_string(iStretch) + " Tz ";
                }
                str += strCodes + " Tj\n";
                xLast = x;
                yLast = y;
            }
        }
        str += "ET\n";
    }
    return str + "Q\n";
}
