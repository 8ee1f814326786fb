// The still-image emulation OrvSti1.so as its clients reach it: loaded by the still-image client
// from beside the program, serving the device list of the registry (written here as the port
// checker writes it) and creating each device's driver, the tests' driver OrvTstDrv.so, registered
// with COM.
#include <orv/platform/Com.h>
#include <orv/platform/Folders.h>
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>

#include "LoggedTest.h"
#include "StiScript.h"
#include "StiTestDevice.h"
#include "comserver/StiCli1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "stiemu/OrvSti.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

// Names this module in the log lines the tests write.
ORV_LOG_MODULE_TEXT("STIEMUTESTS");

namespace {

constexpr const char* IMAGE_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\Image";
constexpr const char* SERVER_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\OrvSti1.dll";
constexpr const char* CLASS_KEY = "CLSID\\{6E2A9120-7D31-11D0-9C55-02A1B3C4D5E6}";
// The device entry 0000 that SetUp writes, as the service names it.
WCHAR g_wszDevice[] = u"Image\\0000";

using Bytes = std::vector<BYTE>;

// The name is appended as it stands, with no separator added.
std::string BesideProgram(const std::string& strName)
{
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    return strFolder + strName;
}

bool IsMapped(const std::string& strName)
{
    // RTLD_NOLOAD only asks whether the library is already mapped and never loads it. The dlclose
    // drops the reference this dlopen added.
    void* const pDl = dlopen(BesideProgram(strName).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pDl != nullptr)
        dlclose(pDl);
    return pDl != nullptr;
}

std::string Text(const WCHAR* pwsz)
{
    // Each UTF-16 unit is narrowed to a char, which suits the ASCII texts of these entries. A null
    // text shows as "(none)".
    return pwsz != nullptr ? std::string(pwsz, pwsz + std::u16string_view(pwsz).size()) : "(none)";
}

// The device of the entry 0000, as the service opens it.
CUniqueComPtr<IStiDevice> OpenDevice(CStiTestService& sti)
{
    // EXPECT rather than ASSERT because the helper returns a value. A failure yields an empty
    // pointer, which callers check.
    CUniqueComPtr<IStiDevice> pDevice;
    EXPECT_EQ(sti.CreateDevice(g_wszDevice, pDevice), S_OK);
    return pDevice;
}

using CTaskMem = std::unique_ptr<void, SCoTaskMemFree>;

// A device record as a line: name, type, capabilities, hardware configuration, then the texts.
std::string RecordText(const STI_DEVICE_INFORMATIONW& info)
{
    char szHead[64];
    // The device type is printed in hex, so the expected records carry it that way, e.g. "10000".
    std::snprintf(szHead, sizeof szHead, " %lX %lu %lu ", static_cast<unsigned long>(info.DeviceType),
                  static_cast<unsigned long>(info.DeviceCapabilities.dwGeneric),
                  static_cast<unsigned long>(info.dwHardwareConfiguration));
    return Text(info.szDeviceInternalName) + szHead + Text(info.pszVendorDescription) + "|" +
           Text(info.pszDeviceDescription) + "|" + Text(info.pszPortName) + "|" + Text(info.pszPropProvider) + "|" +
           Text(info.pszLocalName);
}

// The records of a list, walked by their sizes as the port checker walks them.
std::vector<std::string> ListText(const void* pvList, DWORD nDevices)
{
    std::vector<std::string> astrRecords;
    const auto* pby = static_cast<const BYTE*>(pvList);
    for (DWORD i = 0; i < nDevices; ++i) {
        const auto& info = *reinterpret_cast<const STI_DEVICE_INFORMATIONW*>(pby);
        // Every record must be exactly one STI_DEVICE_INFORMATIONW. The walk still advances by
        // each record's own dwSize.
        EXPECT_EQ(info.dwSize, sizeof info);
        astrRecords.push_back(RecordText(info));
        pby += info.dwSize;
    }
    return astrRecords;
}

const std::string RECORD_0000 = "Image\\0000 10000 3 0 Orvane Company|OV Vellora|ttyS7|(none)|OV Vellora";
// The type ends in 2 because the list test writes DeviceSubType 2 for entry 0001. The same entry
// written without it lists as 10000, as strRecord0001 shows.
const std::string RECORD_0001 = "Image\\0001 10002 3 0 Orvane Company|Other Scanner|ttyUSB0|(none)|Other Scanner";

} // namespace

