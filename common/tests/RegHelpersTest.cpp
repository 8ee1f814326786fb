// The registry helpers, reached through the run-time library OrvReg1.so as the modules reach them.
#include "common/HelpReg.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Module.h>

#include "LogTestSupport.h"
#include "common/LastHr.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Level column expected for failures of a registry call or of a wrapped call; the padding is
// matched as given, so the text must keep its exact spacing for LogHas to find the line.
constexpr const char* ERROR_API = "Error    Api    ";
// Level column for refused arguments and for unexpected data ("Unexpected Type", "Unexpected
// Size"); these lines are expected even when the caller's log flag is FALSE.
constexpr const char* ERROR_DEV = "Error    Dev    ";
// Module column that LogHas checks alongside the level, with its trailing space kept.
constexpr const char* MODULE = "ORVREG1.DLL ";
// Subkey under HKEY_LOCAL_MACHINE that most fixtures write to and most cases read from; deeper
// test keys are built under the same path.
constexpr const char* KEY = "SOFTWARE\\Orvane\\Test";

// The exports of OrvReg1.so, resolved by name.
struct COrvReg1 {
    // Library handle; it stays null when the load fails, and the destructor checks for that before
    // freeing.
    HMODULE hModule = nullptr;
    // Each pointer type is taken with decltype from the declaration in HelpReg.h, so a signature
    // change there changes the call type here and a call with the old arguments stops compiling.
    decltype(&UtilRegCloseKey) pfnUtilRegCloseKey = nullptr;
    decltype(&UtilRegCreateKeyEx) pfnUtilRegCreateKeyEx = nullptr;
    decltype(&UtilRegDiagKey) pfnUtilRegDiagKey = nullptr;
    decltype(&UtilRegEnumKeyEx) pfnUtilRegEnumKeyEx = nullptr;
    decltype(&UtilRegEnumValue) pfnUtilRegEnumValue = nullptr;
    decltype(&UtilRegOpenKeyEx) pfnUtilRegOpenKeyEx = nullptr;
    decltype(&UtilRegQueryInfoKey) pfnUtilRegQueryInfoKey = nullptr;
    decltype(&UtilRegQueryValueEx) pfnUtilRegQueryValueEx = nullptr;
    decltype(&UtilRegSetValueEx) pfnUtilRegSetValueEx = nullptr;
    decltype(&HelpRegGetDword) pfnHelpRegGetDword = nullptr;
    decltype(&HelpRegGetSz) pfnHelpRegGetSz = nullptr;
    decltype(&HelpRegSet) pfnHelpRegSet = nullptr;
    decltype(&HelpRegRecursiveDelete) pfnHelpRegRecursiveDelete = nullptr;

    // Uses EXPECT rather than ASSERT, so a missing library or export is reported and the test body
    // still runs; later calls then go through whatever pointers were resolved.
    COrvReg1()
    {
        std::string strFolder;
        EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
        // The library name is appended directly to the folder string, so OrvProgramFolder must
        // return the folder with its trailing separator.
        hModule = LoadLibrary((strFolder + "OrvReg1.so").c_str());
        EXPECT_NE(hModule, nullptr);
        Resolve(pfnUtilRegCloseKey, "UtilRegCloseKey");
        Resolve(pfnUtilRegCreateKeyEx, "UtilRegCreateKeyEx");
        Resolve(pfnUtilRegDiagKey, "UtilRegDiagKey");
        Resolve(pfnUtilRegEnumKeyEx, "UtilRegEnumKeyEx");
        Resolve(pfnUtilRegEnumValue, "UtilRegEnumValue");
        Resolve(pfnUtilRegOpenKeyEx, "UtilRegOpenKeyEx");
        Resolve(pfnUtilRegQueryInfoKey, "UtilRegQueryInfoKey");
        Resolve(pfnUtilRegQueryValueEx, "UtilRegQueryValueEx");
        Resolve(pfnUtilRegSetValueEx, "UtilRegSetValueEx");
        Resolve(pfnHelpRegGetDword, "HelpRegGetDword");
        Resolve(pfnHelpRegGetSz, "HelpRegGetSz");
        Resolve(pfnHelpRegSet, "HelpRegSet");
        Resolve(pfnHelpRegRecursiveDelete, "HelpRegRecursiveDelete");
    }
    // Frees the library when the object goes out of scope, which is the end of each InChild lambda
    // in the tests below.
    ~COrvReg1()
    {
        if (hModule != nullptr)
            FreeLibrary(hModule);
    }
    // Copying is deleted so that two objects can never free the same handle.
    COrvReg1(const COrvReg1&) = delete;
    COrvReg1& operator=(const COrvReg1&) = delete;

private:
    // Casts the untyped export address to the exact pointer type of the field passed in; the
    // export name is streamed into the failure message so a missing symbol names itself.
    template <typename PFN>
    void Resolve(PFN& out_pfn, const char* pszName)
    {
        out_pfn = reinterpret_cast<PFN>(GetProcAddress(hModule, pszName));
        EXPECT_NE(out_pfn, nullptr) << pszName;
    }
};

