/*
 * Checks the setters and getters of the library's settings: the message mask, the three trim
 * values, debugger output and callback output. Each table case runs in its own child, so it starts
 * from the defaults. It applies an optional setup step and one setter, then compares a CSettings
 * snapshot and looks for the line the setter logged. The remaining tests show the mask shaping the
 * lines in the file, the callback receiving lines once enabled, and LogSetPathAndFile moving the
 * file.
 */
#include "log/OrvLog1.h"

#include "LogTestSupport.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// The module field of the lines the library logs about itself, padded as LogHas expects.
constexpr const char* LIBRARY = "ORVLOG1.DLL ";

// A snapshot of all six settings; the defaulted == lets a whole state be compared in one
// expectation.
struct CSettings {
    DWORD dwMask;
    LONG lTrimSize, lTrimEvalSize, lTrimEvalTime;
    BOOL bDebugger, bCallback;
    bool operator==(const CSettings&) const = default;
};

CSettings Current()
{
    return {LogGetMessageMask(), LogGetTrimSize(), LogGetTrimEvalSize(), LogGetTrimEvalTime(),
            LogGetOutputDebugString(), LogGetOutputCallbackEnable()};
}

// googletest finds this through the argument's namespace, so a failed comparison prints the fields
// instead of raw bytes.
void PrintTo(const CSettings& s, std::ostream* pos)
{
    *pos << "mask " << s.dwMask << ", trim " << s.lTrimSize << "/" << s.lTrimEvalSize << "/" << s.lTrimEvalTime
         << ", debugger " << s.bDebugger << ", callback " << s.bCallback;
}

} // namespace

class LogSettings : public CLogTest {};

TEST_F(LogSettings, SettersCheckTheirValuesAndKeepTrimEvalSizeAboveTrimSize)
{
    // Mask 63, TrimSize 50000, TrimEvalSize 100000, TrimEvalTime 60, debugger and callback output
    // off.
    const CSettings defaults{63, 50000, 100000, 60, FALSE, FALSE};
    struct Case {
        const char* pszName;
        std::function<void()> fnBefore;
        std::function<HRESULT()> fnSet;
        HRESULT hr;
        CSettings settings;
        const char* pszLevel;
        const char* pszText;
    };
    // TrimEvalSize is kept above TrimSize. A TrimSize of 100000 doubles TrimEvalSize to 200000,
    // and a TrimEvalSize of 60000, at or below TrimSize 100000, halves TrimSize to 30000.
    // 0x40000000 doubled is 0x80000000, past the largest signed 32-bit value, so it is refused,
    // while 0x3FFFFFFF doubles to 2147483646.
    const Case aCases[] = {
        {"mask 0 is taken", {}, [] { return LogSetMessageMask(0); }, S_OK, {0, 50000, 100000, 60, 0, 0}, nullptr,
         nullptr},
        {"mask 64 is refused", {}, [] { return LogSetMessageMask(64); }, E_INVALIDARG, defaults, "Status   Dev    ",
         "Log     --LogSetMessageMask - Invalid in_uMessageMask"},
        {"debugger output on", {}, [] { return LogSetOutputDebugString(TRUE); }, S_OK, {63, 50000, 100000, 60, 1, 0},
         nullptr, nullptr},
        {"debugger output 2 is refused", {}, [] { return LogSetOutputDebugString(2); }, E_INVALIDARG, defaults,
         "Error    Dev    ", "Log     --LogSetOutputDebugString - Invalid in_bOutputDebugString"},
        {"callback output on", {}, [] { return LogSetOutputCallbackEnable(TRUE); }, S_OK,
         {63, 50000, 100000, 60, 0, 1}, nullptr, nullptr},
        {"callback output -1 is refused", {}, [] { return LogSetOutputCallbackEnable(-1); }, E_INVALIDARG, defaults,
         "Error    Dev    ", "Log     --LogSetOutputCallbackEnable - Invalid in_bOutputCallbackEnable"},
        {"TrimSize reaching TrimEvalSize doubles it", {}, [] { return LogSetTrimSize(100000); }, S_OK,
         {63, 100000, 200000, 60, 0, 0}, "Warning  Dev    ",
         "Log     --LogSetTrimSize - TrimEvalSize Auto Adjusted From 100000 To 200000"},
        {"TrimEvalSize at or below TrimSize halves it", [] { ASSERT_EQ(LogSetTrimSize(100000), S_OK); },
         [] { return LogSetTrimEvalSize(60000); }, S_OK, {63, 30000, 60000, 60, 0, 0}, "Warning  Dev    ",
         "Log     --LogSetTrimEvalSize - TrimSize Auto Adjusted From 100000 To 30000"},
        {"TrimSize below TrimEvalSize is taken alone", {}, [] { return LogSetTrimSize(99999); }, S_OK,
         {63, 99999, 100000, 60, 0, 0}, nullptr, nullptr},
        {"negative TrimSize is refused", {}, [] { return LogSetTrimSize(-1); }, E_INVALIDARG, defaults,
         "Error    Dev    ", "Log     --LogSetTrimSize - Invalid in_lTrimSize"},
        {"negative TrimEvalSize is refused", {}, [] { return LogSetTrimEvalSize(-1); }, E_INVALIDARG, defaults,
         "Error    Dev    ", "Log     --LogSetTrimEvalSize - Invalid in_lTrimEvalSize"},
        {"negative TrimEvalTime is refused", {}, [] { return LogSetTrimEvalTime(-5); }, E_INVALIDARG, defaults,
         "Error    Dev    ", "Log     --LogSetTrimEvalTime - Invalid in_lTrimEvalTime"},
        {"TrimEvalTime 0 is taken", {}, [] { return LogSetTrimEvalTime(0); }, S_OK, {63, 50000, 100000, 0, 0, 0},
         nullptr, nullptr},
        // Before, the doubled size wrapped to a negative TrimEvalSize and every trim then wrote its
        // marker over the start of the log.
        {"a TrimSize whose double does not fit is refused", {}, [] { return LogSetTrimSize(0x40000000); },
         E_INVALIDARG, defaults, "Error    Dev    ", "Log     --LogSetTrimSize - Invalid in_lTrimSize"},
        {"the largest TrimSize that can be doubled", {}, [] { return LogSetTrimSize(0x3FFFFFFF); }, S_OK,
         {63, 0x3FFFFFFF, 0x7FFFFFFE, 60, 0, 0}, "Warning  Dev    ",
         "Log     --LogSetTrimSize - TrimEvalSize Auto Adjusted From 100000 To 2147483646"},
        {"a large TrimSize that needs no doubling", [] { ASSERT_EQ(LogSetTrimEvalSize(INT32_MAX), S_OK); },
         [] { return LogSetTrimSize(0x50000000); }, S_OK, {63, 0x50000000, INT32_MAX, 60, 0, 0}, nullptr, nullptr},
        {"TrimEvalSize 0 takes TrimSize with it", {}, [] { return LogSetTrimEvalSize(0); }, S_OK,
         {63, 0, 0, 60, 0, 0}, "Warning  Dev    ",
         "Log     --LogSetTrimEvalSize - TrimSize Auto Adjusted From 50000 To 0"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // A fresh child per case, so no setting carries over; Current() is checked against the
        // defaults before each change.
        InChild([&] {
            SetUpLog();
            EXPECT_EQ(Current(), defaults);
            if (c.fnBefore)
                c.fnBefore();
            EXPECT_EQ(c.fnSet(), c.hr);
            EXPECT_EQ(Current(), c.settings);
            if (c.pszText) {
                EXPECT_TRUE(LogHas(c.pszLevel, LIBRARY, c.pszText));
            }
        });
    }
}

TEST_F(LogSettings, MaskShapesTheLinesInTheFile)
{
    struct Case { DWORD dwMask; const char* pszContents; };
    const Case aCases[] = {
        {0, "text"},
        {32, "text\n"},
        {16, "LOGTESTS      : text"},
        {48, "LOGTESTS      : text\n"},
    };
    InChild([&] {
        SetUpLog();
        // TrimEvalTime 0 turns off the automatic trim, so the file holds just the written text.
        ASSERT_EQ(LogSetTrimEvalTime(0), S_OK);
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.dwMask);
            // Each mask is checked on an empty file, since the expected contents are the one line
            // alone.
            ASSERT_EQ(LogRemove(), S_OK);
            ASSERT_EQ(LogSetMessageMask(c.dwMask), S_OK);
            ASSERT_EQ(LogStatusDev("text"), S_OK);
            EXPECT_EQ(OrvReadFile(TempPath(LOG_FILE)), c.pszContents);
        }
    });
}

