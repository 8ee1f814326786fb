/*
 * Tests CStiCli1, a client that moves through the states None, Instance, Device and Locked,
 * numbered 1 to 4 in the case tables, against the tests' still-image emulation library. StiScript
 * scripts that library's answers and records its calls. Reach brings a new client to a state
 * through the same public calls a caller would make. The fixture checks after every test that no
 * scripted object is alive and the emulation library is unmapped. Tests compare the script's call
 * log and the client's error lines with what each call should produce; those that read the log run
 * their body in a child via InChild after SetUpLog.
 */
#include "comserver/StiCli1.h"

#include <orv/platform/Folders.h>

#include "LogTestSupport.h"
#include "StiScript.h"
#include "comserver/DynOrvSti1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <dlfcn.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

ORV_LOG_MODULE_TEXT("STICLI1TESTS");

namespace {

constexpr const char* ERROR_DEV = "Error    Dev    ";
// The same module text given to ORV_LOG_MODULE_TEXT above, under which the client's own lines are
// logged.
constexpr const char* PROGRAM_TEXT = "STICLI1TESTS";
// The device name passed to CreateDevice and the other device calls; the call log shows it as
// Image\\0003.
WCHAR g_wszDevice[] = u"Image\\0003";

bool IsEmulationMapped()
{
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    // Probes with RTLD_NOLOAD, which never loads, and drops the extra reference at once.
    void* const pDl = dlopen((strFolder + "OrvSti1.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pDl != nullptr)
        dlclose(pDl);
    return pDl != nullptr;
}

// Brings a new client to the state given, through the calls that lead there.
void Reach(CStiCli1& client, BYTE byState)
{
    // Each step runs only for higher target states, so Reach(client, Device) calls CreateInstance
    // and then CreateDevice and stops; a failing ASSERT returns from Reach alone, leaving the
    // caller to go on with the client in an earlier state.
    if (byState >= CStiCli1::Instance) {
        ASSERT_EQ(client.CreateInstance(OrvThisModule(), STI_VERSION, nullptr), S_OK);
    }
    if (byState >= CStiCli1::Device) {
        ASSERT_EQ(client.CreateDevice(g_wszDevice, STI_DEVICE_CREATE_BOTH, nullptr), S_OK);
    }
    if (byState >= CStiCli1::Locked) {
        ASSERT_EQ(client.LockDevice(5000), S_OK);
    }
    ASSERT_EQ(client.GetState(), byState);
}

} // namespace

class StiCli1 : public CLogTest {
protected:
    void SetUp() override
    {
        CLogTest::SetUp();
        StiScript::Reset();
    }
    // Runs after every test, so each test must release every instance and device it made and leave
    // the library unloaded, including tests whose clients are destroyed partway through.
    void TearDown() override
    {
        EXPECT_EQ(StiScript::LiveObjects(), 0) << "every instance and device was released";
        EXPECT_FALSE(IsEmulationMapped()) << "the emulation library was released";
        CLogTest::TearDown();
    }
};

TEST_F(StiCli1, SetStateAllowsOnlyTheNeighbouringStatesWithTheirPointers)
{
    struct Case {
        BYTE byFrom, byTo;
        HRESULT hr;
        const char* pszLog;
    };
    // Of the neighbouring moves only 3 to 4 and 4 to 3 succeed; the other moves among 1, 2 and 3
    // fail with ORVERR1_HR_NOT_INITIALIZED, and moves to non-neighbours, to the same state or
    // outside 1 to 4 fail with ORVERR1_HR_INVALID_STATE.
    const Case aCases[] = {
        {1, 2, ORVERR1_HR_NOT_INITIALIZED, "CStiCli1::SetState - Internal State Error - Failed"},
        {1, 3, ORVERR1_HR_INVALID_STATE, "CStiCli1::SetState - Cannot Set State 3 From Current State 1 - Failed"},
        {1, 4, ORVERR1_HR_INVALID_STATE, "CStiCli1::SetState - Cannot Set State 4 From Current State 1 - Failed"},
        {2, 1, ORVERR1_HR_NOT_INITIALIZED, "CStiCli1::SetState - Internal State Error - Failed"},
        {2, 3, ORVERR1_HR_NOT_INITIALIZED, "CStiCli1::SetState - Internal State Error - Failed"},
        {2, 4, ORVERR1_HR_INVALID_STATE, "CStiCli1::SetState - Cannot Set State 4 From Current State 2 - Failed"},
        {3, 1, ORVERR1_HR_INVALID_STATE, "CStiCli1::SetState - Cannot Set State 1 From Current State 3 - Failed"},
        {3, 2, ORVERR1_HR_NOT_INITIALIZED, "CStiCli1::SetState - Internal State Error - Failed"},
        {3, 4, S_OK, nullptr},
        {4, 1, ORVERR1_HR_INVALID_STATE, "CStiCli1::SetState - Cannot Set State 1 From Current State 4 - Failed"},
        {4, 2, ORVERR1_HR_INVALID_STATE, "CStiCli1::SetState - Cannot Set State 2 From Current State 4 - Failed"},
        {4, 3, S_OK, nullptr},
        {4, 4, ORVERR1_HR_INVALID_STATE, "CStiCli1::SetState - Cannot Set State 4 From Current State 4 - Failed"},
        {1, 0, ORVERR1_HR_INVALID_STATE, "CStiCli1::SetState - Invalid SetState = 0 - Failed"},
        {2, 5, ORVERR1_HR_INVALID_STATE, "CStiCli1::SetState - Invalid SetState = 5 - Failed"},
    };
    InChild([&] {
        SetUpLog();
        for (const Case& c : aCases) {
            SCOPED_TRACE(testing::Message() << int{c.byFrom} << " -> " << int{c.byTo});
            // A new client per case, so nothing from one case reaches the next.
            CStiCli1 client;
            Reach(client, c.byFrom);
            EXPECT_EQ(client.SetState(c.byTo), c.hr);
            // A failed SetState leaves the state where it was.
            EXPECT_EQ(client.GetState(), c.hr == S_OK ? c.byTo : c.byFrom);
            if (c.pszLog != nullptr) {
                EXPECT_TRUE(LogHas(ERROR_DEV, PROGRAM_TEXT, c.pszLog));
            }
        }
    });
}

TEST_F(StiCli1, CallsOutsideTheirStatesFailWithoutReachingTheDevice)
{
    struct Case {
        const char* pszMethod;
        std::vector<BYTE> abyStates;   // the states that admit it
        std::function<HRESULT(CStiCli1&)> fnCall;
    };
    // Shared by reference with the lambdas; each call is expected to be refused before it uses
    // them.
    BYTE abyBuffer[16] = {};
    DWORD cbBuffer = sizeof abyBuffer;
    DWORD dwValue = 0;
    void* pv = nullptr;
    WCHAR wszName[MAX_PATH] = u"";
    STI_DEVICE_STATUS status{};
    STI_DIAG diag{};
    STI_ERROR_INFOW errorInfo{};
    const Case aCases[] = {
        {"CreateInstance", {1}, [](CStiCli1& c) { return c.CreateInstance(OrvThisModule(), STI_VERSION, nullptr); }},
        {"ReleaseInstance", {2}, [](CStiCli1& c) { return c.ReleaseInstance(); }},
        {"CreateDevice", {2}, [](CStiCli1& c) { return c.CreateDevice(g_wszDevice, STI_DEVICE_CREATE_BOTH, nullptr); }},
        {"ReleaseDevice", {3}, [](CStiCli1& c) { return c.ReleaseDevice(); }},
        {"LockDevice", {3}, [](CStiCli1& c) { return c.LockDevice(5000); }},
        {"UnlockDevice", {4}, [](CStiCli1& c) { return c.UnlockDevice(); }},
        {"GetDeviceList", {2, 3, 4},
         [&](CStiCli1& c) { return c.GetDeviceList(StiDeviceTypeScanner, 0, &dwValue, &pv); }},
        {"GetDeviceInfo", {2, 3, 4}, [&](CStiCli1& c) { return c.GetDeviceInfo(g_wszDevice, &pv); }},
        {"GetDeviceValue", {2, 3, 4},
         [&](CStiCli1& c) { return c.GetDeviceValue(g_wszDevice, wszName, &dwValue, abyBuffer, &cbBuffer); }},
        {"SetDeviceValue", {2, 3, 4},
         [&](CStiCli1& c) { return c.SetDeviceValue(g_wszDevice, wszName, REG_DWORD, abyBuffer, 4); }},
        {"GetSTILaunchInformation", {2, 3, 4},
         [&](CStiCli1& c) { return c.GetSTILaunchInformation(wszName, &dwValue, wszName); }},
        {"RegisterLaunchApplication", {2, 3, 4},
         [&](CStiCli1& c) { return c.RegisterLaunchApplication(wszName, wszName); }},
        {"UnregisterLaunchApplication", {2, 3, 4}, [&](CStiCli1& c) { return c.UnregisterLaunchApplication(wszName); }},
        {"DeviceReset", {4}, [](CStiCli1& c) { return c.DeviceReset(); }},
        {"Diagnostic", {4}, [&](CStiCli1& c) { return c.Diagnostic(&diag); }},
        {"Escape", {4}, [&](CStiCli1& c) { return c.Escape(7, abyBuffer, 1, abyBuffer, 1, &dwValue); }},
        {"GetLastError", {4}, [&](CStiCli1& c) { return c.GetLastError(&dwValue); }},
        {"GetLastErrorInfo", {4}, [&](CStiCli1& c) { return c.GetLastErrorInfo(&errorInfo); }},
        {"GetStatus", {4}, [&](CStiCli1& c) { return c.GetStatus(&status); }},
        {"RawReadData", {4}, [&](CStiCli1& c) { return c.RawReadData(abyBuffer, &cbBuffer, nullptr); }},
        {"RawWriteData", {4}, [&](CStiCli1& c) { return c.RawWriteData(abyBuffer, 1, nullptr); }},
        {"RawReadCommand", {4}, [&](CStiCli1& c) { return c.RawReadCommand(abyBuffer, &cbBuffer, nullptr); }},
        {"RawWriteCommand", {4}, [&](CStiCli1& c) { return c.RawWriteCommand(abyBuffer, 1, nullptr); }},
        {"MarshalInterThreadInterfaceStream", {3, 4},
         [](CStiCli1& c) { return c.MarshalInterThreadInterfaceStream(nullptr, nullptr); }},
    };
    InChild([&] {
        SetUpLog();
        for (const Case& c : aCases) {
            // Every state from None to Locked that the method's list leaves out is tried; for
            // example, LockDevice, listed for 3, runs in 1, 2 and 4.
            for (BYTE byState = CStiCli1::None; byState <= CStiCli1::Locked; ++byState) {
                if (std::find(c.abyStates.begin(), c.abyStates.end(), byState) != c.abyStates.end())
                    continue;
                SCOPED_TRACE(testing::Message() << c.pszMethod << " in state " << int{byState});
                CStiCli1 client;
                Reach(client, byState);
                // Taken after Reach, so only a call made by the refused method could change it.
                const std::string strCallsBefore = StiScript::Calls();
                EXPECT_EQ(c.fnCall(client), ORVERR1_HR_INVALID_STATE);
                EXPECT_EQ(StiScript::Calls(), strCallsBefore) << "the emulation was not called";
                EXPECT_EQ(client.GetState(), byState);
                // The line carries the state as a number, for example "CStiCli1::LockDevice -
                // Invalid State = 4".
                const std::string strLog = std::string("CStiCli1::") + c.pszMethod + " - Invalid State = " +
                                           std::to_string(byState);
                EXPECT_TRUE(LogHas(ERROR_DEV, PROGRAM_TEXT, strLog));
            }
        }
    });
}

TEST_F(StiCli1, OpensLocksReadsWritesAndClosesADevice)
{
    {
        CStiCli1 client;
        ASSERT_EQ(client.CreateInstance(OrvThisModule(), STI_VERSION, nullptr), S_OK);
        // CreateInstance loads the emulation library, and ReleaseInstance below unloads it.
        EXPECT_TRUE(IsEmulationMapped());
        ASSERT_EQ(client.CreateDevice(g_wszDevice, STI_DEVICE_CREATE_BOTH, nullptr), S_OK);
        ASSERT_EQ(client.LockDevice(5000), S_OK);

        BYTE abyCommand[] = {0x80, 0x00, 0x07};
        EXPECT_EQ(client.RawWriteCommand(abyCommand, sizeof abyCommand, nullptr), S_OK);
        BYTE abyData[] = {0x02, 0x10, 0xFF};
        EXPECT_EQ(client.RawWriteData(abyData, sizeof abyData, nullptr), S_OK);

        // Four bytes queued: the 3-byte data read takes the first three, and the command read gets
        // the one that is left.
        StiScript::QueueRead({0xA0, 0x00, 0x03, 0x55});
        BYTE abyRead[3] = {};
        DWORD cbRead = sizeof abyRead;
        EXPECT_EQ(client.RawReadData(abyRead, &cbRead, nullptr), S_OK);
        EXPECT_EQ(cbRead, 3u);
        EXPECT_EQ(std::vector<BYTE>(abyRead, abyRead + 3), (std::vector<BYTE>{0xA0, 0x00, 0x03}));
        cbRead = sizeof abyRead;
        EXPECT_EQ(client.RawReadCommand(abyRead, &cbRead, nullptr), S_OK);
        EXPECT_EQ(cbRead, 1u);
        EXPECT_EQ(abyRead[0], 0x55);

        // Seeded with 7, so the 42 the emulation writes can be seen.
        DWORD dwError = 7;
        EXPECT_EQ(client.GetLastError(&dwError), S_OK);
        EXPECT_EQ(dwError, 42u);

        EXPECT_EQ(client.UnlockDevice(), S_OK);
        EXPECT_EQ(client.ReleaseDevice(), S_OK);
        EXPECT_EQ(client.ReleaseInstance(), S_OK);
        EXPECT_EQ(client.GetState(), CStiCli1::None);
        EXPECT_FALSE(IsEmulationMapped());
    }
    // Releasing the device and the instance adds nothing to the call log; both reads log the size
    // asked for, 3, although the command read returns 1 byte.
    EXPECT_EQ(StiScript::Calls(), "StiCreateInstance(2);CreateDevice(Image\\0003,3);LockDevice(5000);"
                                  "RawWriteCommand(80 00 07);RawWriteData(02 10 FF);RawReadData(3);"
                                  "RawReadCommand(3);GetLastError();UnLockDevice()");
}

TEST_F(StiCli1, PassesTheDevicesFailuresOnAndKeepsItsState)
{
    struct Case {
        const char* pszCall;   // the emulation's call that fails
        HRESULT hr;
        BYTE byState;          // where the client is before and stays after
        std::function<HRESULT(CStiCli1&)> fnCall;
        const char* pszLog;
    };
    BYTE abyBuffer[4] = {1, 2, 3, 4};
    DWORD cbBuffer = sizeof abyBuffer;
    // RawReadData passes S_FALSE, a success code, back to the caller unchanged, yet still logs it
    // as a failure.
    const Case aCases[] = {
        {"StiCreateInstance", E_FAIL, 1,
         [](CStiCli1& c) { return c.CreateInstance(OrvThisModule(), STI_VERSION, nullptr); },
         "CStiCli1::CreateInstance - Failure 80004005h [Code = 16389]"},
        {"CreateDevice", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 2,
         [](CStiCli1& c) { return c.CreateDevice(g_wszDevice, STI_DEVICE_CREATE_BOTH, nullptr); },
         "CStiCli1::CreateDevice - Failure 80070002h [Code = 2]"},
        {"LockDevice", ORVERR1_HR_TIMEOUT, 3, [](CStiCli1& c) { return c.LockDevice(5000); },
         "CStiCli1::LockDevice - Failure 80041005h [Code = 4101]"},
        {"UnLockDevice", E_FAIL, 4, [](CStiCli1& c) { return c.UnlockDevice(); },
         "CStiCli1::UnlockDevice - Failure 80004005h [Code = 16389]"},
        {"RawReadData", S_FALSE, 4, [&](CStiCli1& c) { return c.RawReadData(abyBuffer, &cbBuffer, nullptr); },
         "CStiCli1::RawReadData - Failure 1h [Code = 1]"},
        {"RawWriteData", E_NOTIMPL, 4, [&](CStiCli1& c) { return c.RawWriteData(abyBuffer, 4, nullptr); },
         "CStiCli1::RawWriteData - Failure 80004001h [Code = 16385]"},
        {"RawWriteCommand", E_NOTIMPL, 4, [&](CStiCli1& c) { return c.RawWriteCommand(abyBuffer, 4, nullptr); },
         "CStiCli1::RawWriteCommand - Failure 80004001h [Code = 16385]"},
        {"GetDeviceInfo", E_INVALIDARG, 2,
         [](CStiCli1& c) {
             void* pv = nullptr;
             return c.GetDeviceInfo(g_wszDevice, &pv);
         },
         "CStiCli1::GetDeviceInfo - Failure 80070057h [Code = 87]"},
    };
    InChild([&] {
        SetUpLog();
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pszCall);
            // Reset for each case, so each SetResult applies to its own case only.
            StiScript::Reset();
            {
                CStiCli1 client;
                Reach(client, c.byState);
                // Set after Reach, so only the call under test fails.
                StiScript::SetResult(c.pszCall, c.hr);
                EXPECT_EQ(c.fnCall(client), c.hr);
                EXPECT_EQ(client.GetState(), c.byState);
                EXPECT_TRUE(LogHas(ERROR_DEV, PROGRAM_TEXT, c.pszLog));
            }
            // The client's block has ended, so this shows destruction released whatever Reach
            // took, even after the failure.
            EXPECT_EQ(StiScript::LiveObjects(), 0) << "the destructor released what was held";
            EXPECT_FALSE(IsEmulationMapped());
        }
    });
}

