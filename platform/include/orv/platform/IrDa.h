// IrDA: Winsock's start and end and the sockets of the IrDA address families, as the system's
// infrared code uses them: the port checker's probe, and the infrared transport's service, which
// the appliance reaches.
//
// Linux has no IrDA any more. The layer's IrDA sockets are Unix-domain stream sockets. Whether
// they exist depends on two switches in the registry:
// - HKEY_LOCAL_MACHINE IRDA_STACK_KEY, DWORD IRDA_STACK_VALUE: not 0 when the machine has an IrDA
//   stack, that is the layer's stand-in is installed. Nothing but an installation for the simulated
//   appliance (and tests) sets it; without it the machine is one without IrDA.
// - HKEY_CURRENT_USER IRDA_SWITCH_KEY, DWORD IRDA_SWITCH_VALUE: the user's infrared switch of the
//   control panel; 0 is off, any other value or none is on.
// Only while both are on does creating an IrDA socket succeed; otherwise it fails with
// WSAEAFNOSUPPORT, as on a machine whose IrDA stack is missing or stopped.
//
// A service published with OrvBind is a socket file in the runtime folder's irda/ named by the
// service ("OBEX:KESTA"), where the appliance (or a test in its place) connects as it would over
// the air. The folder is private to the user, and OrvAccept admits only peers of the same user. A
// name is served by one socket at a time: binding a name another socket serves fails with
// WSAEADDRINUSE; a socket file left by a process that died is replaced.
//
// A SOCKET is a handle of the layer, never reused. Blocking calls wait with poll() on the socket
// and on a wake descriptor of the socket's own, so that another thread ends them without relying
// on close(): after OrvShutdown a pending or later receive answers 0 and a send fails with
// WSAESHUTDOWN; after closesocket a pending accept, receive or send fails with WSAEINTR. The
// descriptor itself is closed once the last call using it has returned, so no call ever works on
// a number that another thread has closed or that was opened again. A send sends every byte or
// fails, and never raises SIGPIPE.
//
// Winsock's calls whose names POSIX also has are named Orv<Name> here.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

#include <sys/socket.h>

#include <cstddef>
#include <string>

constexpr const char* IRDA_STACK_KEY = "Hardware\\IrDA";
constexpr const char* IRDA_STACK_VALUE = "Present";
constexpr const char* IRDA_SWITCH_KEY = "Control Panel\\Infrared";
constexpr const char* IRDA_SWITCH_VALUE = "IrEnabled";

// Winsock's address families of IrDA: the one of later stacks, and that of the Windows 95 stack.
// (Linux's own AF_IRDA is another number and has no sockets.)
constexpr int WSA_AF_IRDA = 26;
constexpr int WSA_AF_IRDA_95 = 22;

// Winsock's socket options the layer has (its numbers, not POSIX's).
constexpr int WSA_SOL_SOCKET = 0xFFFF;
constexpr int WSA_SO_SNDTIMEO = 0x1005;   // DWORD ms; 0: no limit
constexpr int WSA_SO_RCVTIMEO = 0x1006;   // DWORD ms; 0: no limit
constexpr int SD_BOTH = 2;

using SOCKET = UINT_PTR;
constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
constexpr int SOCKET_ERROR = -1;

// The address of a service of this machine, family WSA_AF_IRDA:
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

// The Windows 95 stack's form, family WSA_AF_IRDA_95: the same with a 256-character name.
struct SOCKADDR_IRDA_95 {
    WORD irdaAddressFamily;
    BYTE irdaDeviceID[4];
    char irdaServiceName[256];
};
static_assert(offsetof(SOCKADDR_IRDA_95, irdaServiceName) == 6);
static_assert(sizeof(SOCKADDR_IRDA_95) == 262);

// Winsock errors (WSAGetLastError).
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

constexpr WORD MAKEWORD(BYTE byLow, BYTE byHigh)
{
    return static_cast<WORD>(byLow | (byHigh << 8));
}
constexpr BYTE LOBYTE(WORD w)
{
    return static_cast<BYTE>(w & 0xFF);
}
constexpr BYTE HIBYTE(WORD w)
{
    return static_cast<BYTE>(w >> 8);
}

