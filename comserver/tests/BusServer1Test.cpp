/*
 * Tests the bus server's registry side and its start of the broker. BusServer1GetStaticValues
 * reads the broker's description from BUSSERVER1_KEY and registers its three window messages.
 * Image entries live under IMAGE_KEY as one subkey per device index, and the process counts the
 * creations of each entry. BusServer1StartBroker runs the described program with an argument
 * vector split from the command line. The helpers write raw registry values and read a registered
 * message number in a child process. Each fixture test first removes every entry, so no counts are
 * carried over from earlier tests.
 */
#include "comserver/BusServer1.h"

#include <orv/platform/Handle.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Window.h>
#include <orv/testing/ProbeTest.h>

#include "LogTestSupport.h"
#include "comserver/Sti.h"
#include "common/LastHr.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* IMAGE_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\BusServer\\Image";

// cbData is passed as given, without checking it against dwType, so a test can write values of the
// wrong size or type. A failed create ends only this helper, not the calling test.
void WriteValue(const std::string& strKey, const char* pszValue, DWORD dwType, const void* pData, DWORD cbData)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                             nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(hKey, pszValue, 0, dwType, static_cast<const BYTE*>(pData), cbData), ERROR_SUCCESS);
    RegCloseKey(hKey);
}

void WriteSz(const char* pszValue, const char* pszData)
{
    // The size includes the terminating null, so "OrvIOB1" is written as 8 bytes.
    WriteValue(BUSSERVER1_KEY, pszValue, REG_SZ, pszData, static_cast<DWORD>(std::strlen(pszData) + 1));
}

void WriteDword(const std::string& strKey, const char* pszValue, DWORD dwData)
{
    WriteValue(strKey, pszValue, REG_DWORD, &dwData, sizeof dwData);
}

void DeleteValue(const char* pszValue)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, 0, KEY_WRITE, &hKey), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(hKey, pszValue), ERROR_SUCCESS);
    RegCloseKey(hKey);
}

// The description as the broker's registration writes it.
void WriteDescription(DWORD dwShowWindow = 1)
{
    WriteDword(BUSSERVER1_KEY, "ShowWindow", dwShowWindow);
    WriteSz("ClassName", "OVVelloraIOB-Class");
    WriteSz("WindowName", "OV Vellora I/O Broker");
    WriteSz("PathName", "/opt/orvane/lib/orvane");
    WriteSz("FileName", "OrvIOB1");
    WriteSz("CommandLine", "/BusServer");
    WriteSz("CommandMessage", "OVVelloraIOB-CommandMsg");
    WriteSz("StartupMessage", "OVVelloraIOB-StartupMsg");
    WriteSz("ShutdownMessage", "OVVelloraIOB-ShutdownMsg");
}

// The number another process registers for the name.
UINT RegisteredElsewhere(const char* pszName)
{
    int afd[2];
    EXPECT_EQ(pipe(afd), 0);
    const pid_t pid = OrvRunChild([&] {
        const UINT uMessage = RegisterWindowMessage(pszName);
        return write(afd[1], &uMessage, sizeof uMessage) == sizeof uMessage ? 0 : 1;
    });
    close(afd[1]);
    UINT uMessage = 0;
    EXPECT_EQ(read(afd[0], &uMessage, sizeof uMessage), static_cast<ssize_t>(sizeof uMessage));
    close(afd[0]);
    EXPECT_EQ(OrvWaitChild(pid), 0);
    return uMessage;
}

struct ImageValues {
    DWORD adw[6];
};

ImageValues ReadImageValues(int iDeviceIndex, DWORD dwPreset, HRESULT hrExpected = S_OK)
{
    // Every slot starts at dwPreset, so after the call a slot still holding the preset shows a
    // value the reader did not write.
    ImageValues values{{dwPreset, dwPreset, dwPreset, dwPreset, dwPreset, dwPreset}};
    EXPECT_EQ(BusServer1GetImageValues(&HelpRegGetDword, &HelpRegGetSz, iDeviceIndex, &values.adw[0], &values.adw[1],
                                       &values.adw[2], &values.adw[3], &values.adw[4], &values.adw[5]),
              hrExpected);
    return values;
}

