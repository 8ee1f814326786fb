/*
 * Tests of CCrtFile, the file wrapper of the logging library: how Init builds a path from a folder
 * choice and where it refuses, opening, locking byte 0 against other descriptors and processes,
 * reading and writing, seeking, cutting, removing, and the check Init makes once per process with
 * the file CCRTFILE.TMP. Each test runs its body through InChild, so settings such as a timeout or
 * that check's answer stay in that child and do not reach other tests. Objects made with TRUE are
 * quiet; the others report failures as log lines, which LogHas finds by level, module and text.
 */
#include "log/CrtFile.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Time.h>

#include "LogTestSupport.h"
#include "common/LogClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The level and module columns that LogHas matches, padded with spaces as they stand in a written
// line.
constexpr const char* MODULE = "LOGTESTS    ";
constexpr const char* ERROR_DEV = "Error    Dev    ";
constexpr const char* ERROR_API = "Error    Api    ";

// Gives an empty string when GetPathAndFile refuses, so a comparison with an expected path fails
// instead of building a string from a null pointer.
std::string PathOf(const CCrtFile& file)
{
    char szPath[MAX_PATH];
    // The whole buffer is offered; the size protocol refuses a size that is not larger than the
    // path's length.
    UINT uSize = sizeof szPath;
    return file.GetPathAndFile(szPath, &uSize) ? szPath : "";
}

// Holds the lock on byte 0 of a file through a descriptor of its own, as another user would.
class CLockHolder {
public:
    // O_CREAT lets the holder lock a file that does not exist yet, such as CCRTFILE.TMP.
    explicit CLockHolder(const std::string& strPath) : m_fd(open(strPath.c_str(), O_RDWR | O_CREAT, 0600))
    {
        struct flock fl{};
        // An open file description lock conflicts with every other description, even in the same
        // process, so the holder also excludes a CCrtFile in this process; F_OFD_SETLK does not
        // wait.
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_len = 1;
        EXPECT_EQ(fcntl(m_fd, F_OFD_SETLK, &fl), 0) << strPath;
    }
    // Closing the descriptor releases the lock.
    ~CLockHolder() { close(m_fd); }

private:
    int m_fd;
};

} // namespace

class CrtFileTest : public CLogTest {};

TEST_F(CrtFileTest, InitBuildsThePathFromTheFolderChoice)
{
    std::string strProgramFolder;
    ASSERT_EQ(OrvProgramFolder(strProgramFolder), ERROR_SUCCESS);
    char szCurrent[MAX_PATH];
    ASSERT_NE(getcwd(szCurrent, sizeof szCurrent), nullptr);
    // Has no trailing separator, so flag 1 must add one; the next case gives one and expects no
    // second.
    const std::string strDir = Root() + "given";
    struct Case { const char* pszName; const char* pszFile; BYTE ucDirFlag; std::string strDir, strPath; };
    const Case aCases[] = {
        {"flag 0 keeps a relative name", "rel/a.log", 0, "", "rel/a.log"},
        {"flag 0 keeps an absolute name", "/x/a.log", 0, "", "/x/a.log"},
        {"flag 1 adds the separator", "a.log", 1, strDir, strDir + "/a.log"},
        {"flag 1 does not double it", "a.log", 1, strDir + "/", strDir + "/a.log"},
        {"flag 2: the deliverables", "a.log", 2, "", strProgramFolder + "a.log"},
        {"flag 3: the temporary folder", "a.log", 3, "", TempPath("a.log")},
        {"flag 4: the deliverables", "a.log", 4, "", strProgramFolder + "a.log"},
        {"flag 5: the current folder", "a.log", 5, "", std::string(szCurrent) + "/a.log"},
    };
    InChild([&] {
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pszName);
            CCrtFile file(FALSE);
            EXPECT_TRUE(file.Init(c.pszFile, c.ucDirFlag, c.strDir.c_str()));
            EXPECT_EQ(PathOf(file), c.strPath);
            EXPECT_EQ(file.GetInitFlag(), 1u);
        }
    });
}

