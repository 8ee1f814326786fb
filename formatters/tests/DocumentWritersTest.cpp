// What every document writer (the TIFF writer in both its variants, the PDF writer) does alike:
// it takes a grey JPEG page in every form that decodes; it refuses calls out of order and bad
// arguments; it refuses pages crafted to make it work without end, multiply what it writes, or
// write a broken file that it calls complete; it writes a page in one call; and it fails a
// document that runs out of disk wherever that happens.
#include <orv/platform/File.h>
#include <orv/platform/Handle.h>

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "formatters/Kes2PDF.h"
#include "formatters/Kes2TIF.h"
#include "LoggedTest.h"
#include "PageGenerator.h"
#include "PdfTools.h"
#include "TiffTools.h"
#include "WriterTestSupport.h"

#include <functional>

ORV_LOG_MODULE_TEXT("FORMATTESTS");

using namespace fixtures;

namespace {

enum class EWriter { Tiff, QueuedTiff, Pdf };

constexpr HRESULT HR_DISK_FULL = static_cast<HRESULT>(0x80070070);

// Two IFDs: an 8-bit LZW image in four strips, a group 4 image in one.
Page MakeTwoImagePage()
{
    Image lzw;
    lzw.picture = MakePicture(300, 40, 8, 1);
    lzw.wPhotometric = 1;
    lzw.dwRowsPerStrip = 10;
    Image g4;
    g4.picture = MakePicture(200, 30, 1, 2);
    g4.eCompression = ECompression::G4;
    return MakePage({false, {lzw, g4}});
}

struct DiskFullCase { const char* pszName; size_t cbLimit; };

// Places where a document of two pages runs out of disk: strOnePage is the document of its first
// page alone, strTwoPages the whole document.
std::vector<DiskFullCase> DiskFullCases(EWriter eWriter, const std::string& strOnePage, const std::string& strTwoPages)
{
    if (eWriter == EWriter::Pdf) {
        return {
            {"in the header", 4},
            {"in the first page object", 100},
            {"in the second image", strTwoPages.size() - 600},
            {"in the page tree", strTwoPages.find("2 0 obj\r") + 20},
            {"in the cross-reference table", strTwoPages.size() - 100},
            {"in the trailer's last line", strTwoPages.size() - 2},
        };
    }
    return {
        {"in the header", 4},
        {"in the first IFD", 60},
        {"in the first strip", strOnePage.size() - 10},
        {"in the second page", strOnePage.size() + 100},
    };
}

} // namespace

class DocumentWriters : public CLoggedTest, public ::testing::WithParamInterface<EWriter> {
protected:
    // Calls fnUse with a new writer of the kind under test.
    template <class F>
    void WithWriter(F&& fnUse)
    {
        if (GetParam() == EWriter::Pdf) {
            CKes2PDF writer;
            fnUse(writer);
            return;
        }
        CKes2TIF writer(GetParam() == EWriter::Tiff ? CKes2TIF::EThumbnail::Drop : CKes2TIF::EThumbnail::Keep);
        fnUse(writer);
    }

    // Writes the pages into the document strName; fnAfterPage runs after each page.
    HRESULT Write(std::vector<Page>& aPages, const std::string& strName = "document",
                  const std::function<void()>& fnAfterPage = [] {})
    {
        HRESULT hr = E_FAIL;
        WithWriter([&](auto& writer) {
            hr = WriteDocument(writer, Root() + strName, aPages, static_cast<WORD>(aPages.size()), nullptr, fnAfterPage);
        });
        return hr;
    }

    // The writer's name in its log lines.
    std::string ClassName() const { return GetParam() == EWriter::Pdf ? "CKes2PDF" : "CKes2TIF"; }

    // The file as BeginDoc leaves it.
    std::string BegunDocument() const
    {
        if (GetParam() == EWriter::Pdf)
            return std::string("%PDF-1.1\r%\xE2\xE3\xCF\xD3\r\n1 0 obj\r<< /Type /Catalog /Pages 2 0 R >>\rendobj\r");
        return std::string("II*\0\x08\0\0\0", 8);
    }


    bool LogContains(const std::string& strText) const
    {
        for (const std::string& strLine : LogLines())
            if (strLine.find(strText) != std::string::npos)
                return true;
        return false;
    }
};