// Fixtures are written with the registry calls themselves, not with the helpers under test.
void WriteValue(const char* pszSubKey, const char* pszName, DWORD dwType, const void* pData, DWORD cbData)
{
    // Fixtures go straight to the Win32 registry calls, so a fault in the helpers under test
    // cannot shape the data they are then tested against.
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    // RegCreateKeyEx opens an existing key or creates it together with any missing parents, so a
    // deep path can be written in one call; on failure the ASSERT returns from this function
    // before the handle is used.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, pszSubKey, 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, &dwDisposition),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(hKey, pszName, 0, dwType, static_cast<const BYTE*>(pData), cbData), ERROR_SUCCESS);
    RegCloseKey(hKey);
}

// Stores exactly four bytes of type REG_DWORD.
void WriteDword(const char* pszSubKey, const char* pszName, DWORD dwValue)
{
    WriteValue(pszSubKey, pszName, REG_DWORD, &dwValue, sizeof dwValue);
}

// The byte count is str.size(), so the stored value ends with a terminator only when the string
// holds one: std::string("ab\0", 3) stores 3 bytes, "bare" stores 4 with none. A type can be
// passed to store text bytes under a non-string type.
void WriteText(const char* pszSubKey, const char* pszName, const std::string& str, DWORD dwType = REG_SZ)
{
    WriteValue(pszSubKey, pszName, dwType, str.data(), static_cast<DWORD>(str.size()));
}

// Opens for reading only to see whether the key exists, closing the handle on success only, since
// no handle is returned on failure.
bool KeyExists(const std::string& strSubKey)
{
    HKEY hKey = nullptr;
    const LONG lResult = RegOpenKeyEx(HKEY_LOCAL_MACHINE, strSubKey.c_str(), 0, KEY_READ, &hKey);
    if (lResult == ERROR_SUCCESS)
        RegCloseKey(hKey);
    return lResult == ERROR_SUCCESS;
}

} // namespace

// Fixture over CLogTest, whose log lines the cases compare both as whole lines (through LogHas)
// and as bare message texts.
class RegHelpers : public CLogTest {
protected:

    // The texts of the log lines written so far.
    std::vector<std::string> Texts() const
    {
        // Each line is cut just past its first "  : " separator, dropping the level and module
        // columns so a case can compare message texts in order with ==.
        std::vector<std::string> astrTexts;
        for (const std::string& strLine : LogLines())
            astrTexts.push_back(strLine.substr(strLine.find("  : ") + 4));
        return astrTexts;
    }
};