TEST_F(StiCli1, ReadsTheDeviceListAndFreesItWithTaskMemory)
{
    CStiCli1 client;
    ASSERT_EQ(client.CreateInstance(OrvThisModule(), STI_VERSION, nullptr), S_OK);
    DWORD nItems = 99;
    void* pBuffer = nullptr;
    // The emulation answers with two scanner records.
    ASSERT_EQ(client.GetDeviceList(StiDeviceTypeScanner, 0, &nItems, &pBuffer), S_OK);
    ASSERT_EQ(nItems, 2u);
    // Walked by each record's own size.
    const BYTE* pbyRecord = static_cast<const BYTE*>(pBuffer);
    std::vector<std::u16string> awstrNames;
    for (DWORD i = 0; i < nItems; ++i) {
        const auto* const pInfo = reinterpret_cast<const STI_DEVICE_INFORMATIONW*>(pbyRecord);
        awstrNames.emplace_back(pInfo->szDeviceInternalName);
        pbyRecord += pInfo->dwSize;
    }
    EXPECT_EQ(awstrNames, (std::vector<std::u16string>{u"Image\\0000", u"Image\\0001"}));
    // Freed with CoTaskMemFree, matching the allocator the client hands the list out with.
    CoTaskMemFree(pBuffer);

    // A failing list leaves the caller's count and buffer cleared.
    StiScript::SetResult("GetDeviceList", E_FAIL);
    nItems = 99;
    // Both outputs are seeded with non-empty values, so clearing them on failure can be seen.
    pBuffer = &nItems;
    EXPECT_EQ(client.GetDeviceList(StiDeviceTypeScanner, 0, &nItems, &pBuffer), E_FAIL);
    EXPECT_EQ(nItems, 0u);
    EXPECT_EQ(pBuffer, nullptr);
}

