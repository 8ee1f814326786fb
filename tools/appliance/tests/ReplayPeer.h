// The other end of a loop-back run: plays a recording of what the appliance is expected to send and
// what it should get back. For each step it takes what the appliance sends, compares it with the
// step, and answers with the step's reply. Over a serial line a step is one SIR frame (compared
// without its stuffing and check sequence; the reply is wrapped here); over a stream socket it is
// exactly the expected bytes.
#pragma once

#include "Sir.h"

#include <orv/platform/UniqueFd.h>

#include <deque>
#include <thread>

namespace appliance {

struct ReplayStep {
    Bytes abyExpected;          // a frame's address, control and information; or stream bytes
    Bytes abyReply;             // empty: no answer
    bool bDamaged = false;      // serial: a frame whose check fails is expected, its bytes not compared
    DWORD dwRate = 0;           // serial: the appliance's line rate when the frame comes; 0: not checked
};

// The system's side of the IrDA stand-in for a service: a listening socket where the appliance
// looks for it (the runtime folder of the test's ORV_ROOT).
CUniqueFd ListenOnIrdaService(const std::string& strService);

enum class EReplay { SerialFrames, Stream };
// What the stream peer expects after the last step: the appliance closes, or holds the link open.
enum class EReplayEnd { Closed, HeldOpen };

class CReplayPeer {
public:
    // fd: the line's far end, or a listening socket (Stream: the first connection is taken).
    // fdApplianceLine: a descriptor of the line that reads the appliance's rate (a pseudo-
    // terminal's master reads its slave's); -1 when not checked.
    CReplayPeer(int fd, EReplay eReplay, std::vector<ReplayStep> aSteps, EReplayEnd eEnd = EReplayEnd::Closed,
                int fdApplianceLine = -1);
    ~CReplayPeer();

    // Waits for the recording's end; what did not match, in order.
    std::vector<std::string> Finish();

private:
    void Play();
    bool TakeFrame(const ReplayStep& step, size_t iStep);
    bool TakeBytes(const ReplayStep& step, size_t iStep);
    void Mismatch(const std::string& str);

    int m_fd;
    const EReplay m_eReplay;
    const std::vector<ReplayStep> m_aSteps;
    const EReplayEnd m_eEnd;
    const int m_fdApplianceLine;
    int m_fdConnection = -1;
    CSirReceiver m_receiver;
    std::deque<SirFrame> m_aPending;
    std::vector<std::string> m_astrMismatches;
    std::thread m_thread;
};

} // namespace appliance
