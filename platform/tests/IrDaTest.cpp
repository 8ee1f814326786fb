/*
 * Tests the layer's Winsock calls for IrDA sockets. A service name bound on a WSA_AF_IRDA socket
 * becomes reachable as a Unix-domain socket file under the private folder's run/irda, and an
 * appliance reaches it with a plain AF_UNIX connect. The helpers build each side: Serve binds and
 * listens under a name, and Reach connects from outside the layer. EndBlockedCall parks a call on
 * a second thread until /proc shows it in poll(), then ends it from the test's thread. The
 * fixtures write the registry values that make the stack present, and sockets exist only between
 * WSAStartup and the matching WSACleanup.
 */
#include <orv/platform/IrDa.h>

#include <orv/platform/Registry.h>
#include <orv/platform/UniqueFd.h>
#include <orv/platform/UnixSocket.h>
#include <orv/testing/OrvTest.h>

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

// Creates the key if it is missing and sets a REG_DWORD. The ASSERT returns only from this helper,
// so the calling test goes on even after a failed create.
void WriteDword(HKEY hRoot, const char* pszKey, const char* pszValue, DWORD dwData)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyEx(hRoot, pszKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(hKey, pszValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwData), sizeof dwData),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
}

class IrDa : public COrvTest {};

// The tests of the service's sockets run on a machine with the stack, Winsock started.
class IrDaService : public IrDa {
protected:
    void SetUp() override
    {
        IrDa::SetUp();
        // Only Present is written; with the user's IrEnabled never set, sockets are allowed, as
        // the second case of the availability test shows.
        WriteDword(HKEY_LOCAL_MACHINE, IRDA_STACK_KEY, IRDA_STACK_VALUE, 1);
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    }
    void TearDown() override
    {
        // Ends the start made in SetUp. Starts are counted, as the startup test shows, so any
        // extra start inside a test needs its own WSACleanup.
        EXPECT_EQ(WSACleanup(), 0);
        IrDa::TearDown();
    }
};

