/*
 * Reads a document with qpdf and refuses it unless every page is drawn as the project's PDF writer
 * draws pages; it then hands out each page's geometry and image bytes, and writes the document
 * again with text layers added. The constructor checks every page at once (CheckPage), keeping
 * each page's object, geometry and image descriptions in CPdfPagesState, so later calls only work
 * on checked pages. ReadImages copies or inflates a page's image data when asked. AddTextLayer
 * wraps the page's drawing and points it at one font object shared by all pages, which Write fills
 * in before it streams the document out. Faults come out as COcrFailure: Unreadable, unless an
 * image is too large or the output fails or finds no room.
 */
#include "ocr/PdfPages.h"

#include "formatters/KTIFUtil.h"
#include "ocr/FdPipeline.h"
#include "ocr/OcrFailure.h"
#include "ocr/TextLayer.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

// A page as read and checked: its object, its geometry, and its images from the top.
struct PdfPage {
    QPDFObjectHandle page;
    PageGeometry geometry;
    // Index for index with aParts, the top image first.
    std::vector<QPDFObjectHandle> aImages;
    std::vector<PageImagePart> aParts;   // the images' descriptions, their data not read yet
};

// The handles are declared after the document, and so released before it.
struct CPdfPagesState {
    QPDF pdf;
    // One entry a page, in the document's order: the index is the page's number from 0.
    std::vector<PdfPage> aPages;
    QPDFObjectHandle textFont;    // the Type 0 font; uninitialised until a page has a text layer
    QPDFObjectHandle saveState;   // the "q" before each page's own content
};

namespace {

constexpr double TOLERANCE = 0.01;   // points; our writer places strips to 0.0001
constexpr double MAX_RESOLUTION = 100000;   // dots per inch, far beyond any scanner's

// Also how CheckPage tells a too large image from other faults: it compares DescribeImage's reason
// with this text.
constexpr const char* TOO_LARGE = "is larger than a page can be";

[[noreturn]] void Refuse(DWORD iPage, const std::string& strWhy, EOcrError eError = EOcrError::Unreadable)
{
    // Pages are told from 1: iPage 0 is "page 1".
    throw COcrFailure(eError, "page " + std::to_string(iPage + 1) + " " + strWhy);
}

bool Near(double d1, double d2)
{
    return std::fabs(d1 - d2) <= TOLERANCE;
}

// The dots per inch of the page's image. Our writer makes a side floor(pixels / dpi * 72) + 1
// points long, so the resolution lies in (pixels * 72 / side, pixels * 72 / (side - 1)]: the
// largest whole number that both sides allow; or the height's alone when the sides' resolutions
// differ.
int Resolution(const PageGeometry& geometry)
{
    // Example: 2480 by 3508 pixels at 300 dpi make a page 596 by 842 points; the width allows
    // (299.60, 300.10], the height (299.97, 300.33], both together (299.97, 300.10], and 300 is
    // the whole number in it.
    const auto fnRange = [](DWORD dwPixels, double dSide) {
        const double dLower = dwPixels * 72.0 / dSide;
        // A side of 1 point or less gives no upper bound by the formula; its range is taken one
        // wide.
        return std::pair(dLower, dSide > 1 ? dwPixels * 72.0 / (dSide - 1) : dLower + 1);
    };
    const auto [dLowerX, dUpperX] = fnRange(geometry.dwPixelWidth, geometry.dWidth);
    const auto [dLowerY, dUpperY] = fnRange(geometry.dwPixelHeight, geometry.dHeight);
    double dLower = std::max(dLowerX, dLowerY), dUpper = std::min(dUpperX, dUpperY);
    // No whole number fits both sides' ranges: the height's is used alone.
    if (std::floor(dUpper + 1e-6) <= dLower) {
        dLower = dLowerY;
        dUpper = dUpperY;
    }
    const double dWhole = std::floor(dUpper + 1e-6);
    // When no whole number lies in the range, its middle is rounded.
    const double dResolution = dWhole > dLower ? dWhole : std::round((dLower + dUpper) / 2);
    return static_cast<int>(std::clamp(dResolution, 1.0, MAX_RESOLUTION));   // a page of another making
}

// Where the content stream draws one image: the unit square scaled and moved (points).
struct Placement {
    std::string strName;
    double dX, dY, dWidth, dHeight;
};

// The drawing of a page's content stream, as far as it only places images; else its first fault.
class CDrawingParser : public QPDFObjectHandle::ParserCallbacks {
public:
    void handleObject(QPDFObjectHandle object) override
    {
        // Operands gather until an operator, which takes them all. Only q, Q, a cm that scales and
        // moves, and a Do of one name are followed; the first other operator, or one of these with
        // other operands, is kept as the fault while parsing goes on.
        if (!object.isOperator()) {
            m_aOperands.push_back(object);
            return;
        }
        const std::string strOperator = object.getOperatorValue();
        // q and Q take no operands; a Q with nothing saved is a fault, as is a q never closed
        // (handleEOF).
        if (strOperator == "q" && m_aOperands.empty()) {
            m_aSaved.push_back(m_matrix);
        } else if (strOperator == "Q" && m_aOperands.empty() && !m_aSaved.empty()) {
            m_matrix = m_aSaved.back();
            m_aSaved.pop_back();
        } else if (strOperator == "cm" && IsScaleAndMove()) {
            const double a = m_aOperands[0].getNumericValue(), d = m_aOperands[3].getNumericValue();
            // The new cm applies inside the current matrix: x' = W (a x + e) + X. A current scale
            // 2 and move 10 with cm a 3, e 5 give scale 6 and move 20.
            m_matrix = {a * m_matrix.dWidth, d * m_matrix.dHeight,
                        m_matrix.dWidth * m_aOperands[4].getNumericValue() + m_matrix.dX,
                        m_matrix.dHeight * m_aOperands[5].getNumericValue() + m_matrix.dY};
        } else if (strOperator == "Do" && m_aOperands.size() == 1 && m_aOperands[0].isName() && IsFinite()) {
            // The placement is the unit square under the current matrix: its corner at (dX, dY),
            // its size dWidth by dHeight.
            m_aPlacements.push_back(
                {m_aOperands[0].getName(), m_matrix.dX, m_matrix.dY, m_matrix.dWidth, m_matrix.dHeight});
        } else if (m_strFault.empty()) {
            m_strFault = "draws with \"" + strOperator + "\", as our PDF writer never does";
        }
        // Cleared after every operator, followed or not, so a refused operator's operands never
        // reach the next.
        m_aOperands.clear();
    }

