// Pages fed in turned come out upright: the worker finds a typed page turned by a quarter, a half or
// three quarters, shows it upright through its /Rotate alone (its image exactly as sent, in group 4
// and JPEG alike), and lays its text in the upright page, where poppler reads it as it reads the
// page sent upright, each word on its ink; pages that stand upright, whatever they hold, are never
// turned; and the user's setting turns it off.
#include "LoggedTest.h"
#include "OcrTestSupport.h"
#include "PdfTools.h"
#include "TypedPage.h"
#include "ocr/OcrJobs.h"
#include "ocr/OcrLanguages.h"
#include "ocr/OcrWorker.h"
#include "ocr/PageImage.h"
#include "ocr/PdfPages.h"

#include <allheaders.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace fixtures;

namespace {

// Nearly A4's width at 200 dpi, and two paragraphs: sides whose pages (our PDF writer's whole points)
// are whole pixels at 200 dpi, so that poppler draws a page's image pixel for pixel onto whole
// pixels in every turn (PageSide).
constexpr DWORD PAGE_WIDTH = 1648;
constexpr DWORD PAGE_HEIGHT = 574;
constexpr int TURNS[] = {0, 90, 180, 270};

// How far a page a viewer shows differs from a picture: the page's image in strPath (the document as
// sent: the searchable one holds the same bytes), decoded as recognition reads it, turned clockwise
// by the /Rotate the searchable document gives the page, pixel against pixel (1 bit: 1 black; grey:
// 0 black). Poppler's own rendering is no judge here: it scales an image drawn a quarter
// turned by other rules than one drawn straight, a pixel off here and there.
struct Difference {
    size_t nPixels = 0;    // differing; every pixel when the sides differ
    double dMean = 0;      // the mean difference of the grey levels
};

Difference ShownAgainst(const std::string& strPath, DWORD iPage, int iRotate, const Picture& picture)
{
    const int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    CPdfPages pages(fd);
    close(fd);
    const CUniquePix pSent = PageImageDecode(pages.ReadImages(iPage));
    const CUniquePix pShown(pixRotateOrth(pSent.get(), iRotate / 90));
    Difference difference;
    if (static_cast<DWORD>(pixGetWidth(pShown.get())) != picture.dwWidth ||
        static_cast<DWORD>(pixGetHeight(pShown.get())) != picture.dwHeight ||
        static_cast<DWORD>(pixGetDepth(pShown.get())) != picture.dwBitsPerSample) {
        difference.nPixels = size_t{picture.dwWidth} * picture.dwHeight;
        return difference;
    }
    double dSum = 0;
    for (DWORD y = 0; y < picture.dwHeight; ++y) {
        for (DWORD x = 0; x < picture.dwWidth; ++x) {
            l_uint32 uShown = 0;
            pixGetPixel(pShown.get(), static_cast<l_int32>(x), static_cast<l_int32>(y), &uShown);
            const BYTE* pbyRow = &picture.abyRows[size_t{y} * picture.RowBytes()];
            const int iSent = picture.dwBitsPerSample == 1 ? (pbyRow[x / 8] >> (7 - x % 8)) & 1 : pbyRow[x];
            const int iDifference = std::abs(static_cast<int>(uShown) - iSent);
            difference.nPixels += iDifference != 0 ? 1 : 0;
            dSum += iDifference;
        }
    }
    difference.dMean = dSum / (static_cast<double>(picture.dwWidth) * picture.dwHeight);
    return difference;
}

// Points of a page side our PDF writer makes for so many pixels at 200 dpi.
double PageSide(DWORD dwPixels)
{
    return dwPixels * 72 / TYPED_PAGE_DPI + 1.0;
}

} // namespace

class OcrUpright : public CLoggedTest {
protected:
    void SetUp() override
    {
        CLoggedTest::SetUp();
        std::filesystem::create_directory(Folder());
    }

    std::string Folder() const { return Root() + "Documents"; }

    // The document saved with our PDF writer and handed over, as the save action does it.
    void SaveAndHandOver(const std::string& strName, const std::vector<Page>& aPages, const std::string& strLanguages)
    {
        const std::string strPath = Folder() + "/" + strName;
        ASSERT_EQ(WritePdf(strPath, aPages), S_OK);
        const int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(OcrJobAdd(Folder(), strName, fd, strLanguages));
        close(fd);
    }
};

