/*
 * Tests ShellExecute, FindExecutable and OrvResolveShortcut against a probe program that records
 * how it was started. The fixture links the probe as xdg-open in a bin folder placed first on
 * PATH, so whatever is handed to the desktop appears as that probe's record, and a program started
 * directly is the probe under its own name. A record holds the working directory, then the name
 * the program was started by, then its arguments. Cases remove the probe output before each call
 * so the record read belongs to that call, and files that would create "pwned" if run let tests
 * prove documents are passed on, never executed.
 */
#include <orv/platform/Shell.h>

#include <orv/testing/ProbeTest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The probe stands in for xdg-open, found in the test's own bin folder.
class Shell : public COrvProbeTest {
protected:
    void SetUp() override
    {
        COrvProbeTest::SetUp();
        // The bin folder must exist before the probe can be linked into it.
        ASSERT_EQ(mkdir((Root() + "bin").c_str(), 0700), 0);
        LinkProbe(Opener());
        PrependPath(Root() + "bin");
        // A folder name with a blank checks that paths reach xdg-open as one argument.
        ASSERT_EQ(mkdir((Root() + "sub dir").c_str(), 0700), 0);
        OrvWriteFile(Root() + "sub dir/Page 1.tif", "II*");
    }

    std::string Opener() const { return Root() + "bin/xdg-open"; }

    // What xdg-open received, when it was started.
    std::vector<std::string> OpenerArgs() const
    {
        // The first entry is the working directory, so dropping it leaves xdg-open's own name
        // followed by its arguments; a record with one entry or none gives an empty list.
        const std::vector<std::string> astrRecord = AwaitProbeRecord();
        return astrRecord.size() > 1 ? std::vector<std::string>(astrRecord.begin() + 1, astrRecord.end())
                                     : std::vector<std::string>{};
    }
};

} // namespace