// A published service, listening.
SOCKET Serve(const char* pszService)
{
    const SOCKET s = OrvSocket(WSA_AF_IRDA, SOCK_STREAM, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    SOCKADDR_IRDA address{};
    address.irdaAddressFamily = WSA_AF_IRDA;
    // strcpy needs the name and its terminator to fit irdaServiceName; every name passed here is
    // short.
    std::strcpy(address.irdaServiceName, pszService);
    // Binding publishes the name. Listening with a backlog of 1 lets Reach connect before
    // OrvAccept is called.
    EXPECT_EQ(OrvBind(s, &address, sizeof address), 0);
    EXPECT_EQ(OrvListen(s, 1), 0);
    return s;
}

// The appliance's end: a plain Unix socket connected to the service's path; invalid when that fails.
CUniqueFd Reach(const char* pszService)
{
    std::string strPath;
    EXPECT_EQ(OrvIrdaServicePath(pszService, strPath), ERROR_SUCCESS);
    CUniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // On a failed connect the descriptor is reset, so the returned CUniqueFd tests false; the
    // tests check that a name is unpublished this way.
    if (OrvConnectUnixSocket(fd.Get(), strPath) != 0)
        fd.Reset();
    return fd;
}

// Counts the entries in /proc/self/fd. The iterator holds its own directory descriptor while it
// runs, but it does so on both counts being compared, so the two still match.
size_t OpenDescriptors()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Waits until the thread sits in poll(), where a blocking call of the layer waits.
bool BlockedInPoll(pid_t tid)
{
    // The file starts with the number of the system call the thread is blocked in. When it cannot
    // be read as a number, lSyscall stays -1 and the loop tries again.
    const std::string strFile = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    // 500 tries 5 ms apart give the thread about 2.5 seconds to reach poll() or ppoll() before the
    // wait is reported as failed.
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(strFile);
        long lSyscall = -1;
        if (in >> lSyscall && (lSyscall == SYS_poll || lSyscall == SYS_ppoll))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Runs fnCall on a thread until it blocks, then fnEnd on this one; the call's result and error.
std::pair<int, int> EndBlockedCall(const std::function<int()>& fnCall, const std::function<void()>& fnEnd)
{
    // Holds the kernel thread id, which is what /proc/self/task names; a std::thread id would not
    // match those entries.
    std::atomic<pid_t> tid{0};
    int iResult = 0;
    int iError = 0;
    std::thread caller([&] {
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        iResult = fnCall();
        // The error is read on the same thread straight after the call, before anything else can
        // change it.
        iError = WSAGetLastError();
    });
    // Spins until the id is set, so that BlockedInPoll reads the right task's file.
    while (tid == 0)
        std::this_thread::yield();
    // fnEnd runs even if the wait failed, so a call that never blocked is reported but cannot hang
    // the join.
    EXPECT_TRUE(BlockedInPoll(tid));
    fnEnd();
    caller.join();
    return {iResult, iError};
}

} // namespace

TEST_F(IrDa, StartupGrantsTheVersionAskedForUpTo22)
{
    struct Case {
        WORD wRequested;
        int iResult;
        WORD wGranted;
    };
    // Version 1.0 is below the lowest supported. A request above 2.2 still succeeds and is granted
    // 2.2, as the {3,0} case shows.
    const Case aCases[] = {
        {MAKEWORD(1, 0), WSAVERNOTSUPPORTED, 0},
        {MAKEWORD(1, 1), 0, MAKEWORD(1, 1)},
        {MAKEWORD(2, 2), 0, MAKEWORD(2, 2)},
        {MAKEWORD(3, 0), 0, MAKEWORD(2, 2)},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.wRequested);
        WSADATA data{};
        ASSERT_EQ(WSAStartup(c.wRequested, &data), c.iResult);
        if (c.iResult == 0) {
            EXPECT_EQ(data.wVersion, c.wGranted);
            EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
            EXPECT_EQ(WSACleanup(), 0);
        }
    }
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), nullptr), WSAEFAULT);
    // Each successful start was matched by a cleanup and the failed ones count for nothing, so one
    // more WSACleanup finds Winsock not started.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR) << "every start was ended";
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST_F(IrDa, SocketsExistWhileTheStackIsPresentAndSwitchedOn)
{
    struct Case {
        const char* pszName;
        int iStack;     // HKLM "Hardware\IrDA" "Present"; -1: none
        int iEnabled;   // HKCU "Control Panel\Infrared" "IrEnabled"; -1: none
        bool bSockets;
    };
    // Registry values carry over from one case to the next, so the order matters. For example, the
    // last case keeps IrEnabled 1 from the case before and writes Present 0. The stack value must
    // be present and non-zero, and the user's switch turns sockets off only when it is set to 0.
    const Case aCases[] = {
        {"a machine without IrDA", -1, -1, false},
        {"stack present, switch never set", 1, -1, true},
        {"stack present, switched off", 1, 0, false},
        {"stack present, switched on", 1, 1, true},
        {"stack removed", 0, 1, false},
    };
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        if (c.iStack >= 0)
            WriteDword(HKEY_LOCAL_MACHINE, IRDA_STACK_KEY, IRDA_STACK_VALUE, static_cast<DWORD>(c.iStack));
        if (c.iEnabled >= 0)
            WriteDword(HKEY_CURRENT_USER, IRDA_SWITCH_KEY, IRDA_SWITCH_VALUE, static_cast<DWORD>(c.iEnabled));
        EXPECT_EQ(OrvIrdaAvailable(), c.bSockets);
        // Both IrDA family numbers are checked, and each is refused with WSAEAFNOSUPPORT while the
        // stack is off.
        for (const int iFamily : {WSA_AF_IRDA, WSA_AF_IRDA_95}) {
            const SOCKET s = OrvSocket(iFamily, SOCK_STREAM, 0);
            if (!c.bSockets) {
                EXPECT_EQ(s, INVALID_SOCKET);
                EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
                continue;
            }
            ASSERT_NE(s, INVALID_SOCKET);
            EXPECT_EQ(closesocket(s), 0);
        }
    }
    EXPECT_EQ(WSACleanup(), 0);
}