TEST_F(CrtFileTest, InitRefusesBadArgumentsAndLongPaths)
{
    const std::string strDir = Root() + "d/";
    const std::string strLongDir = "/" + std::string(300, 'd');
    struct Case { const char* pszName; const char* pszFile; BYTE ucDirFlag; const char* pszDir; bool bDone;
                  const char* pszText; };
    // Sized so that strDir plus this name is exactly 259 characters, the longest path accepted;
    // str260 is one longer.
    const std::string str259 = std::string(259 - strDir.size(), 'n');
    const std::string str260 = str259 + 'n';
    // 257 plus the leading slash makes a 258-character folder; its separator brings it to 259, so
    // the file name "a" pushes the path to 260 and Init refuses it. The 259-character folder
    // cannot take its separator at all, and GetDir refuses it.
    const std::string strDir258 = "/" + std::string(257, 'd');
    const std::string strDir259 = "/" + std::string(258, 'd');
    const Case aCases[] = {
        {"259 characters are accepted", str259.c_str(), 1, strDir.c_str(), true, nullptr},
        {"260 are refused", str260.c_str(), 1, strDir.c_str(), false,
         "CCrtFile::Init - Exceeded szPathAndFile String Limit"},
        {"no file name", nullptr, 3, nullptr, false, "CCrtFile::GetPathAndFile - Invalid in_pszFileName"},
        {"empty file name", "", 3, nullptr, false, "CCrtFile::GetPathAndFile - Invalid in_pszFileName"},
        {"flag 1 without a folder", "a.log", 1, nullptr, false, "CCrtFile::GetPathAndFile - Invalid in_pszDir"},
        {"flag 1 with an empty folder", "a.log", 1, "", false, "CCrtFile::GetPathAndFile - Invalid in_pszDir"},
        {"a folder of 260 or more", "a.log", 1, strLongDir.c_str(), false, "CCrtFile::GetDir - Invalid in_pszDir"},
        {"a folder of 258 takes its separator", "a", 1, strDir258.c_str(), false,
         "CCrtFile::Init - Exceeded szPathAndFile String Limit"},
        {"a folder of 259 has no room for it", "a", 1, strDir259.c_str(), false,
         "CCrtFile::GetDir - Exceeded szPathAndFileAndFile String Limit"},
        {"an unknown folder flag", "a.log", 6, nullptr, false, "CCrtFile::GetDir - Invalid in_ucDirFlag = 6"},
    };
    InChild([&] {
        SetUpLog();
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pszName);
            CCrtFile file(FALSE);
            EXPECT_EQ(file.Init(c.pszFile, c.ucDirFlag, c.pszDir), c.bDone ? TRUE : FALSE);
            EXPECT_EQ(file.GetInitFlag(), c.bDone ? 1u : 0u);
            if (c.bDone) {
                // Only the 259-character case succeeds, so its path length is checked exactly.
                EXPECT_EQ(PathOf(file).size(), 259u);
            }
            if (c.pszText) {
                EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, c.pszText));
            }
        }
    });
}

// A failed Init of an object already set up and open closes the file but keeps the earlier path;
// flag 6 is unknown, so it fails.
TEST_F(CrtFileTest, FailedInitOfAnInitialisedObjectKeepsItsPathAndClosesIt)
{
    InChild([&] {
        CCrtFile file(TRUE);
        ASSERT_TRUE(file.Init("a.log", 3, nullptr));
        ASSERT_TRUE(file.OpenText());
        EXPECT_FALSE(file.Init("b.log", 6, nullptr));
        EXPECT_TRUE(file.IsClosed(FALSE));
        EXPECT_EQ(PathOf(file), TempPath("a.log"));
    });
}

