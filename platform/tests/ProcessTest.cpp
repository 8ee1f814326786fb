/*
 * Tests OrvCreateProcess and the process handle functions, using a probe program from
 * COrvProbeTest. ProbeRecord returns what the probe recorded: its working folder, then its own
 * path, then its arguments. ORV_PROBE_WAIT keeps it running until the named file is written, and
 * ORV_PROBE_EXIT gives its exit code. Also covered are the PATH search of OrvFindProgram, reaping,
 * descriptor inheritance, refusal of non-programs, and OrvSplitCommandLine's splitting rules.
 */
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Process.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Thread.h>
#include <orv/platform/UniqueFd.h>

#include <orv/testing/ProbeTest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Starts the probe and waits for its end; false when it did not start or end in time.
bool RunProbe(const std::string& strProbe, const std::vector<std::string>& astrArgs, const char* pszDirectory)
{
    const CUniqueHandle hProcess(OrvCreateProcess(strProbe, astrArgs, pszDirectory, nullptr));
    // The start fails when OrvCreateProcess returns no handle, and the end fails when it takes
    // more than 10 s. The handle closes on return either way.
    return hProcess && WaitForSingleObject(hProcess.Get(), 10000) == WAIT_OBJECT_0;
}

class Process : public COrvProbeTest {};

std::string RealFolder(const std::string& strFolder)
{
    // canonical resolves links, so the test root compares equal to the real folder that the probe
    // reports.
    return std::filesystem::canonical(strFolder).string();
}

} // namespace

