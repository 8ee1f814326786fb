/*
 * Runs the secondary station of an IrLAP link. ReceiveFrame filters a frame by length and address,
 * classifies it and hands it to Dispatch, which runs the current state's handler and then every
 * internal event that handler queued. Handlers build answers into control slots or into the single
 * host data packet and list them in m_apOutbound, in the order they are to go out; OutboundSent
 * frees them all and hands back any line-rate change once they have left. One timer at a time runs
 * against m_link's clock: GetTimerWait says how long to wait, and CheckTimer dispatches an expiry.
 * On the host side, Write queues one block and a ring of READ_SLOTS slots holds received blocks
 * until ReleaseReadBlock.
 */
#include "transport/irlap/IrlapStation.h"

#include "common/LogClient.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace {

// Sequence numbers are three bits; negative values wrap too: Mod8(0 - 1) is 7, since -1 & 7 is 7.
BYTE Mod8(int i) { return static_cast<BYTE>(i & 7); }

bool IsOwnOrBroadcast(DWORD in_dwDevice)
{
    return in_dwDevice == IRLAP_OWN_DEVICE || in_dwDevice == IRLAP_BROADCAST_DEVICE;
}

// Events that a received frame carries (the classifier makes no 4, 8 or 15).
bool IsFrameEvent(EIrlapEvent in_eEvent)
{
    const int i = static_cast<int>(in_eEvent);
    // Connect lies inside 1..18 but is queued internally, so it is excluded; timer and internal
    // events are 19 and up.
    return i >= 1 && i <= 18 && in_eEvent != EIrlapEvent::Connect;
}

// The name a state's warnings carry; the transmit state logs none.
const char* StateLogName(EIrlapState in_eState)
{
    switch (in_eState) {
    case EIrlapState::Ndm: return "NdmState";
    case EIrlapState::NdmReply: return "NDM_REPLY_STATE";
    case EIrlapState::NdmConn: return "NDM_CONN_STATE";
    case EIrlapState::NrmRecv: return "NRM_S_RECV_STATE";
    case EIrlapState::NrmBusyWait: return "NRM_S_BUSY_WAIT_STATE";
    case EIrlapState::NrmBusy: return "NRM_S_BUSY_STATE";
    case EIrlapState::NrmXmit: break;
    }
    return nullptr;
}

} // namespace

// m_cbMaxInfo starts at cbPacket - 4 and is narrowed at each connection by the negotiated size;
// for instance, a cbPacket of 1028 gives 1024.
CIrlapStation::CIrlapStation(IIrlapLink& in_link, std::string in_strLogName, const IrlapStationConfig& in_config)
    : m_link(in_link),
      m_strLogName(std::move(in_strLogName)),
      m_config(in_config),
      m_cbMaxFrame(in_config.cbReceive - 2),
      // Room for the address, control and FCS bytes around the block.
      m_cbMaxInfo(in_config.cbPacket - 4)
{
    // Keeps the unsigned subtractions from wrapping: cbReceive > 4 leaves m_cbMaxFrame - 2, the
    // read-block reserve, at least 1.
    assert(in_config.cbPacket > 64 && in_config.cbReceive > 4);
    // Capacity is reserved once: frames up to cbPacket bytes, and read blocks (a frame minus
    // address and control), are then built without reallocating.
    for (std::vector<BYTE>& vbyFrame : m_avbyControl)
        vbyFrame.reserve(m_config.cbPacket);
    m_vbyData.reserve(m_config.cbPacket);
    for (std::vector<BYTE>& vbyBlock : m_avbyRead)
        vbyBlock.reserve(m_cbMaxFrame - 2);
}

bool CIrlapStation::IsConnected() const
{
    // Any NRM state counts as connected; only the three NDM states are disconnected.
    return m_eState != EIrlapState::Ndm && m_eState != EIrlapState::NdmReply && m_eState != EIrlapState::NdmConn;
}

// ---- Link engine -------------------------------------------------------------------------------

EIrlapReceive CIrlapStation::ReceiveFrame(std::span<const BYTE> in_frame)
{
    // Rejected before any byte is read: shorter than address and control, or longer than
    // m_cbMaxFrame.
    if (in_frame.size() < 2 || in_frame.size() > m_cbMaxFrame)
        return EIrlapReceive::Dropped;
    const BYTE byAddress = IrlapFrameAddress(in_frame);
    // The own connection address always passes; broadcast passes only while disconnected. While
    // disconnected, m_byConn is itself the broadcast address (LinkReset). Connected on 0x12, a
    // frame to 0x7F is BadAddress.
    if (byAddress != m_byConn && (byAddress != IRLAP_BROADCAST_CONN || IsConnected()))
        return EIrlapReceive::BadAddress;
    // Any frame to this station counts as a sign of life for the watchdog, even one the classifier
    // then drops.
    m_nRetries = 0;
    const EIrlapEvent eEvent = IrlapFrameClassify(in_frame);
    if (eEvent == EIrlapEvent::None)
        return EIrlapReceive::Dropped;
    Dispatch(eEvent, in_frame);
    return EIrlapReceive::Dispatched;
}

