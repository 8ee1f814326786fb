#include "transport/irlap/IrlapFrame.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

// U-frame control bytes without the poll/final bit.
constexpr BYTE CTL_UI = 0x03;
constexpr BYTE CTL_DM = 0x0F;
constexpr BYTE CTL_XID_COMMAND = 0x2F;
constexpr BYTE CTL_DISC = 0x43;
constexpr BYTE CTL_UA = 0x63;
constexpr BYTE CTL_SNRM = 0x83;
constexpr BYTE CTL_FRMR = 0x87;
constexpr BYTE CTL_XID_RESPONSE = 0xAF;
constexpr BYTE CTL_TEST = 0xE3;
// S-frame control bytes the station sends, without N(R) and the final bit.
constexpr BYTE CTL_RR = 0x01;
constexpr BYTE CTL_RNR = 0x05;

// The address byte of everything the station sends: its connection address, C/R 0.
constexpr BYTE ResponseAddress(BYTE in_byConn) { return static_cast<BYTE>(in_byConn << 1); }
constexpr BYTE BROADCAST_RESPONSE = ResponseAddress(IRLAP_BROADCAST_CONN);

// Negotiation parameter identifiers.
constexpr BYTE PI_BAUD = 0x01;
constexpr BYTE PI_MAX_TURNAROUND = 0x82;
constexpr BYTE PI_DATA_SIZE = 0x83;
constexpr BYTE PI_WINDOW = 0x84;
constexpr BYTE PI_ADDITIONAL_BOFS = 0x85;
constexpr BYTE PI_MIN_TURNAROUND = 0x86;
constexpr BYTE PI_LINK_DISCONNECT = 0x08;

constexpr std::array<DWORD, 5> BAUDS = {9600, 19200, 38400, 57600, 115200};

// The largest I-frame information field by maximum turnaround index (rows) and line-rate index.
constexpr DWORD MAX_INFO[7][5] = {
    {256, 512, 1024, 1024, 1024},
    {64, 256, 512, 1024, 1024},
    {64, 64, 256, 512, 1024},
    {64, 64, 64, 256, 512},
    {64, 64, 64, 64, 256},
    {64, 64, 64, 64, 64},
    {64, 64, 64, 64, 64},
};

// Retry limit by the highest bit of the link disconnect time (bit 0 3 s ... bit 7 40 s): with a
// watchdog of one second, about the disconnect time in seconds.
constexpr UINT N2_BY_BIT[8] = {3, 8, 12, 16, 20, 25, 30, 40};

// The highest set bit, -1 for none.
int HighestBit(BYTE in_by) { return std::bit_width(in_by) - 1; }

void Put32(std::vector<BYTE>& out_frame, DWORD in_dw)
{
    out_frame.insert(out_frame.end(), {static_cast<BYTE>(in_dw >> 24), static_cast<BYTE>(in_dw >> 16),
                                       static_cast<BYTE>(in_dw >> 8), static_cast<BYTE>(in_dw)});
}

// First value bytes of the parameters the station uses; the IrLAP default where one is missing:
// 9600 baud, 500 ms maximum turnaround, 64-byte data size, 3 s link disconnect time.
struct SnrmParameters {
    BYTE byRate = IRLAP_RATE_BIT_9600;
    BYTE byMaxTurnaround = 0x01;
    BYTE byDataSize = 0x01;
    BYTE byDisconnect = 0x01;
};

// {identifier, length, value...} triples from offset 11 on. A triple whose value runs past the
// frame ends the walk; one of length 0 carries no value and is passed over.
SnrmParameters ReadSnrmParameters(std::span<const BYTE> in_snrm)
{
    SnrmParameters params;
    size_t i = IRLAP_SNRM_SIZE;
    while (in_snrm.size() >= i + 2) {
        const BYTE byId = in_snrm[i];
        const size_t cbValue = in_snrm[i + 1];
        if (cbValue > in_snrm.size() - i - 2)
            break;
        if (cbValue > 0) {
            const BYTE byValue = in_snrm[i + 2];
            switch (byId) {
            case PI_BAUD: params.byRate = byValue; break;
            case PI_MAX_TURNAROUND: params.byMaxTurnaround = byValue; break;
            case PI_DATA_SIZE: params.byDataSize = byValue; break;
            case PI_LINK_DISCONNECT: params.byDisconnect = byValue; break;
            case PI_WINDOW:            // the station always offers a window of one frame,
            case PI_ADDITIONAL_BOFS:   // sends one extra BOF
            case PI_MIN_TURNAROUND:    // and answers without waiting: on a cable none is needed
            default: break;
            }
        }
        i += 2 + cbValue;
    }
    return params;
}

} // namespace

