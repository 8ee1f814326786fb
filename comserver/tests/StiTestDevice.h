// What tests of the real still-image path share: the tests' driver OrvTstDrv.so (the scripted
// device as an IStiUSD, TestStiDriver.cpp) registered with COM, device entries written as the
// port checker writes them, the broker description as the broker's registration writes it, and the
// emulation's service as a client gets it.
#pragma once

#include <orv/platform/Com.h>
#include <orv/platform/Guid.h>
#include <orv/platform/Types.h>

#include "comserver/Sti.h"

#include <string>

// The tests' driver class, in the system's pattern with a number no deliverable uses.
constexpr const char* STI_TEST_DRIVER_CLASS = "{6E2A91F1-7D31-11D0-9C55-02A1B3C4D5E6}";
// The generic driver's class, which the port checker writes into its entries.
constexpr const char* STI_GENERIC_DRIVER_CLASS = "{6e2a9110-7d31-11d0-9c55-02a1b3c4d5e6}";

// The broker description's window class and message names, as the broker registers them.
constexpr const char* STI_TEST_BROKER_CLASS = "OVVelloraIOB-Class";
constexpr const char* STI_TEST_STARTUP_MESSAGE = "OVVelloraIOB-USDStartupMsg";
constexpr const char* STI_TEST_COMMAND_MESSAGE = "OVVelloraIOB-USDCommandMsg";
constexpr const char* STI_TEST_SHUTDOWN_MESSAGE = "OVVelloraIOB-USDShutdownMsg";
// The key of the broker's image entries, the four digits of the device's number follow.
constexpr const char* STI_TEST_IMAGE_ENTRY_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\BusServer\\Image\\";

// Registers the driver beside the program (its DllRegisterServer).
void StiTestRegisterDriver();

// The entry strSubKey ("0000") of the device list, its values in the checker's order.
void StiTestWriteDevice(const std::string& strSubKey, const std::string& strPort,
                        const std::string& strUsdClass = STI_TEST_DRIVER_CLASS,
                        const std::string& strDescription = "OV Vellora");

// The file name of the test program, which registers it as the broker, with a command line that
// makes it list its tests and end should a driver ever start it.
std::string StiTestProgramName();
constexpr const char* STI_TEST_HARMLESS_COMMAND_LINE = "--gtest_list_tests";
// The broker description: the program strFileName beside the test program, started with
// strCommandLine.
void StiTestWriteBusServer(const std::string& strFileName, const std::string& strCommandLine = "/BusServer");

// The emulation's service as a client gets it, without the client's checks: StiCreateInstance of
// the library the loader finds beside the program, for tests that call a device's interface.
class CStiTestService {
public:
    CStiTestService();
    ~CStiTestService();
    CStiTestService(const CStiTestService&) = delete;
    CStiTestService& operator=(const CStiTestService&) = delete;

    IStillImageW* operator->() const { return m_pSti.Get(); }

    // The device of that name, opened for status and data; out_pDevice stays empty on failure.
    HRESULT CreateDevice(const std::u16string& wstrName, CUniqueComPtr<IStiDevice>& out_pDevice);

private:
    HRESULT m_hrLoad = E_FAIL;
    CUniqueComPtr<IStillImageW> m_pSti;
};