TEST_F(RegHelpers, GetDwordKeepsThePresetUnlessTheValueIsThere)
{
    // Values of several types and sizes, all under KEY, so that HelpRegGetDword's type check and
    // its size check are each hit on their own.
    WriteDword(KEY, "Number", 1234);
    WriteText(KEY, "Short", std::string("ab\0", 3));
    WriteText(KEY, "Long", std::string("a text far longer than a DWORD\0", 31));
    // Two bytes stored as REG_DWORD: the type is right but the size is not, which isolates the
    // size check.
    WriteText(KEY, "Half", std::string("\x34\x12", 2), REG_DWORD);
    WriteText(KEY, "Double", std::string("\x34\x12\0\0\x01\0\0\0", 8), REG_DWORD);
    // One row per call: the subkey and value to read, the log flag, the expected HRESULT, the
    // expected DWORD afterwards and the exact log texts in order.
    struct Case { const char* pszName; const char* pszSubKey; const char* pszValue; BOOL bLog; HRESULT hr;
                  DWORD dwAfter; std::vector<std::string> astrLog; };
    const Case aCases[] = {
        {"a DWORD is read", KEY, "Number", TRUE, S_OK, 1234, {}},
        {"a missing value read quietly leaves the preset and logs nothing", KEY, "Missing", FALSE,
         ORVERR1_HR_API_FAILED, 77, {}},
        {"a missing key read quietly", "SOFTWARE\\Orvane\\Nope", "Number", FALSE, ORVERR1_HR_API_FAILED, 77, {}},
        {"a missing value read with the flag", KEY, "Missing", TRUE, ORVERR1_HR_API_FAILED, 77,
         {"UtilReg --UtilRegQueryValueEx - RegQueryValueEx Failed = 2",
          "HelpReg --HelpRegGetDword - UtilRegQueryValueEx HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Test\\Missing "
          "Failed = 80041000h"}},
        {"a missing key read with the flag", "SOFTWARE\\Orvane\\Nope", "Number", TRUE, ORVERR1_HR_API_FAILED, 77,
         {"UtilReg --UtilRegOpenKeyEx - RegOpenKeyEx Failed = 2",
          "HelpReg --HelpRegGetDword - UtilRegOpenKeyEx HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Nope "
          "Failed = 80041000h"}},
        {"a short string sets 0 and is logged even when quiet", KEY, "Short", FALSE, ORVERR1_HR_FAILED, 0,
         {"HelpReg --HelpRegGetDword - Query HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Test\\Short Returned "
          "Unexpected Type = 1"}},
        {"a string longer than a DWORD is told by its type too", KEY, "Long", FALSE, ORVERR1_HR_FAILED, 0,
         {"HelpReg --HelpRegGetDword - Query HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Test\\Long Returned "
          "Unexpected Type = 1"}},
        {"a DWORD of 2 bytes is not taken for a number", KEY, "Half", FALSE, ORVERR1_HR_FAILED, 0,
         {"HelpReg --HelpRegGetDword - Query HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Test\\Half Returned "
          "Unexpected Size = 2"}},
        {"nor one of 8 bytes", KEY, "Double", FALSE, ORVERR1_HR_FAILED, 0,
         {"HelpReg --HelpRegGetDword - Query HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Test\\Double Returned "
          "Unexpected Size = 8"}},
    };
    // Each case runs in its own InChild call with an emptied log and a freshly loaded library, so
    // log lines from one case never reach the next.
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        InChild([&] {
            SetUpEmptyLog();
            COrvReg1 reg;
            // Preset to 77 so a read that leaves the value untouched can be told from one that
            // sets 0 (type or size mismatch) or the stored number (1234).
            DWORD dwValue = 77;
            EXPECT_EQ(reg.pfnHelpRegGetDword(HKEY_LOCAL_MACHINE, c.pszSubKey, c.pszValue, &dwValue, c.bLog), c.hr);
            EXPECT_EQ(dwValue, c.dwAfter);
            EXPECT_EQ(Texts(), c.astrLog);
            for (const std::string& strText : c.astrLog) {
                // Texts containing "Unexpected" are expected at the Dev level and every other text
                // at the Api level; the "Failed = 2" lines come from the wrapped call and the
                // second line of each pair from HelpRegGetDword.
                const char* pszLevel = strText.find("Unexpected") != std::string::npos ? ERROR_DEV : ERROR_API;
                EXPECT_TRUE(LogHas(pszLevel, MODULE, strText)) << strText;
            }
        });
    }
}