class OrvSti1 : public CLoggedTest {
protected:
    void SetUp() override
    {
        CLoggedTest::SetUp();
        StiScript::Reset();
        // Each test starts with the test driver registered with COM and entry 0000 on port ttyS7.
        StiTestRegisterDriver();
        StiTestWriteDevice("0000", "ttyS7");
    }
    void TearDown() override
    {
        // Freed first so COM can drop the driver module before the checks below expect it
        // unmapped.
        CoFreeUnusedLibraries();
        EXPECT_EQ(StiScript::LiveObjects(), 0) << "every driver was released";
        EXPECT_FALSE(IsMapped("OrvSti1.so")) << "the emulation was released";
        EXPECT_FALSE(IsMapped("OrvTstDrv.so")) << "COM could unload the driver";
        CLoggedTest::TearDown();
    }
};

TEST_F(OrvSti1, TheClientOpensLocksReadsAndWritesADeviceThroughItsDriver)
{
    CStiCli1 client;
    ASSERT_EQ(client.CreateInstance(OrvThisModule(), STI_VERSION, nullptr), S_OK);
    ASSERT_EQ(client.CreateDevice(g_wszDevice, STI_DEVICE_CREATE_BOTH, nullptr), S_OK);
    // The timeout is the client's; the driver logs a bare "LockDevice()".
    ASSERT_EQ(client.LockDevice(5000), S_OK);
    Bytes abyOut = {0x80, 0x00, 0x07};
    EXPECT_EQ(client.RawWriteData(abyOut.data(), static_cast<DWORD>(abyOut.size()), nullptr), S_OK);
    // Queued before the read, so the driver answers the read with these bytes.
    StiScript::QueueRead({0xA0, 0x00, 0x03});
    BYTE abyIn[16] = {};
    // cbIn goes in as the capacity, which the driver logs as "RawReadData(16)", and comes back as
    // the count read.
    DWORD cbIn = sizeof abyIn;
    EXPECT_EQ(client.RawReadData(abyIn, &cbIn, nullptr), S_OK);
    EXPECT_EQ(Bytes(abyIn, abyIn + cbIn), (Bytes{0xA0, 0x00, 0x03}));
    EXPECT_EQ(client.UnlockDevice(), S_OK);
    EXPECT_EQ(client.ReleaseDevice(), S_OK);
    // "2" in the driver's Initialize is STI_VERSION, the version the device passes on.
    EXPECT_EQ(StiScript::Calls(),
              "Initialize(ttyS7,2);LockDevice();RawWriteData(80 00 07);RawReadData(16);UnLockDevice()")
        << "the driver learnt its port and saw every call";
    EXPECT_EQ(StiScript::Written(), std::vector<Bytes>{abyOut});
    EXPECT_EQ(StiScript::LiveObjects(), 0) << "the device released its driver with it";
}

TEST_F(OrvSti1, TheListAndADevicesInformationComeFromTheEntries)
{
    StiTestWriteDevice("0001", "ttyUSB0", STI_TEST_DRIVER_CLASS, "Other Scanner");
    // The subtype shows in entry 0001's listed type (10002 in RECORD_0001).
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, std::string(IMAGE_KEY) + "\\0001", "DeviceSubType", 2);
    struct Case {
        DWORD dwType, dwFlags;
        const char* pszLogged;
    };
    // A wrong type or wrong flags is logged, yet the call still succeeds with the full list.
    const Case aCases[] = {
        {StiDeviceTypeScanner, 0, nullptr},
        {2, 0, "OrvSti  (1)::GetDeviceList - Invalid dwType"},
        {StiDeviceTypeScanner, 1, "OrvSti  (1)::GetDeviceList - Invalid dwFlags"},
    };
    CStiTestService sti;
    for (const Case& c : aCases) {
        // Tags each case by its type and flags, e.g. 20 for type 2 with flags 0.
        SCOPED_TRACE(c.dwType * 10 + c.dwFlags);
        DWORD nDevices = 0;
        void* pvList = nullptr;
        ASSERT_EQ(sti->GetDeviceList(c.dwType, c.dwFlags, &nDevices, &pvList), S_OK);
        // Takes ownership so each case's list buffer is freed.
        const CTaskMem pList(pvList);
        EXPECT_EQ(ListText(pvList, nDevices), (std::vector<std::string>{RECORD_0000, RECORD_0001}))
            << "every device is listed whatever was asked";
        EXPECT_TRUE(c.pszLogged == nullptr || LogHas(c.pszLogged)) << c.pszLogged;
    }
    void* pvInfo = nullptr;
    WCHAR wszOther[] = u"Image\\0001";
    ASSERT_EQ(sti->GetDeviceInfo(wszOther, &pvInfo), S_OK);
    const CTaskMem pInfo(pvInfo);
    // A single device's information comes in the same record form as one list entry.
    EXPECT_EQ(ListText(pvInfo, 1), std::vector<std::string>{RECORD_0001});
}

