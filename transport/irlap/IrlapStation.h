// The serial transport's IrLAP secondary station: answers the appliance's discovery, accepts its
// connection, carries host blocks both ways in I-frames with a window of one frame in normal
// response mode, signals its own busy condition, and returns to the disconnected mode on DISC or
// when the appliance falls silent. The link engine drives it; it does no I/O and starts no thread:
// frames come in already unwrapped and checked for their FCS, frames to send are collected for the
// engine to wrap and write, time comes from the engine's clock, and what the host must learn goes
// out as transport events.
//
// How the engine drives it, all under the link's lock:
//   - every received frame: ReceiveFrame (FCS removed);
//   - wait for the port at most GetTimerWait() ms, then CheckTimer();
//   - after each of those two calls: wrap and write GetOutboundFrame(0 .. GetOutboundCount() - 1)
//     as one transmission, the final bit set on the last, then call OutboundSent() and switch the
//     line to the rate it returns (0: no change);
//   - host side: Write, GetReadBlock and ReleaseReadBlock, GetMaxInfoSize, SetMaxBaudRate,
//     GetCommRate.
//
// States (the function of each carries the state's name):
//   NdmState --XID--> NDM_REPLY_STATE --final slot, discovery timer--> NdmState
//   NdmState --SNRM--> NDM_CONN_STATE --UA--> NRM_S_RECV_STATE
//   NRM_S_RECV_STATE --host block at a poll--> NRM_S_XMIT_STATE --I-frame--> NRM_S_RECV_STATE
//   NRM_S_RECV_STATE --no host-read slot left--> NRM_S_BUSY_WAIT_STATE --> NRM_S_BUSY_STATE
//     --> NRM_S_BUSY_WAIT_STATE (sent while busy) or NRM_S_RECV_STATE (busy over)
//   any connected state --DISC, N2 watchdog expiries, no command after the UA--> NdmState
//
// Timers: one logical timer at a time (confirmation after the UA, discovery, watchdog), each a
// one-shot deadline on the engine's clock: starting one replaces the one running, an expiry is
// dispatched once, and frames with a wrong address do not keep a dead link alive. While connected
// a timer always runs, so that a silent appliance always ends in a disconnect.
//
// The peer is anyone on the cable: a frame the station cannot use is dropped, an unexpected one is
// answered as IrLAP says (DM while disconnected, FRMR while receiving), and nothing a peer sends
// ends the link session.
#pragma once

#include <orv/platform/Types.h>

#include "transport/UsdEvent1.h"
#include "transport/irlap/IrlapFrame.h"

#include <array>
#include <span>
#include <string>
#include <vector>

// What the station asks of the link engine.
class IIrlapLink {
public:
    // Milliseconds on a monotonic clock: the clock of the station's timers.
    virtual ULONGLONG GetTime() = 0;
    // A transport event for the server's event queue.
    virtual void AddEvent(UsdEvent1 in_eEvent) = 0;
    // Aborts and clears both directions of the port (frames queued but not written stay queued).
    virtual void PurgePort() = 0;

protected:
    ~IIrlapLink() = default;
};

enum class EIrlapState { Ndm, NdmReply, NdmConn, NrmRecv, NrmXmit, NrmBusyWait, NrmBusy };
enum class EIrlapTimers { Enabled, Disabled };
// What became of a received frame: dispatched to the state, refused for its address (the engine
// logs that), or dropped (too short or too long for its kind, or a response the station ignores).
enum class EIrlapReceive { Dispatched, BadAddress, Dropped };
// A host block: queued to go out at the next poll; larger than the maximum information size; or
// refused because the previous block is not acknowledged yet.
enum class EIrlapWrite { Queued, TooLarge, InUse };

struct IrlapStationConfig {
    DWORD cbPacket = 1028;    // a frame to send with its FCS (2052 with ZazodTesting)
    DWORD cbReceive = 2052;   // a received frame with its FCS (4104 with ZazodTesting)
    EIrlapTimers eTimers = EIrlapTimers::Enabled;
    DWORD dwWatchdogMs = 1000;
    DWORD dwConfirmMs = 774;
    DWORD dwDiscoveryMs = 2000;
};

class CIrlapStation {
public:
    // in_strLogName: the link engine's log name, for the "%s--" texts.
    CIrlapStation(IIrlapLink& in_link, std::string in_strLogName, const IrlapStationConfig& in_config = {});
    CIrlapStation(const CIrlapStation&) = delete;
    CIrlapStation& operator=(const CIrlapStation&) = delete;

    // Link engine.
    EIrlapReceive ReceiveFrame(std::span<const BYTE> in_frame);
    DWORD GetTimerWait();   // ms until the running timer expires; INFINITE when none runs
    void CheckTimer();      // dispatches the running timer's expiry once its deadline has passed
    size_t GetOutboundCount() const { return m_nOutbound; }
    std::span<const BYTE> GetOutboundFrame(size_t in_iFrame) const { return *m_apOutbound[in_iFrame]; }
    // Every outbound frame has left the port. Returns the line rate to set now, 0 for none.
    DWORD OutboundSent();
    EIrlapState GetState() const { return m_eState; }
    bool IsConnected() const;

    // Host side.
    EIrlapWrite Write(std::span<const BYTE> in_block);
    // The oldest received block not yet read, nullptr when none waits.
    const std::vector<BYTE>* GetReadBlock() const;
    // Frees that block's host-read slot, which also ends a local busy condition.
    void ReleaseReadBlock();
    DWORD GetMaxInfoSize() const { return m_cbMaxInfo; }
    // 9600, 19200, 38400, 57600 or 115200: the highest rate offered at the next connection.
    BOOL SetMaxBaudRate(DWORD in_dwBaud);
    DWORD GetCommRate() const { return IrlapRateOfOwnBits(m_byOwnRateBits); }

private:
    enum class ETimer { None = 1, Confirm = 2, Discovery = 3, Watchdog = 4 };
    enum class EDataPacket { Free, Waiting, Sent };   // the one host data packet
    static constexpr size_t CONTROL_PACKETS = 3;
    static constexpr size_t READ_SLOTS = 2;

