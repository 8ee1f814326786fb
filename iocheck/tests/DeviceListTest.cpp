// The system's still-image device list as the port checker keeps it: entries created for ports
// without a device, found again, never piled up, never deleted one by one.
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Unicode.h>

#include "IoCheckTestSupport.h"
#include "comserver/StiCli1.h"
#include "common/LastHr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using Ports = std::vector<std::string>;

namespace {

// The devices as a still-image client lists them: name and port of each; *phr (optional)
// receives the list's result.
Ports ListedDevices(HRESULT* phr = nullptr)
{
    CStiCli1 client;
    // A client of its own, created as OrvIoStiInit98 does, sees what any still-image client sees
    // in the list.
    EXPECT_EQ(client.CreateInstance(OrvThisModule(), STI_VERSION, nullptr), S_OK);
    DWORD nDevices = 0;
    void* pvList = nullptr;
    const HRESULT hr = client.GetDeviceList(StiDeviceTypeScanner, 0, &nDevices, &pvList);
    // With phr given, a failed list is handed back instead of failing the test; this serves the
    // check after the list is deleted.
    if (phr != nullptr)
        *phr = hr;
    else
        EXPECT_EQ(hr, S_OK);
    Ports astrDevices;
    const auto* pby = static_cast<const BYTE*>(pvList);
    // The buffer is walked by each record's own size, as RecordDevices walks it.
    for (DWORD i = 0; i < nDevices; ++i) {
        const auto& info = *reinterpret_cast<const STI_DEVICE_INFORMATIONW*>(pby);
        std::string strName, strPort;
        EXPECT_EQ(OrvUtf16ToUtf8(info.szDeviceInternalName, strName), ERROR_SUCCESS);
        EXPECT_EQ(OrvUtf16ToUtf8(info.pszPortName, strPort), ERROR_SUCCESS);
        // Each device reads "name port", for example "Image\0000 ttyA".
        astrDevices.push_back(strName + " " + strPort);
        pby += info.dwSize;
    }
    CoTaskMemFree(pvList);
    return astrDevices;
}

} // namespace

// Entries stay when their ports go, so a device keeps its name when its port comes back.
TEST_F(OrvIoSti, TheStillImageListFollowsTheCheckersAsPortsComeAndGo)
{
    AddPort("ttyA");
    // 1000 and 1001 match Serial and SerAvailable, and the final 1 is YesStiPort: ttyA got entry
    // 0000.
    EXPECT_EQ(Enumerate(), (Ports{"ttyA 1000 1001 ttyA Image\\0000 1"}));
    EXPECT_EQ(ListedDevices(), (Ports{"Image\\0000 ttyA"}));

    AddPort("ttyB");
    Enumerate();
    EXPECT_EQ(ListedDevices(), (Ports{"Image\\0000 ttyA", "Image\\0001 ttyB"}));

    RemovePort("ttyA");
    // Entry 0000 still names ttyA, so the device walk adds a record known only from the list: no
    // name, 0 0, status 65535 (Unknown), placed after ttyB.
    EXPECT_EQ(Enumerate(), (Ports{"ttyB 1000 1001 ttyB Image\\0001 1", "- 0 0 ttyA Image\\0000 65535"}));
    EXPECT_EQ(ListedDevices(), (Ports{"Image\\0000 ttyA", "Image\\0001 ttyB"}));

    AddPort("ttyA");
    AddPort("ttyC");
    // The returning ttyA finds entry 0000 again because it names the port; ttyC takes the lowest
    // free number, 2.
    EXPECT_EQ(Enumerate(), (Ports{
                               "ttyA 1000 1001 ttyA Image\\0000 1",
                               "ttyB 1000 1001 ttyB Image\\0001 1",
                               "ttyC 1000 1001 ttyC Image\\0002 1",
                           }));
    EXPECT_EQ(ListedDevices(), (Ports{"Image\\0000 ttyA", "Image\\0001 ttyB", "Image\\0002 ttyC"}));

    ASSERT_EQ(m_pfnDeleteCustomStiReg(), S_OK);
    HRESULT hr = S_OK;
    EXPECT_EQ(ListedDevices(&hr), Ports{});
    // Once the whole list is deleted, the client's device list itself fails.
    EXPECT_EQ(hr, ORVERR1_HR_API_FAILED) << "no list any more";
}

TEST_F(OrvIoSti, ANewPortTakesTheLowestFreeNumber)
{
    WriteDeviceEntry("0000", "ttyX");
    WriteDeviceEntry("0002", "ttyZ");
    AddPort("ttyA");
    // Entries of ports that are gone stay, and their devices are listed as known only from the list.
    EXPECT_EQ(Enumerate(), (Ports{
                               "ttyA 1000 1001 ttyA Image\\0001 1",
                               "- 0 0 ttyX Image\\0000 65535",
                               "- 0 0 ttyZ Image\\0002 65535",
                           }));
    // No entry is removed, and the new one fills the gap at 0001.
    EXPECT_EQ(DeviceEntries(), (Ports{"0000", "0001", "0002"}));
}

