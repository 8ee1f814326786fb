/*
 * Tests named mutexes made by CreateMutex, which keep one lock file per name in the test root's
 * "run" folder. The tests cover how the last error reports whether a name existed, initial
 * ownership going only to the creator, recursion across handles, exclusion between forked
 * processes, abandonment when an owner ends or closes its last handle while owning, and how names
 * map to files. Children started by OrvRunChild report success as exit code 0. CPipe signals order
 * the steps between threads and processes, so the tests don't rely on sleeps. RuntimeFiles checks
 * that the last handle to close removes the mutex's file.
 */
#include <orv/platform/FileMapping.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Time.h>
#include <orv/platform/UniqueFd.h>

#include <orv/testing/OrvTest.h>

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

class NamedMutex : public COrvTest {
protected:
    // The runtime folder's files.
    std::set<std::string> RuntimeFiles() const
    {
        std::set<std::string> files;
        std::error_code ec;   // no folder yet: no files
        // The error_code overload of directory_iterator yields an empty range instead of throwing
        // when the folder is absent, so the loop then runs zero times.
        for (const auto& entry : std::filesystem::directory_iterator(Root() + "run", ec))
            files.insert(entry.path().filename().string());
        return files;
    }
};

// A one-byte signal over a pipe, made before a fork so that parent and child share both ends. Each
// Signal writes one byte and each AwaitSignal consumes one, so three Signal calls release three
// waiting children.
struct CPipe {
    CUniqueFd fdRead, fdWrite;
    CPipe()
    {
        // Both slots start at -1, so a failed pipe call, reported by the EXPECT below, leaves no
        // uninitialised descriptor to store.
        int afd[2] = {-1, -1};
        EXPECT_EQ(pipe(afd), 0);
        fdRead.Reset(afd[0]);
        fdWrite.Reset(afd[1]);
    }
    void Signal() const { EXPECT_EQ(write(fdWrite.Get(), "x", 1), 1); }
    // False when no signal came within the limit (10 s: a fault, never a slow machine).
    bool AwaitSignal(int iTimeoutMs = 10000) const
    {
        pollfd pfd{fdRead.Get(), POLLIN, 0};
        char c;
        // read runs only after poll reports the one descriptor ready, so it cannot block past the
        // limit. A timeout of -1 makes poll wait with no limit.
        return poll(&pfd, 1, iTimeoutMs) == 1 && read(fdRead.Get(), &c, 1) == 1;
    }
};

// A handle and the last error that CreateMutex left.
struct CCreated {
    CUniqueHandle h;
    DWORD dwError;
};

// The last error is set to ERROR_GEN_FAILURE first, so an ERROR_SUCCESS in the result proves that
// CreateMutex set it. A stale success from an earlier call can't pass for one.
CCreated Create(const char* pszName, BOOL bInitialOwner = FALSE)
{
    SetLastError(ERROR_GEN_FAILURE);
    CUniqueHandle h(CreateMutex(nullptr, bInitialOwner, pszName));
    return {std::move(h), GetLastError()};
}

// Runs fn on another thread and answers what it returned.
DWORD OnOtherThread(const std::function<DWORD()>& fn)
{
    DWORD dw = 0;
    // Mutex ownership belongs to a thread, so a check must run on a second thread to see the mutex
    // as others do. join finishes before the return, so dw is fully written and the captured
    // references stay valid.
    std::thread([&] { dw = fn(); }).join();
    return dw;
}

} // namespace

