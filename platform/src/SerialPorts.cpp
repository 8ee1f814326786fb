/*
 * Lists the machine's serial ports by scanning a folder of device names: the installation's device
 * folder when one is configured, else the sysfs tty class folder. Both share PortsIn, which keeps
 * entries named with the port prefix that pass a per-source test, then sorts them.
 */
#include "SerialPorts.h"

#include <orv/platform/Comm.h>
#include <orv/platform/Folders.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace orv::platform {

namespace {

constexpr const char* SYSFS_TTY_FOLDER = "/sys/class/tty";

// The folder's entries named as ports that pass the filter, sorted.
template <class FnKeep>
std::vector<std::string> PortsIn(const std::string& strFolder, FnKeep&& fnKeep)
{
    std::vector<std::string> astrNames;
    std::error_code ec;
    // With the error_code form, a folder that cannot be opened yields an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(strFolder, ec)) {
        std::string strName = entry.path().filename().string();
        if (std::string_view(strName).starts_with(COMM_PORT_NAME_PREFIX) && fnKeep(entry.path()))
            astrNames.push_back(std::move(strName));
    }
    // Byte-wise sort, so "ttyS10" comes before "ttyS2".
    std::sort(astrNames.begin(), astrNames.end());
    return astrNames;
}

// The number in a sysfs attribute file, or -1.
long ReadNumber(const std::filesystem::path& path)
{
    std::ifstream file(path);
    long l = -1;
    // A missing file or non-numeric content gives -1.
    return file >> l ? l : -1;
}

} // namespace

std::vector<std::string> MachineSerialPorts()
{
    std::string strDevices;
    // An empty device folder string falls back to sysfs.
    if (OrvDeviceFolder(strDevices) == ERROR_SUCCESS && !strDevices.empty())
        return SerialPortsInFolder(strDevices);
    return SerialPortsInSysfs(SYSFS_TTY_FOLDER);
}

std::vector<std::string> SerialPortsInFolder(const std::string& strFolder)
{
    return PortsIn(strFolder, [](const std::filesystem::path& path) {
        struct stat st{};
        // stat follows links, so a link to a character device counts as a port.
        return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    });
}

std::vector<std::string> SerialPortsInSysfs(const std::string& strClassFolder)
{
    return PortsIn(strClassFolder, [](const std::filesystem::path& path) {
        const std::string strName = path.filename().string();
        std::error_code ec;
        // Without a "device" entry the terminal is virtual and left out.
        if (!std::filesystem::exists(path / "device", ec))
            return false;
        if (strName.starts_with("ttyUSB") || strName.starts_with("ttyACM"))
            return true;
        // A "type" of 0, or one that cannot be read (-1), excludes the ttyS port.
        return strName.starts_with("ttyS") && ReadNumber(path / "type") > 0;
    });
}

} // namespace orv::platform
