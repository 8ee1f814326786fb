// The reader of queued documents: documents stored by the store action (driven as the broker
// drives it) read back, their pages extracted and decoded by libtiff, their thumbnails compared
// with the bytes libtiff finds in the same file; generated files for the depths, byte orders and
// damage the store action never writes.
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>

#include "ActionTestSupport.h"
#include "PageGenerator.h"
#include "ThumbnailTestSupport.h"
#include "TiffTools.h"
#include "assistant/KTFDoc.h"
#include "common/LogClient.h"
#include "plugin/VpiImport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace fixtures;

namespace {

constexpr WORD PELS_PER_METRE = 7874;

// A thumbnail of any depth: the big-endian header, then rows of seeded bytes.
Bytes Thumbnail(WORD wWidth, WORD wHeight, BYTE byBits, WORD wBytesPerRow, BYTE byCompression = 0)
{
    Bytes aby = {PELS_PER_METRE >> 8,          PELS_PER_METRE & 0xFF,
                 static_cast<BYTE>(wWidth >> 8), static_cast<BYTE>(wWidth),
                 static_cast<BYTE>(wBytesPerRow >> 8), static_cast<BYTE>(wBytesPerRow),
                 static_cast<BYTE>(wHeight >> 8), static_cast<BYTE>(wHeight),
                 byBits, byCompression, 0, 0};
    DWORD dwState = 0x2545F491u + wWidth;
    for (DWORD i = 0; i < DWORD{wHeight} * wBytesPerRow; ++i)
        aby.push_back(static_cast<BYTE>(NextRandom(dwState)));
    return aby;
}

// What the reader's bitmap shows: its header, palette and bottom-up rows.
GreyImage FromBitmap(const CKTFDoc& doc)
{
    GreyImage image;
    if (!doc.GetBitmapHeader() || !doc.GetBitmapRows())
        return image;
    const std::vector<BYTE>& abyHeader = *doc.GetBitmapHeader();
    BITMAPINFOHEADER info{};
    std::memcpy(&info, abyHeader.data(), sizeof info);
    image.dwWidth = static_cast<DWORD>(info.biWidth);
    image.dwHeight = static_cast<DWORD>(info.biHeight);
    const DWORD cbStride = (image.dwWidth * info.biBitCount + 31) / 32 * 4;
    EXPECT_EQ(doc.GetBitmapRows()->size(), size_t{cbStride} * image.dwHeight);
    for (DWORD y = 0; y < image.dwHeight; ++y) {
        const BYTE* pbyRow = doc.GetBitmapRows()->data() + size_t{image.dwHeight - 1 - y} * cbStride;
        for (DWORD x = 0; x < image.dwWidth; ++x) {
            const DWORD dwEntry = PackedPixel(pbyRow, x, info.biBitCount);
            RGBQUAD entry{};
            std::memcpy(&entry, abyHeader.data() + sizeof info + dwEntry * sizeof entry, sizeof entry);
            EXPECT_TRUE(entry.rgbRed == entry.rgbGreen && entry.rgbGreen == entry.rgbBlue && entry.rgbReserved == 0);
            image.abyLevels.push_back(entry.rgbRed);
        }
    }
    return image;
}

// A document as the store action would queue it, laid out by the generator, so that a test knows
// where everything lies: pages numbered (page count, page index - 1), each with its thumbnail.
Page GeneratedDocument(bool bBigEndian, std::vector<Bytes> aThumbnails)
{
    PageLayout layout{bBigEndian, {}};
    for (size_t i = 0; i < aThumbnails.size(); ++i) {
        Image image;
        image.picture = MakePicture(80 + static_cast<DWORD>(i), 12, 1, static_cast<DWORD>(i));
        image.eCompression = ECompression::G4;
        image.awPageNumber[0] = static_cast<WORD>(aThumbnails.size());
        image.awPageNumber[1] = static_cast<WORD>(i);
        image.abyThumbnail = aThumbnails[i];
        layout.aImages.push_back(image);
    }
    return MakePage(layout);
}

std::string AsString(const Bytes& aby)
{
    return std::string(aby.begin(), aby.end());
}

std::vector<DecodedImage> DecodeFile(const std::string& strPath)
{
    const std::string str = OrvReadFile(strPath);
    return DecodeWithLibtiff(Bytes(str.begin(), str.end()));
}

std::string DateNow()
{
    const time_t t = std::time(nullptr);
    tm tmNow{};
    localtime_r(&t, &tmNow);
    char sz[20];
    std::strftime(sz, sizeof sz, "%Y:%m:%d %H:%M:%S", &tmNow);
    return sz;
}

} // namespace

