// The appliance's side of the serial cable: an IrLAP primary station in normal response mode with
// a window of one frame. It discovers the station at 9600 bit/s (XID slots, then the closing XID),
// connects with SNRM and the negotiation parameters, changes to the agreed rate after the UA, and
// then carries OBEX bytes straight in the I-frames' information fields, polling with RR while the
// station has nothing to send. DISC ends the link and returns to 9600.
//
// Every answer is checked: check sequence, address, kind, N(R) and N(S), the XID and UA contents;
// what breaks the protocol becomes a problem in the transcript. A poll left without an answer is
// repeated; an I-frame the station did not take is sent again. Faults: a frame sent with one byte
// changed, silence from a frame on, and a command of no IrLAP kind right after the connection.
#pragma once

#include "IrlapFrames.h"
#include "Link.h"
#include "Sir.h"

#include <deque>

namespace appliance {

class CSerialPort;
class CTranscript;

struct IrlapOptions {
    DWORD dwAddress = 0x2E1A5C03;   // the appliance's device address
    BYTE byConnection = 0x2A;       // the connection address it assigns in the SNRM
    BYTE bySlotsCode = 1;           // discovery slots: 0 one, 1 six, 2 eight, 3 sixteen
    DWORD dwMaxRate = 115200;       // highest rate offered
    BYTE byLinkDisconnect = 0x01;   // link disconnect time offered (0x01: 3 s)
    DWORD nExtraBofs = 0;
    DWORD msSlot = 100;             // wait in each discovery slot
    DWORD msResponse = 500;         // wait for the answer to a poll, beyond the bytes' own time
    DWORD msPollPause = 10;         // between polls while the station has nothing to send
    DWORD msReach = 10000;          // how long discovery is tried
    DWORD msBusy = 10000;           // how long a busy station (RNR) is waited for
    DWORD nRetries = 10;            // polls in a row without an answer before the link is lost
    LinkFaults faults;
    bool bUnknownCommand = false;   // fault: right after connecting, a command of no IrLAP kind, which
                                    // the station must reject with FRMR and go on
};

class CIrlapPrimary final : public IObexLink {
public:
    CIrlapPrimary(CSerialPort& port, const IrlapOptions& options, CTranscript& transcript);

    void Open() override;
    DWORD MaxBlock() const override;
    void SendBlock(std::span<const BYTE> abyBlock) override;
    Bytes Receive(Deadline deadline) override;
    void Close() override;
    const LinkStats& Stats() const override { return m_stats; }

    const Negotiated& Link() const { return m_negotiated; }

private:
    enum class EWait { None, Slot, Answer };

    // Sends one frame and collects the answer up to the frame with the final bit.
    std::vector<Response> Transmit(const Bytes& abyFrame, const std::string& strWhat, EWait eWait);
    // Polls with RR (or sends the pending I-frame) until the station answers; throws when it
    // stays silent for nRetries polls.
    std::vector<Response> Exchange(const Bytes& abyFrame, const std::string& strWhat);
    void Discover();
    void Connect();
    void SendUnknownCommand();
    // Takes the station's answers in the connected state: data, acknowledgements, busy.
    void Take(const std::vector<Response>& aResponses);
    void CheckNr(BYTE nr);
    // One RR: acknowledges what came, and fetches what the station has to send.
    void Poll();

    CSerialPort& m_port;
    const IrlapOptions m_options;
    CTranscript& m_transcript;
    CSirReceiver m_receiver;
    LinkStats m_stats;

    DWORD m_dwStation = 0;
    LinkParams m_offered;
    Negotiated m_negotiated;
    bool m_bConnected = false;
    BYTE m_vs = 0;                  // N(S) of the next new I-frame
    BYTE m_vr = 0;                  // N(S) expected of the station's next I-frame
    bool m_bOutstanding = false;    // our last I-frame is not acknowledged yet
    bool m_bRemoteBusy = false;     // the station answered RNR
    bool m_bOwesAck = false;        // a station I-frame not acknowledged by any frame of ours yet
    std::deque<Bytes> m_aabyReceived;
};

} // namespace appliance
