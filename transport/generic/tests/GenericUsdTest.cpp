// The generic still-image driver Orv0001.so as the still-image emulation creates it for the
// system's devices (entries of the generic driver's class): in the broker's process, which the test
// program is when the broker description names it, over the transport servers; and outside it, with
// another program registered as the broker, over the broker's image entries. Outside, the broker is
// a window of the broker's class in the test, or the stand-in program OrvTstBroker that the driver
// starts; OrvTstStiProbe opens devices from programs of their own.
#include "transport/tests/UsdTestSupport.h"

#include <orv/platform/Window.h>

#include "LoggedTest.h"
#include "PageGenerator.h"
#include "StiTestDevice.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "platform/tests/WindowTestSupport.h"
#include "transport/UsdCommandBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <vector>

ORV_LOG_MODULE_TEXT("GENUSDTESTS");

namespace {

constexpr HRESULT HR_ALREADY_LOCKED = HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION);
constexpr HRESULT HR_DEVICE_UNLOCKED = HRESULT_FROM_WIN32(ERROR_NOT_LOCKED);

using Lines = std::vector<std::string>;

std::string HexOf(HRESULT hr)
{
    char szHex[16];
    std::snprintf(szHex, sizeof szHex, "%lX", static_cast<unsigned long>(static_cast<DWORD>(hr)));
    return szHex;
}

// A status record as a caller hands it over: its size and the parts it asks for.
STI_DEVICE_STATUS NewStatus(DWORD dwMask = 0)
{
    return {sizeof(STI_DEVICE_STATUS), dwMask, 0, 0, 0, 0};
}

void WriteImageValue(const std::string& strSubKey, const char* pszValue, DWORD dwData)
{
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, STI_TEST_IMAGE_ENTRY_KEY + strSubKey, pszValue, dwData);
}

class CGenericUsdTest : public CLoggedTest {
protected:
    void SetUp() override
    {
        CLoggedTest::SetUp();
        RegisterOrv2001();
        RegisterOrv3001();
        RegisterServer("Orv0001.so");
    }
    void TearDown() override
    {
        CoFreeUnusedLibraries();
        EXPECT_FALSE(IsModuleMapped("Orv0001.so")) << "every driver was released";
        EXPECT_FALSE(IsModuleMapped("Orv2001.so")) << "and its transport";
        EXPECT_FALSE(IsModuleMapped("Orv3001.so"));
        EXPECT_FALSE(IsModuleMapped("OrvSti1.so"));
        CLoggedTest::TearDown();
    }

    // Whether the driver logged the text after its log name "Usd     (n)::".
    bool DriverLogged(const std::string& strText) const
    {
        const Lines aLines = LogLines();
        return std::any_of(aLines.begin(), aLines.end(), [&](const std::string& strLine) {
            const size_t iName = strLine.find("Usd     (");
            const size_t iText = strLine.find(")::", iName);
            return strLine.find("Orv0001.so") != std::string::npos && iName != std::string::npos &&
                   iText != std::string::npos && strLine.compare(iText + 3, std::string::npos, strText) == 0;
        });
    }
};

// In the broker's process: the test program is the registered broker.
class GenericUsdInBroker : public CGenericUsdTest {
protected:
    void SetUp() override
    {
        CGenericUsdTest::SetUp();
        StiTestWriteBusServer(StiTestProgramName(), STI_TEST_HARMLESS_COMMAND_LINE);
    }

    // Two of the system's devices on the infrared port.
    static void CreateTwoDevicesOnOnePort(CStiTestService& sti, CUniqueComPtr<IStiDevice>& out_pFirst,
                                          CUniqueComPtr<IStiDevice>& out_pSecond)
    {
        StiTestWriteDevice("0000", "IR", STI_GENERIC_DRIVER_CLASS);
        StiTestWriteDevice("0001", "IR", STI_GENERIC_DRIVER_CLASS);
        ASSERT_EQ(sti.CreateDevice(u"Image\\0000", out_pFirst), S_OK);
        ASSERT_EQ(sti.CreateDevice(u"Image\\0001", out_pSecond), S_OK);
    }
};