// The callback is registered with _LogInit but gets nothing until enabled. It then receives each
// line as written, with its line feed.
TEST_F(LogSettings, CallbackReceivesEachWrittenLineOnceEnabled)
{
    // Static, so the lambda needs no capture and converts to a function pointer.
    static std::vector<std::string> s_astrLines;
    InChild([&] {
        ASSERT_EQ(_LogInit(LOG_FILE, 3, nullptr, [](const char* pszLine) { s_astrLines.push_back(pszLine); }), S_OK);
        ASSERT_EQ(LogStatusDev("before"), S_OK);
        EXPECT_TRUE(s_astrLines.empty());
        ASSERT_EQ(LogSetOutputCallbackEnable(TRUE), S_OK);
        ASSERT_EQ(LogStatusDev("after"), S_OK);
        ASSERT_EQ(s_astrLines.size(), 1u);
        const std::vector<std::string> aLines = LogLines();
        ASSERT_EQ(aLines.size(), 2u);
        // LogLines drops the line feed that the callback's string keeps.
        EXPECT_EQ(s_astrLines[0], aLines[1] + '\n');
    });
}

TEST_F(LogSettings, LogSetPathAndFileMovesTheLog)
{
    InChild([&] {
        SetUpLog();
        // A bare file name lands in the private temporary folder.
        ASSERT_EQ(LogSetPathAndFile("moved.log", 3, nullptr), S_OK);
        char szPath[MAX_PATH];
        UINT uSize = sizeof szPath;
        ASSERT_NE(LogGetPathAndFile(szPath, &uSize), nullptr);
        EXPECT_EQ(szPath, TempPath("moved.log"));
        // Size 0 returns null and writes back the length the path needs, without the terminator.
        uSize = 0;
        EXPECT_EQ(LogGetPathAndFile(szPath, &uSize), nullptr);
        EXPECT_EQ(uSize, TempPath("moved.log").size());
        EXPECT_TRUE(LogHas("Status   Debug  ", LIBRARY, "Log     --LogSetPathAndFile - Succeeded", "moved.log"));

        // A null name fails, and the error line names the file still in use.
        EXPECT_EQ(LogSetPathAndFile(nullptr, 3, nullptr), ORVERR1_HR_FAILED);
        EXPECT_TRUE(LogHas("Error    Dev    ", LIBRARY, "Log     --LogSetPathAndFile - Failed", "moved.log"));
    });
}