class KTFDoc : public CActionTest {
protected:
    void SetUp() override
    {
        CActionTest::SetUp();
        m_strQueue = Root() + "queue";
        std::filesystem::create_directory(m_strQueue);
        ConfigureStore({.strQueue = m_strQueue});
    }

    std::string Queued(const std::string& strName) const { return m_strQueue + "/" + strName; }

    // Stores the document as the broker would; its file name in the queue.
    std::string Store(const Document& document) const
    {
        std::vector<std::string> astrNames;
        EXPECT_EQ(ActionRunSession("OrvKStor.vpi", {document}, &astrNames), S_OK);
        return astrNames.empty() ? "" : std::filesystem::path(astrNames[0]).filename().string();
    }

    std::string m_strQueue;
};

TEST_F(KTFDoc, AStoredDocumentReadsBack)
{
    Document document = WithThumbnails(MakeDocument(3, 7));
    document.aImages[1].dwRowsPerStrip = 6;   // a page of several strips
    document.aPages[1] = MakePage({true, {document.aImages[1]}});
    const std::string strBefore = DateNow();
    const std::string strName = Store(document);
    const std::string strAfter = DateNow();

    CKTFDoc doc;
    ASSERT_EQ(doc.Initialize(m_strQueue.c_str(), strName.c_str()), S_OK);
    EXPECT_EQ(doc.GetFileName(), "042.KTF");
    EXPECT_EQ(doc.GetFolder(), m_strQueue);
    EXPECT_EQ(doc.GetPageCount(), 3u);
    EXPECT_EQ(doc.GetFileSize(), std::filesystem::file_size(Queued(strName)));
    const std::string strDate = doc.GetDateStored();
    EXPECT_TRUE(strBefore <= strDate && strDate <= strAfter) << strDate;

    // The thumbnail: what libtiff finds at tag 40470 of the same file, drawn by the bitmap.
    const std::vector<DecodedImage> aInFile = DecodeFile(Queued(strName));
    ASSERT_EQ(aInFile.size(), 3u);
    const GreyImage thumbnail = GreyFromThumbnailBytes(aInFile[0].abyThumbnail);
    EXPECT_EQ(thumbnail.dwWidth, 5u);
    EXPECT_TRUE(FromBitmap(doc) == thumbnail);
    BITMAPINFOHEADER info{};
    std::memcpy(&info, doc.GetBitmapHeader()->data(), sizeof info);
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biPlanes, 1u);
    EXPECT_EQ(info.biBitCount, 4u);
    EXPECT_EQ(info.biCompression, 0u);
    EXPECT_EQ(info.biXPelsPerMeter, 7874);
    EXPECT_EQ(info.biYPelsPerMeter, 7874);
    EXPECT_EQ(info.biClrUsed, 16u);
    EXPECT_EQ(doc.GetBitmapHeader()->size(), 40u + 16 * 4);
    EXPECT_EQ(doc.GetThumbHdr().wWidth, 5u);
    for (DWORD dwPage = 1; dwPage <= 5; ++dwPage) {
        SCOPED_TRACE(dwPage);
        const GreyImage pageThumbnail =
            dwPage <= 3 ? GreyFromThumbnailBytes(aInFile[dwPage - 1].abyThumbnail) : GreyImage{};
        const RECT frame{0, 0, static_cast<LONG>(pageThumbnail.dwWidth), static_cast<LONG>(pageThumbnail.dwHeight)};
        EXPECT_EQ(doc.GetPageFrame(dwPage), frame);
    }

    // Every page extracted, and a page number no page has: the last page.
    const std::string strOutput = Root() + "page.tif";
    for (DWORD dwPage : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(dwPage);
        OrvWriteFile(strOutput, std::string(100000, 'x'));   // what was there goes
        ASSERT_EQ(doc.WritePageToFile(dwPage, strOutput.c_str()), S_OK);
        EXPECT_EQ(OrvReadFile(strOutput).substr(0, 4), std::string("II*\0", 4));
        EXPECT_EQ(TiffImageCount(strOutput), 1);
        const std::vector<DecodedImage> aPage = DecodeFile(strOutput);
        ASSERT_EQ(aPage.size(), 1u);
        EXPECT_TRUE(aPage[0].abyRows == document.aImages[std::min<DWORD>(dwPage, 3) - 1].picture.abyRows);
        EXPECT_EQ(aPage[0].awPageNumber[0], 0u);
        EXPECT_EQ(aPage[0].awPageNumber[1], 1u);
    }
    EXPECT_TRUE(LogHas("CKTFDoc::WritePageToFile - File Path: " + strOutput));
}