DWORD CIrlapStation::GetTimerWait()
{
    if (m_eTimer == ETimer::None)
        return INFINITE;
    const ULONGLONG qwNow = m_link.GetTime();
    if (qwNow >= m_qwDeadline)
        return 0;
    // Clamped below INFINITE so that a far deadline is never read as no timer at all.
    return static_cast<DWORD>(std::min<ULONGLONG>(m_qwDeadline - qwNow, INFINITE - 1));
}

void CIrlapStation::CheckTimer()
{
    if (m_eTimer == ETimer::None || m_link.GetTime() < m_qwDeadline)
        return;
    // The timer is cleared before dispatch, so a handler that starts a timer keeps it, and
    // Dispatch can restart the watchdog when none is left.
    const ETimer eExpired = std::exchange(m_eTimer, ETimer::None);
    switch (eExpired) {
    case ETimer::Confirm: Dispatch(EIrlapEvent::ConfirmTimer, {}); break;
    case ETimer::Discovery: Dispatch(EIrlapEvent::DiscoveryTimer, {}); break;
    // Watchdog is the only other timer that can be set here.
    default: Dispatch(EIrlapEvent::Watchdog, {}); break;
    }
}

DWORD CIrlapStation::OutboundSent()
{
    ClearOutbound();
    // Called once the listed frames have left: frees every control slot and the list, and returns
    // the rate to switch to, or 0, clearing it.
    return std::exchange(m_dwRateChange, 0);
}

// ---- Host side ---------------------------------------------------------------------------------

EIrlapWrite CIrlapStation::Write(std::span<const BYTE> in_block)
{
    // Size is checked first, so an oversized block is reported as TooLarge even while the packet
    // is busy.
    if (in_block.size() > m_cbMaxInfo)
        return EIrlapWrite::TooLarge;
    if (m_eData != EDataPacket::Free)
        return EIrlapWrite::InUse;
    // Two leading bytes stay free for address and control, filled by IrlapSetIHeader when the
    // block goes out.
    m_vbyData.assign(2, 0);
    m_vbyData.insert(m_vbyData.end(), in_block.begin(), in_block.end());
    m_eData = EDataPacket::Waiting;
    return EIrlapWrite::Queued;
}

const std::vector<BYTE>* CIrlapStation::GetReadBlock() const
{
    // Null when nothing is waiting; the block stays in its slot until ReleaseReadBlock.
    return m_nRead > 0 ? &m_avbyRead[m_iReadFirst] : nullptr;
}

void CIrlapStation::ReleaseReadBlock()
{
    if (m_nRead == 0)
        return;
    m_iReadFirst = (m_iReadFirst + 1) % READ_SLOTS;
    --m_nRead;
    // A freed slot ends local busy; the busy-wait state sees this at the appliance's next poll and
    // leaves busy through LocalBusyEnded.
    m_bLocalBusy = false;
}

BOOL CIrlapStation::SetMaxBaudRate(DWORD in_dwBaud)
{
    // IrlapOwnRateBits writes only on success, so a refused rate leaves the old rate bits; the new
    // ones take effect at the next SNRM negotiation.
    if (!IrlapOwnRateBits(in_dwBaud, &m_byOwnRateBits)) {
        LogErrorDev("%s--SerTlap1SetMaxBaudRate - Invalid Baud Rate = %lu - Failed", m_strLogName.c_str(),
                    static_cast<unsigned long>(in_dwBaud));
        return FALSE;
    }
    return TRUE;
}

// ---- Dispatch ----------------------------------------------------------------------------------

// One received frame or timer expiry, then every internal event its handling queued, in order.
void CIrlapStation::Dispatch(EIrlapEvent in_eEvent, std::span<const BYTE> in_frame)
{
    RunState(in_eEvent, in_frame);
    while (m_nInternal > 0) {
        const EIrlapEvent eNext = m_aeInternal[0];
        // FIFO: the rest shift down one place. QueueEvent allows at most two per dispatch.
        std::copy(m_aeInternal.begin() + 1, m_aeInternal.begin() + m_nInternal, m_aeInternal.begin());
        --m_nInternal;
        RunState(eNext, eNext == EIrlapEvent::Connect ? m_snrm : std::span<const BYTE>{});
    }
    // m_snrm serves only the Connect queued in this dispatch; cleared so that no view of this
    // frame outlives the call.
    m_snrm = {};
    // Rows that only stop the confirmation timer would leave a connected station without any
    // timer: an appliance falling silent then could never end the link.
    if (IsConnected() && m_eTimer == ETimer::None)
        RestartWatchdog();
}

