/*
 * Runs the primary station's side of an IrLAP link over the serial port. Open resets the line to
 * 9600 bit/s, discovers the station with XID slots, connects with SNRM and moves to the negotiated
 * rate; after that, SendBlock, Receive and Close drive the connected state. Every frame goes
 * through Transmit, which adds the check sequence, applies the send faults, writes the stuffed
 * bytes and collects answers until one carries the final bit; Exchange repeats Transmit until one
 * does. Take feeds connected answers into the shared sequence state (V(S), V(R), outstanding,
 * busy, owed acknowledgement) and into the queue of received blocks, throwing CLinkError when the
 * protocol breaks.
 */
#include "IrlapPrimary.h"

#include "SerialPort.h"
#include "Transcript.h"

#include <thread>

namespace appliance {
namespace {

// Before m_bConnected this alone sizes the expected answer in Transmit; once connected it is added
// to twice the largest I-frame the station may send.
constexpr DWORD CB_SHORT_ANSWER = 40;   // an XID, UA or supervisory answer, stuffed, with room

// True when any collected response carries the final bit, which ends the secondary's turn; an
// empty list gives false.
bool HasFinal(const std::vector<Response>& aResponses)
{
    for (const Response& response : aResponses)
        if (response.bFinal)
            return true;
    return false;
}

void Pause(DWORD dwMilliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

// Names a response for the transcript, with its sequence numbers where it has them; the switch
// covers every EResponse, so "?" comes only from a value outside the enumeration.
std::string Describe(const Response& response)
{
    const std::string strNr = " N(R)=" + std::to_string(response.nr);
    switch (response.eKind) {
    case EResponse::I:
        return "I N(S)=" + std::to_string(response.ns) + strNr;
    case EResponse::Rr: return "RR" + strNr;
    case EResponse::Rnr: return "RNR" + strNr;
    case EResponse::Rej: return "REJ" + strNr;
    case EResponse::Srej: return "SREJ" + strNr;
    case EResponse::Ua: return "UA";
    case EResponse::Dm: return "DM";
    case EResponse::Frmr: return "FRMR";
    case EResponse::Xid: return "XID";
    case EResponse::Other: return "unknown response";
    }
    return "?";
}

} // namespace

// The offered rate bits come from RateBitsUpTo, and a rate outside the five listed gives 0, so a
// bad option throws here rather than at Open. The other offered parameters keep LinkParams'
// defaults, except the link disconnect time.
CIrlapPrimary::CIrlapPrimary(CSerialPort& port, const IrlapOptions& options, CTranscript& transcript)
    : m_port(port), m_options(options), m_transcript(transcript)
{
    m_offered.byRates = RateBitsUpTo(options.dwMaxRate);
    if (m_offered.byRates == 0)
        throw CLinkError("no such line rate: " + std::to_string(options.dwMaxRate));
    m_offered.byLinkDisconnect = options.byLinkDisconnect;
}

// Discovery and SNRM go at 9600 bit/s, so the line is reset first. The silence fault is checked
// only after Connect, so it strikes with the link up and the first RR already exchanged.
void CIrlapPrimary::Open()
{
    m_port.SetLine(9600);
    Discover();
    Connect();
    SilenceOnceConnected(m_options.faults, m_transcript);
}

// Before Connect this is Negotiated's default of 64 bytes.
DWORD CIrlapPrimary::MaxBlock() const
{
    return m_negotiated.cbMaxInfo;
}

std::vector<Response> CIrlapPrimary::Transmit(const Bytes& abyFrame, const std::string& strWhat, EWait eWait)
{
    // Frames are counted from 1 across the whole link, polls and retransmissions included, which
    // is how the fault options name a frame.
    const DWORD iFrame = ++m_stats.nFramesSent;
    Bytes abyChecked = WithFcs(abyFrame);
    // The flipped bit lies in the middle of the frame together with its check sequence, so the
    // sequence no longer matches; the transcript still shows the frame as intended.
    if (iFrame == m_options.faults.iFlipByteInFrame) {
        abyChecked[abyChecked.size() / 2] ^= 0x01;
        m_transcript.Note(ELayer::Link, "frame " + std::to_string(iFrame) + " goes out with one byte changed");
    }
    const Bytes abyWire = SirStuff(abyChecked, m_options.nExtraBofs);
    m_transcript.Sent(ELayer::Link, strWhat, abyFrame);
    m_port.Write(abyWire);
    // The silence fault throws only after the write, so that frame still reaches the station.
    if (iFrame == m_options.faults.iSilentAfterFrame) {
        m_transcript.Note(ELayer::Link, "silent after frame " + std::to_string(iFrame));
        throw CLinkSilenced();
    }

    std::vector<Response> aResponses;
    // In the shown code this is used only for the closing discovery XID.
    if (eWait == EWait::None)
        return aResponses;
    // The wait covers our own bytes on the wire, the answer's bytes, and the slot or response
    // time. Once connected, the answer may hold an I-frame as large as our offer allows the
    // station, doubled to allow for stuffing, plus room for a short answer.
    const DWORD cbAnswer = m_bConnected ? 2 * MaxInformation(m_offered.byMaxTurnaround, m_offered.byDataSize,
                                                              m_negotiated.dwRate) + CB_SHORT_ANSWER
                                        : CB_SHORT_ANSWER;
    const DWORD msWait = (eWait == EWait::Slot ? m_options.msSlot : m_options.msResponse) +
                         m_port.TransmitMs(abyWire.size()) + m_port.TransmitMs(cbAnswer);
    // One deadline covers the whole answer rather than each read, so a station that trickles
    // frames cannot stretch the wait.
    const Deadline deadline = DeadlineIn(msWait);
    while (!HasFinal(aResponses)) {
        const Bytes abyRead = m_port.Read(deadline);
        // An empty read means the deadline passed, and what came so far is returned, possibly
        // without a final frame. Silent slots are normal in discovery, so only Answer waits count
        // as timeouts.
        if (abyRead.empty()) {
            if (eWait == EWait::Answer)
                ++m_stats.nTimeouts;
            m_transcript.Note(ELayer::Link, "no answer to " + strWhat);
            break;
        }
        std::vector<SirFrame> aFrames;
        m_receiver.Feed(abyRead, aFrames);
        for (const SirFrame& frame : aFrames) {
            // Frames with a bad check sequence, and frames that are no response, are logged and
            // skipped, and the loop keeps waiting for a final frame.
            if (!frame.bGood) {
                ++m_stats.nBadFrames;
                m_transcript.Note(ELayer::Link, "dropped a frame with a bad check sequence: " + Hex(frame.abyFrame));
                continue;
            }
            std::string strProblem;
            std::optional<Response> response = ClassifyResponse(frame.abyFrame, strProblem);
            if (!response) {
                m_transcript.Problem("the station sent " + strProblem + ": " + Hex(frame.abyFrame));
                continue;
            }
            m_transcript.Received(ELayer::Link, Describe(*response), frame.abyFrame);
            aResponses.push_back(std::move(*response));
        }
    }
    return aResponses;
}

// Sends the same frame up to nRetries+1 times (11 with the default 10). The result is never empty
// and holds a final frame, so callers may use back().
std::vector<Response> CIrlapPrimary::Exchange(const Bytes& abyFrame, const std::string& strWhat)
{
    for (DWORD iTry = 0; iTry <= m_options.nRetries; ++iTry) {
        std::vector<Response> aResponses = Transmit(abyFrame, strWhat, EWait::Answer);
        if (HasFinal(aResponses))
            return aResponses;
    }
    throw CLinkError("the station did not answer " + strWhat + " " + std::to_string(m_options.nRetries + 1) + " times");
}

void CIrlapPrimary::Discover()
{
    // The low two bits of bySlotsCode index the slot counts; for example, code 1 gives slots 0 to
    // 5 in each round.
    constexpr BYTE anSlots[] = {1, 6, 8, 16};
    const BYTE byFlags = m_options.bySlotsCode & 3;
    // Rounds repeat until msReach passes. The do-while runs at least one round, and the deadline
    // is checked only between rounds, so the last round can end after it.
    const Deadline reach = DeadlineIn(m_options.msReach);
    do {
        // Each round begins by discarding input the port still holds.
        m_port.DiscardUnheard();
        std::optional<XidAnswer> found;
        for (BYTE bySlot = 0; bySlot < anSlots[byFlags]; ++bySlot) {
            const std::vector<Response> aResponses = Transmit(XidCommand(m_options.dwAddress, byFlags, bySlot),
                                                              "XID slot " + std::to_string(bySlot), EWait::Slot);
            for (const Response& response : aResponses) {
                std::string strProblem;
                const std::optional<XidAnswer> answer =
                    ReadXidAnswer(response, m_options.dwAddress, byFlags, bySlot, strProblem);
                if (!answer)
                    m_transcript.Problem(strProblem);
                else if (found)
                    m_transcript.Problem("the station answered a second time in one discovery");
                else
                    found = answer;
            }
        }
        // The closing XID goes out after every round, whether a station was found or not, and
        // nothing is waited for.
        Transmit(XidCommand(m_options.dwAddress, byFlags, IRLAP_XID_LAST_SLOT), "XID end of discovery", EWait::None);
        if (found) {
            m_dwStation = found->dwStation;
            // The station address is shown as four bytes, most significant first, as it travels on
            // the wire.
            m_transcript.Note(ELayer::Link, "found station " + Hex(Bytes{BYTE(m_dwStation >> 24), BYTE(m_dwStation >> 16),
                                                                          BYTE(m_dwStation >> 8), BYTE(m_dwStation)}) +
                                                " in slot " + std::to_string(found->bySlot));
            return;
        }
    } while (Clock::now() < reach);
    throw CLinkError("no station answered the discovery");
}

void CIrlapPrimary::Connect()
{
    // The SNRM is sent with retries. A DM refuses the connection; any other last answer must be a
    // UA with the right addresses and parameters that Negotiate accepts.
    const Bytes abySnrm = SnrmCommand(m_options.dwAddress, m_dwStation, m_options.byConnection, m_offered);
    const std::vector<Response> aResponses = Exchange(abySnrm, "SNRM");
    const Response& last = aResponses.back();
    if (last.eKind == EResponse::Dm)
        throw CLinkError("the station refused the connection (DM)");
    std::string strProblem;
    const std::optional<UaAnswer> ua = ReadUaToSnrm(last, m_dwStation, m_options.dwAddress, strProblem);
    std::optional<Negotiated> negotiated;
    if (ua)
        negotiated = Negotiate(m_offered, *ua, strProblem);
    // A wrong connection address on an otherwise readable UA replaces any earlier message, so the
    // transcript names that reason.
    if (ua && last.byConnection != m_options.byConnection)
        strProblem = "the UA is not sent to the connection address";
    if (!negotiated || !strProblem.empty()) {
        m_transcript.Problem(strProblem);
        throw CLinkError("no connection");
    }
    m_negotiated = *negotiated;
    // The new rate applies from the next frame, and the pause for the minimum turnaround comes
    // before any frame at that rate.
    m_port.SetLine(m_negotiated.dwRate);
    m_transcript.Note(ELayer::Link, "connected at " + std::to_string(m_negotiated.dwRate) + " bit/s, I-frames of up to " +
                                        std::to_string(MaxBlock()) + " bytes");
    Pause(m_negotiated.msMinTurnaround);
    m_bConnected = true;
    // Both counters restart at 0 and nothing is outstanding, so the answer to the RR below must
    // carry N(R)=0 or CheckNr throws.
    m_vs = m_vr = 0;
    // The station reports the connection up at the first RR after its UA.
    Take(Exchange(RrCommand(m_options.byConnection, m_vr), "RR N(R)=0"));
    if (m_options.bUnknownCommand)
        SendUnknownCommand();
}

void CIrlapPrimary::SendUnknownCommand()
{
    const Bytes abyFrame = UnknownCommand(m_options.byConnection);
    const Response last = Exchange(abyFrame, "a command of no IrLAP kind").back();
    // The FRMR counts as the rejection only when it is for our connection and its first
    // information byte repeats the unknown control byte. Anything else is only logged, and the
    // link carries on.
    const bool bRejected = last.eKind == EResponse::Frmr && last.byConnection == m_options.byConnection &&
                           last.abyFrame.size() >= 3 && last.abyFrame[2] == abyFrame[1];
    if (!bRejected)
        m_transcript.Problem("a command of no IrLAP kind was answered with " + Describe(last) + " " +
                             Hex(last.abyFrame) + ", not with the FRMR that rejects it");
}

// Window of one, modulo 8. While an I-frame is outstanding, N(R)=V(S)+1 acknowledges it (V(S) 7
// and N(R) 0 moves V(S) to 0); N(R)=V(S) acknowledges nothing new; any other N(R) ends the link.
void CIrlapPrimary::CheckNr(BYTE nr)
{
    if (m_bOutstanding && nr == ((m_vs + 1) & 7)) {
        m_vs = nr;
        m_bOutstanding = false;
    } else if (nr != m_vs) {
        m_transcript.Problem("N(R) " + std::to_string(nr) + " acknowledges no frame of ours (V(S) " +
                             std::to_string(m_vs) + ")");
        throw CLinkError("sequence numbers lost");
    }
}

void CIrlapPrimary::Take(const std::vector<Response>& aResponses)
{
    for (const Response& response : aResponses) {
        // Answers for another connection address are logged and skipped, not thrown.
        if (response.byConnection != m_options.byConnection) {
            m_transcript.Problem("an answer for connection address " + std::to_string(response.byConnection));
            continue;
        }
        switch (response.eKind) {
        case EResponse::I:
            // Only the expected N(S) is taken: V(R) advances modulo 8, and the frame minus its
            // address and control bytes is queued for Receive. The N(R) is checked either way.
            if (response.ns == m_vr) {
                m_vr = (m_vr + 1) & 7;
                m_aabyReceived.emplace_back(response.abyFrame.begin() + 2, response.abyFrame.end());
                m_bOwesAck = true;
            } else {
                m_transcript.Note(ELayer::Link, "an I-frame received before, dropped");
            }
            CheckNr(response.nr);
            break;
        case EResponse::Rr:
        case EResponse::Rej:
        case EResponse::Srej:
            // RR, REJ and SREJ all end a busy spell; RNR starts one, which SendBlock waits out by
            // polling.
            m_bRemoteBusy = false;
            CheckNr(response.nr);
            break;
        case EResponse::Rnr:
            m_bRemoteBusy = true;
            CheckNr(response.nr);
            break;
        case EResponse::Dm:
            m_transcript.Problem("the station left the connection (DM)");
            throw CLinkError("the station left the connection");
        // A UA, FRMR, XID or unknown kind in the connected state ends the link.
        default:
            m_transcript.Problem("the station answered with " + Describe(response) + ": " + Hex(response.abyFrame));
            throw CLinkError("unexpected answer");
        }
    }
}

void CIrlapPrimary::SendBlock(std::span<const BYTE> abyBlock)
{
    if (abyBlock.size() > MaxBlock())
        throw CLinkError("a block larger than the link takes");
    // The loop ends only when CheckNr clears m_bOutstanding on an acknowledgement. Until then m_vs
    // is unchanged, so every resend carries the same N(S).
    m_bOutstanding = true;
    bool bSendI = true;
    bool bSentBefore = false;
    DWORD nSilent = 0;
    DWORD nRefused = 0;
    const Deadline busyLimit = DeadlineIn(m_options.msBusy);
    while (m_bOutstanding) {
        const BYTE ns = m_vs;
        const Bytes abyFrame = bSendI ? ICommand(m_options.byConnection, m_vr, ns, abyBlock)
                                      : RrCommand(m_options.byConnection, m_vr);
        // Every I-frame sent after the first one for this block counts as a retransmission.
        if (bSendI && std::exchange(bSentBefore, true))
            ++m_stats.nRetransmissions;
        // Either frame carries N(R)=V(R), which acknowledges every I-frame taken so far.
        m_bOwesAck = false;
        const std::vector<Response> aResponses =
            Transmit(abyFrame, bSendI ? "I N(S)=" + std::to_string(ns) + " N(R)=" + std::to_string(m_vr)
                                      : "RR N(R)=" + std::to_string(m_vr), EWait::Answer);
        Take(aResponses);
        if (!m_bOutstanding)
            break;
        // Silent passes in a row are limited to nRetries, and the count resets whenever the
        // station answers.
        if (!HasFinal(aResponses)) {
            if (++nSilent > m_options.nRetries)
                throw CLinkError("the station stopped answering");
            bSendI = false;    // ask where it stands before sending again
            continue;
        }
        nSilent = 0;
        // The busy limit runs from the start of SendBlock, not from the first RNR.
        if (m_bRemoteBusy) {
            if (Clock::now() > busyLimit)
                throw CLinkError("the station stayed busy");
            Pause(m_options.msPollPause);
            bSendI = false;
            continue;
        }
        // An answered I-frame pass that leaves the block unacknowledged counts as a refusal, and
        // refusals are never reset within one call. After an answered RR, the next pass sends the
        // I-frame again.
        if (bSendI && ++nRefused > m_options.nRetries)
            throw CLinkError("the station does not take the I-frame");
        bSendI = true;
    }
}

void CIrlapPrimary::Poll()
{
    // The RR's N(R)=V(R) acknowledges everything taken, so no acknowledgement stays owed; Take
    // queues any I-frames in the answer.
    m_bOwesAck = false;
    Take(Exchange(RrCommand(m_options.byConnection, m_vr), "RR N(R)=" + std::to_string(m_vr)));
}

Bytes CIrlapPrimary::Receive(Deadline deadline)
{
    // Queued blocks are returned first, each one I-frame's information field. The deadline is
    // checked only before each poll, and a poll with its retries can run past it; a passed
    // deadline with an empty queue returns empty without polling.
    while (m_aabyReceived.empty()) {
        if (Clock::now() >= deadline)
            return {};
        Poll();
        if (m_aabyReceived.empty())
            Pause(m_options.msPollPause);
    }
    Bytes aby = std::move(m_aabyReceived.front());
    m_aabyReceived.pop_front();
    return aby;
}

void CIrlapPrimary::Close()
{
    // Acknowledges the station's last I-frames before the DISC.
    if (m_bOwesAck)
        Poll();
    const std::vector<Response> aResponses = Exchange(DiscCommand(m_options.byConnection), "DISC");
    const Response& last = aResponses.back();
    const Bytes& aby = last.abyFrame;
    // The expected UA carries the station's address and then ours, four bytes each after the
    // address and control bytes, 10 bytes in all. A different answer is only logged, and the link
    // is taken down and the line reset to 9600 either way.
    const bool bUa = last.eKind == EResponse::Ua && last.byConnection == m_options.byConnection && aby.size() == 10 &&
                     Read32(aby, 2) == m_dwStation && Read32(aby, 6) == m_options.dwAddress;
    if (!bUa)
        m_transcript.Problem("DISC answered with " + Describe(last) + " " + Hex(aby) +
                             ", not the UA with the station's address and ours");
    m_bConnected = false;
    m_port.SetLine(9600);
    m_transcript.Note(ELayer::Link, "disconnected, back to 9600 bit/s");
}

} // namespace appliance
