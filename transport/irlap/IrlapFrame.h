// The IrLAP frames of the serial transport's secondary station: what a received frame is (its
// station event), the fields the station reads from discovery, connection and test commands, the
// frames it sends, and the negotiation of the connection parameters from the appliance's SNRM.
//
// A frame here is what travels between the SIR wrapping and the station: address byte, control
// byte, information field; no flags, no escapes, no FCS. Received frames come from anyone on the
// cable: the classifier refuses a frame too short for the fields its event makes the station read,
// and the parameter walk stays inside the frame, so that every later read is in bounds.
//
// Frame layout (offsets in bytes):
//   0  address: bits 7-1 connection address (0x7F broadcast), bit 0 C/R (1 command, 0 response)
//   1  control: bit 0 = 0 I-frame (N(S) bits 3-1, N(R) bits 7-5); bits 1-0 = 01 S-frame (N(R)
//      bits 7-5); else U-frame; bit 4 poll (commands) or final (responses)
//   2  information field
// Device addresses are 32-bit values carried most significant byte first.
#pragma once

#include <orv/platform/Types.h>

#include <span>
#include <vector>

constexpr BYTE IRLAP_CR = 0x01;              // address byte: a command
constexpr BYTE IRLAP_PF = 0x10;              // control byte: poll or final
constexpr BYTE IRLAP_BROADCAST_CONN = 0x7F;  // connection address while disconnected
constexpr DWORD IRLAP_OWN_DEVICE = 1;
constexpr DWORD IRLAP_BROADCAST_DEVICE = 0xFFFFFFFF;

// Fixed fields the station reads, and so the shortest frame of each kind it takes:
constexpr DWORD IRLAP_XID_SIZE = 13;             // discovery XID: format 2, source 3-6,
                                                 // destination 7-10, flags 11, slot 12
constexpr DWORD IRLAP_SNRM_SIZE = 11;            // source 2-5, destination 6-9, connection
                                                 // address 10; parameters from 11 on
constexpr DWORD IRLAP_BROADCAST_TEST_SIZE = 10;  // source 2-5, destination 6-9
constexpr BYTE IRLAP_XID_DISCOVERY = 1;          // the format of a discovery XID
constexpr BYTE IRLAP_XID_FINAL_SLOT = 0xFF;      // the slot number that ends a discovery

// Line rates: the bit of each in a rate parameter, and their index.
constexpr BYTE IRLAP_RATE_BITS_ALL = 0x3E;       // 9600 to 115200
constexpr BYTE IRLAP_RATE_BIT_9600 = 0x02;
constexpr DWORD IRLAP_BAUD_9600 = 9600;

// The station's events; frame events come from IrlapFrameClassify, the others from its timers
// and from its own actions.
enum class EIrlapEvent {
    None = 0,               // not an event: the frame is dropped
    UnknownCommand = 1,
    IResponse = 2,
    SResponse = 3,
    Connect = 5,            // internal: an accepted SNRM
    DmResponse = 6,
    Snrm = 7,
    Xid = 9,
    Test = 10,
    Disc = 11,
    ICommand = 12,
    RrCommand = 13,
    RnrCommand = 14,
    UiCommand = 16,
    RejCommand = 17,
    SrejCommand = 18,
    Watchdog = 19,          // timer id 4
    ConfirmTimer = 20,      // timer id 2: no command after the UA
    DiscoveryTimer = 21,    // timer id 3: the discovery did not end
    SendData = 24,          // internal
    LocalBusy = 25,         // internal: no host-read slot left
    LocalBusyEnded = 26,    // internal
};

// The event of a received frame, or None when the station drops it: shorter than address and
// control, a response that is not I, S or DM, a discovery XID, an SNRM or a broadcast TEST too
// short for its fields.
EIrlapEvent IrlapFrameClassify(std::span<const BYTE> in_frame) noexcept;

