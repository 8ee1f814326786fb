// The IrLAP link engine of the serial transport: the PC's secondary station over the serial cable.
// It runs the link session on the port thread of Hdlc1: reads the port (Port1), unwraps the SIR
// frames, checks their FCS, hands them and the expiries of the station's timers to the station
// (CIrlapStation), wraps and writes what the station queues, and changes the line rate when the
// station asks. On the host side it hands out one received block at a time and takes one block to
// send at a time. Results are 1 (TRUE) for success and 0 (FALSE) for a refusal, which Hdlc1 turns
// into HRESULTs.
//
// Threads: SerTlap1Session runs on the port thread and makes every Port1 call but the cancel.
// SerTlap1Read, SerTlap1Write, SerTlap1SetMaxBaudRate and the two getters come from the host's
// thread and meet the port thread only under the link's lock. SerTlap1Init and SerTlap1Free run
// while no port thread does (Hdlc1 starts it after the one and ends it before the other).
#pragma once

#include <orv/platform/Types.h>

#include "transport/UsdEvent1.h"

// The engine for the instance (its log becomes "Hdlc_ser_tlap1(%lu)"). in_cbReceive: the largest
// frame received, FCS included (2052; 4104 with ZazodTesting), and the size of each port read;
// in_cbSend: the send buffer, grown to hold the largest frame sent (1028 bytes with its FCS; 2052
// with ZazodTesting) when every byte is escaped. Events go to in_pUsdEventQueue. in_dwWatchdogMs:
// the station's watchdog period (1000 ms normally).
BOOL SerTlap1Init(DWORD in_dwNumber, DWORD in_cbReceive, DWORD in_cbSend, IUsdEvent1Sink* in_pUsdEventQueue,
                  BOOL in_bDisableTimers, BOOL in_bZazodTesting, DWORD in_dwWatchdogMs) noexcept;

// The link session, until SerTlap1StopSession or a dead port ends it. Raises UsdEvent1Enabled at
// its start and UsdEvent1Disabled at its end, after UsdEvent1Stopped (stopped while answering a
// frame) or UsdEvent1Aborted (the port failed, or an unexpected exception). FALSE after an
// exception.
BOOL SerTlap1Session() noexcept;

// Any thread: ends the session at its next wait or its next read, whichever comes first.
void SerTlap1StopSession() noexcept;

// The oldest received block (an I-frame's information field). *inout_pdwBuf 0 asks for its length
// and keeps it queued (an empty block is then taken); a buffer too small fails and keeps it.
BOOL SerTlap1Read(BYTE* out_pbyBuf, DWORD* inout_pdwBuf) noexcept;
// Queues one block for the appliance's next poll; refused while the previous block is not
// acknowledged, or when larger than the maximum information size (*inout_pdwBuf then says it).
BOOL SerTlap1Write(const BYTE* in_pbyBuf, DWORD* inout_pdwBuf) noexcept;
// The highest rate offered at the next connection: 9600, 19200, 38400, 57600 or 115200.
BOOL SerTlap1SetMaxBaudRate(DWORD in_dwBaud) noexcept;
DWORD SerTlap1GetCommRate() noexcept;
DWORD SerTlap1GetMaxInfoSize() noexcept;

BOOL SerTlap1Free() noexcept;