    void handleEOF() override
    {
        // Operands left without their operator, or a q without its Q.
        if (m_strFault.empty() && (!m_aOperands.empty() || !m_aSaved.empty()))
            m_strFault = "has a content stream that ends in the middle";
    }

    const std::vector<Placement>& Placements() const { return m_aPlacements; }
    const std::string& Fault() const { return m_strFault; }

private:
    // The matrix as scales and a move (b and c are 0): x' = dWidth x + dX, y' = dHeight y + dY.
    struct Matrix {
        double dWidth = 1, dHeight = 1, dX = 0, dY = 0;
    };

    bool IsScaleAndMove()
    {
        if (m_aOperands.size() != 6)
            return false;
        for (QPDFObjectHandle operand : m_aOperands)
            if (!operand.isNumber())
                return false;
        // b and c at 0 rule out turns and slants; a and d above 0 rule out flips and flat images.
        return m_aOperands[1].getNumericValue() == 0 && m_aOperands[2].getNumericValue() == 0 &&
               m_aOperands[0].getNumericValue() > 0 && m_aOperands[3].getNumericValue() > 0;
    }

    // Numbers beyond a double's range never reach a placement, where they would be compared.
    bool IsFinite() const
    {
        return std::isfinite(m_matrix.dWidth) && std::isfinite(m_matrix.dHeight) && std::isfinite(m_matrix.dX) &&
               std::isfinite(m_matrix.dY);
    }

