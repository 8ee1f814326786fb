// Windows and messages across real processes: finding, posting, broadcasting, sending with a
// limit, handle numbers, and the refusal of other users. The parent makes its own windows only
// after forking, so that each child starts from a clean state.
#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Time.h>
#include <orv/platform/UniqueFd.h>
#include <orv/platform/Window.h>
#include <orv/testing/OrvTest.h>

#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace orvtest;

namespace {

using CWindowProcessTest = COrvTest;

// Children tell the parent four-byte values (their window numbers) through one pipe.
class CChildPipe {
public:
    // The pipe is made before forking, so every child forked afterwards writes to the same pipe.
    // Four-byte writes are below PIPE_BUF and so atomic, so values from several children never
    // interleave.
    CChildPipe()
    {
        int afd[2] = {-1, -1};
        EXPECT_EQ(pipe2(afd, O_CLOEXEC), 0);
        m_fdRead.Reset(afd[0]);
        m_fdWrite.Reset(afd[1]);
    }
    void Write(DWORD dw) const { [[maybe_unused]] const ssize_t cb = write(m_fdWrite.Get(), &dw, sizeof dw); }
    bool Read(DWORD& out_dw, int iTimeoutMs = 10000) const
    {
        pollfd pfd{m_fdRead.Get(), POLLIN, 0};
        // Fails on timeout, on a poll error or on a short read. A child that dies before writing
        // therefore makes the parent's ASSERT fail after at most the timeout instead of hanging
        // it.
        return poll(&pfd, 1, iTimeoutMs) == 1 && read(m_fdRead.Get(), &out_dw, sizeof out_dw) == sizeof out_dw;
    }

private:
    CUniqueFd m_fdRead, m_fdWrite;
};

// A forked child that is killed and reaped if the test leaves before it ended.
class CChild {
public:
    explicit CChild(pid_t pid) : m_pid(pid) { EXPECT_GT(pid, 0); }
    // Moving zeroes the source's pid so that only one object kills and reaps the child;
    // std::vector relies on this when it moves CChild objects as it grows.
    CChild(CChild&& other) noexcept : m_pid(std::exchange(other.m_pid, 0)) {}
    ~CChild() { Kill(); }

    pid_t Pid() const { return m_pid; }
    // The pid is handed over and zeroed, so a later Kill, including the destructor's, does
    // nothing.
    int Wait() { return OrvWaitChild(std::exchange(m_pid, 0)); }
    void Kill()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            Wait();
        }
    }

private:
    pid_t m_pid;
};

std::string Hex8(HWND hwnd)
{
    char sz[9];
    // Eight upper-case hex digits, the form in which window-folder entries name a handle; handle
    // 0x1A becomes "0000001A".
    std::snprintf(sz, sizeof sz, "%08X", static_cast<unsigned>(hwnd));
    return sz;
}

std::string WindowFolder()
{
    std::string strRuntime;
    EXPECT_EQ(OrvRuntimeFolder(strRuntime), ERROR_SUCCESS);
    return strRuntime + "windows/";
}

