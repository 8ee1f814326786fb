#include "IrdaLink.h"

#include "Transcript.h"

#include <orv/platform/Folders.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace appliance {
namespace {

constexpr size_t CCH_MAX_SERVICE = 24;
constexpr DWORD MS_CONNECT_RETRY = 20;

} // namespace

DWORD IrdaServicePath(const std::string& strService, std::string& out_strPath)
{
    if (strService.empty() || strService.size() > CCH_MAX_SERVICE || strService.find('/') != std::string::npos ||
        strService.find('\0') != std::string::npos)
        return ERROR_INVALID_NAME;
    std::string strFolder;
    if (const DWORD dwError = OrvRuntimeFolder(strFolder))
        return dwError;
    const std::string strPath = strFolder + "irda/" + strService;
    if (strPath.size() >= sizeof(sockaddr_un::sun_path))
        return ERROR_FILENAME_EXCED_RANGE;
    out_strPath = strPath;
    return ERROR_SUCCESS;
}

CIrdaLink::CIrdaLink(const IrdaOptions& options, CTranscript& transcript) : m_options(options), m_transcript(transcript)
{
}

void CIrdaLink::Open()
{
    std::string strPath;
    if (const DWORD dwError = IrdaServicePath(m_options.strService, strPath))
        throw CLinkError("no socket path for the service \"" + m_options.strService + "\" (error " +
                         std::to_string(dwError) + ")");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, strPath.c_str(), strPath.size() + 1);
    const Deadline reach = DeadlineIn(m_options.msReach);
    for (;;) {
        CUniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd)
            FailErrno("socket");
        if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            m_fd = std::move(fd);
            break;
        }
        if ((errno != ENOENT && errno != ECONNREFUSED) || Clock::now() >= reach)
            FailErrno("cannot reach " + strPath);
        std::this_thread::sleep_for(std::chrono::milliseconds(MS_CONNECT_RETRY));
    }
    m_transcript.Note(ELayer::Link, "connected to " + strPath);
}

void CIrdaLink::SendBlock(std::span<const BYTE> abyBlock)
{
    const DWORD iFrame = ++m_stats.nFramesSent;
    Bytes aby(abyBlock.begin(), abyBlock.end());
    if (iFrame == m_options.faults.iFlipByteInFrame && !aby.empty()) {
        aby[aby.size() / 2] ^= 0x01;
        m_transcript.Note(ELayer::Link, "block " + std::to_string(iFrame) + " goes out with one byte changed");
    }
    m_transcript.Sent(ELayer::Link, "block " + std::to_string(iFrame), aby);
    // A peer that takes nothing for this long has stopped reading.
    const Deadline deadline = DeadlineIn(10000);
    size_t cbDone = 0;
    while (cbDone < aby.size()) {
        const ssize_t cb = ::send(m_fd.Get(), aby.data() + cbDone, aby.size() - cbDone, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (cb > 0) {
            cbDone += static_cast<size_t>(cb);
            continue;
        }
        if (errno != EAGAIN && errno != EINTR)
            FailErrno("the peer went away");
        pollfd pfd = {m_fd.Get(), POLLOUT, 0};
        if (::poll(&pfd, 1, MsUntil(deadline)) == 0)
            throw CLinkError("the peer takes no more bytes");
    }
    if (iFrame == m_options.faults.iSilentAfterFrame) {
        m_transcript.Note(ELayer::Link, "silent after block " + std::to_string(iFrame));
        throw CLinkSilenced();
    }
}

Bytes CIrdaLink::Receive(Deadline deadline)
{
    for (;;) {
        BYTE aby[CB_MAX_BLOCK];
        const ssize_t cb = ::recv(m_fd.Get(), aby, sizeof aby, MSG_DONTWAIT);
        if (cb > 0) {
            m_transcript.Received(ELayer::Link, "bytes", std::span<const BYTE>(aby, static_cast<size_t>(cb)));
            return Bytes(aby, aby + cb);
        }
        if (cb == 0)
            throw CLinkError("the peer closed the connection");
        if (errno != EAGAIN && errno != EINTR)
            FailErrno("the peer went away");
        const int msLeft = MsUntil(deadline);
        if (msLeft == 0)
            return {};
        pollfd pfd = {m_fd.Get(), POLLIN, 0};
        ::poll(&pfd, 1, msLeft);
    }
}

void CIrdaLink::Close()
{
    if (m_fd) {
        ::shutdown(m_fd.Get(), SHUT_RDWR);
        m_fd.Reset();
        m_transcript.Note(ELayer::Link, "socket closed");
    }
}

} // namespace appliance