    std::vector<QPDFObjectHandle> m_aOperands;
    Matrix m_matrix;
    std::vector<Matrix> m_aSaved;
    std::vector<Placement> m_aPlacements;
    std::string m_strFault;
};

// A non-negative integer value of a dictionary, or -1.
long long IntegerOf(QPDFObjectHandle dict, const char* pszKey)
{
    QPDFObjectHandle value = dict.getKey(pszKey);
    // -1 covers a missing key, a value that is no integer, and a negative one.
    return value.isInteger() && value.getIntValue() >= 0 ? value.getIntValue() : -1;
}

// The image's description, checked as our writer writes images; an empty text when it is one.
std::string DescribeImage(QPDFObjectHandle image, PageImagePart& part)
{
    if (!image.isStream())
        return "is no image";
    QPDFObjectHandle dict = image.getDict();
    if (!dict.getKey("/Subtype").isNameAndEquals("/Image"))
        return "is no image";
    if (dict.hasKey("/ImageMask") || dict.hasKey("/Mask") || dict.hasKey("/SMask"))
        return "is a mask or has one";
    const long long llWidth = IntegerOf(dict, "/Width"), llHeight = IntegerOf(dict, "/Height");
    const long long llBits = IntegerOf(dict, "/BitsPerComponent");
    // Sizes must fit a DWORD, as PageImagePart keeps them.
    if (llWidth <= 0 || llHeight <= 0 || llWidth > 0xFFFFFFFF || llHeight > 0xFFFFFFFF)
        return "has no size";
    if (llBits != 1 && llBits != 2 && llBits != 4 && llBits != 8)
        return "has " + std::to_string(llBits) + " bits per sample";
    // In doubles, so two 32-bit sizes multiplied never wrap: 7016 by 9921 pixels at 1 bit come to
    // about 8.7 million bytes.
    if (static_cast<double>(llWidth) * static_cast<double>(llHeight) * static_cast<double>(llBits) / 8 > MAX_IMAGE_BYTES)
        return TOO_LARGE;
    if (!dict.getKey("/ColorSpace").isNameAndEquals("/DeviceGray"))
        return "is not grey";
    part.dwWidth = static_cast<DWORD>(llWidth);
    part.dwHeight = static_cast<DWORD>(llHeight);
    part.dwBitsPerSample = static_cast<DWORD>(llBits);

    QPDFObjectHandle decode = dict.getKey("/Decode");
    if (!decode.isNull()) {
        std::vector<QPDFObjectHandle> aDecode = decode.isArray() ? decode.getArrayAsVector()
                                                                 : std::vector<QPDFObjectHandle>{};
        // Only [0 1] and [1 0] pass: two numbers that add up to 1, the first 0 or 1; [1 0] marks
        // the part inverted.
        if (aDecode.size() != 2 || !aDecode[0].isNumber() || !aDecode[1].isNumber() ||
            aDecode[0].getNumericValue() + aDecode[1].getNumericValue() != 1 ||
            (aDecode[0].getNumericValue() != 0 && aDecode[0].getNumericValue() != 1))
            return "has a Decode array other than [0 1] or [1 0]";
        part.bInverted = aDecode[0].getNumericValue() == 1;
    }

    QPDFObjectHandle filter = dict.getKey("/Filter");
    QPDFObjectHandle parameters = dict.getKey("/DecodeParms");
    // No filter or Flate: the bytes, inflated in ReadImages, are taken as the rows themselves, so
    // any DecodeParms are refused.
    if (filter.isNull() || filter.isNameAndEquals("/FlateDecode")) {
        part.eCoding = EImageCoding::Samples;
        return parameters.isNull() ? "" : "has Flate parameters";
    }
    if (filter.isNameAndEquals("/DCTDecode")) {
        part.eCoding = EImageCoding::Jpeg;
        return !parameters.isNull() ? "has JPEG parameters" : llBits != 8 ? "is a JPEG image not of 8 bits" : "";
    }
    if (filter.isNameAndEquals("/CCITTFaxDecode")) {
        part.eCoding = EImageCoding::GroupFour;
        // Exactly the keys /Columns and /K: K -1 is group 4, Columns the image's width, and a
        // further key such as /BlackIs1 is refused, so black stays 0 as DecodeGroupFour takes it.
        if (llBits != 1 || !parameters.isDictionary() || parameters.getKeys() != std::set<std::string>{"/Columns", "/K"} ||
            !parameters.getKey("/K").isInteger() || parameters.getKey("/K").getIntValue() != -1 ||
            IntegerOf(parameters, "/Columns") != llWidth)
            return "is fax coded otherwise than in group 4 of its own width";
        return "";
    }
    return "is coded otherwise than our PDF writer codes images";
}

// Collects a stream's decoded bytes up to a bound, so that data that inflates beyond its image's
// rows never takes more memory than the rows would.
class CBoundedBuffer : public Pipeline {
public:
    explicit CBoundedBuffer(size_t cbMax) : Pipeline("image", nullptr), m_cbMax(cbMax) {}

