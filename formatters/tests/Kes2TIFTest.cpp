/*
 * Tests CKes2TIF, which joins pages, each a TIFF made by the fixture generators, into one
 * multi-page TIFF document. Each test builds pages with MakeImage and MakePage and writes them
 * through the fixture's WriteDocument. It then reads the result back in one of three ways: as raw
 * bytes through Le16, Le32 and Tags; through the product's own IFD reader in ReadIfds; or through
 * ExpectTiffinfoClean and ExpectTiffDecodesAsPages. The checks cover byte layout, entry order,
 * page numbering under the two thumbnail modes, how thumbnails are kept or dropped, and damaged
 * pages failing the document with HR_INVALID_DATA.
 */
#include "formatters/Kes2TIF.h"

#include "common/LastHr.h"
#include "common/KStream.h"
#include "formatters/KTIFUtil.h"
#include "LoggedTest.h"
#include "PageGenerator.h"
#include "TiffTools.h"
#include "WriterTestSupport.h"

#include <cstring>
#include <regex>

using namespace fixtures;

namespace {

Image MakeImage(ECompression eCompression, DWORD dwWidth, DWORD dwHeight, DWORD dwRowsPerStrip, DWORD dwSeed)
{
    Image image;
    const bool bJpeg = eCompression == ECompression::Jpeg || eCompression == ECompression::JpegTables;
    const bool bFax = eCompression == ECompression::G4 || eCompression == ECompression::G3 ||
                      eCompression == ECompression::Ccitt1D;
    // Fax codings are always 1 bit and JPEG always 8. Any other coding takes its depth from the
    // seed's parity: seed 7 gives 1 + 7 * 1 = 8 bits, and seed 4 gives 1 + 7 * 0 = 1 bit.
    const DWORD dwBits = bFax ? 1 : bJpeg ? 8 : 1 + 7 * (dwSeed % 2);
    image.picture = MakePicture(dwWidth, dwHeight, dwBits, dwSeed);
    image.eCompression = eCompression;
    image.dwRowsPerStrip = dwRowsPerStrip;
    // TIFF Photometric 0 is WhiteIsZero, used for bilevel pictures; 1 is BlackIsZero, used for the
    // 8-bit grey ones.
    image.wPhotometric = dwBits == 1 ? 0 : 1;
    return image;
}

// The little-endian 16- and 32-bit numbers of a file.
DWORD Le16(const Bytes& aby, DWORD dwOffset)
{
    // The first byte is the low one. at() throws on an offset past the end, so a bad offset in a
    // test fails that test instead of reading past the buffer.
    return aby.at(dwOffset) | aby.at(dwOffset + 1) << 8;
}
DWORD Le32(const Bytes& aby, DWORD dwOffset)
{
    // The low 16 bits come first, as little-endian order puts them.
    return Le16(aby, dwOffset) | Le16(aby, dwOffset + 2) << 16;
}

} // namespace

class Kes2TIF : public CLoggedTest {
protected:
    // Every file a test writes goes under Root(), and a test may reuse the same name from one case
    // to the next.
    std::string Path(const std::string& strName) const { return Root() + strName; }

    // Writes the pages into one document; the first failure, or S_OK. wPageCount 0 leaves page
    // index and count at 0 as the formatters do; else the pages are numbered from 1.
    HRESULT WriteDocument(const std::string& strPath, std::vector<Page>& aPages, WORD wPageCount = 0,
                          CKes2TIF::EThumbnail eThumbnail = CKes2TIF::EThumbnail::Drop, DWORD* out_pdwSize = nullptr)
    {
        // The writer is built fresh for each document with the chosen thumbnail mode. The
        // global-scope qualifier on the next call is needed because this member hides the free
        // ::WriteDocument.
        CKes2TIF writer(eThumbnail);
        return ::WriteDocument(writer, strPath, aPages, wPageCount, out_pdwSize);
    }

    static Bytes ReadAll(const std::string& strPath)
    {
        // The file's bytes are copied into a Bytes vector so they can be indexed and compared with
        // vector equality.
        const std::string str = OrvReadFile(strPath);
        return Bytes(str.begin(), str.end());
    }

