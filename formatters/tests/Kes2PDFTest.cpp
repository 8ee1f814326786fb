/*
 * Tests CKes2PDF: pages built by the generator are written through the shared WriteDocument
 * helper, and the PDF that results is checked against the source images pixel by pixel, against
 * its exact byte layout and object numbering, and for the refusal of pages it cannot show.
 * SourcePage keeps the images beside each page, so that what a PDF shows can be compared with what
 * went into it.
 */
#include "formatters/Kes2PDF.h"

#include "common/LastHr.h"
#include "LoggedTest.h"
#include "PageGenerator.h"
#include "PdfTools.h"
#include "WriterTestSupport.h"

#include <regex>

using namespace fixtures;

namespace {

// Photometric 0 (WhiteIsZero) for 1-bit images, 1 (BlackIsZero) otherwise; rows per strip 0 gives
// one strip.
Image MakeImage(ECompression eCompression, DWORD dwWidth, DWORD dwHeight, DWORD dwRowsPerStrip, DWORD dwBits,
                DWORD dwSeed)
{
    Image image;
    image.picture = MakePicture(dwWidth, dwHeight, dwBits, dwSeed);
    image.eCompression = eCompression;
    image.dwRowsPerStrip = dwRowsPerStrip;
    image.wPhotometric = dwBits == 1 ? 0 : 1;
    return image;
}

// A page and the images it was made of.
struct SourcePage {
    std::vector<Image> aImages;
    Page page;
};

// The page is made from a copy of the images before they are moved into the result.
SourcePage MakeSource(bool bBigEndian, std::vector<Image> aImages)
{
    Page page = MakePage({bBigEndian, aImages});
    return {std::move(aImages), std::move(page)};
}

} // namespace

class Kes2PDF : public CLoggedTest {
protected:
    std::string Path(const std::string& strName) const { return Root() + strName; }

    // Writes the pages into one document; the first failure, or S_OK.
    HRESULT WriteDocument(const std::string& strPath, std::vector<SourcePage>& aPages, DWORD* out_pdwSize = nullptr)
    {
        std::vector<Page> aPlainPages;
        for (const SourcePage& source : aPages)
            aPlainPages.push_back(source.page);
        CKes2PDF writer;
        return ::WriteDocument(writer, strPath, aPlainPages, 0, out_pdwSize);
    }

    // The images are flattened in page order, each page's IFDs in turn, to match the order of the
    // images in the document.
    static void ExpectPagesShowTheirImages(const std::string& strPath, const std::vector<SourcePage>& aPages)
    {
        std::vector<Image> aImages;
        for (const SourcePage& source : aPages)
            aImages.insert(aImages.end(), source.aImages.begin(), source.aImages.end());
        ExpectPdfShowsImages(strPath, aImages);
    }

    static std::string ReadText(const std::string& strPath) { return OrvReadFile(strPath); }

    // Each search restarts one past the last hit, so overlapping occurrences are counted: "aa"
    // occurs twice in "aaa".
    static size_t Count(const std::string& str, const std::string& strWhat)
    {
        size_t n = 0;
        for (size_t i = str.find(strWhat); i != std::string::npos; i = str.find(strWhat, i + 1))
            ++n;
        return n;
    }
};

