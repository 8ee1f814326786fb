// What every document writer (the TIFF writer in both its variants, the PDF writer) does alike:
// it refuses pages crafted to make it work without end, multiply what it writes, or write a
// broken file that it calls complete; and it writes a page in one call.
#include <orv/platform/File.h>
#include <orv/platform/Handle.h>

#include "common/LastHr.h"
#include "formatters/Kes2PDF.h"
#include "formatters/Kes2TIF.h"
#include "LoggedTest.h"
#include "PageGenerator.h"

#include <functional>

using namespace fixtures;

namespace {

enum class EWriter { Tiff, QueuedTiff, Pdf };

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

// Writes the pages as one document; the first page's failure, or S_OK. fnAfterPage runs after
// each page.
template <class TWriter>
HRESULT WriteDocument(TWriter& writer, const std::string& strPath, std::vector<Page>& aPages,
                      const std::function<void()>& fnAfterPage)
{
    CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(hFile);
    const DocInfo docInfo{1, hFile.Get()};
    EXPECT_EQ(writer.BeginDoc(&docInfo), S_OK);
    HRESULT hr = S_OK;
    for (size_t i = 0; SUCCEEDED(hr) && i < aPages.size(); ++i) {
        const PageInfo pageInfo{1, static_cast<WORD>(i + 1), static_cast<WORD>(aPages.size()),
                                static_cast<DWORD>(aPages[i].aby.size()), aPages[i].aby.data()};
        hr = writer.NewPage(&pageInfo);
        fnAfterPage();
    }
    DWORD dwSize = 0;
    EXPECT_EQ(FAILED(writer.EndDoc(&dwSize)), FAILED(hr)) << "a document with a refused page is not complete";
    return hr;
}

} // namespace

class DocumentWriters : public CLoggedTest, public ::testing::WithParamInterface<EWriter> {
protected:
    HRESULT Write(std::vector<Page>& aPages, const std::function<void()>& fnAfterPage = [] {})
    {
        const std::string strPath = Root() + "document";
        if (GetParam() == EWriter::Pdf) {
            CKes2PDF writer;
            return WriteDocument(writer, strPath, aPages, fnAfterPage);
        }
        CKes2TIF writer(GetParam() == EWriter::Tiff ? CKes2TIF::EThumbnail::Drop : CKes2TIF::EThumbnail::Keep);
        return WriteDocument(writer, strPath, aPages, fnAfterPage);
    }

    bool LogContains(const std::string& strText) const
    {
        for (const std::string& strLine : LogLines())
            if (strLine.find(strText) != std::string::npos)
                return true;
        return false;
    }
};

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
    ASSERT_EQ(Write(aPages, [&] { acWrites.push_back(OrvWriteCallCount() - cBefore); }), S_OK);
    EXPECT_EQ(acWrites, (std::vector<unsigned long long>{1, 2, 3, 4, 5}));
    EXPECT_EQ(OrvWriteCallCount() - cBefore, 6u) << "and the end of the document in one more";
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, DocumentWriters, ::testing::Values(EWriter::Tiff, EWriter::QueuedTiff, EWriter::Pdf),
                         [](const ::testing::TestParamInfo<EWriter>& info) {
                             return info.param == EWriter::Tiff ? "Tiff" : info.param == EWriter::QueuedTiff ? "QueuedTiff" : "Pdf";
                         });