// A device whose entry cannot be read fails with the registry's code; the list leaves it out and
// lists the others. Before: one such entry failed the whole list, so that the port checker took
// every port for one without a device and added entries at each enumeration until the list was full.
TEST_F(OrvSti1, AnEntryThatCannotBeReadFailsItsDeviceButNotTheList)
{
    const std::string strEntry = std::string(IMAGE_KEY) + "\\0000";
    // Entry 0001 is written in some cases without a subtype or its own name, so it lists as type
    // 10000 on port ttyS8.
    const std::string strRecord0001 = "Image\\0001 10000 3 0 Orvane Company|OV Vellora|ttyS8|(none)|OV Vellora";
    struct Case {
        const char* pszName;
        std::function<void()> fnSetUp;
        HRESULT hrList, hrInfo;
        std::vector<std::string> astrRecords;
        const char* pszLogged;
    };
    const Case aCases[] = {
        {"an empty list", [&] { ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, strEntry.c_str()), ERROR_SUCCESS); }, S_OK,
         ORVERR1_HR_API_FAILED, {}, nullptr},
        {"no list",
         [&] {
             // The entry goes first because RegDeleteKey does not delete a key that still has
             // subkeys.
             ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, strEntry.c_str()), ERROR_SUCCESS);
             ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, IMAGE_KEY), ERROR_SUCCESS);
         },
         ORVERR1_HR_API_FAILED, ORVERR1_HR_API_FAILED, {},
         "OrvSti::GetDeviceList - UtilRegOpenKeyEx HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Vellora\\Shared\\Image "
         "Failed = 80041000h"},
        {"an entry without FriendlyName before one that is whole",
         [&] {
             HKEY hKey = nullptr;
             ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, strEntry.c_str(), 0, KEY_ALL_ACCESS, &hKey), ERROR_SUCCESS);
             // Without FriendlyName, entry 0000 cannot be read; the list logs it as ignored and
             // still returns 0001.
             EXPECT_EQ(RegDeleteValue(hKey, "FriendlyName"), ERROR_SUCCESS);
             RegCloseKey(hKey);
             StiTestWriteDevice("0001", "ttyS8");
         },
         S_OK, ORVERR1_HR_API_FAILED, {strRecord0001},
         "OrvSti  (1)::GetDeviceList - Device Image\\0000 Unreadable = 80041000h - Ignored"},
        {"an entry without values, its writer gone before the first",
         [&] {
             ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, strEntry.c_str()), ERROR_SUCCESS);
             HKEY hKey = nullptr;
             // An entry key with no values at all; the list skips it without a log line.
             ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, strEntry.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                       ERROR_SUCCESS);
             RegCloseKey(hKey);
             StiTestWriteDevice("0001", "ttyS8");
         },
         S_OK, ORVERR1_HR_API_FAILED, {strRecord0001}, nullptr},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Rewritten before each case because earlier cases delete or strip it.
        StiTestWriteDevice("0000", "ttyS7");
        c.fnSetUp();
        CStiTestService sti;
        DWORD nDevices = 7;
        // Sentinels that the call must overwrite: on failure pvList must come back null and
        // nDevices 0, or ListText would walk the stale values.
        void* pvList = &nDevices;
        EXPECT_EQ(sti->GetDeviceList(StiDeviceTypeScanner, 0, &nDevices, &pvList), c.hrList);
        const CTaskMem pList(pvList);
        EXPECT_EQ(ListText(pvList, nDevices), c.astrRecords);
        EXPECT_TRUE(SUCCEEDED(c.hrList) || pvList == nullptr);
        void* pvInfo = &nDevices;
        EXPECT_EQ(sti->GetDeviceInfo(g_wszDevice, &pvInfo), c.hrInfo);
        // Entry 0000 is unusable in every case, so the information pointer always comes back null.
        EXPECT_EQ(pvInfo, nullptr);
        EXPECT_TRUE(c.pszLogged == nullptr || LogHas(c.pszLogged)) << c.pszLogged;
    }
}

