// Port discovery: the serial ports the registry lists and the state of each, and the infrared port
// of the 9x and NT 5 families. Each step adds records to the port list or completes records an
// earlier step added; all run inside a call of the checker (its lock held).
#pragma once

#include <orv/platform/Types.h>

// The serial scans: S_OK, S_FALSE when their key does not exist, or the failure that ended the
// scan. Names that are no serial port name (Comm.h) are logged and skipped; a port already listed
// stays as it is (and is not opened again).
HRESULT OrvIoHwGetRegSerialCommList() noexcept;   // "Hardware\DeviceMap\SerialComm": every value
HRESULT OrvIoHwGetReg9xPnp0500() noexcept;        // "Enum\Bios\*Pnp0500": every subkey's PortName
HRESULT OrvIoHwGetReg9xPnp0501() noexcept;        // "Enum\Bios\*Pnp0501": every subkey's PortName
HRESULT OrvIoHwGetRegNtSerParamList() noexcept;   // "...\Services\Serial\Parameters": DosDevices

// The state of a serial port (OrvIoHwStatus): free, held by this system's serial transport (which
// holds "ORVIOHW_MUTEXPORT_" and the port name while it has the port open), held by another
// program, or not to be opened at all.
HRESULT OrvIoHwUpdateSerHwStatus(const char* in_pszPortName, DWORD* out_pdwHwStatus) noexcept;

// The infrared port of the 9x family (the stack's virtual COM port, or "NONE_IRSOCK") and of NT 5
// ("IR"), with its state.
HRESULT OrvIoHwInitIr95() noexcept;
HRESULT OrvIoHwInitIrNt5() noexcept;

// S_OK when infrared sockets can be created, S_FALSE when not, or a failure of the socket layer.
HRESULT OrvIoHwGetIrSock() noexcept;
