// The serial ports of the machine, for the serial port map (SerialComm.h). Internal to platform/.
//
// A port is named by its terminal device, so its name begins with COMM_PORT_NAME_PREFIX. With
// ORV_ROOT set, the installation's ports are the terminals in its device folder (so that tests
// never touch the machine's own ports); otherwise they are the serial devices that the kernel
// lists under /sys/class/tty.
#pragma once

#include <string>
#include <vector>

namespace orv::platform {

// The ports of this installation or machine, sorted by name.
std::vector<std::string> MachineSerialPorts();

// The terminals named "tty..." in a folder (followed through links), sorted by name.
std::vector<std::string> SerialPortsInFolder(const std::string& strFolder);

// The serial ports that a tty class folder of sysfs lists, sorted by name: ttyUSB* and ttyACM*
// with a device behind them, and ttyS* whose UART the driver found (a "type" other than 0); the
// other terminals (consoles, pseudo-terminals, ports without hardware) are left out.
std::vector<std::string> SerialPortsInSysfs(const std::string& strClassFolder);

} // namespace orv::platform