TEST_F(OrvSti1, ArgumentsAreCheckedFirst)
{
    CStiTestService sti;
    WCHAR wszLong[129];
    // 128 characters plus the terminator; GetDeviceInfo rejects this name as invalid.
    std::fill_n(wszLong, 128, u'x');
    wszLong[128] = 0;
    DWORD nDevices = 0;
    void* pv = nullptr;
    IStiDevice* pDevice = nullptr;
    struct Case {
        const char* pszLogged;
        std::function<HRESULT()> fnCall;
    };
    const Case aCases[] = {
        {"OrvSti  (1)::GetDeviceList - Invalid ppBuffer",
         [&] { return sti->GetDeviceList(StiDeviceTypeScanner, 0, &nDevices, nullptr); }},
        {"OrvSti  (1)::GetDeviceInfo - Invalid pwszDeviceName", [&] { return sti->GetDeviceInfo(nullptr, &pv); }},
        {"OrvSti  (1)::GetDeviceInfo - Invalid ppBuffer", [&] { return sti->GetDeviceInfo(g_wszDevice, nullptr); }},
        {"OrvSti  (1)::GetDeviceInfo - Invalid pwszDeviceName", [&] { return sti->GetDeviceInfo(wszLong, &pv); }},
        {"OrvSti  (1)::CreateDevice - Invalid pwszDeviceName",
         [&] { return sti->CreateDevice(nullptr, STI_DEVICE_CREATE_BOTH, &pDevice, nullptr); }},
        {"OrvSti  (1)::CreateDevice - Invalid pDevice",
         [&] { return sti->CreateDevice(g_wszDevice, STI_DEVICE_CREATE_BOTH, nullptr, nullptr); }},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszLogged);
        EXPECT_EQ(c.fnCall(), E_INVALIDARG);
        EXPECT_TRUE(LogHas(c.pszLogged));
    }
    // Rejected calls leave the out-pointers as they were.
    EXPECT_EQ(pv, nullptr);
    EXPECT_EQ(pDevice, nullptr);
}

// The class object makes the service without initialising it, as COM clients get it.
TEST_F(OrvSti1, RegistrationAndInitialization)
{
    const HMODULE hServer = LoadLibrary(BesideProgram("OrvSti1.so").c_str());
    ASSERT_NE(hServer, nullptr);
    // Calls the export directly, as a registering tool would.
    const auto pfnRegister = reinterpret_cast<HRESULT (*)() noexcept>(GetProcAddress(hServer, "DllRegisterServer"));
    ASSERT_NE(pfnRegister, nullptr);
    EXPECT_EQ(pfnRegister(), S_OK);
    FreeLibrary(hServer);
    EXPECT_EQ(OrvTestReadSz(HKEY_CLASSES_ROOT, CLASS_KEY, nullptr), "OrvSti1 Test USD Server");
    EXPECT_EQ(OrvTestReadSz(HKEY_CLASSES_ROOT, std::string(CLASS_KEY) + "\\InProcServer32", nullptr),
              BesideProgram("OrvSti1.so"));
    // Registration also writes a Reference value of 1 under the server's key.
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, SERVER_KEY, "Reference"), 1u);

    // COM is needed here only for CoCreateInstance of the service.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    {
        CUniqueComPtr<IStillImageW> pSti;
        ASSERT_EQ(CoCreateInstance(CLSID_OrvSti1, nullptr, CLSCTX_INPROC_SERVER, IID_IStillImageW, pSti.Receive()),
                  S_OK);
        DWORD nDevices = 0;
        void* pv = nullptr;
        IStiDevice* pDevice = nullptr;
        // Before Initialize, every service call fails with the "Not Initialized" code and logs it.
        EXPECT_EQ(pSti->GetDeviceList(StiDeviceTypeScanner, 0, &nDevices, &pv), ORVERR1_HR_NOT_INITIALIZED);
        EXPECT_EQ(pSti->GetDeviceInfo(g_wszDevice, &pv), ORVERR1_HR_NOT_INITIALIZED);
        EXPECT_EQ(pSti->CreateDevice(g_wszDevice, STI_DEVICE_CREATE_BOTH, &pDevice, nullptr),
                  ORVERR1_HR_NOT_INITIALIZED);
        EXPECT_TRUE(LogHas("OrvSti  (1)::GetDeviceList - Not Initialized - Failed"));
        EXPECT_TRUE(LogHas("OrvSti  (1)::GetDeviceInfo - Not Initialized - Failed"));
        EXPECT_TRUE(LogHas("OrvSti  (1)::CreateDevice - Not Initialized - Failed"));

        EXPECT_EQ(pSti->Initialize(OrvThisModule(), 1), E_INVALIDARG);
        EXPECT_TRUE(LogHas("OrvSti  (1)::Initialize - Requested STI Version = 1 <> Actual STI Version = 2"));
        EXPECT_EQ(pSti->Initialize(OrvThisModule(), STI_VERSION), S_OK);
        // The second Initialize fails while the first one's state stays; the list that follows
        // still works.
        EXPECT_EQ(pSti->Initialize(OrvThisModule(), STI_VERSION), HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED));
        EXPECT_TRUE(LogHas("OrvSti  (1)::Initialize - Already Initialized - Failed"));
        EXPECT_EQ(pSti->GetDeviceList(StiDeviceTypeScanner, 0, &nDevices, &pv), S_OK);
        CoTaskMemFree(pv);
        // Only entry 0000 exists, the one SetUp wrote.
        EXPECT_EQ(nDevices, 1u);
    }
    CoUninitialize();

    CStiCli1 client;
    // The client initialises the instance it creates, so version 1 fails there and the client
    // keeps no instance.
    EXPECT_EQ(client.CreateInstance(OrvThisModule(), 1, nullptr), E_INVALIDARG) << "StiCreateInstance initialises";
    EXPECT_EQ(client.GetState(), CStiCli1::None);
}

