/*
 * Emulates Winsock IrDA stream sockets on Unix-domain sockets. Binding a service name publishes a
 * socket file under "irda/" in the user's runtime folder, and connections accepted there from the
 * same user become sockets of their own. Each socket is a CIrSocket in the process handle table;
 * the exported calls look up the handle, require an active WSAStartup (except closesocket), check
 * their arguments and forward to the object. Failures set the last error to a WSA code that
 * WSAGetLastError returns. Descriptors are non-blocking, and blocking behaviour comes from poll
 * waits that a wake eventfd cuts short on shutdown or close.
 */
#include <orv/platform/IrDa.h>

#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Registry.h>
#include <orv/platform/UniqueFd.h>
#include <orv/platform/UnixSocket.h>

#include "KernelObject.h"
#include "PrivateFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

using namespace orv::platform;
using Clock = std::chrono::steady_clock;

// OrvIrdaServicePath rejects longer names.
constexpr size_t CCH_MAX_SERVICE = 24;
// Version 2.2, the highest that WSAStartup grants.
constexpr WORD HIGHEST_VERSION = MAKEWORD(2, 2);

std::atomic<int> g_nStarted{0};   // WSAStartup calls not yet ended by WSACleanup

// Returns SOCKET_ERROR so that callers can write "return Fail(code)".
int Fail(int iWsaError)
{
    SetLastError(static_cast<DWORD>(iWsaError));
    return SOCKET_ERROR;
}

SOCKET FailSocket(int iWsaError)
{
    Fail(iWsaError);
    return INVALID_SOCKET;
}

// The path errors ENOENT, EACCES and ENAMETOOLONG are reported as an unavailable address, and any
// errno not listed as WSAENETDOWN.
int WsaFromErrno(int iErrno)
{
    switch (iErrno) {
    case EINTR: return WSAEINTR;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EADDRINUSE: return WSAEADDRINUSE;
    case ECONNABORTED: return WSAECONNABORTED;
    case EPIPE:
    case ECONNRESET: return WSAECONNRESET;
    case ENOMEM:
    case ENOBUFS: return WSAENOBUFS;
    case ENOTCONN: return WSAENOTCONN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ENOENT:
    case EACCES:
    case ENAMETOOLONG: return WSAEADDRNOTAVAIL;
    default: return WSAENETDOWN;
    }
}

// A DWORD value of the registry, or dwMissing when the key or value cannot be read as one.
DWORD ReadDword(HKEY hRoot, const char* pszKey, const char* pszValue, DWORD dwMissing)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(hRoot, pszKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return dwMissing;
    DWORD dwType = REG_NONE;
    DWORD dwData = 0;
    DWORD cbData = sizeof dwData;
    const LONG lError = RegQueryValueEx(hKey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwData), &cbData);
    RegCloseKey(hKey);
    // The value must be REG_DWORD and exactly four bytes; anything else counts as missing.
    return lError == ERROR_SUCCESS && dwType == REG_DWORD && cbData == sizeof dwData ? dwData : dwMissing;
}

// Version numbers compare as major, then minor.
int VersionOrder(WORD w)
{
    // MAKEWORD puts the major number in the low byte: 2.2 ranks 514, 1.1 ranks 257, and 1.2 ranks
    // 258, below 2.0 at 512.
    return LOBYTE(w) * 256 + HIBYTE(w);
}

// One socket. Its descriptor is non-blocking; blocking calls wait in poll() on it and on the wake
// descriptor, which shutdown and close raise for good.
class CIrSocket final : public CKernelObject {
public:
    // The wake eventfd is made here, so Valid also has to check it.
    CIrSocket(int iFamily, CUniqueFd fd) : m_iFamily(iFamily), m_fd(std::move(fd)) {}
    ~CIrSocket() override { Unpublish(); }

    bool Valid() const { return m_fd && m_efdWake.Valid(); }
    int Family() const { return m_iFamily; }
    // The size of the family's service address.
    int AddressSize() const
    {
        return m_iFamily == WSA_AF_IRDA_95 ? static_cast<int>(sizeof(SOCKADDR_IRDA_95)) : static_cast<int>(sizeof(SOCKADDR_IRDA));
    }