// A new file is created with mode 0600 and the created flag set; a second object opening the same,
// now existing file sees the flag clear.
TEST_F(CrtFileTest, OpenSetsTheCreatedFlagOnlyForANewFile)
{
    InChild([&] {
        CCrtFile fileNew(TRUE);
        ASSERT_TRUE(fileNew.Init("new.log", 3, nullptr));
        ASSERT_TRUE(fileNew.OpenBinary());
        EXPECT_EQ(fileNew.GetCreatedFlag(), 1u);
        struct stat st{};
        ASSERT_EQ(stat(TempPath("new.log").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        CCrtFile fileOld(TRUE);
        ASSERT_TRUE(fileOld.Init("new.log", 3, nullptr));
        ASSERT_TRUE(fileOld.OpenText());
        EXPECT_EQ(fileOld.GetCreatedFlag(), 0u);
    });
}

// Opening through a symbolic link fails with ELOOP and the link's target stays untouched; the
// parent checks it after the child has ended.
TEST_F(CrtFileTest, OpenRefusesASymbolicLinkAndASecondOpen)
{
    const std::string strVictim = Root() + "victim.txt";
    OrvWriteFile(strVictim, "keep me");
    InChild([&] {
        SetUpLog();
        ASSERT_EQ(symlink(strVictim.c_str(), TempPath("link.log").c_str()), 0);
        CCrtFile fileLink(FALSE);
        ASSERT_TRUE(fileLink.Init("link.log", 3, nullptr));
        EXPECT_FALSE(fileLink.OpenTextTrunc());
        EXPECT_TRUE(LogHas(ERROR_API, MODULE, "CCrtFile::Open - _sopen Failed = " + std::to_string(ELOOP)));

        CCrtFile file(FALSE);
        ASSERT_TRUE(file.Init("twice.log", 3, nullptr));
        ASSERT_TRUE(file.OpenBinary());
        // A second open of an open object is refused; IsClosed reports it at Status Debug.
        EXPECT_FALSE(file.OpenBinary());
        EXPECT_TRUE(LogHas("Status   Debug  ", MODULE, "CCrtFile::IsClosed - Not Closed"));
    });
    EXPECT_EQ(OrvReadFile(strVictim), "keep me");
}

TEST_F(CrtFileTest, LockExcludesOtherDescriptorsAndProcesses)
{
    InChild([&] {
        SetUpLog();
        // fileA reports its failures; fileB is quiet, so its refused lock adds no line.
        CCrtFile fileA(FALSE);
        CCrtFile fileB(TRUE);
        ASSERT_TRUE(fileA.Init("shared.log", 3, nullptr) && fileA.OpenBinary());
        ASSERT_TRUE(fileB.Init("shared.log", 3, nullptr) && fileB.OpenBinary());

        EXPECT_FALSE(fileA.Unlock(TRUE));                 // not locked: silently FALSE
        // Counted before the lock so that exactly one line, the refusal of a second Lock, is shown
        // to be added: a successful LockOrReturn logs nothing.
        const size_t nLinesBefore = LogLines().size();
        ASSERT_TRUE(fileA.LockOrReturn(TRUE));
        EXPECT_EQ(fileA.GetLockedFlag(), 1u);
        EXPECT_FALSE(fileA.Lock(TRUE));
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "CCrtFile::Lock - Already Locked"));
        EXPECT_EQ(LogLines().size(), nLinesBefore + 1);

        EXPECT_FALSE(fileB.LockOrReturn(TRUE));           // a second descriptor of this process
        ASSERT_TRUE(fileA.Unlock(TRUE));
        EXPECT_EQ(fileA.GetLockedFlag(), 0u);
        EXPECT_TRUE(fileB.LockOrReturn(TRUE));
        ASSERT_TRUE(fileB.Unlock(TRUE));

        // Another process holds the lock for a while: LockOrRetry waits for it.
        int aiPipe[2];
        // The child writes one byte once it holds the lock, so the parent's read waits until the
        // lock is surely taken before testing it.
        ASSERT_EQ(pipe(aiPipe), 0);
        const pid_t pid = OrvRunChild([&] {
            CLockHolder holder(TempPath("shared.log"));
            const char c = 'L';
            if (write(aiPipe[1], &c, 1) != 1)
                return 1;
            // The child holds the lock for 150 ms; the parent expects at least 50 ms of waiting,
            // which leaves room for the time between the child's write and the parent's start.
            Sleep(150);
            return 0;
        });
        char c = 0;
        ASSERT_EQ(read(aiPipe[0], &c, 1), 1);
        EXPECT_FALSE(fileA.LockOrReturn(FALSE));
        const ULONGLONG ullStart = GetTickCount64();
        EXPECT_TRUE(fileA.LockOrRetry(TRUE));
        EXPECT_GE(GetTickCount64() - ullStart, 50u);
        EXPECT_EQ(OrvWaitChild(pid), 0);
        close(aiPipe[0]);
        close(aiPipe[1]);
    });
}