void CIrlapStation::RunState(EIrlapEvent in_eEvent, std::span<const BYTE> in_frame)
{
    switch (m_eState) {
    case EIrlapState::Ndm: NdmState(in_eEvent, in_frame); break;
    case EIrlapState::NdmReply: NDM_REPLY_STATE(in_eEvent, in_frame); break;
    case EIrlapState::NdmConn: NDM_CONN_STATE(in_eEvent, in_frame); break;
    case EIrlapState::NrmRecv: NRM_S_RECV_STATE(in_eEvent, in_frame); break;
    case EIrlapState::NrmXmit: NRM_S_XMIT_STATE(in_eEvent, in_frame); break;
    case EIrlapState::NrmBusyWait: NRM_S_BUSY_WAIT_STATE(in_eEvent, in_frame); break;
    case EIrlapState::NrmBusy: NRM_S_BUSY_STATE(in_eEvent, in_frame); break;
    }
}

void CIrlapStation::QueueEvent(EIrlapEvent in_eEvent)
{
    assert(m_nInternal < m_aeInternal.size());   // one dispatch queues at most two
    m_aeInternal[m_nInternal++] = in_eEvent;
}

// An event the state has no row for. A frame of a known kind is dropped quietly; an unknown
// command frame, or a timer or internal event the state does not expect, is logged and dropped:
// neither ends the link session. Returns whether the event is a frame, which the state then
// answers as IrLAP says.
bool CIrlapStation::Unhandled(EIrlapEvent in_eEvent)
{
    // Examples: a Test in NrmRecv returns true quietly and the state answers with FRMR;
    // UnknownCommand logs twice and returns true; a Watchdog in Ndm logs once and returns false.
    const bool bFrame = IsFrameEvent(in_eEvent);
    if (bFrame && in_eEvent != EIrlapEvent::UnknownCommand)
        return true;
    LogWarningDev("%s--rec_packet_event - Unknown Event = %i", m_strLogName.c_str(), static_cast<int>(in_eEvent));
    if (!bFrame)
        return false;
    if (const char* const pszState = StateLogName(m_eState))
        LogWarningDev("%s--%s - Warning: returning rp with inappropriate event", m_strLogName.c_str(), pszState);
    return true;
}

// ---- Disconnected states -----------------------------------------------------------------------

void CIrlapStation::NdmState(EIrlapEvent in_eEvent, std::span<const BYTE> in_frame)
{
    switch (in_eEvent) {
    case EIrlapEvent::Snrm:
        NdmSnrm(in_frame);
        break;
    case EIrlapEvent::Xid:
        NdmXid(in_frame);
        break;
    case EIrlapEvent::Test:
        // Only broadcast frames reach Ndm, and the classifier passes a broadcast TEST only with 10
        // bytes or more, so destination bytes 6-9 are in bounds.
        if (IrlapFramePoll(in_frame) && IsOwnOrBroadcast(IrlapFrameRead32(in_frame, 6))) {
            if (std::vector<BYTE>* pFrame = NewControlFrame())
                IrlapBuildTestToBroadcast(*pFrame, in_frame, m_config.cbPacket);
        }
        break;
    default:
        // A polled frame without a row is answered with DM; an unpolled one gets nothing.
        if (Unhandled(in_eEvent) && IrlapFramePoll(in_frame))
            SendDm();
        break;
    }
}

void CIrlapStation::NdmSnrm(std::span<const BYTE> in_frame)
{
    // Only a polled SNRM to this device or to broadcast is taken; destination at 6-9, source at
    // 2-5, connection address in bits 7-1 of byte 10.
    if (!IrlapFramePoll(in_frame) || !IsOwnOrBroadcast(IrlapFrameRead32(in_frame, 6)))
        return;
    const BYTE byConn = in_frame[10] >> 1;
    // Neither broadcast nor 0 can serve as a connection address: the SNRM goes unanswered and the
    // link state is reset.
    if (byConn == IRLAP_BROADCAST_CONN || byConn == 0) {
        LinkReset();
        return;
    }
    m_dwAppliance = IrlapFrameRead32(in_frame, 2);
    m_byConn = byConn;
    // The negotiation runs from NdmConn on the queued Connect, in this same dispatch, over the
    // kept view of the SNRM.
    m_snrm = in_frame;
    QueueEvent(EIrlapEvent::Connect);
    m_eState = EIrlapState::NdmConn;
}