TEST_F(RegHelpers, GetSzReturnsATerminatedTextOrKeepsThePreset)
{
    // Terminated, non-ASCII, unterminated, empty and wrongly typed values, each written through
    // WriteText or WriteDword.
    WriteText(KEY, "Text", std::string("hello\0", 6));
    WriteText(KEY, "Accented", std::string("caf\xC3\xA9\0", 6));
    WriteText(KEY, "Bare", "bare");   // stored without a terminator
    WriteText(KEY, "Empty", "");
    WriteText(KEY, "Expand", std::string("%TEMP%\0", 7), REG_EXPAND_SZ);
    WriteDword(KEY, "Number", 5);
    // cbBuffer is the size passed in and is also the buffer length; cbAfter is the size expected
    // back, which counts the terminator.
    struct Case { const char* pszName; const char* pszValue; DWORD cbBuffer; HRESULT hr; std::string strAfter;
                  DWORD cbAfter; };
    const Case aCases[] = {
        {"a text with room to spare", "Text", 16, S_OK, "hello", 6},
        {"a text that exactly fits", "Text", 6, S_OK, "hello", 6},
        {"one byte short keeps the preset", "Text", 5, ORVERR1_HR_API_FAILED, "dflt", 5},
        {"non-ASCII text, sized in bytes", "Accented", 6, S_OK, "caf\xC3\xA9", 6},
        {"a text stored without terminator gets one", "Bare", 5, S_OK, "bare", 5},
        {"and fails when the terminator does not fit", "Bare", 4, ORVERR1_HR_API_FAILED, "dfl", 4},
        {"an empty value is an empty text", "Empty", 8, S_OK, "", 1},
        {"an expandable string is another type: emptied", "Expand", 16, ORVERR1_HR_FAILED, "", 16},
        {"a DWORD is another type: emptied", "Number", 16, ORVERR1_HR_FAILED, "", 16},
        {"a missing value keeps the preset", "Missing", 16, ORVERR1_HR_API_FAILED, "dflt", 16},
    };
    // For a 5-byte buffer "one byte short" fails and keeps "dflt" with the size left at 5, while
    // "Bare" (4 stored bytes) succeeds with 5 because a terminator is added.
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        InChild([&] {
            SetUpEmptyLog();
            COrvReg1 reg;
            // Bytes past the preset are filled with 'x', so a returned text that lacks its
            // terminator would run into them and fail the comparison.
            std::vector<char> vchBuffer(c.cbBuffer, 'x');
            // The preset is cut to fit with its terminator: a buffer of 4 gets "dfl" plus
            // terminator (4 bytes), a buffer of 5 or more gets "dflt" plus terminator (5 bytes).
            const std::string strPreset = std::string("dflt").substr(0, c.cbBuffer - 1);
            std::copy(strPreset.c_str(), strPreset.c_str() + strPreset.size() + 1, vchBuffer.begin());
            DWORD cbValue = c.cbBuffer;
            EXPECT_EQ(reg.pfnHelpRegGetSz(HKEY_LOCAL_MACHINE, KEY, c.pszValue, vchBuffer.data(), &cbValue, FALSE),
                      c.hr);
            EXPECT_EQ(std::string(vchBuffer.data()), c.strAfter);
            EXPECT_EQ(cbValue, c.cbAfter);
            // A missing value or a text too large for the buffer must log nothing when the flag is
            // FALSE; the type-mismatch cases are not checked here.
            if (c.hr == ORVERR1_HR_API_FAILED) {
                EXPECT_TRUE(LogLines().empty()) << "quiet";
            }
        });
    }
}