TEST_F(CrtFileTest, LockOrRetryWarnsOnceAfterItsTimeoutAndKeepsWaiting)
{
    InChild([&] {
        SetUpLog();
        CCrtFile file(FALSE);
        ASSERT_TRUE(file.Init("held.log", 3, nullptr) && file.OpenBinary());
        // A zero timeout makes LockOrRetry warn at its first failed try, while the child still
        // holds the lock for about 100 ms.
        file.SetTimeout(0);
        const pid_t pid = OrvRunChild([&] {
            CLockHolder holder(TempPath("held.log"));
            Sleep(100);
            return 0;
        });
        // Polls until the child has the lock, releasing each lock won meanwhile so the child can
        // take it.
        while (file.LockOrReturn(FALSE)) {   // until the holder has it
            file.Unlock(FALSE);
            Sleep(1);
        }
        EXPECT_TRUE(file.LockOrRetry(TRUE));
        EXPECT_EQ(OrvWaitChild(pid), 0);
        std::size_t nWarnings = 0;
        // Retries go on for as long as the child holds the lock, yet exactly one warning line is
        // written.
        for (const std::string& strLine : LogLines())
            nWarnings += strLine.ends_with(": CCrtFile::LockOrRetry - Failure Warning");
        EXPECT_EQ(nWarnings, 1u);
    });
}

// Before, a lock that could never be had (any error but a held lock) was retried for ever.
TEST_F(CrtFileTest, LockOrRetryFailsAtOnceWhenTheLockCannotBeHad)
{
    InChild([&] {
        SetUpLog();
        CCrtFile file(FALSE);
        ASSERT_TRUE(file.Init("readonly.log", 3, nullptr));
        // A write lock on a read-only descriptor fails with EBADF, not because the lock is held,
        // so LockOrRetry must give up at once instead of waiting.
        ASSERT_TRUE(file.Open(TRUE, O_RDONLY));
        const ULONGLONG ullStart = GetTickCount64();
        EXPECT_FALSE(file.LockOrRetry(TRUE));
        EXPECT_LT(GetTickCount64() - ullStart, 1000u);
        EXPECT_TRUE(LogHas(ERROR_API, MODULE, "CCrtFile::Lock - _locking Failed = " + std::to_string(EBADF)));

        // Never opened: the lock fails with a warning instead of an error.
        CCrtFile fileClosed(FALSE);
        ASSERT_TRUE(fileClosed.Init("closed.log", 3, nullptr));
        EXPECT_FALSE(fileClosed.LockOrRetry(TRUE));
        EXPECT_TRUE(LogHas("Warning  Dev    ", MODULE, "CCrtFile::Lock - File Not Open"));
    });
}

TEST_F(CrtFileTest, ReadWriteSeekAndChsize)
{
    InChild([&] {
        SetUpLog();
        CCrtFile file(FALSE);
        ASSERT_TRUE(file.Init("data.bin", 3, nullptr) && file.OpenBinary());
        ASSERT_TRUE(file.Write("hello world", 11));
        LONGLONG lOffset = -1;
        ASSERT_TRUE(file.Seek(6, SEEK_SET, &lOffset));
        EXPECT_EQ(lOffset, 6);
        // Zeroed, so the five bytes read form a terminated string.
        char szBuffer[16] = {};
        LONG lCount = -1;
        ASSERT_TRUE(file.Read(sizeof szBuffer, szBuffer, &lCount));
        EXPECT_EQ(lCount, 5);
        EXPECT_STREQ(szBuffer, "world");

        // Reading at end of file returns FALSE with a count of 0; CopyTail in LogTrim treats
        // exactly this as the end of the file.
        EXPECT_FALSE(file.Read(sizeof szBuffer, szBuffer, &lCount));
        EXPECT_EQ(lCount, 0);
        EXPECT_TRUE(LogHas(ERROR_API, MODULE, "CCrtFile::Read - _read Failed At EOF"));

        // Cuts "hello world" to "hello", which the seek to the end and the final read confirm.
        ASSERT_TRUE(file.Chsize(5));
        ASSERT_TRUE(file.Seek(0, SEEK_END, &lOffset));
        EXPECT_EQ(lOffset, 5);
        EXPECT_FALSE(file.Seek(-10, SEEK_SET, &lOffset));
        EXPECT_TRUE(LogHas(ERROR_API, MODULE, "CCrtFile::Seek - _lseek Failed = " + std::to_string(EINVAL)));
        ASSERT_TRUE(file.Close());
        // A second Close of a closed file fails.
        EXPECT_FALSE(file.Close());
        EXPECT_EQ(OrvReadFile(TempPath("data.bin")), "hello");
    });
}