TEST_F(IrDa, OtherSocketsAreRefused)
{
    WriteDword(HKEY_LOCAL_MACHINE, IRDA_STACK_KEY, IRDA_STACK_VALUE, 1);
    // The stack is present, so this refusal comes only from Winsock not being started.
    EXPECT_EQ(OrvSocket(WSA_AF_IRDA, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED) << "before WSAStartup";
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    struct Case {
        int iFamily, iType, iProtocol, iError;
    };
    // Each case changes one argument of a valid IrDA stream socket, so each error names what it
    // rejects: the family, the type, then a protocol other than 0.
    const Case aCases[] = {
        {AF_INET, SOCK_STREAM, 0, WSAEAFNOSUPPORT},
        {WSA_AF_IRDA, SOCK_DGRAM, 0, WSAESOCKTNOSUPPORT},
        {WSA_AF_IRDA, SOCK_STREAM, 6, WSAEPROTONOSUPPORT},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.iError);
        EXPECT_EQ(OrvSocket(c.iFamily, c.iType, c.iProtocol), INVALID_SOCKET);
        EXPECT_EQ(WSAGetLastError(), c.iError);
    }
    // A dup of stdin is a real descriptor that the layer never handed out, so closesocket refuses
    // it with WSAENOTSOCK; it is then closed with close().
    const int fdFile = dup(STDIN_FILENO);
    EXPECT_EQ(closesocket(static_cast<SOCKET>(fdFile)), SOCKET_ERROR) << "a descriptor is no socket";
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    close(fdFile);
    EXPECT_EQ(WSACleanup(), 0);
}