TEST_F(RegHelpers, SetCreatesTheKeyOnlyWhenAsked)
{
    const char* const pszDeep = "SOFTWARE\\Orvane\\Test\\One\\Two\\Three";
    InChild([&] {
        SetUpEmptyLog();
        COrvReg1 reg;
        // Read back later through HelpRegGetDword, so the four bytes must round-trip unchanged.
        const DWORD dwValue = 0x01020304;
        const BYTE* const pbyValue = reinterpret_cast<const BYTE*>(&dwValue);

        // Without create the missing key is the open's failure, logged with the flag.
        EXPECT_EQ(reg.pfnHelpRegSet(HKEY_LOCAL_MACHINE, pszDeep, "Value", pbyValue, sizeof dwValue, REG_DWORD, FALSE,
                                    "", TRUE),
                  ORVERR1_HR_API_FAILED);
        // The failed call without create must leave no key behind, not even a parent.
        EXPECT_FALSE(KeyExists(pszDeep));
        EXPECT_TRUE(LogHas(ERROR_API, MODULE,
                           "HelpReg --HelpRegSet - UtilRegOpenKeyEx HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Test\\One"
                           "\\Two\\Three Failed = 80041000h"));
        // Line count after the first call, so the second call can be shown to add no line.
        const size_t nLinesBefore = LogLines().size();

        // With create the key and its parents appear; the failed open before it stays quiet.
        EXPECT_EQ(reg.pfnHelpRegSet(HKEY_LOCAL_MACHINE, pszDeep, "Value", pbyValue, sizeof dwValue, REG_DWORD, TRUE,
                                    "", TRUE),
                  S_OK);
        // With create set, the open fails inside HelpRegSet before the key is created; that
        // failure must stay out of the log even though the flag is TRUE.
        EXPECT_EQ(LogLines().size(), nLinesBefore);
        DWORD dwRead = 0;
        EXPECT_EQ(reg.pfnHelpRegGetDword(HKEY_LOCAL_MACHINE, pszDeep, "Value", &dwRead, TRUE), S_OK);
        EXPECT_EQ(dwRead, dwValue);

        // An existing key is written without create; a string keeps the bytes given.
        const char szText[] = "Vellora";
        EXPECT_EQ(reg.pfnHelpRegSet(HKEY_LOCAL_MACHINE, pszDeep, "Text", reinterpret_cast<const BYTE*>(szText),
                                    sizeof szText, REG_SZ, FALSE, "", TRUE),
                  S_OK);
        char szRead[16] = {};
        DWORD cbRead = sizeof szRead;
        EXPECT_EQ(reg.pfnHelpRegGetSz(HKEY_LOCAL_MACHINE, pszDeep, "Text", szRead, &cbRead, TRUE), S_OK);
        EXPECT_STREQ(szRead, szText);
        EXPECT_EQ(cbRead, sizeof szText);

        // No data: the value write is refused and logged.
        EXPECT_EQ(reg.pfnHelpRegSet(HKEY_LOCAL_MACHINE, pszDeep, "Text", nullptr, 0, REG_SZ, FALSE, "", TRUE),
                  E_INVALIDARG);
        // Two lines are expected: the Dev refusal from UtilRegSetValueEx and an Api line from
        // HelpRegSet naming the value's full path with 80070057h, the value of E_INVALIDARG.
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "UtilReg --UtilRegSetValueEx - Invalid Input Parameter(s)"));
        EXPECT_TRUE(LogHas(ERROR_API, MODULE,
                           "HelpReg --UtilRegSetValueEx - UtilRegOpenKeyEx HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\"
                           "Test\\One\\Two\\Three\\Text Failed = 80070057h"));
    });
}

