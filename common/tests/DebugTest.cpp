// The debug settings, through the run-time library OrvDeb1.so as the modules reach them.
#include "common/Debug.h"

#include <orv/platform/Folders.h>

#include "LogTestSupport.h"
#include "common/DynOrvDeb1.h"
#include "common/LastHr.h"
#include "log/OrvLog1.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The module column and the type/level columns as log lines show them, padded to their fixed
// widths so LogHas can match whole columns.
constexpr const char* MODULE = "ORVDEB1.DLL ";
constexpr const char* STATUS_DEBUG = "Status   Debug  ";
constexpr const char* ERROR_DEV = "Error    Dev    ";
constexpr const char* KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\Test.dll\\Debug";

// Creates the Debug key, or a subkey of it, in HKEY_LOCAL_MACHINE. An empty strSubKey means the
// Debug key itself, and a null pszName only creates the key without writing a value.
void WriteDword(const std::string& strSubKey, const char* pszName, DWORD dwValue)
{
    const std::string strKey = std::string(KEY) + (strSubKey.empty() ? "" : "\\" + strSubKey);
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hKey,
                             &dwDisposition),
              ERROR_SUCCESS);
    if (pszName != nullptr) {
        EXPECT_EQ(RegSetValueEx(hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue),
                  ERROR_SUCCESS);
    }
    RegCloseKey(hKey);
}

// Writes a REG_SZ under OutputLogFile. The size counts the terminating zero, so "trace.log" is
// stored as 10 bytes.
void WriteText(const char* pszName, const std::string& strValue)
{
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    const std::string strKey = std::string(KEY) + "\\OutputLogFile";
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hKey,
                             &dwDisposition),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(strValue.c_str()),
                            static_cast<DWORD>(strValue.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
}

// The four flags as DebugInit hands them back.
struct CFlags {
    DWORD dwLoadAndUnload;
    DWORD dwLocking;
    DWORD dwSetup;
    DWORD dwStatus;
    bool operator==(const CFlags&) const = default;
};

// DebugInit through OrvDeb1.so, loaded for the call and released after it, as the modules do.
HRESULT CallDebugInit(CFlags& inout_flags, DebugCallback pfnCallback = nullptr)
{
    PFNDEBUGINIT pfnDebugInit = nullptr;
    const HRESULT hrLoad = DynOrvDeb1Load(&pfnDebugInit, nullptr, nullptr);
    EXPECT_EQ(hrLoad, S_OK);
    if (FAILED(hrLoad))
        return hrLoad;
    const HRESULT hr = pfnDebugInit(HKEY_LOCAL_MACHINE, KEY, &inout_flags.dwLoadAndUnload, &inout_flags.dwLocking,
                                    &inout_flags.dwSetup, &inout_flags.dwStatus, pfnCallback);
    EXPECT_EQ(DynOrvDeb1Unload(), S_OK);
    return hr;
}

// The log settings DebugInit pushes into the library.
struct CLogSettings {
    BOOL bOutputDebugString;
    BOOL bOutputCallback;
    DWORD dwMessageMask;
    LONG lTrimEvalSize;
    LONG lTrimEvalTime;
    LONG lTrimSize;
    bool operator==(const CLogSettings&) const = default;
};

CLogSettings CurrentLogSettings()
{
    return {LogGetOutputDebugString(), LogGetOutputCallbackEnable(), LogGetMessageMask(),
            LogGetTrimEvalSize(),      LogGetTrimEvalTime(),         LogGetTrimSize()};
}

// Gives an empty string when the library reports no file, so a comparison fails cleanly instead of
// reading an unset buffer.
std::string CurrentLogFile()
{
    char szFile[MAX_PATH];
    UINT uSize = sizeof szFile;
    return LogGetPathAndFile(szFile, &uSize) != nullptr ? szFile : "";
}

} // namespace

class DebugInitTest : public CLogTest {
protected:
    // A log with one line in it, and the settings the library had before DebugInit.
    void StartLog()
    {
        // The one line is written before DebugInit, so its file's survival shows whether DebugInit
        // cleared the old log.
        SetUpEmptyLog();
        ASSERT_EQ(_LogMessage("Status   Dev    ", "BEFORE", "a line before"), S_OK);
        ASSERT_TRUE(std::filesystem::exists(TempPath(LOG_FILE)));
        // Taken after the log exists, so later comparisons show only what DebugInit itself
        // changed.
        m_settingsBefore = CurrentLogSettings();
    }

    CLogSettings m_settingsBefore{};
};

