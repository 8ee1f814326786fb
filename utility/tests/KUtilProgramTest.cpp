// The program OrvKUtil in a process of its own: a second start, and the registry modes with their
// exit codes.
#include "utility/KPCUtilApp.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/Process.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>

#include "KUtilTestSupport.h"
#include "utility/KPCUtilDlgView.h"
#include "utility/KUtilDialogs.h"
#include "utility/KUtilSettings.h"

#include <QWidget>

#include <sys/stat.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace {

// bin/OrvKUtil, beside the test program.
std::string Program()
{
    return BinFolder() + "OrvKUtil";
}

int RunProgram(const std::vector<std::string>& astrArgs)
{
    return RunToEnd(Program(), astrArgs);
}

bool KeyExists(const char* pszKey)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, pszKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    RegCloseKey(hKey);
    return true;
}

} // namespace

class KUtilProgram : public CKUtilTest {};

// The first utility is this process's, minimised behind another window; the second start finds
// it, brings it forward and ends.
TEST_F(KUtilProgram, ASecondStartBringsTheFirstForward)
{
    CKPCUtilApp first;
    ASSERT_EQ(first.FirstInstance(), S_OK);
    CKUtilDialogs dialogs;
    CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
    CKPCUtilDlgView view(dlg);
    view.show();
    QWidget other;
    other.show();
    view.showMinimized();
    other.activateWindow();
    ASSERT_TRUE(OrvUiWaitUntil([&] { return other.isActiveWindow(); }));

    EXPECT_EQ(RunProgram({}), 0);
    EXPECT_TRUE(OrvUiWaitUntil([&] { return !view.isMinimized() && view.isActiveWindow(); }));
    EXPECT_TRUE(view.isVisible());
}

TEST_F(KUtilProgram, RegServerWritesTheDefaultsAndUnregServerRemovesThem)
{
    const std::string strContactingLink = std::string(KUTIL_KEY_CONTACTING_OV) + "\\0";
    ASSERT_EQ(RunProgram({"/RegServer"}), 0);
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, KUTIL_KEY, "PathToHelp"), " ");
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, KUTIL_KEY_INTER_PROC_MESSAGES, "SettingsModifiedMsg"),
              "OVVelloraKUtil-SettingsModifiedMsg");
    EXPECT_TRUE(KeyExists(KUTIL_KEY_CONTACTING_OV));
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, KUTIL_KEY_HOW_DO_I, "PathToUserGuide"), " ");
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, IOB_KEY_TRAY_ICON, "PathToKUtil"), Program());

    // The installer's paths and a link; registering again puts the blanks back.
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, KUTIL_KEY, "PathToHelp", "/usr/share/doc/vellora/utility.html");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, KUTIL_KEY_HOW_DO_I, "PathToUserGuide", "/usr/share/doc/vellora/guide");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strContactingLink, "URL", "https://example.com/");
    ASSERT_EQ(RunProgram({"-REGSERVER"}), 0);
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, KUTIL_KEY, "PathToHelp"), " ");
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, KUTIL_KEY_HOW_DO_I, "PathToUserGuide"), " ");

    ASSERT_EQ(RunProgram({"/UnregServer"}), 0);
    EXPECT_FALSE(KeyExists(KUTIL_KEY));
    EXPECT_FALSE(KeyExists(strContactingLink.c_str())) << "the links go with the rest";
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, IOB_KEY_TRAY_ICON, "PathToKUtil"), Program()) << "the broker's stays";
}

// A registry that cannot be written (the program runs in an installation whose registry file is
// no database): the failure is the exit code's, not a success.
TEST_F(KUtilProgram, RegistrationThatFailsEndsWithANonZeroCode)
{
    const std::string strBroken = Root() + "broken";
    ASSERT_EQ(mkdir(strBroken.c_str(), 0700), 0);
    OrvWriteFile(strBroken + "/registry.sqlite", "not a registry");
    ASSERT_EQ(setenv("ORV_ROOT", strBroken.c_str(), 1), 0);
    EXPECT_EQ(RunProgram({"/RegServer"}), 1);
    EXPECT_EQ(RunProgram({"/UnregServer"}), 1);
    ASSERT_EQ(setenv("ORV_ROOT", Root().substr(0, Root().size() - 1).c_str(), 1), 0);
}
