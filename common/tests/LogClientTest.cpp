/*
 * Tests the logging client across shared modules that each carry their own copy of the helper
 * library. Each module is loaded on its own with dlopen, and its entry points are called by name.
 * Each module's log lines carry its own module text: a preset before LogInit, and its file's title
 * after LogInit. Each module keeps its last failure apart from the program's and from the other
 * modules'. The checks run inside InChild after SetUpLog. They also cover the column every level
 * helper writes and the rows of hexadecimal bytes that LogHex1 writes.
 */
#include "common/LogClient.h"

#include <orv/platform/Folders.h>

#include "LogTestSupport.h"
#include "common/LastHr.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The level and category columns of a line, padded to a fixed width.
constexpr const char* STATUS_DEV = "Status   Dev    ";

// One of the test modules, loaded on its own so that its entry points do not meet the other's.
class CTestModule {
public:
    // RTLD_NOW resolves every symbol at load, so a module that cannot load fails here with
    // dlerror's text.
    explicit CTestModule(const std::string& strPath) : m_hModule(dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(m_hModule, nullptr) << dlerror();
    }
    ~CTestModule()
    {
        if (m_hModule)
            dlclose(m_hModule);
    }
    // Copies are deleted so that no two objects dlclose the same handle.
    CTestModule(const CTestModule&) = delete;
    CTestModule& operator=(const CTestModule&) = delete;

    // Each wrapper looks up its entry point by name on each call and casts it to the signature
    // defined in LogClientTestModule.cpp.
    HRESULT Log(const char* pszText) { return Entry<HRESULT (*)(const char*)>("TestModuleLog")(pszText); }
    HRESULT LogInit() { return Entry<HRESULT (*)()>("TestModuleLogInit")(); }
    HRESULT LastHrSet(HRESULT hr) { return Entry<HRESULT (*)(HRESULT)>("TestModuleLastHrSet")(hr); }
    HRESULT LastHrGet() { return Entry<HRESULT (*)()>("TestModuleLastHrGet")(); }

private:
    template <typename F>
    F Entry(const char* pszName)
    {
        return reinterpret_cast<F>(dlsym(m_hModule, pszName));
    }

    void* m_hModule;
};

std::string BinFolder()
{
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    return strFolder;
}

} // namespace

class LogClient : public CLogTest {};

TEST_F(LogClient, ModulesLogUnderTheirOwnTextsAndKeepTheirOwnFailures)
{
    // A copy of OrvTstA.so under a longer file name, so that its title overflows the 12-character
    // column.
    const std::string strLongName = Root() + "OrvTstLongName.so";
    std::filesystem::copy_file(BinFolder() + "OrvTstA.so", strLongName);
    InChild([&] {
        SetUpLog();
        // Kept so that, at the end, the modules' failures are shown to leave the program's store
        // as it was.
        const HRESULT hrProgram = LastHrGet();
        CTestModule moduleA(BinFolder() + "OrvTstA.so");
        CTestModule moduleB(BinFolder() + "OrvTstB.so");   // its preset is empty
        EXPECT_EQ(moduleA.LastHrGet(), S_OK) << "a module that never failed";

        EXPECT_EQ(moduleA.Log("preset of A"), S_OK);
        EXPECT_EQ(moduleB.Log("preset of B"), S_OK);
        EXPECT_EQ(LogStatusDev("preset of the program"), S_OK);
        // Before LogInit, each writer logs under its preset in upper case, padded to 12
        // characters; B's empty preset shows as the filler text.
        EXPECT_TRUE(LogHas(STATUS_DEV, "ORVTSTA.SO  ", "preset of A"));
        EXPECT_TRUE(LogHas(STATUS_DEV, "XXXXXXXX.XXX", "preset of B"));
        EXPECT_TRUE(LogHas(STATUS_DEV, "COMMONTESTS ", "preset of the program"));

        // LogInit gives each its file's title; the program's log stays the one set up first.
        EXPECT_EQ(moduleA.LogInit(), S_OK);
        EXPECT_EQ(moduleB.LogInit(), S_OK);
        CTestModule moduleLong(strLongName);
        EXPECT_EQ(moduleLong.LogInit(), S_OK);
        EXPECT_EQ(::LogInit(nullptr, 3, nullptr, nullptr), S_OK);
        EXPECT_EQ(moduleA.Log("title of A"), S_OK);
        EXPECT_EQ(moduleB.Log("title of B"), S_OK);
        EXPECT_EQ(moduleLong.Log("a long title is cut"), S_OK);
        EXPECT_EQ(LogStatusDev("title of the program"), S_OK);
        // After LogInit, the column shows the file's title in its own case, padded to 12
        // characters, while the program keeps logging to the log it set up.
        EXPECT_TRUE(LogHas(STATUS_DEV, "OrvTstA.so  ", "title of A"));
        EXPECT_TRUE(LogHas(STATUS_DEV, "OrvTstB.so  ", "title of B"));
        // "OrvTstLongName.so" is cut to its first 12 characters.
        EXPECT_TRUE(LogHas(STATUS_DEV, "OrvTstLongNa", "a long title is cut"));
        EXPECT_TRUE(LogHas(STATUS_DEV, "CommonTests ", "title of the program"));

        EXPECT_EQ(moduleA.LastHrSet(E_FAIL), E_FAIL);
        EXPECT_EQ(moduleB.LastHrSet(ORVERR1_HR_BUSY), ORVERR1_HR_BUSY);
        EXPECT_EQ(moduleA.LastHrGet(), E_FAIL);
        EXPECT_EQ(moduleB.LastHrGet(), ORVERR1_HR_BUSY);
        // moduleLong loads the same code from another path, yet it keeps a store of its own that
        // never failed.
        EXPECT_EQ(moduleLong.LastHrGet(), S_OK);
        EXPECT_EQ(LastHrGet(), hrProgram);
    });
}