TEST_F(OrvSti1, WhatIsNotImplementedSaysSoAndReachesNoDriver)
{
    CStiTestService sti;
    CUniqueComPtr<IStiDevice> pDevice = OpenDevice(sti);
    ASSERT_TRUE(pDevice);
    IStiDeviceControl* const pDevCon = StiScript::DeviceControl();
    ASSERT_NE(pDevCon, nullptr);
    // Snapshot of the driver's calls, compared after every unimplemented call has run.
    const std::string strCallsBefore = StiScript::Calls();
    WCHAR wsz[8] = u"x";
    DWORD dw = 0;
    BOOL b = FALSE;
    HANDLE h = nullptr;
    struct Case {
        const char* pszLogged;
        std::function<HRESULT()> fnCall;
    };
    const Case aCases[] = {
        {"OrvSti  (1)::GetDeviceValue - Not Implmented",
         [&] { return sti->GetDeviceValue(g_wszDevice, wsz, &dw, nullptr, &dw); }},
        {"OrvSti  (1)::SetDeviceValue - Not Implmented",
         [&] { return sti->SetDeviceValue(g_wszDevice, wsz, 0, nullptr, 0); }},
        {"OrvSti  (1)::GetSTILaunchInformation - Not Implmented",
         [&] { return sti->GetSTILaunchInformation(g_wszDevice, &dw, wsz); }},
        {"OrvSti  (1)::RegisterLaunchApplication - Not Implmented",
         [&] { return sti->RegisterLaunchApplication(wsz, wsz); }},
        {"OrvSti  (1)::UnregisterLaunchApplication - Not Implmented",
         [&] { return sti->UnregisterLaunchApplication(wsz); }},
        {"OrvSti  (1)::EnableHwNotifications - Not Implmented",
         [&] { return sti->EnableHwNotifications(g_wszDevice, TRUE); }},
        {"OrvSti  (1)::GetHwNotificationState - Not Implmented",
         [&] { return sti->GetHwNotificationState(g_wszDevice, &b); }},
        {"OrvSti  (1)::RefreshDeviceBus - Not Implmented", [&] { return sti->RefreshDeviceBus(g_wszDevice); }},
        {"OrvSti  (1)::LaunchApplicationForDevice - Not Implmented",
         [&] { return sti->LaunchApplicationForDevice(g_wszDevice, wsz, nullptr); }},
        {"OrvSti  (1)::SetupDeviceParameters - Not Implmented", [&] { return sti->SetupDeviceParameters(nullptr); }},
        {"OrvSti  (1)::WriteToErrorLog - Not Implmented", [&] { return sti->WriteToErrorLog(0, wsz); }},
        {"OrvStiDevice(2)::Subscribe - Not Implmented", [&] { return pDevice->Subscribe(nullptr); }},
        {"OrvStiDevice(2)::GetLastNotificationData - Not Implmented",
         [&] { return pDevice->GetLastNotificationData(nullptr); }},
        {"OrvStiDevice(2)::UnSubscribe - Not Implmented", [&] { return pDevice->UnSubscribe(); }},
        {"OrvStiDevCon(3)::RawReadData - Not Implmented", [&] { return pDevCon->RawReadData(wsz, &dw, nullptr); }},
        {"OrvStiDevCon(3)::RawWriteData - Not Implmented", [&] { return pDevCon->RawWriteData(wsz, 1, nullptr); }},
        {"OrvStiDevCon(3)::RawReadCommand - Not Implmented",
         [&] { return pDevCon->RawReadCommand(wsz, &dw, nullptr); }},
        {"OrvStiDevCon(3)::RawWriteCommand - Not Implmented",
         [&] { return pDevCon->RawWriteCommand(wsz, 1, nullptr); }},
        {"OrvStiDevCon(3)::RawDeviceControl - Not Implmented",
         [&] { return pDevCon->RawDeviceControl(0, nullptr, 0, nullptr, 0, &dw); }},
        {"OrvStiDevCon(3)::GetLastError - Not Implmented", [&] { return pDevCon->GetLastError(&dw); }},
        {"OrvStiDevCon(3)::GetMyDeviceHandle - Not Implmented", [&] { return pDevCon->GetMyDeviceHandle(&h); }},
        {"OrvStiDevCon(3)::GetMyDeviceOpenMode - Not Implmented",
         [&] { return pDevCon->GetMyDeviceOpenMode(&dw); }},
        {"OrvStiDevCon(3)::WriteToErrorLog - Not Implmented", [&] { return pDevCon->WriteToErrorLog(0, wsz, 0); }},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszLogged);
        // Each call both answers E_NOTIMPL and logs its own line, under its object's log name.
        EXPECT_EQ(c.fnCall(), E_NOTIMPL);
        EXPECT_TRUE(LogHas(c.pszLogged));
    }
    EXPECT_EQ(StiScript::Calls(), strCallsBefore) << "the driver was not called";
}

