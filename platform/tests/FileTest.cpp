/*
 * Tests the file calls against the test root: CreateFileA dispositions, reads, writes and pointer
 * moves, sizes, exclusive locks, deletion, folders, and flushes made to fail by COrvFlushRecorder.
 * Most of the file tests the document calls. A host reserves a file by its handle with
 * OrvReserveFile or COrvDocumentFolder, and a writer that opens that path with
 * OrvCreateDocumentFile gets that very file or nothing. A plain path instead gets a hidden working
 * file beside the name, which OrvFinishDocumentFile puts at the name once flushed, and which
 * OrvDeleteOpenFile removes on failure. Each test checks both the outcome on disk and the last
 * error each call leaves.
 */
#include <orv/platform/File.h>

#include <orv/platform/DocumentFolder.h>

#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/testing/FlushRecorder.h>
#include <orv/testing/OrvTest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

class File : public COrvTest {
protected:
    // Appends the name to Root() with no separator added, so names may carry folders, as in
    // "folder link/doc.PDF.part".
    std::string Path(const char* pszName) const { return Root() + pszName; }
    // The names in the root but the state folder the system keeps there.
    std::set<std::string> Listing() const
    {
        std::set<std::string> astrNames = OrvTestListing(Root());
        astrNames.erase("state");
        return astrNames;
    }
};

TEST_F(File, CreationDispositionsOpenCreateOrRefuse)
{
    struct Case { const char* pszName; bool bExists; DWORD dwDisposition; bool bOpens; DWORD dwError; size_t cbAfter; };
    // Each case starts with no file, or with the 3-byte "abc" when bExists; cbAfter is the file's
    // size after the call, 3 where the contents must survive (a refused CREATE_NEW, OPEN_EXISTING,
    // and the unknown disposition 9).
    const Case aCases[] = {
        {"create new on a free name", false, CREATE_NEW, true, ERROR_SUCCESS, 0},
        {"create new on an existing file", true, CREATE_NEW, false, ERROR_FILE_EXISTS, 3},
        {"create always truncates", true, CREATE_ALWAYS, true, ERROR_SUCCESS, 0},
        {"open existing keeps the contents", true, OPEN_EXISTING, true, ERROR_SUCCESS, 3},
        {"open existing on a missing file", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, 0},
        {"open always creates", false, OPEN_ALWAYS, true, ERROR_SUCCESS, 0},
        {"truncate existing", true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, 0},
        {"unknown disposition", true, 9, false, ERROR_INVALID_PARAMETER, 3},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const std::string strPath = Path("file.bin");
        // Removing the file first keeps each case from seeing an earlier case's file; the earlier
        // handle is already closed because hFile lives only in the loop body.
        std::remove(strPath.c_str());
        if (c.bExists)
            OrvWriteFile(strPath, "abc");
        CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        c.dwDisposition, FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_EQ(static_cast<bool>(hFile), c.bOpens);
        // The error is checked on success too, where ERROR_SUCCESS is expected, so an open that
        // succeeds must reset it.
        EXPECT_EQ(GetLastError(), c.dwError);
        // The size is only read when there is a file to read: after a successful open or when one
        // existed beforehand.
        if (c.bOpens || c.bExists) {
            EXPECT_EQ(OrvReadFile(strPath).size(), c.cbAfter);
        }
    }
}

