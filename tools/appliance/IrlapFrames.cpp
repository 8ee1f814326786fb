/*
 * Builds the IrLAP command frames the appliance sends as primary station, each starting with the
 * address byte, and reads the station's responses. ClassifyResponse decodes the address and
 * control bytes into a Response; ReadXidAnswer and ReadUaToSnrm then check a discovery answer and
 * the answer to SNRM field by field. Negotiate combines the parameters offered in SNRM with those
 * the UA returned to find the rate, the largest information field and the minimum turnaround.
 * Every reader returns nullopt and fills out_strProblem when it refuses a frame.
 */
#include "IrlapFrames.h"

#include <array>

namespace appliance {
namespace {

// Index i belongs to rate bit i + 1, so bit 0 stands for no rate and the mask 0x3E covers the five
// rate bits.
constexpr std::array<DWORD, 5> RATES = {9600, 19200, 38400, 57600, 115200};   // rate bits 1 to 5

// Largest information field the line carries within a maximum turnaround time, window of one
// frame: rows by the turnaround's highest bit (500, 250, 100, 50, 25 ms, then shorter), columns
// by the rate.
constexpr DWORD LINE_CAPACITY[6][5] = {
    {256, 512, 1024, 1024, 1024},
    {64, 256, 512, 1024, 1024},
    {64, 64, 256, 512, 1024},
    {64, 64, 64, 256, 512},
    {64, 64, 64, 64, 256},
    {64, 64, 64, 64, 64},
};

// The connection address fills the upper seven bits; the low bit is set for a command and clear
// for a response.
BYTE Address(BYTE byConnection, bool bCommand)
{
    return static_cast<BYTE>(byConnection << 1 | (bCommand ? 1 : 0));
}

// Both bit searches return -1 for a zero byte, which their callers map to a default.
int HighestBit(BYTE by)
{
    for (int iBit = 7; iBit >= 0; --iBit)
        if (by & (1u << iBit))
            return iBit;
    return -1;
}

int LowestBit(BYTE by)
{
    for (int iBit = 0; iBit < 8; ++iBit)
        if (by & (1u << iBit))
            return iBit;
    return -1;
}

std::optional<Response> Refuse(std::string& out_strProblem, std::string strProblem)
{
    out_strProblem = std::move(strProblem);
    return std::nullopt;
}

} // namespace

// Sets every rate bit from 9600 up to dwMaxRate: 38400 gives bits 1 to 3, 0x0E. A rate not in the
// list gives 0, which the command line refuses.
BYTE RateBitsUpTo(DWORD dwMaxRate)
{
    BYTE byBits = 0;
    for (size_t i = 0; i < RATES.size(); ++i) {
        byBits |= static_cast<BYTE>(1u << (i + 1));
        if (RATES[i] == dwMaxRate)
            return byBits;
    }
    return 0;
}

// Takes the highest of the five rate bits; when none is set, 9600. Example: 0x0E has bit 3
// highest, giving RATES[2], 38400.
DWORD RateOfHighestBit(BYTE byRateBits)
{
    const int iBit = HighestBit(byRateBits & 0x3E);
    return iBit < 1 ? RATES[0] : RATES[iBit - 1];
}

Bytes XidCommand(DWORD dwSource, BYTE byFlags, BYTE bySlot)
{
    Bytes aby = {Address(IRLAP_BROADCAST_CONNECTION, true), IRLAP_XID | IRLAP_POLL_FINAL,
                 IRLAP_XID_FORMAT_DISCOVERY};
    Append32(aby, dwSource);
    Append32(aby, IRLAP_BROADCAST_DEVICE);
    aby.push_back(byFlags);
    aby.push_back(bySlot);
    aby.push_back(0x00);   // version
    return aby;
}

Bytes SnrmCommand(DWORD dwSource, DWORD dwDestination, BYTE byConnection, const LinkParams& params)
{
    Bytes aby = {Address(IRLAP_BROADCAST_CONNECTION, true), IRLAP_SNRM | IRLAP_POLL_FINAL};
    Append32(aby, dwSource);
    Append32(aby, dwDestination);
    aby.push_back(static_cast<BYTE>(byConnection << 1));
    const std::pair<BYTE, BYTE> aParams[] = {
        {PI_BAUD_RATE, params.byRates},           {PI_MAX_TURNAROUND, params.byMaxTurnaround},
        {PI_DATA_SIZE, params.byDataSize},        {PI_WINDOW_SIZE, params.byWindowSize},
        {PI_ADDITIONAL_BOFS, params.byAdditionalBofs}, {PI_MIN_TURNAROUND, params.byMinTurnaround},
        {PI_LINK_DISCONNECT, params.byLinkDisconnect},
    };
    // Each parameter goes out as its identifier, a length of 1 and the one value byte.
    for (const auto& [byId, byValue] : aParams)
        AppendBytes(aby, Bytes{byId, 0x01, byValue});
    return aby;
}

Bytes RrCommand(BYTE byConnection, BYTE nr)
{
    // N(R) modulo 8 fills the top three bits, with the poll bit set.
    return {Address(byConnection, true), static_cast<BYTE>((nr & 7) << 5 | IRLAP_POLL_FINAL | IRLAP_RR)};
}

Bytes ICommand(BYTE byConnection, BYTE nr, BYTE ns, std::span<const BYTE> abyInfo)
{
    Bytes aby = {Address(byConnection, true),
                 static_cast<BYTE>((nr & 7) << 5 | IRLAP_POLL_FINAL | (ns & 7) << 1)};
    AppendBytes(aby, abyInfo);
    return aby;
}

Bytes DiscCommand(BYTE byConnection)
{
    return {Address(byConnection, true), IRLAP_DISC | IRLAP_POLL_FINAL};
}

Bytes UnknownCommand(BYTE byConnection)
{
    return {Address(byConnection, true), IRLAP_NO_KIND | IRLAP_POLL_FINAL};
}

std::optional<Response> ClassifyResponse(std::span<const BYTE> abyFrame, std::string& out_strProblem)
{
    if (abyFrame.size() < 2)
        return Refuse(out_strProblem, "a frame of " + std::to_string(abyFrame.size()) + " bytes");
    // A response must have the low address bit clear; a set bit marks a command.
    if (abyFrame[0] & 1)
        return Refuse(out_strProblem, "a command frame (address byte " + Hex(abyFrame[0]) + ")");
    Response response;
    response.byConnection = abyFrame[0] >> 1;
    const BYTE c = abyFrame[1];
    response.bFinal = (c & IRLAP_POLL_FINAL) != 0;
    response.nr = c >> 5;
    response.ns = (c >> 1) & 7;
    response.abyFrame.assign(abyFrame.begin(), abyFrame.end());
    // Bit 0 clear is an I-frame; low bits 01 are supervisory, their kind in bits 2 and 3; any
    // other frame is unnumbered, compared with the poll/final bit removed.
    if ((c & 1) == 0) {
        response.eKind = EResponse::I;
    } else if ((c & 3) == 1) {
        constexpr EResponse aeSupervisory[] = {EResponse::Rr, EResponse::Rnr, EResponse::Rej, EResponse::Srej};
        // Example: control 0x09 has low bits 01 and (0x09 >> 2) & 3 = 2, giving Rej.
        response.eKind = aeSupervisory[(c >> 2) & 3];
    } else {
        switch (c & ~IRLAP_POLL_FINAL) {
        case IRLAP_UA: response.eKind = EResponse::Ua; break;
        case IRLAP_DM: response.eKind = EResponse::Dm; break;
        case IRLAP_FRMR: response.eKind = EResponse::Frmr; break;
        case IRLAP_XID_RESPONSE: response.eKind = EResponse::Xid; break;
        default: response.eKind = EResponse::Other; break;
        }
    }
    return response;
}

std::optional<XidAnswer> ReadXidAnswer(const Response& response, DWORD dwAppliance, BYTE byFlags,
                                       BYTE byLastSlotSent, std::string& out_strProblem)
{
    const Bytes& aby = response.abyFrame;
    auto fail = [&](std::string str) -> std::optional<XidAnswer> {
        out_strProblem = "XID answer " + Hex(aby) + ": " + str;
        return std::nullopt;
    };
    if (response.eKind != EResponse::Xid)
        return fail("not an XID response");
    if (response.byConnection != IRLAP_BROADCAST_CONNECTION)
        return fail("not sent to the broadcast connection address");
    // Address, control, format, the two 4-byte addresses, flags, slot and the two closing bytes
    // make 15.
    if (aby.size() != 15)
        return fail("15 bytes expected");
    if (aby[2] != IRLAP_XID_FORMAT_DISCOVERY)
        return fail("format is not discovery");
    XidAnswer answer;
    answer.dwStation = Read32(aby, 3);
    if (answer.dwStation == 0 || answer.dwStation == IRLAP_BROADCAST_DEVICE)
        return fail("the station's address is not a device address");
    if (Read32(aby, 7) != dwAppliance)
        return fail("our address is not echoed");
    if (aby[11] != byFlags)
        return fail("the discovery flags are not echoed");
    answer.bySlot = aby[12];
    // A slot above the last slot announced answers one not yet asked.
    if (answer.bySlot > byLastSlotSent)
        return fail("answers a slot not yet asked");
    if (aby[13] != 0x00 || aby[14] != 0x09)
        return fail("version 0 and 0x09 expected at the end");
    return answer;
}

std::optional<UaAnswer> ReadUaToSnrm(const Response& response, DWORD dwStation, DWORD dwAppliance,
                                     std::string& out_strProblem)
{
    const Bytes& aby = response.abyFrame;
    auto fail = [&](std::string str) -> std::optional<UaAnswer> {
        out_strProblem = "UA " + Hex(aby) + ": " + str;
        return std::nullopt;
    };
    if (response.eKind != EResponse::Ua)
        return fail("not a UA");
    // The parameters start after the address, control and two 4-byte addresses, at byte 10.
    if (aby.size() < 10)
        return fail("shorter than its two addresses");
    if (Read32(aby, 2) != dwStation || Read32(aby, 6) != dwAppliance)
        return fail("the addresses are not the station's and ours");
    UaAnswer answer;
    BYTE* const apbyParams[] = {
        &answer.params.byRates,          &answer.params.byMaxTurnaround, &answer.params.byDataSize,
        &answer.params.byWindowSize,     &answer.params.byAdditionalBofs, &answer.params.byMinTurnaround,
        &answer.params.byLinkDisconnect,
    };
    constexpr BYTE abyIds[] = {PI_BAUD_RATE,       PI_MAX_TURNAROUND, PI_DATA_SIZE,      PI_WINDOW_SIZE,
                               PI_ADDITIONAL_BOFS, PI_MIN_TURNAROUND, PI_LINK_DISCONNECT};
    size_t i = 10;
    // Each parameter is read as identifier, length and value; only its first value byte is stored,
    // unknown identifiers are skipped and a repeated one overwrites the earlier value.
    while (i < aby.size()) {
        if (aby.size() - i < 2)
            return fail("a parameter cut short");
        const BYTE byId = aby[i];
        const size_t cbValue = aby[i + 1];
        // A zero length, or one running past the frame's end, is refused before any byte of the
        // value is read.
        if (cbValue == 0 || cbValue > aby.size() - i - 2)
            return fail("parameter " + Hex(byId) + " has a bad length");
        for (size_t iParam = 0; iParam < std::size(abyIds); ++iParam) {
            if (abyIds[iParam] == byId) {
                *apbyParams[iParam] = aby[i + 2];
                answer.nParamsSeen |= 1u << iParam;
            }
        }
        i += 2 + cbValue;
    }
    // Each of the seven known identifiers sets its own bit, so all must have appeared: 0x7F.
    if (answer.nParamsSeen != (1u << std::size(abyIds)) - 1)
        return fail("a negotiation parameter is missing");
    return answer;
}

// Picks the first listed rate not below dwRate, capped at 115200, and returns the smaller of the
// table's line capacity and the data size. Example: turnaround 0x01 (row 0) at 115200 gives 1024;
// data size 0x3F, highest bit 5, gives 64 << 5 = 2048; the result is 1024.
DWORD MaxInformation(BYTE byMaxTurnaround, BYTE byDataSize, DWORD dwRate)
{
    size_t iRate = 0;
    while (iRate + 1 < RATES.size() && RATES[iRate] < dwRate)
        ++iRate;
    const int iTurnaround = HighestBit(byMaxTurnaround);
    // A turnaround with no bit set uses row 0, and one whose highest bit is above 5 uses row 5.
    const DWORD cbLine = LINE_CAPACITY[iTurnaround < 0 ? 0 : iTurnaround < 5 ? iTurnaround : 5][iRate];
    const int iDataSize = HighestBit(byDataSize);
    // The data size's highest bit caps at 6, so the size is at most 64 << 6 = 4096.
    const DWORD cbDataSize = 64u << (iDataSize < 0 ? 0 : iDataSize < 6 ? iDataSize : 6);
    return cbLine < cbDataSize ? cbLine : cbDataSize;
}

std::optional<Negotiated> Negotiate(const LinkParams& offered, const UaAnswer& answer, std::string& out_strProblem)
{
    const LinkParams& station = answer.params;
    auto fail = [&](const char* psz) -> std::optional<Negotiated> {
        out_strProblem = psz;
        return std::nullopt;
    };
    // The UA must choose at least one of the five rates and none that was not offered.
    if ((station.byRates & 0x3E) == 0 || (station.byRates & ~offered.byRates))
        return fail("the UA's rates are not a choice among those offered");
    // The link disconnect bits must share at least one bit with the offer and have none outside
    // it.
    if ((station.byLinkDisconnect & offered.byLinkDisconnect) == 0 || (station.byLinkDisconnect & ~offered.byLinkDisconnect))
        return fail("the UA's link disconnect time is not among those offered");
    // The window size must have its low bit set.
    if (station.byDataSize == 0 || station.byMaxTurnaround == 0 || (station.byWindowSize & 1) == 0)
        return fail("the UA's data size, turnaround or window cannot be used");
    Negotiated negotiated;
    negotiated.dwRate = RateOfHighestBit(station.byRates);
    negotiated.cbMaxInfo = MaxInformation(station.byMaxTurnaround, station.byDataSize, negotiated.dwRate);
    constexpr DWORD amsMinTurnaround[] = {10, 5, 1};
    const int iMin = LowestBit(station.byMinTurnaround);
    // The lowest set bit 0, 1 or 2 gives 10, 5 or 1 ms; any other, or none, gives 0. Example: 0x06
    // has bit 1 lowest, giving 5 ms.
    negotiated.msMinTurnaround = iMin >= 0 && iMin < 3 ? amsMinTurnaround[iMin] : 0;
    return negotiated;
}

} // namespace appliance