TEST_F(KTFDoc, SevenPagesGiveTheFramesOfTheFirstFive)
{
    const std::string strName = Store(WithThumbnails(MakeDocument(7, 3)));
    CKTFDoc doc;
    ASSERT_EQ(doc.Initialize(m_strQueue.c_str(), strName.c_str()), S_OK);
    EXPECT_EQ(doc.GetPageCount(), 7u);
    for (DWORD dwPage = 2; dwPage <= 5; ++dwPage)
        EXPECT_EQ(doc.GetPageFrame(dwPage), (RECT{0, 0, static_cast<LONG>(40 + dwPage - 1), 52})) << dwPage;
    EXPECT_TRUE(doc.GetPageFrame(6).IsEmpty());
}

// Every depth a bitmap can have, rows of any stored length, either byte order of the file.
TEST_F(KTFDoc, ThumbnailsOfEveryDepthAreDrawnInGrey)
{
    struct Case { const char* pszName; WORD wWidth, wHeight; BYTE byBits; WORD wBytesPerRow; };
    const Case aCases[] = {
        {"1 bit: black and white", 13, 4, 1, 2},
        {"2 bits", 7, 5, 2, 2},
        {"4 bits, rows of 3 bytes padded to 4", 5, 6, 4, 3},
        {"8 bits", 9, 3, 8, 9},
        {"rows stored longer than their pixels", 10, 3, 4, 9},
    };
    for (const Case& c : aCases) {
        for (const bool bBigEndian : {false, true}) {
            SCOPED_TRACE(std::string(c.pszName) + (bBigEndian ? ", MM" : ", II"));
            const Bytes abyThumbnail = Thumbnail(c.wWidth, c.wHeight, c.byBits, c.wBytesPerRow);
            OrvWriteFile(Queued("001.KTF"), AsString(GeneratedDocument(bBigEndian, {abyThumbnail}).aby));
            CKTFDoc doc;
            ASSERT_EQ(doc.Initialize(m_strQueue.c_str(), "001.KTF"), S_OK);
            EXPECT_EQ(doc.GetPageCount(), 1u);
            EXPECT_EQ(doc.GetPageFrame(1), (RECT{0, 0, c.wWidth, c.wHeight}));
            EXPECT_TRUE(FromBitmap(doc) == GreyFromThumbnailBytes(abyThumbnail));
            EXPECT_EQ(doc.GetBitmapHeader()->size(), 40u + (4u << c.byBits));
            // The bytes of a row beyond what was stored are zeros.
            const DWORD cbStride = doc.GetBitmapRows()->size() / c.wHeight;
            for (DWORD y = 0; y < c.wHeight; ++y)
                for (DWORD i = c.wBytesPerRow; i < cbStride; ++i)
                    EXPECT_EQ((*doc.GetBitmapRows())[y * cbStride + i], 0u);
        }
    }
    CKTFDoc doc;
    OrvWriteFile(Queued("001.KTF"), AsString(GeneratedDocument(false, {Thumbnail(2, 1, 1, 1)}).aby));
    ASSERT_EQ(doc.Initialize(m_strQueue.c_str(), "001.KTF"), S_OK);
    const std::vector<BYTE>& abyHeader = *doc.GetBitmapHeader();
    EXPECT_EQ(abyHeader[40 + 4], 255u) << "white at 1 bit, not the 16 of four-bit steps";
}

