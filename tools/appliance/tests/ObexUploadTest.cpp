// OBEX packets and upload objects against hand-made bytes from the packet and object tables.
#include "ObexPackets.h"
#include "TestBytes.h"
#include "UploadObjects.h"

#include <gtest/gtest.h>

using namespace appliance;

// The CONNECT length 0x16 = 22 is made of 3 bytes of opcode and length, 4 bytes of version, flags
// and maximum packet size (0x0400 here), and a 15-byte Name header. That header is 3 bytes of
// identifier and length, then five letters as two-byte characters and a two-byte terminating zero.
// The one-letter case gives 3 + 4 + 7 = 14 = 0x0E.
TEST(ObexPackets, RequestsAreByteExact)
{
    struct Case { const char* pszName; Bytes abyBuilt; Bytes abyExpected; };
    const Case aCases[] = {
        {"CONNECT with a Name", ObexConnect(0x0400, ObexText("Kesta")),
         H("80 00 16 10 00 04 00 01 00 0F 00 4B 00 65 00 73 00 74 00 61 00 00")},
        {"CONNECT with a one-letter Name and a larger packet", ObexConnect(0x1000, ObexText("K")),
         H("80 00 0E 10 00 10 00 01 00 07 00 4B 00 00")},
        {"DISCONNECT", ObexDisconnect(), H("81 00 03")},
        {"ABORT", ObexAbort(), H("FF 00 03")},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(Hex(c.abyBuilt, 100), Hex(c.abyExpected, 100));
    }
}

