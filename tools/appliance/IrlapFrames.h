// The IrLAP frames of a primary station and the responses it reads, byte by byte.
//
// A frame is: address byte (connection address in bits 7-1, bit 0 set on commands from the
// primary), control byte, information. Device addresses travel as four bytes, most significant
// first. The primary always sets the poll bit (0x10): with a window of one frame it hands the line
// to the secondary after every command, and the secondary answers with the final bit set on the
// last frame of its answer.
#pragma once

#include "Bytes.h"

#include <optional>

namespace appliance {

constexpr BYTE IRLAP_BROADCAST_CONNECTION = 0x7F;
constexpr DWORD IRLAP_BROADCAST_DEVICE = 0xFFFFFFFF;
constexpr BYTE IRLAP_POLL_FINAL = 0x10;
constexpr BYTE IRLAP_XID_FORMAT_DISCOVERY = 0x01;
constexpr BYTE IRLAP_XID_LAST_SLOT = 0xFF;

// Control bytes without the poll/final bit.
constexpr BYTE IRLAP_XID = 0x2F;              // command
constexpr BYTE IRLAP_XID_RESPONSE = 0xAF;
constexpr BYTE IRLAP_SNRM = 0x83;
constexpr BYTE IRLAP_DISC = 0x43;
constexpr BYTE IRLAP_UA = 0x63;
constexpr BYTE IRLAP_DM = 0x0F;
constexpr BYTE IRLAP_FRMR = 0x87;
constexpr BYTE IRLAP_RR = 0x01;
constexpr BYTE IRLAP_NO_KIND = 0x8F;          // an unnumbered control byte that names no IrLAP frame

// Negotiation parameters: identifier, length 1, value.
constexpr BYTE PI_BAUD_RATE = 0x01;
constexpr BYTE PI_MAX_TURNAROUND = 0x82;
constexpr BYTE PI_DATA_SIZE = 0x83;
constexpr BYTE PI_WINDOW_SIZE = 0x84;
constexpr BYTE PI_ADDITIONAL_BOFS = 0x85;
constexpr BYTE PI_MIN_TURNAROUND = 0x86;
constexpr BYTE PI_LINK_DISCONNECT = 0x08;

// Rate bits: bit 1 9600, bit 2 19200, bit 3 38400, bit 4 57600, bit 5 115200.
BYTE RateBitsUpTo(DWORD dwMaxRate);            // 0 when the rate is none of those
DWORD RateOfHighestBit(BYTE byRateBits);       // 9600 when no known bit is set

struct LinkParams {
    BYTE byRates = 0x3E;            // 9600 to 115200
    BYTE byMaxTurnaround = 0x01;    // 500 ms
    BYTE byDataSize = 0x3F;         // 64 to 2048 bytes
    BYTE byWindowSize = 0x01;       // one frame
    BYTE byAdditionalBofs = 0x80;   // none
    BYTE byMinTurnaround = 0x01;    // 10 ms
    BYTE byLinkDisconnect = 0x01;   // 3 s
};

// Discovery XID command in slot bySlot (IRLAP_XID_LAST_SLOT ends the discovery); byFlags holds
// the slot count code in bits 0-1 (0 one, 1 six, 2 eight, 3 sixteen slots).
Bytes XidCommand(DWORD dwSource, BYTE byFlags, BYTE bySlot);
Bytes SnrmCommand(DWORD dwSource, DWORD dwDestination, BYTE byConnection, const LinkParams& params);
Bytes RrCommand(BYTE byConnection, BYTE nr);
Bytes ICommand(BYTE byConnection, BYTE nr, BYTE ns, std::span<const BYTE> abyInfo);
Bytes DiscCommand(BYTE byConnection);
// A command frame of no IrLAP kind, polling.
Bytes UnknownCommand(BYTE byConnection);

enum class EResponse { I, Rr, Rnr, Rej, Srej, Ua, Dm, Frmr, Xid, Other };

struct Response {
    EResponse eKind = EResponse::Other;
    BYTE byConnection = 0;
    bool bFinal = false;
    BYTE nr = 0;                   // I and supervisory frames
    BYTE ns = 0;                   // I frames
    Bytes abyFrame;                // the whole frame, address and control included
};

// Classifies a frame from the secondary; none, with a reason, when it is no response (command
// bit set) or shorter than an address and a control byte.
std::optional<Response> ClassifyResponse(std::span<const BYTE> abyFrame, std::string& out_strProblem);

// A discovery answer checked against the question: format 1, our address echoed, the flags and
// slot of one of our XIDs, version 0 and the trailing 0x09.
struct XidAnswer {
    DWORD dwStation = 0;
    BYTE bySlot = 0;
};
std::optional<XidAnswer> ReadXidAnswer(const Response& response, DWORD dwAppliance, BYTE byFlags,
                                       BYTE byLastSlotSent, std::string& out_strProblem);

// The secondary's parameters from its UA to our SNRM, the addresses checked.
struct UaAnswer {
    LinkParams params;
    DWORD nParamsSeen = 0;          // bit per parameter of LinkParams, in declaration order
};
std::optional<UaAnswer> ReadUaToSnrm(const Response& response, DWORD dwStation, DWORD dwAppliance,
                                     std::string& out_strProblem);

// What the link becomes: the rate both offered, and how much information the secondary takes in
// one I-frame (its data size, bounded by what the line carries in its maximum turnaround time).
// The largest information field a station may send in one I-frame to a peer that asked for this
// maximum turnaround time and data size, at this rate.
DWORD MaxInformation(BYTE byMaxTurnaround, BYTE byDataSize, DWORD dwRate);

struct Negotiated {
    DWORD dwRate = 9600;
    DWORD cbMaxInfo = 64;
    DWORD msMinTurnaround = 0;
};
std::optional<Negotiated> Negotiate(const LinkParams& offered, const UaAnswer& answer, std::string& out_strProblem);

} // namespace appliance