    // The document's IFDs as the system's own reader sees them.
    static std::vector<TifInfo> ReadIfds(Bytes& aby)
    {
        // The stream is built over the vector's bytes with no file handle. It needs a writable
        // pointer, which is why aby is taken by non-const reference.
        CKStream stream(INVALID_HANDLE_VALUE, aby.data(), static_cast<DWORD>(aby.size()));
        CKTIFUtil util;
        TifHeader header{};
        EXPECT_EQ(util.ReadHdr(&stream, &header), S_OK);
        std::vector<TifInfo> aInfos;
        // Follows the next-IFD chain until a zero link. The cap of 200 ends the loop on a chain
        // that points back on itself.
        for (DWORD dwOffset = header.dwIFDOffset; dwOffset != 0 && aInfos.size() < 200;) {
            TifInfo info{};
            // EXPECT is used here because gtest's ASSERT cannot return from a function that yields
            // a value. After a failure the loop still follows whatever next-IFD value came back.
            EXPECT_EQ(util.GetIFDInfo(&stream, dwOffset, &info), S_OK);
            dwOffset = info.dwNextIFD;
            aInfos.push_back(std::move(info));
        }
        return aInfos;
    }

    // The tags of an IFD of the document in file order.
    static std::vector<DWORD> Tags(const Bytes& aby, DWORD dwIFD)
    {
        std::vector<DWORD> adw;
        // An IFD starts with a 16-bit entry count, followed by 12-byte entries whose first two
        // bytes are the tag. The read is little-endian, which fits here because the writer's
        // output starts with 'II' even when the pages were big-endian.
        for (DWORD i = 0; i < Le16(aby, dwIFD); ++i)
            adw.push_back(Le16(aby, dwIFD + 2 + 12 * i));
        return adw;
    }
};

TEST_F(Kes2TIF, DocumentsPassTiffinfoAndKeepEveryPixel)
{
    // TIFF FillOrder 2 stores the lowest bit of each byte first, so the writer has to read such
    // strips with their bits reversed.
    Image fillOrder = MakeImage(ECompression::G4, 1728, 60, 20, 3);
    fillOrder.wFillOrder = 2;
    Image predictor = MakeImage(ECompression::Lzw, 300, 40, 16, 7);   // 8-bit
    predictor.wPredictor = 2;
    Image shortTables = MakeImage(ECompression::Lzw, 201, 50, 10, 5);
    // 3 is the TIFF SHORT type, so this page stores its strip offsets and byte counts as 16-bit
    // values instead of 32-bit ones.
    shortTables.wStripTableType = 3;
    // A RowsPerStrip of 0 makes the whole picture one strip, as the "one strip" cases below rely
    // on.
    Image jpegFillOrder = MakeImage(ECompression::Jpeg, 120, 64, 0, 4);
    jpegFillOrder.wFillOrder = 2;
    Image g3TwoDimensions = MakeImage(ECompression::G3, 1728, 60, 20, 8);
    // Bit 0 of T4Options marks group 3 data coded in two dimensions.
    g3TwoDimensions.dwT4Options = 1;
    g3TwoDimensions.wFillOrder = 2;

    struct Case { const char* pszName; bool bBigEndian; std::vector<Image> aImages; };
    const Case aCases[] = {
        {"group 4, one strip", false, {MakeImage(ECompression::G4, 1728, 100, 0, 1)}},
        {"group 4, big-endian, odd width, strips", true, {MakeImage(ECompression::G4, 1701, 70, 16, 2)}},
        {"group 4, FillOrder 2, big-endian", true, {fillOrder}},
        {"LZW 8-bit, big-endian, strips", true, {MakeImage(ECompression::Lzw, 333, 90, 25, 4)}},
        {"LZW 1-bit, odd strip lengths", false, {MakeImage(ECompression::Lzw, 77, 31, 4, 3)}},
        {"LZW with Predictor 2", false, {predictor}},
        {"LZW, SHORT strip tables, big-endian", true, {shortTables}},
        {"JPEG, one strip", false, {MakeImage(ECompression::Jpeg, 160, 120, 0, 6)}},
        {"JPEG, big-endian", true, {MakeImage(ECompression::Jpeg, 64, 48, 0, 7)}},
        {"JPEG with tables", false, {MakeImage(ECompression::JpegTables, 200, 64, 16, 5)}},
        {"JPEG with tables, big-endian", true, {MakeImage(ECompression::JpegTables, 96, 40, 0, 2)}},
        {"JPEG, FillOrder 2 leaves its bytes alone", false, {jpegFillOrder}},
        {"uncompressed", false, {MakeImage(ECompression::None, 50, 20, 7, 9)}},
        // Codings the appliance does not send, taken as their strips decode.
        {"CCITT 1D, strips", false, {MakeImage(ECompression::Ccitt1D, 1728, 50, 16, 5)}},
        {"group 3, big-endian", true, {MakeImage(ECompression::G3, 1701, 40, 0, 6)}},
        {"group 3 in two dimensions, FillOrder 2", false, {g3TwoDimensions}},
        {"a page of two IFDs", true, {MakeImage(ECompression::G4, 800, 40, 0, 1), MakeImage(ECompression::Lzw, 90, 30, 8, 2)}},
    };
    // Every case's page is also kept, so that the last pass can write all of them into one
    // document and check them together, mixing byte orders and codings in a single chain.
    std::vector<Page> aAllPages;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::vector<Page> aPages = {MakePage({c.bBigEndian, c.aImages})};
        // Each case overwrites the same file; the checks that follow read that file before the
        // next case replaces it.
        const std::string strPath = Path("single.tif");
        ASSERT_EQ(WriteDocument(strPath, aPages), S_OK);
        ExpectTiffinfoClean(strPath);
        ExpectTiffDecodesAsPages(strPath, aPages);
        aAllPages.push_back(aPages[0]);
    }
    SCOPED_TRACE("every page in one document");
    const std::string strPath = Path("multi.tif");
    // wPageCount is left at its default of 0 here, so the numbering is not what this document
    // checks.
    ASSERT_EQ(WriteDocument(strPath, aAllPages), S_OK);
    ExpectTiffinfoClean(strPath);
    ExpectTiffDecodesAsPages(strPath, aAllPages);
}

