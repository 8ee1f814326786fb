// The broker's start at login, turned off and on again for a user: over the package's entry for
// every user (a user's entry hides it, and goes again), over a user's own installation's entry (the
// line that hides it comes and goes), and without any entry.
#include "common/Autostart.h"

#include <orv/testing/OrvTest.h>
#include <orv/testing/TestEnvironment.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string PACKAGE_ENTRY = "[Desktop Entry]\nType=Application\nName=OV Vellora I/O Broker\n"
                                  "TryExec=/usr/lib/orvane/OrvIOB1\nExec=/usr/lib/orvane/OrvIOB1 /BusServer\n";
const std::string OWN_ENTRY = "[Desktop Entry]\nType=Application\nName=OV Vellora I/O Broker\n"
                              "Exec=\"/home/u/.local/lib/orvane/OrvIOB1\" /BusServer\nCategories=Graphics;Scanning;\n";

// Builds the expected text of a hidden entry by putting Hidden=true straight after the group
// header and keeping the rest. For example, PACKAGE_ENTRY becomes "[Desktop
// Entry]\nHidden=true\nType=Application...". strEntry must start with that header, since exactly
// its length is cut off.
std::string HiddenAfterGroup(const std::string& strEntry)
{
    return "[Desktop Entry]\nHidden=true\n" + strEntry.substr(std::string("[Desktop Entry]\n").size());
}

} // namespace

class AutostartTest : public COrvTest {
protected:
    void SetUp() override
    {
        COrvTest::SetUp();
        // The user's autostart folder lies under the test root.
        m_environment.Set("XDG_CONFIG_HOME", Root() + "config");
        // The system list names a folder that never exists before etc-xdg, so the system entry is
        // only found in the second directory of the list.
        m_environment.Set("XDG_CONFIG_DIRS", Root() + "none:" + Root() + "etc-xdg");
    }

    std::string UserEntry() const { return Root() + "config/autostart/orvane-OrvIOB1.desktop"; }
    std::string SystemEntry() const { return Root() + "etc-xdg/autostart/orvane-OrvIOB1.desktop"; }

    COrvTestEnvironment m_environment;
};

TEST_F(AutostartTest, TurnedOffAndOnForTheUserAlone)
{
    struct Case {
        const char* pszName;
        std::optional<std::string> oSystem, oUser;    // the entries there before
        std::optional<std::string> oUserOff, oUserOn;  // the user's after "off", after "on"
    };
    // First case, the system entry alone: "off" writes a hidden copy for the user, and "on"
    // removes that copy again. Second case, the user's own entry: "off" inserts the hidden line,
    // and "on" restores it exactly.
    const Case aCases[] = {
        {"the package's entry for every user", PACKAGE_ENTRY, std::nullopt, HiddenAfterGroup(PACKAGE_ENTRY),
         std::nullopt},
        {"a user's own installation", std::nullopt, OWN_ENTRY, HiddenAfterGroup(OWN_ENTRY), OWN_ENTRY},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Both folders are emptied so that files from the previous case cannot change this one.
        fs::remove_all(Root() + "config");
        fs::remove_all(Root() + "etc-xdg");
        for (const auto& [oEntry, strPath] : {std::pair(c.oSystem, SystemEntry()), std::pair(c.oUser, UserEntry())}) {
            if (oEntry) {
                fs::create_directories(fs::path(strPath).parent_path());
                OrvWriteFile(strPath, *oEntry);
            }
        }
        const auto fnUserEntry = [&]() -> std::optional<std::string> {
            return fs::exists(UserEntry()) ? std::optional(OrvReadFile(UserEntry())) : std::nullopt;
        };
        // Each case starts with autostart on, from whichever entry it has.
        EXPECT_TRUE(AutostartIsOn());
        EXPECT_EQ(AutostartSet(false), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_FALSE(AutostartIsOn());
        EXPECT_EQ(fnUserEntry(), c.oUserOff);
        // A second "off" must succeed and leave the user's file byte for byte as it was.
        EXPECT_EQ(AutostartSet(false), static_cast<DWORD>(ERROR_SUCCESS)) << "again: as it is";
        EXPECT_EQ(fnUserEntry(), c.oUserOff);
        EXPECT_EQ(AutostartSet(true), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_TRUE(AutostartIsOn());
        EXPECT_EQ(fnUserEntry(), c.oUserOn);
        // Turning it off and on for one user never rewrites the shared system entry.
        if (c.oSystem) {
            EXPECT_EQ(OrvReadFile(SystemEntry()), *c.oSystem) << "the system's entry is every user's";
        }
    }
}

// With no entry in either folder, both directions fail with ERROR_FILE_NOT_FOUND, and the failed
// calls leave no user file behind.
TEST_F(AutostartTest, WithoutAnEntryNothingStartsTheBroker)
{
    EXPECT_FALSE(AutostartIsOn());
    EXPECT_EQ(AutostartSet(false), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(AutostartSet(true), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(fs::exists(UserEntry()));
}