TEST(ObexPackets, PutsCarryTypeAndLengthFirstAndEndWithEndOfBody)
{
    const Bytes abySession = H("00 01 00 01 00 00 00 00 00 00 10 00 00 02 00 03");
    const Bytes abyTen = H("01 02 03 04 05 06 07 08 09 0A");
    const Bytes abyTiffType = BytesOf("image/tiff") + H("00");
    struct Case { const char* pszName; std::vector<Bytes> aBuilt; std::vector<Bytes> aExpected; };
    // The first PUT's fixed part is 3 + 14 (Type: 3 plus 11 bytes of text and zero) + 5 (Length) +
    // 3 (Body prefix) = 25 bytes. At a packet size of 30, that leaves 5 object bytes, and the
    // final PUT carries the other five in 3 + 3 + 5 = 11 = 0x0B bytes. Capping the first PUT at 2
    // bytes gives 27 = 0x1B and a final PUT of 3 + 3 + 8 = 14. Only the last packet has the final
    // bit (0x82, not 0x02), and it carries End-of-Body (0x49) even for an empty object.
    const Case aCases[] = {
        {"a header object in one final PUT", ObexPutPackets(ObexType("Vellora"), abySession, 1024),
         {H("82 00 26 42 00 0B") + BytesOf("Vellora") + H("00 C3 00 00 00 10 49 00 13") + abySession}},
        {"cut at the packet size", ObexPutPackets(abyTiffType, abyTen, 30),
         {H("02 00 1E 42 00 0E") + abyTiffType + H("C3 00 00 00 0A 48 00 08 01 02 03 04 05"),
          H("82 00 0B 49 00 08 06 07 08 09 0A")}},
        {"the first PUT's data capped", ObexPutPackets(abyTiffType, abyTen, 1024, 2),
         {H("02 00 1B 42 00 0E") + abyTiffType + H("C3 00 00 00 0A 48 00 05 01 02"),
          H("82 00 0E 49 00 0B 03 04 05 06 07 08 09 0A")}},
        {"an empty object", ObexPutPackets(ObexType("Vellora"), {}, 1024),
         {H("82 00 16 42 00 0B") + BytesOf("Vellora") + H("00 C3 00 00 00 00 49 00 03")}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_EQ(c.aBuilt.size(), c.aExpected.size());
        for (size_t i = 0; i < c.aBuilt.size(); ++i)
            EXPECT_EQ(Hex(c.aBuilt[i], 100), Hex(c.aExpected[i], 100));
    }

    // 60 bytes go 5 in the first PUT and 24 in each following one (30 less 6 bytes of prefixes),
    // with 7 left for the last: 3 + 3 + 7 = 13.
    const std::vector<Bytes> aPackets = ObexPutPackets(abyTiffType, Bytes(60, 0x55), 30);
    std::vector<size_t> acb;
    for (const Bytes& aby : aPackets)
        acb.push_back(aby.size());
    EXPECT_EQ(acb, (std::vector<size_t>{30, 30, 30, 13})) << "5, 24, 24 and 7 object bytes";
    // At 25 the first PUT's fixed headers alone take all 25 bytes.
    EXPECT_THROW(ObexPutPackets(abyTiffType, abyTen, 25), std::invalid_argument) << "no room for a single byte";
}

TEST(ObexPackets, TakesAnswersApart)
{
    const std::string strWho = "PC Vellora SW";
    // A CONNECT answer has the same four fixed bytes as the request; its maximum packet 0x0404 is
    // 1028. The Who header's length 0x10 = 16 is 3 plus 13 bytes of text.
    const Bytes abyConnect = H("A0 00 24 10 00 04 04 01 00 0D 00 4B 00 65 00 73 00 74 00 61 4A 00 10") + BytesOf(strWho);
    std::string strProblem;
    const std::optional<ObexResponse> connect = ParseObexResponse(abyConnect, true, strProblem);
    ASSERT_TRUE(connect) << strProblem;
    EXPECT_EQ(connect->byCode, OBEX_SUCCESS);
    EXPECT_EQ(connect->byVersion, 0x10);
    EXPECT_EQ(connect->wMaxPacket, 1028);
    ASSERT_NE(connect->Find(HI_NAME), nullptr);
    EXPECT_EQ(Hex(connect->Find(HI_NAME)->abyValue), "00 4B 00 65 00 73 00 74 00 61");
    ASSERT_NE(connect->Find(HI_WHO), nullptr);
    EXPECT_EQ(connect->Find(HI_WHO)->abyValue, BytesOf(strWho));

    // The second argument says whether the answer follows a CONNECT; the CONNECT case below fails
    // without the version and size bytes. Here the End-of-Body value is the 8-byte upload
    // response, length 0x0B = 3 + 8.
    const std::optional<ObexResponse> put =
        ParseObexResponse(H("A0 00 13 C3 00 00 00 08 49 00 0B 80 01 00 01 00 00 00 05"), false, strProblem);
    ASSERT_TRUE(put) << strProblem;
    ASSERT_NE(put->Find(HI_LENGTH), nullptr);
    EXPECT_EQ(put->Find(HI_LENGTH)->dwValue, 8u);
    EXPECT_EQ(Hex(put->Find(HI_END_OF_BODY)->abyValue), "80 01 00 01 00 00 00 05");

    // Under OBEX the top two bits of a header identifier give its form: 0x97 carries one byte and
    // 0xCB four, with no length field, so 3 + 2 + 5 = 10 = 0x0A.
    const std::optional<ObexResponse> small = ParseObexResponse(H("A0 00 0A 97 05 CB 00 00 00 07"), false, strProblem);
    ASSERT_TRUE(small) << strProblem;
    EXPECT_EQ(small->Find(0x97)->dwValue, 5u);
    EXPECT_EQ(small->Find(0xCB)->dwValue, 7u);

    struct Case { const char* pszName; Bytes aby; bool bConnect; };
    // Each must fail and leave a reason in strProblem. 0x20 lacks the 0x80 final bit that a
    // response code must carry.
    const Case aBad[] = {
        {"shorter than its fixed part", H("A0 00"), false},
        {"a CONNECT answer without version and size", H("A0 00 05 10 00"), true},
        {"its length field says more", H("A0 00 04"), false},
        {"its length field says less", H("A0 00 03 00"), false},
        {"a header shorter than itself", H("A0 00 06 49 00 02"), false},
        {"a header running past the end", H("A0 00 06 49 00 07"), false},
        {"a four-byte header cut short", H("A0 00 06 C3 00 00"), false},
        {"a one-byte header cut short", H("A0 00 04 97"), false},
        {"a response code without its final bit", H("20 00 03"), false},
    };
    for (const Case& c : aBad) {
        SCOPED_TRACE(c.pszName);
        EXPECT_FALSE(ParseObexResponse(c.aby, c.bConnect, strProblem));
        EXPECT_FALSE(strProblem.empty());
    }
}

TEST(UploadObjects, HeadersAreByteExact)
{
    SessionHeader session;
    session.dwDataSizeThisSess = 4096;
    session.wNumDocumentsThisSess = 2;
    session.wNumPagesThisSess = 3;
    // Multi-byte fields go out big-endian: 4096 shows as 00 00 10 00, and the document's
    // 0x00012345 as 00 01 23 45.
    EXPECT_EQ(Hex(UploadSessionHeader(session)), "00 01 00 01 00 00 00 00 00 00 10 00 00 02 00 03");

    EXPECT_EQ(Hex(UploadDocumentHeader({1, 0x00012345, 2})), "00 02 00 01 00 01 23 45 00 02");

    // Fields left unset keep the struct's defaults, which the expected bytes pin down along with
    // the set ones.
    PageHeader page;
    page.wPageNumber = 2;
    page.dwValue1 = 0x1000;
    EXPECT_EQ(Hex(UploadPageHeader(page)),
              "00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00 00 10 00 00 00 00 01 00 01");
}

TEST(UploadObjects, ChecksTheResponseObjects)
{
    struct Case { const char* pszName; BYTE byId; Bytes aby; WORD wVers; EUploadAnswer eAnswer; WORD wOption; };
    // A response starts with 0x80 (accepted) or 0xC0 (declined), then the identifier of the object
    // it answers. A session response adds three words: a version equal to the smaller of the sent
    // version and 2, an option word of 0 or 1 returned in wOption, and a last word of 5. A
    // declined session may also carry version 0. Document and page responses are exactly two
    // bytes.
    const Case aCases[] = {
        {"session accepted", 1, H("80 01 00 01 00 00 00 05"), 1, EUploadAnswer::Accepted, 0},
        {"session accepted with the option", 1, H("80 01 00 01 00 01 00 05"), 1, EUploadAnswer::Accepted, 1},
        {"version 7 is answered with 2", 1, H("80 01 00 02 00 00 00 05"), 7, EUploadAnswer::Accepted, 0},
        {"version 0 is answered with 0", 1, H("80 01 00 00 00 00 00 05"), 0, EUploadAnswer::Accepted, 0},
        {"session declined", 1, H("C0 01 00 01 00 00 00 05"), 1, EUploadAnswer::Declined, 0},
        // Before, a session the broker declined unread (while it shows a dialog) counted as malformed.
        {"session declined unread: version 0", 1, H("C0 01 00 00 00 00 00 05"), 7, EUploadAnswer::Declined, 0},
        {"document accepted", 2, H("80 02"), 1, EUploadAnswer::Accepted, 0},
        {"page declined", 3, H("C0 03"), 1, EUploadAnswer::Declined, 0},
        {"the version not the smaller of Vers and 2", 1, H("80 01 00 07 00 00 00 05"), 7, EUploadAnswer::Malformed, 0},
        {"version 0 in a session accepted", 1, H("80 01 00 00 00 00 00 05"), 1, EUploadAnswer::Malformed, 0},
        {"another version in a session declined", 1, H("C0 01 00 03 00 00 00 05"), 1, EUploadAnswer::Malformed, 0},
        {"an option word of 2", 1, H("80 01 00 01 00 02 00 05"), 1, EUploadAnswer::Malformed, 0},
        {"a last word other than 5", 1, H("80 01 00 01 00 00 00 04"), 1, EUploadAnswer::Malformed, 0},
        {"a session response of 2 bytes", 1, H("80 01"), 1, EUploadAnswer::Malformed, 0},
        {"a document answered as a page", 2, H("80 03"), 1, EUploadAnswer::Malformed, 0},
        {"a status that is neither", 3, H("00 03"), 1, EUploadAnswer::Malformed, 0},
        {"a page response of 8 bytes", 3, H("80 03 00 01 00 00 00 05"), 1, EUploadAnswer::Malformed, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const UploadAnswer answer = ReadUploadResponse(c.byId, c.aby, c.wVers);
        EXPECT_EQ(answer.eAnswer, c.eAnswer) << answer.strProblem;
        EXPECT_EQ(answer.wOption, c.wOption);
    }
}