TEST_F(Kes2TIF, OnePageDocumentLayout)
{
    // One strip of an odd length: header, IFD at 8, data area, strip, one pad byte.
    Image image = MakeImage(ECompression::Lzw, 40, 9, 0, 2);
    // The page goes in without PageNumber or DateTime, so the two entries found in the output show
    // that the writer added them itself.
    image.bPageNumber = false;
    image.bDateTime = false;
    // 399/2 is a resolution no default would give, so finding it at the start of the data area
    // shows the value was copied as stored, not reduced or replaced.
    image.adwXResolution[0] = 399;
    image.adwXResolution[1] = 2;
    std::vector<Page> aPages = {MakePage({true, {image}})};
    // Grows the picture one row at a time from 10 rows, regenerating it with the same depth and
    // seed, until its single strip has an odd length and so needs a pad byte. If the 9-row strip
    // is already odd, the loop body never runs.
    for (DWORD dwHeight = 10; aPages[0].aIfds[0].adwStripByteCounts[0] % 2 == 0; ++dwHeight) {   // an odd strip
        image.picture = MakePicture(40, dwHeight, image.picture.dwBitsPerSample, 2);
        aPages = {MakePage({true, {image}})};
    }
    const DWORD cbStrip = aPages[0].aIfds[0].adwStripByteCounts[0];
    const std::string strPath = Path("one.tif");
    DWORD dwSize = 0;
    ASSERT_EQ(WriteDocument(strPath, aPages, 0, CKes2TIF::EThumbnail::Drop, &dwSize), S_OK);
    const Bytes aby = ReadAll(strPath);
    EXPECT_EQ(dwSize, aby.size());
    // 'II' marks little-endian order and 42 is the TIFF magic number. The last four bytes put the
    // first IFD at offset 8, even though the page itself was written big-endian.
    EXPECT_EQ(Bytes(aby.begin(), aby.begin() + 8), (Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}));
    const std::vector<DWORD> adwTags = Tags(aby, 8);
    // These are the standard TIFF tag numbers, in ascending order: from NewSubfileType (254)
    // through ResolutionUnit (296), then PageNumber (297) and DateTime (306), 15 entries in all.
    EXPECT_EQ(adwTags, (std::vector<DWORD>{254, 256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283, 296, 297, 306}))
        << "FillOrder and the like dropped, PageNumber and DateTime added in order";
    // 8 + 2 + 12 * 15 + 4 = 194: the header, the entry count, 15 entries of 12 bytes, and the
    // next-IFD link. The data area starts right after that link.
    const DWORD dwData = 8 + 2 + 12 * 15 + 4;
    EXPECT_EQ(Le32(aby, dwData - 4), 0u) << "the last next-IFD field is 0";
    EXPECT_EQ(Le32(aby, dwData), 399u) << "XResolution first in the data area, as stored";
    EXPECT_EQ(Le32(aby, dwData + 4), 2u);
    // XResolution and YResolution take 16 bytes, so DateTime begins at offset 210. Its 19
    // characters follow the TIFF "YYYY:MM:DD HH:MM:SS" form; only the form is checked, because the
    // time varies from run to run.
    EXPECT_TRUE(std::regex_match(std::string(aby.begin() + dwData + 16, aby.begin() + dwData + 35),
                                 std::regex(R"(\d{4}:\d\d:\d\d \d\d:\d\d:\d\d)")));
    EXPECT_EQ(aby[dwData + 35], 0);
    // 194 + 36 = 230: the 20-byte DateTime ends with its NUL at 229, so the strip starts at the
    // even offset 230.
    const DWORD dwStrip = dwData + 36;
    EXPECT_EQ(cbStrip % 2, 1u);
    // The file ends exactly one byte past the odd strip. That one pad byte is all that follows;
    // nothing else is written after the strip.
    EXPECT_EQ(aby.size(), dwStrip + cbStrip + 1);
    EXPECT_EQ(aby.back(), 0xFF) << "the pad after an odd strip";

    // ReadIfds needs writable bytes and aby is const, so it reads a copy.
    Bytes abyCopy = aby;
    const std::vector<TifInfo> aInfos = ReadIfds(abyCopy);
    ASSERT_EQ(aInfos.size(), 1u);
    EXPECT_EQ(aInfos[0].StripOffset(0), dwStrip);
    // The output uses 32-bit LONG strip offsets, whatever type the page used for them.
    EXPECT_EQ(aInfos[0].dwStripOffsetsType, TIFF_LONG);
    EXPECT_EQ(aInfos[0].dwPageNumberLow, 0u) << "page values 0: page 0 of a count not known";
    EXPECT_EQ(aInfos[0].dwPageNumberHigh, 0u);
    ExpectTiffinfoClean(strPath);
}