// Outside the broker: the stand-in is the registered broker.
class GenericUsdOutside : public CGenericUsdTest {
protected:
    void SetUp() override
    {
        CGenericUsdTest::SetUp();
        StiTestWriteBusServer("OrvTstBroker");
        m_auMessages[0] = RegisterWindowMessage(STI_TEST_STARTUP_MESSAGE);
        m_auMessages[1] = RegisterWindowMessage(STI_TEST_COMMAND_MESSAGE);
        m_auMessages[2] = RegisterWindowMessage(STI_TEST_SHUTDOWN_MESSAGE);
    }
    void TearDown() override
    {
        // A stand-in a failed test left behind.
        if (const HWND hBroker = FindWindow(STI_TEST_BROKER_CLASS, nullptr); hBroker != 0 && !m_pBroker)
            PostMessage(hBroker, WM_CLOSE, 0, 0);
        std::filesystem::remove(BrokerNotesPath());
        m_pBroker.reset();
        CGenericUsdTest::TearDown();
    }

    // The broker's window, in the test's own thread.
    void ShowBrokerWindow() { m_pBroker = std::make_unique<orvtest::CTestWindow>(STI_TEST_BROKER_CLASS, "broker"); }

    // The drivers' messages the test's broker window received, as the stand-in notes them.
    Lines Received() const
    {
        static const char* const apszNames[] = {"startup", "command", "shutdown"};
        Lines aReceived;
        for (const MSG& msg : m_pBroker->Recorder().aReceived) {
            const UINT* const puMessage = std::find(std::begin(m_auMessages), std::end(m_auMessages), msg.message);
            if (puMessage != std::end(m_auMessages))
                aReceived.push_back(std::string(apszNames[puMessage - m_auMessages]) + " " +
                                    std::to_string(msg.wParam));
        }
        return aReceived;
    }
    bool PumpUntilReceived(const Lines& aExpected)
    {
        return orvtest::PumpUntil([&] { return Received() == aExpected; }, ORV_TEST_WAIT_MS);
    }

    std::string BrokerNotesPath() const { return Root() + "broker.out"; }
    Lines BrokerNotes() const
    {
        Lines aNotes;
        std::istringstream ss(std::filesystem::exists(BrokerNotesPath()) ? OrvReadFile(BrokerNotesPath()) : "");
        for (std::string strLine; std::getline(ss, strLine);)
            aNotes.push_back(strLine);
        return aNotes;
    }
    // Closes the stand-in's window, which ends it; true once it noted its end.
    bool CloseStandIn() const
    {
        const HWND hBroker = FindWindow(STI_TEST_BROKER_CLASS, nullptr);
        return hBroker != 0 && PostMessage(hBroker, WM_CLOSE, 0, 0) && OrvEventually([&] {
                   const Lines aNotes = BrokerNotes();
                   return !aNotes.empty() && aNotes.back() == "end";
               });
    }

    std::unique_ptr<orvtest::CTestWindow> m_pBroker;
    UINT m_auMessages[3] = {};   // startup, command, shutdown
};

} // namespace