void CIrlapStation::NdmXid(std::span<const BYTE> in_frame)
{
    // The classifier takes a non-discovery XID with just 3 bytes, so only byte 2 is read before
    // the format check.
    if (in_frame[2] != IRLAP_XID_DISCOVERY) {
        if (IrlapFramePoll(in_frame))
            SendDm();
        return;
    }
    const DWORD dwSource = IrlapFrameRead32(in_frame, 3);
    const BYTE byFlags = in_frame[11];
    const BYTE bySlot = in_frame[12];
    // Refused: source 0 or broadcast, a destination that is not ours, flag bits 3-7 set, or the
    // slot that ends discovery.
    if (dwSource == 0 || dwSource == IRLAP_BROADCAST_DEVICE || !IsOwnOrBroadcast(IrlapFrameRead32(in_frame, 7)) ||
        (byFlags & 0xF8) != 0 || bySlot == IRLAP_XID_FINAL_SLOT)
        return;
    // Answered in slot 0, else in the next slot seen.
    m_bDiscoveryAnswered = bySlot == 0;
    if (m_bDiscoveryAnswered)
        SendXidResponse(in_frame);
    // If the final slot never comes, the discovery timer brings the station back to Ndm.
    StartTimer(ETimer::Discovery);
    m_eState = EIrlapState::NdmReply;
}

void CIrlapStation::NDM_REPLY_STATE(EIrlapEvent in_eEvent, std::span<const BYTE> in_frame)
{
    switch (in_eEvent) {
    case EIrlapEvent::UnknownCommand:
        break;
    case EIrlapEvent::Xid:
        // The format check comes first: only discovery XIDs are known to reach byte 12.
        if (in_frame[2] != IRLAP_XID_DISCOVERY || !IsOwnOrBroadcast(IrlapFrameRead32(in_frame, 7)))
            break;
        // The final slot ends discovery whether this station has answered or not; otherwise it
        // answers once, in the first slot it sees.
        if (in_frame[12] == IRLAP_XID_FINAL_SLOT) {
            StopTimer(ETimer::Discovery);
            m_eState = EIrlapState::Ndm;
        } else if (!m_bDiscoveryAnswered) {
            SendXidResponse(in_frame);
            m_bDiscoveryAnswered = true;
        }
        break;
    case EIrlapEvent::DiscoveryTimer:
        m_eState = EIrlapState::Ndm;
        break;
    default:
        Unhandled(in_eEvent);
        break;
    }
}

void CIrlapStation::NDM_CONN_STATE(EIrlapEvent in_eEvent, std::span<const BYTE> in_frame)
{
    // Only the Connect queued by NdmSnrm in this dispatch belongs here.
    if (in_eEvent != EIrlapEvent::Connect) {
        Unhandled(in_eEvent);
        return;
    }
    const IrlapNegotiation negotiation = IrlapNegotiate(in_frame, m_byOwnRateBits);
    // Example: an SNRM offering every rate with turnaround byte 0x01 and data-size byte 0x3F gives
    // index 4 (115200), MAX_INFO[0][4] 1024 and appliance data 2048, so 1024; with cbPacket 2052
    // the min stays 1024.
    m_cbMaxInfo = std::min(negotiation.cbMaxInfo, m_config.cbPacket - 4);
    m_uN2 = negotiation.uN2;
    // The rate switch waits in m_dwRateChange until OutboundSent, so the UA still leaves at the
    // old rate.
    m_dwRateChange = negotiation.dwBaud;   // once the UA has left the port
    // A new connection starts with nothing of the old one in flight.
    ClearOutbound();
    m_eData = EDataPacket::Free;
    if (std::vector<BYTE>* pFrame = NewControlFrame())
        IrlapBuildUaToSnrm(*pFrame, m_byConn, m_dwAppliance, negotiation.byRateBits, negotiation.byDisconnectBits);
    m_byVs = 0;
    m_byVr = 0;
    // The confirmation timer waits for the appliance's first command after the UA;
    // m_bConnectPending makes the first RR raise UsdEvent1Connect.
    StartTimer(ETimer::Confirm);
    m_bConnectPending = true;
    m_eState = EIrlapState::NrmRecv;
}

// ---- Connected states --------------------------------------------------------------------------