TEST_F(StiCli1, GetStatusKeepsTheSizeAndMaskTheCallerSet)
{
    // Clearing the whole record used to wipe the mask, so the device reported no status at all.
    CStiCli1 client;
    Reach(client, CStiCli1::Locked);
    STI_DEVICE_STATUS status{};
    status.dwSize = sizeof status;
    status.StatusMask = STI_DEVSTATUS_ONLINE_STATE | STI_DEVSTATUS_EVENTS_STATE;
    // Seeded with 0xDEAD, so the checks below show which fields the client clears before the call
    // and which the device fills.
    status.dwOnlineState = 0xDEAD;
    status.dwHardwareStatusCode = 0xDEAD;
    ASSERT_EQ(client.GetStatus(&status), S_OK);
    EXPECT_EQ(status.dwSize, sizeof status);
    EXPECT_EQ(status.StatusMask, STI_DEVSTATUS_ONLINE_STATE | STI_DEVSTATUS_EVENTS_STATE);
    EXPECT_EQ(status.dwOnlineState, STI_ONLINESTATE_OPERATIONAL);
    EXPECT_EQ(status.dwHardwareStatusCode, 0u) << "an answer is cleared before the call";
    EXPECT_EQ(status.dwPollingInterval, 3000u);
    // Only the last logged call is compared; GetStatus logs the size and mask set above, as
    // decimal numbers.
    EXPECT_EQ(StiScript::Calls().substr(StiScript::Calls().rfind(';') + 1), "GetStatus(24,3)");
}