    int Bind(const std::string& strService);
    int Listen(int iBacklog);
    SOCKET Accept();
    int Recv(char* pBuffer, int cbBuffer);
    int Send(const char* pBuffer, int cbBuffer);
    // A value of 0 means no limit. Any option other than the receive timeout sets the send
    // timeout.
    void SetTimeout(int iOption, DWORD dwMs) { (iOption == WSA_SO_RCVTIMEO ? m_msRecv : m_msSend) = dwMs; }
    int Shutdown();
    void Close();

private:
    // 0 once fd reports sEvents, or WSAEINTR (closed), WSAESHUTDOWN (shut down), WSAETIMEDOUT.
    int Wait(short sEvents, Clock::time_point deadline, bool bLimited);
    void Unpublish();

    const int m_iFamily;
    const CUniqueFd m_fd;
    CEventFd m_efdWake;
    // Closed and shut down both raise the wake descriptor; these flags tell Wait and the calls
    // which of the two happened.
    std::atomic<bool> m_bClosed{false};
    std::atomic<bool> m_bShutdown{false};
    std::atomic<DWORD> m_msRecv{0};
    std::atomic<DWORD> m_msSend{0};

    std::mutex m_mutexService;     // guards the three below
    CUniqueFd m_fdServiceLock;     // held while the socket serves its name
    std::string m_strPath;         // the published socket file, empty when none
    ino_t m_inoPath = 0;           // its inode, so that only this socket's file is removed
};

// The wake descriptor is never lowered, so after a shutdown or close every later Wait returns at
// once. After an EINTR the remaining time is worked out again, so the deadline stays fixed.
// Rounding up means 0.3 ms left polls for 1 ms instead of spinning at 0.
int CIrSocket::Wait(short sEvents, Clock::time_point deadline, bool bLimited)
{
    pollfd apfd[2] = {{m_fd.Get(), sEvents, 0}, {m_efdWake.Fd(), POLLIN, 0}};
    for (;;) {
        int msWait = -1;
        if (bLimited) {
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            msWait = ms > 0 ? static_cast<int>(ms) : 0;
        }
        const int nReady = poll(apfd, 2, msWait);
        if (nReady < 0 && errno == EINTR)
            continue;
        if (nReady < 0)
            return WsaFromErrno(errno);
        // The wake takes precedence over readiness of the socket itself.
        if (apfd[1].revents != 0)
            return m_bClosed ? WSAEINTR : WSAESHUTDOWN;
        if (nReady == 0)
            return WSAETIMEDOUT;
        return 0;
    }
}