TEST_F(NamedMutex, TellsWhetherTheNameExisted)
{
    CCreated first = Create("ORVIO_MUTEXNAME");
    ASSERT_TRUE(first.h);
    EXPECT_EQ(first.dwError, ERROR_SUCCESS);
    EXPECT_EQ(Create("ORVIO_MUTEXNAME").dwError, ERROR_ALREADY_EXISTS);
    // A name that differs only in case makes a second mutex, not a match.
    EXPECT_EQ(Create("orvio_mutexname").dwError, ERROR_SUCCESS) << "names keep their case";

    // The forked child still has first's handle open, so the first name exists there while the
    // other name is new.
    const pid_t pid = OrvRunChild([] {
        const CCreated existing = Create("ORVIO_MUTEXNAME");
        const CCreated fresh = Create("ORVIOHW_MUTEXPORT_ttyS0");
        return existing.dwError == ERROR_ALREADY_EXISTS && fresh.dwError == ERROR_SUCCESS ? 0 : 1;
    });
    EXPECT_EQ(OrvWaitChild(pid), 0);

    // The temporary handles from the lines above and the child's handles are already closed, so
    // this closes the last one and the file must go. A later Create then finds the name new.
    first.h.Reset();
    EXPECT_EQ(RuntimeFiles(), std::set<std::string>{}) << "the last handle takes the lock file along";
    EXPECT_EQ(Create("ORVIO_MUTEXNAME").dwError, ERROR_SUCCESS);
}

TEST_F(NamedMutex, OnlyTheCreatorGetsInitialOwnership)
{
    const CCreated created = Create("OrvIob1FirstInstance", TRUE);
    ASSERT_EQ(created.dwError, ERROR_SUCCESS);
    // The main thread owns the mutex from creation, so another thread's zero-timeout wait times
    // out.
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(created.h.Get(), 0); }), WAIT_TIMEOUT);

    EXPECT_EQ(OnOtherThread([] {
        const CCreated second = Create("OrvIob1FirstInstance", TRUE);
        if (second.dwError != ERROR_ALREADY_EXISTS)
            return DWORD{1};
        // The second creator opened an existing mutex, so TRUE gave it no ownership and
        // ReleaseMutex must fail with ERROR_NOT_OWNER. The values 1 and 2 mark the other outcomes
        // and can't be confused with that code.
        return ReleaseMutex(second.h.Get()) ? DWORD{2} : GetLastError();
    }), ERROR_NOT_OWNER);

    const pid_t pid = OrvRunChild([] {
        const CCreated other = Create("OrvIob1FirstInstance", TRUE);
        return other.dwError == ERROR_ALREADY_EXISTS && WaitForSingleObject(other.h.Get(), 0) == WAIT_TIMEOUT ? 0 : 1;
    });
    EXPECT_EQ(OrvWaitChild(pid), 0);
    EXPECT_TRUE(ReleaseMutex(created.h.Get()));
}