    void write(unsigned char const* pby, size_t cb) override
    {
        // Compared with the room left, which never goes below 0 because the data never passes
        // m_cbMax, so the test itself never wraps.
        if (cb > m_cbMax - m_str.size()) {
            // Kept so that ReadImages tells an overflow apart from data that does not inflate.
            m_bOverflowed = true;
            throw std::length_error("the image inflates beyond its rows");
        }
        m_str.append(reinterpret_cast<const char*>(pby), cb);
    }
    void finish() override {}

    std::string& Data() { return m_str; }
    bool Overflowed() const { return m_bOverflowed; }

private:
    size_t m_cbMax;
    std::string m_str;
    bool m_bOverflowed = false;
};

// A new stream of the document holding the bytes Flate-compressed.
QPDFObjectHandle FlateStream(QPDF& pdf, const std::string& str)
{
    Pl_Buffer buffer("compressed");
    // Deflated in memory and stored with the FlateDecode filter and no parameters; Write copies
    // streams as they stand, so this is the only coding these streams get.
    Pl_Flate flate("flate", &buffer, Pl_Flate::a_deflate);
    flate.writeString(str);
    flate.finish();
    const std::shared_ptr<Buffer> pCompressed = buffer.getBufferSharedPointer();
    QPDFObjectHandle stream = pdf.newStream();
    stream.replaceStreamData(
        std::string(reinterpret_cast<const char*>(pCompressed->getBuffer()), pCompressed->getSize()),
        QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    return stream;
}

std::string FirstWarning(QPDF& pdf)
{
    const std::vector<QPDFExc> aWarnings = pdf.getWarnings();
    // Only the first warning's detail, for the message; empty when there is none.
    return aWarnings.empty() ? std::string() : aWarnings.front().getMessageDetail();
}

// Checks a page as our PDF writer makes pages: what it is, or COcrFailure (Unreadable).
PdfPage CheckPage(QPDF& pdf, QPDFObjectHandle pageObject, DWORD iPage)
{
    PdfPage page{pageObject, {}, {}, {}};
    QPDFObjectHandle mediaBox = pageObject.getKey("/MediaBox");
    std::vector<QPDFObjectHandle> aBox = mediaBox.isArray() ? mediaBox.getArrayAsVector()
                                                            : std::vector<QPDFObjectHandle>{};
    // The MediaBox must start at 0 0 and have finite sizes above 0; PageGeometry keeps only its
    // width and height.
    if (aBox.size() != 4 || !std::all_of(aBox.begin(), aBox.end(), [](QPDFObjectHandle o) { return o.isNumber(); }) ||
        aBox[0].getNumericValue() != 0 || aBox[1].getNumericValue() != 0 || !(aBox[2].getNumericValue() > 0) ||
        !(aBox[3].getNumericValue() > 0) || !std::isfinite(aBox[2].getNumericValue()) ||
        !std::isfinite(aBox[3].getNumericValue()))
        Refuse(iPage, "has no MediaBox from the origin");
    page.geometry.dWidth = aBox[2].getNumericValue();
    page.geometry.dHeight = aBox[3].getNumericValue();
    QPDFObjectHandle rotate = pageObject.getKey("/Rotate");
    // No /Rotate, or /Rotate 0: AddTextLayer sets its own.
    if (!rotate.isNull() && !(rotate.isInteger() && rotate.getIntValue() == 0))
        Refuse(iPage, "is turned, as our PDF writer never turns a page");

    QPDFObjectHandle resources = pageObject.getKey("/Resources");
    if (!resources.isDictionary())
        Refuse(iPage, "has no resources");
    // Any font refuses the page; the text layer's own font resource names the case of a document
    // already made searchable.
    if (resources.hasKey("/Font")) {
        QPDFObjectHandle fonts = resources.getKey("/Font");
        Refuse(iPage, fonts.isDictionary() && fonts.hasKey(TEXT_FONT_RESOURCE)
                          ? "already has a text layer"
                          : "has text, which our PDF writer never writes");
    }
    QPDFObjectHandle images = resources.getKey("/XObject");
    if (!pageObject.getKey("/Contents").isStream() || !images.isDictionary())
        Refuse(iPage, "is not drawn as our PDF writer draws pages");

    CDrawingParser parser;
    // Warnings are suppressed in output but kept, so any warning while parsing counts as damage.
    QPDFPageObjectHelper(pageObject).parseContents(&parser);
    if (pdf.anyWarnings())
        Refuse(iPage, "has a damaged content stream: " + FirstWarning(pdf));
    if (!parser.Fault().empty())
        Refuse(iPage, parser.Fault());
    std::vector<Placement> aPlacements = parser.Placements();
    if (aPlacements.empty())
        Refuse(iPage, "draws no image");
    // Top edge first, the top of the page being the largest y.
    std::sort(aPlacements.begin(), aPlacements.end(),
              [](const Placement& a, const Placement& b) { return a.dY + a.dHeight > b.dY + b.dHeight; });

    // The images, from the top: each as wide as the page, the next beginning where one ends.
    double dTop = page.geometry.dHeight;
    // Example: a page 842 points high drawn in two bands of 421: the first must reach from 842
    // down to 421, the second from 421 to 0.
    for (const Placement& placement : aPlacements) {
        QPDFObjectHandle image = images.getKey(placement.strName);
        PageImagePart part;
        const std::string strFault = DescribeImage(image, part);
        if (!strFault.empty())
            Refuse(iPage, "draws " + placement.strName + ", which " + strFault,
                   strFault == TOO_LARGE ? EOcrError::PageTooLarge : EOcrError::Unreadable);
        if (!Near(placement.dX, 0) || !Near(placement.dWidth, page.geometry.dWidth) ||
            !Near(placement.dY + placement.dHeight, dTop))
            Refuse(iPage, "draws " + placement.strName + " elsewhere than across the page below the image before");
        // All parts of one width, and all 1-bit or all grey, as PageImageDecode stacks them into
        // one picture.
        if (!page.aParts.empty() && (part.dwWidth != page.aParts[0].dwWidth ||
                                     (part.dwBitsPerSample == 1) != (page.aParts[0].dwBitsPerSample == 1)))
            Refuse(iPage, "draws images of different widths or depths");
        // The page's picture as it is decoded: a bit a pixel in black and white, a byte in grey.
        const double dBitsPerPixel = part.dwBitsPerSample == 1 ? 1 : 8;
        // The picture so far with this part added, checked before it grows: the rows above plus
        // this part's rows, times the width, in bytes.
        if (static_cast<double>(part.dwWidth) * (static_cast<double>(page.geometry.dwPixelHeight) + part.dwHeight) *
                dBitsPerPixel / 8 >
            MAX_IMAGE_BYTES)
            Refuse(iPage, TOO_LARGE, EOcrError::PageTooLarge);
        dTop = placement.dY;
        page.geometry.dwPixelHeight += part.dwHeight;
        page.aImages.push_back(image);
        page.aParts.push_back(part);
    }
    // The last image must reach the page's bottom.
    if (!Near(dTop, 0))
        Refuse(iPage, "leaves part of the page without its image");
    page.geometry.dwPixelWidth = page.aParts[0].dwWidth;
    // Each image's share of the page's height is its share of the rows: one scale for all.
    DWORD dwRowsAbove = 0;
    // Example: parts of 1000 and 3000 rows on a page 800 points high: 1000 of 4000 rows lie above
    // the first one's bottom, so it must be at 800 * 0.75 = 600, and the second at 0.
    for (size_t i = 0; i < aPlacements.size(); ++i) {
        dwRowsAbove += page.aParts[i].dwHeight;
        const double dBelow = page.geometry.dHeight * (1 - static_cast<double>(dwRowsAbove) / page.geometry.dwPixelHeight);
        if (!Near(aPlacements[i].dY, dBelow))
            Refuse(iPage, "draws its images out of proportion to their rows");
    }
    // Only now, with the pixel height summed over every part.
    page.geometry.iDotsPerInch = Resolution(page.geometry);
    return page;
}

// Fills the text font in, now that its characters are known.
void FillTextFont(CPdfPagesState& state, const CTextFont& font, const std::string& strFontFile)
{
    QPDF& pdf = state.pdf;
    QPDFObjectHandle fontFile = FlateStream(pdf, strFontFile);
    fontFile.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(static_cast<long long>(strFontFile.size())));
    QPDFObjectHandle descriptor = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /FontDescriptor /FontName /GlyphLessFont /Flags 5 /FontBBox [ 0 -200 500 800 ] /ItalicAngle 0 "
        "/Ascent 800 /Descent -200 /CapHeight 800 /StemV 80 >>"));
    descriptor.replaceKey("/FontFile2", fontFile);
    QPDFObjectHandle cidFont = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /GlyphLessFont "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 >>"));
    cidFont.replaceKey("/FontDescriptor", descriptor);
    cidFont.replaceKey("/CIDToGIDMap", FlateStream(pdf, font.GlyphMap()));
    state.textFont.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    state.textFont.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type0"));
    state.textFont.replaceKey("/BaseFont", QPDFObjectHandle::newName("/GlyphLessFont"));
    state.textFont.replaceKey("/Encoding", QPDFObjectHandle::newName("/Identity-H"));
    state.textFont.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({cidFont}));
    state.textFont.replaceKey("/ToUnicode", FlateStream(pdf, font.ToUnicodeMap()));
}

} // namespace

