/*
 * Tests CKTIFUtil, the TIFF reader the document writers use, on pages built by the generator in
 * both byte orders. ReadAllIfds walks a page's header and IFD chain as a writer does, with a
 * CIfdChain refusing offsets and strips it has already seen. Each test compares the TifInfo fields
 * read against the layout the generator recorded, or checks the refusal of a damaged input.
 * Further cases cover header recognition, single tag entries read by type, resolution and
 * page-number decoding, and every cut of a good page.
 */
#include "formatters/KTIFUtil.h"

#include "common/LastHr.h"
#include "common/KStream.h"
#include "LoggedTest.h"
#include "PageGenerator.h"

#include <cstring>
#include <vector>

using namespace fixtures;

namespace {

// Reads every IFD of a page as a writer does; the first failure, or S_OK.
HRESULT ReadAllIfds(Bytes& aby, std::vector<TifInfo>* out_paInfos = nullptr)
{
    // The stream is given no file handle, so every read comes from aby; the vector is taken by
    // non-const reference because its data pointer goes to the stream.
    CKStream stream(INVALID_HANDLE_VALUE, aby.data(), static_cast<DWORD>(aby.size()));
    CKTIFUtil util;
    TifHeader header{};
    // ReadHdr fixes util's byte order for the GetIFDInfo calls below; a failure here is kept in
    // hr, so the loop never runs and the header's failure is returned.
    HRESULT hr = util.ReadHdr(&stream, &header);
    CIfdChain chain;
    // The walk ends at a next-IFD offset of 0 or at the first failure; info is zero-initialised,
    // so an IFD that fails before its next offset is read also ends it.
    for (DWORD dwOffset = header.dwIFDOffset; SUCCEEDED(hr) && dwOffset != 0;) {
        TifInfo info{};
        // Visit comes before the IFD is read, so an offset already seen, as in the looping and
        // self-pointing damage cases, fails here instead of repeating the walk.
        hr = chain.Visit(dwOffset);
        if (SUCCEEDED(hr))
            hr = util.GetIFDInfo(&stream, dwOffset, &info);
        // A move of 0 from the current position only reports where the stream stands; GetIFDInfo
        // must leave it at the IFD's own offset, and anything else is failed with E_FAIL.
        if (SUCCEEDED(hr) && stream.SetPointer(0, CKStream::FROM_CURRENT) != static_cast<LONG>(dwOffset))
            hr = E_FAIL;   // the stream must be back at the IFD
        if (SUCCEEDED(hr))
            hr = chain.ClaimStrips(info);
        // Taken even after a failure; the loop condition then stops the walk.
        dwOffset = info.dwNextIFD;
        // A failing IFD's info is appended too; the tests read the vector only after S_OK.
        if (out_paInfos != nullptr)
            out_paInfos->push_back(std::move(info));
    }
    return hr;
}

// A 90 x 40 8-bit BlackIsZero image; wTableType is the TIFF field type of its strip tables (3
// SHORT, 4 LONG in the cases), and dwRowsPerStrip 0 leaves one strip.
Image Grey(DWORD dwRowsPerStrip, WORD wTableType, bool bThumbnail)
{
    Image image;
    image.picture = MakePicture(90, 40, 8, 5);
    image.wPhotometric = 1;
    image.dwRowsPerStrip = dwRowsPerStrip;
    image.wStripTableType = wTableType;
    if (bThumbnail)
        image.abyThumbnail = MakeThumbnail(17, 9);
    return image;
}

} // namespace

class KTIFUtil : public CLoggedTest {};

