/*
 * Checks that the registry's SerialComm device map mirrors the terminal devices found in the
 * device folder, and that SerialPortsInSysfs keeps only those tty class entries the test marks as
 * hardware ports. ReadMap enumerates the map key's values through the registry calls. Each test
 * builds its devices or sysfs entries in the test's own folders before reading the result.
 */
#include "../src/SerialPorts.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Registry.h>
#include <orv/testing/OrvPty.h>
#include <orv/testing/OrvTest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using orv::platform::SerialPortsInSysfs;
using Names = std::vector<std::string>;

namespace {

// The serial port map as a reader finds it: each value's name and data.
std::vector<std::pair<std::string, std::string>> ReadMap()
{
    std::vector<std::pair<std::string, std::string>> aValues;
    HKEY hKey = nullptr;
    // EXPECT rather than ASSERT lets the test go on and report every mismatch after a failed open.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DeviceMap\\SerialComm", 0, KEY_READ, &hKey), ERROR_SUCCESS);
    // Values are enumerated by index until RegEnumValue fails, which ends the loop on the first
    // missing index and also on any other error.
    for (DWORD i = 0;; ++i) {
        char szName[MAX_PATH];
        // Reset on every pass, because RegEnumValue overwrites the size with the length it wrote.
        DWORD cchName = sizeof szName;
        char szData[MAX_PATH] = {};
        // One byte less than the zeroed buffer, so the data stays terminated even when the stored
        // string carries no terminator.
        DWORD cbData = sizeof szData - 1;
        DWORD dwType = REG_NONE;
        if (RegEnumValue(hKey, i, szName, &cchName, nullptr, &dwType, reinterpret_cast<BYTE*>(szData), &cbData) !=
            ERROR_SUCCESS)
            break;
        EXPECT_EQ(dwType, REG_SZ);
        aValues.emplace_back(szName, szData);
    }
    RegCloseKey(hKey);
    return aValues;
}

} // namespace

class SerialComm : public COrvTest {};

TEST_F(SerialComm, TheMapListsTheTerminalsOfTheDeviceFolder)
{
    std::string strDevices;
    ASSERT_EQ(OrvDeviceFolder(strDevices), ERROR_SUCCESS);
    const COrvPty ptyB("ttyB");
    const COrvPty ptyA("ttyA");
    // A link that is not named like a port must be left out of the map.
    ASSERT_EQ(symlink("/dev/null", (strDevices + "modem").c_str()), 0) << "a device whose name is no port's";
    // A plain file with a port-like name is not a device and must be left out too.
    OrvWriteFile(strDevices + "ttyFile", "no device");
    using Map = std::vector<std::pair<std::string, std::string>>;
    // The terminals were opened B before A, yet the map lists them by name, and each value's data
    // equals its name.
    EXPECT_EQ(ReadMap(), (Map{{"ttyA", "ttyA"}, {"ttyB", "ttyB"}}));

    // Removing the node of ttyA is enough for the next read to drop it, so the map is rebuilt from
    // the folder on each read.
    ASSERT_EQ(unlink((strDevices + "ttyA").c_str()), 0);
    EXPECT_EQ(ReadMap(), (Map{{"ttyB", "ttyB"}})) << "a port that went is no longer listed";
}

TEST_F(SerialComm, SysfsListsOnlyPortsWithHardware)
{
    namespace fs = std::filesystem;
    const fs::path classFolder = Root() + "sys/class/tty";
    struct Entry {
        const char* pszName;
        bool bDevice;
        const char* pszType;   // NULL: no type attribute
    };
    // Only ttyS0, ttyUSB0 and ttyACM0 are expected back. A port needs a device folder, and a type
    // of 0 also rules ttyS1 out. tty1 and console have device folders and are still not listed.
    const Entry aEntries[] = {
        {"ttyS0", true, "4"},       // a 16550A that the driver found
        {"ttyS1", true, "0"},       // a legacy port without a UART
        {"ttyS2", false, "4"},
        {"ttyUSB0", true, nullptr},
        {"ttyACM0", true, nullptr},
        {"ttyACM1", false, nullptr},
        {"tty1", true, nullptr},    // a console
        {"console", true, nullptr},
        {"ptmx", false, nullptr},
    };
    for (const Entry& entry : aEntries) {
        const fs::path folder = classFolder / entry.pszName;
        // The first entry also creates sys/class/tty itself.
        fs::create_directories(folder);
        if (entry.bDevice)
            fs::create_directory(folder / "device");
        if (entry.pszType != nullptr)
            OrvWriteFile(folder / "type", std::string(entry.pszType) + "\n");
    }
    // The names come back sorted, not in the order they were created.
    EXPECT_EQ(SerialPortsInSysfs(classFolder), (Names{"ttyACM0", "ttyS0", "ttyUSB0"}));
    // A folder that does not exist yields an empty list rather than a failure.
    EXPECT_EQ(SerialPortsInSysfs(Root() + "missing"), Names{});
}