TEST_F(DebugInitTest, WithoutTheKeyNothingChanges)
{
    InChild([&] {
        StartLog();
        CFlags flags = {7, 7, 7, 7};
        EXPECT_EQ(CallDebugInit(flags), S_OK);
        // With no Debug key at all, the caller's 7s come back unchanged.
        EXPECT_EQ(flags, (CFlags{7, 7, 7, 7}));
        EXPECT_EQ(CurrentLogSettings(), m_settingsBefore);
        EXPECT_EQ(LogLines().size(), 1u) << "the log is left alone";
    });
}

TEST_F(DebugInitTest, AnExistingKeyClearsTheLogUnlessClearNewOnStartupIs0)
{
    struct Case { const char* pszName; bool bClearNewValue; DWORD dwClearNew; bool bLogKept; };
    const Case aCases[] = {
        {"an empty key", false, 0, false},
        {"ClearNewOnStartup 1", true, 1, false},
        {"ClearNewOnStartup 0", true, 0, true},
        {"an invalid ClearNewOnStartup counts as 1", true, 2, false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Removes the previous case's OutputLogFile values. The next line then recreates the Debug
        // key, so each case starts from an existing but empty key.
        RegDeleteKey(HKEY_LOCAL_MACHINE, (std::string(KEY) + "\\OutputLogFile").c_str());
        WriteDword("", nullptr, 0);
        if (c.bClearNewValue)
            WriteDword("OutputLogFile", "ClearNewOnStartup", c.dwClearNew);
        InChild([&] {
            StartLog();
            CFlags flags = {0, 0, 0, 0};
            EXPECT_EQ(CallDebugInit(flags), S_OK);
            // Only an explicit 0 keeps the old file. A missing value, 1 and 2 all clear it.
            EXPECT_EQ(std::filesystem::exists(TempPath(LOG_FILE)), c.bLogKept);
            if (c.bLogKept) {
                EXPECT_EQ(LogLines().size(), 1u);
            }
        });
    }
}

TEST_F(DebugInitTest, ValidFlagsAreHandedBackAndInvalidOnesLogged)
{
    WriteDword("Features", "DebugLocking", 1);
    WriteDword("Features", "DebugStatus", 2);
    WriteDword("OutputLogFile", "ClearNewOnStartup", 0);
    InChild([&] {
        StartLog();
        CFlags flags = {5, 5, 0, 5};
        EXPECT_EQ(CallDebugInit(flags), S_OK);
        // Unwritten flags keep the caller's 5 and 0. DebugLocking takes its 1, while DebugStatus 2
        // is refused and keeps 5.
        EXPECT_EQ(flags, (CFlags{5, 1, 0, 5})) << "only DebugLocking was read with a valid value";
        // ClearNewOnStartup 0 keeps the log file, so the error line can be found in it.
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "Debug   --DebugInit - Invalid dwDebugStatus"));
    });
}

TEST_F(DebugInitTest, TheLogSettingsReachTheLibraryInTheirOrder)
{
    WriteDword("OutputDebugString", "Enable", 1);
    WriteDword("OutputCallback", "Enable", 1);
    WriteDword("OutputLogFile", "MessageMask", 7);
    WriteDword("OutputLogFile", "TrimEvalSize", 20000);
    WriteDword("OutputLogFile", "TrimEvalTime", 30);
    WriteDword("OutputLogFile", "TrimSize", 15000);
    InChild([&] {
        StartLog();
        CFlags flags = {0, 0, 0, 0};
        EXPECT_EQ(CallDebugInit(flags), S_OK);
        // TrimEvalSize 20000 first halves the default TrimSize; TrimSize 15000 then fits below it.
        EXPECT_EQ(CurrentLogSettings(), (CLogSettings{TRUE, TRUE, 7, 20000, 30, 15000}));
    });
}

TEST_F(DebugInitTest, ValuesTheLibraryRefusesAreLoggedAndLeaveItsSettings)
{
    // Each of these three is refused on its own. 100 is rejected as a message mask, 2 is rejected
    // as an enable flag, and 0x80000000 does not fit a positive LONG.
    WriteDword("OutputLogFile", "MessageMask", 100);
    WriteDword("OutputDebugString", "Enable", 2);
    WriteDword("OutputLogFile", "TrimEvalTime", 0x80000000);
    WriteDword("OutputLogFile", "ClearNewOnStartup", 0);
    InChild([&] {
        StartLog();
        CFlags flags = {0, 0, 0, 0};
        EXPECT_EQ(CallDebugInit(flags), S_OK);
        // A refused value leaves the library's setting as it was before the call.
        EXPECT_EQ(CurrentLogSettings(), m_settingsBefore);
        for (const char* pszText : {"Debug   --DebugInit - Invalid dwOutputLogFileMessageMask",
                                    "Debug   --DebugInit - Invalid dwOutputDebugStringEnable",
                                    "Debug   --DebugInit - Invalid dwOutputLogFileTrimEvalTime"}) {
            EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, pszText)) << pszText;
        }
    });
}

