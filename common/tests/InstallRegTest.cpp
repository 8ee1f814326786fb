// The registration of an installation in the user's registry (InstallReg.h), with a stand-in for
// the registration's steps in the installation's folder: a script that counts its runs, waits
// while a hold file is there, and then writes the guide's place and a save folder into the
// scratch root's registry through the real "orv-config" of the build.
#include "common/InstallReg.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Registry.h>

#include "LoggedTest.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr const char* SAVE_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave";
constexpr const char* HOW_DO_I_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKUtil\\HowDoI";
constexpr const char* WAITING = "InstallReg--InstallRegRegister - Waiting For Another Registration";

std::string Quoted(const std::string& str)
{
    return "'" + str + "'";
}

} // namespace

class InstallReg : public CLoggedTest {
protected:
    void SetUp() override
    {
        CLoggedTest::SetUp();
        std::string strBin;
        ASSERT_EQ(OrvProgramFolder(strBin), ERROR_SUCCESS);
        fs::create_directories(Folder());
        fs::create_directories(Root() + "prefix/share/orvane/guide");
        fs::create_directories(Documents());
        std::ofstream(Guide()) << "<html></html>\n";
        WriteSteps("[ \"$1\" = defaults ] || exit 2\n"
                   "echo \"$2\" >> " + Quoted(Count()) + "\n"
                   "while [ -e " + Quoted(Hold()) + " ]; do sleep 0.01; done\n"
                   "export ORV_ROOT=\"$2\"\n" +
                   Quoted(strBin + "orv-config") + " guide " + Quoted(Guide()) + " > /dev/null && " +
                   Quoted(strBin + "orv-config") + " save pdf " + Quoted(Documents()) + " > /dev/null\n");
    }

    // The stand-in for "orv-setup", with this body.
    void WriteSteps(const std::string& strBody) const
    {
        const std::string strSetup = Folder() + "/orv-setup";
        std::ofstream(strSetup) << "#!/bin/sh\n" << strBody;
        ASSERT_EQ(chmod(strSetup.c_str(), 0755), 0);
    }

    std::string Folder() const { return Root() + "prefix/lib/orvane"; }
    std::string Guide() const { return Root() + "prefix/share/orvane/guide/UserGuide.html"; }
    std::string Documents() const { return Root() + "Documents"; }
    std::string Count() const { return Root() + "steps.count"; }
    std::string Hold() const { return Root() + "steps.hold"; }

    // How many times the steps ran.
    int Runs() const
    {
        std::ifstream file(Count());
        int nRuns = 0;
        for (std::string strLine; std::getline(file, strLine);)
            ++nRuns;
        return nRuns;
    }

    // The registry's files as they are on the disk: the same bytes mean that nothing was written.
    std::string RegistryFiles() const
    {
        return OrvReadFile(Root() + "registry.sqlite") + OrvReadFile(Root() + "registry.sqlite-wal");
    }

    void ExpectMark(const std::string& strFolder, const std::string& strVersion) const
    {
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, INSTALLREG_KEY, INSTALLREG_VALUE_FOLDER), strFolder);
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, INSTALLREG_KEY, INSTALLREG_VALUE_VERSION), strVersion);
    }
};

TEST_F(InstallReg, RegistersWhatIsMissingOnceAndASecondStartChangesNothing)
{
    ASSERT_EQ(InstallRegRegister(Folder(), EInstallRegWhen::eStale), S_OK);
    EXPECT_EQ(Runs(), 1);
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "PathToHelp"), Guide());
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "MRUSavePath1"), Documents());
    ExpectMark(Folder(), ORV_PRODUCT_VERSION);
    for (const fs::directory_entry& entry : fs::directory_iterator(Root() + "tmp"))
        EXPECT_NE(entry.path().filename().string().rfind("registration-", 0), 0u) << "left behind: " << entry.path();

    const std::string strBefore = RegistryFiles();
    EXPECT_EQ(InstallRegRegister(Folder(), EInstallRegWhen::eStale), S_FALSE);
    EXPECT_EQ(Runs(), 1);
    EXPECT_TRUE(RegistryFiles() == strBefore) << "the second start wrote into the registry";

    // Without its mark ("orv-setup unregister"), the next start registers again.
    ASSERT_EQ(InstallRegForget(), S_OK);
    EXPECT_FALSE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, INSTALLREG_KEY));
    EXPECT_EQ(InstallRegForget(), S_OK) << "no mark to remove";
    EXPECT_EQ(InstallRegRegister(Folder(), EInstallRegWhen::eStale), S_OK);
    EXPECT_EQ(Runs(), 2);
    ExpectMark(Folder(), ORV_PRODUCT_VERSION);
}

