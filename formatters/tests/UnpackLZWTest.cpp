/*
 * Tests UnpackLZW, the decoder of TIFF LZW strips, and the LZW-to-Flate transfer in
 * CKTIFUtil::XferImage. Strips come either from libtiff-written pages, checked against
 * DecodeWithLibtiff strip by strip, or from PackCodes, which builds code streams by hand to reach
 * cases an encoder would not produce. DecodeCodes joins PackCodes, StripInfo and UnpackLZW for
 * those hand-made cases, filling the output with 0xEE first so that untouched bytes show. The
 * transfer tests inflate the Flate output with zlib and compare it with the picture's rows.
 */
#include "formatters/UnpackLZW.h"

#include "common/LastHr.h"
#include "common/KStream.h"
#include "formatters/KTIFUtil.h"
#include "LoggedTest.h"
#include "PageGenerator.h"

#include <zlib.h>

#include <vector>

using namespace fixtures;

namespace {

// Packs codes most significant bit first, each as wide as a TIFF LZW decoder reads it there.
Bytes PackCodes(const std::vector<DWORD>& adwCodes)
{
    Bytes aby;
    // dwNextCode is the table entry the decoder will fill next; after a Clear, the first entry
    // filled is 258.
    DWORD dwNextCode = 258;
    bool bFirstAfterClear = false;
    ULONGLONG uBits = 0;
    DWORD cBits = 0;
    for (DWORD dwCode : adwCodes) {
        // Widths grow one code early, the way TIFF LZW readers expect: codes written while the
        // next entry is 511 already take 10 bits, and 12 bits is the largest width.
        const DWORD dwWidth = dwNextCode <= 510 ? 9 : dwNextCode <= 1022 ? 10 : dwNextCode <= 2046 ? 11 : 12;
        // uBits only ever shifts left and keeps the pending bits in its low end. High bits that
        // fall off the 64 bits have already been written out, so losing them is harmless.
        uBits = (uBits << dwWidth) | dwCode;
        cBits += dwWidth;
        while (cBits >= 8) {
            // Bytes are taken from the top of the pending bits, so the first code's first bit is
            // the first bit of the stream.
            aby.push_back(static_cast<BYTE>(uBits >> (cBits - 8)));
            cBits -= 8;
        }
        // A Clear is itself written at the width in force before it, and then resets the table.
        // The code right after a Clear adds no entry, so it must not advance dwNextCode.
        if (dwCode == 256) {
            dwNextCode = 258;
            bFirstAfterClear = true;
        } else if (dwCode != 257) {
            if (!bFirstAfterClear)
                ++dwNextCode;
            bFirstAfterClear = false;
        }
    }
    if (cBits > 0)
        aby.push_back(static_cast<BYTE>(uBits << (8 - cBits)));
    return aby;
}

TifInfo StripInfo(DWORD dwWidth, DWORD dwBits)
{
    TifInfo info{};
    info.dwImageWidth = dwWidth;
    info.dwBitsPerSample = dwBits;
    // 5 is the TIFF Compression value for LZW.
    info.dwCompression = 5;
    return info;
}

// Decodes hand-made codes as one strip of dwRows rows of dwWidth 8-bit pixels.
HRESULT DecodeCodes(const std::vector<DWORD>& adwCodes, DWORD dwWidth, DWORD dwRows, Bytes& out_aby)
{
    Bytes abyStrip = PackCodes(adwCodes);
    CKStream stream(INVALID_HANDLE_VALUE, abyStrip.data(), static_cast<DWORD>(abyStrip.size()));
    const TifInfo info = StripInfo(dwWidth, 8);
    // Every byte starts as 0xEE, so rows the decoder never reaches stay visibly untouched. Since
    // the pixels are 8-bit, each row is dwWidth bytes long.
    out_aby.assign(static_cast<size_t>(dwWidth) * dwRows, 0xEE);
    return UnpackLZW(&info, out_aby.data(), 0, static_cast<DWORD>(abyStrip.size()), &stream, dwRows, dwWidth);
}

Bytes Inflate(const Bytes& abyDeflated)
{
    // 64 MiB is the largest output accepted; uncompress fails with Z_BUF_ERROR on anything longer,
    // which fails the test.
    Bytes aby(64 * 1024 * 1024);
    uLongf cb = static_cast<uLongf>(aby.size());
    EXPECT_EQ(uncompress(aby.data(), &cb, abyDeflated.data(), static_cast<uLong>(abyDeflated.size())), Z_OK);
    aby.resize(cb);
    return aby;
}

} // namespace