TEST_F(DebugInitTest, DebugSetupLogsEveryValueRead)
{
    WriteDword("Features", "DebugSetup", 1);
    WriteDword("Features", "DebugStatus", 1);
    WriteDword("OutputLogFile", "MessageMask", 63);
    WriteDword("OutputLogFile", "ClearNewOnStartup", 0);
    InChild([&] {
        StartLog();
        CFlags flags = {0, 0, 0, 0};
        EXPECT_EQ(CallDebugInit(flags), S_OK);
        // Setup and Status come back as 1. The unwritten LoadAndUnload and Locking keep the
        // caller's 0.
        EXPECT_EQ(flags, (CFlags{0, 0, 1, 1}));
        // The order in which DebugInit reads and logs the values. The unwritten ones show their
        // defaults: TrimEvalSize 100000, TrimEvalTime 0, TrimSize 50000 and ClearOldOnStartup 1.
        const std::vector<std::string> astrTexts = {
            "Debug   --DebugInit - dwDebugSetup = 1",
            "Debug   --DebugInit - dwDebugLoadAndUnload = 0",
            "Debug   --DebugInit - dwDebugLocking = 0",
            "Debug   --DebugInit - dwDebugStatus = 1",
            "Debug   --DebugInit - dwOutputDebugStringEnable = 0",
            "Debug   --DebugInit - dwOutputCallbackEnable = 0",
            "Debug   --DebugInit - dwOutputLogFileMessageMask = 63",
            "Debug   --DebugInit - dwOutputLogFileTrimEvalSize = 100000",
            "Debug   --DebugInit - dwOutputLogFileTrimEvalTime = 0",
            "Debug   --DebugInit - dwOutputLogFileTrimSize = 50000",
            "Debug   --DebugInit - dwClearOldOnStartup = 1",
            "Debug   --DebugInit - dwClearNewOnStartup = 0",
        };
        std::vector<std::string> astrLogged;
        for (const std::string& strLine : LogLines()) {
            // Keeps only the message text after the "  : " column separator, so timestamps and
            // columns don't enter the comparison.
            if (strLine.find("Debug   --DebugInit - ") != std::string::npos)
                astrLogged.push_back(strLine.substr(strLine.find("  : ") + 4));
        }
        EXPECT_EQ(astrLogged, astrTexts);
        // The first of these lines, at least, is logged at the Status/Debug level.
        EXPECT_TRUE(LogHas(STATUS_DEBUG, MODULE, astrTexts.front()));
    });
}

TEST_F(DebugInitTest, FileNameMovesTheLog)
{
    const std::string strLogs = Root() + "logs";
    std::filesystem::create_directory(strLogs);
    struct Case { const char* pszName; const char* pszPath; std::string strExpected; };
    // "TEMP" names the temporary folder. A plain folder is joined with the file name. Without
    // FilePath, the name is kept relative and resolves against the current folder.
    const Case aCases[] = {
        {"TEMP: the temporary folder", "TEMP", Root() + "tmp/trace.log"},
        {"a folder", strLogs.c_str(), strLogs + "/trace.log"},
        {"no FilePath: as it stands, from the current folder", nullptr, "trace.log"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        RegDeleteKey(HKEY_LOCAL_MACHINE, (std::string(KEY) + "\\OutputLogFile").c_str());
        WriteText("FileName", "trace.log");
        if (c.pszPath != nullptr)
            WriteText("FilePath", c.pszPath);
        WriteDword("OutputLogFile", "ClearNewOnStartup", 0);
        InChild([&] {
            // Makes the relative "trace.log" of the third case land under the test root.
            ASSERT_EQ(chdir(Root().c_str()), 0);
            StartLog();
            CFlags flags = {0, 0, 0, 0};
            EXPECT_EQ(CallDebugInit(flags), S_OK);
            EXPECT_EQ(CurrentLogFile(), c.strExpected);
            EXPECT_FALSE(std::filesystem::exists(TempPath(LOG_FILE))) << "ClearOldOnStartup defaults to 1";
            // A line is written so that the new file exists on disk and not only as a setting.
            ASSERT_EQ(_LogMessage("Status   Dev    ", "AFTER", "a line after"), S_OK);
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::absolute(c.strExpected)));
        });
    }
}

