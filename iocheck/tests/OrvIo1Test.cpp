// The port checker as its callers use it: OrvIo1.so's calls, the enumeration contract, the call
// mutex across threads and processes, and its records on a machine of pseudo-terminals.
#include <orv/platform/File.h>
#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/Module.h>
#include <orv/platform/Process.h>
#include <orv/platform/Sync.h>

#include "IoCheckTestSupport.h"
#include "comserver/StiCli1.h"
#include "common/LastHr.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using Ports = std::vector<std::string>;

namespace {

// Joins the lines with '\n' and no trailing newline, the form OrvIoEnumProbe compares its own
// enumeration with.
std::string Joined(const Ports& astrPorts)
{
    std::string str;
    for (const std::string& strPort : astrPorts)
        str += (str.empty() ? "" : "\n") + strPort;
    return str;
}

struct SValue {
    std::string strName;
    DWORD dwType;
    // Text values are kept as read, without their terminating zero.
    std::string strData;   // a DWORD as its decimal number
};

// The values of a registry key, in their order.
std::vector<SValue> ValuesOf(const std::string& strKey)
{
    std::vector<SValue> aValues;
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return aValues;
    for (DWORD i = 0;; ++i) {
        char szName[MAX_PATH];
        DWORD cchName = sizeof szName;
        BYTE abyData[MAX_PATH] = {};
        // One byte less than the buffer, so the last zeroed byte always ends the string data.
        DWORD cbData = sizeof abyData - 1;
        DWORD dwType = REG_NONE;
        if (RegEnumValue(hKey, i, szName, &cchName, nullptr, &dwType, abyData, &cbData) != ERROR_SUCCESS)
            break;
        DWORD dw = 0;
        // Always copies the first four bytes, but the number is used only when the type is
        // REG_DWORD.
        std::memcpy(&dw, abyData, sizeof dw);
        aValues.push_back({szName, dwType,
                           dwType == REG_DWORD ? std::to_string(dw) : std::string(reinterpret_cast<char*>(abyData))});
    }
    RegCloseKey(hKey);
    return aValues;
}

// Lets gtest compare vectors of SValue. PrintTo, found by argument-dependent lookup, prints them
// readably on a mismatch.
bool operator==(const SValue& a, const SValue& b)
{
    return a.strName == b.strName && a.dwType == b.dwType && a.strData == b.strData;
}

void PrintTo(const SValue& value, std::ostream* pos)
{
    *pos << value.strName << "=" << value.strData << " (" << value.dwType << ")";
}

} // namespace

TEST_F(OrvIo1, TwoPortsAndInfraredAreListedWithTheirDevices)
{
    AddPort("ttyA");
    AddPort("ttyB");
    SetIrda(true);
    const Ports astrExpected = {
        "ttyA 1000 1001 ttyA Image\\0000 1",
        "ttyB 1000 1001 ttyB Image\\0001 1",
        "IR 2000 2001 IR Image\\0002 1",
    };
    EXPECT_EQ(Enumerate(), astrExpected);
    // ASSERT, because the loop below reads these three subkeys by number.
    ASSERT_EQ(DeviceEntries(), (Ports{"0000", "0001", "0002"}));
    const char* const apszPorts[] = {"ttyA", "ttyB", "IR"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(apszPorts[i]);
        // "\\000" plus the index builds 0000 to 0002, and works only while the index stays below
        // 10. The values are expected in the registry's enumeration order.
        EXPECT_EQ(ValuesOf(IMAGE_KEY + "\\000" + std::to_string(i)), (std::vector<SValue>{
                                                                          {"Capabilities", REG_DWORD, "3"},
                                                                          {"CreateFileName", REG_SZ, apszPorts[i]},
                                                                          {"DeviceSubType", REG_DWORD, "0"},
                                                                          {"DeviceType", REG_DWORD, "1"},
                                                                          {"DeviceDesc", REG_SZ, "OV Vellora"},
                                                                          {"FriendlyName", REG_SZ, "OV Vellora"},
                                                                          {"Vendor", REG_SZ, "Orvane Company"},
                                                                          {"UsdClass", REG_SZ,
                                                                           "{6e2a9110-7d31-11d0-9c55-02a1b3c4d5e6}"},
                                                                      }));
    }
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, IMAGE_KEY, "LastIrPortName"), "IR");

    // The second enumeration finds the entries the first one wrote and reuses them.
    EXPECT_EQ(Enumerate(), astrExpected) << "the devices are found again";
    EXPECT_EQ(DeviceEntries().size(), 3u) << "and no entry is added";
}