// One process finds the other's window by its class and posts it a registered message.
void FindsTheWindowAndPostsAMessage()
{
    CChildPipe ready;
    CChild receiver(OrvRunChild([&] {
        CTestWindow window("X", nullptr);
        // The receiver registers the name before reporting ready, so the poster's lookup with
        // other letter case must give this same number.
        const UINT uPing = RegisterWindowMessage("OrvTest-Ping");
        if (window.Hwnd() == 0 || uPing == 0)
            return 1;
        ready.Write(window.Hwnd());
        // Exit codes 1 to 4 tell the parent which step failed: creation, no ping within 10000 ms,
        // wrong parameters, or the ping missing from the record.
        if (!PumpUntil([&] { return window.Recorder().Count(uPing) == 1; }, 10000))
            return 2;
        for (const MSG& msg : window.Recorder().aReceived) {
            if (msg.message == uPing)
                return msg.wParam == 0x1234 && msg.lParam == -5 ? 0 : 3;
        }
        return 4;
    }));
    DWORD dwHwnd = 0;
    ASSERT_TRUE(ready.Read(dwHwnd));
    DWORD dwOwner = 0;
    EXPECT_NE(GetWindowThreadProcessId(dwHwnd, &dwOwner), 0u);
    EXPECT_EQ(dwOwner, static_cast<DWORD>(receiver.Pid()));

    // The poster is forked only after the receiver reported its window, so its FindWindow cannot
    // run before the window exists.
    CChild poster(OrvRunChild([] {
        const HWND hwnd = FindWindow("X", nullptr);
        // Registering another name before the lower-case lookup shows that different names get
        // different numbers, and that the lookup matches "OrvTest-Ping" regardless of case.
        const UINT uOther = RegisterWindowMessage("OrvTest-Other");   // a new name takes the next number
        const UINT uPing = RegisterWindowMessage("orvtest-ping");
        if (hwnd == 0 || !IsWindow(hwnd))
            return 1;
        if (uOther == uPing)
            return 2;
        return PostMessage(hwnd, uPing, 0x1234, -5) ? 0 : 3;
    }));
    EXPECT_EQ(poster.Wait(), 0);
    EXPECT_EQ(receiver.Wait(), 0);
}

} // namespace

// A root that made the sockets' paths longer than an address holds used to fail every window.
TEST_F(CWindowProcessTest, AnotherProcessFindsTheWindowByClassAndPostsARegisteredMessage)
{
    const std::string strLongRoot = Root() + std::string(120, 'r') + "/";
    ASSERT_TRUE(std::filesystem::create_directory(strLongRoot));
    // Runs the same exchange under the plain root, then under the long one. ORV_ROOT is set back
    // to the plain root afterwards for the rest of the test.
    for (const std::string& strRoot : {Root(), strLongRoot}) {
        SCOPED_TRACE(strRoot);
        setenv("ORV_ROOT", strRoot.c_str(), 1);
        FindsTheWindowAndPostsAMessage();
    }
    setenv("ORV_ROOT", Root().c_str(), 1);
}

// Another process reads a dialog's caption and its controls' texts as they change.
TEST_F(CWindowProcessTest, AnotherProcessReadsTheTextsOfADialogAndItsControls)
{
    CChildPipe ready, changed, go;
    CChild dialog(OrvRunChild([&] {
        CTestWindow window("OrvTestDialog", "Receiving ...");
        CTestWindow line("OrvTestDialog", "Page 1 of 2", window.Hwnd());
        // SetWindowLongPtr returns the previous id, so anything but 0 means the control already
        // had an id and the child exits 1.
        if (line.Hwnd() == 0 || SetWindowLongPtr(line.Hwnd(), GWLP_ID, 1000) != 0)
            return 1;
        ready.Write(window.Hwnd());
        DWORD dw = 0;
        // The child changes the text only after the parent's first go and exits only after the
        // second, so the parent reads each text while the window surely holds it.
        if (!go.Read(dw) || !SetWindowText(line.Hwnd(), "Page 2 of 2"))
            return 2;
        changed.Write(1);
        return go.Read(dw) ? 0 : 3;
    }));
    DWORD dwDialog = 0;
    ASSERT_TRUE(ready.Read(dwDialog));
    char sz[32] = "";
    // 13 and 11 are the lengths, without terminator, of "Receiving ..." and "Page 1 of 2".
    EXPECT_EQ(GetWindowText(dwDialog, sz, sizeof sz), 13);
    EXPECT_STREQ(sz, "Receiving ...");
    EXPECT_GT(GetClassName(dwDialog, sz, sizeof sz), 0);
    EXPECT_STREQ(sz, "OrvTestDialog");
    const HWND hLine = GetDlgItem(dwDialog, 1000);
    ASSERT_NE(hLine, 0u);
    EXPECT_EQ(GetWindowText(hLine, sz, sizeof sz), 11);
    EXPECT_STREQ(sz, "Page 1 of 2");
    go.Write(1);
    DWORD dw = 0;
    ASSERT_TRUE(changed.Read(dw));
    EXPECT_EQ(GetWindowText(hLine, sz, sizeof sz), 11);
    EXPECT_STREQ(sz, "Page 2 of 2");
    go.Write(1);
    EXPECT_EQ(dialog.Wait(), 0);
    EXPECT_EQ(GetDlgItem(dwDialog, 1000), 0u) << "gone with its process";
}