// Each case is read in both byte orders, and every field read is compared with what the generator
// put at each IFD.
TEST_F(KTIFUtil, ReadsWhatTheGeneratorWrote)
{
    Image g4;
    g4.picture = MakePicture(1728, 30, 1, 9);
    g4.eCompression = ECompression::G4;
    g4.awPageNumber[0] = 3;
    g4.awPageNumber[1] = 7;
    g4.abyThumbnail = MakeThumbnail(40, 20);
    // An IFD with resolution unit 0 and neither a page number nor a date, so the reader's handling
    // of absent values is compared too.
    Image jpeg = Grey(16, 4, false);
    jpeg.eCompression = ECompression::Jpeg;
    jpeg.wResolutionUnit = 0;
    jpeg.bPageNumber = false;
    jpeg.bDateTime = false;

    struct Case { const char* pszName; std::vector<Image> aImages; };
    // With 40 rows: 7 rows per strip make 6 strips; 20 make 2, whose two SHORTs fit in the 4-byte
    // value field; 13 make 4 strips (13, 13, 13, 1), whose 8 bytes lie outside the entry.
    const Case aCases[] = {
        {"one strip", {Grey(0, 4, true)}},
        {"LONG tables", {Grey(7, 4, true)}},
        {"two SHORT strips: the tables inline", {Grey(20, 3, true)}},
        {"SHORT tables out of line", {Grey(13, 3, false)}},
        {"one SHORT strip", {Grey(0, 3, false)}},
        {"three IFDs", {g4, jpeg, Grey(9, 4, true)}},
    };
    for (const Case& c : aCases) {
        for (bool bBigEndian : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.pszName << (bBigEndian ? ", big-endian" : ", little-endian"));
            Page page = MakePage({bBigEndian, c.aImages});
            std::vector<TifInfo> aInfos;
            ASSERT_EQ(ReadAllIfds(page.aby, &aInfos), S_OK);
            ASSERT_EQ(aInfos.size(), c.aImages.size());
            for (size_t i = 0; i < aInfos.size(); ++i) {
                const TifInfo& info = aInfos[i];
                const Image& image = c.aImages[i];
                const IfdLayout& layout = page.aIfds[i];
                EXPECT_EQ(info.dwIFDOffset, layout.dwOffset);
                EXPECT_EQ(info.dwEntryCount, layout.awTags.size());
                EXPECT_EQ(info.dwImageWidth, image.picture.dwWidth);
                EXPECT_EQ(info.dwImageLength, image.picture.dwHeight);
                EXPECT_EQ(info.dwBitsPerSample, image.picture.dwBitsPerSample);
                EXPECT_EQ(info.dwCompression, static_cast<DWORD>(image.eCompression));
                EXPECT_EQ(info.dwPhotometricInterpretation, image.wPhotometric);
                // An image made with 0 rows per strip is one strip, and the reader reports its
                // height, 40 for Grey(0, ...).
                EXPECT_EQ(info.dwRowsPerStrip, image.dwRowsPerStrip == 0 ? image.picture.dwHeight : image.dwRowsPerStrip);
                const DWORD dwStrips = static_cast<DWORD>(layout.adwStripOffsets.size());
                ASSERT_EQ(info.StripCount(), dwStrips);
                EXPECT_EQ(info.dwStripByteCountsCount, dwStrips);
                EXPECT_EQ(info.dwStripOffsetsType, image.wStripTableType);
                EXPECT_EQ(info.dwStripByteCountsType, image.wStripTableType);
                EXPECT_EQ(info.dwStripOffsetsValue, layout.dwStripOffsetsValue);
                EXPECT_EQ(info.dwStripByteCountsValue, layout.dwStripByteCountsValue);
                // StripOffset and StripByteCount must answer both for a single strip held in the
                // entry's value and for a table read into the vectors.
                EXPECT_EQ(info.adwStripOffsets.size(), dwStrips >= 2 ? dwStrips : 0u) << "tables only for 2 strips or more";
                for (DWORD s = 0; s < dwStrips; ++s) {
                    EXPECT_EQ(info.StripOffset(s), layout.adwStripOffsets[s]);
                    EXPECT_EQ(info.StripByteCount(s), layout.adwStripByteCounts[s]);
                }
                // The generator's default resolution is 200/1 for every image here.
                EXPECT_EQ(info.dXResolution, 200.0);
                EXPECT_EQ(info.dYResolution, 200.0);
                EXPECT_EQ(info.dwXResNumerator, 200u);
                EXPECT_EQ(info.dwYResDenominator, 1u);
                EXPECT_EQ(info.dwResolutionUnit, image.wResolutionUnit);
                // The date is compared over its 19 characters only when the image has one.
                EXPECT_EQ(std::string(info.szDateTime, image.bDateTime ? 19 : 0),
                          image.bDateTime ? "2024:05:06 07:08:09" : "");
                EXPECT_EQ(info.dwThumbnailOffset, layout.dwThumbnailOffset);
                EXPECT_EQ(info.dwThumbnailCount, layout.dwThumbnailCount);
                EXPECT_EQ(info.dwNextIFD, layout.dwNextIFD);
                // With awPageNumber {3, 7}, little-endian reads low 3 and high 7; big-endian reads
                // low 7 and high 3.
                if (image.bPageNumber) {
                    // Low and high halves of the field read as one number in file order.
                    const WORD wFirst = image.awPageNumber[0], wSecond = image.awPageNumber[1];
                    EXPECT_EQ(info.dwPageNumberLow, bBigEndian ? wSecond : wFirst);
                    EXPECT_EQ(info.dwPageNumberHigh, bBigEndian ? wFirst : wSecond);
                }
            }
        }
    }
}