// Each case is first written as a document of its own, checked for the size EndDoc reports and for
// its pixels, then every page is written into one document.
TEST_F(Kes2PDF, DocumentsPassQpdfAndShowEveryPixel)
{
    Image fillOrder = MakeImage(ECompression::G4, 1728, 60, 0, 1, 3);
    fillOrder.wFillOrder = 2;
    Image blackIsZeroG4 = MakeImage(ECompression::G4, 300, 40, 0, 1, 4);
    blackIsZeroG4.wPhotometric = 1;
    Image predictor = MakeImage(ECompression::Lzw, 300, 40, 16, 8, 7);
    predictor.wPredictor = 2;
    Image whiteIsZeroGrey = MakeImage(ECompression::Lzw, 120, 50, 20, 8, 8);
    whiteIsZeroGrey.wPhotometric = 0;
    Image blackIsZeroBilevel = MakeImage(ECompression::None, 77, 30, 0, 1, 2);
    blackIsZeroBilevel.wPhotometric = 1;
    Image lzwFillOrder = MakeImage(ECompression::Lzw, 90, 33, 10, 1, 6);
    lzwFillOrder.wFillOrder = 2;

    struct Case { const char* pszName; bool bBigEndian; std::vector<Image> aImages; };
    const Case aCases[] = {
        {"group 4, one strip", false, {MakeImage(ECompression::G4, 1728, 100, 0, 1, 1)}},
        {"group 4, big-endian, odd width, strips: one image per strip", true, {MakeImage(ECompression::G4, 1701, 70, 16, 1, 2)}},
        {"group 4, FillOrder 2", true, {fillOrder}},
        {"group 4, BlackIsZero", false, {blackIsZeroG4}},
        {"LZW 8-bit, big-endian, strips", true, {MakeImage(ECompression::Lzw, 333, 90, 25, 8, 4)}},
        {"LZW 1-bit, odd width", false, {MakeImage(ECompression::Lzw, 77, 31, 4, 1, 3)}},
        {"LZW 4-bit", false, {MakeImage(ECompression::Lzw, 65, 20, 0, 4, 5)}},
        {"LZW, FillOrder 2", false, {lzwFillOrder}},
        {"LZW with Predictor 2", false, {predictor}},
        {"LZW 8-bit WhiteIsZero", false, {whiteIsZeroGrey}},
        {"uncompressed 8-bit, odd strips back to back", false, {MakeImage(ECompression::None, 51, 20, 7, 8, 9)}},
        {"uncompressed 1-bit BlackIsZero", true, {blackIsZeroBilevel}},
        {"JPEG, one strip", false, {MakeImage(ECompression::Jpeg, 160, 120, 0, 8, 6)}},
        {"JPEG, strips: one image per strip", true, {MakeImage(ECompression::Jpeg, 96, 70, 16, 8, 7)}},
        {"a page of two IFDs", true, {MakeImage(ECompression::G4, 800, 40, 0, 1, 1), MakeImage(ECompression::Lzw, 90, 30, 8, 8, 2)}},
    };
    std::vector<SourcePage> aAllPages;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::vector<SourcePage> aPages = {MakeSource(c.bBigEndian, c.aImages)};
        const std::string strPath = Path("single.pdf");
        DWORD dwSize = 0;
        ASSERT_EQ(WriteDocument(strPath, aPages, &dwSize), S_OK);
        EXPECT_EQ(dwSize, ReadText(strPath).size());
        ExpectPagesShowTheirImages(strPath, aPages);
        aAllPages.push_back(aPages[0]);
    }
    SCOPED_TRACE("every page in one document");
    const std::string strPath = Path("multi.pdf");
    ASSERT_EQ(WriteDocument(strPath, aAllPages), S_OK);
    ExpectPagesShowTheirImages(strPath, aAllPages);
}

// The width is 1728 pixels at 200 dots per inch: 622.08 points, cut to 622 and one added, giving
// 623. Objects are numbered catalog 1, page tree 2, page 3, contents 4, image 5, its length 6,
// info 7.
TEST_F(Kes2PDF, OnePageDocumentLayout)
{
    Image image = MakeImage(ECompression::G4, 1728, 40, 0, 1, 1);
    image.adwXResolution[0] = 200;
    image.adwYResolution[0] = 98;   // fax normal resolution: 40 rows are 29.4 points, 30 with the one added
    std::vector<SourcePage> aPages = {MakeSource(false, {image})};
    const std::string strPath = Path("one.pdf");
    DWORD dwSize = 0;
    ASSERT_EQ(WriteDocument(strPath, aPages, &dwSize), S_OK);
    const std::string str = ReadText(strPath);
    EXPECT_EQ(dwSize, str.size());
    // 16 bytes: "%PDF-1.1\r" (9), "%" and four high bytes (5), then "\r\n" (2).
    EXPECT_EQ(str.substr(0, 16), "%PDF-1.1\r%\xE2\xE3\xCF\xD3\r\n");
    const std::string strCatalog = "1 0 obj\r<< /Type /Catalog /Pages 2 0 R >>\rendobj\r3 0 obj\r";
    EXPECT_EQ(str.substr(16, strCatalog.size()), strCatalog);
    // The content stream "623 0 0 30 0 0 cm \n" (19 bytes) plus "/Im005 Do" (9) gives /Length 28.
    EXPECT_NE(str.find("3 0 obj\r<< /Type /Page /Parent 2 0 R \r/MediaBox [ 0 0 623 30 ] \r/Contents 4 0 R \r"
                       "/Resources << /ProcSet [ /PDF /ImageB /ImageC /ImageI ] \r/XObject << /Im005 5 0 R >> >> >> \r"
                       "endobj\r4 0 obj\r<< /Length 28 >> stream\r\n623 0 0 30 0 0 cm \n/Im005 Do\rendstream\rendobj\r"),
              std::string::npos);
    EXPECT_NE(str.find("5 0 obj\r<< /Type /XObject /Subtype /Image /Name /Im005\r/Filter /CCITTFaxDecode \r"
                       "/DecodeParms << /K -1 /Columns 1728 >> \r/Width 1728 /Height 40\r/BitsPerComponent 1\r"
                       "/ColorSpace /DeviceGray\r/Length 6 0 R >> stream\r\n"),
              std::string::npos);
    // With one strip, the entry's value is the strip's byte count, which the image's indirect
    // length, object 6, must hold.
    const DWORD cbStrip = aPages[0].page.aIfds[0].dwStripByteCountsValue;
    EXPECT_NE(str.find("\rendstream\rendobj\r6 0 obj\r" + std::to_string(cbStrip) + " \rendobj\r2 0 obj\r"
                       "<< /Type /Pages /Count 1 \r/Kids [\r3 0 R \r] >> \rendobj\r7 0 obj\r"
                       "<< /Producer (OV Vellora\\000) \r/Creator (OV Vellora\\000) \r/CreationDate (D:"),
              std::string::npos);
    EXPECT_TRUE(std::regex_search(str, std::regex(R"(/CreationDate \(D:\d{14}\) >>\rendobj\rxref\r0 8 \r)")));
    EXPECT_NE(str.find("trailer\r<< /Size 8 /Root 1 0 R \r/Info 7 0 R >>\rstartxref\r"), std::string::npos);

    // Every cross-reference entry is 20 bytes and points at its object's first line.
    const size_t iXref = str.rfind("\rxref\r") + 1;
    EXPECT_TRUE(str.ends_with("startxref\r" + std::to_string(iXref) + "\r%%EOF\r"));
    const size_t iEntries = iXref + 10;
    EXPECT_EQ(str.substr(iEntries, 20), "0000000000 65535 f\r\n");
    // Entry 0 is the free head; entries 1 to 7, 20 bytes each, must hold offsets that land on "N 0
    // obj\r", and the trailer follows the eighth.
    for (int iObject = 1; iObject <= 7; ++iObject) {
        SCOPED_TRACE(iObject);
        const std::string strEntry = str.substr(iEntries + 20 * iObject, 20);
        ASSERT_TRUE(std::regex_match(strEntry, std::regex("\\d{10} 00000 n\r\n")));
        const size_t iOffset = std::stoul(strEntry.substr(0, 10));
        EXPECT_EQ(str.compare(iOffset, 8, std::to_string(iObject) + " 0 obj\r"), 0);
    }
    EXPECT_EQ(str.compare(iEntries + 20 * 8, 8, "trailer\r"), 0);
    ExpectPagesShowTheirImages(strPath, aPages);
}