void CIrlapStation::NRM_S_RECV_STATE(EIrlapEvent in_eEvent, std::span<const BYTE> in_frame)
{
    switch (in_eEvent) {
    case EIrlapEvent::Disc:
        // Any command proves the UA arrived; an unpolled DISC does nothing more.
        StopTimer(ETimer::Confirm);
        if (IrlapFramePoll(in_frame))
            Disconnect();
        break;
    case EIrlapEvent::ICommand:
        StopTimer(ETimer::Confirm);
        RecvIFrame(in_frame);
        break;
    case EIrlapEvent::RrCommand:
        StopTimer(ETimer::Confirm);
        RecvRr(in_frame);
        break;
    case EIrlapEvent::RnrCommand:
        StopTimer(ETimer::Confirm);
        // An unpolled RNR is ignored. A polled one marks the appliance busy, takes its
        // acknowledgement and answers RR.
        if (IrlapFramePoll(in_frame)) {
            m_bRemoteBusy = true;
            ProcessNr(IrlapFrameNr(in_frame));
            SendRr();
            RestartWatchdog();
        }
        break;
    case EIrlapEvent::Watchdog:
        WatchdogExpired();
        break;
    case EIrlapEvent::ConfirmTimer:   // the appliance never took the UA: no link to report
        ResetToNdm();
        break;
    // Queued by AcceptIFrame when a block fills the last read slot.
    case EIrlapEvent::LocalBusy:
        m_eState = EIrlapState::NrmBusyWait;
        break;
    default:
        if (Unhandled(in_eEvent)) {
            // Unhandled returns true only for frame events, so in_frame holds at least the control
            // byte that FRMR echoes as rejected.
            SendFrmr(in_frame[1]);
            RestartWatchdog();
        }
        break;
    }
}

void CIrlapStation::RecvIFrame(std::span<const BYTE> in_frame)
{
    const bool bPoll = IrlapFramePoll(in_frame);
    const BYTE byNr = IrlapFrameNr(in_frame);
    // 0: everything sent is acknowledged; 1: sent frames are left unacknowledged; 2: an N(R) that
    // fits neither.
    const UINT uNr = CheckNr(byNr);
    const bool bInSequence = InSequence(in_frame);
    if (bInSequence && (uNr == 0 || bPoll) && m_nRead == READ_SLOTS) {
        // Blocks of an earlier connection still fill both host-read slots: the station is busy
        // and takes nothing more until the host reads.
        m_bLocalBusy = true;
        m_eState = EIrlapState::NrmBusyWait;
        BusyWaitIFrame(in_frame);
        return;
    }
    if (!bPoll && uNr == 0 && bInSequence) {
        ProcessNr(byNr);
        RestartWatchdog();
        AcceptIFrame(in_frame);
    } else if (bPoll && uNr == 0 && bInSequence) {
        AcceptIFrame(in_frame);
        ProcessNr(byNr);
        if (HostBlockWaiting() && !m_bRemoteBusy) {
            StopTimer(ETimer::Watchdog);
            QueueEvent(EIrlapEvent::SendData);
            m_eState = EIrlapState::NrmXmit;
        } else {
            SendRr();
            RestartWatchdog();
        }
    } else if (uNr == 0) {   // out of sequence: acknowledge what arrived, ask again when polled
        ProcessNr(byNr);
        if (bPoll)
            SendRr();
        RestartWatchdog();
    } else if (bPoll && bInSequence) {
        AcceptIFrame(in_frame);
        ProcessNr(byNr);
        Retransmit();
        RestartWatchdog();
    }
}

void CIrlapStation::RecvRr(std::span<const BYTE> in_frame)
{
    // An unpolled RR is not answered and its N(R) is not processed.
    if (IrlapFramePoll(in_frame)) {
        const BYTE byNr = IrlapFrameNr(in_frame);
        const UINT uNr = CheckNr(byNr);
        m_bRemoteBusy = false;
        ProcessNr(byNr);
        if (uNr == 0) {
            if (HostBlockWaiting()) {
                StopTimer(ETimer::Watchdog);
                QueueEvent(EIrlapEvent::SendData);
                m_eState = EIrlapState::NrmXmit;
            } else {
                SendRr();
                RestartWatchdog();
            }
        } else {
            // A nonzero CheckNr: the data packet is resent, ahead of anything else listed.
            Retransmit();
            RestartWatchdog();
        }
    }
    // The appliance got the UA: the link is up.
    if (m_bConnectPending) {
        m_link.AddEvent(UsdEvent1Connect);
        m_bConnectPending = false;
    }
}

void CIrlapStation::NRM_S_XMIT_STATE(EIrlapEvent in_eEvent, std::span<const BYTE>)
{
    switch (in_eEvent) {
    case EIrlapEvent::SendData:
        // The poll that brought the station here is answered either way.
        if (HostBlockWaiting() && !m_bRemoteBusy && SendWindow() == 1)
            SendIFrame();
        else
            SendRr();
        // The watchdog was stopped on the way into this state and restarts once the poll is
        // answered.
        RestartWatchdog();
        m_eState = EIrlapState::NrmRecv;
        break;
    case EIrlapEvent::LocalBusy:
        // The frame that filled the last host-read slot came with the poll that is to carry a
        // host block: the block goes out from the busy state, followed by RNR.
        m_eState = EIrlapState::NrmBusy;
        break;
    case EIrlapEvent::Watchdog:
        WatchdogExpired();
        break;
    default:
        Unhandled(in_eEvent);
        break;
    }
}