HRESULT CreateEntry(int iDeviceIndex, DWORD dwOnlineState, DWORD dwVersion)
{
    // Only the online state and the version are given. The four null pointers leave those values
    // unwritten.
    return BusServer1CreateImageEntry(&HelpRegSet, iDeviceIndex, nullptr, nullptr, nullptr, &dwOnlineState, nullptr,
                                      &dwVersion);
}

HRESULT RemoveEntry(int iDeviceIndex)
{
    return BusServer1RemoveImageEntry(&HelpRegRecursiveDelete, iDeviceIndex);
}

} // namespace

class BusServer1 : public CLogTest {
protected:
    void SetUp() override
    {
        CLogTest::SetUp();
        RemoveEntry(BUSSERVER1_ALL_DEVICES);   // the counts are the process's: start from none
    }
};

TEST_F(BusServer1, ReadsTheDescriptionAndRegistersItsMessages)
{
    WriteDescription();
    // The description written above must come back field for field, and each message must carry
    // the number another process gets for the same name.
    ASSERT_EQ(BusServer1GetStaticValues(), S_OK);
    const BusServer1Static& desc = BusServer1GetStatic();
    EXPECT_EQ(desc.iShowCommand, 1);
    EXPECT_STREQ(desc.szClassName, "OVVelloraIOB-Class");
    EXPECT_STREQ(desc.szWindowName, "OV Vellora I/O Broker");
    EXPECT_STREQ(desc.szPathName, "/opt/orvane/lib/orvane");
    EXPECT_STREQ(desc.szFileName, "OrvIOB1");
    EXPECT_STREQ(desc.szCommandLine, "/BusServer");
    EXPECT_STREQ(desc.szCommandMessage, "OVVelloraIOB-CommandMsg");
    EXPECT_STREQ(desc.szStartupMessage, "OVVelloraIOB-StartupMsg");
    EXPECT_STREQ(desc.szShutdownMessage, "OVVelloraIOB-ShutdownMsg");
    // Messages registered by name get numbers from 0xC000 upward, so a number below that was not
    // registered.
    EXPECT_GE(desc.uCommandMessage, 0xC000u);
    EXPECT_EQ(desc.uCommandMessage, RegisteredElsewhere("OVVelloraIOB-CommandMsg"));
    // Asking for the startup name in lower case in the other process must give the same number.
    EXPECT_EQ(desc.uStartupMessage, RegisteredElsewhere("ovvelloraiob-startupmsg")) << "names ignore case";
    EXPECT_EQ(desc.uShutdownMessage, RegisteredElsewhere("OVVelloraIOB-ShutdownMsg"));
    EXPECT_NE(desc.uStartupMessage, desc.uShutdownMessage);
}

TEST_F(BusServer1, ShowWindowBecomesAShowCommand)
{
    struct Case {
        DWORD dwShowWindow;
        HRESULT hr;
        int iShowCommand;
    };
    // ShowWindow 0, 1 and 3 pass through unchanged, 2 becomes 6, and 4 is refused. After the
    // refusal the stored show command is -1.
    const Case aCases[] = {{0, S_OK, 0}, {1, S_OK, 1}, {2, S_OK, 6}, {3, S_OK, 3}, {4, E_INVALIDARG, -1}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.dwShowWindow);
        WriteDescription(c.dwShowWindow);
        EXPECT_EQ(BusServer1GetStaticValues(), c.hr);
        EXPECT_EQ(BusServer1GetStatic().iShowCommand, c.iShowCommand);
    }
}