// The port name chooses the transport server, and only names the system knows are taken.
TEST_F(GenericUsdInBroker, ThePortNameChoosesTheTransport)
{
    struct Case {
        const char* pszName;
        const char* pszPort;
        const char* pszVirtualIrPort;   // NULL: the machine has none
        HRESULT hr;
        const char* pszServer;          // the module that serves the device
        const char* pszLogged;          // what the driver logged
    };
    const Case aCases[] = {
        {"the infrared port", "IR", nullptr, S_OK, "Orv2001.so", nullptr},
        {"its name in any case", "ir", nullptr, S_OK, "Orv2001.so", nullptr},
        {"the machine's virtual infrared port", "ttyS1", "ttyS1", S_OK, "Orv2001.so", nullptr},
        // It once took every port whose name began with the virtual one's for the infrared port.
        {"a serial port named like the virtual infrared port and more", "ttyS10", "ttyS1", S_OK, "Orv3001.so",
         nullptr},
        {"a serial port", "ttyUSB0", nullptr, S_OK, "Orv3001.so", nullptr},
        {"a parallel port, whose transport nothing serves", "lp0", nullptr, REGDB_E_CLASSNOTREG, nullptr,
         "InvokeExtensionServer - CoCreateInstance Failed = 80040154h"},
        {"a name of no port of the system", "USB1", nullptr, E_INVALIDARG, nullptr,
         "InvokeExtensionServer - Unrecognized Device Name = USB1"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        StiTestWriteDevice("0000", c.pszPort, STI_GENERIC_DRIVER_CLASS);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, "Enum\\Infrared\\VirtualPorts", "VirtualComPortName",
                       c.pszVirtualIrPort != nullptr ? c.pszVirtualIrPort : "");
        {
            CStiTestService sti;
            CUniqueComPtr<IStiDevice> pDevice;
            EXPECT_EQ(sti.CreateDevice(u"Image\\0000", pDevice), c.hr);
            for (const char* pszServer : {"Orv2001.so", "Orv3001.so"}) {
                const bool bServes = c.pszServer != nullptr && std::string(c.pszServer) == pszServer;
                EXPECT_EQ(IsModuleMapped(pszServer), bServes) << pszServer;
            }
            if (c.pszLogged != nullptr) {
                EXPECT_TRUE(DriverLogged(c.pszLogged)) << c.pszLogged;
                EXPECT_TRUE(DriverLogged("Initialize - Failed = " + HexOf(c.hr) + "h"));
            }
        }
        CoFreeUnusedLibraries();
    }
}