void CIrlapStation::NRM_S_BUSY_WAIT_STATE(EIrlapEvent in_eEvent, std::span<const BYTE> in_frame)
{
    switch (in_eEvent) {
    case EIrlapEvent::Test:
        StopTimer(ETimer::Confirm);
        BusyWaitTest(in_frame);
        break;
    case EIrlapEvent::Disc:
        StopTimer(ETimer::Confirm);
        if (IrlapFramePoll(in_frame))
            Disconnect();
        break;
    case EIrlapEvent::ICommand:
        BusyWaitIFrame(in_frame);
        break;
    case EIrlapEvent::RrCommand:
        BusyWaitRr(in_frame);
        break;
    case EIrlapEvent::RnrCommand:
        if (!IrlapFramePoll(in_frame))
            break;
        m_bRemoteBusy = true;
        // If the host freed a slot meanwhile, NrmBusy answers RR through LocalBusyEnded; otherwise
        // RNR.
        if (m_bLocalBusy) {
            SendRnr();
            RestartWatchdog();
        } else {
            QueueEvent(EIrlapEvent::LocalBusyEnded);
            m_eState = EIrlapState::NrmBusy;
        }
        break;
    case EIrlapEvent::RejCommand:
    case EIrlapEvent::SrejCommand:
        if (IrlapFramePoll(in_frame)) {
            ProcessNr(IrlapFrameNr(in_frame));
            Retransmit();
            RestartWatchdog();
        }
        break;
    case EIrlapEvent::Watchdog:
        WatchdogExpired();
        break;
    default:
        Unhandled(in_eEvent);
        break;
    }
}

// A TEST reaching a connected station was sent to its connection address: broadcast frames are
// refused while connected.
void CIrlapStation::BusyWaitTest(std::span<const BYTE> in_frame)
{
    if (!IrlapFramePoll(in_frame))
        return;
    if (std::vector<BYTE>* pFrame = NewControlFrame())
        IrlapBuildTestToAddressed(*pFrame, m_byConn, in_frame, m_cbMaxInfo);
    RestartWatchdog();
    // Local busy over: NrmBusy adds an RR after the TEST answer and returns to NrmRecv.
    if (!m_bLocalBusy) {
        StopTimer(ETimer::Watchdog);
        QueueEvent(EIrlapEvent::LocalBusyEnded);
        m_eState = EIrlapState::NrmBusy;
    } else {
        LogStatusDev("%s--NRM_S_BUSY_WAIT_STATE - eREC_TEST - Setting next state to BUSY_WAIT_STATE",
                     m_strLogName.c_str());
    }
}

// Received I-frames are not taken here.
void CIrlapStation::BusyWaitIFrame(std::span<const BYTE> in_frame)
{
    const bool bPoll = IrlapFramePoll(in_frame);
    const BYTE byNr = IrlapFrameNr(in_frame);
    const UINT uNr = CheckNr(byNr);
    const bool bCanSend = HostBlockWaiting() && !m_bRemoteBusy;
    // Only the acknowledgement is used: the frame is not stored and V(R) does not advance, so the
    // appliance must send it again.
    if (!bPoll && uNr == 0 && InSequence(in_frame)) {
        ProcessNr(byNr);
        RestartWatchdog();
    } else if (bPoll && uNr == 0 && bCanSend) {
        ProcessNr(byNr);
        StopTimer(ETimer::Watchdog);
        QueueEvent(EIrlapEvent::SendData);
        m_eState = EIrlapState::NrmBusy;
    } else if ((bPoll || uNr == 0) && !bCanSend) {
        ProcessNr(byNr);
        SendRnr();
        RestartWatchdog();
    }
}

void CIrlapStation::BusyWaitRr(std::span<const BYTE> in_frame)
{
    if (!IrlapFramePoll(in_frame))
        return;
    m_bRemoteBusy = false;
    ProcessNr(IrlapFrameNr(in_frame));
    // Slot freed: busy ends through LocalBusyEnded. Still busy: RNR, or the host block then RNR.
    if (!m_bLocalBusy) {
        StopTimer(ETimer::Watchdog);
        QueueEvent(EIrlapEvent::LocalBusyEnded);
        m_eState = EIrlapState::NrmBusy;
    } else if (!HostBlockWaiting()) {
        SendRnr();
        RestartWatchdog();
    } else {
        StopTimer(ETimer::Watchdog);
        QueueEvent(EIrlapEvent::SendData);
        m_eState = EIrlapState::NrmBusy;
    }
}