struct WSADATA {
    WORD wVersion;               // the version granted: major in the low byte
    WORD wHighVersion;           // the highest there is, 2.2
    char szDescription[257];
    char szSystemStatus[129];
};

// Starts the use of sockets by the caller: 0, or WSAVERNOTSUPPORTED for a version below 1.1 and
// WSAEFAULT without pWSAData. The version granted is the one asked for, at most 2.2. Every
// successful start is ended by one WSACleanup.
ORV_PLATFORM_API int WSAStartup(WORD wVersionRequested, WSADATA* pWSAData) noexcept;
// 0, or SOCKET_ERROR with WSANOTINITIALISED when no start is left to end.
ORV_PLATFORM_API int WSACleanup() noexcept;
// The calling thread's last error (the same store as GetLastError).
ORV_PLATFORM_API int WSAGetLastError() noexcept;

// Each call below but closesocket fails with WSANOTINITIALISED while no start is in force, and
// with WSAENOTSOCK for a value that is no socket.

// Winsock's socket(): a stream socket of an IrDA family, protocol 0. INVALID_SOCKET with
// WSAEAFNOSUPPORT for another family or while IrDA is not available, WSAESOCKTNOSUPPORT for another
// type, WSAEPROTONOSUPPORT for another protocol, WSAEMFILE or WSAENOBUFS when the system has no
// socket to give.
ORV_PLATFORM_API SOCKET OrvSocket(int af, int type, int protocol) noexcept;
// Publishes the service that pAddress (a SOCKADDR_IRDA, or SOCKADDR_IRDA_95 for that family)
// names. WSAEFAULT for an address too short or a name not zero-ended within its field,
// WSAEAFNOSUPPORT for another family than the socket's, WSAEADDRNOTAVAIL for a name that is no
// service's (see OrvIrdaServicePath), WSAEADDRINUSE for a name another socket serves, WSAEINVAL for
// a socket already bound.
ORV_PLATFORM_API int OrvBind(SOCKET s, const void* pAddress, int cbAddress) noexcept;
// WSAEINVAL before OrvBind.
ORV_PLATFORM_API int OrvListen(SOCKET s, int backlog) noexcept;
// Waits for a connection of the same user; pAddress and pcbAddress are not used (may be NULL).
ORV_PLATFORM_API SOCKET OrvAccept(SOCKET s, void* pAddress, int* pcbAddress) noexcept;
// Bytes received (up to cbBuffer), 0 once the peer has closed or the socket was shut down, or
// SOCKET_ERROR: WSAETIMEDOUT after the receive timeout, WSAECONNRESET for a connection torn down.
// flags must be 0.
ORV_PLATFORM_API int OrvRecv(SOCKET s, char* pBuffer, int cbBuffer, int flags) noexcept;
// cbBuffer, once every byte is sent, or SOCKET_ERROR: WSAETIMEDOUT after the send timeout,
// WSAECONNRESET when the peer has gone. flags must be 0.
ORV_PLATFORM_API int OrvSend(SOCKET s, const char* pBuffer, int cbBuffer, int flags) noexcept;
// how: SD_BOTH, the only form there is (WSAEINVAL otherwise).
ORV_PLATFORM_API int OrvShutdown(SOCKET s, int how) noexcept;
// WSA_SOL_SOCKET with WSA_SO_RCVTIMEO or WSA_SO_SNDTIMEO and a DWORD of milliseconds; another
// option is WSAENOPROTOOPT.
ORV_PLATFORM_API int OrvSetSockOpt(SOCKET s, int level, int optname, const char* pValue, int cbValue) noexcept;
// Unpublishes a bound socket's service, ends its pending calls and frees the handle.
ORV_PLATFORM_API int closesocket(SOCKET s) noexcept;

// Whether IrDA sockets can be created now: the machine has the stack and the user's switch is on.
ORV_PLATFORM_API bool OrvIrdaAvailable() noexcept;

// The socket file of a service: 0 and the path, or ERROR_INVALID_NAME for a name that is empty,
// longer than an IrDA service name's 24 characters, begins with '.' or holds '/', or the runtime
// folder's error. The appliance connects there (OrvConnectUnixSocket reaches any path).
[[nodiscard]] ORV_PLATFORM_API DWORD OrvIrdaServicePath(const std::string& strService, std::string& out_strPath);