// Each page takes four objects (page, contents, image, length): 3 to 6, then 7 to 10, so the
// images are 5 and 9 and Info is 11; 30 rows at 200 dpi are 10.8 points, giving 11.
TEST_F(Kes2PDF, PagesAndImagesAreNumberedInOrder)
{
    // 1700 pixels at 200 dots per inch: 612 points, cut to a whole number and one added.
    std::vector<SourcePage> aPages = {MakeSource(false, {MakeImage(ECompression::Lzw, 1700, 30, 0, 1, 1)}),
                                      MakeSource(true, {MakeImage(ECompression::G4, 1700, 30, 0, 1, 2)})};
    const std::string strPath = Path("two.pdf");
    ASSERT_EQ(WriteDocument(strPath, aPages), S_OK);
    const std::string str = ReadText(strPath);
    EXPECT_NE(str.find("/Kids [\r3 0 R \r7 0 R \r] >> "), std::string::npos);
    EXPECT_NE(str.find("/XObject << /Im005 5 0 R >>"), std::string::npos);
    EXPECT_NE(str.find("/XObject << /Im009 9 0 R >>"), std::string::npos);
    EXPECT_EQ(Count(str, "/MediaBox [ 0 0 613 11 ] "), 2u);
    EXPECT_NE(str.find("/Info 11 0 R >>"), std::string::npos);
    ExpectPagesShowTheirImages(strPath, aPages);
}

// 50 rows in strips of 16 are 16, 16, 16 and 2; each strip's image is followed by its length
// object, hence 5, 7, 9 and 11, and the last is 2 rows high.
TEST_F(Kes2PDF, StripsOfSeparateCodingsBecomeImagesOfTheirRows)
{
    // Before: the strips of a group 4 page were joined into one stream, corrupt from the second on.
    std::vector<SourcePage> aPages = {MakeSource(false, {MakeImage(ECompression::G4, 200, 50, 16, 1, 5)})};
    const std::string strPath = Path("strips.pdf");
    ASSERT_EQ(WriteDocument(strPath, aPages), S_OK);
    const std::string str = ReadText(strPath);
    EXPECT_EQ(Count(str, "/Subtype /Image"), 4u) << "rows 16, 16, 16 and 2";
    EXPECT_NE(str.find("/XObject << /Im005 5 0 R /Im007 7 0 R /Im009 9 0 R /Im011 11 0 R >> >> >> \r"),
              std::string::npos);
    EXPECT_NE(str.find("/Width 200 /Height 2\r"), std::string::npos);
    EXPECT_NE(str.find("/Kids [\r3 0 R \r] >> "), std::string::npos);
    ExpectPagesShowTheirImages(strPath, aPages);
}