void CIrlapStation::NRM_S_BUSY_STATE(EIrlapEvent in_eEvent, std::span<const BYTE>)
{
    switch (in_eEvent) {
    case EIrlapEvent::SendData:
        // Still busy: the answer ends with RNR, after the host block when one can go.
        if (HostBlockWaiting() && !m_bRemoteBusy && SendWindow() == 1)
            SendIFrame();
        // RNR ends the transmission whether or not an I-frame went before it.
        SendRnr();
        RestartWatchdog();
        m_eState = EIrlapState::NrmBusyWait;
        break;
    case EIrlapEvent::LocalBusyEnded:
        SendRr();
        RestartWatchdog();
        m_eState = EIrlapState::NrmRecv;
        break;
    case EIrlapEvent::Watchdog:
        WatchdogExpired();
        break;
    default:
        Unhandled(in_eEvent);
        break;
    }
}

// ---- Common actions ----------------------------------------------------------------------------

void CIrlapStation::LinkReset()
{
    // Back to broadcast, so ReceiveFrame takes broadcast frames again. The state is left alone:
    // NdmSnrm calls this while staying in Ndm.
    m_byConn = IRLAP_BROADCAST_CONN;
    m_bDiscoveryAnswered = false;
    m_bRemoteBusy = false;
    m_bLocalBusy = false;
    m_nRetries = 0;
    m_dwAppliance = 0;
    // 9600 applies only once the frames still listed, such as the UA to DISC, have left.
    m_dwRateChange = IRLAP_BAUD_9600;   // once the frames still queued have left
}

// Unacknowledged and waiting host blocks are dropped without TransmitComplete.
void CIrlapStation::Flush()
{
    // Only the data packet leaves the list; control frames already built stay queued.
    RemoveOutbound(&m_vbyData);
    m_eData = EDataPacket::Free;
}

// DISC with the poll bit: answered, then the link goes down.
void CIrlapStation::Disconnect()
{
    if (std::vector<BYTE>* pFrame = NewControlFrame())
        IrlapBuildUaToDisc(*pFrame, m_byConn, m_dwAppliance);
    // ResetToNdm removes only the data packet, so the UA stays listed and still goes out.
    EndConnection();
}

void CIrlapStation::EndConnection()
{
    m_link.PurgePort();
    m_link.AddEvent(UsdEvent1Disconnect);
    ResetToNdm();
}

void CIrlapStation::ResetToNdm()
{
    LinkReset();
    Flush();
    StopTimer(ETimer::Watchdog);
    m_eState = EIrlapState::Ndm;
}

void CIrlapStation::WatchdogExpired()
{
    // Example with m_uN2 3: the first two expiries restart the watchdog (retries 1 and 2); at the
    // third, 2 + 1 < 3 fails and the link ends. Any received frame resets the count.
    if (m_nRetries + 1 < m_uN2) {
        ++m_nRetries;
        RestartWatchdog();
    } else {
        EndConnection();
    }
}

void CIrlapStation::AcceptIFrame(std::span<const BYTE> in_frame)
{
    assert(m_nRead < READ_SLOTS);
    m_byVr = Mod8(m_byVr + 1);
    // The slot after the last filled one in the ring receives the information field, without
    // address and control.
    m_avbyRead[(m_iReadFirst + m_nRead) % READ_SLOTS].assign(in_frame.begin() + 2, in_frame.end());
    ++m_nRead;
    m_link.AddEvent(UsdEvent1Receive);
    // The last free slot filled: busy from now on until ReleaseReadBlock.
    if (m_nRead == READ_SLOTS) {
        m_bLocalBusy = true;
        QueueEvent(EIrlapEvent::LocalBusy);
    }
}

void CIrlapStation::ProcessNr(BYTE in_byNr)
{
    // N(R) names the next frame expected, so the packet is acknowledged when N(R) is its N(S) + 1;
    // sent as N(S) 7, an N(R) of 0 gives Mod8(-1) 7 and frees it.
    if (m_eData == EDataPacket::Sent && m_byDataNs == Mod8(in_byNr - 1)) {
        m_eData = EDataPacket::Free;
        m_link.AddEvent(UsdEvent1TransmitComplete);
    }
}

// The unacknowledged I-frame goes out again first, acknowledging what the station has received
// since it was first sent.
void CIrlapStation::Retransmit()
{
    if (m_eData != EDataPacket::Sent)
        return;
    // The original N(S) is kept; the header takes the current V(R).
    IrlapSetIHeader(m_vbyData, m_byConn, m_byVr, m_byDataNs);
    RemoveOutbound(&m_vbyData);
    // Moved to the front of the list, so it goes out before control frames such as RR.
    std::copy_backward(m_apOutbound.begin(), m_apOutbound.begin() + m_nOutbound,
                       m_apOutbound.begin() + m_nOutbound + 1);
    m_apOutbound[0] = &m_vbyData;
    ++m_nOutbound;
}

