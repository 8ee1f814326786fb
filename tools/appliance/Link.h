// How the OBEX client reaches the system: a link that carries blocks of bytes each way. Over the
// serial cable a block is the information field of one IrLAP I-frame; over the IrDA stand-in it is
// one write on the stream socket.
#pragma once

#include "Bytes.h"

#include <chrono>
#include <string>
#include <stdexcept>

namespace appliance {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

inline Deadline DeadlineIn(DWORD dwMilliseconds)
{
    return Clock::now() + std::chrono::milliseconds(dwMilliseconds);
}

// Milliseconds left until the deadline, for poll(); 0 once it has passed.
inline int MsUntil(Deadline deadline)
{
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return ms <= 0 ? 0 : static_cast<int>(ms);
}

// The link failed: the peer went away, or it stopped answering the link layer.
class CLinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed system call: what was done and errno's text.
[[noreturn]] void FailErrno(const std::string& strWhat);

// Both links' non-blocking descriptors; pszEnd names the other end in errors ("the peer").
enum class EDescriptor { Line, Socket };
// Writes every byte (on a socket, without SIGPIPE); throws CLinkError when the other end is gone
// or takes nothing more before the deadline.
void WriteAll(int fd, EDescriptor eDescriptor, std::span<const BYTE> aby, Deadline deadline, const char* pszEnd);
// What arrives first before the deadline; empty at the deadline; throws when the other end is gone.
Bytes ReadSome(int fd, Deadline deadline, const char* pszEnd);

// The appliance went silent on purpose (a fault it was asked for): nothing more is sent, and the
// link is left open for the caller to hold.
class CLinkSilenced : public std::runtime_error {
public:
    CLinkSilenced() : std::runtime_error("silent on purpose") {}
};

// Faults a link injects into what it sends, frames counted from 1 (every frame written, polls and
// retransmissions included; over the IrDA stand-in, every block).
struct LinkFaults {
    DWORD iFlipByteInFrame = 0;     // that frame goes out with one byte changed
    DWORD iSilentAfterFrame = 0;    // nothing is sent after that frame
    bool bSilentOnceConnected = false;   // nothing is sent once the link is up
};

class CTranscript;

// Ends a link's Open with CLinkSilenced, once the link is up, when the faults ask for that.
void SilenceOnceConnected(const LinkFaults& faults, CTranscript& transcript);

struct LinkStats {
    DWORD nFramesSent = 0;
    DWORD nRetransmissions = 0;     // I-frames sent again
    DWORD nTimeouts = 0;            // polls left without an answer
    DWORD nBadFrames = 0;           // received frames with a bad check sequence
};

class IObexLink {
public:
    virtual ~IObexLink() = default;

    // Reaches the peer and sets the link up; throws CLinkError when it cannot.
    virtual void Open() = 0;
    // Largest block the peer takes at once.
    virtual DWORD MaxBlock() const = 0;
    // Hands one block over; returns when the peer has it.
    virtual void SendBlock(std::span<const BYTE> abyBlock) = 0;
    // Bytes from the peer; empty when none came before the deadline.
    virtual Bytes Receive(Deadline deadline) = 0;
    // Ends the link (IrLAP DISC, or the socket closed).
    virtual void Close() = 0;

    virtual const LinkStats& Stats() const = 0;
};

} // namespace appliance
