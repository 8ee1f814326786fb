/*
 * Tests CUniqId1, a counter that several processes share through a named mutex and a named
 * mapping: while any holder lives, each new one takes the next number from 1, and once the last is
 * gone the count starts at 1 again. Child processes from OrvRunChild are paced through CPipe: a
 * child waits on a read end that returns when a byte arrives or when every write end is closed.
 * That is why each side closes the write ends it does not use before waiting. Further tests kill
 * or hang a holder of the mutex and pass bad names, checking the number given and the log lines
 * written.
 */
#include "comserver/UniqId1.h"

#include <orv/platform/FileMapping.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Sync.h>

#include "LogTestSupport.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A pipe whose ends the test closes by name.
class CPipe {
public:
    // If pipe fails, both descriptors stay -1 and Close skips them.
    CPipe() { EXPECT_EQ(pipe(m_afd), 0); }
    ~CPipe()
    {
        CloseRead();
        CloseWrite();
    }
    CPipe(const CPipe&) = delete;
    CPipe& operator=(const CPipe&) = delete;

    int Read() const { return m_afd[0]; }
    int Write() const { return m_afd[1]; }
    void CloseRead() { Close(m_afd[0]); }
    void CloseWrite() { Close(m_afd[1]); }

private:
    // Setting the descriptor to -1 makes a second close, such as the destructor's after an
    // explicit CloseWrite, do nothing.
    static void Close(int& fd)
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    int m_afd[2] = {-1, -1};
};

// Blocks until the other side writes a byte or closes.
void WaitFor(int fd)
{
    // read returns 0 at end of file, which comes only after every copy of the write end is closed;
    // a copy left open in any process makes this block.
    char c = 0;
    [[maybe_unused]] const ssize_t cb = read(fd, &c, 1);
}

void Signal(int fd)
{
    const char c = 1;
    EXPECT_EQ(write(fd, &c, 1), 1);
}

ULONG NewId(std::unique_ptr<CUniqId1>& out_pId)
{
    // 0xDEAD shows whether the constructor wrote a number at all, since a real number is never
    // that.
    ULONG ulId = 0xDEAD;
    out_pId = std::make_unique<CUniqId1>(CUNIQID1_MUTEX, CUNIQID1_FILE, &ulId);
    return ulId;
}

// A child that holds the counter's mutex until it is killed; returns once it holds it.
pid_t StartMutexHolder()
{
    CPipe held;
    const pid_t pid = OrvRunChild([&] {
        // The child fails at once if the mutex already exists, so it signals only when it is the
        // first and sole holder.
        const HANDLE hMutex = CreateMutex(nullptr, TRUE, CUNIQID1_MUTEX);
        if (hMutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS)
            return 1;
        Signal(held.Write());
        pause();
        return 0;
    });
    // With the parent's write end closed, a child that ends without signalling wakes WaitFor with
    // end of file instead of hanging the test.
    held.CloseWrite();
    WaitFor(held.Read());
    return pid;
}

} // namespace

class UniqId1 : public CLogTest {};

TEST_F(UniqId1, NumbersRiseWhileAnyHolderLivesAndStartAgainAfter)
{
    std::unique_ptr<CUniqId1> pFirst, pSecond, pThird;
    EXPECT_EQ(NewId(pFirst), 1u);
    EXPECT_EQ(NewId(pSecond), 2u);
    pFirst.reset();
    // pFirst's number 1 is not handed out again: the counter only rises while pSecond still holds
    // it.
    EXPECT_EQ(NewId(pThird), 3u) << "numbers are not reused while the counter lives";
    pSecond.reset();
    pThird.reset();
    EXPECT_EQ(NewId(pFirst), 1u) << "the counter went with its last holder";
}

