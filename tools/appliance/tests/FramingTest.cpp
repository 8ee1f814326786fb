// FCS, SIR framing and IrLAP frames against hand-made bytes. The expected check sequences were
// computed apart from the code under test (MSB-first CRC over bit-reversed bytes), and the CRC's
// published check value anchors them.
#include "Fcs16.h"
#include "IrlapFrames.h"
#include "Sir.h"

#include <gtest/gtest.h>

using namespace appliance;

namespace {

// The appliance's device address. Frames carry it most significant byte first, as 2E 1A 5C 03 in
// the XID, SNRM and UA bytes below.
constexpr DWORD APPLIANCE = 0x2E1A5C03;
// The station's device address. It appears as 00 00 00 01 in the SNRM's destination field and in
// the UA's source field.
constexpr DWORD STATION = 0x00000001;
// The address bytes are this value shifted left one bit, with the low bit set on commands: 0x2A <<
// 1 = 0x54, and 0x54 | 1 = 0x55.
constexpr BYTE CONNECTION = 0x2A;   // address byte 0x55 on commands, 0x54 on responses

// The UA the station sends to the default SNRM (its parameter bytes as the station's table gives
// them), and one with the rate bits changed.
const Bytes UA = {0x54, 0x73, 0x00, 0x00, 0x00, 0x01, 0x2E, 0x1A, 0x5C, 0x03, 0x01, 0x01, 0x3E, 0x82, 0x01, 0x01,
                  0x83, 0x01, 0x3F, 0x84, 0x01, 0x01, 0x85, 0x01, 0x20, 0x86, 0x01, 0x01, 0x08, 0x01, 0x01};

// Rebuilds UA with the value of parameter byId replaced and its length byte rewritten to match;
// other parameters are copied unchanged, and an id not in UA gives back UA as it was. It walks the
// parameters in strides of three, so it depends on every parameter in UA having a one-byte value.
// A two-byte abyValue makes the result one byte longer than UA.
Bytes WithUaParam(BYTE byId, Bytes abyValue)
{
    // Bytes 0 to 9 (address, control and the two device addresses) come before the parameters and
    // are kept as they are.
    Bytes aby(UA.begin(), UA.begin() + 10);
    for (size_t i = 10; i < UA.size(); i += 3) {
        // The id is written first in both branches; only the length and value differ.
        aby.push_back(UA[i]);
        if (UA[i] == byId) {
            aby.push_back(static_cast<BYTE>(abyValue.size()));
            AppendBytes(aby, abyValue);
        } else {
            AppendBytes(aby, Bytes{UA[i + 1], UA[i + 2]});
        }
    }
    return aby;
}

// Classifies a frame that the test expects to be a response. If it is not one, the check fails
// with the classifier's reason and a default Response is returned, so the later expectations still
// run and fail visibly instead of reading an empty optional.
Response AsResponse(const Bytes& abyFrame)
{
    std::string strProblem;
    const std::optional<Response> response = ClassifyResponse(abyFrame, strProblem);
    EXPECT_TRUE(response) << strProblem;
    return response.value_or(Response{});
}

} // namespace

// Each case checks two things. The first is the FCS of the bytes. The second is that running the
// CRC from FCS16_INITIAL over the bytes followed by their FCS, low byte first, ends at FCS16_GOOD,
// which is the test a receiver applies to a whole frame. The XID and RR sums are the ones that
// appear on the line in the framing test below (E8 5D and 02 82).
TEST(Fcs16, MatchesTheCrcCheckValueAndLeavesTheGoodResidue)
{
    struct Case { const char* pszName; Bytes aby; WORD wFcs; };
    const Case aCases[] = {
        {"the published check value of \"123456789\"", BytesOf("123456789"), 0x906E},
        {"nothing", {}, 0x0000},
        {"a discovery XID", {0xFF, 0x3F, 0x01, 0x2E, 0x1A, 0x5C, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00}, 0x5DE8},
        {"an RR", {0x55, 0x31}, 0x8202},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(Fcs16(c.aby), c.wFcs);
        Bytes aby = c.aby;
        // Low byte first, as on the line: 0x906E appends 6E, then 90.
        AppendBytes(aby, Bytes{static_cast<BYTE>(c.wFcs), static_cast<BYTE>(c.wFcs >> 8)});
        EXPECT_EQ(Fcs16Update(FCS16_INITIAL, aby), FCS16_GOOD);
    }
}