// The values are read in the order the debug log lists them: ShowWindow, ClassName, CommandLine,
// CommandMessage, FileName, PathName, ShutdownMessage, StartupMessage, WindowName. Deleting
// FileName therefore stops the read after CommandMessage.
TEST_F(BusServer1, AMissingValueEndsTheReadAndKeepsWhatWasRead)
{
    WriteDescription();
    DeleteValue("FileName");
    EXPECT_EQ(BusServer1GetStaticValues(), ORVERR1_HR_API_FAILED);
    const BusServer1Static& desc = BusServer1GetStatic();
    EXPECT_STREQ(desc.szClassName, "OVVelloraIOB-Class");
    EXPECT_STREQ(desc.szCommandLine, "/BusServer");
    EXPECT_NE(desc.uCommandMessage, 0u) << "registered as it was read";
    EXPECT_STREQ(desc.szFileName, "");
    EXPECT_STREQ(desc.szPathName, "") << "not read after the failure";
    EXPECT_EQ(desc.uStartupMessage, 0u);
}

TEST_F(BusServer1, LogsEveryValueWithDebugSetup)
{
    WriteDescription(2);
    InChild([&] {
        SetUpLog();
        BusServer1SetDebugSetup(1);
        ASSERT_EQ(BusServer1GetStaticValues(), S_OK);
        // Each line must appear at the debug status level under the test's module name.
        const char* const apszLines[] = {
            "BusServer1--BusServer1GetStaticValues - ShowWindow = 2",
            "BusServer1--BusServer1GetStaticValues - Class = OVVelloraIOB-Class",
            "BusServer1--BusServer1GetStaticValues - CommandLine = /BusServer",
            "BusServer1--BusServer1GetStaticValues - CommandMessage = OVVelloraIOB-CommandMsg",
            "BusServer1--BusServer1GetStaticValues - File = OrvIOB1",
            "BusServer1--BusServer1GetStaticValues - Path = /opt/orvane/lib/orvane",
            "BusServer1--BusServer1GetStaticValues - ShutdownMessage = OVVelloraIOB-ShutdownMsg",
            "BusServer1--BusServer1GetStaticValues - StartupMessage = OVVelloraIOB-StartupMsg",
            "BusServer1--BusServer1GetStaticValues - Window = OV Vellora I/O Broker",
        };
        for (const char* pszLine : apszLines)
            EXPECT_TRUE(LogHas("Status   Debug  ", "COMSERVERTST", pszLine)) << pszLine;
    });
}

TEST_F(BusServer1, ImageEntriesAreWrittenAndReadBackValueForValue)
{
    // The entry is written for index 3 with all six values given, and its subkey is named "0003".
    const DWORD adwValues[] = {5, 1, 0x1003, STI_ONLINESTATE_PENDING, 3000, 2};
    ASSERT_EQ(BusServer1CreateImageEntry(&HelpRegSet, 3, &adwValues[0], &adwValues[1], &adwValues[2], &adwValues[3],
                                         &adwValues[4], &adwValues[5]),
              S_OK);
    EXPECT_TRUE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, std::string(IMAGE_KEY) + "\\0003"));
    ImageValues values = ReadImageValues(3, 0xDEAD);
    EXPECT_EQ(std::vector<DWORD>(values.adw, values.adw + 6), std::vector<DWORD>(adwValues, adwValues + 6));

    // Only the values given are written.
    const DWORD dwOnline = 1;
    // Only the online state is given, so every other value must keep what the creation wrote, for
    // example 0x1003 in slot 2.
    ASSERT_EQ(BusServer1SetImageValues(&HelpRegSet, 3, nullptr, nullptr, nullptr, &dwOnline, nullptr, nullptr), S_OK);
    values = ReadImageValues(3, 0xDEAD);
    EXPECT_EQ(values.adw[3], 1u);
    EXPECT_EQ(values.adw[2], 0x1003u);

    // Setting never creates an entry; reading a missing one leaves every preset.
    EXPECT_EQ(BusServer1SetImageValues(&HelpRegSet, 4, nullptr, nullptr, nullptr, &dwOnline, nullptr, nullptr),
              ORVERR1_HR_API_FAILED);
    EXPECT_FALSE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, std::string(IMAGE_KEY) + "\\0004"));
    values = ReadImageValues(4, 0xDEAD);
    EXPECT_EQ(std::vector<DWORD>(values.adw, values.adw + 6), std::vector<DWORD>(6, 0xDEAD));
}