TEST_F(StiCli1, DestructionReleasesWhatEachStateHolds)
{
    struct Case {
        BYTE byState;
        bool bUnlockFails;
        const char* pszCallsAtEnd;
    };
    // The log must end with what destruction adds for each state: nothing past creation for
    // Instance and Device, and an UnLockDevice call for Locked, made even when the unlock fails.
    const Case aCases[] = {
        {CStiCli1::Instance, false, "StiCreateInstance(2)"},
        {CStiCli1::Device, false, "CreateDevice(Image\\0003,3)"},
        {CStiCli1::Locked, false, "LockDevice(5000);UnLockDevice()"},
        // A failing unlock used to keep the device, the instance and the library for good.
        {CStiCli1::Locked, true, "LockDevice(5000);UnLockDevice()"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << "state " << int{c.byState} << (c.bUnlockFails ? ", unlock fails" : ""));
        StiScript::Reset();
        {
            CStiCli1 client;
            Reach(client, c.byState);
            // Set after Reach, so only the unlock the destructor makes fails.
            if (c.bUnlockFails)
                StiScript::SetResult("UnLockDevice", E_FAIL);
        }
        const std::string strCalls = StiScript::Calls();
        // Compares only the tail of the log, the length of the expected text.
        EXPECT_EQ(strCalls.substr(strCalls.size() - std::string(c.pszCallsAtEnd).size()), c.pszCallsAtEnd);
        EXPECT_EQ(StiScript::LiveObjects(), 0);
        EXPECT_FALSE(IsEmulationMapped());
    }
}

TEST_F(StiCli1, TwoClientsShareOneLoadOfTheLibrary)
{
    CStiCli1 client1;
    CStiCli1 client2;
    ASSERT_EQ(client1.CreateInstance(OrvThisModule(), STI_VERSION, nullptr), S_OK);
    ASSERT_EQ(client2.CreateInstance(OrvThisModule(), STI_VERSION, nullptr), S_OK);
    EXPECT_EQ(client1.ReleaseInstance(), S_OK);
    EXPECT_TRUE(IsEmulationMapped()) << "the second client still holds it";
    EXPECT_EQ(client2.ReleaseInstance(), S_OK);
    EXPECT_FALSE(IsEmulationMapped());
    // No load is left to release, which shows each client's ReleaseInstance dropped exactly one
    // load.
    EXPECT_EQ(DynOrvSti1Unload(), E_INVALIDARG) << "no load is left to release";
}