class LzwStrips : public CLoggedTest {};

TEST_F(LzwStrips, StripsDecodeAsLibtiffDecodesThem)
{
    struct Case { DWORD dwWidth, dwHeight, dwBits, dwRowsPerStrip; WORD wFillOrder; bool bBigEndian; };
    const Case aCases[] = {
        {1, 1, 1, 0, 0, false},
        {7, 5, 1, 0, 0, true},
        {8, 16, 1, 5, 0, false},
        {13, 40, 1, 7, 0, false},
        {1701, 60, 1, 16, 0, true},
        {1728, 50, 1, 0, 2, false},
        {5, 9, 4, 2, 0, false},
        {100, 50, 8, 0, 0, false},
        {333, 120, 8, 25, 0, true},
        {640, 200, 8, 0, 0, false},   // noise: all code widths and the encoder's Clear at a full table
        {99, 31, 8, 31, 2, true},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << c.dwWidth << "x" << c.dwHeight << "x" << c.dwBits << " rows per strip "
                                        << c.dwRowsPerStrip << " fill order " << c.wFillOrder);
        Image image;
        // The seed comes from the size, so each case draws a different picture.
        image.picture = MakePicture(c.dwWidth, c.dwHeight, c.dwBits, c.dwWidth * 7 + c.dwHeight);
        image.dwRowsPerStrip = c.dwRowsPerStrip;
        image.wFillOrder = c.wFillOrder;
        Page page = MakePage({c.bBigEndian, {image}});
        const std::vector<DecodedImage> aReference = DecodeWithLibtiff(page.aby);
        ASSERT_EQ(aReference.size(), 1u);

        CKStream stream(INVALID_HANDLE_VALUE, page.aby.data(), static_cast<DWORD>(page.aby.size()));
        CKTIFUtil util;
        TifHeader header{};
        ASSERT_EQ(util.ReadHdr(&stream, &header), S_OK);
        TifInfo info{};
        ASSERT_EQ(util.GetIFDInfo(&stream, header.dwIFDOffset, &info), S_OK);
        // Row bytes are rounded up to whole bytes. For example, 13 pixels of 1 bit need 2 bytes a
        // row.
        const DWORD cbRow = (c.dwWidth * c.dwBits + 7) / 8;
        ASSERT_EQ(info.StripCount(), aReference[0].aStrips.size());
        for (DWORD i = 0; i < info.StripCount(); ++i) {
            const Bytes& abyExpected = aReference[0].aStrips[i];
            // The last strip can hold fewer rows than the rest. At 13x40 with 7 rows a strip there
            // are 6 strips, and the last holds 5 rows of 2 bytes.
            const DWORD dwRows = static_cast<DWORD>(abyExpected.size() / cbRow);
            Bytes aby(abyExpected.size(), 0);
            ASSERT_EQ(UnpackLZW(&info, aby.data(), info.StripOffset(i), info.StripByteCount(i), &stream, dwRows, cbRow),
                      S_OK);
            EXPECT_EQ(aby, abyExpected) << "strip " << i;
        }
        // Libtiff's own decoding must give back the generated picture, which shows the reference
        // strips above are right.
        EXPECT_EQ(Bytes(image.picture.abyRows), aReference[0].abyRows) << "libtiff itself gives the picture back";
    }
}

