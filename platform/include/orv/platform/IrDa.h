// IrDA sockets: Windows Sockets 1.1 with the IrDA address family, as the infrared transport and
// the port checker use them. The Linux kernel has no IrDA stack; these sockets stand in for it.
//
// A service published with bind() is a Unix stream socket in the runtime folder's irda/ named by
// the service ("OBEX:KESTA"), where the appliance (or a test in its place) connects as it would
// over the air. The folder is private to the user and accept() admits only peers of the same
// user. A name is served by one socket at a time: bind() of a name that another socket serves
// fails with WSAEADDRINUSE; a socket file left by a process that died is replaced.
//
// The IrDA family is there while the control panel's infrared switch, HKCU "Control
// Panel\Infrared" "IrEnabled", is not 0 (a missing value counts as on); switched off, socket()
// fails with WSAEAFNOSUPPORT, as on a machine without an IrDA stack. The older stack's family 22
// is never there.
//
// Sockets are handles of the layer, never reused. Blocking calls wait with poll() on the socket
// and on a wake descriptor of the socket's own, so that another thread ends them without
// relying on close(): after Winsock::shutdown a pending or later recv answers 0 and send fails
// with WSAESHUTDOWN; after closesocket pending accept, recv and send fail with WSAEINTR. The
// descriptor itself is closed only once the last call using it has returned, so no call ever
// works on a number another thread has closed or reopened. send() sends every byte or fails, and
// never raises SIGPIPE.
//
// The functions whose Winsock names are also POSIX names live in the namespace Winsock.
#pragma once

#include <orv/platform/Types.h>

#include <cstddef>
#include <string>

using SOCKET = UINT_PTR;
constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
constexpr int SOCKET_ERROR = -1;

constexpr int WS_AF_IRDA = 26;      // the IrDA family of current stacks
constexpr int WS_AF_IRDA_9X = 22;   // the older stack's
constexpr int WS_SOCK_STREAM = 1;
constexpr int WS_SOL_SOCKET = 0xFFFF;
constexpr int WS_SO_SNDTIMEO = 0x1005;   // DWORD ms, 0: no limit
constexpr int WS_SO_RCVTIMEO = 0x1006;   // DWORD ms, 0: no limit
constexpr int SD_BOTH = 2;

// The address of a service of this machine, family 26:
//   offset 0  u16       irdaAddressFamily   26
//   offset 2  u8[4]     irdaDeviceID        0 for a service of this machine
//   offset 6  char[25]  irdaServiceName     zero-ended
struct SOCKADDR_IRDA {
    WORD irdaAddressFamily;
    BYTE irdaDeviceID[4];
    char irdaServiceName[25];
};
static_assert(offsetof(SOCKADDR_IRDA, irdaDeviceID) == 2 && offsetof(SOCKADDR_IRDA, irdaServiceName) == 6);
static_assert(sizeof(SOCKADDR_IRDA) == 32);

// The older stack's form, family 22: the same with a 256-character service name.
struct SOCKADDR_IRDA_9X {
    WORD irdaAddressFamily;
    BYTE irdaDeviceID[4];
    char irdaServiceName[256];
};
static_assert(offsetof(SOCKADDR_IRDA_9X, irdaServiceName) == 6);
static_assert(sizeof(SOCKADDR_IRDA_9X) == 262);

struct WSADATA {
    WORD wVersion;       // the version to use: 1.1 (0x0101)
    WORD wHighVersion;   // the highest the layer offers: 1.1
    char szDescription[257];
    char szSystemStatus[129];
};

constexpr WORD WINSOCK_VERSION_1_1 = 0x0101;

// The Winsock errors the layer reports.
constexpr int WSAEINTR = 10004;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;

// Counted per process: every call below needs one start more than cleanups (else
// WSANOTINITIALISED). Both return 0 or the error (and set no last error); a version below 1.1
// is WSAVERNOTSUPPORTED.
int WSAStartup(WORD wVersionRequested, WSADATA* pData) noexcept;
int WSACleanup() noexcept;
// The calling thread's last error of the calls below.
int WSAGetLastError() noexcept;

namespace Winsock {

// af WS_AF_IRDA, type WS_SOCK_STREAM, protocol 0.
SOCKET socket(int af, int type, int protocol) noexcept;
// pAddress: a SOCKADDR_IRDA (or SOCKADDR_IRDA_9X) of the socket's family; publishes the service.
int bind(SOCKET s, const void* pAddress, int cbAddress) noexcept;
int listen(SOCKET s, int backlog) noexcept;
// Waits for a connection of the same user; pAddress and pcbAddress are not used (may be NULL).
SOCKET accept(SOCKET s, void* pAddress, int* pcbAddress) noexcept;
// Bytes received (up to cbBuffer), 0 once the peer has closed or the socket was shut down, or
// SOCKET_ERROR; WSAETIMEDOUT after the receive timeout. flags must be 0.
int recv(SOCKET s, char* pBuffer, int cbBuffer, int flags) noexcept;
// cbBuffer, once every byte is sent, or SOCKET_ERROR; WSAETIMEDOUT after the send timeout.
// flags must be 0.
int send(SOCKET s, const char* pBuffer, int cbBuffer, int flags) noexcept;
// how: SD_BOTH, the only form supported (WSAEINVAL otherwise).
int shutdown(SOCKET s, int how) noexcept;
// WS_SOL_SOCKET with WS_SO_RCVTIMEO or WS_SO_SNDTIMEO and a DWORD of milliseconds.
int setsockopt(SOCKET s, int level, int optname, const char* pValue, int cbValue) noexcept;

} // namespace Winsock

// Unpublishes a service, ends the socket's pending calls and frees the handle.
int closesocket(SOCKET s) noexcept;

// The path of a service's socket: 0 and the path, or a Win32 error for a name that is empty,
// longer than an IrDA service name's 24 characters, begins with '.' or holds '/' (ERROR_INVALID_NAME),
// or a path too long for a Unix socket (ERROR_FILENAME_EXCED_RANGE). The appliance connects here.
[[nodiscard]] DWORD OrvIrdaServicePath(const std::string& strService, std::string& out_strPath);