TEST_F(OrvIo1, PortsInUseShowWhoHoldsThem)
{
    AddPort("ttyA");
    AddPort("ttyB");
    AddPort("ttyC");
    SetIrda(false);
    // Another program holds ttyA exclusively without the port mutex, while ttyB below is held with
    // it. The two are expected to be reported differently.
    const CHolder other(nullptr, "ttyA");
    // This system's serial transport holds its port's mutex while it has the port open.
    const CHolder ours("ORVIOHW_MUTEXPORT_ttyB", "ttyB");
    EXPECT_EQ(Enumerate(), (Ports{
                               "ttyA 1000 1003 ttyA Image\\0000 1",
                               "ttyB 1000 1002 ttyB Image\\0001 1",
                               "ttyC 1000 1001 ttyC Image\\0002 1",
                               "IR 2000 2006 IR Image\\0003 1",   // infrared does not answer: not usable
                           }));
}

TEST_F(OrvIo1, IndexesMustFollowEachOther)
{
    AddPort("ttyA");
    SetFamily("nt4");
    OrvIoPort port{};
    ASSERT_EQ(EnumPort(0, port), S_OK);
    // Index 1 was skipped, so index 2 is refused.
    EXPECT_EQ(EnumPort(2, port), E_INVALIDARG);
    EXPECT_TRUE(LogHas("OrvIo   --OrvIoEnumPorts - Invalid in_dwIndex = 2"));
    ASSERT_EQ(EnumPort(0, port), S_OK) << "index 0 starts again";
    EXPECT_EQ(PortText(port), "ttyA 1000 1001 ttyA Image\\0000 1");
    EXPECT_EQ(EnumPort(1, port), ORVIO_HR_NO_MORE_ITEMS);
    // ORVIO_HR_NO_MORE_ITEMS released the list, so only index 0 is accepted again.
    EXPECT_EQ(EnumPort(1, port), E_INVALIDARG) << "the end freed the list";

    // A null record is refused before any port is looked at.
    EXPECT_EQ(m_pfnEnumPorts(0, nullptr), E_INVALIDARG);
    EXPECT_TRUE(LogHas("OrvIo   --OrvIoEnumPorts - Invalid out_pPort"));
}

TEST_F(OrvIo1, AMachineWithoutPortsEndsAtIndexZero)
{
    SetFamily("nt4");
    OrvIoPort port{};
    EXPECT_EQ(EnumPort(0, port), ORVIO_HR_NO_MORE_ITEMS);
}

TEST_F(OrvIo1, ACallInAnotherProcessRefusesEveryCall)
{
    AddPort("ttyA");
    SetFamily("nt4");
    // The child holds the checker's call mutex, so each of the four calls below returns
    // ORVIO_HR_LOCKED rather than waiting.
    CHolder holder("ORVIO_MUTEXNAME");
    OrvIoPort port{};
    OrvIoGetStatusCode eStatus{};
    EXPECT_EQ(EnumPort(0, port), ORVIO_HR_LOCKED);
    EXPECT_EQ(m_pfnGetStatus(&eStatus), ORVIO_HR_LOCKED);
    // Refused, so release logging stays off. The check after the abandon relies on this.
    EXPECT_EQ(m_pfnSetReleaseLogging(TRUE), ORVIO_HR_LOCKED);
    EXPECT_EQ(m_pfnDeleteCustomStiReg(), ORVIO_HR_LOCKED);
    EXPECT_TRUE(LogHas("OrvIo   --OrvIoMutexAcquire - Failed"));

    // The child dies holding the mutex. The next call takes the abandoned mutex and runs normally.
    holder.Abandon();
    EXPECT_EQ(Enumerate(), (Ports{"ttyA 1000 1001 ttyA Image\\0000 1"}))
        << "a caller that died inside the checker leaves it to the next";
    EXPECT_FALSE(LogHas("OrvIo   --OrvIoEnumPorts - in_dwIndex = 0")) << "release logging stayed off";
}