// SirWrap is expected to emit BOF 0xC0 once plus nExtraBofs more times, then the frame and its FCS
// low byte first with 0x7D escapes, then EOF 0xC1. An escape replaces a byte with 0x7D followed by
// the byte XOR 0x20, so C0, C1 and 7D become 7D E0, 7D E1 and 7D 5D. In the 0xA8 case the FCS
// bytes 41 C0 need the escape too.
TEST(IrlapFrames, PrimaryFramesAreByteExactOnTheLine)
{
    struct Case { const char* pszName; Bytes abyFrame; DWORD nExtraBofs; Bytes abyWire; };
    const Case aCases[] = {
        {"discovery XID, six slots, slot 0", XidCommand(APPLIANCE, 1, 0), 0,
         {0xC0, 0xFF, 0x3F, 0x01, 0x2E, 0x1A, 0x5C, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0xE8, 0x5D, 0xC1}},
        {"SNRM with the default parameters", SnrmCommand(APPLIANCE, STATION, CONNECTION, LinkParams{}), 0,
         {0xC0, 0xFF, 0x93, 0x2E, 0x1A, 0x5C, 0x03, 0x00, 0x00, 0x00, 0x01, 0x54, 0x01, 0x01, 0x3E, 0x82, 0x01, 0x01,
          0x83, 0x01, 0x3F, 0x84, 0x01, 0x01, 0x85, 0x01, 0x80, 0x86, 0x01, 0x01, 0x08, 0x01, 0x01, 0x17, 0x0D, 0xC1}},
        {"RR N(R)=1", RrCommand(CONNECTION, 1), 0, {0xC0, 0x55, 0x31, 0x02, 0x82, 0xC1}},
        {"RR with two extra BOFs", RrCommand(CONNECTION, 1), 2, {0xC0, 0xC0, 0xC0, 0x55, 0x31, 0x02, 0x82, 0xC1}},
        {"DISC", DiscCommand(CONNECTION), 0, {0xC0, 0x55, 0x53, 0x16, 0xC2, 0xC1}},
        {"I-frame whose information needs every escape", ICommand(CONNECTION, 1, 0, Bytes{0xC0, 0xC1, 0x7D, 0x41}), 0,
         {0xC0, 0x55, 0x30, 0x7D, 0xE0, 0x7D, 0xE1, 0x7D, 0x5D, 0x41, 0x16, 0x0F, 0xC1}},
        {"I-frame whose check sequence needs escaping", ICommand(CONNECTION, 0, 0, Bytes{0xA8}), 0,
         {0xC0, 0x55, 0x10, 0xA8, 0x41, 0x7D, 0xE0, 0xC1}},
        {"the station's UA, as a check of the wrapper", UA, 0,
         {0xC0, 0x54, 0x73, 0x00, 0x00, 0x00, 0x01, 0x2E, 0x1A, 0x5C, 0x03, 0x01, 0x01, 0x3E, 0x82, 0x01, 0x01, 0x83,
          0x01, 0x3F, 0x84, 0x01, 0x01, 0x85, 0x01, 0x20, 0x86, 0x01, 0x01, 0x08, 0x01, 0x01, 0x08, 0xEF, 0xC1}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Compared as hex strings so that a mismatch prints readable bytes.
        EXPECT_EQ(Hex(SirWrap(c.abyFrame, c.nExtraBofs), 100), Hex(c.abyWire, 100));
    }
}

// Every case runs twice on a fresh receiver: first the whole line in one Feed call, then one byte
// per call, so escape and partial-frame state must survive between calls. Reported frames have
// BOF, EOF and escapes removed and the two FCS bytes stripped, so 55 31 02 82 yields 55 31. Bytes
// before the first BOF, including a stray EOF, and repeated BOFs produce neither a frame nor an
// abort. A frame cut off by a BOF, or by an escape followed by EOF, counts one abort.
TEST(SirReceiver, FindsFramesAndTheirVerdictsWhereverTheBytesAreCut)
{
    struct Case {
        const char* pszName;
        Bytes abyLine;
        std::vector<std::pair<Bytes, bool>> aFrames;   // content and verdict
        DWORD nAborted;
    };
    const Case aCases[] = {
        {"one good frame after noise and extra BOFs", {0x12, 0xC1, 0xC0, 0xC0, 0x55, 0x31, 0x02, 0x82, 0xC1},
         {{{0x55, 0x31}, true}}, 0},
        {"escapes are undone, the check sequence's too",
         {0xC0, 0x55, 0x30, 0x7D, 0xE0, 0x7D, 0xE1, 0x7D, 0x5D, 0x41, 0x16, 0x0F, 0xC1},
         {{{0x55, 0x30, 0xC0, 0xC1, 0x7D, 0x41}, true}}, 0},
        {"one byte changed fails the check", {0xC0, 0x55, 0x33, 0x02, 0x82, 0xC1}, {{{0x55, 0x33}, false}}, 0},
        {"a frame shorter than address, control and check is bad", {0xC0, 0x55, 0xC1}, {{{0x55}, false}}, 0},
        {"escape then EOF aborts the frame", {0xC0, 0x55, 0x31, 0x7D, 0xC1}, {}, 1},
        {"a BOF inside a frame starts a new one", {0xC0, 0x55, 0x31, 0xC0, 0x55, 0x31, 0x02, 0x82, 0xC1},
         {{{0x55, 0x31}, true}}, 1},
        {"a BOF after an escape starts a new one", {0xC0, 0x55, 0x7D, 0xC0, 0x55, 0x31, 0x02, 0x82, 0xC1},
         {{{0x55, 0x31}, true}}, 1},
        {"two frames in a row", {0xC0, 0x55, 0x31, 0x02, 0x82, 0xC1, 0xC0, 0x55, 0x31, 0x02, 0x82, 0xC1},
         {{{0x55, 0x31}, true}, {{0x55, 0x31}, true}}, 0},
    };
    for (const Case& c : aCases) {
        for (const bool bByteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.pszName) + (bByteByByte ? ", fed byte by byte" : ""));
            // A new receiver for each pass keeps AbortedFrames from adding up over both passes.
            CSirReceiver receiver;
            std::vector<SirFrame> aFrames;
            if (bByteByByte)
                for (const BYTE by : c.abyLine)
                    receiver.Feed(Bytes{by}, aFrames);
            else
                receiver.Feed(c.abyLine, aFrames);
            // An ASSERT failure returns from the whole test and skips later cases, but it keeps
            // the indexing below within both vectors.
            ASSERT_EQ(aFrames.size(), c.aFrames.size());
            for (size_t i = 0; i < aFrames.size(); ++i) {
                EXPECT_EQ(Hex(aFrames[i].abyFrame), Hex(c.aFrames[i].first));
                EXPECT_EQ(aFrames[i].bGood, c.aFrames[i].second);
            }
            EXPECT_EQ(receiver.AbortedFrames(), c.nAborted);
        }
    }
}