// Every top-level window of every process gets each broadcast once, however many a process has;
// a process killed after the poster last read the window folder costs no waiting, and its entries
// are cleared.
TEST_F(CWindowProcessTest, BroadcastReachesEveryWindowOnceAndSkipsAKilledProcess)
{
    // Posted to each listener only after both broadcasts have returned, so a listener stops
    // pumping once the broadcasts ahead of it are delivered.
    constexpr UINT WM_COUNT_FINAL = WM_USER + 99;
    const char* const apszTitles[] = {"listener 1", "listener 2", "listener 3"};
    CChildPipe ready;
    std::vector<CChild> aListeners;
    for (const char* pszTitle : apszTitles) {
        // Each listener has two top-level windows and one message-only window. The expected exit
        // code 220 decodes as 2, 2 and 0 broadcasts.
        aListeners.emplace_back(OrvRunChild([&, pszTitle] {
            CTestWindow window("OrvTestListener", pszTitle);
            CTestWindow second("OrvTestListener", nullptr);
            CTestWindow hidden("OrvTestListener", nullptr, HWND_MESSAGE);
            const UINT uEvent = RegisterWindowMessage("OrvTest-Event");
            ready.Write(window.Hwnd());
            if (!PumpUntil([&] { return window.Recorder().Count(WM_COUNT_FINAL) == 1; }, 10000))
                return 100;
            // What each window had of the broadcasts (queued before the final message), in one
            // number: the first, the second and the hidden window's counts.
            return static_cast<int>(100 * window.Recorder().Count(uEvent) + 10 * second.Recorder().Count(uEvent) +
                                    hidden.Recorder().Count(uEvent));
        }));
    }
    CChild victim(OrvRunChild([&] {
        CTestWindow window("OrvTestListener", "victim");
        ready.Write(window.Hwnd());
        // The victim blocks forever and never pumps its window, so it ends only when killed.
        for (;;)
            pause();
        return 0;
    }));
    for (int i = 0; i < 4; ++i) {
        DWORD dwHwnd;
        ASSERT_TRUE(ready.Read(dwHwnd));
    }
    const HWND hwndVictim = FindWindow(nullptr, "victim");
    ASSERT_NE(hwndVictim, 0u);

    const UINT uEvent = RegisterWindowMessage("OrvTest-Event");
    ASSERT_TRUE(PostMessage(HWND_BROADCAST, uEvent, 7, 0));
    victim.Kill();   // after the poster read the folder, which does not change for it
    const ULONGLONG ullStart = GetTickCount64();
    ASSERT_TRUE(PostMessage(HWND_BROADCAST, uEvent, 8, 0));
    EXPECT_LT(GetTickCount64() - ullStart, 800u) << "the killed process cost no waiting (a stuck one costs a second)";
    for (const char* pszTitle : apszTitles) {
        const HWND hwnd = FindWindow("OrvTestListener", pszTitle);
        ASSERT_NE(hwnd, 0u) << pszTitle;
        ASSERT_TRUE(PostMessage(hwnd, WM_COUNT_FINAL, 0, 0));
    }
    for (CChild& listener : aListeners)
        EXPECT_EQ(listener.Wait(), 220) << "both broadcasts, once in each top-level window, none in the hidden one";

    for (const auto& file : std::filesystem::directory_iterator(WindowFolder()))
        EXPECT_EQ(file.path().filename().string().find(Hex8(hwndVictim)), std::string::npos)
            << "the broadcast that found the dead window cleared its entry and socket";
    EXPECT_FALSE(IsWindow(hwndVictim));
}

