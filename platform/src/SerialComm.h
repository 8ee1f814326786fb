// The machine's serial port map, HKEY_LOCAL_MACHINE "Hardware\DeviceMap\SerialComm", which the
// layer fills as Windows fills it from its drivers. Internal to platform/: RegOpenKeyEx refreshes
// the map whenever that key is opened, so every reader sees the ports present at that moment.
//
// The map holds one REG_SZ value per port, named and valued by the port's name, in name order.
// With ORV_ROOT set, the installation's ports are the terminals in its device folder whose names
// begin with "tty" (so that tests never touch the machine's own ports); otherwise they are the
// serial devices the kernel lists under /sys/class/tty.
#pragma once

#include <orv/platform/Registry.h>
#include <orv/platform/Types.h>

#include <string>
#include <vector>

namespace orv::platform {

// Whether a RegOpenKeyEx with these arguments opens the map.
bool IsSerialCommKey(HKEY hKey, const char* pszSubKey);

// Writes the map anew when the ports differ from what it holds (a missing key is created); a
// Win32 error, or 0.
[[nodiscard]] DWORD RefreshSerialCommKey() noexcept;

// The terminals named "tty..." in a folder (followed through links), sorted by name.
std::vector<std::string> SerialPortsInFolder(const std::string& strFolder);

// The serial ports that a tty class folder of sysfs lists, sorted by name: ttyUSB* and ttyACM*
// with a device behind them, and ttyS* whose UART the driver found (a "type" other than 0); the
// other terminals (consoles, pseudo-terminals, ports without hardware) are left out.
std::vector<std::string> SerialPortsInSysfs(const std::string& strClassFolder);

} // namespace orv::platform