TEST_F(DebugInitTest, ClearOldAndClearNewApplyToTheOldAndTheNewFile)
{
    WriteText("FileName", "trace.log");
    // Lower-case "temp" also selects the temporary folder, as the expected path below shows.
    WriteText("FilePath", "temp");
    WriteDword("OutputLogFile", "ClearOldOnStartup", 0);
    InChild([&] {
        StartLog();
        // ClearNewOnStartup is left unset and so counts as 1, which removes this file.
        // ClearOldOnStartup 0 keeps the old log.
        OrvWriteFile(TempPath("trace.log"), "");   // the new file exists before: it is removed
        CFlags flags = {0, 0, 0, 0};
        EXPECT_EQ(CallDebugInit(flags), S_OK);
        EXPECT_TRUE(std::filesystem::exists(TempPath(LOG_FILE))) << "the old file stays";
        EXPECT_FALSE(std::filesystem::exists(TempPath("trace.log"))) << "the new file is removed";
        EXPECT_EQ(CurrentLogFile(), TempPath("trace.log"));
    });
}

// Stored as text, the flags used to be read as 0: a "1" kept the file it should have removed.
TEST_F(DebugInitTest, ClearFlagsStoredAsTextCountAsTheirDefaultAsOtherValuesDo)
{
    struct Case { const char* pszName; const char* pszAsText; const char* pszAsZero; bool bOldRemoved, bNewRemoved; };
    // The flag written as text counts as its default 1, and the other flag is written as 0. So
    // only the file that belongs to the text flag is removed.
    const Case aCases[] = {
        {"ClearOldOnStartup as text", "ClearOldOnStartup", "ClearNewOnStartup", true, false},
        {"ClearNewOnStartup as text", "ClearNewOnStartup", "ClearOldOnStartup", false, true},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        RegDeleteKey(HKEY_LOCAL_MACHINE, (std::string(KEY) + "\\OutputLogFile").c_str());
        WriteText("FileName", "trace.log");
        WriteText("FilePath", "temp");
        WriteText(c.pszAsText, "1");
        WriteDword("OutputLogFile", c.pszAsZero, 0);
        InChild([&] {
            StartLog();
            CFlags flags = {0, 0, 0, 0};
            EXPECT_EQ(CallDebugInit(flags), S_OK);
            EXPECT_EQ(std::filesystem::exists(TempPath(LOG_FILE)), !c.bOldRemoved);
            EXPECT_EQ(std::filesystem::exists(TempPath("trace.log")), !c.bNewRemoved);
        });
    }
}

TEST_F(DebugInitTest, TheCallbackReadsTheOpenKey)
{
    WriteDword("", "OwnValue", 42);
    InChild([&] {
        StartLog();
        // Statics rather than captures, because only a lambda without captures converts to the
        // plain DebugCallback pointer.
        static DWORD s_dwOwnValue = 0;
        static int s_nCalls = 0;
        CFlags flags = {0, 0, 0, 0};
        EXPECT_EQ(CallDebugInit(flags,
                                [](HKEY hKeyDebug) noexcept {
                                    ++s_nCalls;
                                    DWORD cb = sizeof s_dwOwnValue;
                                    return HRESULT_FROM_WIN32(static_cast<DWORD>(
                                        RegQueryValueEx(hKeyDebug, "OwnValue", nullptr, nullptr,
                                                        reinterpret_cast<BYTE*>(&s_dwOwnValue), &cb)));
                                }),
                  S_OK);
        // Called exactly once, with the Debug key already open, so the callback can read values of
        // its own there.
        EXPECT_EQ(s_nCalls, 1);
        EXPECT_EQ(s_dwOwnValue, 42u);
    });
}

TEST_F(DebugInitTest, RegisteringDefaultsIsNotImplemented)
{
    InChild([&] {
        SetUpEmptyLog();
        PFNDEBUGREGISTERDEFAULT pfnRegister = nullptr;
        PFNDEBUGUNREGISTERDEFAULT pfnUnregister = nullptr;
        // Only the register and unregister pointers are asked for; the DebugInit pointer is passed
        // as null.
        ASSERT_EQ(DynOrvDeb1Load(nullptr, &pfnRegister, &pfnUnregister), S_OK);
        EXPECT_EQ(pfnRegister(HKEY_LOCAL_MACHINE, KEY), E_NOTIMPL);
        EXPECT_EQ(pfnUnregister(HKEY_LOCAL_MACHINE, KEY), E_NOTIMPL);
        EXPECT_EQ(DynOrvDeb1Unload(), S_OK);
        EXPECT_TRUE(LogHas(STATUS_DEBUG, MODULE, "Debug   --DebugRegisterDefault - Not Implemented"));
        EXPECT_TRUE(LogHas(STATUS_DEBUG, MODULE, "Debug   --DebugUnregisterDefault - Not Implemented"));
    });
}
