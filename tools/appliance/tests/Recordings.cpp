/*
 * Builds the byte-exact recording of one upload and shapes it for the two replay modes.
 * RecordedUpload lists request and answer pairs of OBEX packets. StreamSteps turns each pair into
 * one stream step. LinkSteps puts IrLAP discovery, connection and disconnection around the same
 * pairs, cuts each request into I-frames, and tracks both sides' sequence numbers modulo 8.
 */
#include "Recordings.h"

#include <algorithm>

namespace appliance {

const Bytes XID_ANSWER = H("FE BF 01 00 00 00 01 2E 1A 5C 03 01 00 00 09");
const Bytes SNRM_FRAME =
    H("FF 93 2E 1A 5C 03 00 00 00 01 54 01 01 3E 82 01 01 83 01 3F 84 01 01 85 01 80 86 01 01 08 01 01");
const Bytes UA_FRAME =
    H("54 73 00 00 00 01 2E 1A 5C 03 01 01 3E 82 01 01 83 01 3F 84 01 01 85 01 20 86 01 01 08 01 01");

Bytes XidFrame(BYTE bySlot)
{
    return H("FF 3F 01 2E 1A 5C 03 FF FF FF FF 01") + Bytes{bySlot, 0x00};
}

// Four leading bytes and then 0x10 to 0x33, 36 more, make the 40 bytes that the Length headers
// announce (0x28).
Bytes RecordedPage()
{
    Bytes aby = H("49 49 2A 00");
    for (BYTE by = 0x10; by < 0x34; ++by)
        aby.push_back(by);
    return aby;
}

std::vector<Exchange> RecordedUpload()
{
    const Bytes abyHeaderType = BytesOf("Vellora") + H("00");
    const Bytes abyPageType = BytesOf("image/tiff") + H("00");
    const Bytes abyPage = RecordedPage();
    // Packet prefix 3, Length header 5 (value 2) and an End-of-Body prefix of 3 whose length 5
    // counts the two-byte upload response appended to it: 3 + 5 + 3 + 2 = 13 = 0x0D.
    const Bytes abyObjectAnswer2 = H("A0 00 0D C3 00 00 00 02 49 00 05");
    // The page PUT of 48 bytes is 3 + 14 + 5 + 3 + 23 page bytes, answered Continue (0x90). The
    // final PUT carries the other 17 in 3 + 3 + 17 = 23 = 0x17 bytes.
    return {
        {H("80 00 16 10 00 04 00 01 00 0F 00 4B 00 65 00 73 00 74 00 61 00 00"),
         H("A0 00 24 10 00 04 04 01 00 0D 00 4B 00 65 00 73 00 74 00 61 4A 00 10") + BytesOf("PC Vellora SW")},
        {H("82 00 26 42 00 0B") + abyHeaderType +
             H("C3 00 00 00 10 49 00 13 00 01 00 01 00 00 00 00 00 00 00 28 00 01 00 01"),
         H("A0 00 13 C3 00 00 00 08 49 00 0B 80 01 00 01 00 00 00 05")},
        {H("82 00 20 42 00 0B") + abyHeaderType + H("C3 00 00 00 0A 49 00 0D 00 02 00 01 00 00 00 28 00 01"),
         abyObjectAnswer2 + H("80 02")},
        {H("82 00 30 42 00 0B") + abyHeaderType +
             H("C3 00 00 00 1A 49 00 1D 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 28 00 00 00 01 00 01"),
         abyObjectAnswer2 + H("80 03")},
        {H("02 00 30 42 00 0E") + abyPageType + H("C3 00 00 00 28 48 00 1A") + Bytes(abyPage.begin(), abyPage.begin() + 23),
         H("90 00 03")},
        {H("82 00 17 49 00 14") + Bytes(abyPage.begin() + 23, abyPage.end()), abyObjectAnswer2 + H("80 03")},
        {H("81 00 03"), H("A0 00 03")},
    };
}

Exchange RecordedHalfPagePut()
{
    const Bytes abyPage = RecordedPage();
    // 3 + 14 + 5 + 3 + 20 = 45 = 0x2D, and no final bit.
    return {H("02 00 2D 42 00 0E") + BytesOf("image/tiff") + H("00 C3 00 00 00 28 48 00 17") +
                Bytes(abyPage.begin(), abyPage.begin() + 20),
            H("90 00 03")};
}

std::vector<ReplayStep> StreamSteps(const std::vector<Exchange>& aExchanges)
{
    std::vector<ReplayStep> aSteps;
    for (const Exchange& exchange : aExchanges)
        aSteps.push_back({exchange.abyRequest, exchange.abyAnswer});
    return aSteps;
}

std::vector<ReplayStep> LinkSteps(const std::vector<Exchange>& aExchanges, size_t cbBlock, bool bAnswerOnPoll)
{
    std::vector<ReplayStep> aSteps;
    // Only slot 0 gets an answer; an empty reply sends nothing.
    for (BYTE bySlot = 0; bySlot < 6; ++bySlot)
        aSteps.push_back({XidFrame(bySlot), bySlot == 0 ? XID_ANSWER : Bytes{}, false, 9600});
    aSteps.push_back({XidFrame(0xFF), {}});
    aSteps.push_back({SNRM_FRAME, UA_FRAME, false, 9600});
    // The first RR from the appliance, which the station answers with its own RR, must already
    // come at 115200 bit/s.
    aSteps.push_back({H("55 11"), H("54 11"), false, 115200});
    BYTE vs = 0;   // the appliance's sequence numbers
    BYTE vr = 0;
    auto rr = [](BYTE byAddress, BYTE nr) { return Bytes{byAddress, static_cast<BYTE>(nr << 5 | 0x11)}; };
    for (const Exchange& exchange : aExchanges) {
        for (size_t i = 0; i < exchange.abyRequest.size(); i += cbBlock) {
            const size_t cb = std::min(cbBlock, exchange.abyRequest.size() - i);
            const bool bLast = i + cb == exchange.abyRequest.size();
            // In the control byte of an appliance I-frame, N(R) sits in bits 5 to 7, the poll bit
            // is 0x10, and N(S) sits in bits 1 to 3.
            const Bytes abyFrame = Bytes{0x55, static_cast<BYTE>(vr << 5 | 0x10 | vs << 1)} +
                                   Bytes(exchange.abyRequest.begin() + static_cast<std::ptrdiff_t>(i),
                                         exchange.abyRequest.begin() + static_cast<std::ptrdiff_t>(i + cb));
            // vs advances before the answer is built, so the station's RR or I-frame carries N(R)
            // = vs and acknowledges this frame. For example, the first frame has control 0x10, and
            // the station answers 0x30 or RR 0x31.
            vs = (vs + 1) & 7;
            const Bytes abyAnswer = Bytes{0x54, static_cast<BYTE>(vs << 5 | 0x10 | vr << 1)} + exchange.abyAnswer;
            if (!bLast) {
                aSteps.push_back({abyFrame, rr(0x54, vs)});
            } else if (bAnswerOnPoll) {
                aSteps.push_back({abyFrame, rr(0x54, vs)});
                aSteps.push_back({rr(0x55, vr), abyAnswer});
            } else {
                aSteps.push_back({abyFrame, abyAnswer});
            }
        }
        // The station sends exactly one I-frame per exchange, so vr moves once per exchange, not
        // once per block.
        vr = (vr + 1) & 7;
    }
    aSteps.push_back({rr(0x55, vr), rr(0x54, vs)});
    // DISC and its UA still run at 115200 bit/s.
    aSteps.push_back({H("55 53"), H("54 73 00 00 00 01 2E 1A 5C 03"), false, 115200});
    return aSteps;
}

} // namespace appliance