// One byte more than CB_MAX_FRAME is fed inside a frame. The receiver must report no frame for it
// at all, not even a bad one, and must still find the valid RR after the following EOF and BOF.
// 0x11 needs no escape, so the byte count on the line equals the count in the frame.
TEST(SirReceiver, DropsAFrameThatOverflowsAndFindsTheNext)
{
    Bytes abyLine = {SIR_BOF};
    abyLine.insert(abyLine.end(), CSirReceiver::CB_MAX_FRAME + 1, 0x11);
    AppendBytes(abyLine, Bytes{0xC1, 0xC0, 0x55, 0x31, 0x02, 0x82, 0xC1});
    CSirReceiver receiver;
    std::vector<SirFrame> aFrames;
    receiver.Feed(abyLine, aFrames);
    ASSERT_EQ(aFrames.size(), 1u);
    EXPECT_EQ(Hex(aFrames[0].abyFrame), "55 31");
    EXPECT_TRUE(aFrames[0].bGood);
}

// nr and ns are expected from fixed bit positions of the control byte whatever the kind: N(R) in
// the top three bits, P/F as 0x10, and N(S) in bits 1 to 3. So UA's 0x73 gives nr 3 and DM's 0x1F
// gives ns 7, even though unnumbered frames carry no sequence numbers. For that reason ns is
// compared only for I-frames.
TEST(IrlapFrames, ClassifiesTheSecondarysResponses)
{
    struct Case { const char* pszName; Bytes abyFrame; EResponse eKind; bool bFinal; BYTE nr, ns; };
    const Case aCases[] = {
        {"I with N(S) 3, N(R) 5, final", {0x54, 0xB6, 0xAA}, EResponse::I, true, 5, 3},
        {"RR N(R) 2", {0x54, 0x51}, EResponse::Rr, true, 2, 0},
        {"RNR N(R) 7 without the final bit", {0x54, 0xE5}, EResponse::Rnr, false, 7, 0},
        {"REJ", {0x54, 0x19}, EResponse::Rej, true, 0, 0},
        {"SREJ", {0x54, 0x1D}, EResponse::Srej, true, 0, 0},
        {"UA", {0x54, 0x73}, EResponse::Ua, true, 3, 1},
        {"DM", {0x54, 0x1F}, EResponse::Dm, true, 0, 7},
        {"FRMR", {0x54, 0x97, 0x11, 0x00, 0x00}, EResponse::Frmr, true, 4, 3},
        {"XID response", {0xFE, 0xBF}, EResponse::Xid, true, 5, 7},
        {"an unnumbered frame nobody sends", {0x54, 0x33}, EResponse::Other, true, 1, 1},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const Response response = AsResponse(c.abyFrame);
        EXPECT_EQ(response.eKind, c.eKind);
        EXPECT_EQ(response.bFinal, c.bFinal);
        EXPECT_EQ(response.nr, c.nr);
        if (c.eKind == EResponse::I) {
            EXPECT_EQ(response.ns, c.ns);
        }
    }
    std::string strProblem;
    // 0x55 has the command bit set, so it is rejected even though it is a well-formed RR. A lone
    // address byte has no control byte to classify.
    EXPECT_FALSE(ClassifyResponse(Bytes{0x55, 0x31}, strProblem)) << "a command is no response";
    EXPECT_FALSE(ClassifyResponse(Bytes{0x54}, strProblem)) << "one byte is no frame";
}