// Found by review: every page of a formatter's TIFF said PageNumber (0, 65535).
TEST_F(Kes2TIF, PagesAreChainedAndNumbered)
{
    // Five G4 pages that alternate between little- and big-endian, with widths 200 to 204, so that
    // each page differs from the others.
    std::vector<Page> aPages;
    for (DWORD i = 0; i < 5; ++i)
        aPages.push_back(MakePage({i % 2 == 1, {MakeImage(ECompression::G4, 200 + i, 20, 6, i)}}));
    // bCountFirst tells the order of the two PageNumber values the mode writes. With Keep, the
    // count of 5 comes first and the 0-based index second; with Drop, the index comes first and
    // the count second.
    struct Case { const char* pszName; CKes2TIF::EThumbnail eThumbnail; bool bCountFirst; };
    const Case aCases[] = {
        {"a document: page number from 0, then the count, as TIFF readers expect", CKes2TIF::EThumbnail::Drop, false},
        {"a queued document: the count, then the page index less one, as its reader expects",
         CKes2TIF::EThumbnail::Keep, true},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const std::string strPath = Path("five.tif");
        ASSERT_EQ(WriteDocument(strPath, aPages, 5, c.eThumbnail), S_OK);
        Bytes aby = ReadAll(strPath);
        const std::vector<TifInfo> aInfos = ReadIfds(aby);
        ASSERT_EQ(aInfos.size(), 5u);
        for (DWORD i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(aInfos[i].dwPageNumberLow, c.bCountFirst ? 5u : i);   // the first of the two values
            EXPECT_EQ(aInfos[i].dwPageNumberHigh, c.bCountFirst ? i : 5u);
            // Every IFD must start on an even offset, which the writer has to keep with pad bytes
            // after odd-length data.
            EXPECT_EQ(aInfos[i].dwIFDOffset % 2, 0u);
            if (i > 0) {
                // Each IFD's next link has to land exactly on the offset where the reader found
                // the following page.
                EXPECT_EQ(aInfos[i - 1].dwNextIFD, aInfos[i].dwIFDOffset);
            }
        }
        ExpectTiffinfoClean(strPath);
        ExpectTiffDecodesAsPages(strPath, aPages);
    }
}