// Values another program wrote as anything but a DWORD of 4 bytes are not taken: the reader's
// preset stands, never a part of the value nor the 0 the registry helper answers for them.
TEST_F(BusServer1, ImageValuesThatAreNoDwordLeaveThePreset)
{
    const std::string strEntry = std::string(IMAGE_KEY) + "\\0003";
    const BYTE abyBytes[8] = {1, 0, 0, 0, 1, 0, 0, 0};
    // The bad values are a REG_DWORD of 2 bytes, a REG_SZ, a REG_DWORD of 8 bytes and a REG_BINARY
    // of 4 bytes. Only Version is a proper 4-byte DWORD, so only the last slot changes, to 2.
    WriteValue(strEntry, "GenericCaps", REG_DWORD, abyBytes, 2);
    WriteValue(strEntry, "HardwareStatusCode", REG_SZ, "7", 2);
    WriteValue(strEntry, "OnlineState", REG_DWORD, abyBytes, 8);
    WriteValue(strEntry, "PollingInterval", REG_BINARY, abyBytes, 4);
    WriteDword(strEntry, "Version", 2);
    const ImageValues values = ReadImageValues(3, 0xDEAD);
    EXPECT_EQ(std::vector<DWORD>(values.adw, values.adw + 6),
              (std::vector<DWORD>{0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD, 2}));
}

TEST_F(BusServer1, AnEntryLivesUntilItsLastReferenceIsRemoved)
{
    // Two creations bring the count to 2. The first removal only lowers it to 1, so the key stays.
    // The second removal deletes the key, and a third finds no count.
    ASSERT_EQ(CreateEntry(3, 2, 2), S_OK);
    ASSERT_EQ(CreateEntry(3, 1, 2), S_OK);
    // The second creation wrote online state 1 over the first creation's 2.
    EXPECT_EQ(ReadImageValues(3, 0).adw[3], 1u) << "the second creation wrote its values";
    EXPECT_EQ(RemoveEntry(3), S_OK);
    EXPECT_TRUE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, std::string(IMAGE_KEY) + "\\0003"));
    EXPECT_EQ(RemoveEntry(3), S_OK);
    EXPECT_FALSE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, std::string(IMAGE_KEY) + "\\0003"));
    EXPECT_EQ(RemoveEntry(3), ORVERR1_HR_NOT_INITIALIZED);

    // Removing every entry forgets every count and deletes the "Image" key.
    ASSERT_EQ(CreateEntry(0, 1, 2), S_OK);
    ASSERT_EQ(CreateEntry(7, 1, 2), S_OK);
    // Entries 0 and 7 each have a count of 1. Removing all devices clears both counts, so a later
    // removal of 7 is refused like one that was never created.
    EXPECT_EQ(RemoveEntry(BUSSERVER1_ALL_DEVICES), S_OK);
    EXPECT_FALSE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, IMAGE_KEY));
    EXPECT_EQ(RemoveEntry(7), ORVERR1_HR_NOT_INITIALIZED);
}