TEST_F(OrvSti1, EveryDeviceCallReachesTheDriverAndReturnsItsResult)
{
    CStiTestService sti;
    CUniqueComPtr<IStiDevice> pDevice = OpenDevice(sti);
    ASSERT_TRUE(pDevice);
    STI_DEVICE_STATUS status{};
    status.dwSize = sizeof status;
    STI_DIAG diag{};
    diag.dwSize = sizeof diag;
    BYTE abyData[4] = {1, 2};
    DWORD cbData = 2;
    DWORD dwError = 0;
    struct Case {
        const char* pszCall;        // as the driver logs it
        std::function<HRESULT()> fnCall;
    };
    const Case aCases[] = {
        {"GetStatus(24,0)", [&] { return pDevice->GetStatus(&status); }},
        {"DeviceReset()", [&] { return pDevice->DeviceReset(); }},
        {"Diagnostic(540)", [&] { return pDevice->Diagnostic(&diag); }},
        {"Escape(9,01 02,4)", [&] { return pDevice->Escape(9, abyData, 2, abyData, 4, &cbData); }},
        {"GetLastError()", [&] { return pDevice->GetLastError(&dwError); }},
        {"LockDevice()", [&] { return pDevice->LockDevice(12345); }},
        {"UnLockDevice()", [&] { return pDevice->UnLockDevice(); }},
        {"RawReadData(4)",
         [&] {
             cbData = 4;
             return pDevice->RawReadData(abyData, &cbData, nullptr);
         }},
        {"RawWriteData(01 02)", [&] { return pDevice->RawWriteData(abyData, 2, nullptr); }},
        {"RawReadCommand(4)",
         [&] {
             cbData = 4;
             return pDevice->RawReadCommand(abyData, &cbData, nullptr);
         }},
        {"RawWriteCommand(01 02)", [&] { return pDevice->RawWriteCommand(abyData, 2, nullptr); }},
    };
    // The driver's answer comes back unchanged, whether it is a success, S_FALSE or a failure such
    // as E_NOTIMPL.
    for (const HRESULT hr : {S_OK, S_FALSE, E_NOTIMPL}) {
        for (const Case& c : aCases) {
            SCOPED_TRACE(std::string(c.pszCall) + " answering " + std::to_string(hr));
            // The name before '(' selects the driver method, e.g. "GetStatus" from
            // "GetStatus(24,0)".
            const std::string strName(c.pszCall, std::string_view(c.pszCall).find('('));
            StiScript::SetResult(strName, hr);
            // Only what this call appended is compared, which must be ";" followed by the call as
            // the driver logs it.
            const size_t cchCallsBefore = StiScript::Calls().size();
            EXPECT_EQ(c.fnCall(), hr);
            EXPECT_EQ(StiScript::Calls().substr(cchCallsBefore), std::string(";") + c.pszCall);
        }
    }

    StiScript::SetResult("GetCapabilities", S_FALSE);
    // dwGeneric 5 goes to the driver, which answers 7. The S_FALSE answer still counts as success,
    // so the 7 is copied back.
    STI_DEV_CAPS caps{5};
    EXPECT_EQ(pDevice->GetCapabilities(&caps), S_FALSE);
    EXPECT_EQ(caps.dwGeneric, 7u) << "the driver's capabilities";
    EXPECT_NE(StiScript::Calls().find(";GetCapabilities(2,5)"), std::string::npos) << "version 2 and the caller's";
    EXPECT_EQ(pDevice->GetCapabilities(nullptr), E_INVALIDARG);

    StiScript::SetResult("GetLastError", S_FALSE);
    STI_ERROR_INFOW info;
    // 0xAA everywhere shows which fields the device writes and that it leaves dwSize alone.
    std::memset(&info, 0xAA, sizeof info);
    EXPECT_EQ(pDevice->GetLastErrorInfo(&info), S_FALSE);
    EXPECT_EQ(info.dwSize, 0xAAAAAAAAu) << "the caller's";
    // 42 is the test driver's last error.
    EXPECT_EQ(info.dwGenericError, 42u) << "the driver's last error";
    EXPECT_EQ(info.dwVendorError, 0u);
    EXPECT_EQ(info.szExtendedErrorText[0], 0);
    EXPECT_EQ(pDevice->GetLastErrorInfo(nullptr), E_INVALIDARG);
}