// Order matters: the name's flock is taken before the stale socket file is unlinked, so the file
// of a live server is never removed. A second Bind on the same socket fails with WSAEINVAL.
int CIrSocket::Bind(const std::string& strService)
{
    std::string strPath;
    if (OrvIrdaServicePath(strService, strPath) != ERROR_SUCCESS)
        return Fail(WSAEADDRNOTAVAIL);
    // The folder keeps its trailing slash: ".../irda/chat" gives ".../irda/".
    const std::string strFolder = strPath.substr(0, strPath.rfind('/') + 1);
    if (OrvEnsurePrivateFolder(strFolder) != ERROR_SUCCESS)
        return Fail(WSAEADDRNOTAVAIL);
    const std::lock_guard lock(m_mutexService);
    if (!m_strPath.empty())
        return Fail(WSAEINVAL);
    // The lock marks the name as served; a socket file without it was left by a process that died.
    CUniqueFd fdLock(open((strFolder + "." + strService + ".lock").c_str(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fdLock)
        return Fail(WsaFromErrno(errno));
    // EWOULDBLOCK means a live socket serves the name already.
    if (flock(fdLock.Get(), LOCK_EX | LOCK_NB) != 0)
        return Fail(errno == EWOULDBLOCK ? WSAEADDRINUSE : WsaFromErrno(errno));
    // Clears a file left by a dead process, so that the bind below does not find the path taken.
    unlink(strPath.c_str());
    struct stat st{};
    // The inode is recorded so that Unpublish can tell this socket's file apart from a newer one.
    if (OrvBindUnixSocket(m_fd.Get(), strPath) != 0 || stat(strPath.c_str(), &st) != 0)
        return Fail(WsaFromErrno(errno));
    // The lock is kept only on success; on any earlier return fdLock closes and frees the name.
    m_fdServiceLock = std::move(fdLock);
    m_strPath = strPath;
    m_inoPath = st.st_ino;
    return 0;
}

// A socket has to be bound first; the mutex is held only for that check.
int CIrSocket::Listen(int iBacklog)
{
    {
        const std::lock_guard lock(m_mutexService);
        if (m_strPath.empty())
            return Fail(WSAEINVAL);
    }
    if (::listen(m_fd.Get(), iBacklog) != 0)
        return Fail(WsaFromErrno(errno));
    return 0;
}

// Waits without a time limit. A shutdown that wakes it is reported as WSAEINTR, like a close. A
// refused peer's descriptor closes when fd leaves scope on continue.
SOCKET CIrSocket::Accept()
{
    for (;;) {
        if (m_bClosed)
            return FailSocket(WSAEINTR);
        CUniqueFd fd(accept4(m_fd.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (fd) {
            ucred cred{};
            socklen_t cbCred = sizeof cred;
            if (getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &cred, &cbCred) != 0 || cred.uid != geteuid())
                continue;   // only the user's own peers are admitted
            auto pSocket = std::make_shared<CIrSocket>(m_iFamily, std::move(fd));
            if (!pSocket->Valid())
                return FailSocket(WSAEMFILE);
            return reinterpret_cast<SOCKET>(HandleInsert(std::move(pSocket)));
        }
        // EAGAIN, EINTR and ECONNABORTED only mean there is nothing to accept yet, so it waits and
        // tries again.
        if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
            return FailSocket(WsaFromErrno(errno));
        if (const int iError = Wait(POLLIN, {}, false))
            return FailSocket(iError == WSAESHUTDOWN ? WSAEINTR : iError);
    }
}

// Returns whatever a single recv delivers, which is 0 once the peer has ended. The deadline is
// fixed before the loop, so retries share one timeout.
int CIrSocket::Recv(char* pBuffer, int cbBuffer)
{
    const DWORD msLimit = m_msRecv;
    const auto deadline = Clock::now() + std::chrono::milliseconds(msLimit);
    for (;;) {
        if (m_bClosed)
            return Fail(WSAEINTR);
        const ssize_t cbRead = ::recv(m_fd.Get(), pBuffer, static_cast<size_t>(cbBuffer), MSG_DONTWAIT);
        if (cbRead >= 0)
            return static_cast<int>(cbRead);
        if (errno != EAGAIN && errno != EINTR)
            return Fail(WsaFromErrno(errno));
        const int iError = Wait(POLLIN, deadline, msLimit != 0);
        // A shutdown reads as end of stream, while a close gives WSAEINTR.
        if (iError == WSAESHUTDOWN)
            return 0;   // the receiving side is shut
        if (iError != 0)
            return Fail(iError);
    }
}

// Loops until every byte is written or a wait fails. MSG_NOSIGNAL turns a vanished peer into
// EPIPE, and so WSAECONNRESET, rather than SIGPIPE.
int CIrSocket::Send(const char* pBuffer, int cbBuffer)
{
    const DWORD msLimit = m_msSend;
    const auto deadline = Clock::now() + std::chrono::milliseconds(msLimit);
    int cbSent = 0;
    while (cbSent < cbBuffer) {
        if (m_bClosed)
            return Fail(WSAEINTR);
        if (m_bShutdown)
            return Fail(WSAESHUTDOWN);
        const ssize_t cb = ::send(m_fd.Get(), pBuffer + cbSent, static_cast<size_t>(cbBuffer - cbSent),
                                  MSG_NOSIGNAL | MSG_DONTWAIT);
        if (cb > 0) {
            cbSent += static_cast<int>(cb);
            continue;
        }
        // A zero-byte send, like EAGAIN, waits for the socket to become writable.
        if (cb < 0 && errno != EAGAIN && errno != EINTR)
            return Fail(WsaFromErrno(errno));
        if (const int iError = Wait(POLLOUT, deadline, msLimit != 0))
            return Fail(iError);
    }
    return cbSent;
}

int CIrSocket::Shutdown()
{
    m_bShutdown = true;
    const int iResult = ::shutdown(m_fd.Get(), SHUT_RDWR);
    // errno is saved before Raise, whose write could change it.
    const int iErrno = errno;
    m_efdWake.Raise();
    return iResult == 0 ? 0 : Fail(WsaFromErrno(iErrno));
}

// m_bClosed is set before the wake, so every woken Wait reports WSAEINTR and not WSAESHUTDOWN.
void CIrSocket::Close()
{
    m_bClosed = true;
    ::shutdown(m_fd.Get(), SHUT_RDWR);   // a peer hears of the end now, not when the last call returns
    m_efdWake.Raise();
    Unpublish();
}

// Runs from both Close and the destructor; once the path is cleared, the second call returns at
// once. The name's lock is released only after the file is gone.
void CIrSocket::Unpublish()
{
    const std::lock_guard lock(m_mutexService);
    if (m_strPath.empty())
        return;
    // Still under the name's lock: no other socket can have bound the name meanwhile.
    struct stat st{};
    if (stat(m_strPath.c_str(), &st) == 0 && st.st_ino == m_inoPath)
        unlink(m_strPath.c_str());
    m_strPath.clear();
    m_fdServiceLock.Reset();
}

// The socket behind a handle; null with WSAENOTSOCK.
std::shared_ptr<CIrSocket> SocketOf(SOCKET s)
{
    // A handle of any other object type also gives WSAENOTSOCK.
    auto pSocket = HandleLookupAs<CIrSocket>(reinterpret_cast<HANDLE>(s));
    if (!pSocket)
        Fail(WSAENOTSOCK);
    return pSocket;
}

// The same, for the calls that need a start in force.
std::shared_ptr<CIrSocket> Lookup(SOCKET s)
{
    if (g_nStarted.load() == 0) {
        Fail(WSANOTINITIALISED);
        return nullptr;
    }
    return SocketOf(s);
}

} // namespace

// Returns its error directly instead of through the last error. Asking for 3.0 grants 2.2, 2.0 is
// granted as is, and 1.0 is refused.
int WSAStartup(WORD wVersionRequested, WSADATA* pWSAData) noexcept
{
    if (pWSAData == nullptr)
        return WSAEFAULT;
    if (VersionOrder(wVersionRequested) < VersionOrder(MAKEWORD(1, 1)))
        return WSAVERNOTSUPPORTED;
    *pWSAData = WSADATA{};
    pWSAData->wVersion =
        VersionOrder(wVersionRequested) > VersionOrder(HIGHEST_VERSION) ? HIGHEST_VERSION : wVersionRequested;
    pWSAData->wHighVersion = HIGHEST_VERSION;
    std::strcpy(pWSAData->szDescription, "IrDA sockets of the Orvane layer");
    std::strcpy(pWSAData->szSystemStatus, "Running");
    ++g_nStarted;
    return 0;
}

// The compare-exchange loop reloads nStarted after each lost race, so concurrent cleanups never
// push the count below zero.
int WSACleanup() noexcept
{
    int nStarted = g_nStarted.load();
    do {
        if (nStarted == 0)
            return Fail(WSANOTINITIALISED);
    } while (!g_nStarted.compare_exchange_weak(nStarted, nStarted - 1));
    return 0;
}

int WSAGetLastError() noexcept
{
    return static_cast<int>(GetLastError());
}

// The checks run in order, and the first one that fails decides the error.
SOCKET OrvSocket(int af, int type, int protocol) noexcept
{
    try {
        int iError = 0;
        if (g_nStarted.load() == 0)
            iError = WSANOTINITIALISED;
        else if (af != WSA_AF_IRDA && af != WSA_AF_IRDA_95)
            iError = WSAEAFNOSUPPORT;
        else if (type != SOCK_STREAM)
            iError = WSAESOCKTNOSUPPORT;
        else if (protocol != 0)
            iError = WSAEPROTONOSUPPORT;
        else if (!OrvIrdaAvailable())
            iError = WSAEAFNOSUPPORT;
        if (iError != 0)
            return FailSocket(iError);
        // The IrDA family maps onto a Unix-domain stream socket; af is kept only to choose the
        // address layout.
        CUniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd)
            return FailSocket(errno == EMFILE || errno == ENFILE ? WSAEMFILE : WSAENOBUFS);
        auto pSocket = std::make_shared<CIrSocket>(af, std::move(fd));
        if (!pSocket->Valid())
            return FailSocket(WSAEMFILE);
        SetLastError(ERROR_SUCCESS);
        return reinterpret_cast<SOCKET>(HandleInsert(std::move(pSocket)));
    } catch (const std::bad_alloc&) {
        return FailSocket(WSAENOBUFS);
    }
}

int OrvBind(SOCKET s, const void* pAddress, int cbAddress) noexcept
{
    try {
        const auto pSocket = Lookup(s);
        if (!pSocket)
            return SOCKET_ERROR;
        // The buffer must hold at least the whole address structure of the socket's family.
        if (pAddress == nullptr || cbAddress < pSocket->AddressSize())
            return Fail(WSAEFAULT);
        // Both forms begin alike; only the name's field is longer in the older one.
        const auto* const pIrda = static_cast<const SOCKADDR_IRDA_95*>(pAddress);
        if (pIrda->irdaAddressFamily != pSocket->Family())
            return Fail(WSAEAFNOSUPPORT);
        const size_t cchField = pSocket->Family() == WSA_AF_IRDA_95 ? sizeof(SOCKADDR_IRDA_95::irdaServiceName)
                                                                    : sizeof(SOCKADDR_IRDA::irdaServiceName);
        // A name that fills the whole field with no terminating zero is refused. Other rules for
        // the name are checked in OrvIrdaServicePath.
        const size_t cchService = strnlen(pIrda->irdaServiceName, cchField);
        if (cchService == cchField)
            return Fail(WSAEFAULT);   // not zero-ended within the field
        return pSocket->Bind(std::string(pIrda->irdaServiceName, cchService));
    } catch (const std::bad_alloc&) {
        return Fail(WSAENOBUFS);
    }
}

int OrvListen(SOCKET s, int backlog) noexcept
{
    const auto pSocket = Lookup(s);
    return pSocket ? pSocket->Listen(backlog) : SOCKET_ERROR;
}

SOCKET OrvAccept(SOCKET s, void*, int*) noexcept
{
    try {
        const auto pSocket = Lookup(s);
        return pSocket ? pSocket->Accept() : INVALID_SOCKET;
    } catch (const std::bad_alloc&) {
        return FailSocket(WSAENOBUFS);
    }
}

int OrvRecv(SOCKET s, char* pBuffer, int cbBuffer, int flags) noexcept
{
    const auto pSocket = Lookup(s);
    if (!pSocket)
        return SOCKET_ERROR;
    // Flags must be 0; a null buffer is allowed only with length 0.
    if (flags != 0 || cbBuffer < 0 || (pBuffer == nullptr && cbBuffer > 0))
        return Fail(WSAEINVAL);
    return pSocket->Recv(pBuffer, cbBuffer);
}

int OrvSend(SOCKET s, const char* pBuffer, int cbBuffer, int flags) noexcept
{
    const auto pSocket = Lookup(s);
    if (!pSocket)
        return SOCKET_ERROR;
    if (flags != 0 || cbBuffer < 0 || (pBuffer == nullptr && cbBuffer > 0))
        return Fail(WSAEINVAL);
    return pSocket->Send(pBuffer, cbBuffer);
}

int OrvShutdown(SOCKET s, int how) noexcept
{
    const auto pSocket = Lookup(s);
    if (!pSocket)
        return SOCKET_ERROR;
    // Only a shutdown of both directions is supported.
    if (how != SD_BOTH)
        return Fail(WSAEINVAL);
    return pSocket->Shutdown();
}

int OrvSetSockOpt(SOCKET s, int level, int optname, const char* pValue, int cbValue) noexcept
{
    const auto pSocket = Lookup(s);
    if (!pSocket)
        return SOCKET_ERROR;
    if (level != WSA_SOL_SOCKET || (optname != WSA_SO_RCVTIMEO && optname != WSA_SO_SNDTIMEO))
        return Fail(WSAENOPROTOOPT);
    // The value is a DWORD of milliseconds; memcpy reads it whatever the buffer's alignment.
    if (pValue == nullptr || cbValue < static_cast<int>(sizeof(DWORD)))
        return Fail(WSAEFAULT);
    DWORD dwMs = 0;
    std::memcpy(&dwMs, pValue, sizeof dwMs);
    pSocket->SetTimeout(optname, dwMs);
    return 0;
}

// Uses SocketOf, so it works even after WSACleanup. Close runs first so that calls blocked in
// other threads wake; those threads keep the object alive until they return.
int closesocket(SOCKET s) noexcept
{
    const auto pSocket = SocketOf(s);
    if (!pSocket)
        return SOCKET_ERROR;
    pSocket->Close();
    HandleRemove(reinterpret_cast<HANDLE>(s));
    return 0;
}

bool OrvIrdaAvailable() noexcept
{
    // A missing stack value counts as off, and a missing user switch counts as on.
    return ReadDword(HKEY_LOCAL_MACHINE, IRDA_STACK_KEY, IRDA_STACK_VALUE, 0) != 0 &&
           ReadDword(HKEY_CURRENT_USER, IRDA_SWITCH_KEY, IRDA_SWITCH_VALUE, 1) != 0;
}

DWORD OrvIrdaServicePath(const std::string& strService, std::string& out_strPath)
{
    // Accepted names are 1 to 24 characters, with no leading dot, no '/' and no NUL.
    if (strService.empty() || strService.size() > CCH_MAX_SERVICE || strService.front() == '.' ||
        strService.find('/') != std::string::npos || strService.find('\0') != std::string::npos)
        return ERROR_INVALID_NAME;
    std::string strFolder;
    if (const DWORD dwError = OrvRuntimeFolder(strFolder))
        return dwError;
    out_strPath = strFolder + "irda/" + strService;
    return ERROR_SUCCESS;
}