TEST_F(BusServer1, DeviceIndexesOutsideTheRangeAreRefused)
{
    struct Case {
        int iDeviceIndex;
        HRESULT hrCreate, hrSet, hrGet, hrRemove;
    };
    // Valid indexes run from 0 to 255. BUSSERVER1_ALL_DEVICES is accepted only by the removal. In
    // each row the creation and the removal pair up, so no count is left over for the next row.
    const Case aCases[] = {
        {255, S_OK, S_OK, S_OK, S_OK},
        {0, S_OK, S_OK, S_OK, S_OK},
        {256, E_INVALIDARG, E_INVALIDARG, E_INVALIDARG, E_INVALIDARG},
        {-2, E_INVALIDARG, E_INVALIDARG, E_INVALIDARG, E_INVALIDARG},
        {BUSSERVER1_ALL_DEVICES, E_INVALIDARG, E_INVALIDARG, E_INVALIDARG, S_OK},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.iDeviceIndex);
        const DWORD dwValue = 1;
        EXPECT_EQ(CreateEntry(c.iDeviceIndex, 1, 2), c.hrCreate);
        EXPECT_EQ(BusServer1SetImageValues(&HelpRegSet, c.iDeviceIndex, &dwValue, nullptr, nullptr, nullptr, nullptr,
                                           nullptr),
                  c.hrSet);
        ReadImageValues(c.iDeviceIndex, 0, c.hrGet);
        EXPECT_EQ(RemoveEntry(c.iDeviceIndex), c.hrRemove);
    }
    // A null registry function is refused before the index is looked at.
    EXPECT_EQ(BusServer1CreateImageEntry(nullptr, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(BusServer1RemoveImageEntry(nullptr, 1), E_INVALIDARG);
}

class BusServer1Start : public COrvProbeTest {};

TEST_F(BusServer1Start, StartsTheBrokerWithAnArgumentVector)
{
    // A folder with a blank and a command line with shell syntax: the program gets exactly the
    // arguments the command line names, and no shell ever sees them.
    const std::string strFolder = Root() + "Orvane Broker";
    // LinkProbe puts a program at the path the description names. ProbeRecord later returns the
    // program's working directory followed by its arguments.
    std::filesystem::create_directory(strFolder);
    LinkProbe(strFolder + "/OrvIOB1");
    WriteDescription();
    WriteSz("PathName", strFolder.c_str());
    // The command line is split on blanks, and a quoted pair is kept as one argument. The shell
    // characters reach the program as plain text, so no file named pwned may appear.
    WriteSz("CommandLine", "/BusServer \"two words\" $(touch pwned); echo");
    ASSERT_EQ(BusServer1GetStaticValues(), S_OK);

    HANDLE hProcess = nullptr;
    ASSERT_EQ(BusServer1StartBroker(&hProcess), S_OK);
    const CUniqueHandle hOwned(hProcess);
    EXPECT_EQ(WaitForSingleObject(hProcess, 10000), WAIT_OBJECT_0);
    const std::vector<std::string> astrRecord = ProbeRecord();
    // The first record entry is the test's own current directory, so the program runs in the
    // caller's working directory, not in PathName.
    EXPECT_EQ(astrRecord, (std::vector<std::string>{std::filesystem::current_path().string(),
                                                    strFolder + "/OrvIOB1", "/BusServer", "two words", "$(touch",
                                                    "pwned);", "echo"}));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(BusServer1Start, FailsWithoutAProgram)
{
    WriteDescription();
    WriteSz("PathName", Root().c_str());
    ASSERT_EQ(BusServer1GetStaticValues(), S_OK);
    // hProcess starts non-null so the test can see that a failed start sets it to NULL.
    HANDLE hProcess = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(BusServer1StartBroker(&hProcess), ORVERR1_HR_API_FAILED) << "no OrvIOB1 in that folder";
    EXPECT_EQ(hProcess, nullptr);

    // An empty FileName fails with ORVERR1_HR_FAILED, a different code from the missing program
    // above.
    WriteSz("FileName", "");
    ASSERT_EQ(BusServer1GetStaticValues(), S_OK);
    EXPECT_EQ(BusServer1StartBroker(&hProcess), ORVERR1_HR_FAILED);
}