    // Dispatch.
    void Dispatch(EIrlapEvent in_eEvent, std::span<const BYTE> in_frame);
    void RunState(EIrlapEvent in_eEvent, std::span<const BYTE> in_frame);
    void QueueEvent(EIrlapEvent in_eEvent);
    void NdmState(EIrlapEvent in_eEvent, std::span<const BYTE> in_frame);
    void NDM_REPLY_STATE(EIrlapEvent in_eEvent, std::span<const BYTE> in_frame);
    void NDM_CONN_STATE(EIrlapEvent in_eEvent, std::span<const BYTE> in_frame);
    void NRM_S_RECV_STATE(EIrlapEvent in_eEvent, std::span<const BYTE> in_frame);
    void NRM_S_XMIT_STATE(EIrlapEvent in_eEvent, std::span<const BYTE> in_frame);
    void NRM_S_BUSY_WAIT_STATE(EIrlapEvent in_eEvent, std::span<const BYTE> in_frame);
    void NRM_S_BUSY_STATE(EIrlapEvent in_eEvent, std::span<const BYTE> in_frame);
    void NdmSnrm(std::span<const BYTE> in_frame);
    void NdmXid(std::span<const BYTE> in_frame);
    void RecvIFrame(std::span<const BYTE> in_frame);
    void RecvRr(std::span<const BYTE> in_frame);
    void BusyWaitTest(std::span<const BYTE> in_frame);
    void BusyWaitIFrame(std::span<const BYTE> in_frame);
    void BusyWaitRr(std::span<const BYTE> in_frame);
    bool Unhandled(EIrlapEvent in_eEvent);

    // Common actions.
    void LinkReset();
    void Flush();
    void Disconnect();
    void EndConnection();
    void ResetToNdm();
    void WatchdogExpired();
    void AcceptIFrame(std::span<const BYTE> in_frame);
    void ProcessNr(BYTE in_byNr);
    void Retransmit();
    void SendIFrame();
    UINT CheckNr(BYTE in_byNr) const;
    bool InSequence(std::span<const BYTE> in_frame) const;
    bool HostBlockWaiting() const { return m_eData == EDataPacket::Waiting; }
    UINT Outstanding() const { return m_eData == EDataPacket::Sent ? 1 : 0; }
    UINT SendWindow() const { return 1 - Outstanding(); }

    // Timers.
    void StartTimer(ETimer in_eTimer);
    void StopTimer(ETimer in_eTimer);
    void RestartWatchdog() { StartTimer(ETimer::Watchdog); }

    // Frames to send.
    std::vector<BYTE>* NewControlFrame();
    void SendRr();
    void SendRnr();
    void SendDm();
    void SendFrmr(BYTE in_byRejected);
    void SendXidResponse(std::span<const BYTE> in_xid);
    void RemoveOutbound(const std::vector<BYTE>* in_pFrame);
    void ClearOutbound();

    IIrlapLink& m_link;
    const std::string m_strLogName;
    const IrlapStationConfig m_config;
    const DWORD m_cbMaxFrame;      // the longest received frame without its FCS
    DWORD m_cbMaxInfo;             // largest host block per I-frame; lowered by negotiation

    // Link variables.
    EIrlapState m_eState = EIrlapState::Ndm;
    BYTE m_byConn = IRLAP_BROADCAST_CONN;   // connection address
    DWORD m_dwAppliance = 0;                // the appliance's device address
    BYTE m_byVs = 0;
    BYTE m_byVr = 0;
    bool m_bRemoteBusy = false;
    bool m_bLocalBusy = false;
    bool m_bConnectPending = false;         // from the UA to the first RR
    bool m_bDiscoveryAnswered = false;
    UINT m_nRetries = 0;                    // watchdog expiries since the last valid frame
    UINT m_uN2 = 0;                         // retry limit, from the negotiation
    BYTE m_byOwnRateBits = IRLAP_RATE_BITS_ALL;
    DWORD m_dwRateChange = 0;               // line rate to set once the outbound frames are sent

    ETimer m_eTimer = ETimer::None;
    ULONGLONG m_qwDeadline = 0;             // of m_eTimer, on m_link's clock

    // Internal events of one dispatch, oldest first; an SNRM accepted rides with Connect.
    std::array<EIrlapEvent, 4> m_aeInternal{};
    size_t m_nInternal = 0;
    std::span<const BYTE> m_snrm;

    // Frames queued since the engine last sent, in order: control frames and the data frame.
    std::array<std::vector<BYTE>, CONTROL_PACKETS> m_avbyControl;
    std::array<bool, CONTROL_PACKETS> m_abControlUsed{};
    std::array<const std::vector<BYTE>*, CONTROL_PACKETS + 1> m_apOutbound{};
    size_t m_nOutbound = 0;

    // The host data packet: two bytes of header room, then the block.
    std::vector<BYTE> m_vbyData;
    EDataPacket m_eData = EDataPacket::Free;
    BYTE m_byDataNs = 0;                    // N(S) of the data frame once sent

    // Received blocks not yet read by the host, oldest at m_iReadFirst.
    std::array<std::vector<BYTE>, READ_SLOTS> m_avbyRead;
    size_t m_iReadFirst = 0;
    size_t m_nRead = 0;
};