TEST_F(RegHelpers, RecursiveDeleteRemovesATreeAndRefusesTheRoot)
{
    // The deepest key is written first; RegCreateKeyEx creates Tree, A and B with it, and the
    // later writes only add values to keys that exist by then.
    WriteDword("SOFTWARE\\Orvane\\Test\\Tree\\A\\B\\C", "Deep", 3);
    WriteDword("SOFTWARE\\Orvane\\Test\\Tree\\A\\B", "Middle", 2);
    WriteDword("SOFTWARE\\Orvane\\Test\\Tree\\A2", "Side", 1);
    WriteDword("SOFTWARE\\Orvane\\Test\\Tree", "Top", 0);
    // A sibling outside the tree, checked after each call to show that nothing beyond the named
    // key is removed.
    WriteDword("SOFTWARE\\Orvane\\Test\\Sibling", "Kept", 1);
    InChild([&] {
        SetUpEmptyLog();
        COrvReg1 reg;
        EXPECT_EQ(reg.pfnHelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Test\\Tree", TRUE), S_OK);
        EXPECT_FALSE(KeyExists("SOFTWARE\\Orvane\\Test\\Tree"));
        EXPECT_TRUE(KeyExists("SOFTWARE\\Orvane\\Test\\Sibling"));
        // A successful delete logs nothing even with the flag set.
        EXPECT_TRUE(LogLines().empty());

        // A missing key is the open's failure and nothing else goes.
        EXPECT_EQ(reg.pfnHelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Test\\Tree", FALSE),
                  ORVERR1_HR_API_FAILED);
        EXPECT_TRUE(KeyExists("SOFTWARE\\Orvane\\Test\\Sibling"));

        // An empty or missing subkey would name the hive itself: refused, the hive intact.
        for (const char* pszSubKey : {"", static_cast<const char*>(nullptr)}) {
            EXPECT_EQ(reg.pfnHelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, pszSubKey, FALSE), E_INVALIDARG);
        }
        EXPECT_TRUE(KeyExists("SOFTWARE\\Orvane\\Test\\Sibling"));
        // The refusal is logged at the Dev level although both calls pass FALSE.
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "HelpReg --HelpRegRecursiveDelete - Invalid in_pszSubKey"));
    });
}

