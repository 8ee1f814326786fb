// One line of text per port record, for the tests and the probe program to compare enumerations:
// "<hardware name> <type> <hardware state> <still-image port> <device name> <still-image state>",
// numbers in hexadecimal, "-" for an empty name. A record whose fixed fields break the record's
// rules (size, reserved field, UTF-16 copies that differ from the narrow names) shows "BAD".
#pragma once

#include <orv/platform/Unicode.h>

#include "iocheck/OrvIoPort.h"

#include <cstdio>
#include <string>

inline std::string PortText(const OrvIoPort& port)
{
    std::string strWidePort;
    std::string strWideDevice;
    if (port.dwSize != sizeof(OrvIoPort) || port.dwReserved != 0 ||
        OrvUtf16ToUtf8(port.wszStiCreateFileName, strWidePort) != ERROR_SUCCESS ||
        OrvUtf16ToUtf8(port.wszStiDeviceName, strWideDevice) != ERROR_SUCCESS ||
        strWidePort != port.szStiCreateFileName || strWideDevice != port.szStiDeviceName)
        return "BAD";
    const auto Name = [](const char* psz) { return *psz != '\0' ? std::string(psz) : std::string("-"); };
    char szNumbers[64];
    std::snprintf(szNumbers, sizeof szNumbers, " %X %X ", static_cast<unsigned>(port.dwType),
                  static_cast<unsigned>(port.HwStatus));
    return Name(port.szHwName) + szNumbers + Name(port.szStiCreateFileName) + " " + Name(port.szStiDeviceName) +
           " " + std::to_string(port.StiStatus);
}