TEST_F(CWindowProcessTest, SendMessageToAnotherProcessAnswersOrGivesUpAfterItsLimit)
{
    // A second pipe releases the busy handler. It is made before forking so the child holds its
    // read end.
    int afdRelease[2];
    ASSERT_EQ(pipe2(afdRelease, O_CLOEXEC), 0);
    const CUniqueFd fdReleaseRead(afdRelease[0]), fdReleaseWrite(afdRelease[1]);
    CChildPipe ready;
    CChild target(OrvRunChild([&] {
        CTestWindow window("OrvTestTarget", "target");
        window.Recorder().fnHandler = [&](HWND, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            switch (uMsg) {
            case WM_USER + 1:
                return static_cast<LRESULT>(wParam) * 2 + lParam;
            case WM_USER + 2:   // sends back to the sender, which is waiting for this answer
                // The parent must answer this nested send while blocked in its own SendMessage.
                // Its handler returns 5 * 3 = 15, and adding 100 gives the expected 115.
                return SendMessage(static_cast<HWND>(wParam), WM_USER + 3, 5, 0) + 100;
            case WM_USER + 4: {   // busy: reads no messages until released
                // Writing to the ready pipe lets the parent start timing only once the target is
                // inside this handler.
                ready.Write(0);
                pollfd pfd{fdReleaseRead.Get(), POLLIN, 0};
                poll(&pfd, 1, 10000);
                return 0;
            }
            case WM_USER + 5:
                kill(getpid(), SIGKILL);   // dies while the sender waits
                return 0;
            default:
                return 0;
            }
        };
        ready.Write(window.Hwnd());
        // Pumps for up to 20 s. The target normally dies by SIGKILL first, so exit code 1 means it
        // ran out of time.
        PumpUntil([] { return false; }, 20000);
        return 1;
    }));
    DWORD dwHwnd = 0;
    ASSERT_TRUE(ready.Read(dwHwnd));
    const HWND hwnd = dwHwnd;

    // A plain cross-process send returns the handler's value: 20 * 2 + 2 = 42.
    EXPECT_EQ(SendMessage(hwnd, WM_USER + 1, 20, 2), 42);

    CTestWindow own("OrvTestSender", "sender");
    own.Recorder().fnHandler = [](HWND, UINT uMsg, WPARAM wParam, LPARAM) -> LRESULT {
        return uMsg == WM_USER + 3 ? static_cast<LRESULT>(wParam) * 3 : 0;
    };
    EXPECT_EQ(SendMessage(hwnd, WM_USER + 2, own.Hwnd(), 0), 115) << "our window answered while we waited";

    ASSERT_TRUE(PostMessage(hwnd, WM_USER + 4, 0, 0));
    DWORD dwBusy;
    ASSERT_TRUE(ready.Read(dwBusy));
    ULONGLONG ullStart = GetTickCount64();
    DWORD_PTR dwResult = 0;
    SetLastError(0);
    // The target is inside the WM_USER + 4 handler and reads no messages, so the send gives up.
    // The elapsed time is checked against the 200 ms limit from both sides.
    EXPECT_EQ(SendMessageTimeout(hwnd, WM_USER + 1, 1, 1, SMTO_NORMAL, 200, &dwResult), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_GE(GetTickCount64() - ullStart, 200u);
    EXPECT_LT(GetTickCount64() - ullStart, 1200u);
    // One byte wakes the handler's poll. The target then pumps again and answers 1 * 2 + 1 = 3.
    ASSERT_EQ(write(fdReleaseWrite.Get(), "x", 1), 1);
    EXPECT_TRUE(SendMessageTimeout(hwnd, WM_USER + 1, 1, 1, SMTO_NORMAL, 5000, &dwResult));
    EXPECT_EQ(dwResult, 3u) << "answers again once free";

    ullStart = GetTickCount64();
    SetLastError(0);
    // WM_USER + 5 kills the target inside its handler, so this unlimited send returns 0 with
    // ERROR_INVALID_WINDOW_HANDLE instead of blocking.
    EXPECT_EQ(SendMessage(hwnd, WM_USER + 5, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_LT(GetTickCount64() - ullStart, 1000u) << "a send without limit ends when the process dies";
    // Death by a signal is reported as 128 plus its number, here 137 for SIGKILL.
    EXPECT_EQ(target.Wait(), 128 + SIGKILL);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(CWindowProcessTest, HandlesAreUniqueAcrossProcesses)
{
    // Each child creates 40 windows one after another, each CTestWindow leaving scope at the end
    // of its iteration. Uniqueness is therefore required across processes and across windows a
    // process already let go.
    constexpr int WINDOWS_EACH = 40;
    CChildPipe handles;
    std::vector<CChild> aChildren;
    for (int i = 0; i < 3; ++i) {
        aChildren.emplace_back(OrvRunChild([&] {
            for (int k = 0; k < WINDOWS_EACH; ++k) {
                const CTestWindow window("OrvTestMany", nullptr);
                if (window.Hwnd() == 0)
                    return 1;
                handles.Write(window.Hwnd());
            }
            return 0;
        }));
    }
    std::set<HWND> setHandles;
    for (int i = 0; i < 3 * WINDOWS_EACH; ++i) {
        DWORD dwHwnd;
        ASSERT_TRUE(handles.Read(dwHwnd));
        // insert returns false for a handle already in the set, so any of the 120 handles given
        // twice fails the test.
        EXPECT_TRUE(setHandles.insert(dwHwnd).second) << dwHwnd << " handed out twice";
    }
    for (CChild& child : aChildren)
        EXPECT_EQ(child.Wait(), 0);
}

TEST_F(CWindowProcessTest, AnotherUserCannotReachTheWindows)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "becoming another user needs root";
    CTestWindow window("OrvTestPrivate", "private");
    ASSERT_NE(window.Hwnd(), 0u);
    // The window's socket lies in the window folder under 's' followed by the handle's eight hex
    // digits.
    std::string strSocket = WindowFolder() + 's' + Hex8(window.Hwnd());

    // Through the calls: the runtime folder is refused to another user.
    CChild stranger(OrvRunChild([&] {
        // The group is changed before the user, since after dropping the uid the process may no
        // longer change its gid.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return 10;
        if (FindWindow("OrvTestPrivate", nullptr) != 0 || PostMessage(window.Hwnd(), WM_USER + 7, 0, 0))
            return 1;
        // FindWindow must find nothing and PostMessage must fail, with ERROR_ACCESS_DENIED as the
        // error left by the failed post.
        return GetLastError() == ERROR_ACCESS_DENIED ? 0 : 2;
    }));
    EXPECT_EQ(stranger.Wait(), 0);

    // Past the folder's mode (keeping the right to override it): the socket drops the stranger.
    CChild intruder(OrvRunChild([&] {
        // PR_SET_KEEPCAPS keeps the permitted capabilities across setuid, so the child can then
        // make only CAP_DAC_OVERRIDE effective and pass the folder's permission bits.
        if (prctl(PR_SET_KEEPCAPS, 1) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            return 10;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct aData[2] = {};
        aData[0].effective = aData[0].permitted = 1u << CAP_DAC_OVERRIDE;
        if (syscall(SYS_capset, &header, aData) != 0)
            return 11;
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, strSocket.c_str(), sizeof addr.sun_path - 1);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
            return 12;
        // A raw request for WM_USER + 7, sent straight to the window's socket without the
        // library's calls.
        const struct { uint32_t uKind, uMsg; uint64_t wParam; int64_t lParam; } request{1, WM_USER + 7, 0, 0};
        [[maybe_unused]] const ssize_t cbSent = send(fd, &request, sizeof request, MSG_NOSIGNAL);
        char abReply[16];
        // recv returning 0 or -1 means the window's process dropped the connection. Any reply
        // bytes make the child exit 1.
        return recv(fd, abReply, sizeof abReply, 0) <= 0 ? 0 : 1;   // closed without a reply
    }));
    EXPECT_EQ(intruder.Wait(), 0);
    // Pumping for 50 ms gives any message the intruder did get through time to be recorded before
    // the count is checked.
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(window.Recorder().Count(WM_USER + 7), 0u);
}