TEST_F(Kes2TIF, HundredPageDocument)
{
    std::vector<Page> aPages;
    // Every third page is big-endian and the codings alternate between G4 and LZW. The widths run
    // from 64 to 163, so no two pages are alike.
    for (DWORD i = 0; i < 100; ++i)
        aPages.push_back(MakePage({i % 3 == 0, {MakeImage(i % 2 == 0 ? ECompression::G4 : ECompression::Lzw, 64 + i, 16, 5, i)}}));
    const std::string strPath = Path("hundred.tif");
    DWORD dwSize = 0;
    ASSERT_EQ(WriteDocument(strPath, aPages, 100, CKes2TIF::EThumbnail::Drop, &dwSize), S_OK);
    // The size the writer reports must equal the length of the file on disk.
    EXPECT_EQ(dwSize, ReadAll(strPath).size());
    ExpectTiffinfoClean(strPath);
    ExpectTiffDecodesAsPages(strPath, aPages);
}

TEST_F(Kes2TIF, ThumbnailIsKeptOnlyByTheStoreVariant)
{
    Image image = MakeImage(ECompression::Lzw, 80, 30, 7, 1);
    image.abyThumbnail = MakeThumbnail(7, 5);   // 12 + 4 x 5 bytes: the next IFD must still be even
    // The extra byte makes the thumbnail 33 bytes long, an odd length, so the writer has to pad
    // after it for the following IFD to start on an even offset.
    image.abyThumbnail.push_back(0x5A);
    // The page's strips are bit-reversed, yet the thumbnail bytes must come out exactly as given,
    // unchanged.
    image.wFillOrder = 2;   // found by review: its thumbnail was bit-reversed, header and all
    Image second = MakeImage(ECompression::G4, 90, 20, 0, 2);
    second.abyThumbnail = MakeThumbnail(8, 4);
    std::vector<Page> aPages = {MakePage({true, {image}}), MakePage({false, {second}})};

    const std::string strKept = Path("kept.tif");
    ASSERT_EQ(WriteDocument(strKept, aPages, 2, CKes2TIF::EThumbnail::Keep), S_OK);
    Bytes aby = ReadAll(strKept);
    const std::vector<TifInfo> aInfos = ReadIfds(aby);
    ASSERT_EQ(aInfos.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Bytes& abyThumbnail = i == 0 ? image.abyThumbnail : second.abyThumbnail;
        ASSERT_EQ(aInfos[i].dwThumbnailCount, abyThumbnail.size());
        // The kept thumbnail's bytes must match the page's, whether or not they were moved to a
        // new offset.
        EXPECT_EQ(Bytes(aby.begin() + aInfos[i].dwThumbnailOffset,
                        aby.begin() + aInfos[i].dwThumbnailOffset + aInfos[i].dwThumbnailCount),
                  abyThumbnail);
        // The thumbnail entry is the last in its IFD, so the rest of the entries keep ascending
        // order ahead of it.
        EXPECT_EQ(Tags(aby, aInfos[i].dwIFDOffset).back(), TIFF_TAG_THUMBNAIL);
        EXPECT_EQ(aInfos[i].dwIFDOffset % 2, 0u) << "IFDs begin on a word boundary";
    }
    ExpectTiffDecodesAsPages(strKept, aPages);

    const std::string strDropped = Path("dropped.tif");
    // The default thumbnail mode is Drop, so this document must carry no thumbnail on either page.
    ASSERT_EQ(WriteDocument(strDropped, aPages, 2), S_OK);
    Bytes abyDropped = ReadAll(strDropped);
    for (const TifInfo& info : ReadIfds(abyDropped))
        EXPECT_EQ(info.dwThumbnailCount, 0u);
    ExpectTiffinfoClean(strDropped);
}