TEST_F(UniqId1, ProcessesCreatingAtOnceGetDistinctNumbers)
{
    constexpr int N_PROCESSES = 3;
    CPipe start, ids, release;
    std::vector<pid_t> apid;
    for (int i = 0; i < N_PROCESSES; ++i) {
        apid.push_back(OrvRunChild([&] {
            // Each child closes its copies of the start and release write ends; otherwise its own
            // copy would keep end of file from ever reaching it.
            start.CloseWrite();
            release.CloseWrite();
            WaitFor(start.Read());   // all start together
            ULONG ulId = 0;
            const CUniqId1 id(CUNIQID1_MUTEX, CUNIQID1_FILE, &ulId);
            if (write(ids.Write(), &ulId, sizeof ulId) != sizeof ulId)
                return 1;
            WaitFor(release.Read());   // holds its number until the test is done
            return 0;
        }));
    }
    // Closing the parent's write end of ids means a child dying before writing ends the read below
    // with a failed assertion instead of a hang.
    ids.CloseWrite();
    // Closing the last write end of start gives end of file to every child at once, so all three
    // constructors race for the counter.
    start.CloseWrite();   // go

    std::vector<ULONG> aulIds;
    for (int i = 0; i < N_PROCESSES; ++i) {
        ULONG ulId = 0;
        ASSERT_EQ(read(ids.Read(), &ulId, sizeof ulId), static_cast<ssize_t>(sizeof ulId));
        aulIds.push_back(ulId);
    }
    std::sort(aulIds.begin(), aulIds.end());
    EXPECT_EQ(aulIds, (std::vector<ULONG>{1, 2, 3}));

    std::unique_ptr<CUniqId1> pId;
    // The three children still hold 1 to 3, so the test's own process gets 4.
    EXPECT_EQ(NewId(pId), 4u) << "the next in the test's own process";
    pId.reset();
    // Closing release lets every child's WaitFor return, so each destroys its CUniqId1 and exits
    // with 0.
    release.CloseWrite();
    for (const pid_t pid : apid)
        EXPECT_EQ(OrvWaitChild(pid), 0);
    EXPECT_EQ(NewId(pId), 1u) << "every handle is closed";
}

TEST_F(UniqId1, AHolderKilledWithTheMutexDoesNotBlockTheNext)
{
    InChild([&] {
        SetUpLog();
        const pid_t pid = StartMutexHolder();
        // Another constructor is waiting for the mutex, so it outlives its killed holder.
        const CUniqueHandle hWaiter(CreateMutex(nullptr, FALSE, CUNIQID1_MUTEX));
        ASSERT_TRUE(hWaiter);
        kill(pid, SIGKILL);
        EXPECT_EQ(OrvWaitChild(pid), 128 + SIGKILL);
        std::unique_ptr<CUniqId1> pId;
        // Numbering starts at 1 because no CUniqId1 was ever created; the constructor gets the
        // abandoned mutex and logs a warning instead of failing.
        EXPECT_EQ(NewId(pId), 1u);
        EXPECT_TRUE(LogHas("Warning  Api    ", "COMSERVERTST", "CUniqId1::CUniqId1 - WaitForSingleObject Abandoned"));
    });
}

TEST_F(UniqId1, AHolderThatHangsFailsTheWaitWithNumberZero)
{
    InChild([&] {
        SetUpLog();
        const pid_t pid = StartMutexHolder();
        ULONG ulId = 0xDEAD;
        {
            // The last argument is a 50 ms wait; the holder never lets go, so the wait fails and
            // the number is set to 0.
            const CUniqId1 id(CUNIQID1_MUTEX, CUNIQID1_FILE, &ulId, 50);
        }
        EXPECT_EQ(ulId, 0u);
        EXPECT_TRUE(
            LogHas("Error    Api    ", "COMSERVERTST", "CUniqId1::CUniqId1 - WaitForSingleObject Failed = 258"));
        // The holder is killed only after the check, so it holds the mutex for the whole wait.
        kill(pid, SIGKILL);
        OrvWaitChild(pid);
    });
}

TEST_F(UniqId1, BadNamesGiveNumberZeroAndLeaveNoMapping)
{
    struct Case {
        const char* pszName;
        const char* pszMutex;
        const char* pszFile;
    };
    // One name shared by the mutex and the mapping, a null mutex name, and a null mapping name
    // each give number 0.
    const Case aCases[] = {
        {"one name for both", "CUNIQID1_SAME", "CUNIQID1_SAME"},
        {"no mutex name", nullptr, CUNIQID1_FILE},
        {"no mapping name", CUNIQID1_MUTEX, nullptr},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ULONG ulId = 0xDEAD;
        {
            const CUniqId1 id(c.pszMutex, c.pszFile, &ulId);
            EXPECT_EQ(ulId, 0u);
        }
        // Creating the mapping afresh must not find one already there, which shows the failed
        // constructor left no mapping behind.
        if (c.pszFile != nullptr) {
            const CUniqueHandle hMapping(
                CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD), c.pszFile));
            ASSERT_TRUE(hMapping);
            EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS) << "no mapping was left behind";
        }
    }
    const CUniqId1 id(CUNIQID1_MUTEX, CUNIQID1_FILE, nullptr);   // no number to give: nothing happens
}
