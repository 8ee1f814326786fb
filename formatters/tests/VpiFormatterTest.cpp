// The three formatter plug-ins loaded as a host loads them (CVpiImport) and driven through their
// exported entry points.
#include <orv/platform/File.h>
#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/Unicode.h>

#include "LoggedTest.h"
#include "PageGenerator.h"
#include "PdfTools.h"
#include "TiffTools.h"
#include "common/LastHr.h"
#include "plugin/VpiImport.h"
#include "plugin/tests/VpiRecords.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>

using namespace fixtures;

namespace {

constexpr DWORD LANGUAGE_JAPANESE = 0x04B00411;

std::string BesideProgram(const char* pszName)
{
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    return strFolder + pszName;
}

Image MakeImage(ECompression eCompression, DWORD dwWidth, DWORD dwHeight, DWORD dwBits, DWORD dwSeed)
{
    Image image;
    image.picture = MakePicture(dwWidth, dwHeight, dwBits, dwSeed);
    image.eCompression = eCompression;
    image.wPhotometric = dwBits == 1 ? 0 : 1;
    return image;
}

// Pages of one image each, group 4 and LZW in turn; their images in *out_paImages.
std::vector<Page> MakePages(DWORD nPages, std::vector<Image>* out_paImages = nullptr)
{
    std::vector<Page> aPages;
    for (DWORD i = 0; i < nPages; ++i) {
        const Image image = i % 2 == 0 ? MakeImage(ECompression::G4, 120 + i, 24, 1, i)
                                       : MakeImage(ECompression::Lzw, 60 + i, 20, 8, i);
        aPages.push_back(MakePage({i % 3 == 2, {image}}));
        if (out_paImages != nullptr)
            out_paImages->push_back(image);
    }
    return aPages;
}

} // namespace

class VpiFormatter : public CLoggedTest {
protected:
    // Loads a formatter and initialises it in English.
    void Load(CVpiImport& vpi, const char* pszLibrary)
    {
        ASSERT_EQ(vpi.LoadLibrary(BesideProgram(pszLibrary).c_str()), S_OK);
        VpiSdkInitInfo init = VpiInitRecord();
        ASSERT_EQ(vpi.Init(&init), S_OK);
    }

    static HRESULT BeginSession(CVpiImport& vpi)
    {
        VpiSdkBeginSessionInfo session = VpiSessionRecord(1);
        return vpi.BeginSession(&session);
    }

