// What tests of the real still-image path share: the tests' driver OrvTstDrv.so (the scripted
// device as an IStiUSD, TestStiDriver.cpp) registered with COM, and device entries written as the
// port checker writes them.
#pragma once

#include <orv/platform/Guid.h>

#include <string>

// The tests' driver class, in the system's pattern with a number no deliverable uses.
constexpr const char* STI_TEST_DRIVER_CLASS = "{6E2A91F1-7D31-11D0-9C55-02A1B3C4D5E6}";
// The generic driver's class, which the port checker writes into its entries.
constexpr const char* STI_GENERIC_DRIVER_CLASS = "{6e2a9110-7d31-11d0-9c55-02a1b3c4d5e6}";

// Registers the driver beside the program (its DllRegisterServer).
void StiTestRegisterDriver();

// The entry strSubKey ("0000") of the device list, its values in the checker's order.
void StiTestWriteDevice(const std::string& strSubKey, const std::string& strPort,
                        const std::string& strUsdClass = STI_TEST_DRIVER_CLASS,
                        const std::string& strDescription = "OV Vellora");