TEST_F(CrtFileTest, OperationsCheckTheirArgumentsAndState)
{
    struct Case { const char* pszName; BOOL (*pfn)(CCrtFile&); const char* pszLevel; const char* pszText; };
    // Static, because the cases' lambdas capture nothing, which lets them convert to the plain
    // function pointer of Case.
    static char s_szBuffer[8];
    static LONG s_lCount;
    const Case aCases[] = {
        {"read into nothing", [](CCrtFile& f) { return f.Read(1, nullptr, &s_lCount); }, ERROR_DEV,
         "CCrtFile::Read - Invalid out_pBuffer"},
        {"read without a count", [](CCrtFile& f) { return f.Read(1, s_szBuffer, nullptr); }, ERROR_DEV,
         "CCrtFile::Read - Invalid out_plCount"},
        {"read before Init", [](CCrtFile& f) { return f.Read(1, s_szBuffer, &s_lCount); }, ERROR_DEV,
         "CCrtFile::Read - Not Initialized"},
        {"write nothing", [](CCrtFile& f) { return f.Write(nullptr, 1); }, ERROR_DEV,
         "CCrtFile::Write - Invalid in_pcsBuffer"},
        {"write before Init", [](CCrtFile& f) { return f.Write("x", 1); }, ERROR_DEV,
         "CCrtFile::Write - Not Initialized"},
        {"open before Init", [](CCrtFile& f) { return f.OpenText(); }, ERROR_DEV, "CCrtFile::Open - Not Initialized"},
        {"lock before Init", [](CCrtFile& f) { return f.Lock(TRUE); }, ERROR_DEV, "CCrtFile::Lock - Not Initialized"},
        {"unlock before Init", [](CCrtFile& f) { return f.Unlock(TRUE); }, ERROR_DEV,
         "CCrtFile::Unlock - Not Initialized"},
        {"seek without an out", [](CCrtFile& f) { return f.Seek(0, SEEK_SET, nullptr); }, ERROR_DEV,
         "CCrtFile::Seek - Invalid out_plOffset"},
        {"chsize before Init", [](CCrtFile& f) { return f.Chsize(0); }, ERROR_DEV,
         "CCrtFile::Chsize - Not Initialized"},
        {"close before Init", [](CCrtFile& f) { return f.Close(); }, ERROR_DEV, "CCrtFile::Close - Not Initialized"},
        {"remove before Init", [](CCrtFile& f) { return f.Remove(); }, ERROR_DEV,
         "CCrtFile::Remove - Not Initialized"},
        {"read a closed file",
         [](CCrtFile& f) -> BOOL { return f.Init("c.log", 3, nullptr) && f.Read(1, s_szBuffer, &s_lCount); },
         "Warning  Dev    ", "CCrtFile::Read - File Not Open"},
        {"chsize a closed file", [](CCrtFile& f) -> BOOL { return f.Init("c.log", 3, nullptr) && f.Chsize(0); },
         "Warning  Dev    ", "CCrtFile::IsOpened - Not Open"},
    };
    InChild([&] {
        SetUpLog();
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pszName);
            CCrtFile file(FALSE);
            // Each case runs on a fresh object made without Init.
            EXPECT_FALSE(c.pfn(file));
            EXPECT_TRUE(LogHas(c.pszLevel, MODULE, c.pszText));
        }
    });
}

