// Messages between processes: the wire, the sending side, and the thread that receives for the
// windows of a process. Internal to platform/.
//
// Each window listens on its own Unix-domain socket (SOCK_SEQPACKET), "s<8 hex>" in the window
// folder (WindowDirectory.h). One request is one connection: the sender connects, checks that the
// listener runs as its own user, sends one request, reads one reply and closes. The receiving
// thread checks the sender's user on accept (SO_PEERCRED), reads the request and hands it over
// with the connection, on which the reply is written once the window's queue took the post or
// its thread ran the sent message. That thread never runs a window procedure, so it answers posts
// at once even while the window's thread is busy.
#pragma once

#include <orv/platform/Types.h>
#include <orv/platform/UniqueFd.h>

#include "KernelObject.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace orv::platform {

// One request, host byte order (both ends run on this machine).
//   offset 0   4  kind: WIRE_POST, WIRE_SEND or WIRE_BROADCAST
//   offset 4   4  message
//   offset 8   8  wParam
//   offset 16  8  lParam
struct CWireRequest {
    uint32_t uKind;
    uint32_t uMsg;
    uint64_t wParam;
    int64_t lParam;
};
static_assert(sizeof(CWireRequest) == 24);
static_assert(offsetof(CWireRequest, uMsg) == 4);
static_assert(offsetof(CWireRequest, wParam) == 8);
static_assert(offsetof(CWireRequest, lParam) == 16);

// The reply to one request.
//   offset 0   4  Win32 error: 0 when the post was queued or the sent message handled
//   offset 4   4  0
//   offset 8   8  the procedure's result (sent messages)
struct CWireReply {
    uint32_t dwError;
    uint32_t uReserved;
    int64_t lResult;
};
static_assert(sizeof(CWireReply) == 16);
static_assert(offsetof(CWireReply, lResult) == 8);

constexpr uint32_t WIRE_POST = 1;
constexpr uint32_t WIRE_SEND = 2;
// A post to every top-level window of the process the addressed window belongs to, answered as it
// is queued for all of them; refused as a post is when the addressed window is gone.
constexpr uint32_t WIRE_BROADCAST = 3;

// How long connecting, sending and having a post taken may last: a dead process refuses at once,
// a stuck one costs at most this.
constexpr DWORD WIRE_LIMIT_MS = 1000;

// Deadlines are GetTickCount64 values; NO_DEADLINE waits without limit.
constexpr ULONGLONG NO_DEADLINE = ~ULONGLONG{0};
// A poll() timeout for the deadline: -1 without one, else the milliseconds left (0 when past).
int PollTimeoutUntil(ULONGLONG ullDeadline);

// The sending side. A window that does not listen (destroyed, or its process dead) gives
// ERROR_INVALID_WINDOW_HANDLE; a listener of another user ERROR_ACCESS_DENIED.
[[nodiscard]] DWORD WireConnect(HWND hwnd, ULONGLONG ullDeadline, CUniqueFd& out_fd);
[[nodiscard]] DWORD WireSendRequest(int fd, const CWireRequest& request, ULONGLONG ullDeadline);
// Reads the reply once the connection is readable.
[[nodiscard]] DWORD WireReadReply(int fd, CWireReply& out_reply);
// The receiving side's answer; a sender that gave up is not an error.
void WireWriteReply(int fd, DWORD dwError, LRESULT lResult) noexcept;

// The process's receiving thread and its windows' listening sockets. It runs until the process
// ends; Start makes the only one, which is never destroyed.
class CWindowServer {
public:
    using FnRequest = std::function<void(HWND hwnd, const CWireRequest& request, CUniqueFd fdConnection)>;

    [[nodiscard]] static DWORD Start(FnRequest fnRequest, std::unique_ptr<CWindowServer>& out_pServer);
    CWindowServer(const CWindowServer&) = delete;
    CWindowServer& operator=(const CWindowServer&) = delete;

    [[nodiscard]] DWORD Listen(HWND hwnd);
    void StopListening(HWND hwnd);

private:
    struct CPending {   // accepted, request not read yet
        HWND hwnd;
        CUniqueFd fd;
        ULONGLONG ullDeadline;
    };

    explicit CWindowServer(FnRequest fnRequest) : m_fnRequest(std::move(fnRequest)) {}
    void Run();
    void Accept(int fdListen, HWND hwnd, std::vector<CPending>& inout_aPending);
    void Receive(CPending& pending);

    const FnRequest m_fnRequest;
    std::mutex m_mutex;
    std::map<HWND, CUniqueFd> m_listeners;   // m_mutex
    std::vector<CUniqueFd> m_closing;        // m_mutex; closed by the thread, never under its poll()
    CEventFd m_efdWake;                      // readable while the thread must look at m_listeners again
};

} // namespace orv::platform