// A page without a thumbnail that can be drawn is listed all the same, its count and date shown.
TEST_F(KTFDoc, DocumentsWithoutAThumbnailAreListed)
{
    const Bytes abyGood = MakeThumbnail(20, 30);
    struct Case { const char* pszName; std::vector<Bytes> aThumbnails; bool bBitmap; RECT frame2; };
    const Case aCases[] = {
        {"a thumbnail of no pixels", {Thumbnail(0, 0, 4, 0), abyGood}, false, {}},
        {"no thumbnail tag", {{}, abyGood}, false, {}},
        {"a damaged thumbnail behind the first page loses its frame only", {abyGood, Thumbnail(20, 30, 3, 10)}, true, {}},
        {"both drawn", {abyGood, abyGood}, true, {0, 0, 20, 30}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvWriteFile(Queued("001.KTF"), AsString(GeneratedDocument(false, c.aThumbnails).aby));
        CKTFDoc doc;
        ASSERT_EQ(doc.Initialize(m_strQueue.c_str(), "001.KTF"), S_OK);
        EXPECT_EQ(doc.GetPageCount(), 2u);
        EXPECT_STREQ(doc.GetDateStored(), "2024:05:06 07:08:09");
        EXPECT_EQ(static_cast<bool>(doc.GetBitmapHeader()), c.bBitmap);
        EXPECT_EQ(static_cast<bool>(doc.GetBitmapRows()), c.bBitmap);
        EXPECT_EQ(doc.GetPageFrame(1).IsEmpty(), !c.bBitmap);
        EXPECT_EQ(doc.GetPageFrame(2), c.frame2);
    }
    EXPECT_TRUE(LogHas("CKTFDoc::Initialize - GetThumbRect failed"));
}

// Damaged queued files are refused as a whole, never read outside their bytes (the sanitizers
// watch), and the rest of the queue is still read.
TEST_F(KTFDoc, DamagedQueuedFilesAreRefusedAndTheRestListed)
{
    const Page good = GeneratedDocument(false, {MakeThumbnail(20, 30), MakeThumbnail(21, 30), MakeThumbnail(22, 30)});
    const IfdLayout& first = good.aIfds[0];
    const DWORD dwThumbnail = first.dwThumbnailOffset;
    const DWORD cbThumbnail = first.dwThumbnailCount;
    // The last page of a stored document ends in its thumbnail.
    const std::string strStored = OrvReadFile(Queued(Store(WithThumbnails(MakeDocument(1, 0)))));
    std::filesystem::remove_all(m_strQueue);
    std::filesystem::create_directory(m_strQueue);

    struct Case { const char* pszName; std::function<void(Page&)> fnDamage; std::string strLog; };
    const auto fnThumbnailField = [&](DWORD dwPlace, WORD w) {
        return [=](Page& page) {
            page.aby[dwThumbnail + dwPlace] = static_cast<BYTE>(w >> 8);
            page.aby[dwThumbnail + dwPlace + 1] = static_cast<BYTE>(w);
        };
    };
    const Case aCases[] = {
        {"not a TIFF", [](Page& page) { page.aby = Bytes{'%', 'P', 'D', 'F', '-', '1'}; },
         "CKTFDoc::Initialize - tifUtil.ReadHdr failed"},
        {"cut short in the header", [](Page& page) { page.aby.resize(6); }, "CKTFDoc::Initialize - tifUtil.ReadHdr failed"},
        {"cut short in the second page's IFD", [&](Page& page) { page.aby.resize(good.aIfds[1].dwOffset + 20); },
         "CKTFDoc::Initialize - tifUtil.GetIFDInfo failed"},
        {"cut short in the thumbnail's rows", [&](Page& page) { page.aby.assign(strStored.begin(), strStored.end() - 9); },
         "CKTFDoc::Initialize - Invalid thumbnail, 5 x 7 at 4 bits, 3 bytes per row, compression 0"},
        {"a thumbnail taller than its rows", fnThumbnailField(6, 31),
         "CKTFDoc::Initialize - Invalid thumbnail, 20 x 31 at 4 bits, 10 bytes per row, compression 0"},
        {"rows shorter than their pixels", fnThumbnailField(4, 9),
         "CKTFDoc::Initialize - Invalid thumbnail, 20 x 30 at 4 bits, 9 bytes per row, compression 0"},
        {"the largest header there is", [&](Page& page) {
             for (DWORD dwPlace : {2u, 4u, 6u})
                 fnThumbnailField(dwPlace, 0xFFFF)(page);
         }, "CKTFDoc::Initialize - Invalid thumbnail, 65535 x 65535 at 4 bits, 65535 bytes per row, compression 0"},
        {"3 bits per pixel", [&](Page& page) { page.aby[dwThumbnail + 8] = 3; },
         "CKTFDoc::Initialize - Invalid thumbnail, 20 x 30 at 3 bits, 10 bytes per row, compression 0"},
        {"16 bits per pixel", [&](Page& page) { page.aby[dwThumbnail + 8] = 16; },
         "CKTFDoc::Initialize - Invalid thumbnail, 20 x 30 at 16 bits, 10 bytes per row, compression 0"},
        {"compressed rows", [&](Page& page) { page.aby[dwThumbnail + 9] = 1; },
         "CKTFDoc::Initialize - Invalid thumbnail, 20 x 30 at 4 bits, 10 bytes per row, compression 1"},
        {"a tag whose bytes run past the file", [&](Page& page) {
             page.SetEntry(0, TAG_THUMBNAIL, 0x7FFFFFFF, dwThumbnail);
         }, "CKTFDoc::Initialize - Invalid thumbnail, 20 x 30 at 4 bits, 10 bytes per row, compression 0"},
        {"a tag that points past the file", [&](Page& page) { page.SetEntry(0, TAG_THUMBNAIL, cbThumbnail, 0x7FFFFF00); },
         "CKTFDoc::Initialize - GetKThumbHdrInfo failed"},
        {"an IFD chain that loops", [&](Page& page) { page.SetNextIFD(1, first.dwOffset); },
         "CIfdChain::Visit - Invalid data in TIFF, the IFD chain loops or runs too long at " +
             std::to_string(first.dwOffset)},
        {"a chain shorter than the page count", [](Page& page) { page.SetNextIFD(0, 0); },
         "CKTFDoc::Initialize - Invalid data, the IFD chain ends before the page"},
        {"no first IFD", [](Page& page) { page.Put32(4, 0); },
         "CKTFDoc::Initialize - Invalid data, the IFD chain ends before the page"},
    };
    std::vector<std::string> astrDamaged;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Page damaged = good;
        c.fnDamage(damaged);
        const std::string strName = "D" + std::to_string(astrDamaged.size()) + ".KTF";
        OrvWriteFile(Queued(strName), AsString(damaged.aby));
        astrDamaged.push_back(strName);
        CKTFDoc doc;
        const HRESULT hr = doc.Initialize(m_strQueue.c_str(), strName.c_str());
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        EXPECT_EQ(doc.GetPageCount(), 0u) << "nothing of it read";
        EXPECT_FALSE(doc.GetBitmapHeader());
        EXPECT_TRUE(LogHas(c.strLog));
    }

    // The assistant's list: every file of the queue read in turn.
    OrvWriteFile(Queued("001.KTF"), AsString(good.aby));
    OrvWriteFile(Queued("002.KTF"), strStored);
    std::vector<std::string> astrListed;
    for (const std::string& strName : OrvTestListing(m_strQueue)) {
        CKTFDoc doc;
        if (doc.Initialize(m_strQueue.c_str(), strName.c_str()) == S_OK)
            astrListed.push_back(strName);
    }
    EXPECT_EQ(astrListed, (std::vector<std::string>{"001.KTF", "002.KTF"}));
    EXPECT_EQ(OrvTestListing(m_strQueue).size(), astrDamaged.size() + 2) << "damaged files are left where they are";
}