TEST_F(CrtFileTest, QuietObjectReportsNothing)
{
    InChild([&] {
        SetUpLog();
        // Makes sure the log has a line, so the count below is a real baseline.
        ASSERT_EQ(LogStatusDev("before"), S_OK);
        const std::size_t nLines = LogLines().size();
        // Quiet: none of these three failures may add a line.
        CCrtFile file(TRUE);
        EXPECT_FALSE(file.Init(nullptr, 3, nullptr));
        EXPECT_FALSE(file.OpenText());
        EXPECT_FALSE(file.Remove());
        EXPECT_EQ(LogLines().size(), nLines);
    });
}

TEST_F(CrtFileTest, LockedReadAndWriteWorkAtTheStartUnderTheLock)
{
    InChild([&] {
        SetUpLog();
        CCrtFile file(FALSE);
        ASSERT_TRUE(file.Init("locked.bin", 3, nullptr) && file.OpenBinary());
        ASSERT_TRUE(file.Write("0123456789", 10));
        // Lock flag 2 takes the lock and keeps it; the bytes go to the start of the file, although
        // the file position is at its end after the first write.
        EXPECT_TRUE(file.Write(2, 0, "ab", 2));            // lock, keep it
        EXPECT_EQ(file.GetLockedFlag(), 1u);
        char szBuffer[4] = {};
        LONG lCount = 0;
        // Lock flag 0 takes no new lock, unlock flag 1 releases the one kept; the read also starts
        // at offset 0, after "ab" overwrote "01".
        EXPECT_TRUE(file.Read(0, 1, 3, szBuffer, &lCount)); // no new lock, release it
        EXPECT_STREQ(szBuffer, "ab2");
        EXPECT_EQ(file.GetLockedFlag(), 0u);

        // A refused flag leaves the file unchanged and the lock released, as the final checks
        // show.
        EXPECT_FALSE(file.Write(3, 1, "zz", 2));
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "CCrtFile::Write - Invalid in_ucLockFlag = 3"));
        EXPECT_FALSE(file.Write(1, 2, "zz", 2));
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "CCrtFile::Write - Invalid in_ucUnlockFlag = 2"));
        EXPECT_FALSE(file.Read(4, 1, 3, szBuffer, &lCount));
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "CCrtFile::Read - Invalid in_ucLockFlag = 4"));
        EXPECT_FALSE(file.Read(1, 7, 3, szBuffer, &lCount));
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "CCrtFile::Read - Invalid in_ucUnlockFlag = 7"));
        EXPECT_EQ(file.GetLockedFlag(), 0u);
        ASSERT_TRUE(file.Close());
        EXPECT_EQ(OrvReadFile(TempPath("locked.bin")), "ab23456789");
    });
}

TEST_F(CrtFileTest, RemoveDeletesTheFileAndGivesUpAfterItsTimeout)
{
    InChild([&] {
        SetUpLog();
        CCrtFile file(FALSE);
        ASSERT_TRUE(file.Init("gone.log", 3, nullptr) && file.OpenText());
        // Remove closes the open file before deleting it; removing a file that is already gone
        // succeeds.
        EXPECT_TRUE(file.Remove());
        EXPECT_TRUE(file.IsClosed(FALSE));
        EXPECT_NE(access(TempPath("gone.log").c_str(), F_OK), 0);
        EXPECT_TRUE(file.Remove());                         // missing: nothing to do

        ASSERT_EQ(mkdir(TempPath("folder").c_str(), 0700), 0);
        CCrtFile fileFolder(FALSE);
        ASSERT_TRUE(fileFolder.Init("folder", 3, nullptr));
        // A folder cannot be removed (EISDIR); with a zero timeout Remove gives up after its first
        // try.
        fileFolder.SetTimeout(0);
        EXPECT_FALSE(fileFolder.Remove());
        EXPECT_TRUE(LogHas(ERROR_API, MODULE, "CCrtFile::Remove - remove Failed = " + std::to_string(EISDIR)));
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "CCrtFile::Remove - Timed Out, Aborted"));
    });
}

