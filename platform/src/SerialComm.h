// The machine's serial port map, HKEY_LOCAL_MACHINE "Hardware\DeviceMap\SerialComm", which the
// layer fills as Windows fills it from its drivers. Internal to platform/: RegOpenKeyEx refreshes
// the map whenever that key is opened, so every reader sees the ports present at that moment.
//
// The map holds one REG_SZ value per port, named and valued by the port's name, in the order
// SerialPorts.h lists the machine's ports.
#pragma once

#include <orv/platform/Registry.h>
#include <orv/platform/Types.h>

namespace orv::platform {

// Whether a RegOpenKeyEx with these arguments opens the map.
bool IsSerialCommKey(HKEY hKey, const char* pszSubKey);

// Writes the map anew when the ports differ from what it holds (a missing key is created); a
// Win32 error, or 0.
[[nodiscard]] DWORD RefreshSerialCommKey() noexcept;

} // namespace orv::platform
