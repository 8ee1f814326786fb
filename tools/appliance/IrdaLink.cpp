#include "IrdaLink.h"

#include "Transcript.h"

#include <orv/platform/IrDa.h>
#include <orv/platform/UnixSocket.h>

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace appliance {
namespace {

// The pause between attempts to connect while the service's socket is missing or refuses.
constexpr DWORD MS_CONNECT_RETRY = 20;

} // namespace

CIrdaLink::CIrdaLink(const IrdaOptions& options, CTranscript& transcript) : m_options(options), m_transcript(transcript)
{
}

void CIrdaLink::Open()
{
    std::string strPath;
    if (const DWORD dwError = OrvIrdaServicePath(m_options.strService, strPath))
        throw CLinkError("no socket path for the service \"" + m_options.strService + "\" (error " +
                         std::to_string(dwError) + ")");
    const Deadline reach = DeadlineIn(m_options.msReach);
    for (;;) {
        CUniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd)
            FailErrno("socket");
        if (OrvConnectUnixSocket(fd.Get(), strPath) == 0) {
            if (fcntl(fd.Get(), F_SETFL, O_NONBLOCK) != 0)
                FailErrno("fcntl");
            m_fd = std::move(fd);
            break;
        }
        // Only a missing socket or a refused connection is retried, until the reach deadline; any
        // other error ends Open at once.
        if ((errno != ENOENT && errno != ECONNREFUSED) || Clock::now() >= reach)
            FailErrno("cannot reach " + strPath);
        std::this_thread::sleep_for(std::chrono::milliseconds(MS_CONNECT_RETRY));
    }
    m_transcript.Note(ELayer::Link, "connected to " + strPath);
    SilenceOnceConnected(m_options.faults, m_transcript);
}

void CIrdaLink::SendBlock(std::span<const BYTE> abyBlock)
{
    // Blocks are counted from 1, matching the fault options, whose frame numbers start at 1.
    const DWORD iFrame = ++m_stats.nFramesSent;
    Bytes aby(abyBlock.begin(), abyBlock.end());
    if (iFrame == m_options.faults.iFlipByteInFrame && !aby.empty()) {
        // Flips the low bit of the middle byte: for a block of 5 bytes, the byte at index 2.
        aby[aby.size() / 2] ^= 0x01;
        m_transcript.Note(ELayer::Link, "block " + std::to_string(iFrame) + " goes out with one byte changed");
    }
    m_transcript.Sent(ELayer::Link, "block " + std::to_string(iFrame), aby);
    // A peer that takes nothing for this long has stopped reading.
    WriteAll(m_fd.Get(), EDescriptor::Socket, aby, DeadlineIn(10000), "the peer");
    if (iFrame == m_options.faults.iSilentAfterFrame) {
        m_transcript.Note(ELayer::Link, "silent after block " + std::to_string(iFrame));
        // Thrown after the write, so the block that triggers the silence is still delivered.
        throw CLinkSilenced();
    }
}

Bytes CIrdaLink::Receive(Deadline deadline)
{
    const Bytes aby = ReadSome(m_fd.Get(), deadline, "the peer");
    if (!aby.empty())
        m_transcript.Received(ELayer::Link, "bytes", aby);
    return aby;
}

void CIrdaLink::Close()
{
    // Only an open socket is shut down and closed, so a second Close notes nothing.
    if (m_fd) {
        ::shutdown(m_fd.Get(), SHUT_RDWR);
        m_fd.Reset();
        m_transcript.Note(ELayer::Link, "socket closed");
    }
}

} // namespace appliance