// Every call reaches the infrared transport under the lock the driver keeps; what the transport
// leaves undone of the commands counts as done.
TEST_F(GenericUsdInBroker, CallsGoToTheTransportWhileTheDeviceIsLocked)
{
    StiTestWriteDevice("0000", "IR", STI_GENERIC_DRIVER_CLASS);
    CStiTestService sti;
    CUniqueComPtr<IStiDevice> pDevice;
    ASSERT_EQ(sti.CreateDevice(u"Image\\0000", pDevice), S_OK);

    STI_DEVICE_STATUS status = NewStatus(STI_DEVSTATUS_ONLINE_STATE);
    EXPECT_EQ(pDevice->GetStatus(&status), HR_DEVICE_UNLOCKED);
    EXPECT_TRUE(DriverLogged("GetStatus - Device Unlocked - Failed"));
    STI_DEV_CAPS caps{};
    EXPECT_EQ(pDevice->GetCapabilities(&caps), S_OK) << "capabilities need no lock";
    EXPECT_EQ(caps.dwGeneric, 1u) << "the transport's";

    ASSERT_EQ(pDevice->LockDevice(0), S_OK);
    EXPECT_EQ(pDevice->LockDevice(0), HR_ALREADY_LOCKED);
    EXPECT_TRUE(DriverLogged("LockDevice - Already Locked - Failed"));
    EXPECT_EQ(pDevice->GetStatus(&status), S_OK);
    EXPECT_EQ(status.dwOnlineState, STI_ONLINESTATE_OFFLINE) << "the transport's";

    struct Case {
        const char* pszName;
        UsdCommandBlock block;
        DWORD cbBlock;
        HRESULT hr;
        DWORD dwAnswer;
    };
    const Case aCases[] = {
        {"the largest block", {UsdCmdGetMaxOutBuf, 0}, sizeof(UsdCommandBlock), S_OK, 4096},
        {"a test command the transport leaves undone", {20, 7}, sizeof(UsdCommandBlock), S_OK, 7},
        {"a block of 7 bytes", {UsdCmdGetMaxOutBuf, 0}, 7, E_INVALIDARG, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        UsdCommandBlock block = c.block;
        EXPECT_EQ(pDevice->RawWriteCommand(&block, c.cbBlock, nullptr), c.hr);
        EXPECT_EQ(block.dwValue, c.dwAnswer);
    }
    EXPECT_FALSE(DriverLogged("RawWriteCommand - Failed = 80004001h")) << "undone is no failure";
    EXPECT_TRUE(DriverLogged("RawWriteCommand - Failed = 80070057h"));
    UsdCommandBlock lastBlock{};
    DWORD cbLastBlock = sizeof lastBlock;
    EXPECT_EQ(pDevice->RawReadCommand(&lastBlock, &cbLastBlock, nullptr), S_OK);
    EXPECT_EQ(lastBlock.dwCode, 20u) << "the last block the transport took";

    STI_DIAG diag{};
    diag.sErrorInfo.dwGenericError = 0xBAD;
    diag.sErrorInfo.dwVendorError = 0xBAD;
    diag.sErrorInfo.szExtendedErrorText[0] = u'x';
    EXPECT_EQ(pDevice->Diagnostic(&diag), S_OK);
    EXPECT_EQ(diag.sErrorInfo.dwGenericError, 0u) << "the driver's own error, which is none";
    EXPECT_EQ(diag.sErrorInfo.dwVendorError, 0u);
    EXPECT_EQ(diag.sErrorInfo.szExtendedErrorText[0], 0);

    EXPECT_EQ(pDevice->UnLockDevice(), S_OK);
    EXPECT_EQ(pDevice->UnLockDevice(), ORVERR1_HR_NOT_INITIALIZED);
    EXPECT_TRUE(DriverLogged("UnLockDevice - Already Unlocked - Failed"));
}

// Two devices on one port in the broker's process: the second one's lock waits until the first is
// unlocked.
TEST_F(GenericUsdInBroker, APortIsLockedForOneDeviceAtATime)
{
    CStiTestService sti;
    CUniqueComPtr<IStiDevice> pFirst;
    CUniqueComPtr<IStiDevice> pSecond;
    ASSERT_NO_FATAL_FAILURE(CreateTwoDevicesOnOnePort(sti, pFirst, pSecond));
    ASSERT_EQ(pFirst->LockDevice(0), S_OK);
    // A device is used by one thread at a time, its worker's: the second's worker locks and unlocks.
    std::future<HRESULT> second = std::async(std::launch::async, [&] {
        const HRESULT hr = pSecond->LockDevice(0);
        if (SUCCEEDED(hr))
            pSecond->UnLockDevice();
        return hr;
    });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the second device waits for the port";
    EXPECT_EQ(pFirst->UnLockDevice(), S_OK);
    EXPECT_EQ(second.get(), S_OK);
}

// A port that another device keeps locked fails the lock once the driver's bound has passed, with
// the wait's failure, and the device can be locked once the port is free. Before: the wait had no
// end, and the worker waiting held the device with it.
TEST_F(GenericUsdInBroker, APortHeldTooLongFailsTheLock)
{
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared\\Orv0001.dll", "LockDeviceTimeout", 100);
    CStiTestService sti;
    CUniqueComPtr<IStiDevice> pHolder;
    CUniqueComPtr<IStiDevice> pWaiter;
    ASSERT_NO_FATAL_FAILURE(CreateTwoDevicesOnOnePort(sti, pHolder, pWaiter));
    ASSERT_EQ(pHolder->LockDevice(0), S_OK);
    // The waiter's worker is a thread of its own: the holder's thread would take the mutex again.
    std::future<HRESULT> waiter = std::async(std::launch::async, [&] { return pWaiter->LockDevice(0); });
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), ORVERR1_HR_API_FAILED);
    EXPECT_TRUE(DriverLogged("LockDevice - WaitForSingleObject Failed = 258"));

    EXPECT_EQ(pHolder->UnLockDevice(), S_OK);
    waiter = std::async(std::launch::async, [&] {
        const HRESULT hr = pWaiter->LockDevice(0);
        return SUCCEEDED(hr) ? pWaiter->UnLockDevice() : hr;
    });
    EXPECT_EQ(waiter.get(), S_OK) << "not left locked by the failed lock";
}