// abyGood is a discovery answer: broadcast address and XID control, the format byte, the station's
// address, our address, the slot count byte, the slot, one more byte and the trailing 0x09. Each
// case overwrites one byte; the first writes 0xFE over itself and so leaves the frame as sent. The
// slot cases show that the slot must not exceed byLastSlot: slot 3 passes with 5 and fails with 2.
TEST(IrlapFrames, ChecksTheDiscoveryAnswer)
{
    const Bytes abyGood = {0xFE, 0xBF, 0x01, 0x00, 0x00, 0x00, 0x01, 0x2E, 0x1A, 0x5C, 0x03, 0x01, 0x00, 0x00, 0x09};
    struct Case { const char* pszName; size_t iByte; BYTE byValue; BYTE byLastSlot; bool bAccepted; };
    const Case aCases[] = {
        {"as the station sends it", 0, 0xFE, 0, true},
        {"in a later slot", 12, 0x03, 5, true},
        {"not to the broadcast address", 0, 0x54, 5, false},
        {"another format", 2, 0x02, 5, false},
        {"our address not echoed", 10, 0x04, 5, false},
        {"the slot count not echoed", 11, 0x02, 5, false},
        {"a slot not asked yet", 12, 0x03, 2, false},
        {"a broadcast station address", 3, 0xFF, 5, false},
        {"the trailing byte is not 0x09", 14, 0x00, 5, false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Bytes aby = abyGood;
        aby[c.iByte] = c.byValue;
        // A broadcast station address needs all four bytes, 3 to 6, set to 0xFF, not only the one
        // the case names.
        if (c.iByte == 3)
            aby[4] = aby[5] = aby[6] = 0xFF;
        std::string strProblem;
        std::string strClassify;
        // Classification must succeed even for the altered frames, so every rejection comes from
        // ReadXidAnswer. Its reason is kept apart in strProblem.
        const std::optional<Response> response = ClassifyResponse(aby, strClassify);
        ASSERT_TRUE(response);
        const std::optional<XidAnswer> answer = ReadXidAnswer(*response, APPLIANCE, 0x01, c.byLastSlot, strProblem);
        EXPECT_EQ(answer.has_value(), c.bAccepted) << strProblem;
        if (answer) {
            EXPECT_EQ(answer->dwStation, STATION);
        }
    }
    std::string strProblem;
    Bytes abyShort = abyGood;
    abyShort.pop_back();
    // The same answer without its trailing 0x09 must be rejected.
    EXPECT_FALSE(ReadXidAnswer(AsResponse(abyShort), APPLIANCE, 0x01, 5, strProblem));
}

// Each case reads the UA as the answer from STATION to APPLIANCE, then negotiates it against an
// offer whose rate bits run up to dwMaxRateOffered. The UA's 0x3E against an offer of 0x1E (57600)
// fails, and 0x01 against 0x3E shares no bit. The expected cbMaxInfo falls with the rate: 1024 at
// 38400 and above, 512 at 19200 and 256 at 9600. A data-size value, or the value byte at index 15,
// lowers it further. Index 11 is the first parameter's length and size-2 is the last one's.
TEST(IrlapFrames, NegotiatesFromTheUa)
{
    struct Case {
        const char* pszName;
        Bytes abyUa;
        DWORD dwMaxRateOffered;
        bool bAccepted;
        DWORD dwRate, cbMaxInfo;
    };
    const Case aCases[] = {
        {"the station's UA to the default SNRM", UA, 115200, true, 115200, 1024},
        {"38400 agreed", WithUaParam(PI_BAUD_RATE, {0x0E}), 115200, true, 38400, 1024},
        {"9600 only: the line carries 256 bytes in 500 ms", WithUaParam(PI_BAUD_RATE, {0x02}), 115200, true, 9600, 256},
        {"250 ms turnaround at 9600", [] { Bytes a = WithUaParam(PI_BAUD_RATE, {0x02}); a[15] = 0x02; return a; }(),
         115200, true, 9600, 64},
        {"data size 64 bounds it", WithUaParam(PI_DATA_SIZE, {0x01}), 115200, true, 115200, 64},
        {"a two-byte value is read by its first byte", WithUaParam(PI_BAUD_RATE, {0x06, 0x00}), 115200, true, 19200, 512},
        {"a rate that was not offered", UA, 57600, false, 0, 0},
        {"no common rate bit", WithUaParam(PI_BAUD_RATE, {0x01}), 115200, false, 0, 0},
        {"a link disconnect time that was not offered", WithUaParam(PI_LINK_DISCONNECT, {0x02}), 115200, false, 0, 0},
        {"a parameter missing", Bytes(UA.begin(), UA.end() - 3), 115200, false, 0, 0},
        {"a parameter running past the frame", [] { Bytes a = UA; a[a.size() - 2] = 0x02; return a; }(), 115200, false, 0, 0},
        {"a parameter of length 0", [] { Bytes a = UA; a[11] = 0x00; return a; }(), 115200, false, 0, 0},
        {"the addresses swapped", [] { Bytes a = UA; std::swap_ranges(a.begin() + 2, a.begin() + 6, a.begin() + 6); return a; }(),
         115200, false, 0, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        LinkParams offered;
        offered.byRates = RateBitsUpTo(c.dwMaxRateOffered);
        std::string strProblem;
        std::optional<Negotiated> negotiated;
        // A UA that ReadUaToSnrm rejects leaves negotiated empty, just as a failed Negotiate does;
        // in both cases strProblem says why.
        if (const std::optional<UaAnswer> ua = ReadUaToSnrm(AsResponse(c.abyUa), STATION, APPLIANCE, strProblem))
            negotiated = Negotiate(offered, *ua, strProblem);
        ASSERT_EQ(negotiated.has_value(), c.bAccepted) << strProblem;
        if (negotiated) {
            EXPECT_EQ(negotiated->dwRate, c.dwRate);
            EXPECT_EQ(negotiated->cbMaxInfo, c.cbMaxInfo);
            // Every accepted case expects a 10 ms minimum turnaround, whatever the rate.
            EXPECT_EQ(negotiated->msMinTurnaround, 10u);
        }
    }
}

// Each rate maps to its own bit plus every lower bit from 9600 up. 9600 is 0x02, and each step
// adds the next bit, up to 0x3E at 115200; 4800 gets no bits. RateOfHighestBit must invert the
// mapping for every non-zero result.
TEST(IrlapFrames, RateBitsFollowTheOfferedMaximum)
{
    const std::pair<DWORD, BYTE> aCases[] = {{9600, 0x02}, {19200, 0x06}, {38400, 0x0E}, {57600, 0x1E}, {115200, 0x3E}, {4800, 0x00}};
    for (const auto& [dwRate, byBits] : aCases) {
        EXPECT_EQ(RateBitsUpTo(dwRate), byBits) << dwRate;
        if (byBits) {
            EXPECT_EQ(RateOfHighestBit(byBits), dwRate);
        }
    }
}