// A big-endian file (no store action writes one) reads its page count from PageNumber's first
// value all the same; its page is extracted little-endian.
TEST_F(KTFDoc, ABigEndianDocumentIsRead)
{
    // Before: the count came from the value that little-endian files hold second, the page index.
    const Page document = GeneratedDocument(true, {MakeThumbnail(20, 30), MakeThumbnail(24, 30)});
    OrvWriteFile(Queued("001.KTF"), AsString(document.aby));
    CKTFDoc doc;
    ASSERT_EQ(doc.Initialize(m_strQueue.c_str(), "001.KTF"), S_OK);
    EXPECT_EQ(doc.GetPageCount(), 2u);
    EXPECT_EQ(doc.GetPageFrame(2), (RECT{0, 0, 24, 30}));
    const std::string strOutput = Root() + "page.tif";
    OrvWriteFile(strOutput, "");
    ASSERT_EQ(doc.WritePageToFile(2, strOutput.c_str()), S_OK);
    EXPECT_EQ(OrvReadFile(strOutput).substr(0, 2), "II");
    const std::vector<DecodedImage> aPage = DecodeFile(strOutput);
    ASSERT_EQ(aPage.size(), 1u);
    EXPECT_EQ(aPage[0].dwWidth, 81u) << "the second page";
}