TEST_F(IrDaService, AServiceIsServedByOneSocketAndGoesWithIt)
{
    const SOCKET sServer = Serve("OBEX:KESTA");
    const CUniqueFd fdPeer = Reach("OBEX:KESTA");
    ASSERT_TRUE(fdPeer);
    const SOCKET sClient = OrvAccept(sServer, nullptr, nullptr);
    ASSERT_NE(sClient, INVALID_SOCKET);

    ASSERT_EQ(::send(fdPeer.Get(), "ping", 4, 0), 4);
    char ach[8] = {};
    EXPECT_EQ(OrvRecv(sClient, ach, sizeof ach, 0), 4);
    EXPECT_STREQ(ach, "ping");
    EXPECT_EQ(OrvSend(sClient, "pong", 4, 0), 4);
    EXPECT_EQ(::recv(fdPeer.Get(), ach, sizeof ach, 0), 4);

    const SOCKET sSecond = OrvSocket(WSA_AF_IRDA, SOCK_STREAM, 0);
    SOCKADDR_IRDA address{};
    address.irdaAddressFamily = WSA_AF_IRDA;
    std::strcpy(address.irdaServiceName, "OBEX:KESTA");
    // A second socket cannot bind a name while the first still serves it.
    EXPECT_EQ(OrvBind(sSecond, &address, sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);

    EXPECT_EQ(closesocket(sServer), 0);
    EXPECT_FALSE(Reach("OBEX:KESTA")) << "unpublished";
    EXPECT_EQ(closesocket(sServer), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK) << "a handle is never valid again";
    // Closing the listener frees the name, so the second socket, whose bind failed before, can now
    // bind it without being created again.
    EXPECT_EQ(OrvBind(sSecond, &address, sizeof address), 0) << "the name is free again";
    EXPECT_EQ(closesocket(sSecond), 0);
    EXPECT_EQ(closesocket(sClient), 0);
}

TEST_F(IrDaService, ASocketFileLeftByADeadProcessIsReplaced)
{
    // The child binds and exits without closing anything, which leaves the socket file in place
    // with no listener behind it.
    const pid_t pid = OrvRunChild([] {
        WSADATA data;
        WSAStartup(MAKEWORD(1, 1), &data);
        Serve("OBEX:KESTA");
        _exit(0);   // dies without closing
        return 0;
    });
    EXPECT_EQ(OrvWaitChild(pid), 0);
    std::string strPath;
    ASSERT_EQ(OrvIrdaServicePath("OBEX:KESTA", strPath), ERROR_SUCCESS);
    // The stale file must exist for the test to mean anything. Serve's bind of the same name then
    // succeeds instead of failing with WSAEADDRINUSE.
    ASSERT_TRUE(std::filesystem::exists(strPath));
    const SOCKET sServer = Serve("OBEX:KESTA");
    EXPECT_TRUE(Reach("OBEX:KESTA"));
    EXPECT_EQ(closesocket(sServer), 0);
}

TEST_F(IrDaService, AddressesAndCallsOutOfOrderAreRefused)
{
    const SOCKET s = OrvSocket(WSA_AF_IRDA, SOCK_STREAM, 0);
    EXPECT_EQ(OrvListen(s, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL) << "listen before bind";
    SOCKADDR_IRDA address{};
    address.irdaAddressFamily = WSA_AF_IRDA;
    std::memset(address.irdaServiceName, 'A', sizeof address.irdaServiceName);
    EXPECT_EQ(OrvBind(s, &address, sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT) << "a name without its end";
    // strcpy puts a terminator back; the name is now a valid C string but holds a path separator.
    std::strcpy(address.irdaServiceName, "../x");
    EXPECT_EQ(OrvBind(s, &address, sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL) << "a name that is no service's";
    // OrvSocket accepts the old family number, but OrvBind refuses it.
    address.irdaAddressFamily = WSA_AF_IRDA_95;
    EXPECT_EQ(OrvBind(s, &address, sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
    // The family is still the refused one, yet the short length gives WSAEFAULT, so the length is
    // checked before the family.
    EXPECT_EQ(OrvBind(s, &address, sizeof address - 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    // 1 is SD_SEND, shutting down only the sending side.
    EXPECT_EQ(OrvShutdown(s, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL) << "only both ways at once";
    EXPECT_EQ(closesocket(s), 0);
}

TEST_F(IrDaService, ServicePathsAreKeptInThePrivateFolder)
{
    struct Case { std::string strName; DWORD dwError; };
    // 24 characters is the longest accepted name and 25 the first refused. Names that are empty,
    // start with a dot or hold a slash are refused, so each path is one file directly inside
    // run/irda.
    const Case aCases[] = {
        {"OBEX:KESTA", ERROR_SUCCESS},
        {std::string(24, 'S'), ERROR_SUCCESS},
        {std::string(25, 'S'), ERROR_INVALID_NAME},
        {"", ERROR_INVALID_NAME},
        {".hidden", ERROR_INVALID_NAME},
        {"..", ERROR_INVALID_NAME},
        {"a/b", ERROR_INVALID_NAME},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.strName);
        std::string strPath;
        EXPECT_EQ(OrvIrdaServicePath(c.strName, strPath), c.dwError);
        if (c.dwError == ERROR_SUCCESS) {
            EXPECT_EQ(strPath, Root() + "run/irda/" + c.strName);
        }
    }
}

// Another thread ends a blocked call with shutdown or closesocket, never by relying on close().
TEST_F(IrDaService, ShutdownAndCloseEndBlockedCalls)
{
    // Counted before any socket exists, so the final check catches a descriptor left open by any
    // case, including those closed from another thread.
    const size_t nDescriptors = OpenDescriptors();
    {
        const SOCKET sServer = Serve("OBEX:KESTA");
        const auto [iResult, iError] = EndBlockedCall(
            [&] { return OrvAccept(sServer, nullptr, nullptr) == INVALID_SOCKET ? SOCKET_ERROR : 0; },
            [&] { closesocket(sServer); });
        EXPECT_EQ(iResult, SOCKET_ERROR) << "accept";
        EXPECT_EQ(iError, WSAEINTR);
    }
    struct Case { const char* pszName; bool bSend; bool bClose; int iResult; int iError; };
    // A shutdown under a blocked recv makes it return 0, as at end of stream, while a close makes
    // it fail. The 1 MiB send (1 << 20 bytes) to a peer that reads nothing is large enough to
    // block until it is ended.
    const Case aCases[] = {
        {"recv, shut down", false, false, 0, 0},
        {"recv, closed", false, true, SOCKET_ERROR, WSAEINTR},
        {"send to a peer that reads nothing, shut down", true, false, SOCKET_ERROR, WSAESHUTDOWN},
        {"send to a peer that reads nothing, closed", true, true, SOCKET_ERROR, WSAEINTR},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const SOCKET sServer = Serve("OBEX:KESTA");
        const CUniqueFd fdPeer = Reach("OBEX:KESTA");
        const SOCKET sClient = OrvAccept(sServer, nullptr, nullptr);
        ASSERT_NE(sClient, INVALID_SOCKET);
        std::string strBlock(1 << 20, 'x');
        const auto [iResult, iError] = EndBlockedCall(
            [&] {
                char ach[16];
                return c.bSend ? OrvSend(sClient, strBlock.data(), static_cast<int>(strBlock.size()), 0)
                               : OrvRecv(sClient, ach, sizeof ach, 0);
            },
            [&] {
                if (c.bClose)
                    closesocket(sClient);
                else
                    OrvShutdown(sClient, SD_BOTH);
            });
        EXPECT_EQ(iResult, c.iResult);
        if (c.iResult == SOCKET_ERROR) {
            EXPECT_EQ(iError, c.iError);
        }
        char ch = 0;
        // MSG_DONTWAIT keeps the check from blocking. After a send the peer finds 1 byte of the
        // partly sent block; after a recv it finds end of stream, so recv returns 0.
        EXPECT_EQ(::recv(fdPeer.Get(), &ch, 1, MSG_DONTWAIT), c.bSend ? 1 : 0) << "the peer hears of the end";
        // A socket that was only shut down is still open and must be closed here; one that fnEnd
        // closed must not be closed twice.
        if (!c.bClose)
            closesocket(sClient);
        closesocket(sServer);
    }
    EXPECT_EQ(OpenDescriptors(), nDescriptors);
}

// Without the layer's care SIGPIPE would end the process here.
TEST_F(IrDaService, SendingToAPeerThatHasGoneFailsWithoutASignal)
{
    const SOCKET sServer = Serve("OBEX:KESTA");
    CUniqueFd fdPeer = Reach("OBEX:KESTA");
    const SOCKET sClient = OrvAccept(sServer, nullptr, nullptr);
    // Resetting the CUniqueFd closes the peer's end of the connection.
    fdPeer.Reset();
    char ach[4];
    EXPECT_EQ(OrvRecv(sClient, ach, sizeof ach, 0), 0) << "the peer's end";
    // The send comes after recv has already seen the peer's end, so the connection is surely gone,
    // and the send fails with WSAECONNRESET.
    EXPECT_EQ(OrvSend(sClient, "late", 4, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    closesocket(sClient);
    closesocket(sServer);
}

TEST_F(IrDaService, AReceiveTimeoutEndsAWaitForData)
{
    const SOCKET sServer = Serve("OBEX:KESTA");
    const CUniqueFd fdPeer = Reach("OBEX:KESTA");
    const SOCKET sClient = OrvAccept(sServer, nullptr, nullptr);
    // The option value is a DWORD of milliseconds; 30 ms keeps the test short.
    const DWORD dwMs = 30;
    EXPECT_EQ(OrvSetSockOpt(sClient, WSA_SOL_SOCKET, WSA_SO_RCVTIMEO, reinterpret_cast<const char*>(&dwMs),
                                  sizeof dwMs),
              0);
    char ach[4];
    EXPECT_EQ(OrvRecv(sClient, ach, sizeof ach, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    ASSERT_EQ(::send(fdPeer.Get(), "x", 1, 0), 1);
    EXPECT_EQ(OrvRecv(sClient, ach, sizeof ach, 0), 1) << "data still comes after a timeout";
    closesocket(sClient);
    closesocket(sServer);
}
