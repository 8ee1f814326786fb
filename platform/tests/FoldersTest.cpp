/*
 * Tests the folder helpers under the test root. The temporary, runtime and device folders are made
 * or tightened to mode 0700. The temporary folder falls back from tmp to run/tmp to cache when one
 * is refused, and each refusal's reason is kept. Outside a root, the temporary folder is checked
 * per user in TMPDIR, then XDG_RUNTIME_DIR, then XDG_CACHE_HOME. Also covered are GetTempPath's
 * length rules, the program's own file and folder, the XDG user folders, and new private temporary
 * files.
 */
#include <orv/platform/Folders.h>

#include <orv/testing/OrvTest.h>
#include <orv/testing/TestEnvironment.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

// lstat, not stat, so a symbolic link's own mode is read rather than its target's; the mask keeps
// the permission, set-id and sticky bits, so 01777 reads back as 01777.
mode_t ModeOf(const std::string& strPath)
{
    // st starts zeroed, so a failed lstat yields mode 0 after the EXPECT has reported the path.
    struct stat st{};
    EXPECT_EQ(lstat(strPath.c_str(), &st), 0) << strPath;
    return st.st_mode & 07777;
}

} // namespace

class FoldersTest : public COrvTest {};

TEST_F(FoldersTest, PrivateFoldersLiveUnderTheRootWithMode0700)
{
    // Each helper has the signature DWORD(std::string&), so one table covers all three.
    struct Case { const char* pszName; DWORD (*pfn)(std::string&); const char* pszSub; };
    const Case aCases[] = {
        {"temporary", OrvTempFolder, "tmp/"},
        {"runtime", OrvRuntimeFolder, "run/"},
        {"device", OrvDeviceFolder, "dev/"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::string strFolder;
        ASSERT_EQ(c.pfn(strFolder), ERROR_SUCCESS);
        EXPECT_EQ(strFolder, Root() + c.pszSub);
        EXPECT_EQ(ModeOf(strFolder), 0700u);
    }
}

// A temporary folder that could not be used stopped every program of the user: the log library
// ended the process. It is still refused, and a folder of the user's own takes its place.
TEST_F(FoldersTest, AnUnsafeTempFolderIsRefusedAndAnotherTakesItsPlace)
{
    // No trailing slash, so chmod, rmdir and symlink act on the folder entry itself.
    const std::string strTmp = Root() + "tmp";
    const std::string strElsewhere = Root() + "elsewhere";
    struct Case { const char* pszName; void (*pfnSpoil)(const std::string& strTmp, const std::string& strOther); const char* pszWhy; };
    const Case aCases[] = {
        {"writable by others", [](const std::string& s, const std::string&) { chmod(s.c_str(), 0777); },
         "others may write into it"},
        {"writable by the group", [](const std::string& s, const std::string&) { chmod(s.c_str(), 0770); },
         "others may write into it"},
        {"a symbolic link to a folder of ours",
         [](const std::string& s, const std::string& o) {
             mkdir(o.c_str(), 0700);
             rmdir(s.c_str());
             symlink(o.c_str(), s.c_str());
         },
         "a symbolic link"},
        {"a plain file", [](const std::string& s, const std::string&) {
             rmdir(s.c_str());
             OrvWriteFile(s, "x");
         },
         "not a folder"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Each case starts from nothing: the three candidate folders are removed, so the first
        // call makes tmp again and the later chmod calls act on fresh folders.
        std::filesystem::remove_all(strTmp);
        std::filesystem::remove_all(Root() + "run/tmp");
        std::filesystem::remove_all(Root() + "cache");
        std::string strFolder;
        ASSERT_EQ(OrvTempFolder(strFolder), ERROR_SUCCESS);
        ASSERT_EQ(strFolder, Root() + "tmp/");
        // Spoiling after the first call shows that a folder already accepted is checked again on
        // every call.
        c.pfnSpoil(strTmp, strElsewhere);
        const mode_t modeSpoilt = ModeOf(strTmp);

        ASSERT_EQ(OrvTempFolder(strFolder), ERROR_SUCCESS);
        EXPECT_EQ(strFolder, Root() + "run/tmp/") << "the runtime folder's";
        EXPECT_EQ(ModeOf(strFolder), 0700u);
        char szBuffer[MAX_PATH];
        // GetTempPath gives the same folder and, with room to spare, returns its length without
        // the terminator.
        EXPECT_EQ(GetTempPath(MAX_PATH, szBuffer), strFolder.size());
        EXPECT_EQ(szBuffer, strFolder);
        // After a success the refusal list is empty, even though tmp/ was refused on the way.
        EXPECT_EQ(OrvTempFolderRefusals(), "");
        EXPECT_EQ(ModeOf(strTmp), modeSpoilt) << "the refused one is left as it is";

        // Making run/tmp writable by all sends the next call on to the cache folder.
        ASSERT_EQ(chmod((Root() + "run/tmp").c_str(), 0777), 0);
        ASSERT_EQ(OrvTempFolder(strFolder), ERROR_SUCCESS);
        EXPECT_EQ(strFolder, Root() + "cache/") << "then the cache folder's";

        ASSERT_EQ(chmod((Root() + "cache").c_str(), 0777), 0);
        // All three are refused now: strFolder must keep this text, and GetTempPath must report 0
        // as well.
        strFolder = "unchanged";
        EXPECT_EQ(OrvTempFolder(strFolder), ERROR_ACCESS_DENIED) << "the first folder's refusal";
        EXPECT_EQ(strFolder, "unchanged");
        EXPECT_EQ(GetTempPath(MAX_PATH, szBuffer), 0u);
        // Refusals are listed in the order tried, each as folder, colon, reason, joined by "; ";
        // run/tmp and cache were only made too open, so their reasons never vary.
        EXPECT_EQ(OrvTempFolderRefusals(), Root() + "tmp/: " + c.pszWhy + "; " + Root() +
                                               "run/tmp/: others may write into it; " + Root() +
                                               "cache/: others may write into it");
        // remove takes away the link or plain file at tmp itself; in the link case the target
        // folder elsewhere is left.
        std::filesystem::remove(strTmp);
    }
}

// A folder others could read used to be taken as it was, the log and the mutexes open to them.
TEST_F(FoldersTest, PrivateFoldersOthersCouldReadAreTightened)
{
    // None of these modes lets others write, so the folder is kept and brought back to 0700 rather
    // than refused as in the test above.
    struct Case { const char* pszName; DWORD (*pfn)(std::string&); const char* pszSub; mode_t mode; };
    const Case aCases[] = {
        {"temporary, readable by all", OrvTempFolder, "tmp", 0755},
        {"temporary, readable by the group", OrvTempFolder, "tmp", 0750},
        {"runtime, enterable by others", OrvRuntimeFolder, "run", 0701},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::string strFolder;
        ASSERT_EQ(c.pfn(strFolder), ERROR_SUCCESS);
        ASSERT_EQ(chmod((Root() + c.pszSub).c_str(), c.mode), 0);
        // Cleared so that the second call must fill it itself.
        strFolder.clear();
        EXPECT_EQ(c.pfn(strFolder), ERROR_SUCCESS);
        EXPECT_EQ(strFolder, Root() + c.pszSub + "/");
        EXPECT_EQ(ModeOf(Root() + c.pszSub), 0700u);
    }
}

TEST_F(FoldersTest, ATempFolderOfAnotherUserIsRefusedAndAnotherTakesItsPlace)
{
    // OrvTestForeignFolder gives the folder another owner; "/" back means the owner could not be
    // changed.
    const std::string strForeign = OrvTestForeignFolder(Root() + "tmp");
    if (strForeign == "/")
        GTEST_SKIP() << "changing a folder's owner needs root";
    std::string strFolder;
    ASSERT_EQ(OrvTempFolder(strFolder), ERROR_SUCCESS);
    EXPECT_EQ(strFolder, Root() + "run/tmp/");
    // run/tmp was just made by the call above; it is removed so that it can be made again as
    // another user's.
    std::filesystem::remove(Root() + "run/tmp");
    OrvTestForeignFolder(Root() + "run/tmp");
    OrvTestForeignFolder(Root() + "cache");
    EXPECT_EQ(OrvTempFolder(strFolder), ERROR_ACCESS_DENIED);
    EXPECT_EQ(OrvTempFolderRefusals(), Root() + "tmp/: another user's; " + Root() + "run/tmp/: another user's; " +
                                           Root() + "cache/: another user's");
}

// A shared folder of the user's (the queue of received documents) that others could use was used
// as it was, so that they could change or delete what was kept there.
TEST_F(FoldersTest, AUserFolderBecomesTheUsersAloneOrIsRefused)
{
    const std::string strOwn = Root() + "own";
    ASSERT_EQ(mkdir(strOwn.c_str(), 0700), 0);
    // A modeBefore of 0 leaves strOwn as it is; a modeAfter of 0 skips the mode check.
    struct Case { const char* pszName; std::string strFolder; mode_t modeBefore; DWORD dwResult; mode_t modeAfter; };
    const Case aCases[] = {
        {"the user's alone", strOwn, 0700, ERROR_SUCCESS, 0700},
        {"readable by all", strOwn, 0755, ERROR_SUCCESS, 0700},
        {"writable by the group", strOwn, 0770, ERROR_SUCCESS, 0700},
        {"writable by all", strOwn, 0777, ERROR_SUCCESS, 0700},
        {"writable by all, sticky", strOwn, 01777, ERROR_SUCCESS, 0700},
        {"through a symbolic link: its target", Root() + "link", 0777, ERROR_SUCCESS, 0700},
        {"missing", Root() + "none", 0, ERROR_FILE_NOT_FOUND, 0},
        {"a plain file", Root() + "file", 0, ERROR_PATH_NOT_FOUND, 0},
    };
    // The link and the file are made after the table, which holds only their paths.
    ASSERT_EQ(symlink(strOwn.c_str(), (Root() + "link").c_str()), 0);
    OrvWriteFile(Root() + "file", "");
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        if (c.modeBefore != 0) {
            ASSERT_EQ(chmod(strOwn.c_str(), c.modeBefore), 0);
        }
        // Through the link it is the target strOwn that changes, which is why the mode is always
        // read from strOwn; even 01777 loses its sticky bit.
        EXPECT_EQ(OrvKeepUserFolderPrivate(c.strFolder), c.dwResult);
        if (c.modeAfter != 0) {
            EXPECT_EQ(ModeOf(strOwn), c.modeAfter);
        }
    }

    // Kept out of the table because the foreign folder is made only here; its mode is read first
    // so the refusal can be shown to leave it untouched.
    const std::string strForeign = OrvTestForeignFolder(Root() + "foreign");
    struct stat stBefore{};
    ASSERT_EQ(stat(strForeign.c_str(), &stBefore), 0);
    EXPECT_EQ(OrvKeepUserFolderPrivate(strForeign), ERROR_ACCESS_DENIED) << "another user's: " << strForeign;
    EXPECT_EQ(ModeOf(strForeign), stBefore.st_mode & 07777) << "left as it is";
}

TEST_F(FoldersTest, TempFolderWithoutRootIsPerUser)
{
    const std::string strTmpDir = Root() + "sys";
    ASSERT_EQ(mkdir(strTmpDir.c_str(), 0777), 0);
    // With ORV_ROOT unset, the folder is taken from TMPDIR, one per user: with euid 1000 it is
    // sys/orvane-1000/.
    unsetenv("ORV_ROOT");
    setenv("TMPDIR", strTmpDir.c_str(), 1);
    std::string strFolder;
    const DWORD dwError = OrvTempFolder(strFolder);
    // TMPDIR is unset before the asserts, so a failure does not leave it set for later tests.
    unsetenv("TMPDIR");
    ASSERT_EQ(dwError, ERROR_SUCCESS);
    EXPECT_EQ(strFolder, strTmpDir + "/orvane-" + std::to_string(geteuid()) + "/");
    EXPECT_EQ(ModeOf(strFolder), 0700u);
}

TEST_F(FoldersTest, TempFolderWithoutRootFallsBackToTheRuntimeThenTheCacheFolder)
{
    const std::string strTmpDir = Root() + "sys";
    const std::string strUsual = strTmpDir + "/orvane-" + std::to_string(geteuid());
    ASSERT_EQ(mkdir(strTmpDir.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(strUsual.c_str(), 0777), 0);
    // chmod follows mkdir because the umask may clear the group and other bits mkdir was given.
    ASSERT_EQ(chmod(strUsual.c_str(), 0777), 0);
    COrvTestEnvironment environment;
    environment.Unset("ORV_ROOT");
    environment.Set("TMPDIR", strTmpDir);
    environment.Set("XDG_RUNTIME_DIR", Root() + "xdg-run");
    // The trailing slash here must not double: the result below is home/.cache/orvane/.
    environment.Set("XDG_CACHE_HOME", Root() + "home/.cache/");
    ASSERT_EQ(mkdir((Root() + "xdg-run").c_str(), 0700), 0);
    // home exists but .cache does not, so the fallback has to make it, and with mode 0700.
    ASSERT_EQ(mkdir((Root() + "home").c_str(), 0755), 0);
    std::string strFolder;
    ASSERT_EQ(OrvTempFolder(strFolder), ERROR_SUCCESS);
    EXPECT_EQ(strFolder, Root() + "xdg-run/orvane/tmp/");
    ASSERT_EQ(chmod((Root() + "xdg-run/orvane/tmp").c_str(), 0777), 0);
    ASSERT_EQ(OrvTempFolder(strFolder), ERROR_SUCCESS);
    EXPECT_EQ(strFolder, Root() + "home/.cache/orvane/") << "the cache folder made where missing";
    EXPECT_EQ(ModeOf(Root() + "home/.cache"), 0700u);
}

TEST_F(FoldersTest, GetTempPathFollowsTheWin32LengthRules)
{
    std::string strFolder;
    ASSERT_EQ(OrvTempFolder(strFolder), ERROR_SUCCESS);
    const DWORD cch = static_cast<DWORD>(strFolder.size());
    char szBuffer[MAX_PATH] = "untouched";
    // For a 20-letter folder, a 20-char buffer gets 21 and is left untouched; a 21-char buffer
    // gets the folder and 20.
    EXPECT_EQ(GetTempPath(cch, szBuffer), cch + 1) << "too small: the size needed with the terminator";
    EXPECT_STREQ(szBuffer, "untouched");
    EXPECT_EQ(GetTempPath(cch + 1, szBuffer), cch) << "exactly enough: the length without the terminator";
    EXPECT_EQ(std::string(szBuffer), strFolder);
}

TEST_F(FoldersTest, ModuleFileOfOwnCodeIsTheProgram)
{
    std::string strModule, strProgram, strFolder;
    // A static object's address lies in the program's own image, so the module holding it must be
    // the program.
    static const char cInProgram = 0;
    ASSERT_EQ(OrvModuleFile(&cInProgram, strModule), ERROR_SUCCESS);
    ASSERT_EQ(OrvProgramFile(strProgram), ERROR_SUCCESS);
    EXPECT_EQ(strModule, strProgram);
    ASSERT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    EXPECT_EQ(strFolder + std::filesystem::path(strProgram).filename().string(), strProgram);
    char szSystem[MAX_PATH];
    ASSERT_GT(GetSystemDirectory(szSystem, MAX_PATH), 0u);
    // Here GetSystemDirectory gives the program's folder without its trailing slash.
    EXPECT_EQ(std::string(szSystem) + "/", strFolder);
}

TEST_F(FoldersTest, UserFoldersComeFromTheXdgUserDirs)
{
    const std::string strHome = Root() + "home";
    const std::string strConfig = Root() + "config";
    std::filesystem::create_directories(strConfig);
    setenv("HOME", strHome.c_str(), 1);
    setenv("XDG_CONFIG_HOME", strConfig.c_str(), 1);
    std::string strDesktop, strPersonal;

    // No user-dirs.dirs exists yet in the config folder, so the defaults under HOME are used.
    ASSERT_EQ(OrvUserFolder(EUserFolder::Desktop, strDesktop), ERROR_SUCCESS);
    ASSERT_EQ(OrvUserFolder(EUserFolder::Personal, strPersonal), ERROR_SUCCESS);
    EXPECT_EQ(strDesktop, strHome + "/Desktop/");
    EXPECT_EQ(strPersonal, strHome + "/Documents/");

    // $HOME is expanded from the environment, an absolute path is taken as it stands, the comment
    // line is skipped, and each result gains a trailing slash.
    OrvWriteFile(strConfig + "/user-dirs.dirs",
                 "# written by xdg-user-dirs-update\n"
                 "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                 "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    ASSERT_EQ(OrvUserFolder(EUserFolder::Desktop, strDesktop), ERROR_SUCCESS);
    ASSERT_EQ(OrvUserFolder(EUserFolder::Personal, strPersonal), ERROR_SUCCESS);
    EXPECT_EQ(strDesktop, strHome + "/Bureau/");
    EXPECT_EQ(strPersonal, "/srv/docs/");
    unsetenv("XDG_CONFIG_HOME");

    std::string strData, strSendTo;
    // Data and SendTo do not come from user-dirs.dirs: they follow XDG_DATA_HOME, else
    // HOME/.local/share, with orvane added and SendTo beneath it.
    ASSERT_EQ(OrvUserFolder(EUserFolder::Data, strData), ERROR_SUCCESS);
    ASSERT_EQ(OrvUserFolder(EUserFolder::SendTo, strSendTo), ERROR_SUCCESS);
    EXPECT_EQ(strData, strHome + "/.local/share/orvane/");
    EXPECT_EQ(strSendTo, strHome + "/.local/share/orvane/SendTo/");
    setenv("XDG_DATA_HOME", (Root() + "data").c_str(), 1);
    ASSERT_EQ(OrvUserFolder(EUserFolder::Data, strData), ERROR_SUCCESS);
    ASSERT_EQ(OrvUserFolder(EUserFolder::SendTo, strSendTo), ERROR_SUCCESS);
    EXPECT_EQ(strData, Root() + "data/orvane/");
    EXPECT_EQ(strSendTo, Root() + "data/orvane/SendTo/");
    unsetenv("XDG_DATA_HOME");
}

TEST_F(FoldersTest, TempFilesAreNewPrivateAndUnique)
{
    std::string strFirst, strSecond;
    ASSERT_EQ(OrvCreateTempFile("OrvPagis_Temp", ".tif", strFirst), ERROR_SUCCESS);
    ASSERT_EQ(OrvCreateTempFile("OrvPagis_Temp", ".tif", strSecond), ERROR_SUCCESS);
    // Two calls with the same prefix and suffix must give different names.
    EXPECT_NE(strFirst, strSecond);
    for (const std::string& strPath : {strFirst, strSecond}) {
        SCOPED_TRACE(strPath);
        const std::string strName = std::filesystem::path(strPath).filename().string();
        EXPECT_EQ(strPath, Root() + "tmp/" + strName);
        EXPECT_TRUE(strName.starts_with("OrvPagis_Temp"));
        EXPECT_TRUE(strName.ends_with(".tif"));
        // Exactly six characters are put between the prefix and the suffix to make each name
        // unique.
        EXPECT_EQ(strName.size(), std::string("OrvPagis_Temp.tif").size() + 6);
        // Mode 0600 and size 0: only the owner may read or write it, and it holds nothing yet.
        EXPECT_EQ(ModeOf(strPath), 0600u);
        EXPECT_EQ(std::filesystem::file_size(strPath), 0u);
    }
    std::string strPath = "unchanged";
    // A prefix or suffix holding a slash could place the file outside the temporary folder; both
    // are refused and strPath keeps its text.
    EXPECT_EQ(OrvCreateTempFile("../escape", ".tif", strPath), ERROR_INVALID_NAME);
    EXPECT_EQ(OrvCreateTempFile("name", "/x.tif", strPath), ERROR_INVALID_NAME);
    EXPECT_EQ(strPath, "unchanged");
}