TEST_F(OrvSti1, TheDeviceControlHandsOutThePortNameOnlyWhereItFits)
{
    CStiTestService sti;
    CUniqueComPtr<IStiDevice> pDevice = OpenDevice(sti);
    IStiDeviceControl* const pDevCon = StiScript::DeviceControl();
    ASSERT_NE(pDevCon, nullptr);
    struct Case {
        DWORD cwSize;
        HRESULT hr;
        std::u16string wstrAfter;
    };
    // "ttyS7" needs 6 units with its terminator. A size of 5 is refused and leaves the buffer
    // unchanged, while 6 fits exactly.
    const Case aCases[] = {{5, E_INVALIDARG, u"-----"}, {6, S_OK, u"ttyS7"}, {MAX_PATH, S_OK, u"ttyS7"}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.cwSize);
        WCHAR wszPort[MAX_PATH];
        std::fill_n(wszPort, MAX_PATH, u'-');
        // A terminator at 5 makes an untouched buffer read "-----".
        wszPort[5] = 0;
        EXPECT_EQ(pDevCon->GetMyDevicePortName(wszPort, c.cwSize), c.hr);
        EXPECT_EQ(std::u16string(wszPort), c.wstrAfter);
    }
    EXPECT_EQ(pDevCon->GetMyDevicePortName(nullptr, MAX_PATH), E_INVALIDARG);
    // Both the device control and the device refuse a second Initialize with
    // ERROR_ALREADY_INITIALIZED.
    EXPECT_EQ(pDevCon->Initialize(1, 3, u"ttyS8", 0), HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED));
    EXPECT_TRUE(LogHas("OrvStiDevCon(3)::Initialize - Already Initialized - Failed"));
    EXPECT_EQ(pDevice->Initialize(OrvThisModule(), g_wszDevice, STI_VERSION, STI_DEVICE_CREATE_BOTH),
              HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED));
    EXPECT_TRUE(LogHas("OrvStiDevice(2)::Initialize - Already Initialized - Failed"));
}

