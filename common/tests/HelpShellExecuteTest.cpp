/*
 * Tests HelpShellExecute and HelpGuideOpen against a probe program. The probe is linked under
 * chosen names; once started, it records its working folder, its own path and its arguments, which
 * AwaitProbeRecord returns. The message boxes shown are read back through OrvUiLastBoxes. The
 * cases check four things: the file name and each parameter reach the program as separate
 * arguments with no shell reading of them; the verb chooses between starting the file itself and
 * handing it to xdg-open found on PATH; each failure code is paired with one exclamation box owned
 * by the given window; and an absent opener is reported with the package to install.
 */
#include "common/HelpShellExecute.h"

#include "common/HelpGuide.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/Window.h>

#include <orv/testing/ProbeTest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A window value used only to check that each box is owned by the window passed in.
constexpr HWND OWNER = 0x2345;

std::string CurrentFolder()
{
    return std::filesystem::current_path().string();
}

} // namespace

class HelpShellExecuteTest : public COrvProbeTest {
protected:
    void SetUp() override
    {
        COrvProbeTest::SetUp();
        // Clears any boxes recorded before, so the emptiness checks see only this test's boxes.
        OrvUiReset();
    }

    // A link to the probe at Root()/strName, in folders created on the way.
    std::string ProbeAt(const std::string& strName) const
    {
        const std::string strPath = Root() + strName;
        // Names such as "Program Files/Orvane/Orv KUtil" include folders, and these must exist
        // before the probe can be linked there.
        std::filesystem::create_directories(std::filesystem::path(strPath).parent_path());
        LinkProbe(strPath);
        return strPath;
    }
};