TEST_F(LzwStrips, HandMadeCodesDecode)
{
    struct Case { const char* pszName; std::vector<DWORD> adwCodes; DWORD dwRows; HRESULT hr; Bytes abyStart; };
    std::vector<DWORD> adwLong = {256};
    Bytes abyLong;
    for (DWORD i = 0; i < 600; ++i) {   // entries 258 to 856: the width goes from 9 to 10 bits at 511
        adwLong.push_back(i % 251);
        abyLong.push_back(static_cast<BYTE>(i % 251));
    }
    adwLong.push_back(257);
    const Case aCases[] = {
        {"literals", {256, 'A', 'B', 'C', 'D', 257}, 1, S_OK, {'A', 'B', 'C', 'D'}},
        {"an entry reused", {256, 'A', 'B', 258, 257}, 1, S_OK, {'A', 'B', 'A', 'B'}},
        {"the code about to be added", {256, 'A', 258, 257}, 1, S_OK, {'A', 'A', 'A'}},
        {"a second Clear starts again", {256, 'A', 'B', 256, 'C', 258, 257}, 1, S_OK, {'A', 'B', 'C'}},
        {"widths change after 510", adwLong, 75, S_OK, abyLong},
        {"no EOI once the rows are full", {256, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, 1, S_OK,
         {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
        {"the rows end within a string", {256, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 258, 257}, 1, S_OK,
         {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'A'}},
        {"no leading Clear", {'A', 'B', 257}, 1, HR_INVALID_DATA, {}},
        {"a code beyond the next entry", {256, 'A', 300, 257}, 1, HR_INVALID_DATA, {}},
        {"a table code right after Clear", {256, 258, 257}, 1, HR_INVALID_DATA, {}},
        {"the codes end before the rows and without EOI", {256, 'A', 'B'}, 1, HR_INVALID_DATA, {}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Bytes aby;
        // Each run decodes into rows of 8 pixels at 8 bits, and the "widths" case's 600 bytes fill
        // exactly 75 such rows.
        EXPECT_EQ(DecodeCodes(c.adwCodes, 8, c.dwRows, aby), c.hr);
        if (c.hr == S_OK) {
            ASSERT_GE(aby.size(), c.abyStart.size());
            EXPECT_EQ(Bytes(aby.begin(), aby.begin() + static_cast<std::ptrdiff_t>(c.abyStart.size())), c.abyStart);
        }
    }
    EXPECT_TRUE(LogHas("UnpackLZW: strip does not begin with Clear"));
    EXPECT_TRUE(LogHas("UnpackLZW: strip ends before EOI"));
}

TEST_F(LzwStrips, EarlyEoiLeavesTheRestOfTheRowsAlone)
{
    Bytes aby;
    // Three rows of 4 bytes make 12 bytes; EOI comes after 2 of them, so the call succeeds and
    // writes nothing more.
    ASSERT_EQ(DecodeCodes({256, 'A', 'B', 257}, 4, 3, aby), S_OK);
    EXPECT_EQ(aby, (Bytes{'A', 'B', 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(LzwStrips, TableOverflowIsRefused)
{
    std::vector<DWORD> adwCodes = {256};
    adwCodes.insert(adwCodes.end(), 3900, 'A');   // each code after the first adds an entry: 258 ... 4095, then none
    Bytes aby;
    // 500 rows of 8 bytes make 4000 bytes, more than either run's literals produce. So the first
    // run can only end on the table overflow, and the second only on its EOI.
    EXPECT_EQ(DecodeCodes(adwCodes, 8, 500, aby), HR_INVALID_DATA);
    EXPECT_TRUE(LogHas("UnpackLZW: code table overflow"));
    adwCodes.resize(1 + 3838);                    // the last entry, code 4095, is still taken
    adwCodes.push_back(257);
    EXPECT_EQ(DecodeCodes(adwCodes, 8, 500, aby), S_OK);
}

TEST_F(LzwStrips, ArgumentsAreChecked)
{
    Bytes abyStrip = PackCodes({256, 'A', 257});
    CKStream stream(INVALID_HANDLE_VALUE, abyStrip.data(), static_cast<DWORD>(abyStrip.size()));
    Bytes aby(16, 0);
    const TifInfo infoBits2 = StripInfo(8, 2);
    // The arguments after the stream are the row count and the bytes per row. A depth of 2 bits is
    // refused before any byte is read.
    EXPECT_EQ(UnpackLZW(&infoBits2, aby.data(), 0, 3, &stream, 1, 2), E_INVALIDARG);
    const TifInfo info = StripInfo(9, 1);
    EXPECT_EQ(UnpackLZW(&info, aby.data(), 0, 3, &stream, 1, 1), E_INVALIDARG) << "9 pixels need 2 bytes a row";
    // The bytes per row must equal the exact row size, here 2 bytes for 9 pixels of 1 bit, even
    // when a larger value would leave room.
    EXPECT_EQ(UnpackLZW(&info, aby.data(), 0, 3, &stream, 2, 3), E_INVALIDARG) << "the rows lie back to back";
    // An offset far past the 3-byte stream makes positioning the stream fail, and that failure is
    // what the call returns.
    EXPECT_EQ(UnpackLZW(&info, aby.data(), 0x7FFFFFF0, 3, &stream, 1, 2), ORVERR1_HR_FAILED);
    EXPECT_TRUE(LogHas("UnpackLZW: Could not SetPointer() to beginning"));
}

TEST_F(LzwStrips, TruncatedLibtiffStripsAreRefused)
{
    Page page = MakeSimplePage(ECompression::Lzw, 200, 80, 8);
    CKStream stream(INVALID_HANDLE_VALUE, page.aby.data(), static_cast<DWORD>(page.aby.size()));
    CKTIFUtil util;
    TifHeader header{};
    ASSERT_EQ(util.ReadHdr(&stream, &header), S_OK);
    TifInfo info{};
    ASSERT_EQ(util.GetIFDInfo(&stream, header.dwIFDOffset, &info), S_OK);
    Bytes aby(200 * 80, 0);
    // Cutting 3 bytes takes away more than EOI and its pad, so each cut ends the codes before the
    // 80 rows of 200 bytes are full.
    for (DWORD cbCut : {3u, 100u, info.StripByteCount(0) - 1}) {   // 3 bytes hold more than EOI and its pad
        SCOPED_TRACE(cbCut);
        EXPECT_EQ(UnpackLZW(&info, aby.data(), info.StripOffset(0), info.StripByteCount(0) - cbCut, &stream, 80, 200),
                  HR_INVALID_DATA);
    }
}

class XferLzwToFlate : public CLoggedTest {
protected:
    // Runs the transfer of the first IFD into a memory stream; the Flate bytes.
    HRESULT Transfer(Bytes& abyPage, const TifInfo* pInfo, Bytes& out_abyFlate)
    {
        CKStream streamIn(INVALID_HANDLE_VALUE, abyPage.data(), static_cast<DWORD>(abyPage.size()));
        TifInfo info{};
        // Without a given TifInfo, the first IFD is read from the page itself. Otherwise the
        // caller's TifInfo is used as is, even where it disagrees with the bytes.
        if (pInfo == nullptr) {
            CKTIFUtil reader;
            TifHeader header{};
            EXPECT_EQ(reader.ReadHdr(&streamIn, &header), S_OK);
            EXPECT_EQ(reader.GetIFDInfo(&streamIn, header.dwIFDOffset, &info), S_OK);
            pInfo = &info;
        }
        // 4 MiB is the room given for the Flate output, which is trimmed afterwards to the
        // reported size.
        out_abyFlate.assign(4 * 1024 * 1024, 0);
        CKStream streamOut(INVALID_HANDLE_VALUE, out_abyFlate.data(), static_cast<DWORD>(out_abyFlate.size()));
        DWORD cb = 0;
        CKTIFUtil util;
        const HRESULT hr = util.XferImage(&streamIn, &streamOut, pInfo, &cb, CKTIFUtil::XFER_LZW_TO_FLATE);
        // After a successful transfer, the stream's current position must equal the byte count
        // reported; after a failure, the count must be 0.
        EXPECT_EQ(static_cast<LONG>(cb), hr == S_OK ? streamOut.SetPointer(0, CKStream::FROM_CURRENT) : 0);
        out_abyFlate.resize(cb);
        return hr;
    }
};

TEST_F(XferLzwToFlate, InflatesToExactlyTheImageRows)
{
    struct Case { DWORD dwWidth, dwHeight, dwBits, dwRowsPerStrip; WORD wPredictor; };
    const Case aCases[] = {
        {100, 50, 8, 0, 0},     // one strip: 5000 bytes of rows
        {1701, 70, 1, 16, 0},   // a last strip of 6 rows, rows of 213 bytes
        {33, 10, 4, 3, 0},
        {120, 64, 8, 20, 2},    // horizontal differencing undone
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << c.dwWidth << "x" << c.dwHeight << "x" << c.dwBits);
        Image image;
        image.picture = MakePicture(c.dwWidth, c.dwHeight, c.dwBits, 3);
        image.dwRowsPerStrip = c.dwRowsPerStrip;
        image.wPredictor = c.wPredictor;
        Page page = MakePage({false, {image}});
        Bytes abyFlate;
        ASSERT_EQ(Transfer(page.aby, nullptr, abyFlate), S_OK);
        EXPECT_EQ(Inflate(abyFlate), image.picture.abyRows);
    }
}

TEST_F(XferLzwToFlate, RowsAStripDoesNotFillStayEmpty)
{
    // The transfers keep their memory from one image to the next: one that fills it comes first.
    Image full;
    // A 4x4 picture of 8 bits, all 0xAB, fills all 16 bytes, so any byte the next transfer fails
    // to clear would show as 0xAB.
    full.picture = Picture{4, 4, 8, Bytes(16, 0xAB)};
    Page fullPage = MakePage({false, {full}});
    Bytes abyFullFlate;
    ASSERT_EQ(Transfer(fullPage.aby, nullptr, abyFullFlate), S_OK);
    // Two strips of 2 rows of 4 pixels; the second ends with EOI after one byte.
    Bytes abyPage = PackCodes({256, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 257});
    const DWORD cbFirst = static_cast<DWORD>(abyPage.size());
    const Bytes abySecond = PackCodes({256, 'X', 257});
    abyPage.insert(abyPage.end(), abySecond.begin(), abySecond.end());
    // A TifInfo built by hand describes the two strips stored back to back in one buffer: the
    // second strip starts where the first one ends.
    TifInfo info = StripInfo(4, 8);
    info.dwImageLength = 4;
    info.dwRowsPerStrip = 2;
    info.dwStripOffsetsCount = info.dwStripByteCountsCount = 2;
    info.adwStripOffsets = {0, cbFirst};
    info.adwStripByteCounts = {cbFirst, static_cast<DWORD>(abySecond.size())};
    Bytes abyFlate;
    ASSERT_EQ(Transfer(abyPage, &info, abyFlate), S_OK);
    // The 7 bytes the second strip never reaches must come out as 0, not as 0xAB left from the
    // earlier image.
    EXPECT_EQ(Inflate(abyFlate), (Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'X', 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(XferLzwToFlate, PagesItCannotDecodeAreRefused)
{
    Page page = MakeSimplePage(ECompression::Lzw, 64, 20, 8);
    CKStream streamIn(INVALID_HANDLE_VALUE, page.aby.data(), static_cast<DWORD>(page.aby.size()));
    CKTIFUtil reader;
    TifHeader header{};
    ASSERT_EQ(reader.ReadHdr(&streamIn, &header), S_OK);
    TifInfo good{};
    ASSERT_EQ(reader.GetIFDInfo(&streamIn, header.dwIFDOffset, &good), S_OK);

    struct Case { const char* pszName; void (*fnChange)(TifInfo&); HRESULT hr; };
    const Case aCases[] = {
        {"2 bits per sample", [](TifInfo& i) { i.dwBitsPerSample = 2; }, E_INVALIDARG},
        {"no width", [](TifInfo& i) { i.dwImageWidth = 0; }, HR_INVALID_DATA},
        {"a strip larger than any page", [](TifInfo& i) { i.dwImageWidth = 0x40000000; }, HR_INVALID_DATA},
        {"more rows than strips", [](TifInfo& i) { i.dwRowsPerStrip = 5; }, HR_INVALID_DATA},
        {"predictor 3", [](TifInfo& i) { i.dwPredictor = 3; }, HR_INVALID_DATA},
        {"a strip cut short", [](TifInfo& i) { i.dwStripByteCountsValue /= 2; }, HR_INVALID_DATA},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Each case changes one field of a TifInfo read from the good page, while the page bytes
        // stay the same.
        TifInfo info = good;
        c.fnChange(info);
        Bytes abyFlate;
        EXPECT_EQ(Transfer(page.aby, &info, abyFlate), c.hr);
    }
}
