/*
 * Table-driven tests of the helpers that write a module's file name, a path's folder or file
 * title, or a file in the deliverables' folder into a buffer given by the caller. The size goes in
 * and comes back through a pointer. The cases put the buffer exactly at what is needed and one
 * below it, then check the result, the text and the size left. Cases that check the log run in a
 * child process from an empty log.
 */
#include "common/HelpGetName.h"

#include <orv/platform/Folders.h>

#include "LogTestSupport.h"
#include "common/HelpGetSystemDir1.h"
#include "common/LastHr.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* MODULE = "COMMONTESTS ";
constexpr const char* ERROR_DEV = "Error    Dev    ";

std::string BinFolder()
{
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    return strFolder;
}

} // namespace

class HelpGetName : public CLogTest {};

TEST_F(HelpGetName, ModuleFileNameForcesTheExtensionWhenItFits)
{
    // Copies of a small module under names whose extension matches or not.
    for (const char* pszName : {"X.EXE", "X.dll"})
        std::filesystem::copy_file(BinFolder() + "OrvTstA.so", Root() + pszName);
    const std::string strExe = Root() + "X.EXE";
    const std::string strDll = Root() + "X.dll";
    struct Case { const char* pszName; std::string strModule; DWORD cbBuffer; const char* pszExtension; HRESULT hr;
                  std::string strResult; };
    const Case aCases[] = {
        {"X.EXE with .exe: nothing appended", strExe, 260, ".exe", S_OK, strExe},
        {"X.dll with .exe: appended", strDll, 260, ".exe", S_OK, strDll + ".exe"},
        {"no extension asked", strDll, 260, nullptr, S_OK, strDll},
        {"the longer name exactly fits", strDll, static_cast<DWORD>(strDll.size() + 5), ".exe", S_OK,
         strDll + ".exe"},
        {"one short for the longer name", strDll, static_cast<DWORD>(strDll.size() + 4), ".exe", E_INVALIDARG, ""},
        {"no room for the name itself", strDll, static_cast<DWORD>(strDll.size()), nullptr, ORVERR1_HR_API_FAILED,
         ""},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        InChild([&] {
            SetUpEmptyLog();
            // Each case loads its module in a child process, so no mapping carries over to the
            // next case.
            const HMODULE hModule = LoadLibrary(c.strModule.c_str());
            ASSERT_NE(hModule, nullptr);
            std::vector<char> vchName(c.cbBuffer);
            DWORD dwSize = c.cbBuffer;
            EXPECT_EQ(HelpGetNameModuleFileName(hModule, vchName.data(), &dwSize, c.pszExtension), c.hr);
            if (SUCCEEDED(c.hr)) {
                EXPECT_EQ(std::string(vchName.data()), c.strResult);
                // On success the size comes back as the length without the terminator.
                EXPECT_EQ(dwSize, c.strResult.size());
            } else {
                // On failure the size is left as it was passed.
                EXPECT_EQ(dwSize, c.cbBuffer);
            }
            if (c.hr == E_INVALIDARG) {
                EXPECT_TRUE(LogHas(ERROR_DEV, MODULE,
                                   "HelpGetName--HelpGetNameModuleFileName - Output String Too Small For Adjusted "
                                   "Output - Failed"));
            }
            if (c.hr == ORVERR1_HR_API_FAILED) {
                EXPECT_TRUE(LogHas("Error    Api    ", MODULE,
                                   "HelpGetName--HelpGetNameModuleFileName - Failed = 122"));
            }
            FreeLibrary(hModule);
        });
    }
}

TEST_F(HelpGetName, ModuleFileNameOfNoModuleIsTheProgram)
{
    char szName[MAX_PATH];
    DWORD dwSize = sizeof szName;
    ASSERT_EQ(HelpGetNameModuleFileName(nullptr, szName, &dwSize, ".exe"), S_OK);
    // The program's name already ends in ".exe", so nothing is appended.
    EXPECT_EQ(std::string(szName), BinFolder() + "CommonTests.exe");
    EXPECT_EQ(HelpGetNameModuleFileName(nullptr, nullptr, &dwSize, ".exe"), E_INVALIDARG);
    EXPECT_EQ(HelpGetNameModuleFileName(nullptr, szName, nullptr, ".exe"), E_INVALIDARG);
}