// 100 pages of four objects each fill 3 to 402, so Info is 403; widths, codings and byte orders
// vary from page to page.
TEST_F(Kes2PDF, HundredPageDocument)
{
    // Before: a table of 255 object offsets, overrun by the 63rd page.
    std::vector<SourcePage> aPages;
    for (DWORD i = 0; i < 100; ++i) {
        aPages.push_back(MakeSource(i % 3 == 0, {MakeImage(i % 2 == 0 ? ECompression::G4 : ECompression::Lzw, 64 + i, 16,
                                                           0, 1, i)}));
    }
    const std::string strPath = Path("hundred.pdf");
    DWORD dwSize = 0;
    ASSERT_EQ(WriteDocument(strPath, aPages, &dwSize), S_OK);
    EXPECT_EQ(dwSize, ReadText(strPath).size());
    EXPECT_NE(ReadText(strPath).find("/Info 403 0 R >>"), std::string::npos);
    ExpectPagesShowTheirImages(strPath, aPages);
}

// Each case puts the refused page second, after a good one, so what was written before it is kept
// and nothing of it follows.
TEST_F(Kes2PDF, PagesItCannotShowAreRefused)
{
    Image grey = MakeImage(ECompression::Lzw, 30, 10, 0, 8, 1);
    Image lowResolution = MakeImage(ECompression::G4, 40, 8, 0, 1, 1);
    // Half a dot per inch is cut to 0 whole dots.
    lowResolution.adwXResolution[0] = 1;   // half a dot per inch: 0 whole dots
    lowResolution.adwXResolution[1] = 2;
    struct Case { const char* pszName; Page page; void (*fnDamage)(Page&); };
    const Case aCases[] = {
        // Before: other codings were copied without a filter, showing the coded bytes as pixels.
        {"JPEG of 12 bits per sample", MakeSimplePage(ECompression::JpegTables, 40, 16, 8),
         [](Page& p) { p.SetEntry(0, 258, 1, 12); }},
        {"CCITT group 3 (compression 3)", MakeSimplePage(ECompression::G4, 40, 8, 1), [](Page& p) { p.SetEntry(0, 259, 1, 3); }},
        {"PackBits (compression 32773)", MakeSimplePage(ECompression::None, 40, 8, 8), [](Page& p) { p.SetEntry(0, 259, 1, 32773); }},
        {"RGB", MakePage({false, {grey}}), [](Page& p) { p.SetEntry(0, 262, 1, 2); }},
        {"three samples per pixel", MakePage({false, {grey}}), [](Page& p) { p.SetEntry(0, 277, 1, 3); }},
        {"16 bits per sample", MakeSimplePage(ECompression::None, 40, 8, 8), [](Page& p) { p.SetEntry(0, 258, 1, 16); }},
        {"group 4 with fewer strips than its rows need", MakeSimplePage(ECompression::G4, 40, 8, 1),
         [](Page& p) { p.SetEntry(0, 278, 1, 3); }},
        {"no image width", MakeSimplePage(ECompression::G4, 40, 8, 1), [](Page& p) { p.SetEntry(0, 256, 1, 0); }},
        {"resolution below one dot per inch", MakePage({false, {lowResolution}}), nullptr},
        {"not a TIFF", MakeSimplePage(ECompression::G4, 40, 8, 1), [](Page& p) { p.aby[1] = 'M'; }},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // The refused page carries no images, since what it would show is never compared.
        std::vector<SourcePage> aPages = {MakeSource(false, {MakeImage(ECompression::G4, 64, 8, 0, 1, 1)}),
                                          {{}, c.page}};
        if (c.fnDamage != nullptr)
            c.fnDamage(aPages[1].page);
        const std::string strPath = Path("refused.pdf");
        EXPECT_EQ(WriteDocument(strPath, aPages), HR_INVALID_DATA);
        // The trailing space counts pages without matching "/Type /Pages".
        EXPECT_EQ(Count(ReadText(strPath), "/Type /Page "), 1u) << "nothing of the refused page is written";
    }
    EXPECT_TRUE(LogHas("CKes2PDF::PDFWritePage - Invalid data in TIFF, a resolution below one dot per inch"));
    EXPECT_TRUE(LogHas("CKes2PDF::PDFWritePage - Invalid data in TIFF, compression 7 with 12 bits per sample cannot "
                       "be shown in a PDF document"));
    EXPECT_TRUE(LogHas("CKes2PDF::NewPage - PDFWritePage failed"));
    EXPECT_TRUE(LogHas("CKes2PDF::EndDoc - A page failed = 8007000Dh"));
}
