#include "IrlapSeeds.h"

#include "IrlapFrames.h"
#include "ObexPackets.h"
#include "transport/irlap/IrlapStation.h"

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using appliance::Bytes;
using appliance::EResponse;
using appliance::Response;

// The IrLAP station target's operations (see FuzzIrlapStation.cpp).
constexpr BYTE OP_FRAME = 0;
constexpr BYTE OP_TIME = 4;
constexpr BYTE OP_WRITE = 5;
constexpr BYTE OP_READ = 6;

// The simulated appliance's device address, the connection address it assigns and its discovery
// in six slots.
constexpr DWORD APPLIANCE = 0x2E1A5C03;
constexpr BYTE CONNECTION = 0x2A;
constexpr BYTE SIX_SLOTS = 1;

void Require(bool bHolds, const std::string& strWhat)
{
    if (!bHolds)
        throw std::runtime_error("the IrLAP station did not answer as the appliance expects: " + strWhat);
}

// The station, driven as the target drives it, every operation recorded.
class CRecordedStation final : public IIrlapLink {
public:
    ULONGLONG GetTime() override { return m_qwNow; }
    void AddEvent(UsdEvent1) override {}
    void PurgePort() override {}

    // An appliance's frame; the station's answer as the appliance reads it.
    std::vector<Response> Command(const Bytes& abyFrame)
    {
        m_recording.aFrames.push_back(abyFrame);
        Record(OP_FRAME, abyFrame);
        m_station.ReceiveFrame(abyFrame);
        return Sent();
    }

    void HostWrite(const Bytes& abyBlock)
    {
        Record(OP_WRITE, abyBlock);
        Require(m_station.Write(abyBlock) == EIrlapWrite::Queued, "the host's block queued");
        Sent();
    }

    Bytes HostRead()
    {
        Record(OP_READ, {});
        const std::vector<BYTE>* pBlock = m_station.GetReadBlock();
        Require(pBlock != nullptr, "a block for the host");
        Bytes aby = *pBlock;
        m_station.ReleaseReadBlock();
        Sent();
        return aby;
    }

    // cbBlock x 64 + 4 ms pass, the timers expiring on the way, as the target lets time pass.
    void PassTime(BYTE cbBlock)
    {
        Record(OP_TIME, Bytes(cbBlock, 0));
        for (ULONGLONG msLeft = cbBlock * 64ull + OP_TIME; m_station.GetTimerWait() <= msLeft;) {
            const DWORD dwWait = m_station.GetTimerWait();
            m_qwNow += dwWait;
            msLeft -= dwWait;
            m_station.CheckTimer();
            Sent();
        }
        Sent();
    }

    bool IsConnected() const { return m_station.IsConnected(); }
    const IrlapRecording& Recording() const { return m_recording; }

private:
    void Record(BYTE byOperation, const Bytes& abyData)
    {
        if (abyData.size() > 255)
            throw std::logic_error("a seed frame or block longer than an operation holds");
        m_recording.abyOperations.push_back(byOperation);
        m_recording.abyOperations.push_back(static_cast<BYTE>(abyData.size()));
        appliance::AppendBytes(m_recording.abyOperations, abyData);
    }

    // The frames the station queued, sent as the engine sends them: the final bit on the last.
    std::vector<Response> Sent()
    {
        std::vector<Response> aResponses;
        const size_t nFrames = m_station.GetOutboundCount();
        for (size_t i = 0; i < nFrames; ++i) {
            const std::span<const BYTE> frame = m_station.GetOutboundFrame(i);
            Bytes abyFrame(frame.begin(), frame.end());
            if (i + 1 == nFrames)
                abyFrame.at(1) |= appliance::IRLAP_POLL_FINAL;
            std::string strProblem;
            std::optional<Response> response = appliance::ClassifyResponse(abyFrame, strProblem);
            Require(response.has_value(), strProblem);
            aResponses.push_back(std::move(*response));
        }
        m_station.OutboundSent();
        return aResponses;
    }

    ULONGLONG m_qwNow = 1;
    CIrlapStation m_station{*this, "SEEDS"};
    IrlapRecording m_recording;
};

// The appliance's side as its primary station runs it: a window of one frame, every command
// polling, the answers checked.
class CAppliance {
public:
    explicit CAppliance(CRecordedStation& station) : m_station(station) {}

    // Discovery, SNRM, and the first RR, at which the station reports the link up.
    void Connect()
    {
        std::optional<DWORD> dwStation;
        for (BYTE bySlot = 0; bySlot < 6; ++bySlot) {
            for (const Response& response : m_station.Command(appliance::XidCommand(APPLIANCE, SIX_SLOTS, bySlot))) {
                std::string strProblem;
                const auto answer = appliance::ReadXidAnswer(response, APPLIANCE, SIX_SLOTS, bySlot, strProblem);
                Require(answer.has_value() && !dwStation, "one XID answer " + strProblem);
                dwStation = answer->dwStation;
            }
        }
        m_station.Command(appliance::XidCommand(APPLIANCE, SIX_SLOTS, appliance::IRLAP_XID_LAST_SLOT));
        Require(dwStation.has_value(), "an XID answer");
        const std::vector<Response> aUa =
            m_station.Command(appliance::SnrmCommand(APPLIANCE, *dwStation, CONNECTION, appliance::LinkParams{}));
        std::string strProblem;
        Require(aUa.size() == 1 && appliance::ReadUaToSnrm(aUa[0], *dwStation, APPLIANCE, strProblem),
                "a UA to the SNRM " + strProblem);
        m_vs = m_vr = 0;
        Poll();
    }