CPdfPages::CPdfPages(int fdIn) : m_pState(std::make_unique<CPdfPagesState>())
{
    QPDF& pdf = m_pState->pdf;
    // Warnings are kept, not printed, and checked with anyWarnings after reading and after parsing
    // each page.
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);   // a damaged file is refused, never rebuilt by guesses
    // A duplicate, since processFile is told to close its FILE when done; fdIn stays the caller's.
    // It shares fdIn's offset, so the seek below moves the caller's offset too.
    const int fdOwn = dup(fdIn);
    FILE* pFile = fdOwn >= 0 ? fdopen(fdOwn, "rb") : nullptr;
    if (pFile == nullptr) {
        // Saved before close can change errno.
        const int iErrno = errno;
        if (fdOwn >= 0)
            close(fdOwn);
        throw COcrFailure(EOcrError::Unreadable, std::string("the document cannot be opened: ") + std::strerror(iErrno));
    }
    try {
        std::fseek(pFile, 0, SEEK_SET);
        pdf.processFile("the document", pFile, true);
        if (pdf.anyWarnings())
            throw COcrFailure(EOcrError::Unreadable, "the document is damaged: " + FirstWarning(pdf));
        if (pdf.isEncrypted())
            throw COcrFailure(EOcrError::Unreadable, "the document is encrypted, as our PDF writer never does");
        const std::vector<QPDFPageObjectHelper> aPages = QPDFPageDocumentHelper(pdf).getAllPages();
        if (aPages.empty())
            throw COcrFailure(EOcrError::Unreadable, "the document has no pages");
        // Every page is checked here, and the first fault ends construction; a page's index is the
        // count checked so far.
        for (const QPDFPageObjectHelper& page : aPages)
            m_pState->aPages.push_back(CheckPage(pdf, page.getObjectHandle(), static_cast<DWORD>(m_pState->aPages.size())));
    } catch (const COcrFailure&) {
        throw;
    } catch (const std::exception& e) {
        throw COcrFailure(EOcrError::Unreadable, std::string("the document cannot be read: ") + e.what());
    }
}