TEST_F(CrtFileTest, GetPathAndFileFollowsTheSizeProtocol)
{
    InChild([&] {
        SetUpLog();
        CCrtFile file(FALSE);
        ASSERT_TRUE(file.Init("p.log", 1, "/x"));           // "/x/p.log": 8 characters
        struct Case { const char* pszName; bool bBuffer; UINT uSize; bool bResult; UINT uAfter; const char* pszText; };
        // Size 0 is answered with NULL and the needed length 8; size 8 has no room for the
        // terminator and is set to 0; no buffer with size 9 is refused the same way; 9 fits
        // exactly and leaves 8.
        const Case aCases[] = {
            {"size 0 asks for the length", true, 0, false, 8, nullptr},
            {"no room for the terminator", true, 8, false, 0,
             "CCrtFile::GetPathAndFile - Invalid *inout_puPathAndFile"},
            {"no buffer", false, 9, false, 0, "CCrtFile::GetPathAndFile - Invalid out_pPathAndFile"},
            {"exact fit", true, 9, true, 8, nullptr},
        };
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pszName);
            char szPath[16] = {};
            UINT uSize = c.uSize;
            char* psz = file.GetPathAndFile(c.bBuffer ? szPath : nullptr, &uSize);
            EXPECT_EQ(psz != nullptr, c.bResult);
            EXPECT_EQ(uSize, c.uAfter);
            if (c.bResult) {
                EXPECT_STREQ(szPath, "/x/p.log");
            }
            if (c.pszText) {
                EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, c.pszText));
            }
        }
        // Without a size pointer the call is refused and logged.
        EXPECT_EQ(file.GetPathAndFile(nullptr, nullptr), nullptr);
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "CCrtFile::GetPathAndFile - Invalid inout_puPathAndFile"));
    });
}

// Before, a failed sharing test left its in-progress mark set, so every later Init passed.
TEST_F(CrtFileTest, SharingTestFailsWhenTheLockCannotBeHadAndStaysFailed)
{
    InChild([&] {
        SetUpLog();
        {
            // Holding CCRTFILE.TMP's lock makes the check Init runs with that file fail; a zero
            // timeout makes it give up at once instead of after ten seconds.
            CLockHolder holder(TempPath("CCRTFILE.TMP"));
            CCrtFile file(FALSE);
            file.SetTimeout(0);   // in place of ten seconds
            const ULONGLONG ullStart = GetTickCount64();
            EXPECT_FALSE(file.Init("a.log", 3, nullptr));
            EXPECT_LT(GetTickCount64() - ullStart, 1000u);
            EXPECT_EQ(file.GetInitFlag(), 0u);
        }
        EXPECT_TRUE(LogHas(ERROR_API, MODULE, "CCrtFile::EvalShareAllowed - LockOrReturn Failed"));
        EXPECT_TRUE(LogHas(ERROR_DEV, MODULE, "CCrtFile::EvalShareAllowed - Timed Out, Aborted"));
        EXPECT_TRUE(LogHas("Status   Dev    ", MODULE, "CCrtFile::EvalShareAllowed - File Sharing Disabled"));
        // The check removes its test file even when it fails.
        EXPECT_NE(access(TempPath("CCRTFILE.TMP").c_str(), F_OK), 0) << "the test file is left behind";

        // The holder is gone, yet the process keeps its answer.
        const std::size_t nLines = LogLines().size();
        // The failed answer is kept for the process: a later Init fails without trying the check
        // again and without adding a line.
        CCrtFile fileLater(FALSE);
        EXPECT_FALSE(fileLater.Init("b.log", 3, nullptr));
        EXPECT_EQ(fileLater.GetInitFlag(), 0u);
        EXPECT_EQ(LogLines().size(), nLines);
    });
}

// A passing check lets Init succeed and leaves no CCRTFILE.TMP in the temporary folder.
TEST_F(CrtFileTest, SharingTestPassesAndCleansUp)
{
    InChild([&] {
        CCrtFile file(TRUE);
        EXPECT_TRUE(file.Init("a.log", 3, nullptr));
        EXPECT_NE(access(TempPath("CCRTFILE.TMP").c_str(), F_OK), 0);
    });
}