    // Sends the block in an I-frame once; whether the station took it.
    bool TrySend(const Bytes& abyBlock)
    {
        m_bOutstanding = true;
        Take(m_station.Command(appliance::ICommand(CONNECTION, m_vr, m_vs, abyBlock)));
        return !m_bOutstanding;
    }

    void Send(const Bytes& abyBlock) { Require(TrySend(abyBlock), "the block taken"); }

    // One RR: acknowledges what came, and fetches what the station has to send.
    void Poll() { Take(m_station.Command(appliance::RrCommand(CONNECTION, m_vr))); }

    Bytes Receive()
    {
        Poll();
        Require(!m_aabyReceived.empty(), "the host's block in an I-frame");
        Bytes aby = std::move(m_aabyReceived.front());
        m_aabyReceived.pop_front();
        return aby;
    }

    void Close()
    {
        const std::vector<Response> aAnswer = m_station.Command(appliance::DiscCommand(CONNECTION));
        Require(!aAnswer.empty() && aAnswer.back().eKind == EResponse::Ua, "a UA to the DISC");
    }

    bool RemoteBusy() const { return m_bRemoteBusy; }

private:
    void Take(const std::vector<Response>& aResponses)
    {
        Require(!aResponses.empty(), "an answer to the poll");
        for (const Response& response : aResponses) {
            switch (response.eKind) {
            case EResponse::I:
                Require(response.ns == m_vr, "the next I-frame");
                m_vr = (m_vr + 1) & 7;
                m_aabyReceived.emplace_back(response.abyFrame.begin() + 2, response.abyFrame.end());
                break;
            case EResponse::Rr: m_bRemoteBusy = false; break;
            case EResponse::Rnr: m_bRemoteBusy = true; break;
            default: Require(false, "an I-frame, RR or RNR"); break;
            }
            if (m_bOutstanding && response.nr == ((m_vs + 1) & 7)) {
                m_vs = response.nr;
                m_bOutstanding = false;
            } else {
                Require(response.nr == m_vs, "N(R) of a frame of ours");
            }
        }
    }

    CRecordedStation& m_station;
    BYTE m_vs = 0;                  // N(S) of the next new I-frame
    BYTE m_vr = 0;                  // N(S) expected of the station's next I-frame
    bool m_bOutstanding = false;    // the last I-frame is not acknowledged yet
    bool m_bRemoteBusy = false;
    std::deque<Bytes> m_aabyReceived;
};

// The OBEX server's answer to a packet: success to a final one, continue to the others; a
// CONNECT's answer carries the version, no flags and the largest packet taken.
Bytes HostAnswer(const Bytes& abyPacket)
{
    if (abyPacket.at(0) == appliance::OBEX_CONNECT)
        return {appliance::OBEX_SUCCESS, 0x00, 0x07, appliance::OBEX_VERSION, 0x00, 0x04, 0x00};
    return {(abyPacket[0] & 0x80) != 0 ? appliance::OBEX_SUCCESS : appliance::OBEX_CONTINUE, 0x00, 0x03};
}

} // namespace

IrlapRecording RecordIrlapSession(const std::vector<Bytes>& aBlocks)
{
    CRecordedStation station;
    CAppliance appliance(station);
    appliance.Connect();
    for (const Bytes& abyBlock : aBlocks) {
        appliance.Send(abyBlock);
        Require(station.HostRead() == abyBlock, "the block handed to the host");
        const Bytes abyAnswer = HostAnswer(abyBlock);
        station.HostWrite(abyAnswer);
        Require(appliance.Receive() == abyAnswer, "the host's answer");
    }
    appliance.Poll();   // the last answer acknowledged before the link ends
    appliance.Close();
    return station.Recording();
}

IrlapRecording RecordIrlapBusyHost(const std::vector<Bytes>& aBlocks)
{
    CRecordedStation station;
    CAppliance appliance(station);
    appliance.Connect();
    size_t nUnread = 0;
    bool bWasBusy = false;
    for (const Bytes& abyBlock : aBlocks) {
        while (!appliance.TrySend(abyBlock)) {
            Require(appliance.RemoteBusy() && nUnread > 0, "busy with blocks the host has not read");
            bWasBusy = true;
            appliance.Poll();   // still busy
            for (; nUnread > 0; --nUnread)
                station.HostRead();
            appliance.Poll();   // busy no more
        }
        ++nUnread;
    }
    Require(bWasBusy, "busy once the host's slots are full");
    for (; nUnread > 0; --nUnread)
        station.HostRead();
    appliance.Poll();
    appliance.Close();
    return station.Recording();
}

IrlapRecording RecordIrlapSilentAppliance(const Bytes& abyBlock)
{
    CRecordedStation station;
    CAppliance appliance(station);
    appliance.Connect();
    appliance.Send(abyBlock);
    station.HostRead();
    station.PassTime(255);   // 16 s without a frame: the watchdog's retries run out
    Require(!station.IsConnected(), "the link given up");
    appliance.Connect();
    appliance.Close();
    return station.Recording();
}