// The thumbnail's entry is written as bytes, whatever type the page gave it. Found by fuzzing: a
// type no reader knows was copied, and libtiff refused the queued document.
TEST_F(Kes2TIF, TheKeptThumbnailIsBytesWhateverTypeThePageGaveIt)
{
    Image image = MakeImage(ECompression::G4, 90, 20, 0, 2);
    image.abyThumbnail = MakeThumbnail(8, 4);
    // UNDEFINED, BYTE and LONG are TIFF field types; 0x2007 is not a TIFF type at all.
    for (const WORD wType : {TIFF_UNDEFINED, TIFF_BYTE, TIFF_LONG, WORD{0x2007}}) {
        SCOPED_TRACE(wType);
        std::vector<Page> aPages = {MakePage({false, {image}})};
        // Within a 12-byte IFD entry, the field type sits at byte 2, just after the 2-byte tag, so
        // this overwrites only the type.
        aPages[0].Put16(aPages[0].aIfds[0].EntryOffset(TAG_THUMBNAIL) + 2, wType);
        const std::string strKept = Path("kept.tif");
        ASSERT_EQ(WriteDocument(strKept, aPages, 1, CKes2TIF::EThumbnail::Keep), S_OK);
        Bytes aby = ReadAll(strKept);
        const TifInfo info = ReadIfds(aby).at(0);
        const std::vector<DWORD> adwTags = Tags(aby, info.dwIFDOffset);
        // The offset of the IFD's last entry: past the 2-byte count, then as many 12-byte entries
        // as there are tags, less one.
        const DWORD dwEntry = info.dwIFDOffset + 2 + 12 * static_cast<DWORD>(adwTags.size() - 1);
        ASSERT_EQ(adwTags.back(), TIFF_TAG_THUMBNAIL);
        // Whatever type the page gave the entry, it comes out as UNDEFINED.
        EXPECT_EQ(Le16(aby, dwEntry + 2), TIFF_UNDEFINED);
        EXPECT_EQ(Bytes(aby.begin() + info.dwThumbnailOffset,
                        aby.begin() + info.dwThumbnailOffset + info.dwThumbnailCount),
                  image.abyThumbnail);
        ExpectTiffDecodesAsPages(strKept, aPages);
    }
}

// Found by review: a thumbnail outside the page refused the page even where it is dropped.
TEST_F(Kes2TIF, OnlyTheVariantThatKeepsTheThumbnailNeedsItWhole)
{
    Image image = MakeImage(ECompression::G4, 90, 20, 0, 2);
    image.abyThumbnail = MakeThumbnail(8, 4);
    struct Case { const char* pszName; void (*fnDamage)(Page&); };
    const Case aCases[] = {
        {"a thumbnail past the end of the page",
         [](Page& p) { p.SetEntry(0, TAG_THUMBNAIL, 0x10000, p.aIfds[0].dwThumbnailOffset); }},
        {"a thumbnail at 4 GiB", [](Page& p) { p.SetEntry(0, TAG_THUMBNAIL, 12, 0xFFFFFFF0); }},
        {"a thumbnail made of a strip's bytes",
         [](Page& p) { p.SetEntry(0, TAG_THUMBNAIL, 12, p.aIfds[0].adwStripOffsets[0]); }},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::vector<Page> aPages = {MakePage({false, {image}})};
        // Only the thumbnail entry is damaged; the picture itself stays whole, so the Drop writer
        // has no reason to refuse the page.
        c.fnDamage(aPages[0]);
        EXPECT_EQ(WriteDocument(Path("dropped.tif"), aPages, 1), S_OK);
        ExpectTiffinfoClean(Path("dropped.tif"));
        // Keep has to copy the thumbnail's bytes, so only this mode checks that they lie wholly
        // within the page, and it refuses the page when they do not.
        EXPECT_EQ(WriteDocument(Path("kept.tif"), aPages, 1, CKes2TIF::EThumbnail::Keep), HR_INVALID_DATA);
    }
}