EIrlapEvent IrlapFrameClassify(std::span<const BYTE> in_frame) noexcept
{
    if (in_frame.size() < 2)
        return EIrlapEvent::None;
    const BYTE byControl = in_frame[1];
    if ((in_frame[0] & IRLAP_CR) == 0) {
        if ((byControl & 0x01) == 0)
            return EIrlapEvent::IResponse;
        if ((byControl & 0x03) == 0x01)
            return EIrlapEvent::SResponse;
        if ((byControl & ~IRLAP_PF) == CTL_DM)
            return EIrlapEvent::DmResponse;
        return EIrlapEvent::None;
    }
    if ((byControl & 0x01) == 0)
        return EIrlapEvent::ICommand;
    if ((byControl & 0x03) == 0x01) {
        // Bits 3-2 of an S-frame: 0 RR, 1 RNR, 2 REJ, 3 SREJ.
        constexpr EIrlapEvent S_COMMANDS[4] = {EIrlapEvent::RrCommand, EIrlapEvent::RnrCommand,
                                               EIrlapEvent::RejCommand, EIrlapEvent::SrejCommand};
        return S_COMMANDS[(byControl >> 2) & 0x03];
    }
    switch (byControl & ~IRLAP_PF) {
    case CTL_UI:
        return EIrlapEvent::UiCommand;
    case CTL_XID_COMMAND: {
        const bool bFits = in_frame.size() > 2 &&
                           (in_frame[2] != IRLAP_XID_DISCOVERY || in_frame.size() >= IRLAP_XID_SIZE);
        return bFits ? EIrlapEvent::Xid : EIrlapEvent::None;
    }
    case CTL_DISC:
        return EIrlapEvent::Disc;
    case CTL_SNRM:
        return in_frame.size() >= IRLAP_SNRM_SIZE ? EIrlapEvent::Snrm : EIrlapEvent::None;
    case CTL_TEST: {
        const bool bFits = IrlapFrameAddress(in_frame) != IRLAP_BROADCAST_CONN ||
                           in_frame.size() >= IRLAP_BROADCAST_TEST_SIZE;
        return bFits ? EIrlapEvent::Test : EIrlapEvent::None;
    }
    default:
        return EIrlapEvent::UnknownCommand;
    }
}

DWORD IrlapFrameRead32(std::span<const BYTE> in_frame, size_t in_iOffset) noexcept
{
    return DWORD{in_frame[in_iOffset]} << 24 | DWORD{in_frame[in_iOffset + 1]} << 16 |
           DWORD{in_frame[in_iOffset + 2]} << 8 | in_frame[in_iOffset + 3];
}

void IrlapBuildXidResponse(std::vector<BYTE>& out_frame, DWORD in_dwAppliance, BYTE in_byFlags, BYTE in_bySlot)
{
    out_frame.assign({BROADCAST_RESPONSE, CTL_XID_RESPONSE, IRLAP_XID_DISCOVERY});
    Put32(out_frame, IRLAP_OWN_DEVICE);
    Put32(out_frame, in_dwAppliance);
    // Version 0, then the station's discovery information byte.
    out_frame.insert(out_frame.end(), {in_byFlags, in_bySlot, 0x00, 0x09});
}

void IrlapBuildUaToSnrm(std::vector<BYTE>& out_frame, BYTE in_byConn, DWORD in_dwAppliance, BYTE in_byRateBits,
                        BYTE in_byDisconnectBits)
{
    IrlapBuildUaToDisc(out_frame, in_byConn, in_dwAppliance);
    // Maximum turnaround 500 ms, data sizes 64 to 2048 bytes, a window of one frame,
    // additional BOFs 0x20, minimum turnaround 10 ms.
    out_frame.insert(out_frame.end(), {PI_BAUD, 0x01, in_byRateBits,
                                       PI_MAX_TURNAROUND, 0x01, 0x01,
                                       PI_DATA_SIZE, 0x01, 0x3F,
                                       PI_WINDOW, 0x01, 0x01,
                                       PI_ADDITIONAL_BOFS, 0x01, 0x20,
                                       PI_MIN_TURNAROUND, 0x01, 0x01,
                                       PI_LINK_DISCONNECT, 0x01, in_byDisconnectBits});
}

void IrlapBuildUaToDisc(std::vector<BYTE>& out_frame, BYTE in_byConn, DWORD in_dwAppliance)
{
    out_frame.assign({ResponseAddress(in_byConn), CTL_UA});
    Put32(out_frame, IRLAP_OWN_DEVICE);
    Put32(out_frame, in_dwAppliance);
}