// Outside the broker the driver opens nothing: it announces the device to the broker by its index,
// answers its status from the broker's image entry of the device, defaults where the entry has no
// value, and refuses what only the broker's process can do.
TEST_F(GenericUsdOutside, AnswersFromTheBrokersImageEntry)
{
    ShowBrokerWindow();
    StiTestWriteDevice("0005", "IR", STI_GENERIC_DRIVER_CLASS);
    CStiTestService sti;
    CUniqueComPtr<IStiDevice> pDevice;
    ASSERT_EQ(sti.CreateDevice(u"Image\\0005", pDevice), S_OK);
    EXPECT_TRUE(PumpUntilReceived({"startup 5"}));
    EXPECT_FALSE(IsModuleMapped("Orv2001.so")) << "no transport outside the broker";

    STI_DEVICE_STATUS status = NewStatus();
    EXPECT_EQ(pDevice->GetStatus(&status), HR_DEVICE_UNLOCKED);
    ASSERT_EQ(pDevice->LockDevice(0), S_OK);

    struct Case {
        const char* pszName;
        void (*pfnWrite)();
        DWORD dwOnlineState, dwHardwareStatusCode, dwEventHandlingState, dwPollingInterval, dwGenericCaps;
    };
    const Case aCases[] = {
        {"no entry: offline", [] {}, STI_ONLINESTATE_OFFLINE, 0, 0, 0, 1},
        {"the broker's values",
         [] {
             WriteImageValue("0005", "OnlineState", STI_ONLINESTATE_OPERATIONAL);
             WriteImageValue("0005", "HardwareStatusCode", 0x1003);
             WriteImageValue("0005", "EventHandlingState", 5);
             WriteImageValue("0005", "PollingInterval", 3000);
             WriteImageValue("0005", "GenericCaps", 7);
         },
         STI_ONLINESTATE_OPERATIONAL, 0x1003, 5, 3000, 7},
        {"values that are no DWORD leave the defaults",
         [] {
             const BYTE abyEight[8] = {1, 0, 0, 0, 1, 0, 0, 0};
             HKEY hKey = nullptr;
             ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, (std::string(STI_TEST_IMAGE_ENTRY_KEY) + "0005").c_str(), 0,
                                    KEY_WRITE, &hKey),
                       ERROR_SUCCESS);
             EXPECT_EQ(RegSetValueEx(hKey, "OnlineState", 0, REG_DWORD, abyEight, 8), ERROR_SUCCESS);
             EXPECT_EQ(RegSetValueEx(hKey, "GenericCaps", 0, REG_BINARY, abyEight, 4), ERROR_SUCCESS);
             RegCloseKey(hKey);
         },
         STI_ONLINESTATE_OFFLINE, 0x1003, 5, 3000, 1},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        c.pfnWrite();
        status = NewStatus();   // the mask is not looked at
        EXPECT_EQ(pDevice->GetStatus(&status), S_OK);
        EXPECT_EQ(status.dwOnlineState, c.dwOnlineState);
        EXPECT_EQ(status.dwHardwareStatusCode, c.dwHardwareStatusCode);
        EXPECT_EQ(status.dwEventHandlingState, c.dwEventHandlingState);
        EXPECT_EQ(status.dwPollingInterval, c.dwPollingInterval);
        STI_DEV_CAPS caps{};
        EXPECT_EQ(pDevice->GetCapabilities(&caps), S_OK);
        EXPECT_EQ(caps.dwGeneric, c.dwGenericCaps);
    }

    STI_DIAG diag{};
    diag.sErrorInfo.dwGenericError = 0xBAD;
    EXPECT_EQ(pDevice->Diagnostic(&diag), S_OK);
    EXPECT_EQ(diag.sErrorInfo.dwGenericError, 0u);
    EXPECT_TRUE(PumpUntilReceived({"startup 5", "command 5"})) << "the broker is asked for the utility";
    EXPECT_EQ(pDevice->DeviceReset(), S_OK);

    BYTE abyData[8] = {};
    DWORD cbData = sizeof abyData;
    DWORD dwError = 0;
    STI_ERROR_INFOW errorInfo{};
    const std::pair<const char*, std::function<HRESULT()>> aRefused[] = {
        {"RawReadData", [&] { return pDevice->RawReadData(abyData, &cbData, nullptr); }},
        {"RawWriteData", [&] { return pDevice->RawWriteData(abyData, sizeof abyData, nullptr); }},
        {"RawReadCommand", [&] { return pDevice->RawReadCommand(abyData, &cbData, nullptr); }},
        {"RawWriteCommand", [&] { return pDevice->RawWriteCommand(abyData, sizeof abyData, nullptr); }},
        {"Escape", [&] { return pDevice->Escape(1, abyData, 1, abyData, 1, &cbData); }},
        {"GetLastError", [&] { return pDevice->GetLastError(&dwError); }},
        {"GetLastError", [&] { return pDevice->GetLastErrorInfo(&errorInfo); }},
    };
    for (const auto& [pszMethod, fnCall] : aRefused) {
        SCOPED_TRACE(pszMethod);
        EXPECT_EQ(fnCall(), E_NOTIMPL);
        EXPECT_TRUE(DriverLogged(std::string(pszMethod) + " - Not Implemented In Non-Bus-Server - Failed"));
    }
    EXPECT_EQ(pDevice->UnLockDevice(), S_OK);
    pDevice.Reset();
    EXPECT_TRUE(PumpUntilReceived({"startup 5", "command 5", "shutdown 5"}));
    EXPECT_TRUE(BrokerNotes().empty()) << "the broker's window was there: nothing was started";
}

