/*
 * Builds the client's OBEX request packets and takes the server's answers apart. Builders start
 * with zero length bytes, and Sealed writes the final size into bytes 1 and 2, so it must run
 * after the last header is appended. ObexPutPackets splits one object over as many PUT packets as
 * its size needs. ParseObexResponse walks an answer's headers in the form each id's high bits
 * choose, and reports the first thing that does not hold through out_strProblem.
 */
#include "ObexPackets.h"

#include <stdexcept>

namespace appliance {
namespace {

constexpr size_t CB_HEADER_PREFIX = 3;   // id and 16-bit length

void AppendSequence(Bytes& aby, BYTE byId, std::span<const BYTE> abyValue)
{
    aby.push_back(byId);
    // The header length counts the id and the length field too: a 4-byte value gives 7.
    Append16(aby, static_cast<WORD>(CB_HEADER_PREFIX + abyValue.size()));
    AppendBytes(aby, abyValue);
}

// Writes the packet's length into bytes 1 and 2.
Bytes Sealed(Bytes aby)
{
    aby[1] = static_cast<BYTE>(aby.size() >> 8);
    aby[2] = static_cast<BYTE>(aby.size());
    return aby;
}

} // namespace

Bytes ObexText(std::string_view sv)
{
    Bytes aby;
    // Each character becomes one big-endian unit with a zero high byte: "ab" gives 00 61 00 62 00
    // 00.
    for (const char ch : sv)
        Append16(aby, static_cast<BYTE>(ch));
    Append16(aby, 0);
    return aby;
}

Bytes ObexType(std::string_view sv)
{
    Bytes aby = BytesOf(sv);
    aby.push_back(0);
    return aby;
}

Bytes ObexConnect(WORD wMaxPacket, std::span<const BYTE> abyName)
{
    // Opcode, two length bytes left at zero for Sealed, the version, flags 0, then the largest
    // packet as 16 bits at bytes 5 and 6.
    Bytes aby = {OBEX_CONNECT, 0, 0, OBEX_VERSION, 0x00};
    Append16(aby, wMaxPacket);
    AppendSequence(aby, HI_NAME, abyName);
    return Sealed(std::move(aby));
}

Bytes ObexDisconnect()
{
    return {OBEX_DISCONNECT, 0x00, 0x03};
}

Bytes ObexAbort()
{
    return {OBEX_ABORT, 0x00, 0x03};
}

std::vector<Bytes> ObexPutPackets(std::span<const BYTE> abyType, std::span<const BYTE> abyObject,
                                  DWORD cbMaxPacket, DWORD cbFirstData)
{
    // Bytes ahead of the data in the first packet: opcode and length (3), the Type header (3 plus
    // the type), the four-byte Length header (5) and the Body prefix (3). The Type "image/tiff"
    // with its zero byte is 11 bytes, which makes 25 and leaves 230 data bytes in a 255-byte
    // packet; later packets need only 6, leaving 249.
    const size_t cbFirstHeaders = 3 + CB_HEADER_PREFIX + abyType.size() + 5 + CB_HEADER_PREFIX;
    const size_t cbLaterHeaders = 3 + CB_HEADER_PREFIX;
    // The upper bound keeps the packet length, and with it each header length, within the 16-bit
    // fields.
    if (cbMaxPacket <= cbFirstHeaders || cbMaxPacket > 0xFFFF)
        throw std::invalid_argument("an OBEX packet size of " + std::to_string(cbMaxPacket) + " cannot carry a PUT");
    std::vector<Bytes> aPackets;
    size_t iData = 0;
    // A do-while, so an empty object still yields one final packet with the Type, a Length of 0
    // and an empty End-of-Body.
    do {
        const bool bFirst = aPackets.empty();
        size_t cbData = cbMaxPacket - (bFirst ? cbFirstHeaders : cbLaterHeaders);
        if (bFirst && cbFirstData && cbFirstData < cbData)
            cbData = cbFirstData;
        if (cbData > abyObject.size() - iData)
            cbData = abyObject.size() - iData;
        const bool bFinal = iData + cbData == abyObject.size();
        Bytes aby = {bFinal ? OBEX_PUT_FINAL : OBEX_PUT, 0, 0};
        if (bFirst) {
            AppendSequence(aby, HI_TYPE, abyType);
            aby.push_back(HI_LENGTH);
            Append32(aby, static_cast<DWORD>(abyObject.size()));
        }
        AppendSequence(aby, bFinal ? HI_END_OF_BODY : HI_BODY, abyObject.subspan(iData, cbData));
        aPackets.push_back(Sealed(std::move(aby)));
        iData += cbData;
    } while (iData < abyObject.size());
    return aPackets;
}

const ObexHeader* ObexResponse::Find(BYTE byId) const
{
    for (const ObexHeader& header : aHeaders)
        if (header.byId == byId)
            return &header;
    return nullptr;
}

size_t ObexDeclaredLength(std::span<const BYTE> abyPacket)
{
    return abyPacket.size() < 3 ? 0 : Read16(abyPacket, 1);
}

std::optional<ObexResponse> ParseObexResponse(std::span<const BYTE> abyPacket, bool bConnect,
                                              std::string& out_strProblem)
{
    auto fail = [&](std::string str) -> std::optional<ObexResponse> {
        out_strProblem = "answer " + Hex(abyPacket) + ": " + str;
        return std::nullopt;
    };
    const size_t cbFixed = bConnect ? 7 : 3;
    if (abyPacket.size() < cbFixed)
        return fail("shorter than " + std::to_string(cbFixed) + " bytes");
    // The answer must be exactly as long as it declares, so a length field under 3 passed on by
    // the client fails here.
    if (ObexDeclaredLength(abyPacket) != abyPacket.size())
        return fail("its length field says " + std::to_string(ObexDeclaredLength(abyPacket)));
    ObexResponse response;
    response.byCode = abyPacket[0];
    if ((response.byCode & 0x80) == 0)
        return fail("the final bit of the response code is clear");
    if (bConnect) {
        response.byVersion = abyPacket[3];
        response.byFlags = abyPacket[4];
        response.wMaxPacket = Read16(abyPacket, 5);
    }
    size_t i = cbFixed;
    while (i < abyPacket.size()) {
        ObexHeader header;
        header.byId = abyPacket[i];
        const size_t cbLeft = abyPacket.size() - i;
        size_t cbHeader = 0;
        // The id's two high bits pick the form: 0 and 1 carry their own 16-bit length, 2 one byte
        // after the id, 3 four bytes.
        switch (header.byId >> 6) {
        case 0:
        case 1:
            if (cbLeft < CB_HEADER_PREFIX)
                return fail("a header cut short");
            cbHeader = Read16(abyPacket, i + 1);
            // A length under 3 cannot cover the id and its length field and would leave i where it
            // is; one past cbLeft would read beyond the packet.
            if (cbHeader < CB_HEADER_PREFIX || cbHeader > cbLeft)
                return fail("a header length of " + std::to_string(cbHeader));
            header.abyValue.assign(abyPacket.begin() + static_cast<std::ptrdiff_t>(i + CB_HEADER_PREFIX),
                                   abyPacket.begin() + static_cast<std::ptrdiff_t>(i + cbHeader));
            break;
        case 2:
            cbHeader = 2;
            if (cbLeft < cbHeader)
                return fail("a one-byte header cut short");
            header.dwValue = abyPacket[i + 1];
            break;
        default:
            cbHeader = 5;
            if (cbLeft < cbHeader)
                return fail("a four-byte header cut short");
            header.dwValue = Read32(abyPacket, i + 1);
            break;
        }
        response.aHeaders.push_back(std::move(header));
        i += cbHeader;
    }
    return response;
}

} // namespace appliance