inline BYTE IrlapFrameAddress(std::span<const BYTE> in_frame) noexcept { return in_frame[0] >> 1; }
inline bool IrlapFramePoll(std::span<const BYTE> in_frame) noexcept { return (in_frame[1] & IRLAP_PF) != 0; }
inline BYTE IrlapFrameNr(std::span<const BYTE> in_frame) noexcept { return in_frame[1] >> 5; }
inline BYTE IrlapFrameNs(std::span<const BYTE> in_frame) noexcept { return (in_frame[1] >> 1) & 7; }
// A device address at the offset; the caller has checked the frame's length.
DWORD IrlapFrameRead32(std::span<const BYTE> in_frame, size_t in_iOffset) noexcept;

// Frames the station sends. Each replaces the contents of out_frame; a is the connection address.
// The final bit is left to the wrapper, which sets it on the last frame of a transmission.
void IrlapBuildXidResponse(std::vector<BYTE>& out_frame, DWORD in_dwAppliance, BYTE in_byFlags, BYTE in_bySlot);
void IrlapBuildUaToSnrm(std::vector<BYTE>& out_frame, BYTE in_byConn, DWORD in_dwAppliance, BYTE in_byRateBits,
                        BYTE in_byDisconnectBits);
void IrlapBuildUaToDisc(std::vector<BYTE>& out_frame, BYTE in_byConn, DWORD in_dwAppliance);
void IrlapBuildDm(std::vector<BYTE>& out_frame, BYTE in_byConn);
void IrlapBuildRr(std::vector<BYTE>& out_frame, BYTE in_byConn, BYTE in_byVr);
void IrlapBuildRnr(std::vector<BYTE>& out_frame, BYTE in_byConn, BYTE in_byVr);
void IrlapBuildFrmr(std::vector<BYTE>& out_frame, BYTE in_byConn, BYTE in_byRejected, BYTE in_byVs, BYTE in_byVr);
// Answer to a broadcast TEST (at least IRLAP_BROADCAST_TEST_SIZE bytes): own and tester's
// addresses, then the TEST's bytes from offset 10 when the answer and its FCS fit cbPacket.
void IrlapBuildTestToBroadcast(std::vector<BYTE>& out_frame, std::span<const BYTE> in_test, DWORD in_cbPacket);
// Answer to a TEST sent to the connection address: its bytes from offset 2 when they are no
// longer than the maximum information size.
void IrlapBuildTestToAddressed(std::vector<BYTE>& out_frame, BYTE in_byConn, std::span<const BYTE> in_test,
                               DWORD in_cbMaxInfo);
// Writes address and control of an I-frame whose first two bytes are kept free for them.
void IrlapSetIHeader(std::vector<BYTE>& inout_frame, BYTE in_byConn, BYTE in_byVr, BYTE in_byVs);

// The connection parameters of an SNRM and what the station makes of them.
struct IrlapNegotiation {
    BYTE byRateBits = IRLAP_RATE_BIT_9600;   // rates both sides offer, answered in the UA
    UINT uRateIndex = 0;                     // 0 9600, 1 19200, 2 38400, 3 57600, 4 115200
    DWORD dwBaud = IRLAP_BAUD_9600;          // the line rate of that index
    UINT uTurnaroundIndex = 0;               // 0 500 ms ... 6 the shortest times
    DWORD cbApplianceData = 64;              // the largest information field the appliance takes
    DWORD cbMaxInfo = 64;                    // the largest block the station sends in one I-frame
    BYTE byDisconnectBits = 0x01;            // the appliance's link disconnect time, echoed
    UINT uN2 = 3;                            // watchdog expiries before the link is given up
};

// Walks the parameters of an SNRM (from offset 11, inside the frame) and negotiates with the
// station's own rate bits. A parameter the SNRM does not carry takes the IrLAP default.
IrlapNegotiation IrlapNegotiate(std::span<const BYTE> in_snrm, BYTE in_byOwnRateBits) noexcept;

// The own rate bits that offer the rates up to in_dwBaud; false for a rate IrLAP over SIR lacks.
bool IrlapOwnRateBits(DWORD in_dwBaud, BYTE* out_pbyBits) noexcept;
// The highest rate the own rate bits offer, bits per second.
DWORD IrlapRateOfOwnBits(BYTE in_byBits) noexcept;