TEST_F(Shell, OpensDocumentsFoldersAndAddressesWithTheDesktop)
{
    // A document named like an option is expected to reach xdg-open as an absolute path, so it
    // cannot be read as a flag.
    OrvWriteFile(Root() + "-rf", "");
    OrvWriteFile(Root() + "a;b $(id).pdf", "");
    // Documents with the execute bit used to be run: a received page that is really a script.
    OrvWriteFile(Root() + "Page 2.tif", "#!/bin/sh\ntouch '" + Root() + "pwned'\n");
    ASSERT_EQ(chmod((Root() + "Page 2.tif").c_str(), 0700), 0);
    // Executable text without a #! line must also be opened as a document.
    OrvWriteFile(Root() + "notes", "touch '" + Root() + "pwned'\n");
    ASSERT_EQ(chmod((Root() + "notes").c_str(), 0700), 0);
    struct Case { const char* pszName; const char* pszVerb; std::string strFile, strParameters, strDirectory, strTarget; };
    // Verbs are matched without regard to case, a null verb acts as open, and Explore on a folder
    // opens it like open. Relative names are resolved against the directory given, and parameters
    // are dropped whenever the target is a document.
    const Case aCases[] = {
        {"relative document from the folder given", "open", "sub dir/Page 1.tif", "", Root(),
         Root() + "sub dir/Page 1.tif"},
        {"shell characters stay in the one argument", "OPEN", Root() + "a;b $(id).pdf", "", "",
         Root() + "a;b $(id).pdf"},
        {"a name like an option goes as an absolute path", "open", "-rf", "", Root(), Root() + "-rf"},
        {"a document's parameters are not used", nullptr, Root() + "-rf", "--help", "", Root() + "-rf"},
        {"a folder", "open", Root() + "sub dir", "", "", Root() + "sub dir"},
        {"explore a folder", "Explore", "sub dir", "", Root(), Root() + "sub dir"},
        {"an address", "open", "https://example.org/a b?x=1;y", "", "", "https://example.org/a b?x=1;y"},
        {"an executable script is a document", "open", "Page 2.tif", "--x", Root(), Root() + "Page 2.tif"},
        {"executable text without #! too", "open", Root() + "notes", "", "", Root() + "notes"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Without this the await could return the previous case's record.
        std::filesystem::remove(ProbeOut());
        // Following the Windows convention, any value above 32 means success.
        EXPECT_GT(ShellExecute(0, c.pszVerb, c.strFile.c_str(), c.strParameters.c_str(), c.strDirectory.c_str(), 1), 32);
        // Exactly two entries are expected, so xdg-open got the target alone and no parameters.
        EXPECT_EQ(OpenerArgs(), (std::vector<std::string>{Opener(), c.strTarget}));
    }
    // Proves neither executable document was run.
    EXPECT_FALSE(std::filesystem::exists(Root() + "pwned"));
}

TEST_F(Shell, StartsProgramsWithTheirParametersSplit)
{
    // The parameters are split the way a command line would be. The quoted part inside -i"x y"
    // joins its token as -ix y, and ; stays an ordinary character, so a;touch stays one argument.
    EXPECT_GT(ShellExecute(0, "open", Probe().c_str(), R"(-i"x y" a;touch /tmp/pwn)", Root().c_str(), 1), 32);
    // The program starts in the directory given, recorded as its canonical path.
    EXPECT_EQ(AwaitProbeRecord(), (std::vector<std::string>{std::filesystem::canonical(Root()).string(), Probe(),
                                                            "-ix y", "a;touch", "/tmp/pwn"}));

    std::filesystem::remove(ProbeOut());
    // The probe under a bare name in bin, for a program that is found only through PATH.
    LinkProbe(Root() + "bin/OrvKSTFA");
    EXPECT_GT(ShellExecute(0, "open", "OrvKSTFA", "/ViewMostRecent", nullptr, 1), 32) << "found in PATH";
    const std::vector<std::string> astrRecord = AwaitProbeRecord();
    EXPECT_EQ(std::vector<std::string>(astrRecord.begin() + 1, astrRecord.end()),
              (std::vector<std::string>{"OrvKSTFA", "/ViewMostRecent"}));
}

TEST_F(Shell, TheFileManagerShowsTheFolder)
{
    struct Case { const char* pszName; std::string strParameters, strDirectory; };
    // The selection may follow /select, with or without a blank and may be relative to the
    // directory given, and a bare quoted folder works too. Every case expects xdg-open to get only
    // the folder sub dir, never the selected file itself.
    const Case aCases[] = {
        {"a file to select, after a blank", "/select, \"" + Root() + "sub dir/Page 1.tif\"", ""},
        {"a file to select, joined", "/select,\"" + Root() + "sub dir/Page 1.tif\"", ""},
        {"a relative file to select", "/select,\"sub dir/Page 1.tif\"", Root()},
        {"a folder", "\"" + Root() + "sub dir\"", ""},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::filesystem::remove(ProbeOut());
        EXPECT_GT(ShellExecute(0, "open", "Explorer.exe", c.strParameters.c_str(), c.strDirectory.c_str(), 1), 32);
        EXPECT_EQ(OpenerArgs(), (std::vector<std::string>{Opener(), Root() + "sub dir"}));
    }
}

TEST_F(Shell, AnswersWhyItCannotOpen)
{
    // An executable script in PATH must be refused as no program and must not run.
    OrvWriteFile(Root() + "bin/OrvScript", "#!/bin/sh\ntouch '" + Root() + "pwned'\n");
    ASSERT_EQ(chmod((Root() + "bin/OrvScript").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((Root() + "empty").c_str(), 0700), 0);
    struct Case {
        const char* pszName;
        const char* pszVerb;
        const char* pszFile;
        std::string strParameters;
        bool bWithoutOpener;
        INT_PTR iResult;
    };
    // The cases keep c_str pointers into these strings, so the strings must outlive aCases.
    const std::string strMissing = Root() + "missing.tif";
    const std::string strDocument = Root() + "sub dir/Page 1.tif";
    const Case aCases[] = {
        {"missing document", "open", strMissing.c_str(), "", false, SE_ERR_FNF},
        {"no file", "open", nullptr, "", false, SE_ERR_FNF},
        {"empty file name", "open", "", "", false, SE_ERR_FNF},
        {"unknown verb", "print", strDocument.c_str(), "", false, SE_ERR_NOASSOC},
        {"document without xdg-open", "open", strDocument.c_str(), "", true, SE_ERR_NOASSOC},
        {"program in no folder of PATH", "open", "WinHlp32.exe", "-i topic guide", false, SE_ERR_FNF},
        {"a script found in PATH is no program", "open", "OrvScript", "", false, ERROR_BAD_FORMAT},
        {"explore a missing folder", "explore", strMissing.c_str(), "", false, SE_ERR_FNF},
        {"file manager: folder of the selection missing", "open", "explorer.exe",
         "/select,\"" + Root() + "nowhere/x.tif\"", false, SE_ERR_PNF},
        {"file manager without a folder", "open", "explorer.exe", "", false, SE_ERR_PNF},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        if (c.bWithoutOpener)
            PrependPath(Root() + "empty", true);
        EXPECT_EQ(ShellExecute(0, c.pszVerb, c.pszFile, c.strParameters.c_str(), nullptr, 1), c.iResult);
        // Restores bin at the front of PATH after every case, whichever PATH the case used.
        PrependPath(Root() + "bin");
    }
    // An empty record shows that no case started the probe.
    EXPECT_EQ(ProbeRecord(), std::vector<std::string>{}) << "nothing started";
    EXPECT_FALSE(std::filesystem::exists(Root() + "pwned"));
}

TEST_F(Shell, FindExecutableNamesTheProgramThatOpensAFile)
{
    // A program whose path does not fit in MAX_PATH characters.
    const std::string strDeep = Root() + std::string(120, 'd') + '/' + std::string(120, 'e');
    std::filesystem::create_directories(strDeep);
    const std::string strLong = strDeep + "/program";
    // A copy rather than a link, so that the program's own path is the long one.
    ASSERT_TRUE(std::filesystem::copy_file(Probe(), strLong));
    // An executable file with a document's name is still opened by xdg-open, not named as the
    // program.
    OrvWriteFile(Root() + "page.tif", "#!/bin/sh\n");
    ASSERT_EQ(chmod((Root() + "page.tif").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((Root() + "empty").c_str(), 0700), 0);
    struct Case {
        const char* pszName;
        std::string strFile, strDirectory;
        bool bWithoutOpener;
        INT_PTR iResult;
        std::string strProgram;
    };
    // 33 is the success value. A program names itself, while documents name the xdg-open on PATH.
    const Case aCases[] = {
        {"a document: xdg-open", Root() + "sub dir/Page 1.tif", "", false, 33, Opener()},
        {"relative, from the folder given", "sub dir/Page 1.tif", Root(), false, 33, Opener()},
        {"a program: itself", Probe(), "", false, 33, Probe()},
        {"an executable script: xdg-open", Root() + "page.tif", "", false, 33, Opener()},
        {"missing file", Root() + "missing.htm", "", false, SE_ERR_FNF, ""},
        {"no xdg-open", Root() + "sub dir/Page 1.tif", "", true, SE_ERR_NOASSOC, ""},
        {"longer than MAX_PATH", strLong, "", false, SE_ERR_OOM, ""},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        if (c.bWithoutOpener)
            PrependPath(Root() + "empty", true);
        // Preset text shows that a failed call clears the buffer, since those cases expect an
        // empty string.
        char szProgram[MAX_PATH] = "old";
        EXPECT_EQ(FindExecutable(c.strFile.c_str(), c.strDirectory.c_str(), szProgram), c.iResult);
        EXPECT_EQ(std::string(szProgram), c.strProgram);
        PrependPath(Root() + "bin");
    }
}

TEST_F(Shell, AShortcutIsASymbolicLinkToItsTarget)
{
    const std::string strTarget = Root() + "sub dir/Page 1.tif";
    std::filesystem::create_symlink(strTarget, Root() + "shortcut");
    // The relative target is resolved against the link's own folder, so the chain ends at
    // strTarget.
    std::filesystem::create_symlink("shortcut", Root() + "shortcut to a shortcut");
    std::filesystem::create_symlink("sub dir/../sub dir/./Page 1.tif", Root() + "relative");
    std::filesystem::create_symlink(Root() + "gone.tif", Root() + "dangling");
    struct Case { const char* pszName; std::string strLink; DWORD dwResult; std::string strTarget; };
    // When no target is found, the output string is left as it was ("kept"). A name that is no
    // link gives ERROR_NOT_A_REPARSE_POINT, while a link whose target is missing gives
    // ERROR_FILE_NOT_FOUND.
    const Case aCases[] = {
        {"a link", Root() + "shortcut", ERROR_SUCCESS, strTarget},
        {"a link to a link: the final target", Root() + "shortcut to a shortcut", ERROR_SUCCESS, strTarget},
        {"a relative link with dots: a clean absolute path", Root() + "relative", ERROR_SUCCESS, strTarget},
        {"a plain file is no link", strTarget, ERROR_NOT_A_REPARSE_POINT, "kept"},
        {"a missing name is no link", Root() + "missing", ERROR_NOT_A_REPARSE_POINT, "kept"},
        {"a link to nothing", Root() + "dangling", ERROR_FILE_NOT_FOUND, "kept"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::string strResolved = "kept";
        EXPECT_EQ(OrvResolveShortcut(c.strLink.c_str(), strResolved), c.dwResult);
        EXPECT_EQ(strResolved, c.strTarget);
    }
}