// No device is left behind by a failed creation, and the client keeps its instance.
TEST_F(OrvSti1, ADeviceThatCannotBeMadeFailsWithItsCauseAndLeavesNothing)
{
    constexpr const char* REFUSING_CLASS = "{6E2A91F2-7D31-11D0-9C55-02A1B3C4D5E6}";
    // Registers a class whose server is OrvTstNoDrv.so, for the case of a driver module that
    // refuses to load.
    OrvTestWriteSz(HKEY_CLASSES_ROOT, std::string("CLSID\\") + REFUSING_CLASS + "\\InProcServer32", nullptr,
                   BesideProgram("OrvTstNoDrv.so"));
    struct Case {
        const char* pszName;
        const WCHAR* pwszDevice;
        std::function<void()> fnSetUp;
        HRESULT hr;
        const char* pszLogged;
    };
    const Case aCases[] = {
        {"unknown device name", u"Image\\0099", [] {}, ORVERR1_HR_API_FAILED, nullptr},
        {"unregistered driver class", u"Image\\0001",
         [] { StiTestWriteDevice("0001", "ttyS7", "{6E2A91F9-7D31-11D0-9C55-02A1B3C4D5E6}"); },
         REGDB_E_CLASSNOTREG,
         "OrvStiDevice(2)::Initialize - CoCreateInstance {6E2A91F9-7D31-11D0-9C55-02A1B3C4D5E6} Failed = 80040154h"},
        {"driver refusing to load", u"Image\\0002", [&] { StiTestWriteDevice("0002", "ttyS7", REFUSING_CLASS); },
         HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED),
         "OrvStiDevice(2)::Initialize - CoCreateInstance {6E2A91F2-7D31-11D0-9C55-02A1B3C4D5E6} Failed = 8007045Ah"},
        {"driver class that is no class identifier", u"Image\\0003",
         [] { StiTestWriteDevice("0003", "ttyS7", "Orv0001.Usd"); }, CO_E_CLASSSTRING,
         "OrvStiDevice(2)::Initialize - CLSIDFromString Orv0001.Usd Failed = 800401F3h"},
        {"driver refusing the device", u"Image\\0000", [] { StiScript::SetResult("Initialize", E_FAIL); }, E_FAIL,
         "OrvStiDevice(2)::Initialize - IStiUSD::Initialize Failed = 80004005h"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Cleared per case so a failure result such as Initialize's E_FAIL affects only its own
        // case.
        StiScript::Reset();
        c.fnSetUp();
        CStiCli1 client;
        ASSERT_EQ(client.CreateInstance(OrvThisModule(), STI_VERSION, nullptr), S_OK);
        WCHAR wszDevice[16];
        // Copied into a writable buffer of 16 with at most 15 characters; every name here has 10.
        std::u16string_view(c.pwszDevice).copy(wszDevice, 15);
        wszDevice[std::u16string_view(c.pwszDevice).size()] = 0;
        EXPECT_EQ(client.CreateDevice(wszDevice, STI_DEVICE_CREATE_BOTH, nullptr), c.hr);
        // A failed device leaves the client's instance in place.
        EXPECT_EQ(client.GetState(), CStiCli1::Instance);
        EXPECT_EQ(StiScript::LiveObjects(), 0) << "no driver kept";
        EXPECT_TRUE(c.pszLogged == nullptr || LogHas(c.pszLogged)) << c.pszLogged;
    }
}

TEST_F(OrvSti1, TheDebugKeySwitchesOnTheLockLines)
{
    // DebugLocking 1 under the server key's Debug\Features turns on the lock lines. They then
    // appear for the service, the device, the device control and the device's factory.
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, std::string(SERVER_KEY) + "\\Debug\\Features", "DebugLocking", 1);
    CStiTestService sti;
    CUniqueComPtr<IStiDevice> pDevice = OpenDevice(sti);
    for (const char* pszLine : {"OrvSti  (1)::EnterCriticalSection", "OrvSti  (1)::LeaveCriticalSection",
                                "OrvStiDevice(2)::EnterCriticalSection", "OrvStiDevCon(3)::LeaveCriticalSection",
                                "OrvStiDeviceCF::EnterCriticalSection"}) {
        EXPECT_TRUE(LogHas(pszLine)) << pszLine;
    }
}