TEST_F(File, ReadWriteAndMoveThePointer)
{
    const std::string strPath = Path("rw.bin");
    CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(hFile);
    DWORD cb = 0;
    ASSERT_TRUE(WriteFile(hFile.Get(), "0123456789", 10, &cb, nullptr));
    EXPECT_EQ(cb, 10u);
    // A move of 0 from FILE_CURRENT reports the position without changing it: 10 after writing 10
    // bytes.
    EXPECT_EQ(SetFilePointer(hFile.Get(), 0, nullptr, FILE_CURRENT), 10u);
    EXPECT_EQ(SetFilePointer(hFile.Get(), 4, nullptr, FILE_BEGIN), 4u);
    char sz[16] = {};
    // From offset 4 of 10 bytes a 16-byte read returns 6; sz was zeroed, so those 6 bytes are
    // followed by a terminator for EXPECT_STREQ.
    ASSERT_TRUE(ReadFile(hFile.Get(), sz, 16, &cb, nullptr));
    EXPECT_EQ(cb, 6u) << "a read at the end of the file is short, not a failure";
    EXPECT_STREQ(sz, "456789");
    ASSERT_TRUE(ReadFile(hFile.Get(), sz, 16, &cb, nullptr));
    EXPECT_EQ(cb, 0u);
    // 3 back from the end of the 10-byte file is offset 7.
    EXPECT_EQ(SetFilePointer(hFile.Get(), -3, nullptr, FILE_END), 7u);
    EXPECT_EQ(SetFilePointer(hFile.Get(), 20, nullptr, FILE_BEGIN), 20u) << "past the end is allowed";

    struct Case { const char* pszName; LONG lDistance; DWORD dwMethod; DWORD dwError; };
    const Case aCases[] = {
        {"before the start", -21, FILE_CURRENT, ERROR_NEGATIVE_SEEK},
        {"unknown method", 0, 3, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(SetFilePointer(hFile.Get(), c.lDistance, nullptr, c.dwMethod), INVALID_SET_FILE_POINTER);
        EXPECT_EQ(GetLastError(), c.dwError);
    }
    // Both refused moves left the pointer at 20.
    EXPECT_EQ(SetFilePointer(hFile.Get(), 0, nullptr, FILE_CURRENT), 20u) << "a failed move does not move";
}

TEST_F(File, CallsOnOtherHandlesFail)
{
    // cb starts at 7 to show that a failing ReadFile sets the count to 0.
    DWORD cb = 7;
    BYTE by = 0;
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, &by, 1, &cb, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(cb, 0u);
    EXPECT_FALSE(WriteFile(nullptr, &by, 1, &cb, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetFilePointer(nullptr, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(File, SizeOfAnOpenFile)
{
    const std::string strPath = Path("sized.bin");
    OrvWriteFile(strPath, "0123456789");
    CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
    ASSERT_TRUE(hFile);
    EXPECT_EQ(GetFileSize(hFile.Get(), nullptr), 10u);
    // Reading the size leaves the file pointer where it was, at 0.
    EXPECT_EQ(SetFilePointer(hFile.Get(), 0, nullptr, FILE_CURRENT), 0u) << "the pointer stays";
    DWORD dwHigh = 0;
    // Asking for the high word is refused with ERROR_INVALID_PARAMETER, so only sizes that fit in
    // one DWORD can be reported.
    EXPECT_EQ(GetFileSize(hFile.Get(), &dwHigh), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // 2^32 bytes is one more than a DWORD holds, so the same call on the grown file fails with
    // ERROR_FILE_TOO_LARGE.
    ASSERT_EQ(truncate(strPath.c_str(), 0x100000000LL), 0);   // sparse: 4 GiB
    EXPECT_EQ(GetFileSize(hFile.Get(), nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(GetFileSize(nullptr, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A file kept to itself by one open cannot be taken by another, in this process or another, until
// the first handle goes.
TEST_F(File, ExclusiveLockKeepsOtherOpensOut)
{
    const std::string strPath = Path("queued.KTF");
    OrvWriteFile(strPath, "II*");
    // Share mode 0 does not stop a second open; only the lock taken by OrvLockFileExclusive keeps
    // the other handle out.
    const auto fnOpen = [&] {
        return CUniqueHandle(CreateFileA(strPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    CUniqueHandle hWriter = fnOpen();
    ASSERT_TRUE(OrvLockFileExclusive(hWriter.Get()));
    const CUniqueHandle hReader = fnOpen();
    ASSERT_TRUE(hReader) << "the open itself is not refused";
    EXPECT_FALSE(OrvLockFileExclusive(hReader.Get()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // The child opens the file afresh and exits with 0 only if its lock is refused with
    // ERROR_SHARING_VIOLATION while hWriter still holds the lock.
    const pid_t pid = OrvRunChild([&] {
        const CUniqueHandle hChild = fnOpen();
        return !OrvLockFileExclusive(hChild.Get()) && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 1;
    });
    EXPECT_EQ(OrvWaitChild(pid), 0) << "another process is kept out too";

    // Closing the writer's handle releases its lock, so the reader's handle can then take it.
    hWriter.Reset();
    EXPECT_TRUE(OrvLockFileExclusive(hReader.Get()));
    EXPECT_FALSE(OrvLockFileExclusive(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(File, ReadOnlyHandleRefusesWrites)
{
    const std::string strPath = Path("ro.bin");
    OrvWriteFile(strPath, "abc");
    CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(hFile);
    DWORD cb = 0;
    EXPECT_FALSE(WriteFile(hFile.Get(), "x", 1, &cb, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);   // EBADF: not open for writing
    EXPECT_EQ(OrvReadFile(strPath), "abc");
}

TEST_F(File, WriteIntoAFullFileReportsDiskFullAndWhatWasWritten)
{
    const std::string strPath = Path("full.bin");
    // The kernel cuts the write at the full disk's limit.
    const pid_t pid = OrvRunChildOnAFullDisk(100, [&] {
        CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!hFile)
            return 11;
        const std::string str(150, 'x');
        DWORD cb = 0;
        if (WriteFile(hFile.Get(), str.data(), 150, &cb, nullptr))
            return 12;
        if (GetLastError() != ERROR_DISK_FULL)
            return 13;
        return cb == 100 ? 0 : 14;
    });
    EXPECT_EQ(OrvWaitChild(pid), 0);
}

TEST_F(File, DeleteFileRemovesTheNameOnly)
{
    const std::string strPath = Path("gone.bin");
    OrvWriteFile(strPath, "abc");
    CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
    ASSERT_TRUE(hFile);
    // Deleting the name of an open file succeeds; the name is gone at once, while the handle still
    // reads all 3 bytes.
    EXPECT_TRUE(DeleteFileA(strPath.c_str()));
    EXPECT_EQ(access(strPath.c_str(), F_OK), -1);
    char ach[3];
    DWORD cbRead = 0;
    EXPECT_TRUE(ReadFile(hFile.Get(), ach, 3, &cbRead, nullptr)) << "the open handle keeps the contents";
    EXPECT_EQ(cbRead, 3u);

    const std::string strTarget = Path("target.bin");
    OrvWriteFile(strTarget, "kept");
    // Deleting a symbolic link removes the link and leaves the file it points at.
    ASSERT_EQ(symlink(strTarget.c_str(), Path("link").c_str()), 0);
    EXPECT_TRUE(DeleteFileA(Path("link").c_str()));
    EXPECT_EQ(OrvReadFile(strTarget), "kept") << "a link goes, not what it points at";

    struct Case { const char* pszName; std::string strPath; DWORD dwError; };
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
    const Case aCases[] = {
        {"missing file", Path("missing.bin"), ERROR_FILE_NOT_FOUND},
        {"a folder", Path("folder"), ERROR_ACCESS_DENIED},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_FALSE(DeleteFileA(c.strPath.c_str()));
        EXPECT_EQ(GetLastError(), c.dwError);
    }
    EXPECT_FALSE(DeleteFileA(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(File, FoldersAreCreatedPrivateAndRemovedOnlyWhenEmpty)
{
    const std::string strFolder = Path("Scans");
    ASSERT_TRUE(CreateDirectoryA(strFolder.c_str(), nullptr));
    struct stat st{};
    ASSERT_EQ(lstat(strFolder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The folder is made with mode 0700 even though no security attributes are passed; the 0777
    // mask drops the file-type bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    OrvWriteFile(Path("file.bin"), "abc");
    ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);
    struct Case { const char* pszName; std::string strPath; DWORD dwError; };
    // Any name already taken, by a folder, a file or a dangling link, gives ERROR_ALREADY_EXISTS;
    // the link is not followed, which the check on "nowhere" below confirms.
    const Case aCases[] = {
        {"a folder of that name", strFolder, ERROR_ALREADY_EXISTS},
        {"a file of that name", Path("file.bin"), ERROR_ALREADY_EXISTS},
        {"a link to nowhere is not followed", Path("dangling"), ERROR_ALREADY_EXISTS},
        {"a missing parent", Path("none/Scans"), ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_FALSE(CreateDirectoryA(c.strPath.c_str(), nullptr));
        EXPECT_EQ(GetLastError(), c.dwError);
    }
    EXPECT_FALSE(std::filesystem::exists(Path("nowhere")));
    EXPECT_EQ(OrvReadFile(Path("file.bin")), "abc");

    OrvWriteFile(strFolder + "/page.tif", "x");
    // A folder with a file in it is refused with ERROR_DIR_NOT_EMPTY and keeps the file; once
    // emptied it is removed, and a second removal finds nothing.
    EXPECT_FALSE(RemoveDirectoryA(strFolder.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_TRUE(std::filesystem::exists(strFolder + "/page.tif"));
    std::filesystem::remove(strFolder + "/page.tif");
    EXPECT_TRUE(RemoveDirectoryA(strFolder.c_str()));
    EXPECT_FALSE(std::filesystem::exists(strFolder));
    EXPECT_FALSE(RemoveDirectoryA(strFolder.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A disk that does not take the data: the flush fails.
TEST_F(File, AFlushTheDiskRefusesFails)
{
    const std::string strPath = Path("queued.KTF");
    OrvWriteFile(strPath, "II*");
    CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
    ASSERT_TRUE(hFile);
    // Before the recorder is set up the flush goes to the real disk and succeeds.
    EXPECT_TRUE(FlushFileBuffers(hFile.Get())) << "the real disk";

    // With the recorder set to Fail, the same handle's flush fails with ERROR_GEN_FAILURE, while a
    // null handle still fails with ERROR_INVALID_HANDLE.
    const COrvFlushRecorder flushes(COrvFlushRecorder::EOutcome::Fail);
    EXPECT_FALSE(FlushFileBuffers(hFile.Get()));
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_FALSE(FlushFileBuffers(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A writer given a path its host reserved writes that very file, however the folder is reached, or
// nothing: never a link, nor a file another put at the name, not even one of the user's own.
TEST_F(File, AReservedFileIsOpenedOnlyAsItself)
{
    const std::string strPath = Path("doc.PDF.part");
    const std::string strVictim = Path("victim.txt");
    OrvWriteFile(strVictim, "victim's");
    // "folder link" points at the root itself, so "folder link/doc.PDF.part" reaches the reserved
    // file by a second path.
    ASSERT_EQ(symlink(Root().c_str(), Path("folder link").c_str()), 0);
    CUniqueHandle hReserved(CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(hReserved);
    DWORD cbWritten = 0;
    // Writing "old" first lets the writer's open be seen to empty the reserved file.
    ASSERT_TRUE(WriteFile(hReserved.Get(), "old", 3, &cbWritten, nullptr));
    ASSERT_TRUE(OrvReserveFile(hReserved.Get()));
    ASSERT_TRUE(OrvReserveFile(hReserved.Get())) << "twice is once";
    // Through either path the writer gets the reserved file emptied, and its 4 bytes show up in
    // the size read through hReserved.
    for (const std::string& strWay : {strPath, Path("folder link/doc.PDF.part")}) {
        SCOPED_TRACE(strWay);
        const CUniqueHandle hWriter(OrvCreateDocumentFile(strWay.c_str()));
        ASSERT_TRUE(hWriter);
        EXPECT_EQ(GetFileSize(hWriter.Get(), nullptr), 0u) << "emptied, as a file created anew";
        ASSERT_TRUE(WriteFile(hWriter.Get(), "%PDF", 4, &cbWritten, nullptr));
        EXPECT_EQ(GetFileSize(hReserved.Get(), nullptr), 4u) << "the reserved file itself";
    }
    EXPECT_EQ(OrvReadFile(strPath), "%PDF");

    struct Case { const char* pszName; std::function<void()> fnPutInPlace; DWORD dwError; };
    // With the reserved file's name removed, each case puts a link to the victim, a file of the
    // user's own, or nothing at the name; none of these is the reserved file hReserved still
    // holds, so each open is refused and the name is left as it was.
    const Case aCases[] = {
        {"a link to another file", [&] { ASSERT_EQ(symlink(strVictim.c_str(), strPath.c_str()), 0); }, ERROR_ACCESS_DENIED},
        {"another file of the user's own", [&] { OrvWriteFile(strPath, "theirs"); }, ERROR_ACCESS_DENIED},
        {"nothing: no file is made in its place", [] {}, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // The first round removes the reserved file's name while hReserved keeps the file open;
        // later rounds remove what the previous round put there.
        std::filesystem::remove(strPath);
        c.fnPutInPlace();
        const std::string strBefore = OrvTestWhatIsAt(strPath);
        EXPECT_EQ(OrvCreateDocumentFile(strPath.c_str()), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.dwError);
        EXPECT_EQ(OrvTestWhatIsAt(strPath), strBefore);
    }
    EXPECT_EQ(OrvReadFile(strVictim), "victim's");

    // The reservation goes with the handle: the name is then an ordinary one, whose file of the
    // user's own is replaced once the document is complete.
    std::filesystem::remove(strPath);
    OrvWriteFile(strPath, "theirs");
    // Closing the reserving handle ends the reservation, so the same name is then handled as a
    // plain path and the finished document replaces "theirs".
    hReserved.Reset();
    const CUniqueHandle hWriter(OrvCreateDocumentFile(strPath.c_str()));
    ASSERT_TRUE(hWriter);
    ASSERT_TRUE(WriteFile(hWriter.Get(), "%PDF", 4, &cbWritten, nullptr));
    EXPECT_TRUE(OrvFinishDocumentFile(hWriter.Get()));
    EXPECT_EQ(OrvReadFile(strPath), "%PDF");
}

// The host holds the folder it chose; the folder is renamed and another put in its place before the
// writer opens the path: the writer still writes the reserved file, in the folder it was made in,
// and nothing is made in the other.
TEST_F(File, AReservedPathLeadsToItsFileWhereverTheFolderWent)
{
    ASSERT_EQ(mkdir(Path("Saved").c_str(), 0777), 0);
    COrvDocumentFolder folder;
    ASSERT_EQ(COrvDocumentFolder::Open(Path("Saved"), folder), ERROR_SUCCESS);
    CUniqueHandle hReserved;
    std::string strWorking;
    // The folder hands back a handle on the working file it made and that file's name, which the
    // last check shows to be ".K.TIF.part".
    ASSERT_EQ(folder.CreateWorkingFile("K.TIF", hReserved, strWorking), ERROR_SUCCESS);
    // The folder is renamed and a fresh "Saved" made in its place, so an open that went by name
    // would land in the new, empty folder.
    ASSERT_EQ(rename(Path("Saved").c_str(), Path("Moved").c_str()), 0);
    ASSERT_EQ(mkdir(Path("Saved").c_str(), 0777), 0);

    // The path PathOf gives still reaches the reserved file in "Moved", so the write shows up
    // through hReserved and "Saved" stays empty.
    const CUniqueHandle hWriter(OrvCreateDocumentFile(folder.PathOf(strWorking).c_str()));
    ASSERT_TRUE(hWriter);
    DWORD cbWritten = 0;
    ASSERT_TRUE(WriteFile(hWriter.Get(), "II*", 3, &cbWritten, nullptr));
    EXPECT_EQ(GetFileSize(hReserved.Get(), nullptr), 3u) << "the reserved file itself";
    EXPECT_TRUE(OrvTestListing(Path("Saved")).empty());
    EXPECT_EQ(OrvReadFile(Path("Moved/.K.TIF.part")), "II*");
}

TEST_F(File, OnlyAFileWithANameIsReserved)
{
    const std::string strPath = Path("gone.part");
    const CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(hFile);
    // Once the name is deleted the file has none, so reserving it fails with ERROR_FILE_NOT_FOUND.
    ASSERT_TRUE(DeleteFileA(strPath.c_str()));
    EXPECT_FALSE(OrvReserveFile(hFile.Get()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(OrvReserveFile(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A path no handle reserves (a host other than ours hands the writer a plain path) gets a new file,
// or replaces the user's own file of that name, once complete: until then the document is in a
// hidden working file beside it, and the name as it was. Anything else at the name is left as it
// is: in a folder others can write, a link would have the user's document written over any file of
// the user's, and another user's file is not this user's to replace.
TEST_F(File, APlainPathGetsANewFileOrTheUsersOwn)
{
    const std::string strPath = Path("doc.pdf");
    const std::string strVictim = Path("victim.txt");
    struct Case { const char* pszName; std::function<void()> fnPutInPlace; DWORD dwError; };
    std::vector<Case> aCases = {
        {"nothing", [] {}, ERROR_SUCCESS},
        {"a file of the user's own", [&] { OrvWriteFile(strPath, "old contents"); }, ERROR_SUCCESS},
        {"a link to a file of the user's own", [&] { ASSERT_EQ(symlink(strVictim.c_str(), strPath.c_str()), 0); },
         ERROR_ACCESS_DENIED},
        {"a link to nowhere", [&] { ASSERT_EQ(symlink(Path("nowhere").c_str(), strPath.c_str()), 0); },
         ERROR_ACCESS_DENIED},
        {"a folder", [&] { ASSERT_EQ(mkdir(strPath.c_str(), 0700), 0); }, ERROR_ACCESS_DENIED},
        {"a fifo", [&] { ASSERT_EQ(mkfifo(strPath.c_str(), 0600), 0); }, ERROR_ACCESS_DENIED},
    };
    // Giving a file to another user takes root, so that case is only added when running as root.
    if (geteuid() == 0)   // only root can give a file away
        aCases.push_back(
            {"another user's file", [&] { OrvTestWriteForeignFile(strPath, "theirs"); }, ERROR_ACCESS_DENIED});
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // The victim is written afresh each round, and remove_all at the end clears whatever the
        // case left at the name, folders included.
        OrvWriteFile(strVictim, "victim's");
        c.fnPutInPlace();
        const std::string strBefore = OrvTestWhatIsAt(strPath);
        const CUniqueHandle hFile(OrvCreateDocumentFile(strPath.c_str()));
        // The error is checked whether or not a handle came back: ERROR_SUCCESS for the two cases
        // that open.
        EXPECT_EQ(GetLastError(), c.dwError);
        if (hFile) {
            DWORD cbWritten = 0;
            ASSERT_TRUE(WriteFile(hFile.Get(), "%PDF", 4, &cbWritten, nullptr));
            // Until the document is finished the name still holds what the case put there:
            // nothing, or "old contents".
            EXPECT_EQ(OrvTestWhatIsAt(strPath), strBefore) << "the name as it was until the document is complete";
            EXPECT_EQ(Listing().count(".doc.pdf.part"), 1u) << "written beside it";
            EXPECT_TRUE(OrvTestIsRecordedWorkingFile(Path(".doc.pdf.part")));
            EXPECT_TRUE(OrvFinishDocumentFile(hFile.Get()));
            EXPECT_EQ(OrvReadFile(strPath), "%PDF") << "written at the path";
            // After finishing only the document and the victim remain; the working file has become
            // doc.pdf.
            EXPECT_EQ(Listing(), (std::set<std::string>{"doc.pdf", "victim.txt"}));
        } else {
            EXPECT_EQ(OrvTestWhatIsAt(strPath), strBefore);
        }
        EXPECT_EQ(OrvReadFile(strVictim), "victim's");
        // A link to nowhere must not get its target created by the open.
        EXPECT_FALSE(OrvTestExists(Path("nowhere")));
        std::filesystem::remove_all(strPath);
    }

    // A missing parent gives ERROR_PATH_NOT_FOUND and a null path ERROR_INVALID_PARAMETER, each
    // with no handle.
    EXPECT_EQ(OrvCreateDocumentFile(Path("none/doc.pdf").c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(OrvCreateDocumentFile(nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Before: the user's file was emptied when the document began, and deleted when it failed.
// Now the document is written beside it, and the user's file stays byte for byte until the
// document is complete and on the disk, with its permissions; a failure leaves it as it was.
TEST_F(File, TheUsersFileIsReplacedOnlyByACompleteDocument)
{
    const std::string strPath = Path("doc.pdf");
    const std::string strOld(100000, 'o');
    using EDisk = COrvFlushRecorder::EOutcome;
    struct Case {
        const char* pszName;
        EDisk eDisk;                         // at the end of the document
        std::function<void()> fnMeanwhile;   // while the document is written
        bool bComplete;                      // the writer finishes it (else it fails and removes it)
        // The last error OrvFinishDocumentFile must leave; ERROR_SUCCESS also means it must return
        // TRUE.
        DWORD dwFinish;
        std::string strAfter;                // what the name then holds
    };
    // Failing the document's flush or the folder's flush gives ERROR_GEN_FAILURE and keeps the old
    // file; a file put at the name meanwhile gives ERROR_ACCESS_DENIED and is kept as "theirs".
    const Case aCases[] = {
        {"a complete document", EDisk::Succeed, [] {}, true, ERROR_SUCCESS, "%PDF"},
        {"a document that fails", EDisk::Succeed, [] {}, false, ERROR_SUCCESS, strOld},
        {"the disk does not take the document", EDisk::Fail, [] {}, true, ERROR_GEN_FAILURE, strOld},
        {"the disk does not take the name", EDisk::FailFolders, [] {}, true, ERROR_GEN_FAILURE, strOld},
        {"another file put at the name meanwhile", EDisk::Succeed,
         [&] {
             std::filesystem::remove(strPath);
             OrvWriteFile(strPath, "theirs");
         },
         true, ERROR_ACCESS_DENIED, "theirs"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvWriteFile(strPath, strOld);
        ASSERT_EQ(chmod(strPath.c_str(), 0640), 0);
        // A user's file that already has the working file's name must survive untouched, so the
        // writer can neither write into it nor remove it.
        OrvWriteFile(Path(".doc.pdf.part"), "the user's own");   // a file with a working file's name
        const CUniqueHandle hFile(OrvCreateDocumentFile(strPath.c_str()));
        ASSERT_TRUE(hFile);
        DWORD cbWritten = 0;
        ASSERT_TRUE(WriteFile(hFile.Get(), "%PDF", 4, &cbWritten, nullptr));
        EXPECT_EQ(OrvReadFile(strPath), strOld) << "untouched while the document is written";
        c.fnMeanwhile();
        if (c.bComplete) {
            // The recorder is set up only for the finish, so the writes before it go to the real
            // disk.
            const COrvFlushRecorder flushes(c.eDisk);
            EXPECT_EQ(OrvFinishDocumentFile(hFile.Get()), c.dwFinish == ERROR_SUCCESS);
            EXPECT_EQ(GetLastError(), c.dwFinish);
        }
        // Whenever the document did not finish, OrvDeleteOpenFile is given the handle and the
        // document's path, yet it removes only the working file the handle has open, so the old
        // file at the path survives.
        if (!c.bComplete || c.dwFinish != ERROR_SUCCESS) {
            EXPECT_TRUE(OrvDeleteOpenFile(hFile.Get(), strPath.c_str())) << "the working file goes";
        }
        EXPECT_EQ(OrvReadFile(strPath), c.strAfter);
        EXPECT_EQ(OrvReadFile(Path(".doc.pdf.part")), "the user's own");
        EXPECT_EQ(Listing(), (std::set<std::string>{"doc.pdf", ".doc.pdf.part"}));
        struct stat st{};
        ASSERT_EQ(stat(strPath.c_str(), &st), 0);
        // A replaced file keeps the old file's 0640 mode; the file put there by another has its
        // own mode and is not checked.
        if (c.strAfter != "theirs") {
            EXPECT_EQ(st.st_mode & 07777, 0640u) << "the old file's permissions";
        }
        std::filesystem::remove(strPath);
        std::filesystem::remove(Path(".doc.pdf.part"));
    }
}

// A writer removing what it wrote removes its own file only, never what another put at the name.
TEST_F(File, AWriterRemovesOnlyTheFileItHasOpen)
{
    const std::string strPath = Path("doc.pdf");
    const std::string strVictim = Path("victim.txt");
    OrvWriteFile(strVictim, "victim's");
    struct Case { const char* pszName; std::function<void()> fnPutInPlace; DWORD dwError; std::string strAfter; };
    // Its own file is removed and nothing remains; another file or a link at the name is refused
    // with ERROR_ACCESS_DENIED and left as it is; an empty name gives ERROR_FILE_NOT_FOUND.
    const Case aCases[] = {
        {"its own file", [] {}, ERROR_SUCCESS, "nothing"},
        {"another file put at the name",
         [&] {
             std::filesystem::remove(strPath);
             OrvWriteFile(strPath, "theirs");
         },
         ERROR_ACCESS_DENIED, "file of " + std::to_string(geteuid()) + ": theirs"},
        {"a link put at the name",
         [&] {
             std::filesystem::remove(strPath);
             ASSERT_EQ(symlink(strVictim.c_str(), strPath.c_str()), 0);
         },
         ERROR_ACCESS_DENIED, "link to " + strVictim},
        {"nothing at the name", [&] { std::filesystem::remove(strPath); }, ERROR_FILE_NOT_FOUND, "nothing"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(hFile);
        c.fnPutInPlace();
        // The file at the name is removed only when it is the one the handle has open.
        EXPECT_EQ(OrvDeleteOpenFile(hFile.Get(), strPath.c_str()), c.dwError == ERROR_SUCCESS);
        EXPECT_EQ(GetLastError(), c.dwError);
        EXPECT_EQ(OrvTestWhatIsAt(strPath), c.strAfter);
        std::filesystem::remove(strPath);
    }
    EXPECT_EQ(OrvReadFile(strVictim), "victim's");
}
