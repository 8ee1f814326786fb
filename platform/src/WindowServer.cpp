/*
 * Carries one request per connection between processes over each window's SOCK_SEQPACKET socket. A
 * sender calls WireConnect, then WireSendRequest, waits for the connection to become readable and
 * calls WireReadReply, with each step bounded by a GetTickCount64 deadline. Start launches a
 * detached thread that runs Run. Listen and StopListening change m_listeners under m_mutex and
 * raise m_efdWake so that Run rebuilds its poll set. Run accepts connections, drops any whose
 * request misses its deadline, and hands each well-formed request with its connection to the
 * callback, which replies through WireWriteReply.
 */
#include "WindowServer.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Time.h>
#include <orv/platform/UnixSocket.h>
#include <orv/platform/Window.h>

#include "WindowDirectory.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

namespace orv::platform {
namespace {

bool PeerIsSameUser(int fd)
{
    ucred cred{};
    socklen_t cb = sizeof cred;
    // A failed getsockopt counts as another user, so the connection is refused.
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &cb) == 0 && cred.uid == geteuid();
}

// A peer that went away while we talked to it: its window is gone for us.
DWORD WireError(int iErrno)
{
    // ENOENT arises once StopListening has unlinked the socket file, and ECONNREFUSED when nothing
    // listens on it any more.
    return iErrno == ECONNRESET || iErrno == EPIPE || iErrno == ECONNREFUSED || iErrno == ENOENT
               ? ERROR_INVALID_WINDOW_HANDLE
               : OrvWin32FromErrno(iErrno);
}

} // namespace

int PollTimeoutUntil(ULONGLONG ullDeadline)
{
    if (ullDeadline == NO_DEADLINE)
        return -1;
    const ULONGLONG ullNow = GetTickCount64();
    // poll takes an int, so the wait is capped at INT_MAX. For example, a deadline of 5000 at tick
    // 4200 gives 800, and at tick 5000 or later it gives 0.
    return ullNow >= ullDeadline ? 0 : static_cast<int>(std::min<ULONGLONG>(ullDeadline - ullNow, INT_MAX));
}

DWORD WireConnect(HWND hwnd, ULONGLONG ullDeadline, CUniqueFd& out_fd)
{
    std::string strPath;
    if (const DWORD dwError = WindowSocketPath(hwnd, strPath))
        return dwError;
    CUniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return OrvWin32FromErrno(errno);
    while (OrvConnectUnixSocket(fd.Get(), strPath) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)   // anything but a full backlog
            return WireError(errno);
        // With NO_DEADLINE this yields -1, never 0, so connecting retries without limit.
        if (PollTimeoutUntil(ullDeadline) == 0)
            return ERROR_TIMEOUT;
        Sleep(1);   // the receiving thread is behind: it takes its backlog in a moment
    }
    if (!PeerIsSameUser(fd.Get()))
        return ERROR_ACCESS_DENIED;
    out_fd = std::move(fd);
    return ERROR_SUCCESS;
}

DWORD WireSendRequest(int fd, const CWireRequest& request, ULONGLONG ullDeadline)
{
    for (;;) {
        // On SOCK_SEQPACKET a request goes out as one record, so only the full 24 bytes count as
        // sent.
        if (send(fd, &request, sizeof request, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof request))
            return ERROR_SUCCESS;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return WireError(errno);
        pollfd pfd{fd, POLLOUT, 0};
        const int iTimeout = PollTimeoutUntil(ullDeadline);
        // The deadline is checked before polling, so a past deadline never polls. A poll
        // interrupted by EINTR loops back to retry the send.
        if (iTimeout == 0 || (poll(&pfd, 1, iTimeout) < 0 && errno != EINTR))
            return iTimeout == 0 ? ERROR_TIMEOUT : OrvWin32FromErrno(errno);
    }
}

DWORD WireReadReply(int fd, CWireReply& out_reply)
{
    CWireReply reply{};
    ssize_t cb;
    do {
        // The returned length is the packet's real size, so a reply of another size is rejected
        // below rather than read in part.
        cb = recv(fd, &reply, sizeof reply, MSG_TRUNC);   // MSG_TRUNC: the packet's real length
    } while (cb < 0 && errno == EINTR);
    if (cb < 0)
        return WireError(errno);
    if (cb == 0)
        return ERROR_INVALID_WINDOW_HANDLE;   // closed without a reply: the window's process ended
    if (cb != static_cast<ssize_t>(sizeof reply))
        return ERROR_INVALID_DATA;
    out_reply = reply;
    return ERROR_SUCCESS;
}