CPdfPages::~CPdfPages() = default;

DWORD CPdfPages::Count() const
{
    return static_cast<DWORD>(m_pState->aPages.size());
}

const PageGeometry& CPdfPages::Geometry(DWORD iPage) const
{
    // at() throws std::out_of_range for an index from Count() on.
    return m_pState->aPages.at(iPage).geometry;
}

std::vector<PageImagePart> CPdfPages::ReadImages(DWORD iPage)
{
    const PdfPage& page = m_pState->aPages.at(iPage);
    std::vector<PageImagePart> aParts = page.aParts;
    for (size_t i = 0; i < aParts.size(); ++i) {
        PageImagePart& part = aParts[i];
        QPDFObjectHandle image = page.aImages[i];
        try {
            // Group 4 and JPEG bytes go to PageImage as they are stored; only plain samples are
            // inflated here.
            if (part.eCoding != EImageCoding::Samples) {
                const std::shared_ptr<Buffer> pData = image.getRawStreamData();
                part.strData.assign(reinterpret_cast<const char*>(pData->getBuffer()), pData->getSize());
                continue;
            }
            // Bounded to the rows exactly: 2480 pixels at 1 bit take 310 bytes a row, so 3508 rows
            // allow 1,087,480 bytes.
            CBoundedBuffer buffer((size_t{part.dwWidth} * part.dwBitsPerSample + 7) / 8 * part.dwHeight);
            bool bFiltered = false;
            if (!image.pipeStreamData(&buffer, &bFiltered, 0, qpdf_dl_generalized, true) || buffer.Overflowed())
                Refuse(iPage, buffer.Overflowed() ? "has an image that inflates beyond its rows"
                                                  : "has an image whose data cannot be inflated");
            part.strData = std::move(buffer.Data());
        } catch (const COcrFailure&) {
            throw;
        } catch (const std::exception& e) {
            // Any other exception while reading, qpdf's or the buffer's, refuses the page.
            Refuse(iPage, std::string("has an image that cannot be read: ") + e.what());
        }
    }
    return aParts;
}