// A page of a queued file that declares an image larger than a page can be is refused before it
// is decoded. Found by fuzzing: its strip was given a buffer of the size it declared (8 GB).
TEST_F(KTFDoc, APageLargerThanAPageCanBeIsNotExtracted)
{
    Page document = GeneratedDocument(false, {MakeThumbnail(20, 30)});
    document.SetEntry(0, 256, 1, 0x10000);   // ImageWidth
    document.SetEntry(0, 257, 1, 0x10000);   // ImageLength: 512 MB at one bit a pixel
    document.SetEntry(0, 278, 1, 0x10000);   // RowsPerStrip: all of them in its one strip
    OrvWriteFile(Queued("001.KTF"), AsString(document.aby));
    CKTFDoc doc;
    ASSERT_EQ(doc.Initialize(m_strQueue.c_str(), "001.KTF"), S_OK);
    const std::string strOutput = Root() + "page.tif";
    OrvWriteFile(strOutput, "");
    EXPECT_EQ(doc.WritePageToFile(1, strOutput.c_str()), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    EXPECT_TRUE(LogHas("CKTIFUtil::TIFWritePage - Invalid data in TIFF, the image is larger than a page can be"));
}

TEST_F(KTFDoc, WhatCannotBeOpenedIsReportedByItsWin32Error)
{
    CKTFDoc doc;
    EXPECT_EQ(doc.Initialize(m_strQueue.c_str(), "none.KTF"), static_cast<HRESULT>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(LogHas("CKTFDoc::Initialize - CreateFile failed - 2"));

    const std::string strName = Store(WithThumbnails(MakeDocument(1, 0)));
    ASSERT_EQ(doc.Initialize(m_strQueue.c_str(), strName.c_str()), S_OK);
    EXPECT_EQ(doc.WritePageToFile(1, (Root() + "page.tif").c_str()), static_cast<HRESULT>(ERROR_FILE_NOT_FOUND))
        << "the caller creates the output";
    EXPECT_FALSE(OrvTestExists(Root() + "page.tif"));

    std::filesystem::remove(Queued(strName));
    OrvWriteFile(Root() + "page.tif", "");
    EXPECT_EQ(doc.WritePageToFile(1, (Root() + "page.tif").c_str()), static_cast<HRESULT>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(LogHas("CKTFDoc::WritePageToFile - CreateFile failed - 2"));
}

// The document the store action is writing has no name the reader looks for until it is complete.
TEST_F(KTFDoc, ADocumentBeingStoredIsNotRead)
{
    const Document document = WithThumbnails(MakeDocument(2, 0));
    CVpiImport vpi;
    ActionLoad(vpi, "OrvKStor.vpi");
    ASSERT_EQ(ActionBeginSession(vpi, 1), S_OK);
    ASSERT_EQ(ActionBeginDocument(vpi, document), S_OK);
    ASSERT_EQ(ActionAddPage(vpi, document.aPages[0]), S_OK);
    CKTFDoc doc;
    EXPECT_EQ(doc.Initialize(m_strQueue.c_str(), "042.KTF"), static_cast<HRESULT>(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(ActionAddPage(vpi, document.aPages[1]), S_OK);
    ASSERT_EQ(vpi.EndDocument(S_OK), S_OK);
    EXPECT_EQ(doc.Initialize(m_strQueue.c_str(), "042.KTF"), S_OK);
    EXPECT_EQ(doc.GetPageCount(), 2u);
    EXPECT_EQ(vpi.EndSession(S_OK), S_OK);
    EXPECT_EQ(vpi.Uninit(), S_OK);
    EXPECT_EQ(vpi.FreeLibrary(), S_OK);
}

// The document list keeps copies; each lets its hold on the shared bitmap go on its own.
TEST_F(KTFDoc, CopiesShareTheThumbnailUntilEachFreesIt)
{
    const std::string strName = Store(WithThumbnails(MakeDocument(1, 0)));
    CKTFDoc doc;
    ASSERT_EQ(doc.Initialize(m_strQueue.c_str(), strName.c_str()), S_OK);
    CKTFDoc copy = doc;
    EXPECT_EQ(copy.GetBitmapRows(), doc.GetBitmapRows());
    const GreyImage before = FromBitmap(doc);
    copy.FreeThumbnail();
    EXPECT_FALSE(copy.GetBitmapHeader());
    EXPECT_FALSE(copy.GetBitmapRows());
    EXPECT_TRUE(FromBitmap(doc) == before);
    EXPECT_EQ(doc.GetBitmapRows().use_count(), 1);
}