TEST_F(RegHelpers, WrappersCheckTheirArgumentsAndMapResults)
{
    WriteDword(KEY, "One", 1);
    WriteDword(KEY, "LongerName", 2);
    WriteDword("SOFTWARE\\Orvane\\Test\\Sub", "X", 0);
    InChild([&] {
        SetUpEmptyLog();
        COrvReg1 reg;
        HKEY hKey = nullptr;
        // ASSERT inside the lambda returns from the lambda, so no later call runs on a key that
        // was never opened.
        ASSERT_EQ(reg.pfnUtilRegOpenKeyEx(HKEY_LOCAL_MACHINE, KEY, 0, KEY_READ, &hKey, TRUE), S_OK);

        // The end of an enumeration is no failure to log.
        char szName[64];
        // cchName is in and out: the size of szName on entry and the name's length on return, so
        // it is reset before each call.
        DWORD cchName = sizeof szName;
        FILETIME ftLastWrite{};
        EXPECT_EQ(reg.pfnUtilRegEnumKeyEx(hKey, 0, szName, &cchName, nullptr, nullptr, nullptr, &ftLastWrite, TRUE),
                  S_OK);
        EXPECT_STREQ(szName, "Sub");
        cchName = sizeof szName;
        EXPECT_EQ(reg.pfnUtilRegEnumKeyEx(hKey, 1, szName, &cchName, nullptr, nullptr, nullptr, &ftLastWrite, TRUE),
                  static_cast<HRESULT>(0x80070103));
        cchName = sizeof szName;
        // KEY holds two values, "One" and "LongerName", so index 2 is past the end.
        EXPECT_EQ(reg.pfnUtilRegEnumValue(hKey, 2, szName, &cchName, nullptr, nullptr, nullptr, nullptr, TRUE),
                  static_cast<HRESULT>(0x80070103));
        EXPECT_TRUE(LogLines().empty());

        // A name buffer too short: the Win32 error in the wrapper's own text.
        cchName = 4;
        EXPECT_EQ(reg.pfnUtilRegEnumValue(hKey, 1, szName, &cchName, nullptr, nullptr, nullptr, nullptr, TRUE),
                  ORVERR1_HR_API_FAILED);
        EXPECT_TRUE(LogHas(ERROR_API, MODULE, "UtilReg --UtilRegEnumValue - RegEnumValue Failed 234"));

        DWORD nSubKeys = 0, nValues = 0, cchMaxValueName = 0;
        EXPECT_EQ(reg.pfnUtilRegQueryInfoKey(hKey, nullptr, nullptr, nullptr, &nSubKeys, nullptr, nullptr, &nValues,
                                             &cchMaxValueName, nullptr, nullptr, nullptr, TRUE),
                  S_OK);
        EXPECT_EQ(nSubKeys, 1u);
        EXPECT_EQ(nValues, 2u);
        // 10 is the length of "LongerName", the longer of the two value names, counted without a
        // terminator.
        EXPECT_EQ(cchMaxValueName, 10u);

        DWORD dwType = 0, dwValue = 0, cbValue = sizeof dwValue;
        EXPECT_EQ(reg.pfnUtilRegQueryValueEx(hKey, "One", nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue),
                                             &cbValue, TRUE),
                  S_OK);
        EXPECT_EQ(dwValue, 1u);
        EXPECT_EQ(reg.pfnUtilRegCloseKey(hKey, TRUE), S_OK);

        HKEY hNew = nullptr;
        DWORD dwDisposition = 0;
        // Class "" is passed because a null class is refused (see the next test);
        // REG_CREATED_NEW_KEY is expected, so this key must not exist before the test.
        EXPECT_EQ(reg.pfnUtilRegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Orvane\\New", 0, "", REG_OPTION_NON_VOLATILE,
                                            KEY_WRITE, nullptr, &hNew, &dwDisposition, TRUE),
                  S_OK);
        EXPECT_EQ(dwDisposition, REG_CREATED_NEW_KEY);
        EXPECT_EQ(reg.pfnUtilRegSetValueEx(hNew, "V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue),
                                           sizeof dwValue, TRUE),
                  S_OK);
        EXPECT_EQ(reg.pfnUtilRegCloseKey(hNew, TRUE), S_OK);
        // Of all the calls in this test only the short name buffer logs.
        EXPECT_TRUE(LogLines().size() == 1) << "only the short name buffer";
    });
}