// The index is the first of the system's devices on the port (ports and descriptions compared
// without case); a device on a port none of them has is one the broker does not know: nothing is
// announced, and its status is the defaults.
TEST_F(GenericUsdOutside, TheFirstOfTheSystemsDevicesOnThePortGivesTheIndex)
{
    ShowBrokerWindow();
    StiTestWriteDevice("0001", "IR", STI_GENERIC_DRIVER_CLASS, "Other Scanner");
    StiTestWriteDevice("0002", "ttyS0", STI_GENERIC_DRIVER_CLASS);
    StiTestWriteDevice("0003", "ir", STI_GENERIC_DRIVER_CLASS, "ov vellora 2");
    StiTestWriteDevice("0004", "IR", STI_GENERIC_DRIVER_CLASS);
    StiTestWriteDevice("0006", "ttyS9", STI_GENERIC_DRIVER_CLASS, "Other Scanner");
    WriteImageValue("0003", "OnlineState", STI_ONLINESTATE_OPERATIONAL);
    CStiTestService sti;
    {
        CUniqueComPtr<IStiDevice> pDevice;
        ASSERT_EQ(sti.CreateDevice(u"Image\\0004", pDevice), S_OK);
        EXPECT_TRUE(PumpUntilReceived({"startup 3"}));
        EXPECT_TRUE(DriverLogged("ConvertPortNameToImageIndex - Duplicate Port In Image\\0004"));
        ASSERT_EQ(pDevice->LockDevice(0), S_OK);
        STI_DEVICE_STATUS status = NewStatus();
        EXPECT_EQ(pDevice->GetStatus(&status), S_OK);
        EXPECT_EQ(status.dwOnlineState, STI_ONLINESTATE_OPERATIONAL) << "entry 0003's";
    }
    EXPECT_TRUE(PumpUntilReceived({"startup 3", "shutdown 3"}));
    {
        CUniqueComPtr<IStiDevice> pDevice;
        ASSERT_EQ(sti.CreateDevice(u"Image\\0006", pDevice), S_OK);
        ASSERT_EQ(pDevice->LockDevice(0), S_OK);
        STI_DEVICE_STATUS status = NewStatus();
        EXPECT_EQ(pDevice->GetStatus(&status), S_OK);
        EXPECT_EQ(status.dwOnlineState, STI_ONLINESTATE_OFFLINE);
        STI_DIAG diag{};
        EXPECT_EQ(pDevice->Diagnostic(&diag), S_OK);
    }
    orvtest::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(Received(), (Lines{"startup 3", "shutdown 3"})) << "no index crosses for an unknown device";
}