TEST_F(NamedMutex, IsRecursiveForItsOwnerThroughEveryHandle)
{
    const CCreated one = Create("USD_MUTEXLOCK_ttyS0");
    const CCreated two = Create("USD_MUTEXLOCK_ttyS0");
    // Both handles name the same object, so the owner's second take through the other handle
    // raises the count to 2 instead of blocking.
    ASSERT_EQ(WaitForSingleObject(one.h.Get(), 0), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(two.h.Get(), 0), WAIT_OBJECT_0) << "the owner takes it again through another handle";
    // A successful take is released at once, so each probe leaves the mutex as it found it.
    const auto OtherThreadTakes = [&] {
        return OnOtherThread([&] {
            const DWORD dw = WaitForSingleObject(one.h.Get(), 0);
            if (dw == WAIT_OBJECT_0)
                ReleaseMutex(one.h.Get());
            return dw;
        });
    };
    // Trace: count 2, one release leaves 1 and others still time out. The second release leaves 0,
    // another thread can take and release it, and a third release by this thread fails as not
    // owner.
    EXPECT_TRUE(ReleaseMutex(one.h.Get()));
    EXPECT_EQ(OtherThreadTakes(), WAIT_TIMEOUT) << "still held once";
    EXPECT_TRUE(ReleaseMutex(two.h.Get()));
    EXPECT_EQ(OtherThreadTakes(), WAIT_OBJECT_0);
    EXPECT_FALSE(ReleaseMutex(one.h.Get()));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST_F(NamedMutex, ExcludesOtherProcessesUntilReleased)
{
    const CCreated held = Create("HDLC1_INITMUTEX", TRUE);
    const CPipe childWaits;
    const pid_t pid = OrvRunChild([&] {
        const CCreated mine = Create("HDLC1_INITMUTEX");
        if (WaitForSingleObject(mine.h.Get(), 0) != WAIT_TIMEOUT)
            return 1;
        const ULONGLONG ullStart = GetTickCount64();
        // A 60 ms timed wait must both time out and last at least 60 tick milliseconds, so a wait
        // that returns early fails here.
        if (WaitForSingleObject(mine.h.Get(), 60) != WAIT_TIMEOUT || GetTickCount64() - ullStart < 60)
            return 2;
        // The signal is sent only after the timed checks, so the parent releases while the child
        // is in, or entering, its unbounded wait.
        childWaits.Signal();
        if (WaitForSingleObject(mine.h.Get(), INFINITE) != WAIT_OBJECT_0)
            return 3;
        return ReleaseMutex(mine.h.Get()) ? 0 : 4;
    });
    ASSERT_TRUE(childWaits.AwaitSignal());
    EXPECT_TRUE(ReleaseMutex(held.h.Get()));
    EXPECT_EQ(OrvWaitChild(pid), 0);
    // The child released before exiting, so the parent takes the mutex back normally, not
    // abandoned.
    EXPECT_EQ(WaitForSingleObject(held.h.Get(), 0), WAIT_OBJECT_0);
}

TEST_F(NamedMutex, AnOwnerThatDiesAbandonsItToTheNextWaiter)
{
    const CCreated mine = Create("CUNIQID1_MUTEX");
    // A manual-reset event that is never set: it shares the wait below, so only the mutex at index
    // 1 can end that wait.
    const CUniqueHandle hEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    const CPipe childOwns, never;
    const pid_t pid = OrvRunChild([&] {
        const CCreated theirs = Create("CUNIQID1_MUTEX");
        if (WaitForSingleObject(theirs.h.Get(), 0) != WAIT_OBJECT_0)
            return 1;
        childOwns.Signal();
        never.AwaitSignal(-1);   // killed while it waits
        return 2;
    });
    ASSERT_TRUE(childOwns.AwaitSignal());
    EXPECT_EQ(WaitForSingleObject(mine.h.Get(), 0), WAIT_TIMEOUT);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    // OrvWaitChild reports death by a signal as 128 plus the signal number.
    EXPECT_EQ(OrvWaitChild(pid), 128 + SIGKILL);

    const HANDLE ah[] = {hEvent.Get(), mine.h.Get()};
    // The child died owning the mutex, so the wait ends with WAIT_ABANDONED_0 plus 1, the mutex's
    // index, and this thread now owns it.
    EXPECT_EQ(WaitForMultipleObjects(2, ah, FALSE, 5000), WAIT_ABANDONED_0 + 1);
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(mine.h.Get(), 0); }), WAIT_TIMEOUT)
        << "an abandoned mutex is owned by the one told so";
    EXPECT_TRUE(ReleaseMutex(mine.h.Get()));
    EXPECT_EQ(WaitForSingleObject(mine.h.Get(), 0), WAIT_OBJECT_0) << "abandoned only once";
    EXPECT_TRUE(ReleaseMutex(mine.h.Get()));
}