void CIrlapStation::SendIFrame()
{
    IrlapSetIHeader(m_vbyData, m_byConn, m_byVr, m_byVs);
    // N(S) is kept for ProcessNr and Retransmit; V(S) moves past it.
    m_byDataNs = m_byVs;
    m_apOutbound[m_nOutbound++] = &m_vbyData;
    m_byVs = Mod8(m_byVs + 1);
    m_eData = EDataPacket::Sent;
}

// 0: N(R) acknowledges everything sent; 1: it leaves sent frames unacknowledged; 2: neither.
UINT CIrlapStation::CheckNr(BYTE in_byNr) const
{
    // Example: V(S) 3 and N(R) 2 give 1, valid with one frame outstanding; N(R) 5 gives 6, past
    // Outstanding, so 2.
    const BYTE byBehind = Mod8(m_byVs - in_byNr);
    if (byBehind == 0)
        return 0;
    return byBehind <= Outstanding() ? 1 : 2;
}

// Whether an I-frame's N(S) is the one expected. The receive window is the one frame the UA
// offers: no later frame can lie inside it.
bool CIrlapStation::InSequence(std::span<const BYTE> in_frame) const
{
    return IrlapFrameNs(in_frame) == m_byVr;
}

// ---- Timers ------------------------------------------------------------------------------------

void CIrlapStation::StartTimer(ETimer in_eTimer)
{
    // With timers disabled, m_eTimer stays None and GetTimerWait returns INFINITE.
    if (m_config.eTimers == EIrlapTimers::Disabled)
        return;
    DWORD dwMs = m_config.dwWatchdogMs;
    if (in_eTimer == ETimer::Confirm)
        dwMs = m_config.dwConfirmMs;
    else if (in_eTimer == ETimer::Discovery)
        dwMs = m_config.dwDiscoveryMs;
    m_eTimer = in_eTimer;
    m_qwDeadline = m_link.GetTime() + dwMs;
}

void CIrlapStation::StopTimer(ETimer in_eTimer)
{
    // Stops only the named timer: StopTimer(Confirm) while the watchdog runs leaves the watchdog
    // running.
    if (m_config.eTimers == EIrlapTimers::Enabled && m_eTimer == in_eTimer)
        m_eTimer = ETimer::None;
}

// ---- Frames to send ----------------------------------------------------------------------------

std::vector<BYTE>* CIrlapStation::NewControlFrame()
{
    // Slots come back only through ClearOutbound; frames are listed in the order built.
    for (size_t i = 0; i < CONTROL_PACKETS; ++i) {
        if (!m_abControlUsed[i]) {
            m_abControlUsed[i] = true;
            m_apOutbound[m_nOutbound++] = &m_avbyControl[i];
            return &m_avbyControl[i];
        }
    }
    LogErrorDev("%s--NewControlFrame - No Free Control Packet - Frame Dropped", m_strLogName.c_str());
    return nullptr;
}

void CIrlapStation::SendRr()
{
    if (std::vector<BYTE>* pFrame = NewControlFrame())
        IrlapBuildRr(*pFrame, m_byConn, m_byVr);
}

void CIrlapStation::SendRnr()
{
    if (std::vector<BYTE>* pFrame = NewControlFrame())
        IrlapBuildRnr(*pFrame, m_byConn, m_byVr);
}

void CIrlapStation::SendDm()
{
    if (std::vector<BYTE>* pFrame = NewControlFrame())
        IrlapBuildDm(*pFrame, m_byConn);
}

void CIrlapStation::SendFrmr(BYTE in_byRejected)
{
    if (std::vector<BYTE>* pFrame = NewControlFrame())
        IrlapBuildFrmr(*pFrame, m_byConn, in_byRejected, m_byVs, m_byVr);
}

void CIrlapStation::SendXidResponse(std::span<const BYTE> in_xid)
{
    // Echoes the tester's source as destination, with its flags and slot.
    if (std::vector<BYTE>* pFrame = NewControlFrame())
        IrlapBuildXidResponse(*pFrame, IrlapFrameRead32(in_xid, 3), in_xid[11], in_xid[12]);
}

void CIrlapStation::RemoveOutbound(const std::vector<BYTE>* in_pFrame)
{
    const auto itEnd = m_apOutbound.begin() + m_nOutbound;
    const auto it = std::find(m_apOutbound.begin(), itEnd, in_pFrame);
    if (it == itEnd)
        return;
    // The remaining frames keep their order; a frame that is not listed leaves the call with
    // nothing changed.
    std::copy(it + 1, itEnd, it);
    --m_nOutbound;
}

void CIrlapStation::ClearOutbound()
{
    m_nOutbound = 0;
    // m_eData is untouched: a Sent block still waits for its acknowledgement and Retransmit can
    // list it again.
    m_abControlUsed.fill(false);
}
