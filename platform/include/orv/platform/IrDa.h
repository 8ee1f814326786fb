// IrDA: Winsock's start and end and the sockets of the IrDA address families, as the system's
// infrared code creates them.
//
// Linux has no IrDA any more. The layer's IrDA sockets are Unix-domain stream sockets (a socket's
// SOCKET is its descriptor); what they connect to is the infrared transport's business. Whether
// they exist depends on two switches in the registry:
// - HKEY_LOCAL_MACHINE IRDA_STACK_KEY, DWORD IRDA_STACK_VALUE: not 0 when the machine has an IrDA
//   stack, that is the layer's stand-in is installed. Nothing but an installation for the simulated
//   appliance (and tests) sets it; without it the machine is one without IrDA.
// - HKEY_CURRENT_USER IRDA_SWITCH_KEY, DWORD IRDA_SWITCH_VALUE: the user's infrared switch of the
//   control panel; 0 is off, any other value or none is on.
// Only while both are on does creating an IrDA socket succeed; otherwise it fails with
// WSAEAFNOSUPPORT, as on a machine whose IrDA stack is missing or stopped.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

#include <sys/socket.h>

constexpr const char* IRDA_STACK_KEY = "Hardware\\IrDA";
constexpr const char* IRDA_STACK_VALUE = "Present";
constexpr const char* IRDA_SWITCH_KEY = "Control Panel\\Infrared";
constexpr const char* IRDA_SWITCH_VALUE = "IrEnabled";

// Winsock's address families of IrDA: the one of later stacks, and that of the Windows 95 stack.
// (Linux's own AF_IRDA is another number and has no sockets.)
constexpr int WSA_AF_IRDA = 26;
constexpr int WSA_AF_IRDA_95 = 22;

using SOCKET = UINT_PTR;
constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
constexpr int SOCKET_ERROR = -1;

// Winsock errors (WSAGetLastError).
constexpr int WSAEFAULT = 10014;
constexpr int WSAEMFILE = 10024;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAENOBUFS = 10055;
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

// Winsock's socket() (the name is taken by POSIX's): a stream socket of an IrDA family, protocol 0.
// INVALID_SOCKET with WSANOTINITIALISED before WSAStartup, WSAEAFNOSUPPORT for another family or
// while IrDA is not available, WSAESOCKTNOSUPPORT for another type, WSAEPROTONOSUPPORT for another
// protocol, WSAEMFILE or WSAENOBUFS when the system has no socket to give.
ORV_PLATFORM_API SOCKET OrvSocket(int af, int type, int protocol) noexcept;
// 0, or SOCKET_ERROR with WSAENOTSOCK for a value that is no socket.
ORV_PLATFORM_API int closesocket(SOCKET s) noexcept;

// Whether IrDA sockets can be created now: the machine has the stack and the user's switch is on.
ORV_PLATFORM_API bool OrvIrdaAvailable() noexcept;
