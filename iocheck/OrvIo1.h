// The port checker: which serial and infrared ports the machine has, whether each is free, held by
// this system or by another program, and whether the system's still-image device list has a
// device on it (see OrvIoPort.h for the record and codes).
//
// The library OrvIo1.so exports these calls (the broker and the configuration utility load it
// through DynOrvIo1); the firmware updater links the same code in. Every call takes the system-wide
// mutex "ORVIO_MUTEXNAME" without waiting: while another process is inside a call, every call
// fails at once with ORVIO_HR_LOCKED and the caller tries again; another thread of the same process
// gets ORVIO_HR_ALREADY_INITIALIZED.
//
// Enumeration: fill a record's dwSize with 1840 and call OrvIoEnumPorts with index 0, 1, 2 ...
// until ORVIO_HR_NO_MORE_ITEMS. Index 0 finds the ports anew (and keeps the still-image device list
// up to date); every further call must pass exactly the next index (else E_INVALIDARG). A caller that
// stops early leaves the list until its next index 0.
#pragma once

#include <orv/platform/Types.h>

#include "iocheck/OrvIoPort.h"

// Exported by OrvIo1.so (its version script); a program that links the code in exports nothing.
#define ORVIO1_API extern "C" __attribute__((visibility("default")))

// Deletes the system's still-image device list (HKEY_LOCAL_MACHINE
// "SOFTWARE\Orvane\Vellora\Shared\Image"); a list that does not exist is no failure.
ORVIO1_API HRESULT OrvIoDeleteCustomStiReg() noexcept;
ORVIO1_API HRESULT OrvIoEnumPorts(DWORD in_dwIndex, OrvIoPort* out_pPort) noexcept;
// The whole list in one code; runs an enumeration of its own.
ORVIO1_API HRESULT OrvIoGetStatus(OrvIoGetStatusCode* out_eGetStatus) noexcept;
// 1 writes the checker's status lines to the log, 0 (at load) only its failures.
ORVIO1_API HRESULT OrvIoSetReleaseLogging(BOOL in_bReleaseLogging) noexcept;