TEST_F(Process, PassesEachArgumentUnchanged)
{
    struct Case { const char* pszName; std::vector<std::string> astrArgs; };
    const Case aCases[] = {
        {"no argument", {}},
        {"plain", {"/UserSetup"}},
        {"blanks, quotes and shell characters stay inside their argument",
         {"with blank", "quote\"inside", "a;touch pwned", "$HOME", "`id`", "*", "|", "\\"}},
        {"an empty argument is kept", {"", "after empty"}},
        {"non-ASCII text", {"\xC3\xA4\xC3\xB6\xC3\xBC"}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_TRUE(RunProbe(Probe(), c.astrArgs, Root().c_str()));
        // What the probe records: its working folder, then the program path as given, then each
        // argument.
        std::vector<std::string> astrExpected{RealFolder(Root()), Probe()};
        astrExpected.insert(astrExpected.end(), c.astrArgs.begin(), c.astrArgs.end());
        EXPECT_EQ(ProbeRecord(), astrExpected);
    }
    // If a shell had read the "a;touch pwned" argument, touch would have made this file in the
    // working folder.
    EXPECT_FALSE(std::filesystem::exists(Root() + "pwned"));
}

TEST_F(Process, StartsInTheCallersFolderUnlessGivenOne)
{
    ASSERT_TRUE(RunProbe(Probe(), {}, nullptr));
    // With no folder given, the child runs in the test process's current folder.
    EXPECT_EQ(ProbeRecord().at(0), std::filesystem::current_path().string());
    ASSERT_EQ(mkdir((Root() + "work dir").c_str(), 0700), 0);
    ASSERT_TRUE(RunProbe(Probe(), {}, (Root() + "work dir").c_str()));
    EXPECT_EQ(ProbeRecord().at(0), RealFolder(Root() + "work dir"));
}

TEST_F(Process, SignalsItsEndAndAnswersItsExitCode)
{
    setenv("ORV_PROBE_WAIT", (Root() + "go").c_str(), 1);
    // The probe inherits both variables: it waits for "go", then exits with 7.
    setenv("ORV_PROBE_EXIT", "7", 1);
    DWORD dwPid = 0;
    const CUniqueHandle hProcess(OrvCreateProcess(Probe(), {}, nullptr, &dwPid));
    ASSERT_TRUE(hProcess);
    EXPECT_GT(dwPid, 0u);
    // The probe is still waiting for "go", so a 20 ms wait times out and the exit code reads
    // STILL_ACTIVE.
    EXPECT_EQ(WaitForSingleObject(hProcess.Get(), 20), WAIT_TIMEOUT);
    DWORD dwExitCode = 0;
    ASSERT_TRUE(GetExitCodeProcess(hProcess.Get(), &dwExitCode));
    EXPECT_EQ(dwExitCode, STILL_ACTIVE);

    OrvWriteFile(Root() + "go", "");
    EXPECT_EQ(WaitForSingleObject(hProcess.Get(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hProcess.Get(), 0), WAIT_OBJECT_0) << "stays signalled";
    ASSERT_TRUE(GetExitCodeProcess(hProcess.Get(), &dwExitCode));
    EXPECT_EQ(dwExitCode, 7u);
}

TEST_F(Process, AnswersTheSignalThatEndedIt)
{
    setenv("ORV_PROBE_WAIT", (Root() + "never").c_str(), 1);
    DWORD dwPid = 0;
    const CUniqueHandle hProcess(OrvCreateProcess(Probe(), {}, nullptr, &dwPid));
    ASSERT_TRUE(hProcess);
    ASSERT_EQ(kill(static_cast<pid_t>(dwPid), SIGKILL), 0);
    EXPECT_EQ(WaitForSingleObject(hProcess.Get(), 10000), WAIT_OBJECT_0);
    DWORD dwExitCode = 0;
    ASSERT_TRUE(GetExitCodeProcess(hProcess.Get(), &dwExitCode));
    // An end by signal is reported as exit code 128 plus the signal number.
    EXPECT_EQ(dwExitCode, 128u + SIGKILL);
}

TEST_F(Process, TerminateEndsARunningProcessWithTheCodeGiven)
{
    setenv("ORV_PROBE_WAIT", (Root() + "never").c_str(), 1);
    const CUniqueHandle hProcess(OrvCreateProcess(Probe(), {}, nullptr, nullptr));
    ASSERT_TRUE(hProcess);
    ASSERT_TRUE(TerminateProcess(hProcess.Get(), 5));
    EXPECT_EQ(WaitForSingleObject(hProcess.Get(), 10000), WAIT_OBJECT_0);
    DWORD dwExitCode = 0;
    ASSERT_TRUE(GetExitCodeProcess(hProcess.Get(), &dwExitCode));
    EXPECT_EQ(dwExitCode, 5u);
    // An ended process can't be terminated, and the call reports ERROR_ACCESS_DENIED.
    EXPECT_FALSE(TerminateProcess(hProcess.Get(), 6)) << "gone: nothing left to end";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // One that has ended on its own keeps its own code, and is no longer signalled: its id may
    // belong to another process by now.
    unsetenv("ORV_PROBE_WAIT");
    setenv("ORV_PROBE_EXIT", "3", 1);
    const CUniqueHandle hEnded(OrvCreateProcess(Probe(), {}, nullptr, nullptr));
    ASSERT_TRUE(hEnded);
    ASSERT_EQ(WaitForSingleObject(hEnded.Get(), 10000), WAIT_OBJECT_0);
    EXPECT_FALSE(TerminateProcess(hEnded.Get(), 6));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(GetExitCodeProcess(hEnded.Get(), &dwExitCode));
    EXPECT_EQ(dwExitCode, 3u);

    const CUniqueHandle hEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    // Termination needs a process handle. An event handle fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(TerminateProcess(hEvent.Get(), 1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Process, ReapsAProcessWhoseHandleIsClosedAtOnce)
{
    DWORD dwPid = 0;
    ASSERT_TRUE(CloseHandle(OrvCreateProcess(Probe(), {}, nullptr, &dwPid)));
    // A zombie would still answer kill(0); a reaped process is gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 2 ms for up to 10 s, since reaping happens some time after the handle closes.
    while (kill(static_cast<pid_t>(dwPid), 0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(kill(static_cast<pid_t>(dwPid), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(Process, InheritsNoOtherDescriptor)
{
    int afd[2];
    ASSERT_EQ(pipe(afd), 0);   // inheritable: no close-on-exec
    CUniqueFd fdRead(afd[0]), fdWrite(afd[1]);
    setenv("ORV_PROBE_WAIT", (Root() + "go").c_str(), 1);
    const CUniqueHandle hProcess(OrvCreateProcess(Probe(), {}, nullptr, nullptr));
    ASSERT_TRUE(hProcess);
    // With the parent's write end closed, only a child that inherited it could still hold one.
    fdWrite.Reset();
    pollfd pfd{fdRead.Get(), POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 5000), 1) << "the running child still holds the pipe's write end";
    char c;
    // poll reported readable and read returned 0, which means end of file: no process holds a
    // write end, so the child inherited none.
    EXPECT_EQ(read(fdRead.Get(), &c, 1), 0);
    OrvWriteFile(Root() + "go", "");
    EXPECT_EQ(WaitForSingleObject(hProcess.Get(), 10000), WAIT_OBJECT_0);
}

TEST_F(Process, RefusesWhatIsNoProgram)
{
    OrvWriteFile(Root() + "document.txt", "text");
    // A shell would run this; a program must not.
    OrvWriteFile(Root() + "script", "touch " + Root() + "pwned\n");
    ASSERT_EQ(chmod((Root() + "script").c_str(), 0700), 0);
    struct Case { const char* pszName; std::string strProgram; std::string strDirectory; DWORD dwError; };
    const Case aCases[] = {
        {"missing file", Root() + "missing", "", ERROR_FILE_NOT_FOUND},
        {"name in no folder of PATH", "orv-no-such-program", "", ERROR_FILE_NOT_FOUND},
        {"empty name", "", "", ERROR_FILE_NOT_FOUND},
        {"not executable", Root() + "document.txt", "", ERROR_ACCESS_DENIED},
        {"executable text without an interpreter", Root() + "script", "", ERROR_BAD_FORMAT},
        {"missing working folder", Probe(), Root() + "missing", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // The last error is cleared, so each case's code must have been set by this call.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(OrvCreateProcess(c.strProgram, {}, c.strDirectory.c_str(), nullptr), nullptr);
        EXPECT_EQ(GetLastError(), c.dwError);
    }
    EXPECT_FALSE(std::filesystem::exists(Root() + "pwned"));
    // The probe never ran, not even in the missing-folder case, which names a real program.
    EXPECT_EQ(ProbeRecord(), std::vector<std::string>{});
}

TEST_F(Process, FindsBareNamesInPathOnly)
{
    ASSERT_EQ(mkdir((Root() + "bin").c_str(), 0700), 0);
    LinkProbe(Root() + "bin/orvprobe");
    LinkProbe(Root() + "here");
    OrvWriteFile(Root() + "bin/notaprogram", "");
    const std::string strCwd = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(Root().c_str()), 0);
    // PATH now begins with an empty entry, then a missing folder, then "bin", and the current
    // folder is the test root.
    PrependPath(":" + Root() + "missing:" + Root() + "bin", true);

    struct Case { const char* pszName; std::string strProgram; DWORD dwError; std::string strPath; };
    const Case aCases[] = {
        {"found in a later folder", "orvprobe", ERROR_SUCCESS, Root() + "bin/orvprobe"},
        {"the current folder is not searched for an empty entry", "here", ERROR_FILE_NOT_FOUND, ""},
        {"a file that cannot run is passed over", "notaprogram", ERROR_FILE_NOT_FOUND, ""},
        {"a relative path is made absolute", "./here", ERROR_SUCCESS, Root() + "./here"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::string strPath;
        EXPECT_EQ(OrvFindProgram(c.strProgram, strPath), c.dwError);
        EXPECT_EQ(strPath, c.strPath);
    }
    // A bare name given to OrvCreateProcess goes through the same PATH search.
    EXPECT_TRUE(CloseHandle(OrvCreateProcess("orvprobe", {}, nullptr, nullptr)));
    ASSERT_EQ(chdir(strCwd.c_str()), 0);
}

// Splitting follows the Windows rules for backslashes and quotes. Backslashes stay literal unless
// a quote follows them. Two backslashes before a quote give one backslash, and the quote then
// opens or closes quoting. An odd count gives half, rounded down, plus a literal quote, so a\\\"b
// becomes a\"b. Inside quotes, "" gives one quote. An unclosed quote runs to the end of the line.
TEST(SplitCommandLine, SplitsAsWindowsProgramsDo)
{
    struct Case { const char* pszLine; std::vector<std::string> astrArgs; };
    const Case aCases[] = {
        {"", {}},
        {"  \t ", {}},
        {"/UserSetup", {"/UserSetup"}},
        {"  a\tb  c ", {"a", "b", "c"}},
        {R"(-i"x y" a;touch /tmp/pwn)", {"-ix y", "a;touch", "/tmp/pwn"}},
        {R"(/select, "C:\My Documents\Page 1.tif")", {"/select,", R"(C:\My Documents\Page 1.tif)"}},
        {R"("" x)", {"", "x"}},
        {R"(a\\b c\d)", {R"(a\\b)", R"(c\d)"}},
        {R"(a\"b)", {R"(a"b)"}},
        {R"(a\\"b c" d)", {R"(a\b c)", "d"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"("a""b" c)", {R"(a"b)", "c"}},
        {R"("unclosed quote)", {"unclosed quote"}},
        {R"(trailing\)", {R"(trailing\)"}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszLine);
        EXPECT_EQ(OrvSplitCommandLine(c.pszLine), c.astrArgs);
    }
}