TEST_F(HelpGetName, FilePathIsThePartBeforeTheLastSeparator)
{
    struct Case { const char* pszName; const char* pszPath; WORD wBuffer; HRESULT hr; std::string strFolder;
                  WORD wAfter; };
    const Case aCases[] = {
        {"a file in a folder", "/opt/orvane/OrvIOB1", 32, S_OK, "/opt/orvane", 11},
        {"exactly fits", "/opt/orvane/OrvIOB1", 12, S_OK, "/opt/orvane", 11},
        {"one short", "/opt/orvane/OrvIOB1", 11, E_INVALIDARG, "kept", 11},
        {"no separator: empty folder", "OrvIOB1", 32, S_OK, "", 0},
        {"no separator and a one-byte buffer", "OrvIOB1", 1, S_OK, "", 0},
        {"a file in the root", "/OrvIOB1", 32, S_OK, "", 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        char szFolder[32] = "kept";
        WORD wBuf = c.wBuffer;
        EXPECT_EQ(HelpGetNameFilePath(c.pszPath, szFolder, &wBuf), c.hr);
        EXPECT_EQ(std::string(szFolder), c.strFolder);
        EXPECT_EQ(wBuf, c.wAfter);
    }
    WORD wBuf = 32;
    char szFolder[32];
    EXPECT_EQ(HelpGetNameFilePath("/a/b", nullptr, &wBuf), E_INVALIDARG);
    EXPECT_EQ(HelpGetNameFilePath("/a/b", szFolder, nullptr), E_INVALIDARG);
}

TEST_F(HelpGetName, FileTitleForcesTheExtension)
{
    struct Case { const char* pszName; const char* pszPath; WORD wBuffer; const char* pszExtension; HRESULT hr;
                  std::string strTitle; };
    const Case aCases[] = {
        {"B.vpi with .vpi", "/plugins/B.vpi", 32, ".vpi", S_OK, "B.vpi"},
        {"B.VPI with .vpi: case does not matter", "/plugins/B.VPI", 32, ".vpi", S_OK, "B.VPI"},
        {"a title without it gets it", "/plugins/B", 32, ".vpi", S_OK, "B.vpi"},
        {"no extension asked", "/plugins/B", 32, nullptr, S_OK, "B"},
        {"the longer title exactly fits", "/plugins/B", 6, ".vpi", S_OK, "B.vpi"},
        {"no room for the extension", "/plugins/B", 5, ".vpi", E_INVALIDARG, "B"},
        {"no room for the title", "/plugins/Long.vpi", 8, ".vpi", E_INVALIDARG, "kept"},
        {"a path that names no file", "/plugins/", 32, ".vpi", ORVERR1_HR_API_FAILED, "kept"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        InChild([&] {
            SetUpEmptyLog();
            char szTitle[32] = "kept";
            WORD wBuf = c.wBuffer;
            EXPECT_EQ(HelpGetNameFileTitle(c.pszPath, szTitle, &wBuf, c.pszExtension), c.hr);
            EXPECT_EQ(std::string(szTitle), c.strTitle);
            if (SUCCEEDED(c.hr)) {
                EXPECT_EQ(wBuf, c.strTitle.size());
            }
            if (c.hr == E_INVALIDARG) {
                EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "HelpGetName--HelpGetNameFileTitle - String Too Small - Failed"));
            }
        });
    }
}

TEST_F(HelpGetName, SystemDirAppendsTheFileToTheFolderOfTheDeliverables)
{
    const std::string strExpected = BinFolder() + "OrvReg1.so";
    const int cchExpected = static_cast<int>(strExpected.size());
    struct Case { const char* pszName; int iSize; bool bBuffer; bool bResult; std::string strText; int iAfter;
                  const char* pszLog; };
    const Case aCases[] = {
        {"size 0 asks the length", 0, true, false, "kept", cchExpected, nullptr},
        {"room to spare", 512, true, true, strExpected, cchExpected, nullptr},
        {"exactly fits", cchExpected + 1, true, true, strExpected, cchExpected, nullptr},
        {"no room for the terminator", cchExpected, true, false, "kept", cchExpected,
         "HelpGetSystemDir1--HelpGetSystemDir - Invalid *inout_piPathAndFile"},
        {"no buffer", 512, false, false, "kept", 512, "HelpGetSystemDir1--HelpGetSystemDir - Invalid out_pPathAndFile"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        InChild([&] {
            SetUpEmptyLog();
            // The real buffer is always 512 bytes; only the size passed tells the helper how much
            // it may use.
            std::vector<char> vch(512);
            std::strcpy(vch.data(), "kept");
            int iSize = c.iSize;
            char* const pszResult = HelpGetSystemDir(c.bBuffer ? vch.data() : nullptr, &iSize, "OrvReg1.so");
            EXPECT_EQ(pszResult, c.bResult ? vch.data() : nullptr);
            EXPECT_EQ(std::string(vch.data()), c.strText);
            EXPECT_EQ(iSize, c.iAfter);
            if (c.pszLog != nullptr) {
                EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, c.pszLog));
            } else {
                EXPECT_TRUE(LogLines().empty());
            }
        });
    }
    char szFolder[512];
    int iSize = sizeof szFolder;
    // With no file name the result is the folder itself, ending in its separator.
    ASSERT_EQ(HelpGetSystemDir(szFolder, &iSize, nullptr), szFolder);
    EXPECT_EQ(std::string(szFolder), BinFolder()) << "no file: the folder and its separator";
    EXPECT_EQ(HelpGetSystemDir(szFolder, nullptr, nullptr), nullptr);
}