    // Begins a document in the file at the path, which the test first makes (or opens) and
    // reserves, as our hosts do.
    HRESULT BeginDocument(CVpiImport& vpi, const std::string& strPath, const std::vector<Page>& aPages)
    {
        m_hReserved.Reset(CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_TRUE(m_hReserved && OrvReserveFile(m_hReserved.Get())) << strPath;
        return BeginDocumentAt(vpi, strPath, aPages);
    }

    // Begins a document at the path as it stands, as another host of the plug-in interface may.
    static HRESULT BeginDocumentAt(CVpiImport& vpi, const std::string& strPath, const std::vector<Page>& aPages)
    {
        DWORD dwBytes = 0;
        for (const Page& page : aPages)
            dwBytes += static_cast<DWORD>(page.aby.size());
        std::u16string wstrPath;
        EXPECT_EQ(OrvUtf8ToUtf16(strPath, wstrPath), ERROR_SUCCESS);
        VpiSdkBeginDocumentInfo document = VpiDocumentRecord(static_cast<DWORD>(aPages.size()), dwBytes, wstrPath);
        return vpi.BeginDocument(&document);
    }

    static HRESULT AddPage(CVpiImport& vpi, const Page& page)
    {
        VpiSdkAddPageInfo info = VpiPageRecord(page.aby);
        return vpi.AddPage(&info);
    }

    // How the host hands the document's path over.
    enum class EPath { Reserved, Plain };

    // One session of one document, as the save action runs it; the first failure, or S_OK.
    HRESULT WriteDocument(const char* pszLibrary, const std::string& strPath, const std::vector<Page>& aPages,
                          EPath ePath = EPath::Reserved)
    {
        CVpiImport vpi;
        Load(vpi, pszLibrary);
        HRESULT hr = BeginSession(vpi);
        if (SUCCEEDED(hr))
            hr = ePath == EPath::Reserved ? BeginDocument(vpi, strPath, aPages) : BeginDocumentAt(vpi, strPath, aPages);
        for (size_t i = 0; SUCCEEDED(hr) && i < aPages.size(); ++i)
            hr = AddPage(vpi, aPages[i]);
        const HRESULT hrEnd = vpi.EndDocument(hr);
        vpi.EndSession(S_OK);
        vpi.Uninit();
        return FAILED(hr) ? hr : hrEnd;
    }

    // The host reserves a file at the path, and another then takes its place: the name is free,
    // and the reserved file lives on under no name.
    void ReserveAndRemove(const std::string& strPath)
    {
        m_hReserved.Reset(CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(m_hReserved && OrvReserveFile(m_hReserved.Get()));
        ASSERT_TRUE(DeleteFileA(strPath.c_str()));
    }

    CUniqueHandle m_hReserved;   // the document's file, as its host holds it
};

TEST_F(VpiFormatter, InitReportsEachLibrarysKind)
{
    struct Case { const char* pszLibrary; DWORD dwMultiPage; std::u16string_view wstrDescription, wstrExtension; };
    const Case aCases[] = {
        {"OrvK2TIF.vpi", 0, u"Single-Page TIFF (*.TIF)", u"TIF"},
        {"OrvK2MTF.vpi", 1, u"Multi-Page TIFF (*.TIF)", u"TIF"},
        {"OrvK2PDF.vpi", 1, u"Adobe Acrobat (*.PDF)", u"PDF"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszLibrary);
        CVpiImport vpi;
        ASSERT_EQ(vpi.LoadLibrary(BesideProgram(c.pszLibrary).c_str()), S_OK);
        VpiSdkInitInfo init = VpiInitRecord(LANGUAGE_JAPANESE);
        EXPECT_EQ(vpi.Init(&init), VPI_E_INVALID_ARG);
        EXPECT_EQ(init.out_dwPlugInType, 0u) << "nothing reported";
        EXPECT_EQ(init.out_wszDescription[0], u'\0');
        EXPECT_TRUE(LogHas("VpiCustom--VpiCustomInit - Invalid in_dwLanguage = 78644241"));
        for (const DWORD dwLanguage : {VPI_LANGUAGE_ENGLISH, VPI_LANGUAGE_GERMAN, VPI_LANGUAGE_FRENCH,
                                       VPI_LANGUAGE_DUTCH, VPI_LANGUAGE_SPANISH}) {
            init = VpiInitRecord(dwLanguage);
            init.in_dwCreatePanel = 1;
            ASSERT_EQ(vpi.Init(&init), S_OK);
            EXPECT_EQ(init.out_dwPlugInType, VPI_PLUGIN_TYPE_FORMATTER);
            EXPECT_EQ(init.out_dwMultiPage, c.dwMultiPage);
            EXPECT_EQ(std::u16string_view(init.out_wszDescription), c.wstrDescription);
            EXPECT_EQ(std::u16string_view(init.out_wszFileExtension), c.wstrExtension);
            EXPECT_EQ(init.out_pPanel, 0u) << "formatters have no settings panel";
            EXPECT_EQ(vpi.Uninit(), S_OK);
        }
        EXPECT_EQ(vpi.FreeLibrary(), S_OK);
    }
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomInitInstance - Using Internal English Resource"));
}

TEST_F(VpiFormatter, EachLibraryWritesTheDocumentAtItsPath)
{
    std::vector<Image> aImages;
    const std::vector<Page> aPages = MakePages(3, &aImages);
    const std::string strTif = Root() + "Document 1.TIF";
    const std::string strMtf = Root() + "Dokument größer.TIF";
    const std::string strPdf = Root() + "doc.PDF";
    OrvWriteFile(strPdf, std::string(100000, 'x'));   // an existing file of that name is replaced

    // The single-page formatter writes what it is given: a three-page document in one file.
    ASSERT_EQ(WriteDocument("OrvK2TIF.vpi", strTif, aPages), S_OK);
    ASSERT_EQ(WriteDocument("OrvK2MTF.vpi", strMtf, aPages), S_OK);
    ASSERT_EQ(WriteDocument("OrvK2PDF.vpi", strPdf, aPages), S_OK);
    ExpectTiffHoldsImages(strTif, aImages);
    ExpectTiffHoldsImages(strMtf, aImages);
    ExpectPdfShowsImages(strPdf, aImages);
}

TEST_F(VpiFormatter, HundredPageDocuments)
{
    std::vector<Image> aImages;
    const std::vector<Page> aPages = MakePages(100, &aImages);
    const std::string strMtf = Root() + "hundred.tif";
    const std::string strPdf = Root() + "hundred.pdf";
    ASSERT_EQ(WriteDocument("OrvK2MTF.vpi", strMtf, aPages), S_OK);
    ASSERT_EQ(WriteDocument("OrvK2PDF.vpi", strPdf, aPages), S_OK);
    ExpectTiffHoldsImages(strMtf, aImages);
    std::string strOutput;
    EXPECT_TRUE(PdfPassesQpdf(strPdf, &strOutput)) << strOutput;
    EXPECT_EQ(PdfPageCount(strPdf), 100);   // the writer's own tests check every page's pixels
}

TEST_F(VpiFormatter, DocumentsThatDoNotEndCompleteLeaveNoFile)
{
    std::vector<Page> aPages = MakePages(2);
    Page damaged = aPages[1];
    damaged.SetEntry(0, 279, 1, 0x10000);   // a strip running past the page's end
    struct Case { const char* pszName; const char* pszLibrary; std::vector<Page> aPages; HRESULT hrPage, hrStatus, hrEnd; };
    const Case aCases[] = {
        {"the host ends the document with a failure", "OrvK2PDF.vpi", aPages, S_OK, VPI_E_INCOMPLETE, S_OK},
        {"a page fails, the host ends with its failure", "OrvK2PDF.vpi", {aPages[0], damaged}, HR_INVALID_DATA,
         HR_INVALID_DATA, S_OK},
        {"a page fails, the host ends with 0 all the same", "OrvK2MTF.vpi", {aPages[0], damaged}, HR_INVALID_DATA,
         S_OK, VPI_E_INCOMPLETE},
        {"a document without pages", "OrvK2PDF.vpi", {}, S_OK, S_OK, VPI_E_INCOMPLETE},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const std::string strPath = Root() + "doc.out";
        CVpiImport vpi;
        Load(vpi, c.pszLibrary);
        ASSERT_EQ(BeginSession(vpi), S_OK);
        ASSERT_EQ(BeginDocument(vpi, strPath, c.aPages.empty() ? aPages : c.aPages), S_OK);
        ASSERT_TRUE(OrvTestExists(strPath));
        HRESULT hrPage = S_OK;
        for (const Page& page : c.aPages) {
            if (SUCCEEDED(hrPage))
                hrPage = AddPage(vpi, page);
        }
        EXPECT_EQ(hrPage, c.hrPage);
        EXPECT_TRUE(OrvTestExists(strPath)) << "a failed page leaves the decision to the host";
        EXPECT_EQ(vpi.EndDocument(c.hrStatus), c.hrEnd);
        EXPECT_FALSE(OrvTestExists(strPath));
        EXPECT_EQ(vpi.EndSession(S_OK), S_OK);
        EXPECT_EQ(vpi.Uninit(), S_OK);
    }
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomAddPage - Failed = 8007000Dh"));
}

// Before: the host was told only that the formatter failed, and the user saw "Unexpected Error".
TEST_F(VpiFormatter, APageThatCannotBeReadIsInvalidData)
{
    struct Case { const char* pszName; std::function<void(Page&)> fnDamage; };
    const Case aCases[] = {
        {"no TIFF header", [](Page& p) { p.Put16(0, 0x5858); }},
        {"cut short", [](Page& p) { p.aby.resize(p.aby.size() / 2); }},
        {"its IFD outside the page", [](Page& p) { p.Put32(4, 0x10000); }},
        {"a strip running past the page's end", [](Page& p) { p.SetEntry(0, 279, 1, 0x10000); }},
    };
    const std::string strPath = Root() + "doc.out";
    for (const char* pszLibrary : {"OrvK2TIF.vpi", "OrvK2MTF.vpi", "OrvK2PDF.vpi"}) {
        for (const Case& c : aCases) {
            SCOPED_TRACE(std::string(pszLibrary) + ", " + c.pszName);
            std::vector<Page> aPages = MakePages(2);
            c.fnDamage(aPages[1]);
            EXPECT_EQ(WriteDocument(pszLibrary, strPath, aPages), HR_INVALID_DATA);
            EXPECT_FALSE(OrvTestExists(strPath));
        }
    }
}

// Before: a page whose tags no TIFF reader takes, or whose codes do not decode to its rows, was
// copied into a document reported saved, which libtiff and pdftoppm then refused; JPEG pages and
// codings the appliance does not send were never decoded at all.
TEST_F(VpiFormatter, PagesNoReaderCanDecodeAreRefused)
{
    const auto fnScrambleStrip = [](Page& p) {
        DWORD dwState = 7;
        const DWORD dwStrip = p.aIfds[0].adwStripOffsets[0];
        for (DWORD i = 0; i < p.aIfds[0].adwStripByteCounts[0]; ++i)
            p.aby[dwStrip + i] = static_cast<BYTE>(NextRandom(dwState));
    };
    const auto fnCutStrip = [](Page& p) { p.SetEntry(0, 279, 1, p.aIfds[0].adwStripByteCounts[0] / 2); };
    // The JPEG stream's markers of one kind made comments, which decoders skip.
    const auto fnWithoutMarkers = [](BYTE byMarker) {
        return [byMarker](Page& p) {
            const auto itStrip = p.aby.begin() + p.aIfds[0].adwStripOffsets[0];
            for (auto it = itStrip; it + 1 < itStrip + p.aIfds[0].adwStripByteCounts[0]; ++it) {
                if (it[0] == 0xFF && it[1] == byMarker)
                    it[1] = 0xFE;
            }
        };
    };
    const Page jpeg = MakeSimplePage(ECompression::Jpeg, 160, 64, 8);
    Image g3TwoDimensions;
    g3TwoDimensions.picture = MakePicture(1728, 60, 1, 3);
    g3TwoDimensions.eCompression = ECompression::G3;
    g3TwoDimensions.dwT4Options = 1;
    struct Case { const char* pszName; Page page; std::function<void(Page&)> fnDamage; const char* pszLog; };
    const Case aCases[] = {
        {"group 4 of random codes", MakeSimplePage(ECompression::G4, 1728, 100, 1), fnScrambleStrip,
         "Invalid data in TIFF, the group 4 strip 0 does not decode to its rows (Fax4Decode: "},
        {"group 4 cut to its first 192 bytes", MakeSimplePage(ECompression::G4, 1728, 100, 1),
         [](Page& p) { p.SetEntry(0, 279, 1, 192); },
         "Invalid data in TIFF, the group 4 strip 0 does not decode to its rows (Fax4Decode: Premature EOF"},
        // The TIFF writers have libtiff decode it; the PDF writer decodes it as it writes it.
        {"LZW of random codes", MakeSimplePage(ECompression::Lzw, 300, 40, 8), fnScrambleStrip, "LZW"},
        {"JPEG without PhotometricInterpretation, a tag 0 in its place", MakeSimplePage(ECompression::Jpeg, 64, 48, 8),
         [](Page& p) { p.Put16(p.aIfds[0].EntryOffset(262), 0); }, "Invalid data in TIFF, no PhotometricInterpretation"},
        {"JPEG of YCbCr in one sample, whose strips readers size as 0", MakeSimplePage(ECompression::Jpeg, 64, 48, 8),
         [](Page& p) { p.SetEntry(0, 262, 1, 6); },
         "Invalid data in TIFF, not one grey sample per pixel (PhotometricInterpretation 6, SamplesPerPixel 1)"},
        {"group 4 of 8 bits per sample", MakeSimplePage(ECompression::G4, 200, 20, 1),
         [](Page& p) { p.SetEntry(0, 258, 1, 8); }, "Invalid data in TIFF, compression 4 with 8 bits per sample"},
        {"a strip of 0 bytes", MakeSimplePage(ECompression::G4, 200, 20, 1), [](Page& p) { p.SetEntry(0, 279, 1, 0); },
         "Invalid data in TIFF, the strips do not hold the rows"},
        {"JPEG of random bytes", jpeg, fnScrambleStrip,
         "Invalid data in TIFF, the JPEG strip 0 is not a JPEG stream of its rows (libjpeg: Not a JPEG file"},
        {"JPEG cut to half its strip", jpeg, fnCutStrip,
         "Invalid data in TIFF, the JPEG strip 0 does not decode to its rows ("},
        {"JPEG narrower than its image", jpeg, [](Page& p) { p.SetEntry(0, 256, 1, 161); },
         "Invalid data in TIFF, the JPEG strip 0 is not a JPEG stream of its rows (its frame is 160 x 64 pixels in 1 "
         "components of 8 bits, not 161 x 64 in one of 8 bits)"},
        {"JPEG wider than its image", jpeg, [](Page& p) { p.SetEntry(0, 256, 1, 100); },
         "the JPEG strip 0 is not a JPEG stream of its rows (its frame is 160 x 64 pixels"},
        {"JPEG of fewer rows than its image", jpeg,
         [](Page& p) {
             p.SetEntry(0, 257, 1, 65);
             p.SetEntry(0, 278, 1, 65);
         },
         "the JPEG strip 0 is not a JPEG stream of its rows (its frame is 160 x 64 pixels"},
        // libtiff's reader of old-style JPEG takes this one without a word.
        {"JPEG of more rows than its image", jpeg, [](Page& p) { p.SetEntry(0, 257, 1, 40); },
         "the JPEG strip 0 is not a JPEG stream of its rows (its frame is 160 x 64 pixels"},
        {"JPEG without its quantisation tables", jpeg, fnWithoutMarkers(0xDB),
         "Invalid data in TIFF, the JPEG strip 0 does not decode to its rows ("},
        {"JPEG without its frame", jpeg, fnWithoutMarkers(0xC0),
         "Invalid data in TIFF, the JPEG strip 0 is not a JPEG stream of its rows (libjpeg: "},
        {"CCITT 1D of group 4 codes", MakeSimplePage(ECompression::G4, 1728, 100, 1),
         [](Page& p) { p.SetEntry(0, 259, 1, 2); },
         "Invalid data in TIFF, the CCITT 1D strip 0 does not decode to its rows (Fax3DecodeRLE: "},
        {"CCITT 1D of random codes", MakeSimplePage(ECompression::Ccitt1D, 1728, 100, 1), fnScrambleStrip,
         "Invalid data in TIFF, the CCITT 1D strip 0 does not decode to its rows"},
        {"group 3 of group 4 codes", MakeSimplePage(ECompression::G4, 1728, 100, 1),
         [](Page& p) { p.SetEntry(0, 259, 1, 3); },
         "Invalid data in TIFF, the group 3 strip 0 does not decode to its rows (Fax3Decode1D: "},
        {"group 3 cut to half its strip", MakeSimplePage(ECompression::G3, 1728, 100, 1), fnCutStrip,
         "Invalid data in TIFF, the group 3 strip 0 does not decode to its rows"},
        {"group 3 in two dimensions read as one", MakePage({false, {g3TwoDimensions}}),
         [](Page& p) { p.SetEntry(0, 292, 1, 0); },
         "Invalid data in TIFF, the group 3 strip 0 does not decode to its rows"},
    };
    const std::string strPath = Root() + "refused.out";
    for (const char* pszLibrary : {"OrvK2TIF.vpi", "OrvK2MTF.vpi", "OrvK2PDF.vpi"}) {
        for (const Case& c : aCases) {
            SCOPED_TRACE(std::string(pszLibrary) + ", " + c.pszName);
            std::vector<Page> aPages = {MakePages(1)[0], c.page};
            c.fnDamage(aPages[1]);
            CVpiImport vpi;
            Load(vpi, pszLibrary);
            ASSERT_EQ(BeginSession(vpi), S_OK);
            ASSERT_EQ(BeginDocument(vpi, strPath, aPages), S_OK);
            EXPECT_EQ(AddPage(vpi, aPages[0]), S_OK);
            const size_t nLogged = LogCount(c.pszLog);
            EXPECT_EQ(AddPage(vpi, aPages[1]), HR_INVALID_DATA);
            EXPECT_GT(LogCount(c.pszLog), nLogged) << "the log says why";
            EXPECT_EQ(vpi.EndDocument(HR_INVALID_DATA), S_OK);
            EXPECT_FALSE(OrvTestExists(strPath));
            EXPECT_EQ(vpi.EndSession(S_OK), S_OK);
            EXPECT_EQ(vpi.Uninit(), S_OK);
        }
    }
}

// The pages of every coding the appliance sends, in each kind of document: libtiff decodes the
// TIFF documents' images as it decodes the pages, and poppler shows the PDF's pages as TIFF readers
// show the images.
TEST_F(VpiFormatter, PagesOfEveryCodingKeepTheirPixels)
{
    const std::vector<Image> aImages = {MakeImage(ECompression::G4, 1728, 100, 1, 1),
                                        MakeImage(ECompression::Lzw, 300, 40, 8, 2),
                                        MakeImage(ECompression::None, 120, 30, 8, 3),
                                        MakeImage(ECompression::Jpeg, 160, 64, 8, 4)};
    std::vector<Page> aPages;
    for (size_t i = 0; i < aImages.size(); ++i)
        aPages.push_back(MakePage({i % 2 == 1, {aImages[i]}}));   // both byte orders
    for (const char* pszLibrary : {"OrvK2TIF.vpi", "OrvK2MTF.vpi"}) {
        SCOPED_TRACE(pszLibrary);
        const std::string strPath = Root() + "every.tif";
        ASSERT_EQ(WriteDocument(pszLibrary, strPath, aPages), S_OK);
        EXPECT_EQ(TiffImageCount(strPath), static_cast<int>(aPages.size()));
        ExpectTiffDecodesAsPages(strPath, aPages);
    }
    const std::string strPath = Root() + "every.pdf";
    ASSERT_EQ(WriteDocument("OrvK2PDF.vpi", strPath, aPages), S_OK);
    ExpectPdfShowsImages(strPath, aImages);
}

// Before: the TIFF formatters refused an old-style page of a stream per strip, the PDF formatter a
// new-style page.
TEST_F(VpiFormatter, GreyJpegPagesOfEveryFormKeepTheirStripsPixels)
{
    std::vector<Page> aPages;
    for (const JpegForm& form : GreyJpegForms())
        aPages.push_back(MakePage({aPages.size() % 2 == 1, {form.image}}));
    for (const char* pszLibrary : {"OrvK2TIF.vpi", "OrvK2MTF.vpi"}) {
        SCOPED_TRACE(pszLibrary);
        const std::string strPath = Root() + "jpeg.tif";
        ASSERT_EQ(WriteDocument(pszLibrary, strPath, aPages), S_OK);
        ExpectTiffShowsJpegStrips(strPath, aPages);
    }
    const std::string strPath = Root() + "jpeg.pdf";
    ASSERT_EQ(WriteDocument("OrvK2PDF.vpi", strPath, aPages), S_OK);
    ExpectPdfShowsJpegStrips(strPath, aPages);
}

TEST_F(VpiFormatter, ADocumentNameWithoutItsEndIsRefused)
{
    CVpiImport vpi;
    Load(vpi, "OrvK2TIF.vpi");
    ASSERT_EQ(BeginSession(vpi), S_OK);
    VpiSdkBeginDocumentInfo document{};
    document.in_dwSize = VPI_BEGIN_DOCUMENT_INFO_SIZE;
    document.in_dwTotalPages = 1;
    document.in_dwTotalBytes = 1;
    std::fill(std::begin(document.inout_wszDocumentName), std::end(document.inout_wszDocumentName), u'a');
    EXPECT_EQ(vpi.BeginDocument(&document), VPI_E_FAILED);
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomBeginDocument - wcstombs inout_wszDocumentName Failed"));
    EXPECT_EQ(vpi.EndSession(S_OK), VPI_E_INCOMPLETE);
    EXPECT_EQ(vpi.Uninit(), S_OK);
}

TEST_F(VpiFormatter, CallsOutOfOrderAreRefused)
{
    CVpiImport vpi;
    Load(vpi, "OrvK2PDF.vpi");
    const std::vector<Page> aPages = MakePages(1);
    EXPECT_EQ(AddPage(vpi, aPages[0]), VPI_E_INVALID_STATE);
    ASSERT_EQ(BeginSession(vpi), S_OK);
    EXPECT_EQ(AddPage(vpi, aPages[0]), VPI_E_INVALID_STATE);
    EXPECT_EQ(vpi.EndDocument(S_OK), VPI_E_INVALID_STATE);
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomEndDocument - Invalid State - Failed"));
    EXPECT_EQ(vpi.EndSession(S_OK), VPI_E_INCOMPLETE);
    EXPECT_EQ(vpi.Uninit(), S_OK);
}

TEST_F(VpiFormatter, UnloadInTheMiddleOfADocumentDeletesItsFile)
{
    const std::string strPath = Root() + "unfinished.pdf";
    const std::vector<Page> aPages = MakePages(2);
    CVpiImport vpi;
    Load(vpi, "OrvK2PDF.vpi");
    ASSERT_EQ(BeginSession(vpi), S_OK);
    ASSERT_EQ(BeginDocument(vpi, strPath, aPages), S_OK);
    ASSERT_EQ(AddPage(vpi, aPages[0]), S_OK);
    ASSERT_EQ(vpi.FreeLibrary(), S_OK);
    EXPECT_FALSE(OrvTestExists(strPath));
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomExitInstance - Unexpected Incomplete File " + strPath + " Deleted"));
}

// Our hosts make the document's file and reserve it; the formatter writes that very file. Whatever
// else has its name when the formatter opens it (another's link, another file: the folder may be
// one that others can write) is left as it is, and the document fails.
TEST_F(VpiFormatter, OnlyTheFileTheHostReservedIsWritten)
{
    const std::vector<Page> aPages = MakePages(1);
    const std::string strVictim = Root() + "victim.txt";
    const std::string strPath = Root() + "doc.PDF.part";
    struct Case { const char* pszName; std::function<void()> fnPutInPlace; HRESULT hr; };
    const Case aCases[] = {
        {"the reserved file removed: none is made in its place", [] {}, VPI_E_FAILED},
        {"the reserved file replaced by a link", [&] { ASSERT_EQ(symlink(strVictim.c_str(), strPath.c_str()), 0); },
         VPI_E_ACCESS_DENIED},
        {"the reserved file replaced by another file", [&] { OrvWriteFile(strPath, "theirs"); }, VPI_E_ACCESS_DENIED},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvWriteFile(strVictim, "victim's");
        ReserveAndRemove(strPath);
        c.fnPutInPlace();
        const std::string strBefore = OrvTestWhatIsAt(strPath);
        CVpiImport vpi;
        Load(vpi, "OrvK2PDF.vpi");
        ASSERT_EQ(BeginSession(vpi), S_OK);
        EXPECT_EQ(BeginDocumentAt(vpi, strPath, aPages), c.hr);
        EXPECT_EQ(OrvReadFile(strVictim), "victim's");
        EXPECT_EQ(OrvTestWhatIsAt(strPath), strBefore) << "what is at the name is left as it is";
        EXPECT_EQ(vpi.EndSession(S_OK), VPI_E_INCOMPLETE);
        EXPECT_EQ(vpi.Uninit(), S_OK);
        std::filesystem::remove_all(strPath);
        m_hReserved.Reset();
    }
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomBeginDocument - CreateFile Failed = 5"));
}

// Before: a host other than ours, handing a plain path, got 0x8004EFFF for a new file and
// 0x8004DEFF for an existing one, where the formatter is to create or replace it.
TEST_F(VpiFormatter, APlainPathGetsANewFileOrReplacesTheUsersOwn)
{
    std::vector<Image> aImages;
    const std::vector<Page> aPages = MakePages(2, &aImages);
    const std::string strTif = Root() + "new.tif";
    const std::string strPdf = Root() + "old.pdf";
    OrvWriteFile(strPdf, std::string(100000, 'x'));
    ASSERT_EQ(WriteDocument("OrvK2MTF.vpi", strTif, aPages, EPath::Plain), S_OK);
    ASSERT_EQ(WriteDocument("OrvK2PDF.vpi", strPdf, aPages, EPath::Plain), S_OK);
    ExpectTiffHoldsImages(strTif, aImages);
    ExpectPdfShowsImages(strPdf, aImages);
}

// Before: a plain path naming the user's file emptied it when the document began (a crash then left
// it cut short), and a document that failed deleted it. Now the user's file stays byte for byte
// until the document is complete and on the disk, and then only it is replaced.
TEST_F(VpiFormatter, AFailedDocumentKeepsTheUsersFileByteForByte)
{
    const std::vector<Page> aPages = MakePages(2);
    Page bad = aPages[1];
    for (size_t i = bad.aby.size() / 2; i < bad.aby.size(); ++i)
        bad.aby[i] ^= 0x5A;   // its strips no longer decode
    const std::string strPath = Root() + "users/report.pdf";
    const std::string strOld = std::string(4000, 'o') + "the user's report";
    // The host ends the document with the pages' failure, else with hrStatus.
    struct Case { const char* pszName; std::vector<Page> aPages; rlim_t cbLimit; HRESULT hrStatus; };
    const Case aCases[] = {
        {"a page no reader can decode", {aPages[0], bad}, RLIM_INFINITY, S_OK},
        {"a full disk", aPages, 300, S_OK},
        {"the host ends it unfinished", aPages, RLIM_INFINITY, VPI_E_INCOMPLETE},
    };
    std::filesystem::create_directory(Root() + "users");
    for (const char* pszLibrary : {"OrvK2PDF.vpi", "OrvK2MTF.vpi"}) {
        for (const Case& c : aCases) {
            SCOPED_TRACE(std::string(pszLibrary) + ", " + c.pszName);
            OrvWriteFile(strPath, strOld);
            const pid_t pid = OrvRunChildOnAFullDisk(c.cbLimit, [&] {
                CVpiImport vpi;
                Load(vpi, pszLibrary);
                if (BeginSession(vpi) != S_OK || BeginDocumentAt(vpi, strPath, c.aPages) != S_OK)
                    return 11;
                HRESULT hrPage = S_OK;
                for (const Page& page : c.aPages) {
                    if (SUCCEEDED(hrPage))
                        hrPage = AddPage(vpi, page);
                }
                const HRESULT hrEnd = vpi.EndDocument(FAILED(hrPage) ? hrPage : c.hrStatus);
                return SUCCEEDED(hrPage) && SUCCEEDED(hrEnd) && c.hrStatus == S_OK ? 12 : 0;   // it failed
            });
            EXPECT_EQ(OrvWaitChild(pid), 0);
            EXPECT_TRUE(OrvReadFile(strPath) == strOld) << "byte for byte";
            EXPECT_EQ(OrvTestListing(Root() + "users"), std::set<std::string>{"report.pdf"}) << "nothing else left";
        }
        ASSERT_EQ(WriteDocument(pszLibrary, strPath, aPages, EPath::Plain), S_OK) << "a complete one replaces it";
        EXPECT_TRUE(OrvReadFile(strPath) != strOld);
        EXPECT_EQ(OrvTestListing(Root() + "users"), std::set<std::string>{"report.pdf"});
    }
}

// In a folder others can write, a link at a plain path would have the document written over any
// file of the user's, and another user's file is not the user's to empty: the formatter refuses
// what is not a regular file of the user's own, and leaves it as it is.
TEST_F(VpiFormatter, APlainPathIsNeverWrittenThroughALinkNorOverAnotherUsersFile)
{
    const std::vector<Page> aPages = MakePages(1);
    const std::string strVictim = Root() + "victim.txt";
    const std::string strPath = Root() + "doc.pdf";
    struct Case { const char* pszName; std::function<void()> fnPutInPlace; };
    std::vector<Case> aCases = {
        {"a link to a file of the user's own", [&] { ASSERT_EQ(symlink(strVictim.c_str(), strPath.c_str()), 0); }},
        {"a link to nowhere", [&] { ASSERT_EQ(symlink((Root() + "nowhere").c_str(), strPath.c_str()), 0); }},
        {"a folder", [&] { ASSERT_EQ(mkdir(strPath.c_str(), 0700), 0); }},
        {"a fifo", [&] { ASSERT_EQ(mkfifo(strPath.c_str(), 0600), 0); }},
    };
    if (geteuid() == 0)   // only root can give a file away
        aCases.push_back({"another user's file", [&] { OrvTestWriteForeignFile(strPath, "theirs"); }});
    for (const char* pszLibrary : {"OrvK2PDF.vpi", "OrvK2MTF.vpi"}) {
        for (const Case& c : aCases) {
            SCOPED_TRACE(std::string(pszLibrary) + ", " + c.pszName);
            OrvWriteFile(strVictim, "victim's");
            c.fnPutInPlace();
            const std::string strBefore = OrvTestWhatIsAt(strPath);
            CVpiImport vpi;
            Load(vpi, pszLibrary);
            ASSERT_EQ(BeginSession(vpi), S_OK);
            EXPECT_EQ(BeginDocumentAt(vpi, strPath, aPages), VPI_E_ACCESS_DENIED);
            EXPECT_EQ(OrvTestWhatIsAt(strPath), strBefore);
            EXPECT_EQ(OrvReadFile(strVictim), "victim's");
            EXPECT_FALSE(OrvTestExists(Root() + "nowhere"));
            EXPECT_EQ(vpi.EndSession(S_OK), VPI_E_INCOMPLETE);
            EXPECT_EQ(vpi.Uninit(), S_OK);
            std::filesystem::remove_all(strPath);
        }
    }
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomBeginDocument - CreateFile Failed = 5"));
}

// Before: a document that failed removed whatever had its name by then, another's file included.
// Now a plain path's document is written in a working file that gets the name only once complete:
// whatever another put at the name meanwhile stays, and a complete document does not take its place.
TEST_F(VpiFormatter, AFailedDocumentRemovesOnlyTheFileItWrote)
{
    const std::vector<Page> aPages = MakePages(1);
    const std::string strFolder = Root() + "docs";
    const std::string strVictim = strFolder + "/victim.txt";
    const std::string strPath = strFolder + "/doc.pdf";
    std::filesystem::create_directory(strFolder);
    OrvWriteFile(strVictim, "victim's");
    struct Case { const char* pszName; std::function<void()> fnPutInPlace; HRESULT hrStatus, hrEnd; };
    const Case aCases[] = {
        {"another file, the document ended unfinished", [&] { OrvWriteFile(strPath, "theirs"); }, VPI_E_INCOMPLETE,
         S_OK},
        {"a link, the document ended unfinished", [&] { ASSERT_EQ(symlink(strVictim.c_str(), strPath.c_str()), 0); },
         VPI_E_INCOMPLETE, S_OK},
        {"another file, the document complete", [&] { OrvWriteFile(strPath, "theirs"); }, S_OK, VPI_E_FAILED},
        {"a link, the document complete", [&] { ASSERT_EQ(symlink(strVictim.c_str(), strPath.c_str()), 0); }, S_OK,
         VPI_E_FAILED},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CVpiImport vpi;
        Load(vpi, "OrvK2PDF.vpi");
        ASSERT_EQ(BeginSession(vpi), S_OK);
        ASSERT_EQ(BeginDocumentAt(vpi, strPath, aPages), S_OK);
        ASSERT_EQ(AddPage(vpi, aPages[0]), S_OK);
        EXPECT_FALSE(OrvTestExists(strPath)) << "nothing at the name while the document is written";
        c.fnPutInPlace();   // another takes the name meanwhile
        const std::string strBefore = OrvTestWhatIsAt(strPath);
        EXPECT_EQ(vpi.EndDocument(c.hrStatus), c.hrEnd);
        EXPECT_EQ(OrvTestWhatIsAt(strPath), strBefore);
        EXPECT_EQ(OrvTestListing(strFolder), (std::set<std::string>{"doc.pdf", "victim.txt"}))
            << "the working file is gone";
        EXPECT_EQ(vpi.EndSession(S_OK), S_OK);
        EXPECT_EQ(vpi.Uninit(), S_OK);
        std::filesystem::remove(strPath);
    }
    EXPECT_EQ(OrvReadFile(strVictim), "victim's");
}

// Before: a host that named a new file had it written in place, and one killed after the first
// page left a cut PDF or TIFF under the name. Now nothing is at the name until the document is
// complete; the working file a killed host left goes at the next session's start.
TEST_F(VpiFormatter, AHostKilledInANewDocumentLeavesNothingAtItsName)
{
    const std::vector<Page> aPages = MakePages(2);
    const std::string strFolder = Root() + "docs";
    std::filesystem::create_directory(strFolder);
    for (const char* pszLibrary : {"OrvK2PDF.vpi", "OrvK2MTF.vpi", "OrvK2TIF.vpi"}) {
        SCOPED_TRACE(pszLibrary);
        const std::string strPath = strFolder + "/new.doc";
        const pid_t pid = OrvRunChild([&] {
            CVpiImport vpi;
            Load(vpi, pszLibrary);
            if (BeginSession(vpi) != S_OK || BeginDocumentAt(vpi, strPath, aPages) != S_OK ||
                AddPage(vpi, aPages[0]) != S_OK)
                return 11;
            raise(SIGKILL);
            return 12;
        });
        EXPECT_EQ(OrvWaitChild(pid), 128 + SIGKILL);
        EXPECT_FALSE(OrvTestExists(strPath)) << "no cut document under the name";
        const std::string strWorking = strFolder + "/.new.doc.part";
        EXPECT_EQ(OrvTestListing(strFolder), std::set<std::string>{".new.doc.part"}) << "a hidden working file";
        EXPECT_TRUE(OrvTestIsRecordedWorkingFile(strWorking));

        const std::string strNext = strFolder + "/next.doc";
        ASSERT_EQ(WriteDocument(pszLibrary, strNext, aPages, EPath::Plain), S_OK);
        EXPECT_EQ(OrvTestListing(strFolder), std::set<std::string>{"next.doc"}) << "the next run removed what was left";
        EXPECT_TRUE(LogHas("VpiCustom--VpiCustomBeginSession - Unfinished File Removed: " + strWorking));
        std::filesystem::remove(strNext);
    }
}

TEST_F(VpiFormatter, AFullDiskIsMediaFull)
{
    const std::vector<Page> aPages = MakePages(2);
    const std::string strWhole = Root() + "whole.pdf";
    ASSERT_EQ(WriteDocument("OrvK2PDF.vpi", strWhole, aPages), S_OK);
    const DWORD cbWhole = static_cast<DWORD>(std::filesystem::file_size(strWhole));
    struct Case { const char* pszName; rlim_t cbLimit; HRESULT hrPage, hrEnd; };
    const Case aCases[] = {
        {"in a page", 300, VPI_E_MEDIA_FULL, S_OK},
        // Before: the end failed, but the truncated file was kept and the host told of success;
        // then the end's full disk reached the user as "Unexpected Error".
        {"in the end of the document", cbWhole - 30, S_OK, VPI_E_MEDIA_FULL},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const std::string strPath = Root() + "full.pdf";
        const pid_t pid = OrvRunChildOnAFullDisk(c.cbLimit, [&] {
            CVpiImport vpi;
            Load(vpi, "OrvK2PDF.vpi");
            if (BeginSession(vpi) != S_OK || BeginDocument(vpi, strPath, aPages) != S_OK)
                return 11;
            HRESULT hrPage = S_OK;
            for (const Page& page : aPages) {
                if (SUCCEEDED(hrPage))
                    hrPage = AddPage(vpi, page);
            }
            if (hrPage != c.hrPage)
                return 12;
            if (vpi.EndDocument(hrPage) != c.hrEnd)
                return 13;
            return OrvTestExists(strPath) ? 14 : 0;
        });
        EXPECT_EQ(OrvWaitChild(pid), 0);
    }
}