void CPdfPages::AddTextLayer(DWORD iPage, const std::string& strContent, int iTurn)
{
    CPdfPagesState& state = *m_pState;
    // On the first text layer: one empty font dictionary, filled at Write, and one "q" stream,
    // both shared by every page.
    if (!state.textFont.isInitialized()) {
        state.textFont = state.pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());   // filled at Write
        state.saveState = state.pdf.newStream("q\n");
    }
    QPDFObjectHandle page = state.aPages.at(iPage).page;
    // The page's drawing sits between q and Q, so its cm changes are undone before the text, which
    // is placed in the page's own points.
    page.replaceKey("/Contents", QPDFObjectHandle::newArray({state.saveState, page.getKey("/Contents"),
                                                             FlateStream(state.pdf, "Q\n" + strContent)}));
    // 0 leaves the page unturned, as CheckPage found it.
    if (iTurn != 0)
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(iTurn));
    QPDFObjectHandle resources = page.getKey("/Resources");
    // Replaced whole: CheckPage refused any page with fonts, so none is lost.
    resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{TEXT_FONT_RESOURCE, state.textFont}}));
    QPDFObjectHandle procedures = resources.getKey("/ProcSet");
    // An existing /ProcSet gets /Text once; a page without one is left without.
    if (procedures.isArray()) {
        bool bText = false;
        for (QPDFObjectHandle procedure : procedures.getArrayAsVector())
            bText = bText || procedure.isNameAndEquals("/Text");
        if (!bText)
            procedures.appendItem(QPDFObjectHandle::newName("/Text"));
    }
}

void CPdfPages::Write(int fdOut, const CTextFont& font, const std::string& strFontFile)
{
    // Only when some page has a text layer; otherwise the document is written without the font.
    if (m_pState->textFont.isInitialized())
        FillTextFont(*m_pState, font, strFontFile);
    CFdPipeline output(fdOut);
    try {
        QPDFWriter writer(m_pState->pdf);
        writer.setOutputPipeline(&output);
        // Every stream as it stands: the images' bytes are copied, never decoded or coded again.
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setMinimumPDFVersion("1.2");   // Type 0 fonts and ToUnicode maps
        // The same content gives the same file identifier each time.
        writer.setDeterministicID(true);
        writer.write();
    } catch (const std::exception& e) {
        // A failed write into the descriptor records its errno and is told below; any other fault
        // of the writer is Unreadable.
        if (output.FailedErrno() == 0)
            throw COcrFailure(EOcrError::Unreadable, std::string("the document cannot be read again: ") + e.what());
    }
    const int iErrno = output.FailedErrno();
    if (iErrno == ENOSPC || iErrno == EDQUOT || iErrno == EFBIG)   // no room, as the platform has it
        throw COcrFailure(EOcrError::DiskFull, "the disk is full: writing the searchable document failed");
    if (iErrno != 0)
        throw COcrFailure(EOcrError::WriteFailed,
                          std::string("writing the searchable document failed: ") + std::strerror(iErrno));
}
