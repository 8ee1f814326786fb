#include <orv/platform/DocumentFolder.h>

#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/testing/FlushRecorder.h>
#include <orv/testing/OrvTest.h>

#include <fcntl.h>
#include <limits.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Makes this process see a file system that cannot exchange two names (a network share, exFAT):
// a filter of its system calls fails renameat2 with RENAME_EXCHANGE as such a file system does,
// EINVAL. False where no filter can be set (a kernel without them).
bool LoseTheExchangeOfNames()
{
    sock_filter aFilter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),   // the flags' low half
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_EXCHANGE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(aFilter)), aFilter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        return false;
    return renameat2(AT_FDCWD, "/nonexistent/a", AT_FDCWD, "/nonexistent/b", RENAME_EXCHANGE) != 0 &&
           errno == EINVAL;
}

} // namespace

class DocumentFolder : public COrvTest {
protected:
    void SetUp() override
    {
        COrvTest::SetUp();
        ASSERT_EQ(mkdir(Saved().c_str(), 0777), 0);
        ASSERT_EQ(COrvDocumentFolder::Open(Saved(), m_folder), ERROR_SUCCESS);
    }

    void TearDown() override
    {
        if (!m_strOther.empty())
            std::filesystem::remove_all(m_strOther);
        COrvTest::TearDown();
    }

    std::string Saved() const { return Root() + "Saved"; }
    std::string Saved(const char* pszName) const { return Saved() + '/' + pszName; }

    // A working file written through its handle, as a writer writes a document.
    CUniqueHandle WriteWorkingFile(const char* pszName, const std::string& strContents)
    {
        CUniqueHandle hFile;
        EXPECT_EQ(m_folder.CreateFile(pszName, hFile), ERROR_SUCCESS);
        DWORD cbWritten = 0;
        EXPECT_TRUE(WriteFile(hFile.Get(), strContents.data(), static_cast<DWORD>(strContents.size()), &cbWritten,
                              nullptr));
        return hFile;
    }

    // A new folder on another file system than the test's (/dev/shm, a tmpfs on most systems),
    // removed after the test; "" where there is none.
    std::string OtherFileSystemFolder()
    {
        std::string strOther = "/dev/shm/orvtest-XXXXXX";
        if (mkdtemp(strOther.data()) == nullptr)
            return "";
        m_strOther = strOther;
        struct stat stHere{}, stOther{};
        if (stat(Root().c_str(), &stHere) != 0 || stat(strOther.c_str(), &stOther) != 0 ||
            stHere.st_dev == stOther.st_dev)
            return "";
        return strOther;
    }

    // Replace in a child process, on a file system that exchanges names or on one that cannot;
    // every case starts from the user's "doc.pdf" ("old", held) and the working file
    // "doc.pdf.part" ("new").
    void ExpectReplaceCases(bool bExchange);

    COrvDocumentFolder m_folder;

private:
    std::string m_strOther;
};

