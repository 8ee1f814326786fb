/*
 * Prepares each Pagis test. SetUp points XDG_DATA_HOME into the test's root, puts a probe named
 * xdg-open first on PATH and writes the action's registered defaults, and TearDown puts
 * XDG_DATA_HOME back. Install wipes the Pagis registry keys in both hives and the Send To entry,
 * then writes only what the given PagisSetup asks for, so several calls in one test do not carry
 * over into each other. The settings helpers read and write the action's own settings key
 * directly.
 */
#include "PagisTestSupport.h"

#include <orv/platform/Module.h>

#include "ActionTestSupport.h"
#include "LoggedTest.h"
#include "actions/pagis/PagisInbox.h"
#include "common/HelpReg.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

constexpr char PAGIS_INBOX_CLASS_KEY[] = "SOFTWARE\\Classes\\CLSID\\{7877c8e1-8b13-11d0-92c2-00aa004b256f}";

} // namespace

void CPagisTest::RegisterDefaults()
{
    // The defaults come from the plug-in's own DllRegisterServer rather than from values written
    // here, so they match what the plug-in registers. The library is freed right after.
    const HMODULE hPlugIn = LoadLibrary((fixtures::ActionProgramFolder() + "OrvPagis.vpi").c_str());
    ASSERT_NE(hPlugIn, nullptr);
    using PFNREGISTER = HRESULT (*)() noexcept;
    const auto pfnRegister = reinterpret_cast<PFNREGISTER>(GetProcAddress(hPlugIn, "DllRegisterServer"));
    ASSERT_NE(pfnRegister, nullptr);
    EXPECT_EQ(pfnRegister(), S_OK);
    FreeLibrary(hPlugIn);
}

void CPagisTest::SetUp()
{
    COrvProbeTest::SetUp();
    LoggedTestSetUpLog();
    const char* pszDataHome = std::getenv("XDG_DATA_HOME");
    // Kept so that TearDown can tell a variable that was unset, which it unsets again, from one it
    // must restore.
    m_strDataHome = pszDataHome != nullptr ? pszDataHome : "\n";
    setenv("XDG_DATA_HOME", (Root() + "data").c_str(), 1);   // the Send To folder lies in the test's root
    std::filesystem::create_directory(Root() + "bin");
    // With bin first on PATH, the action's call to xdg-open reaches the probe, which records its
    // arguments.
    LinkProbe(Root() + "bin/xdg-open");
    PrependPath(Root() + "bin");
    RegisterDefaults();
}

void CPagisTest::TearDown()
{
    if (m_strDataHome == "\n")
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", m_strDataHome.c_str(), 1);
    COrvProbeTest::TearDown();
}

void CPagisTest::Install(const PagisSetup& setup) const
{
    // Both hives are cleared for each of the three keys, so nothing written by an earlier Install
    // remains, whichever vendor key it used.
    for (const char* pszKey : {PAGIS_INBOX_CLASS_KEY, SCANSOFT_KEY, XEROX_KEY}) {
        HelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, pszKey, FALSE);
        HelpRegRecursiveDelete(HKEY_CURRENT_USER, pszKey, FALSE);
    }
    const std::string strSendToEntry = Root() + "data/orvane/SendTo/Pagis";
    std::filesystem::remove_all(strSendToEntry);

    if (setup.bInboxClass)
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, PAGIS_INBOX_CLASS_KEY, "", "Pagis Inbox");
    if (setup.pszVendorKey != nullptr) {
        // The per-user values sit under the vendor key plus the version; with the defaults that is
        // SOFTWARE\\ScanSoft\\Pagis\\3.0.
        const std::string strVersionKey = std::string(setup.pszVendorKey) + '\\' + setup.strVersion;
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, setup.pszVendorKey, "ActiveVersion", setup.strVersion);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, setup.pszVendorKey, "Path",
                       setup.strPath.empty() ? ConverterFolder() : setup.strPath);
        if (!setup.strBuildNumber.empty())
            OrvTestWriteSz(HKEY_CURRENT_USER, strVersionKey, "BuildNumber", setup.strBuildNumber);
        // Only the Location value is written here; the inbox folder itself is made by the tests
        // that need it.
        if (setup.strInbox != "-")
            OrvTestWriteSz(HKEY_CURRENT_USER, strVersionKey + "\\Inbox", "Location",
                           setup.strInbox.empty() ? Inbox() : setup.strInbox);
    }
    if (setup.bSendToEntry)
        std::filesystem::create_directories(strSendToEntry);

    const std::string strConverter = ConverterFolder() + "/VgConvert.exe";
    // Install does not remove the converter link, so it is made only on the first call. A failing
    // symlink ends the test through the ASSERT.
    if (!OrvTestExists(strConverter)) {
        std::filesystem::create_directories(ConverterFolder());
        ASSERT_EQ(symlink((fixtures::ActionProgramFolder() + "VgConvertStandIn").c_str(), strConverter.c_str()), 0);
    }
}

void CPagisTest::SetSetting(const char* pszValue, DWORD dwData)
{
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, pagis::SETTINGS_KEY, pszValue, dwData);
}

void CPagisTest::SetSetting(const char* pszValue, const std::string& strData)
{
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, pagis::SETTINGS_KEY, pszValue, strData);
}

DWORD CPagisTest::CaptureNumber()
{
    return OrvTestReadDword(HKEY_LOCAL_MACHINE, pagis::SETTINGS_KEY, "CaptureNumber");
}

bool CPagisTest::LogHas(const std::string& strText) const
{
    return LoggedTestHas(Root(), strText);
}
