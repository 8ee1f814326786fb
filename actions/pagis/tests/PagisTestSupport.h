// What the Pagis action's tests share: a fixture with a fresh installation whose action settings
// are the registered defaults, a Pagis installed as its installer would leave it (registry
// entries, the Send To entry, the inbox, the converter: the stand-in VgConvertStandIn linked as
// "VgConvert.exe"), and the probe standing in for the desktop's opener (xdg-open).
#pragma once

#include <orv/testing/ProbeTest.h>

#include <string>

constexpr char SCANSOFT_KEY[] = "SOFTWARE\\ScanSoft\\Pagis";
constexpr char XEROX_KEY[] = "SOFTWARE\\Xerox\\Pagis";

// What the installer of Pagis left.
struct PagisSetup {
    const char* pszVendorKey = SCANSOFT_KEY;   // the key holding ActiveVersion and Path; null: none
    std::string strVersion = "3.0";
    bool bInboxClass = true;                    // the class key of Pagis's inbox
    std::string strBuildNumber{};               // empty: none
    bool bSendToEntry = false;                  // Pagis's folder in the user's Send To folder
    std::string strInbox{};                     // Location; empty: the fixture's Inbox(); "-": none
    std::string strPath{};                      // Path; empty: the fixture's ConverterFolder()
};

class CPagisTest : public COrvProbeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The action's settings as its registration writes them.
    static void RegisterDefaults();
    // Replaces whatever Pagis was installed before.
    void Install(const PagisSetup& setup) const;
    // The action's own settings.
    static void SetSetting(const char* pszValue, DWORD dwData);
    static void SetSetting(const char* pszValue, const std::string& strData);
    static DWORD CaptureNumber();

    std::string Inbox() const { return Root() + "Inbox"; }
    std::string ConverterFolder() const { return Root() + "Pagis"; }
    std::string TempFolder() const { return Root() + "tmp"; }
    bool LogHas(const std::string& strText) const;

private:
    std::string m_strDataHome;   // XDG_DATA_HOME before the test; "\n" when it was not set
};
