// The serial port library: one serial port driven by one worker thread, with a cancel from any
// other thread and one logical timer, the outcome of every wait told as a Port1WaitResult. The
// serial transport's link engine and the firmware updater's download thread use it. All its state
// is module data (each module that links the helper library has its own), so a module drives at
// most one port at a time.
//
// Use: Port1Init, Port1Open, optionally Port1SetCommState and Port1SetCommMask; then cycles of
// Port1Read/Port1ReadWait and Port1Write/Port1WriteWait, arming and disarming the timer as the
// protocol needs; finally Port1Close and Port1Uninit. The worker makes every call but
// Port1CancelWait.
//
// Reads never hold the caller's buffer: Port1Read returns what has arrived, or PORT1_HR_IO_PENDING
// when nothing has; the wait then reports the arrival (Port1WaitReadEvent) and the next Port1Read
// takes the bytes. A write takes the whole block: Port1Write returns S_OK when the port took it at
// once, else PORT1_HR_IO_PENDING (the length stays as given), and Port1WriteWait reports when it
// has left the port. No received byte is lost while no read is asked for; the port's input buffer
// is the input queue size given to Port1Open, and the device holds the rest.
#pragma once

#include <orv/platform/Comm.h>
#include <orv/platform/Types.h>

enum Port1State : DWORD {
    Port1StateUninitialized = 1,   // until Port1Init, and after Port1Uninit
    Port1StateInitialized = 2,     // after Port1Init, Port1Close or a failed Port1Open
    Port1StateOpen = 3,            // after Port1Open
};

// The outcome of Port1ReadWait and Port1WriteWait.
enum Port1WaitResult : DWORD {
    Port1WaitNone = 1,        // nothing: the wait failed, its result says how
    Port1WaitAborted = 2,     // five waits of the session failed in a row; this one gave up untouched
    Port1WaitCancelled = 3,   // Port1CancelWait
    Port1WaitReadEvent = 4,   // the event character (mask 6) or any byte (mask 5) arrived
    Port1WaitWriteDone = 5,   // the write has left the port, or timed out and was purged (the
                              // wait then fails with ORVERR1_HR_TIMEOUT)
    Port1WaitTimer2 = 6,      // the logical timer with id 2 expired during a read wait
    Port1WaitTimer3 = 7,      // ... id 3
    Port1WaitTimer4 = 8,      // ... id 4
};

// The comm masks of Port1SetCommMask: wake a read wait on the event character, or on any byte.
constexpr DWORD PORT1_MASK_EVENT_CHAR = EV_RXFLAG | EV_TXEMPTY;   // 6, set by Port1Open
constexpr DWORD PORT1_MASK_ANY_CHAR = EV_RXCHAR | EV_TXEMPTY;     // 5

constexpr HRESULT PORT1_HR_IO_PENDING = HRESULT_FROM_WIN32(ERROR_IO_PENDING);              // 0x800703E5
constexpr HRESULT PORT1_HR_PORT_IN_USE = HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION);         // 0x80070021
constexpr HRESULT PORT1_HR_TIMER_ARMED = HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);    // 0x800704DF

// State 1. in_dwNumber names the log ("Port1   (%lu)"); in_pszDeviceName is the port's name (up
// to 259 characters, for instance "ttyUSB0"); in_bDisableTimers 1: no logical timer, and read and
// write waits without limit (unless Port1SetWriteTimeout sets one).
HRESULT Port1Init(DWORD in_dwNumber, const char* in_pszDeviceName, BOOL in_bDisableTimers) noexcept;
// State 2 to 3: opens the port exclusively at 9600 baud, 8 data bits, no parity, 2 stop bits, the
// event character given, comm mask 6, the two queue sizes, both directions purged; with timers,
// the write timeout becomes in_dwOutQueue milliseconds. PORT1_HR_PORT_IN_USE when another program
// holds the port.
HRESULT Port1Open(BYTE in_byEvtChar, DWORD in_dwInQueue, DWORD in_dwOutQueue) noexcept;
HRESULT Port1Read(BYTE* out_pbyBuf, DWORD* inout_pdwBuf) noexcept;
HRESULT Port1ReadWait(Port1WaitResult* out_peWait) noexcept;
HRESULT Port1Write(const BYTE* in_pbyBuf, DWORD* inout_pdwBuf) noexcept;
HRESULT Port1WriteWait(Port1WaitResult* out_peWait) noexcept;
// Any thread: ends the worker's current wait, or its next one, with Port1WaitCancelled.
HRESULT Port1CancelWait() noexcept;
// The logical timer: one id (2 to 4) at a time, expiring in_dwPeriod ms after it is armed; once
// reported it expires again a period later. Arming the armed id again restarts it.
HRESULT Port1SetTimer(UINT in_uTimerId, DWORD in_dwPeriod) noexcept;
HRESULT Port1KillTimer(UINT in_uTimerId) noexcept;
HRESULT Port1SetCommState(const DCB* in_pdcb) noexcept;
HRESULT Port1GetCommState(DCB* out_pdcb) noexcept;   // the block last set, not read from the port
HRESULT Port1SetCommMask(DWORD in_dwCommMask) noexcept;
DWORD Port1GetCommMask() noexcept;
HRESULT Port1Purge(DWORD in_dwFlags) noexcept;
// State 3 to 2; the library ends in state 2 even when the close fails (in state 1 it stays there).
HRESULT Port1Close() noexcept;
HRESULT Port1Uninit() noexcept;
Port1State Port1GetState() noexcept;
DWORD Port1GetWriteTimeout() noexcept;   // ms, INFINITE: no limit
HRESULT Port1SetWriteTimeout(DWORD in_dwWriteTimeout) noexcept;