TEST_F(HelpShellExecuteTest, OpenHandsTheFileAndEachParameterOverAsArgumentsOfTheirOwn)
{
    const std::string strPwned = Root() + "pwned";
    struct Case { const char* pszName; std::string strFile; std::string strParameters;
                  std::vector<std::string> astrArgs; };
    // The parameter string is split at blanks, quotes group words and are removed, and a backslash
    // escapes a quote. For example, -i"x y" a;touch <root>/pwned becomes "-ix y", "a;touch" and
    // the path, with the semicolon kept as text.
    const Case aCases[] = {
        {"no parameters", "OrvKUtil", "", {}},
        {"one switch", "OrvKUtil", "/UserSetup", {"/UserSetup"}},
        {"a folder with blanks", "Program Files/Orvane/Orv KUtil", "/Reset", {"/Reset"}},
        {"quotes and semicolons in the file", "odd;name/it's \"quoted\" & more", "x", {"x"}},
        {"a shell command in the file name", "$(touch pwned);touch pwned", "", {}},
        {"quotes group, a semicolon stays text", "OrvKUtil", "-i\"x y\" a;touch " + strPwned,
         {"-ix y", "a;touch", strPwned}},
        {"a quoted path with blanks", "OrvKUtil", "\"/opt/Orvane Vellora/help file.hlp\" topic",
         {"/opt/Orvane Vellora/help file.hlp", "topic"}},
        {"shell syntax is only text", "OrvKUtil", "$(touch pwned) `touch pwned` > out | cat",
         {"$(touch", "pwned)", "`touch", "pwned`", ">", "out", "|", "cat"}},
        {"an escaped quote", "OrvKUtil", "a\\\"b \"c\"\"d\"", {"a\"b", "c\"d"}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const std::string strFile = ProbeAt(c.strFile);
        // The previous record is removed so that the record read next can only be this case's.
        std::filesystem::remove(ProbeOut());
        // The working folder "." makes the current folder the first entry of the record.
        EXPECT_EQ(HelpShellExecute(nullptr, OWNER, "open", strFile.c_str(), c.strParameters.c_str(), ".",
                                   SW_SHOWNORMAL),
                  0u);
        std::vector<std::string> astrExpected = {CurrentFolder(), strFile};
        astrExpected.insert(astrExpected.end(), c.astrArgs.begin(), c.astrArgs.end());
        EXPECT_EQ(AwaitProbeRecord(), astrExpected);
        // Each case links its own probe, so the previous link is removed.
        std::filesystem::remove(strFile);
    }
    // A shell running any of the "pwned" commands would create that file in the root or in the
    // current folder, so all three places are checked.
    EXPECT_FALSE(std::filesystem::exists(strPwned)) << "no shell ran";
    EXPECT_FALSE(std::filesystem::exists(Root() + "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_TRUE(OrvUiLastBoxes().empty());
}

TEST_F(HelpShellExecuteTest, TheVerbChoosesTheWay)
{
    // "OPEN" starts the program itself; "explore" asks the shell, which opens the folder with the
    // desktop's opener (the probe, in its place).
    const std::string strProgram = ProbeAt("bin/OrvKUtil");
    // The verb is matched regardless of case: "OPEN" starts the program directly, with its
    // argument.
    EXPECT_EQ(HelpShellExecute(nullptr, OWNER, "OPEN", strProgram.c_str(), "/Reset", nullptr, SW_SHOWNORMAL), 0u);
    EXPECT_EQ(AwaitProbeRecord(), (std::vector<std::string>{CurrentFolder(), strProgram, "/Reset"}));

    std::filesystem::remove(ProbeOut());
    const std::string strOpener = ProbeAt("desktop/xdg-open");
    // Putting the desktop folder first on PATH makes the probe the xdg-open that "explore" finds.
    PrependPath(Root() + "desktop");
    const std::string strFolder = Root() + "Scans";
    std::filesystem::create_directory(strFolder);
    EXPECT_EQ(HelpShellExecute(nullptr, OWNER, "explore", strFolder.c_str(), "", nullptr, SW_SHOWNORMAL), 0u);
    const std::vector<std::string> astrRecord = AwaitProbeRecord();
    // The record holds three entries: the working folder, the opener's own path, and the folder
    // handed to it.
    ASSERT_EQ(astrRecord.size(), 3u);
    EXPECT_EQ(astrRecord[2], strFolder);
    EXPECT_TRUE(OrvUiLastBoxes().empty());
}

TEST_F(HelpShellExecuteTest, AFailureIsShownWithTheTextOfItsCode)
{
    const std::string strMissing = Root() + "no such folder/Orv KUtil";
    const std::string strPlain = Root() + "readme.txt";
    OrvWriteFile(strPlain, "not a program\n");
    const std::string strBadFormat = Root() + "broken";
    // Twelve bytes: the executable marker followed by garbage. Combined with the owner-all
    // permissions set next, the file may be run but is no valid program.
    OrvWriteFile(strBadFormat, std::string("\x7F" "ELF garbage", 12));
    std::filesystem::permissions(strBadFormat, std::filesystem::perms::owner_all);
    // A name of 300 characters is too long, which gives code 206. That code has no text of its
    // own, so the box shows the caption's text with the code in hex, CE.
    const std::string strLongName = Root() + std::string(300, 'n');   // longer than a name may be
    struct Case { const char* pszName; const char* pszVerb; std::string strFile; DWORD dwCode; std::string strText; };
    const Case aCases[] = {
        {"a missing program", "open", strMissing, 2, "File not found:" + strMissing},
        {"a file that may not run", "open", strPlain, 5, "Access/Sharing Violation"},
        {"a file that is no program", "open", strBadFormat, 11, "Unable to open executable"},
        {"a missing folder to explore", "explore", strMissing, 2, "File not found:" + strMissing},
        {"a verb the shell does not know", "print", strPlain, 31,
         "No program was found that opens\r\n" + strPlain + "\r\n\r\nInstall the package xdg-utils, which opens "
         "pages, addresses and folders with the programs of your desktop, then try again."},
        {"any other code: the caption's text and the code", "open", strLongName, 206,
         "Unable to complete operation (CE)"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvUiReset();
        // The return value is the failure code, and exactly one box is shown for it.
        EXPECT_EQ(HelpShellExecute(nullptr, OWNER, c.pszVerb, c.strFile.c_str(), "", nullptr, SW_SHOWNORMAL),
                  c.dwCode);
        const std::vector<OrvUiBox> boxes = OrvUiLastBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].hWnd, OWNER);
        EXPECT_EQ(boxes[0].strCaption, "Unable to complete operation");
        EXPECT_EQ(boxes[0].strText, c.strText);
        EXPECT_EQ(boxes[0].uType, MB_OK | MB_ICONEXCLAMATION);
    }
}

// A plain window manager has no xdg-open: a help page that is there says which package opens it.
// Before, the box read "File not found:" and the page's path. With the opener the page opens.
TEST_F(HelpShellExecuteTest, WithoutTheDesktopsOpenerTheBoxNamesThePackageToInstall)
{
    const std::string strPage = Root() + "guide/UserGuide.html";
    std::filesystem::create_directories(Root() + "guide");
    OrvWriteFile(strPage, "<html></html>\n");
    const std::string strBin = Root() + "bin";
    std::filesystem::create_directory(strBin);
    // The bin folder stays empty until the probe is linked there as xdg-open, so the first open
    // finds no opener.
    PrependPath(strBin, true);

    // Without an opener, HelpGuideOpen returns false and shows the box that names the package,
    // even though the page exists.
    EXPECT_FALSE(HelpGuideOpen(OWNER, strPage));
    std::vector<OrvUiBox> boxes = OrvUiLastBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].hWnd, OWNER);
    EXPECT_EQ(boxes[0].strCaption, "Unable to complete operation");
    EXPECT_EQ(boxes[0].strText, "No program was found that opens\r\n" + strPage +
                                    "\r\n\r\nInstall the package xdg-utils, which opens pages, addresses and "
                                    "folders with the programs of your desktop, then try again.");
    EXPECT_EQ(boxes[0].uType, MB_OK | MB_ICONEXCLAMATION);

    OrvUiReset();
    LinkProbe(strBin + "/xdg-open");
    // With the probe linked as xdg-open, the same call succeeds, and the probe records the page as
    // its third entry.
    EXPECT_TRUE(HelpGuideOpen(OWNER, strPage));
    const std::vector<std::string> astrRecord = AwaitProbeRecord();
    ASSERT_EQ(astrRecord.size(), 3u);
    EXPECT_EQ(astrRecord[2], strPage);
    EXPECT_TRUE(OrvUiLastBoxes().empty());
}