// A newer version registers again ("orv-setup register" whatever the mark says): what the user
// set stays, what the registry lacks is added.
TEST_F(InstallReg, KeepsWhatTheUserSetAndAddsWhatIsMissing)
{
    ASSERT_EQ(InstallRegRegister(Folder(), EInstallRegWhen::eStale), S_OK);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "MRUSavePath1", "/home/someone/Scans");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "SelFilterPlugin", "OrvK2MTF.vpi");
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, SAVE_KEY, 0, KEY_WRITE, &hKey), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValue(hKey, "AutoLaunchExplorer"), ERROR_SUCCESS);
    RegCloseKey(hKey);

    struct Case { const char* pszName; const char* pszVersionBefore; EInstallRegWhen eWhen; };
    const Case aCases[] = {
        {"an older version registered", "0.9.0", EInstallRegWhen::eStale},
        {"this version again, by orv-setup register", ORV_PRODUCT_VERSION, EInstallRegWhen::eAlways},
    };
    int nRuns = 1;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, INSTALLREG_KEY, INSTALLREG_VALUE_VERSION, c.pszVersionBefore);
        EXPECT_EQ(InstallRegRegister(Folder(), c.eWhen), S_OK);
        EXPECT_EQ(Runs(), ++nRuns);
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "MRUSavePath1"), "/home/someone/Scans");
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "SelFilterPlugin"), "OrvK2MTF.vpi");
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, SAVE_KEY, "AutoLaunchExplorer"), 0u);
        ExpectMark(Folder(), ORV_PRODUCT_VERSION);
        ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, SAVE_KEY, 0, KEY_WRITE, &hKey), ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteValue(hKey, "AutoLaunchExplorer"), ERROR_SUCCESS);
        RegCloseKey(hKey);
    }
}

// Registered before from another folder (the home folder's installation, then the system
// package's): the values that named that installation's files name this one's; the user's own
// stay, a folder beside the old one's included.
TEST_F(InstallReg, ValuesThatNamedTheInstallationRegisteredBeforeFollowThisOne)
{
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, INSTALLREG_KEY, INSTALLREG_VALUE_FOLDER, "/opt/old/lib/orvane");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, INSTALLREG_KEY, INSTALLREG_VALUE_VERSION, ORV_PRODUCT_VERSION);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "PathToHelp", "/opt/old/share/orvane/guide/UserGuide.html");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, HOW_DO_I_KEY, "PathToUserGuide", "/opt/old/share/orvane/guide/UserGuide.html");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "MRUSavePath1", "/opt/old/lib/orvane-scans");

    ASSERT_EQ(InstallRegRegister(Folder(), EInstallRegWhen::eStale), S_OK);
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "PathToHelp"), Guide());
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, HOW_DO_I_KEY, "PathToUserGuide"), Guide());
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "MRUSavePath1"), "/opt/old/lib/orvane-scans");
    ExpectMark(Folder(), ORV_PRODUCT_VERSION);
}

// The broker from the autostart and the utility from the menu start at once: the second waits for
// the first one's registration and registers nothing itself.
TEST_F(InstallReg, AStartDuringAnotherStartsRegistrationWaitsAndRegistersNothing)
{
    std::ofstream(Hold()) << "\n";
    HRESULT hrFirst = E_FAIL, hrSecond = E_FAIL;
    std::thread first([&] { hrFirst = InstallRegRegister(Folder(), EInstallRegWhen::eStale); });
    ASSERT_TRUE(OrvEventually([&] { return Runs() == 1; }));
    std::thread second([&] { hrSecond = InstallRegRegister(Folder(), EInstallRegWhen::eStale); });
    const bool bWaiting = OrvEventually([&] { return LogHas(WAITING); });
    fs::remove(Hold());
    first.join();
    second.join();
    ASSERT_TRUE(bWaiting);
    EXPECT_EQ(hrFirst, S_OK);
    EXPECT_EQ(hrSecond, S_FALSE);
    EXPECT_EQ(Runs(), 1);
    ExpectMark(Folder(), ORV_PRODUCT_VERSION);
}

// Steps that fail (an installation half removed, a disk full) add nothing, even what they wrote
// before they failed, and leave the mark as it was: the next start tries again.
TEST_F(InstallReg, FailedStepsAddNothingAndTheNextStartTriesAgain)
{
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, INSTALLREG_KEY, INSTALLREG_VALUE_VERSION, "0.9.0");
    std::string strBin;
    ASSERT_EQ(OrvProgramFolder(strBin), ERROR_SUCCESS);
    WriteSteps("echo \"$2\" >> " + Quoted(Count()) + "\n"
               "ORV_ROOT=\"$2\" " + Quoted(strBin + "orv-config") + " guide " + Quoted(Guide()) + " > /dev/null\n"
               "exit 1\n");
    EXPECT_EQ(InstallRegRegister(Folder(), EInstallRegWhen::eStale), E_FAIL);
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "PathToHelp"), "");
    ExpectMark("", "0.9.0");
    EXPECT_EQ(InstallRegRegister(Folder(), EInstallRegWhen::eStale), E_FAIL);
    EXPECT_EQ(Runs(), 2);
}