void WireWriteReply(int fd, DWORD dwError, LRESULT lResult) noexcept
{
    const CWireReply reply{dwError, 0, lResult};
    // The reply never blocks the receiving side. A sender that closed, or a full buffer, simply
    // loses it.
    [[maybe_unused]] const ssize_t cb = send(fd, &reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
}

DWORD CWindowServer::Start(FnRequest fnRequest, std::unique_ptr<CWindowServer>& out_pServer)
{
    std::unique_ptr<CWindowServer> pServer(new CWindowServer(std::move(fnRequest)));
    if (!pServer->m_efdWake.Valid())
        return OrvWin32FromErrno(errno);
    try {
        // The thread holds a raw pointer, so the server must outlive the process's use of it.
        std::thread([pRaw = pServer.get()] { pRaw->Run(); }).detach();   // the server outlives it
    } catch (const std::system_error&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    out_pServer = std::move(pServer);
    return ERROR_SUCCESS;
}

DWORD CWindowServer::Listen(HWND hwnd)
{
    std::string strPath;
    if (const DWORD dwError = WindowSocketPath(hwnd, strPath))
        return dwError;
    CUniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return OrvWin32FromErrno(errno);
    if (OrvBindUnixSocket(fd.Get(), strPath) != 0)
        return OrvWin32FromErrno(errno);
    if (listen(fd.Get(), SOMAXCONN) != 0) {
        const DWORD dwError = OrvWin32FromErrno(errno);
        // The socket file made by bind is removed, so no stale file is left for senders to find.
        unlink(strPath.c_str());
        return dwError;
    }
    std::lock_guard lock(m_mutex);
    m_listeners.emplace(hwnd, std::move(fd));
    m_efdWake.Raise();
    return ERROR_SUCCESS;
}

void CWindowServer::StopListening(HWND hwnd)
{
    std::string strPath;
    // Unlinking first makes new connects fail with ENOENT at once, even before the thread drops
    // the descriptor.
    if (WindowSocketPath(hwnd, strPath) == ERROR_SUCCESS)
        unlink(strPath.c_str());
    std::lock_guard lock(m_mutex);
    const auto it = m_listeners.find(hwnd);
    if (it == m_listeners.end())
        return;
    // The descriptor is not closed here because Run may be inside poll on it. Run clears m_closing
    // only after its poll has returned.
    m_closing.push_back(std::move(it->second));
    m_listeners.erase(it);
    m_efdWake.Raise();
}

void CWindowServer::Run()
{
    std::vector<CPending> aPending;
    std::vector<pollfd> aPollFds;
    std::vector<HWND> aListening;
    for (;;) {
        aPollFds.clear();
        aListening.clear();
        {
            std::lock_guard lock(m_mutex);
            m_closing.clear();
            // Lowering before taking the snapshot means any later Raise keeps the eventfd
            // readable, so the next poll returns at once.
            m_efdWake.Lower();
            // Index 0 is the eventfd, then come the listeners in aListening order, then the
            // pending connections in aPending order.
            aPollFds.push_back({m_efdWake.Fd(), POLLIN, 0});
            for (const auto& [hwnd, fd] : m_listeners) {
                aPollFds.push_back({fd.Get(), POLLIN, 0});
                aListening.push_back(hwnd);
            }
        }
        ULONGLONG ullDeadline = NO_DEADLINE;
        for (const CPending& pending : aPending) {
            aPollFds.push_back({pending.fd.Get(), POLLIN, 0});
            ullDeadline = std::min(ullDeadline, pending.ullDeadline);
        }
        if (poll(aPollFds.data(), aPollFds.size(), PollTimeoutUntil(ullDeadline)) < 0 && errno != EINTR) {
            Sleep(10);   // out of memory for poll: try again rather than end the process's messages
            continue;
        }

        // For example, with two listeners the pending connections start at index 3.
        const size_t iFirstPending = 1 + aListening.size();
        std::vector<CPending> aKept;
        for (size_t i = 0; i < aPending.size(); ++i) {
            // Any revents, including a hangup, goes to Receive. A connection not handed over is
            // closed when aPending is replaced.
            if (aPollFds[iFirstPending + i].revents != 0)
                Receive(aPending[i]);
            else if (GetTickCount64() < aPending[i].ullDeadline)   // a sender that never sends is dropped
                aKept.push_back(std::move(aPending[i]));
        }
        aPending = std::move(aKept);
        // Connections accepted here join aPending after its pass, so they are first polled in the
        // next round.
        for (size_t i = 0; i < aListening.size(); ++i) {
            if (aPollFds[1 + i].revents != 0)
                Accept(aPollFds[1 + i].fd, aListening[i], aPending);
        }
    }
}

void CWindowServer::Accept(int fdListen, HWND hwnd, std::vector<CPending>& inout_aPending)
{
    for (;;) {
        // The socket is non-blocking, so the loop drains the backlog until accept4 fails.
        CUniqueFd fd(accept4(fdListen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd)
            return;   // the backlog is empty (or the listener is going)
        if (PeerIsSameUser(fd.Get()))
            inout_aPending.push_back({hwnd, std::move(fd), GetTickCount64() + WIRE_LIMIT_MS});
    }
}

void CWindowServer::Receive(CPending& pending)
{
    CWireRequest request{};
    const ssize_t cb = recv(pending.fd.Get(), &request, sizeof request, MSG_TRUNC);
    // The request is zero-initialised, so a read that fills nothing leaves kind 0, which matches
    // no known kind.
    const bool bKnown = request.uKind == WIRE_POST || request.uKind == WIRE_SEND || request.uKind == WIRE_BROADCAST;
    if (cb != static_cast<ssize_t>(sizeof request) || !bKnown)
        return;   // closed, short, long or unknown: dropped with the connection
    // The callback now owns the connection and the reply. The pending entry keeps an empty
    // descriptor, so dropping it closes nothing.
    m_fnRequest(pending.hwnd, request, std::move(pending.fd));
}

} // namespace orv::platform