TEST_F(OrvIoSti, AFullListFailsTheEnumeration)
{
    // The loop fills all 255 names with keys holding no values. None can be reused, since each
    // lacks CreateFileName, and no number is free.
    for (unsigned u = 0; u < 255; ++u) {
        char szSubKey[8];
        std::snprintf(szSubKey, sizeof szSubKey, "%4.4u", u);
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, (IMAGE_KEY + "\\" + szSubKey).c_str(), 0, nullptr, 0,
                                 KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
    }
    AddPort("ttyA");
    HRESULT hr = S_OK;
    // The enumeration fails as a whole and hands back no records.
    EXPECT_EQ(Enumerate(&hr), Ports{});
    EXPECT_EQ(hr, ORVERR1_HR_FAILED);
    EXPECT_TRUE(LogHas("OrvIoSti--OrvIoStiUpdateCustomReg - Index Overrun - Failed"));
    EXPECT_TRUE(LogHas("OrvIoSti--OrvIoStiReadEntries - Entry 0254 Without CreateFileName - Skipped"));
    EXPECT_EQ(DeviceEntries().size(), 255u);
}

TEST_F(OrvIoSti, AnEntryWrittenInPartIsCompleted)
{
    // The entry has no DeviceDesc, so IsForeign counts it as ours, and AddDeviceEntry reuses 0003
    // and writes its other values.
    WriteSz(HKEY_LOCAL_MACHINE, IMAGE_KEY + "\\0003", "CreateFileName", "ttyA");   // the writer died here
    AddPort("ttyA");
    EXPECT_EQ(Enumerate(), (Ports{"ttyA 1000 1001 ttyA Image\\0003 1"}));
    EXPECT_EQ(DeviceEntries(), (Ports{"0003"}));
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, IMAGE_KEY + "\\0003", "UsdClass"),
              "{6e2a9110-7d31-11d0-9c55-02a1b3c4d5e6}");
    // This time the device walk finds the completed entry, so ttyA is marked without a new entry.
    EXPECT_EQ(Enumerate(), (Ports{"ttyA 1000 1001 ttyA Image\\0003 1"})) << "the device is listed now";
}

TEST_F(OrvIoSti, AnotherMakersDeviceIsLeftAlone)
{
    WriteDeviceEntry("0000", "ttyA", "Other Scanner");
    WriteDeviceEntry("0001", "ttyQ", "Other Scanner");
    AddPort("ttyA");
    ASSERT_EQ(m_pfnSetReleaseLogging(TRUE), S_OK);
    // Both entries carry another description, so the walk marks no port, and the foreign entry
    // 0000 is not reused: ttyA gets 0002.
    EXPECT_EQ(Enumerate(), (Ports{"ttyA 1000 1001 ttyA Image\\0002 1"}));
    EXPECT_TRUE(LogHas("OrvIoSti--OrvIoStiInit98 - STI Device = 'Other Scanner' Is Not Ours = 'OV Vellora' - Ignored"));
    // The foreign entry's description is left as it was.
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, IMAGE_KEY + "\\0000", "DeviceDesc"), "Other Scanner");
    // The second run finds ttyA through entry 0002, so no further entry is written.
    EXPECT_EQ(Enumerate(), (Ports{"ttyA 1000 1001 ttyA Image\\0002 1"}));
    EXPECT_EQ(DeviceEntries(), (Ports{"0000", "0001", "0002"}));
}

TEST_F(OrvIoSti, TheInfraredPortMoves)
{
    SetFamily("9x");
    SetIrda(true);
    ASSERT_EQ(m_pfnSetReleaseLogging(TRUE), S_OK);
    AddPort("ttyIr4");
    WriteSz(HKEY_LOCAL_MACHINE, "Enum\\Infrared\\VirtualPorts", "VirtualComPortName", "ttyIr4");
    // 2000 and 2001 match InfraRed and IrYesComYesSock, and the port is stored as LastIrPortName.
    EXPECT_EQ(Enumerate(), (Ports{"ttyIr4 2000 2001 ttyIr4 Image\\0000 1"}));
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, IMAGE_KEY, "LastIrPortName"), "ttyIr4");

    RemovePort("ttyIr4");
    AddPort("ttyIr5");
    WriteSz(HKEY_LOCAL_MACHINE, "Enum\\Infrared\\VirtualPorts", "VirtualComPortName", "ttyIr5");
    // Entry 0000 still names ttyIr4. Its record, known only from the list, is removed because
    // ttyIr4 was the last infrared port and has no hardware record.
    EXPECT_EQ(Enumerate(), (Ports{"ttyIr5 2000 2001 ttyIr5 Image\\0001 1"})) << "the old port's device is not listed";
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, IMAGE_KEY, "LastIrPortName"), "ttyIr5");
    // Only the port-list record goes; both registry entries stay.
    EXPECT_EQ(DeviceEntries(), (Ports{"0000", "0001"}));
    EXPECT_TRUE(LogHas("OrvIoSti--OrvIoStiUpdateCustomReg - Old IR Port = ttyIr4, New IR Port = ttyIr5"));
    EXPECT_TRUE(LogHas("OrvIoSti--OrvIoStiUpdateCustomReg - Removing STI Entry For Old IR Port = ttyIr4"));
}