// Without the broker's window the driver starts the registered broker, with its command line as
// arguments, and goes on once the window is there; of several programs that open devices at once,
// one starts it and the others find it.
TEST_F(GenericUsdOutside, StartsTheBrokerOnceWhenItsWindowIsMissing)
{
    StiTestWriteDevice("0000", "IR", STI_GENERIC_DRIVER_CLASS);
    WriteImageValue("0000", "OnlineState", STI_ONLINESTATE_PENDING);
    std::vector<std::future<int>> aProbes;
    std::vector<std::string> astrOutputs(3);
    for (std::string& strOutput : astrOutputs) {
        aProbes.push_back(std::async(std::launch::async, [&] {
            return fixtures::RunTool({DeliverablesFolder() + "OrvTstStiProbe", "Image\\0000"}, &strOutput);
        }));
    }
    for (size_t i = 0; i < aProbes.size(); ++i) {
        EXPECT_EQ(aProbes[i].get(), 0) << astrOutputs[i];
        EXPECT_EQ(astrOutputs[i], "status 00000000 2 0 0 0\n") << "the broker's entry";
    }
    // Each probe announced its device and its end; their order is the probes' own.
    EXPECT_TRUE(OrvEventually([&] { return BrokerNotes().size() == 7; }));
    Lines aNotes = BrokerNotes();
    std::sort(aNotes.begin() + 1, aNotes.end());
    EXPECT_EQ(aNotes, (Lines{"start /BusServer", "shutdown 0", "shutdown 0", "shutdown 0", "startup 0", "startup 0",
                             "startup 0"}));
    EXPECT_TRUE(CloseStandIn());
}

// A started broker that never shows its window is given up after the launch timeout rather than
// waited for (the start-up of every other driver waits meanwhile); one that ends at once without a
// window leaves the driver to answer from the entries; one that cannot be started fails the device.
TEST_F(GenericUsdOutside, ABrokerThatShowsNoWindowIsNotWaitedForForever)
{
    StiTestWriteDevice("0000", "IR", STI_GENERIC_DRIVER_CLASS);
    struct Case {
        const char* pszName;
        const char* pszFileName;
        const char* pszCommandLine;
        DWORD dwLaunchTimeoutMs;
        HRESULT hr;
        const char* pszLogged;
    };
    const Case aCases[] = {
        {"a broker that hangs before its window", "OrvTstBroker", "/Hang", 200, ORVERR1_HR_TIMEOUT,
         "FindOrLaunchBusServer - No Bus Server Window After 200 ms - Failed"},
        {"a broker that ends at once", "OrvTstBroker", "/Exit", 30000, S_OK, nullptr},
        {"no broker program", "OrvNoSuchBroker", "/BusServer", 30000, ORVERR1_HR_API_FAILED,
         "Initialize - Failed = 80041000h"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        StiTestWriteBusServer(c.pszFileName, c.pszCommandLine);
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared\\Orv0001.dll",
                          "BusServerLaunchTimeout", c.dwLaunchTimeoutMs);
        CStiTestService sti;
        CUniqueComPtr<IStiDevice> pDevice;
        EXPECT_EQ(sti.CreateDevice(u"Image\\0000", pDevice), c.hr);
        EXPECT_TRUE(c.pszLogged == nullptr || DriverLogged(c.pszLogged)) << c.pszLogged;
        std::filesystem::remove(BrokerNotesPath());   // ends a hanging stand-in
    }
}
