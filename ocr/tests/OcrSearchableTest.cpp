// Text recognition from end to end: typed pages written by our PDF writer become searchable
// documents whose words poppler finds where the page shows them, as many as the `tesseract`
// program finds, while every page looks as before; and every failure comes back as a value.
#include "OcrTestSupport.h"
#include "PdfTools.h"
#include "TesseractProgram.h"
#include "TypedPage.h"
#include "common/LogClient.h"
#include "ocr/OcrLanguages.h"

#include <orv/testing/OrvTest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

using namespace fixtures;

ORV_LOG_MODULE_TEXT("OCRTESTS");

namespace {

constexpr DWORD PAGE_WIDTH = 1654;   // A4's width at 200 dpi
constexpr DWORD PAGE_HEIGHT = 900;   // and a third of its height: over a hundred words

struct TypedDocument {
    TypedPage typed;
    Image image;
    Page page;
};

TypedDocument MakeTypedDocument(ETypedLanguage eLanguage, EInk eInk, DWORD dwSeed, DWORD dwHeight = PAGE_HEIGHT)
{
    TypedDocument document;
    document.typed = MakeTypedPage({eLanguage, eInk, dwSeed, PAGE_WIDTH, dwHeight});
    document.image = TypedPageImage(document.typed);
    document.page = MakePage({false, {document.image}});
    return document;
}

// A page of 200 dpi in black and white: empty, or specks everywhere (one pixel in twenty).
Page MakeBilevelPage(DWORD dwWidth, DWORD dwHeight, DWORD dwPerTwenty)
{
    Image image;
    image.picture = {dwWidth, dwHeight, 1, Bytes((dwWidth + 7) / 8 * dwHeight, 0)};
    DWORD dwState = 99;
    for (DWORD y = 0; y < dwHeight; ++y)
        for (DWORD x = 0; x < dwWidth; ++x)
            if (NextRandom(dwState) % 20 < dwPerTwenty)
                image.picture.abyRows[y * image.picture.RowBytes() + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    image.eCompression = ECompression::G4;
    return MakePage({false, {image}});
}

// A grey photograph without text: soft shapes and the sensor's noise.
Page MakePhotoPage(DWORD dwWidth, DWORD dwHeight)
{
    Image image;
    image.picture = {dwWidth, dwHeight, 8, Bytes(size_t{dwWidth} * dwHeight)};
    DWORD dwState = 7;
    for (DWORD y = 0; y < dwHeight; ++y) {
        for (DWORD x = 0; x < dwWidth; ++x) {
            const double d = 128 + 60 * std::sin(x / 90.0) * std::cos(y / 70.0) + 40.0 * x / dwWidth;
            image.picture.abyRows[size_t{y} * dwWidth + x] = static_cast<BYTE>(d + NextRandom(dwState) % 9);
        }
    }
    image.eCompression = ECompression::Jpeg;
    image.wPhotometric = 1;
    return MakePage({false, {image}});
}

// The characters beyond ASCII in UTF-8 text, each as its bytes.
std::set<std::string> LettersBeyondAscii(const std::string& str)
{
    std::set<std::string> aLetters;
    for (size_t i = 0; i < str.size(); ++i) {
        if ((static_cast<BYTE>(str[i]) & 0xC0) != 0xC0)
            continue;
        size_t j = i + 1;
        while (j < str.size() && (static_cast<BYTE>(str[j]) & 0xC0) == 0x80)
            ++j;
        aLetters.insert(str.substr(i, j - i));
    }
    return aLetters;
}

// The threads of this process.
size_t ThreadCount()
{
    const std::filesystem::directory_iterator itTasks("/proc/self/task");
    return static_cast<size_t>(std::distance(begin(itTasks), end(itTasks)));
}

class CDescriptor {
public:
    CDescriptor(const std::string& strPath, int iFlags) : m_fd(open(strPath.c_str(), iFlags | O_CLOEXEC, 0600)) {}
    ~CDescriptor() { close(m_fd); }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

class OcrSearchable : public COrvTest {
protected:
    std::string In() const { return Root() + "in.pdf"; }
    std::string Out() const { return Root() + "out.pdf"; }
};

// Each page is recognised on one thread: Tesseract's OpenMP loops start no team of their own, which
// would otherwise stay beside the engine's thread from its first page on (the tests run without
// OMP_THREAD_LIMIT in their environment, as a program may). While pages are left, this thread and
// the one recognising are all there are; once the last page is done, the worker may have gone.
TEST_F(OcrSearchable, APageTakesOneThread)
{
    ASSERT_EQ(std::getenv("OMP_THREAD_LIMIT"), nullptr);
    std::vector<Page> aPages;
    for (DWORD i = 0; i < 3; ++i)
        aPages.push_back(MakeTypedDocument(ETypedLanguage::English, EInk::Grey, 20 + i, 360).page);
    ASSERT_EQ(WritePdf(In(), aPages), S_OK);
    const size_t nBefore = ThreadCount();
    std::vector<size_t> anDuring;
    const OcrResult result = MakeSearchable(In(), Out(), {"eng", "", 1}, [&](DWORD dwDone, DWORD dwPages) {
        if (dwDone < dwPages)
            anDuring.push_back(ThreadCount());
    });
    ASSERT_EQ(result.eError, EOcrError::None) << result.strError;
    for (const size_t nThreads : anDuring)
        EXPECT_LE(nThreads, nBefore + 1);
}

TEST_F(OcrSearchable, TypedPagesBecomeSearchableAndLookAsBefore)
{
    struct Case {
        const char* pszName;
        ETypedLanguage eLanguage;
        EInk eInk;
        const char* pszLanguages;
    };
    const Case aCases[] = {
        {"English, black and white", ETypedLanguage::English, EInk::Bilevel, "eng"},
        {"German, black and white", ETypedLanguage::German, EInk::Bilevel, "deu"},
        {"French, grey", ETypedLanguage::French, EInk::Grey, "fra"},
        {"German, grey, read as German or English", ETypedLanguage::German, EInk::Grey, "deu+eng"},
    };
    DWORD dwSeed = 1;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const TypedDocument document = MakeTypedDocument(c.eLanguage, c.eInk, dwSeed++);
        ASSERT_EQ(WritePdf(In(), {document.page}), S_OK);
        const OcrResult result = MakeSearchable(In(), Out(), {c.pszLanguages, "", 1});
        ASSERT_EQ(result.eError, EOcrError::None) << result.strError;
        EXPECT_EQ(result.dwPages, 1u);
        EXPECT_GE(result.dwWords, document.typed.aWords.size() * 9 / 10);

        std::string strCheck;
        EXPECT_TRUE(PdfPassesQpdf(Out(), &strCheck)) << strCheck;
        EXPECT_EQ(PartsOf(Out()).aImages, PartsOf(In()).aImages) << "the image's bytes are copied as they were";
        EXPECT_EQ(RenderPdfPageAt(Out(), 1, 200), RenderPdfPageAt(In(), 1, 200)) << "the page looks as before";
        const double dGrowth = static_cast<double>(ReadFileBytes(Out()).size() - ReadFileBytes(In()).size());
        EXPECT_LT(dGrowth, 2000 + 16.0 * result.dwWords) << "the text layer is compressed";

        // Found as the program finds them, with the letters of the language.
        const std::string strRead = PdfText(Out());
        const std::vector<std::string> aExpected = SplitWords(document.typed.Text());
        const std::string strProgramInput = WriteTesseractInput(document.page, document.image, Root() + "program");
        std::string strProgram;
        ASSERT_EQ(RunTesseractProgram(strProgramInput, TYPED_PAGE_DPI, c.pszLanguages, Root() + "program", &strProgram), 0)
            << strProgram;
        const double dAccuracy = WordAccuracy(aExpected, SplitWords(strRead));
        EXPECT_GE(dAccuracy, WordAccuracy(aExpected, SplitWords(PdfText(Root() + "program.pdf"))));
        EXPECT_GE(dAccuracy, 0.95);
        for (const std::string& strLetter : LettersBeyondAscii(document.typed.Text()))
            EXPECT_NE(strRead.find(strLetter), std::string::npos) << strLetter;

        const Picture& picture = document.image.picture;
        ExpectWordsOnTheirInk(document.typed, PdfWords(Out(), 1), 596.0 / picture.dwWidth,
                              (picture.dwHeight * 72 / TYPED_PAGE_DPI + 1.0) / picture.dwHeight);
    }
}

// Plain pdftotext (poppler's layout, as Evince and Okular copy text) reads the layer of a page in
// two columns in order, as well as it reads the `tesseract` program's own PDF of the same page:
// one column after the other, a space between the words.
TEST_F(OcrSearchable, APageInTwoColumnsReadsInOrder)
{
    TypedPageSpec spec{ETypedLanguage::English, EInk::Bilevel, 3, PAGE_WIDTH, 1500};
    spec.dwColumns = 2;
    TypedDocument document;
    document.typed = MakeTypedPage(spec);
    document.image = TypedPageImage(document.typed);
    document.page = MakePage({false, {document.image}});
    ASSERT_EQ(WritePdf(In(), {document.page}), S_OK);
    const OcrResult result = MakeSearchable(In(), Out(), {"eng", "", 2});
    ASSERT_EQ(result.eError, EOcrError::None) << result.strError;

    const std::vector<std::string> aExpected = SplitWords(document.typed.Text());
    const std::string strInput = WriteTesseractInput(document.page, document.image, Root() + "program");
    std::string strProgram;
    ASSERT_EQ(RunTesseractProgram(strInput, TYPED_PAGE_DPI, "eng", Root() + "program", &strProgram), 0) << strProgram;
    const double dAccuracy = WordAccuracy(aExpected, SplitWords(PdfText(Out())));
    EXPECT_GE(dAccuracy, WordAccuracy(aExpected, SplitWords(PdfText(Root() + "program.pdf"))));
    EXPECT_GE(dAccuracy, 0.95);
    const Picture& picture = document.image.picture;
    ExpectWordsOnTheirInk(document.typed, PdfWords(Out(), 1), 596.0 / picture.dwWidth,
                          (picture.dwHeight * 72 / TYPED_PAGE_DPI + 1.0) / picture.dwHeight);
}

// A page larger than recognition takes at once, A3 at 600 dpi in black and white (70 million
// pixels), is recognised at a lower resolution: its words are found, and their boxes lie on their
// ink in the page as it is.
TEST_F(OcrSearchable, APageTooLargeForRecognitionIsReadReduced)
{
    constexpr DWORD A3_WIDTH = 7016, A3_HEIGHT = 9921, SCALE = 3;   // 600 dpi; the typed page's 200 times 3
    const TypedPage typed = MakeTypedPage({ETypedLanguage::German, EInk::Bilevel, 8, A3_WIDTH / SCALE, 520});
    TypedPage large;
    large.picture = {A3_WIDTH, A3_HEIGHT, 1, Bytes(size_t{(A3_WIDTH + 7) / 8} * A3_HEIGHT, 0)};
    for (DWORD y = 0; y < typed.picture.dwHeight * SCALE; ++y) {
        for (DWORD x = 0; x < typed.picture.dwWidth * SCALE; ++x) {
            const DWORD xTyped = x / SCALE, yTyped = y / SCALE;
            if ((typed.picture.abyRows[size_t{yTyped} * typed.picture.RowBytes() + xTyped / 8] >> (7 - xTyped % 8)) & 1)
                large.picture.abyRows[size_t{y} * large.picture.RowBytes() + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
    for (const TypedWord& word : typed.aWords)
        large.aWords.push_back({word.strText, word.dwLeft * SCALE, word.dwTop * SCALE, word.dwRight * SCALE, word.dwBottom * SCALE});
    Image image = TypedPageImage(large);
    image.adwXResolution[0] = image.adwYResolution[0] = 600;
    ASSERT_EQ(WritePdf(In(), {MakePage({false, {image}})}), S_OK);

    const OcrResult result = MakeSearchable(In(), Out(), {"deu", "", 1});
    ASSERT_EQ(result.eError, EOcrError::None) << result.strError;
    EXPECT_GE(WordAccuracy(SplitWords(typed.Text()), SplitWords(PdfText(Out()))), 0.95);
    const double dPointsPerPixel = (A3_WIDTH * 72 / 600 + 1.0) / A3_WIDTH;
    ExpectWordsOnTheirInk(large, PdfWords(Out(), 1), dPointsPerPixel, (A3_HEIGHT * 72 / 600 + 1.0) / A3_HEIGHT);
}

// A blank page, a page of specks and a photograph have no text: they keep no text layer, and a
// page of text beside them gets its own.
TEST_F(OcrSearchable, PagesWithoutTextKeepNoTextLayer)
{
    const TypedDocument typed = MakeTypedDocument(ETypedLanguage::English, EInk::Bilevel, 3, 400);
    ASSERT_EQ(WritePdf(In(), {MakeBilevelPage(PAGE_WIDTH, 1200, 0), MakeBilevelPage(PAGE_WIDTH, 1200, 1),
                              MakePhotoPage(800, 600), typed.page}),
              S_OK);
    const OcrResult result = MakeSearchable(In(), Out(), {"eng", "", 2});
    ASSERT_EQ(result.eError, EOcrError::None) << result.strError;
    EXPECT_EQ(result.dwPages, 4u);
    std::string strCheck;
    EXPECT_TRUE(PdfPassesQpdf(Out(), &strCheck)) << strCheck;
    EXPECT_EQ(PartsOf(Out()).abTextLayer, (std::vector<bool>{false, false, false, true}));
    for (int iPage = 1; iPage <= 3; ++iPage) {
        SCOPED_TRACE("page " + std::to_string(iPage));
        EXPECT_EQ(SplitWords(PdfText(Out(), iPage)), std::vector<std::string>{});
        EXPECT_EQ(RenderPdfPageAt(Out(), iPage, 50), RenderPdfPageAt(In(), iPage, 50));
    }
    EXPECT_GE(WordAccuracy(SplitWords(typed.typed.Text()), SplitWords(PdfText(Out(), 4))), 0.9);
}

// Pages are recognised side by side, each by an engine of its own: the document comes out the same,
// byte for byte, on one thread or on several, and the progress begins once the pages are counted
// and counts every page once.
TEST_F(OcrSearchable, SeveralThreadsMakeTheSameDocument)
{
    std::vector<Page> aPages;
    for (DWORD i = 0; i < 4; ++i)
        aPages.push_back(MakeTypedDocument(ETypedLanguage::French, EInk::Bilevel, 10 + i, 360).page);
    ASSERT_EQ(WritePdf(In(), aPages), S_OK);
    std::string strOneThread;
    for (const unsigned nThreads : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(nThreads) + " threads");
        std::vector<std::pair<DWORD, DWORD>> aProgress;
        const OcrResult result = MakeSearchable(In(), Out(), {"fra", "", nThreads}, [&](DWORD dwDone, DWORD dwPages) {
            aProgress.emplace_back(dwDone, dwPages);
        });
        ASSERT_EQ(result.eError, EOcrError::None) << result.strError;
        EXPECT_EQ(result.dwPages, 4u);
        ASSERT_FALSE(aProgress.empty());
        EXPECT_EQ(aProgress.front(), std::make_pair(DWORD{0}, DWORD{4}));
        EXPECT_EQ(aProgress.back(), std::make_pair(DWORD{4}, DWORD{4}));
        for (size_t i = 1; i < aProgress.size(); ++i)
            EXPECT_GT(aProgress[i].first, aProgress[i - 1].first);
        if (nThreads == 1)
            strOneThread = ReadFileBytes(Out());
        else
            EXPECT_TRUE(ReadFileBytes(Out()) == strOneThread);
    }
}

// Every failure is a value with a line of text; a full disk is told as such.
TEST_F(OcrSearchable, FailuresComeBackWithTheirReason)
{
    ASSERT_EQ(WritePdf(In(), {MakeTypedDocument(ETypedLanguage::English, EInk::Bilevel, 5, 360).page}), S_OK);
    // Language data of our own making: English only, and a German pack that is no pack.
    const std::string strData = Root() + "tessdata";
    std::filesystem::create_directory(strData);
    for (const char* pszFile : {"eng.traineddata", "pdf.ttf"})
        std::filesystem::copy_file(OcrDefaultDataFolder() + "/" + pszFile, strData + "/" + pszFile);
    OrvWriteFile(strData + "/deu.traineddata", "not a language pack");
    const std::string strNoFont = Root() + "nofont";
    std::filesystem::create_directory(strNoFont);
    std::filesystem::copy_file(OcrDefaultDataFolder() + "/eng.traineddata", strNoFont + "/eng.traineddata");
    OrvWriteFile(Root() + "not.pdf", "%PDF-1.1\rnot a PDF at all");
    ASSERT_EQ(MakeSearchable(In(), Root() + "searchable.pdf", {"eng", "", 1}).eError, EOcrError::None);

    struct Case {
        const char* pszName;
        std::string strIn;
        std::string strOut;
        int iOutFlags;
        OcrSettings settings;
        EOcrError eError;
        std::string strText;
    };
    const int iNew = O_WRONLY | O_CREAT | O_TRUNC;
    const Case aCases[] = {
        {"a language we do not offer", In(), Out(), iNew, {"eng+xyz", "", 1}, EOcrError::LanguageData,
         "\"xyz\" is not a language of text recognition (eng, deu, fra, several joined by '+')"},
        {"a language without its data", In(), Out(), iNew, {"fra", strData, 1}, EOcrError::LanguageData,
         "the language data of \"fra\" is not installed (no fra.traineddata in " + strData +
             "; install tesseract-ocr-fra)"},
        {"data Tesseract cannot load", In(), Out(), iNew, {"deu", strData, 2}, EOcrError::Engine,
         "Tesseract could not load the languages \"deu\" from " + strData},
        {"no glyphless font", In(), Out(), iNew, {"eng", strNoFont, 1}, EOcrError::Engine,
         "the text layer's font " + strNoFont + "/pdf.ttf cannot be read"},
        {"no PDF", Root() + "not.pdf", Out(), iNew, {"eng", "", 1}, EOcrError::Unreadable, "the document cannot be read"},
        {"an empty file", Root() + "empty.pdf", Out(), iNew, {"eng", "", 1}, EOcrError::Unreadable,
         "the document cannot be read"},
        {"a document already searchable", Root() + "searchable.pdf", Out(), iNew, {"eng", "", 1}, EOcrError::Unreadable,
         "page 1 already has a text layer"},
        {"a full disk", In(), "/dev/full", O_WRONLY, {"eng", "", 1}, EOcrError::DiskFull, "the disk is full"},
        {"an output not open for writing", In(), Out(), O_RDONLY | O_CREAT, {"eng", "", 1}, EOcrError::WriteFailed,
         "writing the searchable document failed: Bad file descriptor"},
    };
    OrvWriteFile(Root() + "empty.pdf", "");
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const CDescriptor in(c.strIn, O_RDONLY), out(c.strOut, c.iOutFlags);
        ASSERT_GE(in.Fd(), 0);
        ASSERT_GE(out.Fd(), 0);
        const OcrResult result = OcrMakeSearchable(in.Fd(), out.Fd(), c.settings);
        EXPECT_EQ(result.eError, c.eError);
        EXPECT_NE(result.strError.find(c.strText), std::string::npos) << result.strError;
    }
}