// Before: an old-style page of a stream per strip was refused by the TIFF writers, a new-style one
// by the PDF writer. Now each keeps its JPEG data as received, only its frame changing where a form
// cannot stand in the document as it is: a TIFF holds an old-style page of several strips as
// new-style (libtiff reads it), a PDF shows each strip as an image after its tables.
TEST_P(DocumentWriters, TakeGreyJpegPagesOfEveryForm)
{
    for (const JpegForm& form : GreyJpegForms()) {
        SCOPED_TRACE(form.pszName);
        std::vector<Page> aPages = {MakePage({false, {form.image}}), MakePage({true, {form.image}})};
        ASSERT_EQ(Write(aPages, "jpeg"), S_OK);
        const std::string strPath = Root() + "jpeg";
        if (GetParam() == EWriter::Pdf) {
            ExpectPdfShowsJpegStrips(strPath, aPages);
            continue;
        }
        std::vector<DWORD> adwCompressions;
        ExpectTiffShowsJpegStrips(strPath, aPages, &adwCompressions);
        const DWORD dwCompression = form.image.dwRowsPerStrip == 0 ? 6 : 7;
        EXPECT_EQ(adwCompressions, (std::vector<DWORD>{dwCompression, dwCompression}));
        const std::string str = OrvReadFile(strPath);
        for (const DecodedImage& image : DecodeWithLibtiff(Bytes(str.begin(), str.end())))
            EXPECT_EQ(image.abyThumbnail, GetParam() == EWriter::QueuedTiff ? form.image.abyThumbnail : Bytes{});
    }
}

