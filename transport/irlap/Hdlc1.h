// Hdlc1: the serial link of the serial transport server. It owns the serial port: reads its
// settings from the registry, opens the port through Port1, marks it in use for the whole system,
// runs the port thread that drives the IrLAP link engine (SerTlap1) and serialises the server
// object's data and rate calls against that thread. All its state is module-wide: one Hdlc1 per
// process, and "HDLC1_INITMUTEX" admits one initialised Hdlc1 in the whole system.
//
// States: 1 uninitialised --Hdlc1Init--> 2 initialised --Hdlc1Enable--> 3 enabled
//         3 --Hdlc1Disable--> 2 --Hdlc1Uninit--> 1
// Every call but Hdlc1Init fails with 0x80070015 before Hdlc1Init, and with 0x80041003 in a
// state it is not made for.
//
// Settings: DWORD values of HKLM "SOFTWARE\Orvane\Vellora\Shared\Orv3001.dll", read at Hdlc1Init:
// "ComThreadEventTimeout" and "ComThreadMutexTimeout" (ms the port thread gets to start and to
// end, 10000), "DisableTimers" (1: the link runs without timers and both waits are without limit),
// "ZazodTesting" (1: buffers twice as large, the log's output callback off while enabled) and
// "WatchdogTimeout" (the link's watchdog period, 1000 ms: the appliance is given up after a few
// of them without a frame; tests shorten it).
//
// Events of the link go to the event queue given to Hdlc1Enable, from the port thread:
// UsdEvent1Enabled when the link session starts; UsdEvent1Connect at the appliance's first poll
// after a connection; UsdEvent1Receive per received block (read it with Hdlc1Read); per written
// block UsdEvent1TransmitComplete once the appliance has acknowledged it; UsdEvent1Disconnect
// when the appliance disconnects or falls silent; UsdEvent1Disabled when the session ends, after
// UsdEvent1Stopped or UsdEvent1Aborted when a disable cut off an answer or the port failed.
#pragma once

#include <orv/platform/Types.h>

#include "transport/UsdEvent1.h"

enum EHdlc1State : DWORD { Hdlc1Uninitialized = 1, Hdlc1Initialized = 2, Hdlc1Enabled = 3 };

// Any state, any thread.
EHdlc1State Hdlc1GetState() noexcept;

// State 1 to 2. 0x80041000 "Already Initialized" when another thread or process holds the
// initialisation mutex.
HRESULT Hdlc1Init(DWORD in_dwInstance) noexcept;
// State 2 to 1.
HRESULT Hdlc1Uninit() noexcept;

// State 2 to 3: opens the port (its name, for instance "ttyUSB0"), takes its
// "ORVIOHW_MUTEXPORT_" mutex and starts the port thread, whose session then raises its events
// into in_pUsdEventQueue until Hdlc1Disable. The port held by another program: 0x80070021; its
// mutex held elsewhere, or the thread not started in time: 0x80041000. A failed enable leaves
// state 2 and nothing open, unless the port thread neither started nor ended in time: then it
// stays enabled for Hdlc1Disable to end the thread.
HRESULT Hdlc1Enable(const char* in_pszDeviceName, IUsdEvent1Sink* in_pUsdEventQueue) noexcept;
// State 3 to 2: ends the port thread, closes the port and frees the link. A port thread that does
// not end within ComThreadMutexTimeout fails the call with 0x80041000 and leaves state 3, the
// thread, the port and the link as they are, so that nothing it uses is freed under it; a later
// disable tries again.
HRESULT Hdlc1Disable() noexcept;

// State 3. The oldest received block: *inout_pdwBuf 0 asks for its length (out_pbyBuf may be
// null); a refusal (none waiting, buffer too small) is 0x80041001 with *inout_pdwBuf 0.
HRESULT Hdlc1Read(BYTE* out_pbyBuf, DWORD* inout_pdwBuf) noexcept;
// State 3. Queues a block for the appliance's next poll; 0x80041001 while the previous block is
// unacknowledged (*inout_pdwBuf 0) or for a block over Hdlc1GetMaxOutBuf (*inout_pdwBuf then
// the maximum).
HRESULT Hdlc1Write(const BYTE* in_pbyBuf, DWORD* inout_pdwBuf) noexcept;
// State 3. The highest rate offered at the next connection: 9600, 19200, 38400, 57600 or 115200
// (else 0x8000FFFF). Every enable starts with 115200.
HRESULT Hdlc1SetCommRate(DWORD in_dwBaud) noexcept;
// Any state after Hdlc1Init (else 0): the highest rate the link offers, bits per second.
DWORD Hdlc1GetCommRate() noexcept;
// Any state after Hdlc1Init (else 0): the largest block one Hdlc1Write takes, as negotiated with
// the appliance (1024 before a connection; 2048 with ZazodTesting).
DWORD Hdlc1GetMaxOutBuf() noexcept;