// The checker writes the list while it holds its call mutex: a still-image client reads it only
// once the call has ended, or its caller has died.
TEST_F(OrvIo1, TheStillImageListWaitsForACheckerCallInAnotherProcess)
{
    AddPort("ttyA");
    SetFamily("nt4");
    // Creates the list before the mutex is held, so the reader has one device, ttyA's, to find.
    Enumerate();
    for (const bool bAbandon : {false, true}) {
        SCOPED_TRACE(bAbandon ? "abandoned" : "released");
        CHolder holder("ORVIO_MUTEXNAME");
        std::atomic<bool> bListed{false};
        HRESULT hr = E_FAIL;
        DWORD nDevices = 0;
        // The client's GetDeviceList is expected to block while the holder's child has the mutex.
        std::thread reader([&] {
            CStiCli1 client;
            void* pvList = nullptr;
            hr = client.CreateInstance(OrvThisModule(), STI_VERSION, nullptr);
            if (SUCCEEDED(hr))
                hr = client.GetDeviceList(StiDeviceTypeScanner, 0, &nDevices, &pvList);
            CoTaskMemFree(pvList);
            // Set only after both calls return, so it stays false while the reader is blocked.
            bListed = true;
        });
        // The 100 ms sleep can only show that the reader has not finished in that time, not that
        // it waits on the mutex.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(bListed) << "the list was read during the call";
        if (bAbandon)
            holder.Abandon();
        else
            holder.Release();
        reader.join();
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(nDevices, 1u);
    }
}

TEST_F(OrvIo1, ReleaseLoggingWritesTheStatusLines)
{
    AddPort("ttyA");
    // Only TRUE and FALSE are accepted. 2 is rejected, and logging stays as it was.
    EXPECT_EQ(m_pfnSetReleaseLogging(2), E_INVALIDARG);
    EXPECT_TRUE(LogHas("OrvIo   --OrvIoSetReleaseLogging - Invalid in_bReleaseLogging"));
    Enumerate();
    EXPECT_FALSE(LogHas("OrvIo   --OrvIoEnumPorts - in_dwIndex = 0")) << "2 left logging off";

    ASSERT_EQ(m_pfnSetReleaseLogging(TRUE), S_OK);
    Enumerate();
    // Each line must appear somewhere in the log after the logged enumeration.
    for (const char* pszLine : {
             "OrvIo   --OrvIoEnumPorts - in_dwIndex = 0",
             "OrvIo   --OrvIoGetOsVersion - Windows NT - 5.0.2195  Service Pack 4",
             "OrvIoHw --OrvIoHwGetRegSerialCommList - Port ttyA HwStatus = 1001h",
             "OrvIoHw --OrvIoHwGetIrSock - No Win98 IR-Sock Support = 10047",
             "OrvIoSti--OrvIoStiInit98 - OS Does Support STI",
             "OrvIoSti--OrvIoStiUpdatePortStatus - Port ttyA StiStatus = 1",
             "OrvIo   --OrvIoEnumPorts - Out Of Items",
         }) {
        EXPECT_TRUE(LogHas(pszLine)) << pszLine;
    }
}

TEST_F(OrvIo1, StatusSumsUpTheList)
{
    const SStatusCase aCases[] = {
        {"a port held by another program, with its device", "nt4", true, true, false, S_OK, 0x101},
        {"no port at all", "nt4", false, false, false, S_OK, 0x203},
        {"only infrared sockets without a COM port, a device", "9x", false, false, true, S_OK, 0x201},
        {"infrared that answers, a device", "nt5", false, false, true, S_OK, 0x101},
        {"infrared that does not answer, a device", "nt5", false, false, false, S_OK, 0x201},
    };
    // ExpectStatus removes each case's port and device list, so every case starts from an empty
    // machine.
    for (const SStatusCase& c : aCases)
        ExpectStatus(c);
    // A null output pointer is refused.
    EXPECT_EQ(m_pfnGetStatus(nullptr), E_INVALIDARG);
    EXPECT_TRUE(LogHas("OrvIo   --OrvIoGetStatus - Invalid out_eGetStatus"));
}