// dX is numerator over denominator in whole numbers, times 2.54 for centimetres (unit 3): 80/1
// gives 203.2, and 399/2 gives 199 because the half is dropped.
TEST_F(KTIFUtil, ResolutionsAndPageNumbers)
{
    struct Case { const char* pszName; bool bBigEndian; DWORD adwX[2]; DWORD adwY[2]; WORD wUnit; double dX, dY; WORD awPage[2]; DWORD dwLow, dwHigh; };
    const Case aCases[] = {
        {"200/1 inches, big-endian", true, {200, 1}, {200, 1}, 2, 200.0, 200.0, {2, 5}, 5, 2},
        {"80/1 centimetres", true, {80, 1}, {80, 1}, 3, 203.2, 203.2, {2, 5}, 5, 2},
        {"399/2 drops the half", false, {399, 2}, {300, 1}, 2, 199.0, 300.0, {2, 5}, 2, 5},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Image image = Grey(0, 4, false);
        std::copy(c.adwX, c.adwX + 2, image.adwXResolution);
        std::copy(c.adwY, c.adwY + 2, image.adwYResolution);
        image.wResolutionUnit = c.wUnit;
        std::copy(c.awPage, c.awPage + 2, image.awPageNumber);
        Page page = MakePage({c.bBigEndian, {image}});
        std::vector<TifInfo> aInfos;
        ASSERT_EQ(ReadAllIfds(page.aby, &aInfos), S_OK);
        EXPECT_DOUBLE_EQ(aInfos[0].dXResolution, c.dX);
        EXPECT_DOUBLE_EQ(aInfos[0].dYResolution, c.dY);
        EXPECT_EQ(aInfos[0].dwXResNumerator, c.adwX[0]);
        EXPECT_EQ(aInfos[0].dwXResDenominator, c.adwX[1]);
        EXPECT_EQ(aInfos[0].dwPageNumberLow, c.dwLow);
        EXPECT_EQ(aInfos[0].dwPageNumberHigh, c.dwHigh);
    }
}

