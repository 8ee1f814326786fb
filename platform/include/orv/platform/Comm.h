// Serial ports: the communication calls that the serial port library makes, on Linux terminals.
//
// CreateFileA opens a port when its name has no '/' and a terminal of that name is in the device
// folder ($ORV_ROOT/dev/ first, then /dev/), or when a path leads to a terminal. Opening never
// waits for a carrier. A port is used by one handle at a time: flock on the device plus TIOCEXCL;
// a port held by another handle or program gives ERROR_ACCESS_DENIED, a missing one
// ERROR_FILE_NOT_FOUND. The terminal is raw from the open on (no echo, no line editing, no flow
// control); DCB settings replace its rate, byte size, parity and stop bits.
//
// Each port has an I/O thread of the layer that moves bytes between the device and the port's
// input buffer (SetupComm's input size, 4096 bytes by default) and pending output, and completes
// the overlapped writes and comm-event waits (their OVERLAPPED events are signalled). So:
// - ReadFile never waits: it returns at once with what has arrived, possibly nothing, and never
//   keeps the caller's buffer; a full input buffer leaves further bytes in the device, none lost.
// - WriteFile takes the whole block (copied), sends what the device accepts and completes at once,
//   or later with ERROR_IO_PENDING now; one write may be pending at a time (else ERROR_BUSY).
// - WaitCommEvent reports EV_RXCHAR (a byte arrived), EV_RXFLAG (the DCB's event character
//   arrived) and EV_TXEMPTY (everything written has left the device), each once per occurrence;
//   a read that empties the input buffer clears the receive events still unreported, and a write
//   clears EV_TXEMPTY. One wait may be pending; SetCommMask ends it with an empty mask.
// - A device that goes away (a pulled USB adapter, the far side of a pseudo-terminal closed) fails
//   every pending and later operation with ERROR_DEVICE_NOT_CONNECTED, once the bytes that came
//   before are read; closing the handle ends pending operations with ERROR_OPERATION_ABORTED.
// Both wake whoever waits on their events. Handles do not survive fork().
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Overlapped.h>
#include <orv/platform/Types.h>

#include <cstddef>

// Every serial port is named by its terminal device, so its name begins with "tty" (ttyS0,
// ttyUSB0, ttyACM0) as a Windows port's begins with "COM"; callers tell serial ports from other
// names ("IR", "LPT1") by it. The machine's ports are listed in the serial port map
// (HKEY_LOCAL_MACHINE "Hardware\DeviceMap\SerialComm", Registry.h).
constexpr char COMM_PORT_NAME_PREFIX[] = "tty";

// Comm events.
constexpr DWORD EV_RXCHAR = 0x0001;
constexpr DWORD EV_RXFLAG = 0x0002;
constexpr DWORD EV_TXEMPTY = 0x0004;

// PurgeComm: abort the pending write (its unsent bytes dropped), empty the device's output, or
// empty the input (buffer and device). Reads never pend, so there is no read to abort.
constexpr DWORD PURGE_TXABORT = 0x0001;
constexpr DWORD PURGE_RXABORT = 0x0002;
constexpr DWORD PURGE_TXCLEAR = 0x0004;
constexpr DWORD PURGE_RXCLEAR = 0x0008;

// ClearCommError: line errors counted by the driver since the last call (TIOCGICOUNT; a driver
// without counters, such as a pseudo-terminal, reports none).
constexpr DWORD CE_RXOVER = 0x0001;
constexpr DWORD CE_OVERRUN = 0x0002;
constexpr DWORD CE_RXPARITY = 0x0004;
constexpr DWORD CE_FRAME = 0x0008;
constexpr DWORD CE_BREAK = 0x0010;

constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;

constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE TWOSTOPBITS = 2;

// The line settings of a port.
struct DCB {
    DWORD DCBlength;   // 0: sizeof(DCB)
    DWORD BaudRate;    // 4: bits per second, one of the rates Linux terminals have (50 to 4000000)
    BOOL fBinary;      // 8: always TRUE: there is no end-of-file character
    BOOL fParity;      // 12: check the parity of received bytes (with a parity other than none)
    BYTE ByteSize;     // 16: 5 to 8
    BYTE Parity;       // 17: NOPARITY to SPACEPARITY
    BYTE StopBits;     // 18: ONESTOPBIT or TWOSTOPBITS
    char EvtChar;      // 19: its arrival raises EV_RXFLAG
};
static_assert(offsetof(DCB, BaudRate) == 4 && offsetof(DCB, fBinary) == 8 && offsetof(DCB, fParity) == 12 &&
              offsetof(DCB, ByteSize) == 16 && offsetof(DCB, Parity) == 17 && offsetof(DCB, StopBits) == 18 &&
              offsetof(DCB, EvtChar) == 19);
static_assert(sizeof(DCB) == 20);

// Port timeouts. Only "return at once with what has arrived" exists: ReadIntervalTimeout MAXDWORD
// and every other field 0, which is also the state of a port just opened.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

// What waits in the port: received bytes not yet read, written bytes the device has not taken.
struct COMSTAT {
    DWORD cbInQue;
    DWORD cbOutQue;
};

// Each returns TRUE, or FALSE with the last error: ERROR_INVALID_HANDLE for a handle that is no
// port, ERROR_INVALID_PARAMETER for a value outside what is listed above.
ORV_PLATFORM_API BOOL GetCommState(HANDLE hFile, DCB* pdcb) noexcept;
ORV_PLATFORM_API BOOL SetCommState(HANDLE hFile, const DCB* pdcb) noexcept;   // once the device has sent what it holds
ORV_PLATFORM_API BOOL SetCommTimeouts(HANDLE hFile, const COMMTIMEOUTS* pTimeouts) noexcept;   // others: ERROR_NOT_SUPPORTED
ORV_PLATFORM_API BOOL SetupComm(HANDLE hFile, DWORD dwInQueue, DWORD dwOutQueue) noexcept;   // the output is not limited
ORV_PLATFORM_API BOOL SetCommMask(HANDLE hFile, DWORD dwEvtMask) noexcept;
ORV_PLATFORM_API BOOL WaitCommEvent(HANDLE hFile, DWORD* pdwEvtMask, OVERLAPPED* pov) noexcept;
ORV_PLATFORM_API BOOL PurgeComm(HANDLE hFile, DWORD dwFlags) noexcept;
ORV_PLATFORM_API BOOL ClearCommError(HANDLE hFile, DWORD* pdwErrors, COMSTAT* pStat) noexcept;   // either may be NULL
ORV_PLATFORM_API BOOL ClearCommBreak(HANDLE hFile) noexcept;