TEST_P(DocumentWriters, RefuseHostilePagesBeforeTheyWriteThem)
{
    struct Case { const char* pszName; std::function<void(Page&)> fnCraft; const char* pszLog; };
    const Case aCases[] = {
        // A broken TIFF reported as success.
        {"two StripOffsets entries", [](Page& p) { p.Put16(p.aIfds[0].EntryOffset(277), 273); },
         "Invalid data in TIFF, tag 273 appears twice"},
        // A 101 KB page became 274 MB of PDF and of TIFF.
        {"a strip named twice", [](Page& p) { p.Put32(p.aIfds[0].dwStripOffsetsValue + 8, p.aIfds[0].adwStripOffsets[0]); },
         "are used twice"},
        {"strips of two images that overlap", [](Page& p) { p.SetEntry(1, 273, 1, p.aIfds[0].adwStripOffsets[1] + 3); },
         "are used twice"},
        // One strip of 10 bytes for 100 rows of 13 bytes: the PDF's image held those 10 bytes.
        {"an uncompressed strip shorter than its rows",
         [](Page& p) {
             p = MakeSimplePage(ECompression::None, 100, 100, 1);
             p.SetEntry(0, 279, 1, 10);
         },
         "Invalid data in TIFF, the strips do not hold the rows"},
        // Written before anything was checked.
        {"an image of 2^31 x 2^31", [](Page& p) { p.SetEntry(1, 256, 1, 0x80000000); p.SetEntry(1, 257, 1, 0x80000000); },
         "Invalid data in TIFF, the images of the page are too large"},
        // A 2.6 KB page took 19 seconds and made a 58 MB PDF: few bytes of LZW may stand for
        // any number of rows.
        {"an LZW image of 8200 x 8200 bytes", [](Page& p) { p.SetEntry(0, 256, 1, 8200); p.SetEntry(0, 257, 1, 8200); },
         "Invalid data in TIFF, the images of the page are too large"},
        {"two images that together are larger than a page",
         [](Page& p) {
             p.SetEntry(0, 256, 1, 6000);
             p.SetEntry(0, 257, 1, 6000);
             p.SetEntry(1, 256, 1, 16000);
             p.SetEntry(1, 257, 1, 16000);
         },
         "Invalid data in TIFF, the images of the page are too large"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::vector<Page> aPages = {MakeTwoImagePage()};
        c.fnCraft(aPages[0]);
        EXPECT_EQ(Write(aPages), HR_INVALID_DATA);
        EXPECT_TRUE(LogContains(c.pszLog));
    }
    std::vector<Page> aPages = {MakeTwoImagePage()};
    EXPECT_EQ(Write(aPages), S_OK) << "the page as it was made";
}

// Found by review: about 100 writes and 60 moves of the file's pointer per TIFF page.
TEST_P(DocumentWriters, WriteEachPageInOneCall)
{
    std::vector<Page> aPages(5, MakeTwoImagePage());
    ASSERT_EQ(Write(aPages), S_OK);   // the sanitizers' first checks of each type, out of the count
    std::vector<unsigned long long> acWrites;
    const unsigned long long cBefore = OrvWriteCallCount();
    ASSERT_EQ(Write(aPages, "document", [&] { acWrites.push_back(OrvWriteCallCount() - cBefore); }), S_OK);
    EXPECT_EQ(acWrites, (std::vector<unsigned long long>{1, 2, 3, 4, 5}));
    EXPECT_EQ(OrvWriteCallCount() - cBefore, 6u) << "and the end of the document in one more";
}

TEST_P(DocumentWriters, CallsOutOfOrderAndBadArgumentsAreRefused)
{
    const std::string strPath = Root() + "order";
    CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(hFile);
    Page page = MakeSimplePage(ECompression::G4, 100, 10, 1);
    const PageInfo pageInfo{1, 0, 0, static_cast<DWORD>(page.aby.size()), page.aby.data()};
    const std::string strClass = ClassName();
    WithWriter([&](auto& writer) {
        DWORD dwSize = 0;
        EXPECT_EQ(writer.NewPage(&pageInfo), ORVERR1_HR_NOT_INITIALIZED);
        EXPECT_TRUE(LogHas(strClass + "::NewPage - Invalid initialization of m_pStreamOut"));
        EXPECT_EQ(writer.EndDoc(&dwSize), ORVERR1_HR_NOT_INITIALIZED);
        EXPECT_TRUE(LogHas(strClass + "::EndDoc - Invalid initialization of m_pStreamOut"));
        EXPECT_EQ(writer.BeginDoc(nullptr), E_INVALIDARG);
        const DocInfo noBytes{0, hFile.Get()};
        EXPECT_EQ(writer.BeginDoc(&noBytes), E_INVALIDARG);
        const DocInfo noFile{1, INVALID_HANDLE_VALUE};
        EXPECT_EQ(writer.BeginDoc(&noFile), E_INVALIDARG);
        EXPECT_TRUE(LogHas(strClass + "::BeginDoc - Invalid initialization of DocInfo struct"));

        const DocInfo docInfo{1, hFile.Get()};
        ASSERT_EQ(writer.BeginDoc(&docInfo), S_OK);
        EXPECT_EQ(writer.NewPage(nullptr), E_INVALIDARG);
        const PageInfo noData{1, 0, 0, 10, nullptr};
        EXPECT_EQ(writer.NewPage(&noData), E_INVALIDARG);
        EXPECT_TRUE(LogHas(strClass + "::NewPage - Invalid initialization of PageInfo struct"));
        EXPECT_EQ(writer.EndDoc(nullptr), E_INVALIDARG);
        EXPECT_TRUE(LogHas(strClass + "::EndDoc - Invalid input paramter"));
        EXPECT_EQ(writer.EndDoc(&dwSize), ORVERR1_HR_INVALID_STATE) << "a document without a page is not ended";
        EXPECT_TRUE(LogHas(strClass + "::EndDoc - No page written"));
        EXPECT_EQ(OrvReadFile(strPath), BegunDocument()) << "the file stays as BeginDoc left it";
        EXPECT_EQ(writer.EndDoc(&dwSize), ORVERR1_HR_NOT_INITIALIZED) << "the output stream is gone";

        // A writer serves one document after another.
        ASSERT_EQ(writer.BeginDoc(&docInfo), S_OK);
        EXPECT_EQ(writer.NewPage(&pageInfo), S_OK);
        EXPECT_EQ(writer.EndDoc(&dwSize), S_OK);
    });
}

TEST_P(DocumentWriters, WritesIntoAFullDiskFail)
{
    std::vector<Page> aPages = {MakeSimplePage(ECompression::G4, 400, 60, 1),
                                MakeSimplePage(ECompression::Lzw, 300, 40, 8)};
    std::vector<Page> aFirstPage = {aPages[0]};
    ASSERT_EQ(Write(aFirstPage, "first"), S_OK);
    ASSERT_EQ(Write(aPages, "whole"), S_OK);
    const std::string strOnePage = OrvReadFile(Root() + "first");
    const std::string strTwoPages = OrvReadFile(Root() + "whole");
    for (const DiskFullCase& c : DiskFullCases(GetParam(), strOnePage, strTwoPages)) {
        SCOPED_TRACE(c.pszName);
        const pid_t pid = OrvRunChildOnAFullDisk(c.cbLimit, [&] {
            return Write(aPages, "full") == HR_DISK_FULL ? 0 : 11;
        });
        EXPECT_EQ(OrvWaitChild(pid), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, DocumentWriters, ::testing::Values(EWriter::Tiff, EWriter::QueuedTiff, EWriter::Pdf),
                         [](const ::testing::TestParamInfo<EWriter>& info) {
                             return info.param == EWriter::Tiff ? "Tiff" : info.param == EWriter::QueuedTiff ? "QueuedTiff" : "Pdf";
                         });