// A failed header leaves the byte order little-endian and the IFD offset 0; "MM" followed by 42, 0
// reads 0x2A00, not 42, and is refused.
TEST_F(KTIFUtil, HeadersAreChecked)
{
    struct Case { const char* pszName; Bytes aby; HRESULT hr; DWORD dwByteOrder; DWORD dwIFD; };
    const Case aCases[] = {
        {"little-endian", {'I', 'I', 42, 0, 8, 0, 0, 0}, S_OK, CKTIFUtil::BYTE_ORDER_LITTLE, 8},
        {"big-endian", {'M', 'M', 0, 42, 0, 0, 1, 2}, S_OK, CKTIFUtil::BYTE_ORDER_BIG, 0x102},
        {"IM", {'I', 'M', 42, 0, 8, 0, 0, 0}, HR_INVALID_DATA, CKTIFUtil::BYTE_ORDER_LITTLE, 0},
        {"43", {'I', 'I', 43, 0, 8, 0, 0, 0}, HR_INVALID_DATA, CKTIFUtil::BYTE_ORDER_LITTLE, 0},
        {"42 in the other order", {'M', 'M', 42, 0, 8, 0, 0, 0}, HR_INVALID_DATA, CKTIFUtil::BYTE_ORDER_LITTLE, 0},
        {"cut in the offset", {'I', 'I', 42, 0, 8, 0}, HR_INVALID_DATA, CKTIFUtil::BYTE_ORDER_LITTLE, 0},
        {"one byte", {'I'}, HR_INVALID_DATA, CKTIFUtil::BYTE_ORDER_LITTLE, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Bytes aby = c.aby;
        CKStream stream(INVALID_HANDLE_VALUE, aby.data(), static_cast<DWORD>(aby.size()));
        CKTIFUtil util;
        TifHeader header{};
        EXPECT_EQ(util.ReadHdr(&stream, &header), c.hr);
        EXPECT_EQ(util.GetByteOrder(), c.dwByteOrder);
        EXPECT_EQ(header.dwIFDOffset, c.dwIFD);
    }
    CKTIFUtil util;
    // Only the two byte-order constants are accepted; the cases below pass 1 for little-endian and
    // 0 for big-endian.
    EXPECT_EQ(util.SetByteOrder(2), E_INVALIDARG);
    EXPECT_EQ(util.SetByteOrder(CKTIFUtil::BYTE_ORDER_BIG), S_OK);
    EXPECT_EQ(util.GetByteOrder(), CKTIFUtil::BYTE_ORDER_BIG);
}

TEST_F(KTIFUtil, SingleValuesAreReadByType)
{
    // Entries of one value in both byte orders: BYTE, SHORT, LONG; and a RATIONAL's offset.
    struct Case { const char* pszName; Bytes aby; DWORD dwByteOrder; TifTag tag; };
    // Each entry is 12 bytes (tag, type, count, value); a BYTE or SHORT value sits in the first
    // bytes of the value field, so the trailing 0x99 bytes are ignored, and two SHORTs 2 and 5
    // read little-endian as 0x00050002.
    const Case aCases[] = {
        {"BYTE, little-endian", {1, 1, 1, 0, 1, 0, 0, 0, 0x7F, 0, 0, 0}, 1, {257, 1, 1, 0x7F}},
        {"BYTE, big-endian", {1, 1, 0, 1, 0, 0, 0, 1, 0x7F, 0, 0, 0}, 0, {257, 1, 1, 0x7F}},
        {"SHORT, little-endian", {3, 1, 3, 0, 1, 0, 0, 0, 0x34, 0x12, 0x99, 0x99}, 1, {259, 3, 1, 0x1234}},
        {"SHORT, big-endian", {1, 3, 0, 3, 0, 0, 0, 1, 0x12, 0x34, 0x99, 0x99}, 0, {259, 3, 1, 0x1234}},
        {"LONG, big-endian", {1, 0, 0, 4, 0, 0, 0, 1, 1, 2, 3, 4}, 0, {256, 4, 1, 0x01020304}},
        {"two SHORTs, little-endian", {0x29, 1, 3, 0, 2, 0, 0, 0, 2, 0, 5, 0}, 1, {297, 3, 2, 0x00050002}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Bytes aby = c.aby;
        CKStream stream(INVALID_HANDLE_VALUE, aby.data(), static_cast<DWORD>(aby.size()));
        CKTIFUtil util;
        ASSERT_EQ(util.SetByteOrder(c.dwByteOrder), S_OK);
        TifTag tag{};
        ASSERT_EQ(util.ReadTag(&stream, &tag), S_OK);
        EXPECT_EQ(tag.wTag, c.tag.wTag);
        EXPECT_EQ(tag.wType, c.tag.wType);
        EXPECT_EQ(tag.dwCount, c.tag.dwCount);
        EXPECT_EQ(tag.dwValue, c.tag.dwValue);
        // ReadTag must leave the stream just past the 12-byte entry.
        EXPECT_EQ(stream.SetPointer(0, CKStream::FROM_CURRENT), 12);
    }
}

TEST_F(KTIFUtil, DamagedPagesAreRefused)
{
    // The good page: a 4-strip image with a thumbnail and a single-strip image; each case damages
    // its own copy.
    const Page good = MakePage({false, {Grey(10, 4, true), Grey(0, 4, false)}});
    const DWORD cbFile = static_cast<DWORD>(good.aby.size());
    struct Case { const char* pszName; void (*fnDamage)(Page&); HRESULT hr; };
    // "resolution denominator 0" writes 0 at the last strip's offset and points YResolution 4
    // bytes before it, so the rational's second LONG reads 0; "strip tables disagree" gives the
    // second image's byte counts 2 entries where its offsets have 1.
    const Case aCases[] = {
        {"IFD offset past the end", [](Page& p) { p.Put32(4, static_cast<DWORD>(p.aby.size())); }, HR_INVALID_DATA},
        {"IFD offset far past the end", [](Page& p) { p.Put32(4, 0xFFFFFFF0); }, HR_INVALID_DATA},
        {"entries past the end", [](Page& p) { p.Put16(p.aIfds[1].dwOffset, 0xFFFF); }, HR_INVALID_DATA},
        {"no entries", [](Page& p) { p.Put16(p.aIfds[0].dwOffset, 0); }, HR_INVALID_DATA},
        {"the chain loops", [](Page& p) { p.SetNextIFD(1, p.aIfds[0].dwOffset); }, HR_INVALID_DATA},
        {"an IFD points at itself", [](Page& p) { p.SetNextIFD(0, p.aIfds[0].dwOffset); }, HR_INVALID_DATA},
        {"next IFD past the end", [](Page& p) { p.SetNextIFD(1, 0x7FFFFFFF); }, HR_INVALID_DATA},
        {"absurd strip count", [](Page& p) { p.SetEntry(0, 273, 0xFFFFFFFF, 8); }, HR_INVALID_DATA},
        {"strip table past the end", [](Page& p) { p.SetEntry(0, 279, 4, static_cast<DWORD>(p.aby.size()) - 8); }, HR_INVALID_DATA},
        {"strip table offset near 4 GiB", [](Page& p) { p.SetEntry(0, 273, 4, 0xFFFFFFF8); }, HR_INVALID_DATA},
        {"strip tables disagree", [](Page& p) { p.SetEntry(1, 279, 2, 8); }, HR_INVALID_DATA},
        {"strip past the end", [](Page& p) { p.SetEntry(1, 279, 1, static_cast<DWORD>(p.aby.size())); }, HR_INVALID_DATA},
        {"strip offset near 4 GiB", [](Page& p) { p.SetEntry(1, 273, 1, 0xFFFFFFFF); }, HR_INVALID_DATA},
        {"strip table of type RATIONAL", [](Page& p) { p.Put16(p.aIfds[0].EntryOffset(273) + 2, 5); }, HR_INVALID_DATA},
        // Found by fuzzing against libtiff: a single strip's byte count of another type was copied.
        {"one strip's byte count of type 63235", [](Page& p) { p.Put16(p.aIfds[1].EntryOffset(279) + 2, 63235); }, HR_INVALID_DATA},
        {"resolution past the end", [](Page& p) { p.SetEntry(0, 282, 1, static_cast<DWORD>(p.aby.size()) - 4); }, HR_INVALID_DATA},
        {"resolution denominator 0", [](Page& p) { p.Put32(p.aIfds[0].adwStripOffsets.back() + 0, 0); p.SetEntry(0, 283, 1, p.aIfds[0].adwStripOffsets.back() - 4); }, HR_INVALID_DATA},
        {"date past the end", [](Page& p) { p.SetEntry(0, 306, 20, static_cast<DWORD>(p.aby.size()) - 10); }, HR_INVALID_DATA},
        {"a thumbnail past the end is left to the writer that keeps it", [](Page& p) { p.SetEntry(0, TAG_THUMBNAIL, 0x10000, p.aIfds[0].dwThumbnailOffset); }, S_OK},
        // Found by review: two StripOffsets entries made a broken TIFF reported as success.
        {"a tag named twice", [](Page& p) { p.Put16(p.aIfds[0].EntryOffset(277), 273); }, HR_INVALID_DATA},
        // Found by review: strips that share bytes multiplied what a small page made.
        {"a strip repeated", [](Page& p) { p.Put32(p.aIfds[0].dwStripOffsetsValue + 4, p.aIfds[0].adwStripOffsets[0]); }, HR_INVALID_DATA},
        {"strips of two IFDs overlap", [](Page& p) { p.SetEntry(1, 273, 1, p.aIfds[0].adwStripOffsets[0] + 1); }, HR_INVALID_DATA},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Page page = good;
        c.fnDamage(page);
        EXPECT_EQ(ReadAllIfds(page.aby), c.hr);
    }
    // One message of each kind is checked once the loop has run every case.
    EXPECT_TRUE(LogHas("CKTIFUtil::GetIFDInfo - Invalid data in TIFF"));
    EXPECT_TRUE(LogHas("CKTIFUtil::GetIFDInfo - pTifInfo->dwYResDenominator == 0"));
    EXPECT_TRUE(LogHas("CKTIFUtil::GetIFDInfo - Invalid data in TIFF, tag 273 lies outside the file"));
    EXPECT_TRUE(LogHas("CKTIFUtil::GetIFDInfo - Invalid data in TIFF, tag 273 appears twice"));

    // Every cut of the file is read without reading past its end (the sanitizers watch).
    for (DWORD cb = 0; cb < cbFile; cb += 7) {
        // Cuts of 0, 7, 14 ... bytes, each shorter than the whole page, must all be refused.
        Bytes aby(good.aby.begin(), good.aby.begin() + cb);
        EXPECT_NE(ReadAllIfds(aby), S_OK) << cb;
    }
}
