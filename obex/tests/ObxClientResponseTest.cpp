/*
 * Tests the answer packets of CObxClientResponse. Each Put call replaces Packet() with a whole
 * response: the code 0xA0, a two-byte big-endian total length, then headers, each with an id and
 * mostly a two-byte length that counts its own 3 bytes. The expected bytes use the OBEX header ids
 * for Name (0x01), Type (0x42), Who (0x4A), Length (0xC3) and End-of-Body (0x49). A refused build
 * leaves the packet empty.
 */
#include "obex/ObxClientResponse.h"

#include "ObxTestSupport.h"
#include "common/LastHr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using CObxClientResponseTest = CObxTest;

Bytes PacketOf(const CObxClientResponse& response)
{
    return Bytes(response.Packet().begin(), response.Packet().end());
}

} // namespace

TEST_F(CObxClientResponseTest, BuildsTheClientsAnswersByteForByte)
{
    // The kept Name holds the bytes the appliance sent (big-endian "K" here), echoed unchanged.
    static const WCHAR awszEchoedName[] = {0x4B00, 0};
    static const BYTE abyBody[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    static const DWORD dwEight = 8, dwZero = 0;
    struct Case { const char* pszName; std::function<HRESULT(CObxClientResponse&)> fnBuild; Bytes abyPacket; };
    const Case aCases[] = {
        {"CONNECT with an empty Name and the Who text",
         [](CObxClientResponse& r) { return r.PutConnectHeaders(u"", u"PC Vellora SW"); },
         Cat({{0xA0, 0x00, 0x1A, 0x10, 0x00, 0x10, 0x00, 0x01, 0x00, 0x03, 0x4A, 0x00, 0x10}, Text("PC Vellora SW")})},
        {"CONNECT with the echoed Name",
         [](CObxClientResponse& r) { return r.PutConnectHeaders(awszEchoedName, u"PC Vellora SW"); },
         Cat({{0xA0, 0x00, 0x1C, 0x10, 0x00, 0x10, 0x00, 0x01, 0x00, 0x05, 0x00, 0x4B, 0x4A, 0x00, 0x10},
              Text("PC Vellora SW")})},
        {"an 8-byte answer with its Length",
         [](CObxClientResponse& r) { return r.PutObjectBufferAndHeaders(abyBody, 8, nullptr, nullptr, &dwEight); },
         {0xA0, 0x00, 0x13, 0xC3, 0x00, 0x00, 0x00, 0x08, 0x49, 0x00, 0x0B, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"Length 0 without a body",
         [](CObxClientResponse& r) { return r.PutObjectBufferAndHeaders(nullptr, 0, nullptr, nullptr, &dwZero); },
         {0xA0, 0x00, 0x08, 0xC3, 0x00, 0x00, 0x00, 0x00}},
        {"Name and Type, the Type narrowed",
         [](CObxClientResponse& r) { return r.PutObjectBufferAndHeaders(abyBody, 1, u"ab", u"Vellora", nullptr); },
         Cat({{0xA0, 0x00, 0x18, 0x01, 0x00, 0x07, 'a', 0x00, 'b', 0x00, 0x42, 0x00, 0x0A}, Text("Vellora"),
              {0x49, 0x00, 0x04, 1}})},
        {"nothing given: the code alone",
         [](CObxClientResponse& r) { return r.PutObjectFileAndHeaders(nullptr, nullptr, nullptr, nullptr); },
         {0xA0, 0x00, 0x03}},
    };
    CObxClientResponse response(4096);
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(c.fnBuild(response), S_OK);
        EXPECT_EQ(PacketOf(response), c.abyPacket);
    }
}

TEST_F(CObxClientResponseTest, TakesTheBodyFromAFile)
{
    const std::string strFile = Root() + "answer.bin";
    OrvWriteFile(strFile, "\x01\x02\x03");
    // Each char of the path is widened to one unit, which holds only for single-byte paths.
    std::u16string wstrFile(strFile.begin(), strFile.end());
    const DWORD dwLength = 3;
    CObxClientResponse response(4096);
    ASSERT_EQ(response.PutObjectFileAndHeaders(wstrFile.c_str(), nullptr, nullptr, &dwLength), S_OK);
    // A body of 3 adds Length 3 and End-of-Body 3 + 3, giving a total of 3 + 5 + 6 = 14.
    EXPECT_EQ(PacketOf(response), (Bytes{0xA0, 0x00, 0x0E, 0xC3, 0x00, 0x00, 0x00, 0x03, 0x49, 0x00, 0x06, 1, 2, 3}));

    OrvWriteFile(strFile, std::string(OBX_MAX_RESPONSE_BODY + 1, 'x'));
    EXPECT_EQ(response.PutObjectFileAndHeaders(wstrFile.c_str(), nullptr, nullptr, nullptr), E_INVALIDARG);
    // The refused file must also empty the packet built by the earlier call.
    EXPECT_TRUE(response.Packet().empty());
    const std::u16string wstrMissing = wstrFile + u".none";
    EXPECT_EQ(response.PutObjectFileAndHeaders(wstrMissing.c_str(), nullptr, nullptr, nullptr), ORVERR1_HR_API_FAILED);
}

TEST_F(CObxClientResponseTest, NeverBuildsPastTheMaximumPacket)
{
    const std::u16string wstrLong(300, u'n');
    const BYTE abyBody[OBX_MAX_RESPONSE_BODY + 1] = {};
    struct Case { const char* pszName; std::function<HRESULT(CObxClientResponse&)> fnBuild; const char* pszLog; };
    const Case aCases[] = {
        {"a Name that does not fit the CONNECT answer",
         [&](CObxClientResponse& r) { return r.PutConnectHeaders(wstrLong.c_str(), u"PC Vellora SW"); },
         "Obx1    (0)::PutConnectHeaders - Packet Length = 626 > Maximum = 200 - Failed"},
        {"a Type that does not fit the object answer",
         [&](CObxClientResponse& r) {
             return r.PutObjectBufferAndHeaders(abyBody, 10, u"n", wstrLong.c_str(), nullptr);
         },
         "Obx1    (0)::PutObjectBufferAndHeaders - Packet Too Large - Failed"},
        {"a body above 256 bytes",
         [&](CObxClientResponse& r) {
             return r.PutObjectBufferAndHeaders(abyBody, sizeof abyBody, nullptr, nullptr, nullptr);
         },
         "Obx1    (0)::PutObjectBufferAndHeaders - Invalid in_dwClientBuffer"},
        {"a count without a buffer",
         [&](CObxClientResponse& r) { return r.PutObjectBufferAndHeaders(nullptr, 1, nullptr, nullptr, nullptr); },
         "Obx1    (0)::PutObjectBufferAndHeaders - Invalid in_dwClientBuffer"},
        {"no Who", [&](CObxClientResponse& r) { return r.PutConnectHeaders(u"", nullptr); },
         "Obx1    (0)::PutConnectHeaders - Invalid in_pcwszHeaderWho"},
    };
    CObxClientResponse response(200);
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Each case starts from a non-empty 3-byte packet, so the empty check below shows that the
        // failure cleared it.
        ASSERT_EQ(response.PutObjectBufferAndHeaders(nullptr, 0, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(c.fnBuild(response), E_INVALIDARG);
        EXPECT_TRUE(response.Packet().empty()) << "no half-built packet is left to send";
        EXPECT_TRUE(LogHas(c.pszLog));
    }
}