// Found by review: entries out of order were written out of order, which TIFF readers refuse.
TEST_F(Kes2TIF, EntriesOutOfOrderAreWrittenInOrder)
{
    std::vector<Page> aPages = {MakePage({true, {MakeImage(ECompression::Lzw, 70, 30, 8, 3)}})};
    Page& page = aPages[0];
    const auto fnSwap = [&](WORD wTag1, WORD wTag2) {
        const DWORD dwEntry1 = page.aIfds[0].EntryOffset(wTag1);
        const DWORD dwEntry2 = page.aIfds[0].EntryOffset(wTag2);
        // Swaps two whole 12-byte entries in the page's bytes, so the IFD lists its tags out of
        // order while every value stays attached to its own tag.
        std::swap_ranges(page.aby.begin() + dwEntry1, page.aby.begin() + dwEntry1 + 12, page.aby.begin() + dwEntry2);
    };
    fnSwap(256, 283);
    fnSwap(273, 306);
    const std::string strPath = Path("ordered.tif");
    ASSERT_EQ(WriteDocument(strPath, aPages, 1), S_OK);
    const Bytes aby = ReadAll(strPath);
    const std::vector<DWORD> adwTags = Tags(aby, 8);
    // The writer must sort the entries by tag; the count must match the 15 of the layout test, so
    // no entry was lost or doubled.
    EXPECT_TRUE(std::is_sorted(adwTags.begin(), adwTags.end()));
    EXPECT_EQ(adwTags.size(), 15u);
    ExpectTiffinfoClean(strPath);
    ExpectTiffDecodesAsPages(strPath, aPages);
}

TEST_F(Kes2TIF, DamagedPagesFailTheDocument)
{
    // Seed 1 gives an 8-bit LZW picture. The looping case uses it as two IFDs of one page, and the
    // bits-per-sample case uses it as a single IFD.
    Image threeSamples = MakeImage(ECompression::Lzw, 30, 10, 0, 1);
    struct Case { const char* pszName; Page page; void (*fnDamage)(Page&); };
    const Case aCases[] = {
        {"not a TIFF", MakeSimplePage(ECompression::G4, 40, 8, 1), [](Page& p) { p.aby[1] = 'M'; }},
        {"a looping IFD chain", MakePage({false, {threeSamples, threeSamples}}), [](Page& p) { p.SetNextIFD(1, p.aIfds[0].dwOffset); }},
        {"a strip past the end", MakeSimplePage(ECompression::G4, 40, 8, 1), [](Page& p) { p.SetEntry(0, 279, 1, 0x10000); }},
        {"three bits per sample values", MakePage({true, {threeSamples}}), [](Page& p) { p.SetEntry(0, 258, 3, 8); }},
        {"no resolution", MakeSimplePage(ECompression::G4, 40, 8, 1), [](Page& p) { p.Put16(p.aIfds[0].EntryOffset(282), 50000); }},
        // Found by fuzzing against libtiff: copied as they were, these made documents called
        // complete that TIFF readers refuse.
        {"no image width", MakeSimplePage(ECompression::G4, 40, 8, 1), [](Page& p) { p.Put16(p.aIfds[0].EntryOffset(256), 50000); }},
        {"ResolutionUnit 512", MakeSimplePage(ECompression::G4, 40, 8, 1), [](Page& p) { p.SetEntry(0, 296, 1, 512); }},
        {"RowsPerStrip 0", MakeSimplePage(ECompression::G4, 40, 8, 1), [](Page& p) { p.SetEntry(0, 278, 1, 0); }},
        {"ImageWidth as a RATIONAL", MakeSimplePage(ECompression::G4, 40, 8, 1), [](Page& p) { p.Put16(p.aIfds[0].EntryOffset(256) + 2, 5); }},
        {"fewer strips than the rows need", MakeSimplePage(ECompression::G4, 40, 8, 1), [](Page& p) { p.SetEntry(0, 278, 1, 3); }},
        {"an uncompressed strip shorter than its rows", MakeSimplePage(ECompression::None, 40, 8, 8),
         [](Page& p) { p.SetEntry(0, 279, 1, 319); }},
        {"an empty strip", MakeSimplePage(ECompression::Lzw, 40, 8, 8), [](Page& p) { p.SetEntry(0, 279, 1, 0); }},
    };
    // Each damaged page goes second, after a good page, so the test shows that a failure on a
    // later page still fails the whole document, not just that page.
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::vector<Page> aPages = {MakeSimplePage(ECompression::G4, 64, 8, 1), c.page};
        c.fnDamage(aPages[1]);
        EXPECT_EQ(WriteDocument(Path("damaged.tif"), aPages, 2), HR_INVALID_DATA);
    }
    // The log must show both the page that failed in NewPage and EndDoc reporting that failure.
    EXPECT_TRUE(LogHas("CKes2TIF::NewPage - TIFWritePage failed"));
    EXPECT_TRUE(LogHas("CKes2TIF::EndDoc - A page failed = 8007000Dh"));
}