void IrlapBuildDm(std::vector<BYTE>& out_frame, BYTE in_byConn)
{
    out_frame.assign({ResponseAddress(in_byConn), CTL_DM});
}

void IrlapBuildRr(std::vector<BYTE>& out_frame, BYTE in_byConn, BYTE in_byVr)
{
    out_frame.assign({ResponseAddress(in_byConn), static_cast<BYTE>(in_byVr << 5 | CTL_RR)});
}

void IrlapBuildRnr(std::vector<BYTE>& out_frame, BYTE in_byConn, BYTE in_byVr)
{
    out_frame.assign({ResponseAddress(in_byConn), static_cast<BYTE>(in_byVr << 5 | CTL_RNR)});
}

void IrlapBuildFrmr(std::vector<BYTE>& out_frame, BYTE in_byConn, BYTE in_byRejected, BYTE in_byVs, BYTE in_byVr)
{
    out_frame.assign({ResponseAddress(in_byConn), CTL_FRMR, in_byRejected,
                      static_cast<BYTE>(in_byVs << 1 | in_byVr << 5), 0x00});
}

void IrlapBuildTestToBroadcast(std::vector<BYTE>& out_frame, std::span<const BYTE> in_test, DWORD in_cbPacket)
{
    out_frame.assign({BROADCAST_RESPONSE, CTL_TEST});
    Put32(out_frame, IRLAP_OWN_DEVICE);
    out_frame.insert(out_frame.end(), in_test.begin() + 2, in_test.begin() + 6);
    const std::span<const BYTE> info = in_test.subspan(IRLAP_BROADCAST_TEST_SIZE);
    if (out_frame.size() + info.size() + 2 <= in_cbPacket)
        out_frame.insert(out_frame.end(), info.begin(), info.end());
}

void IrlapBuildTestToAddressed(std::vector<BYTE>& out_frame, BYTE in_byConn, std::span<const BYTE> in_test,
                               DWORD in_cbMaxInfo)
{
    out_frame.assign({ResponseAddress(in_byConn), CTL_TEST});
    const std::span<const BYTE> info = in_test.subspan(2);
    if (info.size() <= in_cbMaxInfo)
        out_frame.insert(out_frame.end(), info.begin(), info.end());
}

void IrlapSetIHeader(std::vector<BYTE>& inout_frame, BYTE in_byConn, BYTE in_byVr, BYTE in_byVs)
{
    inout_frame[0] = ResponseAddress(in_byConn);
    inout_frame[1] = static_cast<BYTE>(in_byVr << 5 | in_byVs << 1);
}

IrlapNegotiation IrlapNegotiate(std::span<const BYTE> in_snrm, BYTE in_byOwnRateBits) noexcept
{
    const SnrmParameters params = ReadSnrmParameters(in_snrm);
    IrlapNegotiation result;
    // 9600 is a rate every IrLAP station has: with no rate in common the link stays at it, and
    // the UA says so rather than offering no rate at all.
    result.byRateBits = in_byOwnRateBits & params.byRate;
    if (result.byRateBits == 0)
        result.byRateBits = IRLAP_RATE_BIT_9600;
    result.uRateIndex = static_cast<UINT>(std::clamp(HighestBit(result.byRateBits) - 1, 0, 4));
    result.dwBaud = BAUDS[result.uRateIndex];
    result.uTurnaroundIndex = static_cast<UINT>(std::clamp(HighestBit(params.byMaxTurnaround), 0, 6));
    result.cbApplianceData = 64u << std::clamp(HighestBit(params.byDataSize), 0, 6);
    result.cbMaxInfo = std::min(MAX_INFO[result.uTurnaroundIndex][result.uRateIndex], result.cbApplianceData);
    result.byDisconnectBits = params.byDisconnect;
    result.uN2 = N2_BY_BIT[std::max(HighestBit(params.byDisconnect), 0)];
    return result;
}

bool IrlapOwnRateBits(DWORD in_dwBaud, BYTE* out_pbyBits) noexcept
{
    const auto it = std::find(BAUDS.begin(), BAUDS.end(), in_dwBaud);
    if (it == BAUDS.end())
        return false;
    // Every rate from 9600 up to the one asked for.
    *out_pbyBits = static_cast<BYTE>((0x04 << (it - BAUDS.begin())) - IRLAP_RATE_BIT_9600);
    return true;
}

DWORD IrlapRateOfOwnBits(BYTE in_byBits) noexcept
{
    if (in_byBits > 31)
        return 115200;
    if (in_byBits & 0x10)
        return 57600;
    if (in_byBits & 0x08)
        return 38400;
    if (in_byBits & 0x04)
        return 19200;
    return IRLAP_BAUD_9600;
}