// Its owner used to be known by a thread id: the mutex stayed owned for ever, and passed to the
// unrelated thread that got the id again.
TEST_F(NamedMutex, AMutexWhoseOwnerThreadEndedIsAbandonedToTheNextWaiter)
{
    struct Case { const char* pszName; const char* pszMutex; bool bWaitingAtTheEnd; };
    const Case aCases[] = {
        {"unnamed, taken after the end", nullptr, false},
        {"unnamed, waited for across the end", nullptr, true},
        {"named, taken after the end", "ORVIO_MUTEXNAME", false},
        {"named, waited for across the end", "ORVIO_MUTEXNAME", true},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const CCreated mutex = Create(c.pszMutex);
        const HANDLE h = mutex.h.Get();
        const CPipe owns, mayEnd;
        std::thread owner([&] {
            EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
            // The owner holds a count of 2 when it ends, so the ending must clear all counts, not
            // one.
            EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0) << "twice: the end drops every count";
            owns.Signal();
            mayEnd.AwaitSignal();
        });
        ASSERT_TRUE(owns.AwaitSignal());
        DWORD dwWaited = WAIT_FAILED;
        std::thread waiter;
        if (c.bWaitingAtTheEnd) {
            waiter = std::thread([&] { dwWaited = WaitForSingleObject(h, 10000); });
            // The 20 ms give the waiter time to block before the owner ends, so the case covers
            // ownership passing to a thread that is already waiting.
            Sleep(20);
        }
        mayEnd.Signal();
        owner.join();
        if (waiter.joinable()) {
            waiter.join();
            EXPECT_EQ(dwWaited, WAIT_ABANDONED_0);
            // The waiter received the abandoned mutex and then ended while owning it, so the next
            // wait on this thread is told of abandonment again.
            EXPECT_EQ(OnOtherThread([&] { return ReleaseMutex(h) ? 0u : GetLastError(); }), ERROR_NOT_OWNER)
                << "the waiter that was told owns it, and it has ended too";
            EXPECT_EQ(WaitForSingleObject(h, 2000), WAIT_ABANDONED_0);
        } else {
            EXPECT_EQ(WaitForSingleObject(h, 2000), WAIT_ABANDONED_0);
        }
        EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(h, 0); }), WAIT_TIMEOUT) << "owned by the one told";
        EXPECT_TRUE(ReleaseMutex(h));
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0) << "abandoned only once";
        EXPECT_TRUE(ReleaseMutex(h));
    }
}

TEST_F(NamedMutex, ClosingTheLastHandleWhileOwningAbandonsIt)
{
    // The parent keeps its handle open, so the mutex outlives the child's handle.
    const CCreated mine = Create("USD_NEWDELUSDMUTEX");
    const pid_t pid = OrvRunChild([] {
        const CCreated theirs = Create("USD_NEWDELUSDMUTEX");
        return WaitForSingleObject(theirs.h.Get(), 0) == WAIT_OBJECT_0 ? 0 : 1;   // closed while owned
    });
    EXPECT_EQ(OrvWaitChild(pid), 0);
    // The child's handle closed on return while it owned the mutex, so the parent's take reports
    // abandonment.
    EXPECT_EQ(WaitForSingleObject(mine.h.Get(), 0), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(mine.h.Get()));
}