// Typed pages in English, German and French, in group 4 and in JPEG grey, fed in upright and turned
// by 90, 180 and 270 degrees: each turned page is shown upright through its /Rotate alone, its image
// stream exactly the one sent, and shown turned by its /Rotate it is the upright page pixel for
// pixel (but for the JPEG coding's loss); poppler reads its words as well as those of the page sent
// upright, each on its ink; and the document's log line tells which pages were turned and how far.
TEST_F(OcrUpright, TurnedPagesAreShownAndReadUpright)
{
    struct Case { const char* pszName; ETypedLanguage eLanguage; EInk eInk; const char* pszLanguages; };
    const Case aCases[] = {
        {"English, group 4", ETypedLanguage::English, EInk::Bilevel, "eng"},
        {"English, JPEG grey", ETypedLanguage::English, EInk::Grey, "eng"},
        {"German, group 4", ETypedLanguage::German, EInk::Bilevel, "deu"},
        {"German, JPEG grey", ETypedLanguage::German, EInk::Grey, "deu"},
        {"French, group 4", ETypedLanguage::French, EInk::Bilevel, "fra"},
        {"French, JPEG grey", ETypedLanguage::French, EInk::Grey, "fra"},
    };
    std::vector<TypedPage> aTyped;
    for (const Case& c : aCases) {
        aTyped.push_back(MakeTypedPage({c.eLanguage, c.eInk, static_cast<DWORD>(aTyped.size() + 21), PAGE_WIDTH, PAGE_HEIGHT}));
        std::vector<Page> aPages;
        for (const int iTurn : TURNS)
            aPages.push_back(MakePage({false, {TypedPageImage(TurnTypedPage(aTyped.back(), iTurn))}}));
        SaveAndHandOver(std::string(c.pszName) + ".PDF", aPages, c.pszLanguages);
        std::filesystem::copy_file(Folder() + "/" + c.pszName + ".PDF", Root() + c.pszName + ".sent.pdf");
    }
    std::vector<EOcrOutcome> aTold;
    OcrRunWorker(4, {}, [&](EOcrOutcome eOutcome) { aTold.push_back(eOutcome); });
    EXPECT_TRUE(aTold.empty());

    for (size_t iCase = 0; iCase < std::size(aCases); ++iCase) {
        const Case& c = aCases[iCase];
        SCOPED_TRACE(c.pszName);
        const std::string strPath = Folder() + "/" + c.pszName + ".PDF", strSent = Root() + c.pszName + ".sent.pdf";
        std::string strCheck;
        EXPECT_TRUE(PdfPassesQpdf(strPath, &strCheck)) << strCheck;
        const DocumentParts parts = PartsOf(strPath);
        EXPECT_EQ(parts.aImages, PartsOf(strSent).aImages) << "every image as it was sent";
        EXPECT_EQ(parts.aiRotate, (std::vector<int>{0, 270, 180, 90}));
        EXPECT_TRUE(std::ranges::any_of(LogLines(), [&](const std::string& strLine) {
            return strLine.find(strPath + ": 4 pages, ") != std::string::npos &&
                   strLine.ends_with(", pages turned upright: 2 by 270 degrees, 3 by 180 degrees, 4 by 90 degrees");
        })) << "the document's log line";

        const TypedPage& typed = aTyped[iCase];
        const std::vector<std::string> aExpected = SplitWords(typed.Text());
        const double dUpright = WordAccuracy(aExpected, SplitWords(PdfText(strPath, 1)));
        EXPECT_GE(dUpright, 0.9);
        for (int iPage = 1; iPage <= 4; ++iPage) {
            SCOPED_TRACE("turned " + std::to_string(TURNS[iPage - 1]));
            const Difference difference = ShownAgainst(strSent, iPage - 1, parts.aiRotate[iPage - 1], typed.picture);
            if (c.eInk == EInk::Bilevel)
                EXPECT_EQ(difference.nPixels, 0u) << "shown upright, pixel for pixel";
            else
                EXPECT_LE(difference.dMean, 4.0) << "shown upright, but for the JPEG coding's loss";
            EXPECT_GE(WordAccuracy(aExpected, SplitWords(PdfText(strPath, iPage))), dUpright - 0.02);
            ExpectWordsOnTheirInk(typed, PdfWords(strPath, iPage), PageSide(PAGE_WIDTH) / PAGE_WIDTH,
                                  PageSide(PAGE_HEIGHT) / PAGE_HEIGHT);
        }
    }
}