TEST_F(RegHelpers, WrappersRefuseMissingArguments)
{
    // Each call takes the library as its argument because the library is loaded inside InChild,
    // after the rows are built.
    struct Case { const char* pszName; std::function<HRESULT(const COrvReg1&)> fnCall; const char* pszText; };
    // Locals shared by reference among the lambdas; they are declared in the test body so they
    // outlive every row.
    HKEY hKey = nullptr;
    DWORD dw = 0;
    char sz[8];
    FILETIME ft{};
    const Case aCases[] = {
        {"close without key", [](const COrvReg1& r) { return r.pfnUtilRegCloseKey(nullptr, TRUE); },
         "UtilReg --UtilRegCloseKey - Invalid in_hKey"},
        {"create without class",
         [&](const COrvReg1& r) {
             return r.pfnUtilRegCreateKeyEx(HKEY_LOCAL_MACHINE, "K", 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, &dw,
                                            FALSE);
         },
         "UtilReg --UtilRegCreateKeyEx - Invalid Input Parameter(s)"},
        {"create with reserved",
         [&](const COrvReg1& r) {
             return r.pfnUtilRegCreateKeyEx(HKEY_LOCAL_MACHINE, "K", 1, "", 0, KEY_WRITE, nullptr, &hKey, &dw, FALSE);
         },
         "UtilReg --UtilRegCreateKeyEx - Invalid Input Parameter(s)"},
        {"open with options",
         [&](const COrvReg1& r) { return r.pfnUtilRegOpenKeyEx(HKEY_LOCAL_MACHINE, "K", 1, KEY_READ, &hKey, FALSE); },
         "UtilReg --UtilRegOpenKeyEx - Invalid Input Parameter(s)"},
        {"open without out key",
         [](const COrvReg1& r) { return r.pfnUtilRegOpenKeyEx(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, nullptr, FALSE); },
         "UtilReg --UtilRegOpenKeyEx - Invalid Input Parameter(s)"},
        {"query data without size",
         [&](const COrvReg1& r) {
             return r.pfnUtilRegQueryValueEx(HKEY_LOCAL_MACHINE, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(sz),
                                             nullptr, FALSE);
         },
         "UtilReg --UtilRegQueryValueEx - Invalid Input Parameter(s)"},
        {"enumerate keys without time",
         [&](const COrvReg1& r) {
             // dw is shared with other rows and changed by calls, so it is set to the buffer size
             // again before this one.
             dw = sizeof sz;
             return r.pfnUtilRegEnumKeyEx(HKEY_LOCAL_MACHINE, 0, sz, &dw, nullptr, nullptr, nullptr, nullptr, FALSE);
         },
         "UtilReg --UtilRegEnumKeyEx - Invalid Input Parameter(s)"},
        {"enumerate keys with reserved",
         [&](const COrvReg1& r) {
             dw = sizeof sz;
             // Passing &dw in the reserved position is what makes this row a refusal; the time
             // pointer is given this time.
             return r.pfnUtilRegEnumKeyEx(HKEY_LOCAL_MACHINE, 0, sz, &dw, &dw, nullptr, nullptr, &ft, FALSE);
         },
         "UtilReg --UtilRegEnumKeyEx - Invalid Input Parameter(s)"},
        {"enumerate values without name size",
         [&](const COrvReg1& r) {
             return r.pfnUtilRegEnumValue(HKEY_LOCAL_MACHINE, 0, sz, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          FALSE);
         },
         "UtilReg --UtilRegEnumValue - Invalid Input Parameter(s)"},
        {"info of a class without size",
         [&](const COrvReg1& r) {
             return r.pfnUtilRegQueryInfoKey(HKEY_LOCAL_MACHINE, sz, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, FALSE);
         },
         "UtilReg --UtilRegQueryInfoKey - Invalid Input Parameter(s)"},
        {"set without data",
         [](const COrvReg1& r) { return r.pfnUtilRegSetValueEx(HKEY_LOCAL_MACHINE, "V", 0, REG_SZ, nullptr, 0, FALSE); },
         "UtilReg --UtilRegSetValueEx - Invalid Input Parameter(s)"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        InChild([&] {
            SetUpEmptyLog();
            COrvReg1 reg;
            EXPECT_EQ(c.fnCall(reg), E_INVALIDARG);
            // Every row passes FALSE, yet the Dev refusal is still expected in the log.
            EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, c.pszText)) << "logged whatever the flag";
        });
    }
}

TEST_F(RegHelpers, DiagKeyNamesThePredefinedRoots)
{
    InChild([&] {
        SetUpEmptyLog();
        COrvReg1 reg;
        struct Case { HKEY hKey; const char* pszName; };
        // The four named roots map to their names; HKEY_PERFORMANCE_DATA stands for a valid handle
        // without a name and gives "UNKNOWN".
        const Case aCases[] = {
            {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},   {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
            {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"}, {HKEY_USERS, "HKEY_USERS"},
            {HKEY_PERFORMANCE_DATA, "UNKNOWN"},
        };
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pszName);
            EXPECT_STREQ(reg.pfnUtilRegDiagKey(c.hKey), c.pszName);
        }
        // A null handle gives a null result and a Dev log line rather than a name.
        EXPECT_EQ(reg.pfnUtilRegDiagKey(nullptr), nullptr);
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "UtilReg --UtilRegDiagKey - Invalid Input Parameter(s)"));
    });
}