// What is made, renamed or removed lands in the folder that was opened, whatever becomes of its
// path meanwhile (another user renames it away and puts a folder or a link of theirs there).
TEST_F(DocumentFolder, EverythingHappensInTheFolderThatWasOpened)
{
    ASSERT_EQ(symlink(Saved().c_str(), (Root() + "link").c_str()), 0);
    COrvDocumentFolder viaLink;
    ASSERT_EQ(COrvDocumentFolder::Open(Root() + "link/", viaLink), ERROR_SUCCESS) << "a path may lead through a link";
    EXPECT_EQ(viaLink.Path(), Root() + "link");
    EXPECT_EQ(viaLink.PathOf("a.pdf"), Root() + "link/a.pdf");

    ASSERT_EQ(rename(Saved().c_str(), (Root() + "moved").c_str()), 0);
    ASSERT_EQ(mkdir(Saved().c_str(), 0777), 0);
    CUniqueHandle hFile = WriteWorkingFile("doc.pdf.part", "%PDF");
    EXPECT_EQ(m_folder.Publish(hFile.Get(), "doc.pdf.part", "doc.pdf"), ERROR_SUCCESS);
    EXPECT_EQ(m_folder.CreateFolder("OV Capture 042"), ERROR_SUCCESS);
    EXPECT_EQ(OrvTestListing(Root() + "moved"), (std::set<std::string>{"doc.pdf", "OV Capture 042"}));
    EXPECT_TRUE(OrvTestListing(Saved()).empty());

    EXPECT_EQ(m_folder.KeepPrivate(), ERROR_SUCCESS);
    struct stat st{};
    ASSERT_EQ(stat((Root() + "moved").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    struct Case { const char* pszName; std::function<DWORD()> fnCall; DWORD dwError; };
    ASSERT_EQ(symlink(Saved().c_str(), (Root() + "moved/folder link").c_str()), 0);
    OrvWriteFile(Root() + "file", "x");
    COrvDocumentFolder other;
    const Case aCases[] = {
        {"a folder that is a link in it", [&] { return m_folder.OpenFolder("folder link", other); }, ERROR_ACCESS_DENIED},
        {"a folder not there", [&] { return m_folder.OpenFolder("none", other); }, ERROR_FILE_NOT_FOUND},
        {"a path that is no folder", [&] { return COrvDocumentFolder::Open(Root() + "file", other); }, ERROR_PATH_NOT_FOUND},
        {"a path to nothing", [&] { return COrvDocumentFolder::Open(Root() + "none", other); }, ERROR_FILE_NOT_FOUND},
        {"a name that is a path", [&] { return m_folder.CreateFolder("../escaped"); }, ERROR_INVALID_NAME},
        {"a name that is its parent", [&] { return m_folder.RemoveFolder(".."); }, ERROR_INVALID_NAME},
        {"no name", [&] { return m_folder.CreateFolder(""); }, ERROR_INVALID_NAME},
        {"a name through a folder", [&] { return m_folder.RemoveFolder("OV Capture 042/.."); }, ERROR_INVALID_NAME},
    };
    OrvWriteFile(Root() + "moved/OV Capture 042/Page_1.PDF", "x");
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(c.fnCall(), c.dwError);
    }
    EXPECT_FALSE(other.IsOpen());
    EXPECT_FALSE(OrvTestExists(Root() + "escaped"));
    EXPECT_EQ(m_folder.RemoveFolder("OV Capture 042"), ERROR_DIR_NOT_EMPTY);
    EXPECT_EQ(m_folder.OpenFolder("OV Capture 042", other), ERROR_SUCCESS);
    ASSERT_TRUE(std::filesystem::remove(Root() + "moved/OV Capture 042/Page_1.PDF"));
    EXPECT_EQ(m_folder.RemoveFolder("OV Capture 042"), ERROR_SUCCESS);
}

// A file is made only where nothing has the name, a link to nowhere included (whose target would
// otherwise be created), and the handle that made it reserves it for its writer.
TEST_F(DocumentFolder, AFileIsMadeOnlyUnderAFreeNameAndReservedForItsWriter)
{
    OrvWriteFile(Saved("taken.pdf"), "taken");
    ASSERT_EQ(mkdir(Saved("folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink((Root() + "nowhere").c_str(), Saved("dangling").c_str()), 0);
    for (const char* pszName : {"taken.pdf", "folder", "dangling"}) {
        SCOPED_TRACE(pszName);
        CUniqueHandle hFile;
        EXPECT_TRUE(m_folder.Has(pszName));
        EXPECT_EQ(m_folder.CreateFile(pszName, hFile), ERROR_FILE_EXISTS);
        EXPECT_FALSE(hFile);
    }
    EXPECT_EQ(OrvReadFile(Saved("taken.pdf")), "taken");
    EXPECT_FALSE(OrvTestExists(Root() + "nowhere"));

    EXPECT_FALSE(m_folder.Has("new.pdf.part"));
    CUniqueHandle hFile;
    ASSERT_EQ(m_folder.CreateFile("new.pdf.part", hFile), ERROR_SUCCESS);
    const CUniqueHandle hWriter(OrvCreateDocumentFile(Saved("new.pdf.part").c_str()));
    EXPECT_TRUE(hWriter) << "reserved for the writer given its path";
    ASSERT_EQ(unlink(Saved("new.pdf.part").c_str()), 0);
    OrvWriteFile(Saved("new.pdf.part"), "theirs");
    EXPECT_EQ(OrvCreateDocumentFile(Saved("new.pdf.part").c_str()), INVALID_HANDLE_VALUE)
        << "reserved: another file in its place is not written";
    std::vector<std::string> astrNames;
    ASSERT_EQ(m_folder.Names(astrNames), ERROR_SUCCESS);
    EXPECT_EQ(std::set<std::string>(astrNames.begin(), astrNames.end()),
              (std::set<std::string>{"taken.pdf", "folder", "dangling", "new.pdf.part"}));
}

TEST_F(DocumentFolder, PublishNeverReplacesAnything)
{
    OrvWriteFile(Saved("taken.pdf"), "taken");
    ASSERT_EQ(mkdir(Saved("folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink((Root() + "nowhere").c_str(), Saved("dangling").c_str()), 0);
    const CUniqueHandle hFile = WriteWorkingFile("new.pdf.part", "new");
    for (const char* pszName : {"taken.pdf", "folder", "dangling"}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(m_folder.Publish(hFile.Get(), "new.pdf.part", pszName), ERROR_ALREADY_EXISTS);
        EXPECT_EQ(OrvReadFile(Saved("new.pdf.part")), "new");
    }
    EXPECT_EQ(OrvReadFile(Saved("taken.pdf")), "taken");
    EXPECT_FALSE(OrvTestExists(Root() + "nowhere"));
    EXPECT_EQ(m_folder.Publish(hFile.Get(), "new.pdf.part", "new.pdf"), ERROR_SUCCESS);
    EXPECT_EQ(OrvReadFile(Saved("new.pdf")), "new");
    EXPECT_FALSE(OrvTestExists(Saved("new.pdf.part")));
}

// In a folder others can write, another may put a link or a file of theirs at the working name:
// that never gets the document's name, and what the link points at is not touched.
TEST_F(DocumentFolder, PublishGivesTheNameOnlyToTheFileThatWasWritten)
{
    const std::string strVictim = Root() + "victim.txt";
    struct Case { const char* pszName; std::function<void()> fnPutInPlace; };
    const Case aCases[] = {
        {"a link", [&] { ASSERT_EQ(symlink(strVictim.c_str(), Saved("doc.pdf.part").c_str()), 0); }},
        {"another file", [&] { OrvWriteFile(Saved("doc.pdf.part"), "theirs"); }},
        {"nothing", [] {}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvWriteFile(strVictim, "victim's");
        const CUniqueHandle hFile = WriteWorkingFile("doc.pdf.part", "%PDF");
        ASSERT_EQ(rename(Saved("doc.pdf.part").c_str(), (Root() + "moved away").c_str()), 0);
        c.fnPutInPlace();
        EXPECT_EQ(m_folder.Publish(hFile.Get(), "doc.pdf.part", "doc.pdf"), ERROR_ACCESS_DENIED);
        EXPECT_FALSE(OrvTestExists(Saved("doc.pdf")));
        EXPECT_EQ(OrvReadFile(strVictim), "victim's");
        std::filesystem::remove(Saved("doc.pdf.part"));
    }
}

// A document reported complete is on the disk: its data before it has its name, then the folder
// that holds the name; moved in within the file system and across.
TEST_F(DocumentFolder, PublishAndMoveInFlushTheFileAndThenTheFolder)
{
    {
        const CUniqueHandle hFile = WriteWorkingFile("doc.pdf.part", "%PDF");
        const COrvFlushRecorder flushes;
        ASSERT_EQ(m_folder.Publish(hFile.Get(), "doc.pdf.part", "doc.pdf"), ERROR_SUCCESS);
        const int iFile = flushes.FirstFlushOf(Saved("doc.pdf"));
        EXPECT_GE(iFile, 0);
        EXPECT_GT(flushes.FirstFlushOf(Saved()), iFile);
    }
    const std::string strOther = OtherFileSystemFolder();
    struct Case { const char* pszName; std::string strFolder; };
    std::vector<Case> aCases = {{"within the file system", Saved()}};
    if (!strOther.empty())
        aCases.push_back({"to another file system", strOther});
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        COrvDocumentFolder folder;
        ASSERT_EQ(COrvDocumentFolder::Open(c.strFolder, folder), ERROR_SUCCESS);
        OrvWriteFile(Root() + "document.xif", "xif");
        const COrvFlushRecorder flushes;
        ASSERT_EQ(folder.MoveIn(Root() + "document.xif", "document.xif"), ERROR_SUCCESS);
        EXPECT_EQ(OrvReadFile(c.strFolder + "/document.xif"), "xif");
        const int iFile = flushes.FirstFlushOf(c.strFolder + "/document.xif");
        EXPECT_GE(iFile, 0);
        EXPECT_GT(flushes.FirstFlushOf(c.strFolder), iFile);
        EXPECT_FALSE(OrvTestExists(Root() + "document.xif"));
    }
}

// A disk that does not take the file, or the folder's new name: no name ever shows a file that may
// not be on the disk. The file stays where it was, for its writer to remove or keep.
TEST_F(DocumentFolder, WhatTheDiskDidNotTakeGetsNoName)
{
    for (const auto eOutcome : {COrvFlushRecorder::EOutcome::Fail, COrvFlushRecorder::EOutcome::FailFolders}) {
        SCOPED_TRACE(eOutcome == COrvFlushRecorder::EOutcome::Fail ? "the file" : "the folder");
        const CUniqueHandle hFile = WriteWorkingFile("doc.pdf.part", "%PDF");
        OrvWriteFile(Root() + "document.xif", "xif");
        {
            const COrvFlushRecorder flushes(eOutcome);
            EXPECT_EQ(m_folder.Publish(hFile.Get(), "doc.pdf.part", "doc.pdf"), ERROR_GEN_FAILURE);
            EXPECT_EQ(m_folder.MoveIn(Root() + "document.xif", "document.xif"), ERROR_GEN_FAILURE);
            EXPECT_EQ(m_folder.Flush(), ERROR_GEN_FAILURE);
        }
        EXPECT_EQ(OrvTestListing(Saved()), std::set<std::string>{"doc.pdf.part"});
        EXPECT_EQ(OrvReadFile(Saved("doc.pdf.part")), "%PDF");
        EXPECT_EQ(OrvReadFile(Root() + "document.xif"), "xif");
        std::filesystem::remove(Saved("doc.pdf.part"));
    }
}

TEST_F(DocumentFolder, MoveInCopiesAFileToAnotherFileSystem)
{
    const std::string strOther = OtherFileSystemFolder();
    if (strOther.empty())
        GTEST_SKIP() << "no other file system";
    COrvDocumentFolder other;
    ASSERT_EQ(COrvDocumentFolder::Open(strOther, other), ERROR_SUCCESS);

    const std::string strSource = Root() + "document.xif";
    const std::string strContents(200000, 'd');   // more than one buffer
    OrvWriteFile(strSource, strContents);
    ASSERT_EQ(chmod(strSource.c_str(), 0640), 0);
    OrvWriteFile(strOther + "/document.xif", "taken");
    EXPECT_EQ(other.MoveIn(strSource, "document.xif"), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(OrvReadFile(strOther + "/document.xif"), "taken");
    EXPECT_EQ(OrvReadFile(strSource), strContents);

    EXPECT_EQ(other.MoveIn(strSource, "document 2.xif"), ERROR_SUCCESS);
    EXPECT_EQ(OrvReadFile(strOther + "/document 2.xif"), strContents);
    struct stat st{};
    ASSERT_EQ(stat((strOther + "/document 2.xif").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the original's permissions";
    EXPECT_FALSE(OrvTestExists(strSource));
    EXPECT_EQ(OrvTestListing(strOther), (std::set<std::string>{"document.xif", "document 2.xif"}))
        << "no copy left behind";

    ASSERT_EQ(mkdir((Root() + "folder").c_str(), 0700), 0);
    EXPECT_EQ(other.MoveIn(Root() + "folder", "folder"), ERROR_ACCESS_DENIED) << "only files move in";
    ASSERT_EQ(symlink(strSource.c_str(), (Root() + "link").c_str()), 0);
    EXPECT_EQ(other.MoveIn(Root() + "link", "link"), ERROR_ACCESS_DENIED);
}

// Working names are hidden, so that nothing unfinished shows in a user's folder. A file of
// another's making may have a working file's name, hidden or not: the working file gets the next
// free one, and the other file is left as it is.
TEST_F(DocumentFolder, AWorkingFileTakesAHiddenWorkingNameNothingHas)
{
    OrvWriteFile(Saved(".Report.TIF.part"), "the user's own");
    OrvWriteFile(Saved("Report.TIF.part"), "the user's own, not hidden");
    CUniqueHandle hFile;
    std::string strWorking;
    ASSERT_EQ(m_folder.CreateWorkingFile("Report.TIF", hFile, strWorking), ERROR_SUCCESS);
    EXPECT_EQ(strWorking, ".Report.TIF.1.part");
    EXPECT_TRUE(OrvTestIsRecordedWorkingFile(Saved(".Report.TIF.1.part")));
    EXPECT_FALSE(OrvTestIsRecordedWorkingFile(Saved(".Report.TIF.part")));
    EXPECT_EQ(m_folder.Publish(hFile.Get(), strWorking, "Report.TIF"), ERROR_SUCCESS);
    EXPECT_EQ(OrvReadFile(Saved(".Report.TIF.part")), "the user's own");
    EXPECT_EQ(OrvReadFile(Saved("Report.TIF.part")), "the user's own, not hidden");
    EXPECT_TRUE(COrvDocumentFolder::RemoveLeftoverWorkingFiles().empty());
    EXPECT_EQ(OrvTestListing(Saved()), (std::set<std::string>{".Report.TIF.part", "Report.TIF.part", "Report.TIF"}));

    for (int i = 1; i <= 9; ++i)
        OrvWriteFile(Saved((".Other.TIF." + std::to_string(i) + ".part").c_str()), "taken");
    ASSERT_EQ(symlink((Root() + "nowhere").c_str(), Saved(".Other.TIF.part").c_str()), 0);
    EXPECT_EQ(m_folder.CreateWorkingFile("Other.TIF", hFile, strWorking), ERROR_FILE_EXISTS)
        << "every working name taken";
    EXPECT_EQ(m_folder.CreateWorkingFile("../Other.TIF", hFile, strWorking), ERROR_INVALID_NAME);
    EXPECT_FALSE(OrvTestExists(Root() + "nowhere"));
}

// A working name fits a file name whatever its document's name: one near NAME_MAX keeps only its
// first characters, never half of one. Before: a document name of more than 250 bytes had no
// working file, and could not be saved.
TEST_F(DocumentFolder, AWorkingNameFitsAFileNameWhateverTheDocumentsName)
{
    const std::string strEmoji = "\xF0\x9F\x93\x84";   // four bytes in UTF-8
    std::string strLong;
    for (int i = 0; i < 63; ++i)
        strLong += strEmoji;
    strLong += "abc";                                   // 255 bytes
    struct Case { const char* pszName; std::string strFinal, strWorking; };
    const Case aCases[] = {
        {"a short name", "doc.PDF", ".doc.PDF.part"},
        {"248 bytes: room for the rest", std::string(248, 'a'), "." + std::string(248, 'a') + ".part"},
        {"255 bytes, cut before a character", strLong, "." + strLong.substr(0, 248) + ".part"},
        {"255 bytes, its second working name", strLong, "." + strLong.substr(0, 244) + ".1.part"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CUniqueHandle hFile;
        std::string strWorking;
        ASSERT_EQ(m_folder.CreateWorkingFile(c.strFinal, hFile, strWorking), ERROR_SUCCESS);
        EXPECT_EQ(strWorking, c.strWorking);
        EXPECT_LE(strWorking.size(), static_cast<size_t>(NAME_MAX));
        EXPECT_LE(strWorking.size(), c.strFinal.size() + COrvDocumentFolder::WORKING_NAME_EXTRA_CCH);
        EXPECT_TRUE(OrvTestIsRecordedWorkingFile(Saved(strWorking.c_str())));
    }
    CUniqueHandle hFile;
    std::string strWorking;
    ASSERT_EQ(m_folder.CreateWorkingFile(strLong, hFile, strWorking), ERROR_SUCCESS);
    EXPECT_EQ(m_folder.Publish(hFile.Get(), strWorking, strLong), ERROR_SUCCESS) << "published under its whole name";
    EXPECT_TRUE(OrvTestExists(Saved(strLong.c_str())));
}

// Only what the system itself left unfinished goes: a working file it made and recorded, still
// that file under its name in its folder, that no process has open. A file of anyone else's
// making with a working file's name stays, whoever made it and whatever became of the one made.
TEST_F(DocumentFolder, OnlyTheSystemsOwnLeftoversAreRemoved)
{
    // A writer that ends without finishing its working file (a kill): what it made stays behind.
    const auto fnLeaveWorkingFile = [&](const char* pszFinal) {
        const pid_t pid = OrvRunChild([&] {
            CUniqueHandle hFile;
            std::string strWorking;
            if (m_folder.CreateWorkingFile(pszFinal, hFile, strWorking) != ERROR_SUCCESS)
                return 1;
            DWORD cbWritten = 0;
            WriteFile(hFile.Get(), "%PDF-1.3", 8, &cbWritten, nullptr);
            _exit(0);
        });
        ASSERT_EQ(OrvWaitChild(pid), 0);
    };
    const std::string strUsers = Saved("Mine.PDF.part");
    struct Case {
        const char* pszName;
        std::function<void()> fnMeanwhile;   // after the writer ended, before the removal
        std::string strLeft;                 // what then has the name ".doc.PDF.part"
    };
    const Case aCases[] = {
        {"the writer's leftover", [] {}, "nothing"},
        {"replaced by a file of the user's",
         [&] {
             std::filesystem::remove(Saved(".doc.PDF.part"));
             OrvWriteFile(Saved(".doc.PDF.part"), "the user's");
         },
         "file of " + std::to_string(geteuid()) + ": the user's"},
        {"replaced by a link",
         [&] {
             std::filesystem::remove(Saved(".doc.PDF.part"));
             ASSERT_EQ(symlink(strUsers.c_str(), Saved(".doc.PDF.part").c_str()), 0);
         },
         "link to " + strUsers},
        {"its folder renamed, another with such a file put in its place",
         [&] {
             ASSERT_EQ(rename(Saved().c_str(), (Root() + "renamed").c_str()), 0);
             ASSERT_EQ(mkdir(Saved().c_str(), 0777), 0);
             OrvWriteFile(Saved(".doc.PDF.part"), "the user's");
             OrvWriteFile(strUsers, "mine");
         },
         "file of " + std::to_string(geteuid()) + ": the user's"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvWriteFile(strUsers, "mine");
        fnLeaveWorkingFile("doc.PDF");
        ASSERT_TRUE(OrvTestExists(Saved(".doc.PDF.part")));
        c.fnMeanwhile();
        COrvDocumentFolder::RemoveLeftoverWorkingFiles();
        EXPECT_EQ(OrvTestWhatIsAt(Saved(".doc.PDF.part")), c.strLeft);
        EXPECT_EQ(OrvReadFile(strUsers), "mine");
        EXPECT_TRUE(COrvDocumentFolder::RemoveLeftoverWorkingFiles().empty()) << "no entry is left to act on";
        std::filesystem::remove_all(Saved());
        std::filesystem::remove_all(Root() + "renamed");
        ASSERT_EQ(mkdir(Saved().c_str(), 0777), 0);
        ASSERT_EQ(COrvDocumentFolder::Open(Saved(), m_folder), ERROR_SUCCESS);
    }
}

// A working file another process has open is its writer's at work: it stays until the writer ends.
TEST_F(DocumentFolder, AWorkingFileInUseStays)
{
    CUniqueHandle hFile;
    std::string strWorking;
    ASSERT_EQ(m_folder.CreateWorkingFile("doc.PDF", hFile, strWorking), ERROR_SUCCESS);
    EXPECT_TRUE(COrvDocumentFolder::RemoveLeftoverWorkingFiles().empty()) << "this process's own writer";
    {
        const COrvFileHolder holder(Saved(".doc.PDF.part"));
        ASSERT_TRUE(holder.Holds());
        hFile.Reset();
        EXPECT_TRUE(COrvDocumentFolder::RemoveLeftoverWorkingFiles().empty()) << "another process's";
        EXPECT_TRUE(OrvTestExists(Saved(".doc.PDF.part")));
    }
    EXPECT_EQ(COrvDocumentFolder::RemoveLeftoverWorkingFiles(), std::vector<std::string>{Saved(".doc.PDF.part")});
    EXPECT_FALSE(OrvTestExists(Saved(".doc.PDF.part")));
}

// A writer removing its working file removes that file only, never what another put at its name.
TEST_F(DocumentFolder, RemoveWorkingFileRemovesOnlyItsFile)
{
    CUniqueHandle hFile;
    std::string strWorking;
    ASSERT_EQ(m_folder.CreateWorkingFile("doc.PDF", hFile, strWorking), ERROR_SUCCESS);
    ASSERT_EQ(rename(Saved(strWorking.c_str()).c_str(), (Root() + "moved away").c_str()), 0);
    OrvWriteFile(Saved(strWorking.c_str()), "theirs");
    EXPECT_EQ(m_folder.RemoveWorkingFile(hFile.Get(), strWorking), ERROR_ACCESS_DENIED);
    EXPECT_EQ(OrvReadFile(Saved(strWorking.c_str())), "theirs");
    std::filesystem::remove(Saved(strWorking.c_str()));
    EXPECT_EQ(m_folder.RemoveWorkingFile(hFile.Get(), strWorking), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(m_folder.CreateWorkingFile("doc.PDF", hFile, strWorking), ERROR_SUCCESS);
    EXPECT_EQ(m_folder.RemoveWorkingFile(hFile.Get(), strWorking), ERROR_SUCCESS);
    EXPECT_TRUE(OrvTestListing(Saved()).empty());
}

// The folder's path may come to lead elsewhere while it is held.
TEST_F(DocumentFolder, IsAtPathTellsWhetherThePathStillLeadsToTheFolder)
{
    ASSERT_EQ(symlink(Saved().c_str(), (Root() + "link").c_str()), 0);
    COrvDocumentFolder viaLink;
    ASSERT_EQ(COrvDocumentFolder::Open(Root() + "link", viaLink), ERROR_SUCCESS);
    EXPECT_TRUE(m_folder.IsAtPath());
    EXPECT_TRUE(viaLink.IsAtPath()) << "a link the user reaches the folder by";
    ASSERT_EQ(rename(Saved().c_str(), (Root() + "renamed").c_str()), 0);
    EXPECT_FALSE(m_folder.IsAtPath()) << "renamed away";
    ASSERT_EQ(mkdir(Saved().c_str(), 0777), 0);
    EXPECT_FALSE(m_folder.IsAtPath()) << "another put in its place";
    ASSERT_EQ(rmdir(Saved().c_str()), 0);
    ASSERT_EQ(mkdir((Root() + "elsewhere").c_str(), 0777), 0);
    ASSERT_EQ(symlink((Root() + "elsewhere").c_str(), Saved().c_str()), 0);
    EXPECT_FALSE(m_folder.IsAtPath()) << "a link to another folder put in its place";
}

TEST_F(DocumentFolder, HoldFileTakesOnlyARegularFileOfTheUsersOwn)
{
    OrvWriteFile(Saved("doc.pdf"), "old");
    OrvWriteFile(Root() + "mine.pdf", "mine");
    ASSERT_EQ(symlink((Root() + "mine.pdf").c_str(), Saved("link.pdf").c_str()), 0);
    ASSERT_EQ(mkdir(Saved("folder").c_str(), 0700), 0);
    struct Case { const char* pszName; DWORD dwError; };
    std::vector<Case> aCases = {
        {"doc.pdf", ERROR_SUCCESS},
        {"link.pdf", ERROR_ACCESS_DENIED},
        {"folder", ERROR_ACCESS_DENIED},
        {"none.pdf", ERROR_FILE_NOT_FOUND},
        {"../doc.pdf", ERROR_INVALID_NAME},
    };
    if (geteuid() == 0) {   // only root can give a file away
        OrvTestWriteForeignFile(Saved("theirs.pdf"), "theirs");
        aCases.push_back({"theirs.pdf", ERROR_ACCESS_DENIED});
    }
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CUniqueFd fdFile;
        EXPECT_EQ(m_folder.HoldFile(c.pszName, fdFile), c.dwError);
        EXPECT_EQ(static_cast<bool>(fdFile), c.dwError == ERROR_SUCCESS);
    }
    EXPECT_EQ(OrvReadFile(Root() + "mine.pdf"), "mine");
}

void DocumentFolder::ExpectReplaceCases(bool bExchange)
{
    const std::string strAgreed = Root() + "agreed.pdf";   // where the held file is moved meanwhile
    const auto fnMoveHeldAway = [&] { ASSERT_EQ(rename(Saved("doc.pdf").c_str(), strAgreed.c_str()), 0); };
    using EDisk = COrvFlushRecorder::EOutcome;
    struct Case {
        const char* pszName;
        std::function<void()> fnMeanwhile;   // between the hold and the replace
        EDisk eDisk;
        DWORD dwError;
        std::string strFinal;                // "doc.pdf" then reads so
        std::set<std::string> astrLeft;      // the folder's names then
        EOrvReplaceGone eGone = EOrvReplaceGone::Publish;
    };
    const std::set<std::string> BOTH = {"doc.pdf", "doc.pdf.part"};
    const Case aCases[] = {
        {"the held file", [] {}, EDisk::Succeed, ERROR_SUCCESS, "new", {"doc.pdf"}},
        {"nothing has the name any more", [&] { std::filesystem::remove(Saved("doc.pdf")); }, EDisk::Succeed,
         ERROR_SUCCESS, "new", {"doc.pdf"}},
        {"nothing has the name any more, and none is given", [&] { std::filesystem::remove(Saved("doc.pdf")); },
         EDisk::Succeed, ERROR_FILE_NOT_FOUND, "", {"doc.pdf.part"}, EOrvReplaceGone::Refuse},
        {"the held file renamed, and its name not given", fnMoveHeldAway, EDisk::Succeed, ERROR_FILE_NOT_FOUND, "",
         {"doc.pdf.part"}, EOrvReplaceGone::Refuse},
        {"another file in its place",
         [&] {
             fnMoveHeldAway();
             OrvWriteFile(Saved("doc.pdf"), "theirs");
         },
         EDisk::Succeed, ERROR_ACCESS_DENIED, "theirs", BOTH},
        {"a link in its place, to the held file",
         [&] {
             fnMoveHeldAway();
             ASSERT_EQ(symlink(strAgreed.c_str(), Saved("doc.pdf").c_str()), 0);
         },
         EDisk::Succeed, ERROR_ACCESS_DENIED, "old", BOTH},
        {"another file at the working name",
         [&] {
             ASSERT_EQ(rename(Saved("doc.pdf.part").c_str(), (Root() + "moved away").c_str()), 0);
             OrvWriteFile(Saved("doc.pdf.part"), "theirs");
         },
         EDisk::Succeed, ERROR_ACCESS_DENIED, "old", BOTH},
        {"the disk does not take the file", [] {}, EDisk::Fail, ERROR_GEN_FAILURE, "old", BOTH},
        {"the disk does not take the name", [] {}, EDisk::FailFolders, ERROR_GEN_FAILURE, "old", BOTH},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvWriteFile(Saved("doc.pdf"), "old");
        CUniqueFd fdHeld;
        ASSERT_EQ(m_folder.HoldFile("doc.pdf", fdHeld), ERROR_SUCCESS);
        const CUniqueHandle hFile = WriteWorkingFile("doc.pdf.part", "new");
        c.fnMeanwhile();
        const pid_t pid = OrvRunChild([&] {
            if (!bExchange && !LoseTheExchangeOfNames())
                return 100;
            const COrvFlushRecorder flushes(c.eDisk);
            const DWORD dwError = m_folder.Replace(hFile.Get(), "doc.pdf.part", "doc.pdf", fdHeld, c.eGone);
            const int iFile = flushes.FirstFlushOf(Saved("doc.pdf"));
            if (dwError == ERROR_SUCCESS && (iFile < 0 || flushes.FirstFlushOf(Saved()) <= iFile))
                return 101;   // not the file, then its folder
            return static_cast<int>(dwError);
        });
        EXPECT_EQ(OrvWaitChild(pid), static_cast<int>(c.dwError));
        EXPECT_EQ(OrvReadFile(Saved("doc.pdf")), c.strFinal);
        EXPECT_EQ(OrvTestListing(Saved()), c.astrLeft);
        if (OrvTestExists(strAgreed)) {
            EXPECT_EQ(OrvReadFile(strAgreed), "old") << "the held file, moved away, is as it was";
        }
        for (const std::string& strName : OrvTestListing(Saved()))
            std::filesystem::remove(Saved(strName.c_str()));
        std::filesystem::remove(strAgreed);
    }
}

// The user agreed to replace the file that had the name: the new file takes its place only while
// the name still is that file, and the old one goes only once the new one's name is on the disk. A
// name that nothing has any more is given, or not, as the caller asks.
TEST_F(DocumentFolder, ReplaceTakesOnlyThePlaceOfTheHeldFile)
{
    ExpectReplaceCases(true);
}

TEST_F(DocumentFolder, ReplaceWhereNamesCannotBeExchanged)
{
    const pid_t pid = OrvRunChild([] { return LoseTheExchangeOfNames() ? 0 : 1; });
    if (OrvWaitChild(pid) != 0)
        GTEST_SKIP() << "no filter of system calls here";
    ExpectReplaceCases(false);
}