// Pages that stand upright are never turned, whatever they hold: text in two columns, a table,
// small print, shapes, a blank page, specks; in black and white and in grey.
TEST_F(OcrUpright, UprightPagesAreNeverTurned)
{
    std::vector<Page> aPages;
    for (const EInk eInk : {EInk::Bilevel, EInk::Grey}) {
        TypedPageSpec columns{ETypedLanguage::English, eInk, 4, PAGE_WIDTH, 1200};
        columns.dwColumns = 2;
        TypedPageSpec small{ETypedLanguage::French, eInk, 6, PAGE_WIDTH, 900};
        small.dwPoints = 8;
        for (const TypedPage& typed : {MakeTypedPage(columns), MakeTablePage({ETypedLanguage::German, eInk, 5, PAGE_WIDTH, 1200}),
                                       MakeTypedPage(small)})
            aPages.push_back(MakePage({false, {TypedPageImage(typed)}}));
        TypedPage shapes;
        shapes.picture = MakeShapesPicture(PAGE_WIDTH, 1500, eInk, 7);
        aPages.push_back(MakePage({false, {TypedPageImage(shapes)}}));
    }
    TypedPage blank;
    blank.picture = {PAGE_WIDTH, 1200, 1, Bytes(size_t{(PAGE_WIDTH + 7) / 8} * 1200, 0)};
    aPages.push_back(MakePage({false, {TypedPageImage(blank)}}));
    TypedPage specks = blank;
    DWORD dwState = 9;
    for (BYTE& by : specks.picture.abyRows)
        by = static_cast<BYTE>(NextRandom(dwState) % 20 == 0 ? 0x80 >> (NextRandom(dwState) % 8) : 0);
    aPages.push_back(MakePage({false, {TypedPageImage(specks)}}));
    ASSERT_EQ(WritePdf(Root() + "upright.pdf", aPages), S_OK);

    const OcrResult result = MakeSearchable(Root() + "upright.pdf", Root() + "out.pdf", {"eng+deu+fra", "", 4});
    ASSERT_EQ(result.eError, EOcrError::None) << result.strError;
    EXPECT_TRUE(result.strUpright.empty()) << result.strUpright;
    EXPECT_EQ(result.aiTurns, std::vector<int>(aPages.size(), 0));
    EXPECT_EQ(PartsOf(Root() + "out.pdf").aiRotate, std::vector<int>(aPages.size(), 0));
    EXPECT_EQ(OcrTurnsText(result), "");
}

// The user's setting off: a turned page stays as it lies, and its log line tells of no turn.
TEST_F(OcrUpright, TheSettingOffLeavesPagesAsTheyLie)
{
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_UPRIGHT_VALUE, 0);
    const TypedPage typed = MakeTypedPage({ETypedLanguage::English, EInk::Bilevel, 12, PAGE_WIDTH, PAGE_HEIGHT});
    SaveAndHandOver("turned.PDF", {MakePage({false, {TypedPageImage(TurnTypedPage(typed, 180))}})}, "eng");
    OcrRunWorker(2, {}, [](EOcrOutcome) {});
    const std::string strPath = Folder() + "/turned.PDF";
    EXPECT_EQ(PartsOf(strPath).aiRotate, std::vector<int>{0});
    EXPECT_TRUE(std::ranges::any_of(LogLines(), [&](const std::string& strLine) {
        return strLine.find(strPath + ": 1 pages, ") != std::string::npos && strLine.ends_with(" seconds");
    })) << "no turn in the document's log line";
}

// Without the orientation data (its package removed), pages are still recognised, as they lie, and
// the reason comes back for the document's log line.
TEST_F(OcrUpright, WithoutTheOrientationDataPagesStayAsTheyLie)
{
    const std::string strData = Root() + "tessdata";
    std::filesystem::create_directory(strData);
    for (const char* pszFile : {"eng.traineddata", "pdf.ttf"})
        std::filesystem::copy_file(OcrDefaultDataFolder() + "/" + pszFile, strData + "/" + pszFile);
    const TypedPage typed = MakeTypedPage({ETypedLanguage::English, EInk::Bilevel, 13, PAGE_WIDTH, PAGE_HEIGHT});
    ASSERT_EQ(WritePdf(Root() + "in.pdf", {MakePage({false, {TypedPageImage(typed)}}),
                                           MakePage({false, {TypedPageImage(TurnTypedPage(typed, 90))}})}),
              S_OK);
    const OcrResult result = MakeSearchable(Root() + "in.pdf", Root() + "out.pdf", {"eng", strData, 2});
    ASSERT_EQ(result.eError, EOcrError::None) << result.strError;
    EXPECT_GE(WordAccuracy(SplitWords(typed.Text()), SplitWords(PdfText(Root() + "out.pdf", 1))), 0.9);
    EXPECT_EQ(result.aiTurns, (std::vector<int>{0, 0}));
    EXPECT_EQ(OcrTurnsText(result), ", pages not turned upright: the orientation data is not installed (no "
                                    "osd.traineddata in " + strData + "; install tesseract-ocr-osd)");
}