TEST_F(OrvIo1, TheStatusIsLoggedByName)
{
    AddPort("ttyA");
    ASSERT_EQ(m_pfnSetReleaseLogging(TRUE), S_OK);
    OrvIoGetStatusCode eStatus{};
    ASSERT_EQ(m_pfnGetStatus(&eStatus), S_OK);
    EXPECT_EQ(eStatus, OrvIoYesHwYesStiPort);
    EXPECT_TRUE(LogHas("OrvIo   --OrvIoGetStatus - Status = Yes-Hw/Yes-StiPort"));
}

TEST_F(OrvIo1, RegistrationDeletesTheDeviceList)
{
    std::string strFolder;
    ASSERT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    // A second load of the library, beside the fixture's, to reach its registration entry points
    // by name.
    const HMODULE hModule = LoadLibrary((strFolder + "OrvIo1.so").c_str());
    ASSERT_NE(hModule, nullptr);
    // Both entry points get the same sequence, and each must delete the device list.
    for (const char* pszEntry : {"DllRegisterServer", "DllUnregisterServer"}) {
        SCOPED_TRACE(pszEntry);
        const auto pfnEntry = reinterpret_cast<HRESULT (*)() noexcept>(GetProcAddress(hModule, pszEntry));
        ASSERT_NE(pfnEntry, nullptr);
        AddPort("ttyA");
        Enumerate();
        // Recreates the list before each entry point, so the entry point has entries to delete.
        ASSERT_EQ(DeviceEntries().size(), 2u);
        EXPECT_EQ(pfnEntry(), S_OK);
        EXPECT_TRUE(DeviceEntries().empty());
        HKEY hKey = nullptr;
        // The list key itself is gone, not just its subkeys.
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, IMAGE_KEY.c_str(), 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(pfnEntry(), S_OK) << "a list that is gone is no failure";
        // Removes ttyA so the next iteration's AddPort creates it afresh.
        RemovePort("ttyA");
    }
    FreeLibrary(hModule);
}

// The callers race to make the list in their first rounds; the later ones overlap enumerations,
// which the checker turns away while another caller is inside. A few rounds each show both.
TEST_F(OrvIo1, ManyCallersAtOnceSeeOneList)
{
    AddPort("ttyA");
    AddPort("ttyB");
    SetIrda(true);
    // The expected text comes from this process's own enumeration, in the form OrvIoEnumProbe
    // compares with.
    const std::string strExpected = Joined(Enumerate());
    ASSERT_EQ(DeviceEntries().size(), 3u);
    // Deleting the list makes the four callers race to create it in their first rounds.
    ASSERT_EQ(m_pfnDeleteCustomStiReg(), S_OK) << "the callers create the list themselves";

    std::string strFolder;
    ASSERT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    std::vector<CUniqueHandle> ahCallers;
    for (int i = 0; i < 4; ++i) {
        // Four callers, each enumerating 20 rounds. Each probe exits with 1 on any failure or
        // differing list.
        ahCallers.emplace_back(OrvCreateProcess(strFolder + "OrvIoEnumProbe", {"20", strExpected}, nullptr, nullptr));
        ASSERT_TRUE(ahCallers.back());
    }
    for (const CUniqueHandle& hCaller : ahCallers) {
        // Waits up to 600000 ms for each caller. A caller still running by then fails the test.
        ASSERT_EQ(WaitForSingleObject(hCaller.Get(), 600000), WAIT_OBJECT_0);
        DWORD dwExitCode = 0;
        ASSERT_TRUE(GetExitCodeProcess(hCaller.Get(), &dwExitCode));
        EXPECT_EQ(dwExitCode, 0u) << "a caller found another list, failed, or leaked (its stderr says)";
    }
    // Despite the race, the list holds one entry per port, numbered in the same order as before.
    EXPECT_EQ(DeviceEntries(), (Ports{"0000", "0001", "0002"})) << "one entry per port";
}