TEST_F(LogClient, EveryHelperWritesItsLevel)
{
    using Helper = HRESULT (*)(const char*, ...);
    struct Case { Helper pfn; const char* pszLevel; };
    const Case aCases[] = {
        {LogErrorApi, "Error    Api    "},      {LogErrorDebug, "Error    Debug  "},
        {LogErrorDev, "Error    Dev    "},      {LogErrorUser, "Error    User   "},
        {LogStatusApi, "Status   Api    "},     {LogStatusDebug, "Status   Debug  "},
        {LogStatusDev, "Status   Dev    "},     {LogStatusUser, "Status   User   "},
        {LogWarningApi, "Warning  Api    "},    {LogWarningDebug, "Warning  Debug  "},
        {LogWarningDev, "Warning  Dev    "},    {LogWarningUser, "Warning  User   "},
    };
    InChild([&] {
        SetUpLog();
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pszLevel);
            EXPECT_EQ(c.pfn("%s %lu", "level", 7ul), S_OK);
            EXPECT_TRUE(LogHas(c.pszLevel, "COMMONTESTS ", "level 7"));
        }
        // Exactly one line per helper, and no others.
        EXPECT_EQ(LogLines().size(), std::size(aCases));
    });
}

TEST_F(LogClient, LogHex1WritesRowsOfHexadecimalBytes)
{
    const BYTE abyData[] = {0x00, 0x01, 0xAB, 0x7F, 0xFF};
    struct Case { const char* pszName; const BYTE* pbyData; UINT uLength, uPerLine; HRESULT hr;
                  std::vector<std::string> aLines; };
    const Case aCases[] = {
        {"five bytes at four a line", abyData, 5, 4, S_OK, {" 00 01 AB 7F", " FF"}},
        {"one a line", abyData, 2, 1, S_OK, {" 00", " 01"}},
        {"all in one", abyData, 5, 5, S_OK, {" 00 01 AB 7F FF"}},
        {"nothing to write", abyData, 0, 4, S_OK, {}},
        {"no bytes a line", abyData, 5, 0, E_INVALIDARG, {}},
        {"no data", nullptr, 5, 4, E_INVALIDARG, {}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Each row runs in a fresh child process with its own log.
        InChild([&] {
            SetUpLog();
            // The log is cleared first, so that LogLines holds only what LogHex1 writes.
            ASSERT_EQ(LogSetTrimEvalTime(0), S_OK);
            ASSERT_EQ(LogRemove(), S_OK);
            // Each row holds uPerLine bytes, each written as a space and two upper-case hex
            // digits, with the rest on the last row: 5 bytes at 4 a line give 4, then 1. A length
            // of 0 writes nothing and succeeds; a count of 0 a line, or null data, answers
            // E_INVALIDARG.
            EXPECT_EQ(LogHex1(c.pbyData, c.uLength, c.uPerLine), c.hr);
            if (FAILED(c.hr)) {
                EXPECT_EQ(LastHrGet(), c.hr);
            }
            std::vector<std::string> aTexts;
            for (const std::string& strLine : LogLines()) {
                // Hex rows are Status Debug lines; the text starts after the "  : " separator.
                if (strLine.find("  Status   Debug  ") != std::string::npos)
                    aTexts.push_back(strLine.substr(strLine.find("  : ") + 4));
            }
            EXPECT_EQ(aTexts, c.aLines);
        });
    }
}