TEST_F(NamedMutex, AnOwnerThatDiedAloneLeavesAFreshMutex)
{
    const pid_t pid = OrvRunChild([] {
        const HANDLE h = CreateMutex(nullptr, TRUE, "KSTFAFirstInstance");
        _exit(h != nullptr && GetLastError() == ERROR_SUCCESS ? 0 : 1);   // no release, no close
        // Never reached after _exit; it only gives the lambda an int return on every path.
        return 2;
    });
    EXPECT_EQ(OrvWaitChild(pid), 0);
    const CCreated again = Create("KSTFAFirstInstance");
    // Abandonment needs another open handle. With none left, the name is new and the mutex is
    // free, not abandoned.
    EXPECT_EQ(again.dwError, ERROR_SUCCESS) << "nobody had it open any more";
    EXPECT_EQ(WaitForSingleObject(again.h.Get(), 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(again.h.Get()));
}

TEST_F(NamedMutex, KeepsCountingProcessesApart)
{
    // Three processes draw numbers from a counter in shared memory, each under the mutex that it
    // creates and closes for every draw: no number may be drawn twice.
    constexpr int N_PROCESSES = 3;
    constexpr int N_DRAWS = 150;
    // The children block until all are forked, so they draw at the same time. Each of the three
    // Signal calls frees one child.
    const CPipe start;
    std::vector<pid_t> aPids;
    for (int iChild = 0; iChild < N_PROCESSES; ++iChild) {
        const std::string strOut = Root() + "drawn" + std::to_string(iChild);
        aPids.push_back(OrvRunChild([&start, strOut] {
            if (!start.AwaitSignal())
                return 1;
            const CUniqueHandle hMapping(
                CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, "COUNTER_FILE"));
            std::ofstream out(strOut);
            for (int i = 0; i < N_DRAWS; ++i) {
                // With TRUE, a child that creates the mutex owns it at once. Only one that finds
                // it existing must wait, with a 5 s bound.
                const CCreated mutex = Create("COUNTER_MUTEX", TRUE);
                if (mutex.dwError == ERROR_ALREADY_EXISTS && WaitForSingleObject(mutex.h.Get(), 5000) != WAIT_OBJECT_0)
                    return 2;
                auto* puCounter = static_cast<volatile uint32_t*>(MapViewOfFile(hMapping.Get(), FILE_MAP_WRITE, 0, 0, 0));
                if (puCounter == nullptr)
                    return 3;
                // Read, yield, then write loses an update whenever two children overlap here. Only
                // the mutex prevents that.
                const uint32_t u = *puCounter + 1;
                sched_yield();   // widens the window that the mutex must close
                *puCounter = u;
                out << u << '\n';
                UnmapViewOfFile(const_cast<uint32_t*>(puCounter));
                // The release comes before the handle closes at the end of the iteration. Closing
                // while owning would abandon the mutex instead.
                if (!ReleaseMutex(mutex.h.Get()))
                    return 4;
            }
            return 0;
        }));
    }
    for (int i = 0; i < N_PROCESSES; ++i)
        start.Signal();
    for (const pid_t pid : aPids)
        EXPECT_EQ(OrvWaitChild(pid), 0);

    std::vector<uint32_t> auDrawn;
    for (int iChild = 0; iChild < N_PROCESSES; ++iChild) {
        std::ifstream in(Root() + "drawn" + std::to_string(iChild));
        for (uint32_t u; in >> u;)
            auDrawn.push_back(u);
    }
    std::sort(auDrawn.begin(), auDrawn.end());
    // 3 × 150 draws must give 1 to 450 exactly once each. A lost update would repeat one number
    // and leave out another.
    std::vector<uint32_t> auExpected(N_PROCESSES * N_DRAWS);
    for (size_t i = 0; i < auExpected.size(); ++i)
        auExpected[i] = static_cast<uint32_t>(i + 1);
    EXPECT_EQ(auDrawn, auExpected);
    EXPECT_EQ(RuntimeFiles(), std::set<std::string>{});
}

TEST_F(NamedMutex, NamesBecomeDistinctFilesInsideTheRuntimeFolder)
{
    // Names with slashes, dot entries, a backslash, a blank, non-ASCII bytes and a leading dash.
    // Each must map to a separate file inside "run".
    const char* const apszNames[] = {"a/b", "a%2Fb", "../escape", "..", ".", "Global\\Name", "with space",
                                     "\xC3\xA4\xC3\xB6", "-rf"};
    std::vector<CCreated> aCreated;
    for (const char* pszName : apszNames) {
        SCOPED_TRACE(pszName);
        aCreated.push_back(Create(pszName));
        EXPECT_TRUE(aCreated.back().h);
        EXPECT_EQ(aCreated.back().dwError, ERROR_SUCCESS) << "no other name shares its file";
    }
    EXPECT_EQ(RuntimeFiles().size(), std::size(apszNames));
    // "../escape" must not reach the test root, one level above "run".
    EXPECT_FALSE(std::filesystem::exists(Root() + "escape"));

    SetLastError(ERROR_SUCCESS);
    // A 300-character name is refused with no handle and ERROR_FILENAME_EXCED_RANGE.
    EXPECT_EQ(CreateMutex(nullptr, FALSE, std::string(300, 'n').c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(NamedMutex, AnEmptyNameMakesAMutexOfItsOwn)
{
    const CCreated one = Create("");
    const CCreated two = Create("");
    // An empty name makes a separate unnamed mutex each time, so the second call is never reported
    // as existing.
    EXPECT_NE(two.dwError, ERROR_ALREADY_EXISTS);
    ASSERT_EQ(WaitForSingleObject(one.h.Get(), 0), WAIT_OBJECT_0);
    // The main thread owns the first, yet another thread takes the second at once: the two are
    // separate objects.
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(two.h.Get(), 0); }), WAIT_OBJECT_0);
    EXPECT_EQ(RuntimeFiles(), std::set<std::string>{});
}
