#include <orv/platform/IrDa.h>

#include <orv/platform/Registry.h>
#include <orv/platform/UniqueFd.h>
#include <orv/testing/OrvTest.h>

#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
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

class IrDaTest : public COrvTest {
protected:
    void SetUp() override
    {
        COrvTest::SetUp();
        WSADATA data;
        ASSERT_EQ(WSAStartup(WINSOCK_VERSION_1_1, &data), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(WSACleanup(), 0);
        COrvTest::TearDown();
    }

    static void SetIrEnabled(DWORD dwEnabled)
    {
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Control Panel\\Infrared", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_WRITE, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueEx(hKey, "IrEnabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwEnabled),
                                sizeof dwEnabled),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
    }
};

// A published service, listening.
SOCKET Serve(const char* pszService)
{
    const SOCKET s = Winsock::socket(WS_AF_IRDA, WS_SOCK_STREAM, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    SOCKADDR_IRDA address{};
    address.irdaAddressFamily = WS_AF_IRDA;
    std::strcpy(address.irdaServiceName, pszService);
    EXPECT_EQ(Winsock::bind(s, &address, sizeof address), 0);
    EXPECT_EQ(Winsock::listen(s, 1), 0);
    return s;
}

// The appliance's end: a plain Unix socket connected to the service's path; invalid when that fails.
CUniqueFd Reach(const char* pszService)
{
    std::string strPath;
    EXPECT_EQ(OrvIrdaServicePath(pszService, strPath), ERROR_SUCCESS);
    CUniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, strPath.c_str(), strPath.size() + 1);
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        fd.Reset();
    return fd;
}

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
    const std::string strFile = "/proc/self/task/" + std::to_string(tid) + "/syscall";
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
    std::atomic<pid_t> tid{0};
    int iResult = 0;
    int iError = 0;
    std::thread caller([&] {
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        iResult = fnCall();
        iError = WSAGetLastError();
    });
    while (tid == 0)
        std::this_thread::yield();
    EXPECT_TRUE(BlockedInPoll(tid));
    fnEnd();
    caller.join();
    return {iResult, iError};
}

} // namespace

TEST_F(IrDaTest, OnlyTheIrdaFamilyIsThereAndOnlyWhileInfraredIsOn)
{
    struct Case { const char* pszName; int iFamily, iType, iProtocol; int iError; };
    const Case aCases[] = {
        {"IrDA stream", WS_AF_IRDA, WS_SOCK_STREAM, 0, 0},
        {"the older stack's family", WS_AF_IRDA_9X, WS_SOCK_STREAM, 0, WSAEAFNOSUPPORT},
        {"another family", 2, WS_SOCK_STREAM, 0, WSAEAFNOSUPPORT},
        {"datagrams", WS_AF_IRDA, 2, 0, WSAESOCKTNOSUPPORT},
        {"a protocol", WS_AF_IRDA, WS_SOCK_STREAM, 6, WSAEPROTONOSUPPORT},
    };
    for (const DWORD dwEnabled : {1u, 0u}) {
        SetIrEnabled(dwEnabled);
        for (const Case& c : aCases) {
            SCOPED_TRACE(std::string(c.pszName) + (dwEnabled ? ", infrared on" : ", infrared off"));
            const SOCKET s = Winsock::socket(c.iFamily, c.iType, c.iProtocol);
            const int iExpected = c.iFamily == WS_AF_IRDA && dwEnabled == 0 ? WSAEAFNOSUPPORT : c.iError;
            EXPECT_EQ(s == INVALID_SOCKET, iExpected != 0);
            if (s == INVALID_SOCKET) {
                EXPECT_EQ(WSAGetLastError(), iExpected);
            } else {
                EXPECT_EQ(closesocket(s), 0);
            }
        }
    }
}

TEST_F(IrDaTest, NothingWorksWithoutAStart)
{
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(Winsock::socket(WS_AF_IRDA, WS_SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(WSACleanup(), WSANOTINITIALISED);
    WSADATA data;
    EXPECT_EQ(WSAStartup(0x0001, &data), WSAVERNOTSUPPORTED) << "1.0 is too old";
    EXPECT_EQ(WSAStartup(0x0202, &data), 0);
    EXPECT_EQ(data.wVersion, WINSOCK_VERSION_1_1) << "2.2 asked, 1.1 given";
}

TEST_F(IrDaTest, AServiceIsServedByOneSocketAndGoesWithIt)
{
    const SOCKET sServer = Serve("OBEX:KESTA");
    const CUniqueFd fdPeer = Reach("OBEX:KESTA");
    ASSERT_TRUE(fdPeer);
    const SOCKET sClient = Winsock::accept(sServer, nullptr, nullptr);
    ASSERT_NE(sClient, INVALID_SOCKET);

    ASSERT_EQ(::send(fdPeer.Get(), "ping", 4, 0), 4);
    char ach[8] = {};
    EXPECT_EQ(Winsock::recv(sClient, ach, sizeof ach, 0), 4);
    EXPECT_STREQ(ach, "ping");
    EXPECT_EQ(Winsock::send(sClient, "pong", 4, 0), 4);
    EXPECT_EQ(::recv(fdPeer.Get(), ach, sizeof ach, 0), 4);

    const SOCKET sSecond = Winsock::socket(WS_AF_IRDA, WS_SOCK_STREAM, 0);
    SOCKADDR_IRDA address{};
    address.irdaAddressFamily = WS_AF_IRDA;
    std::strcpy(address.irdaServiceName, "OBEX:KESTA");
    EXPECT_EQ(Winsock::bind(sSecond, &address, sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);

    EXPECT_EQ(closesocket(sServer), 0);
    EXPECT_FALSE(Reach("OBEX:KESTA")) << "unpublished";
    EXPECT_EQ(closesocket(sServer), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK) << "a handle is never valid again";
    EXPECT_EQ(Winsock::bind(sSecond, &address, sizeof address), 0) << "the name is free again";
    EXPECT_EQ(closesocket(sSecond), 0);
    EXPECT_EQ(closesocket(sClient), 0);
}

TEST_F(IrDaTest, ASocketFileLeftByADeadProcessIsReplaced)
{
    const pid_t pid = OrvRunChild([] {
        WSADATA data;
        WSAStartup(WINSOCK_VERSION_1_1, &data);
        Serve("OBEX:KESTA");
        _exit(0);   // dies without closing
        return 0;
    });
    EXPECT_EQ(OrvWaitChild(pid), 0);
    std::string strPath;
    ASSERT_EQ(OrvIrdaServicePath("OBEX:KESTA", strPath), ERROR_SUCCESS);
    ASSERT_TRUE(std::filesystem::exists(strPath));
    const SOCKET sServer = Serve("OBEX:KESTA");
    EXPECT_TRUE(Reach("OBEX:KESTA"));
    EXPECT_EQ(closesocket(sServer), 0);
}

TEST_F(IrDaTest, AddressesAndCallsOutOfOrderAreRefused)
{
    const SOCKET s = Winsock::socket(WS_AF_IRDA, WS_SOCK_STREAM, 0);
    EXPECT_EQ(Winsock::listen(s, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL) << "listen before bind";
    SOCKADDR_IRDA address{};
    address.irdaAddressFamily = WS_AF_IRDA;
    std::memset(address.irdaServiceName, 'A', sizeof address.irdaServiceName);
    EXPECT_EQ(Winsock::bind(s, &address, sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT) << "a name without its end";
    std::strcpy(address.irdaServiceName, "../x");
    EXPECT_EQ(Winsock::bind(s, &address, sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL) << "a name that is no service's";
    address.irdaAddressFamily = WS_AF_IRDA_9X;
    EXPECT_EQ(Winsock::bind(s, &address, sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
    EXPECT_EQ(Winsock::bind(s, &address, sizeof address - 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(Winsock::shutdown(s, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL) << "only both ways at once";
    EXPECT_EQ(closesocket(s), 0);
}

TEST_F(IrDaTest, ServicePathsAreKeptInThePrivateFolder)
{
    struct Case { std::string strName; DWORD dwError; };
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
TEST_F(IrDaTest, ShutdownAndCloseEndBlockedCalls)
{
    const size_t nDescriptors = OpenDescriptors();
    {
        const SOCKET sServer = Serve("OBEX:KESTA");
        const auto [iResult, iError] = EndBlockedCall(
            [&] { return Winsock::accept(sServer, nullptr, nullptr) == INVALID_SOCKET ? SOCKET_ERROR : 0; },
            [&] { closesocket(sServer); });
        EXPECT_EQ(iResult, SOCKET_ERROR) << "accept";
        EXPECT_EQ(iError, WSAEINTR);
    }
    struct Case { const char* pszName; bool bSend; bool bClose; int iResult; int iError; };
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
        const SOCKET sClient = Winsock::accept(sServer, nullptr, nullptr);
        ASSERT_NE(sClient, INVALID_SOCKET);
        std::string strBlock(1 << 20, 'x');
        const auto [iResult, iError] = EndBlockedCall(
            [&] {
                char ach[16];
                return c.bSend ? Winsock::send(sClient, strBlock.data(), static_cast<int>(strBlock.size()), 0)
                               : Winsock::recv(sClient, ach, sizeof ach, 0);
            },
            [&] {
                if (c.bClose)
                    closesocket(sClient);
                else
                    Winsock::shutdown(sClient, SD_BOTH);
            });
        EXPECT_EQ(iResult, c.iResult);
        if (c.iResult == SOCKET_ERROR) {
            EXPECT_EQ(iError, c.iError);
        }
        char ch = 0;
        EXPECT_EQ(::recv(fdPeer.Get(), &ch, 1, MSG_DONTWAIT), c.bSend ? 1 : 0) << "the peer hears of the end";
        if (!c.bClose)
            closesocket(sClient);
        closesocket(sServer);
    }
    EXPECT_EQ(OpenDescriptors(), nDescriptors);
}

// Without the layer's care SIGPIPE would end the process here.
TEST_F(IrDaTest, SendingToAPeerThatHasGoneFailsWithoutASignal)
{
    const SOCKET sServer = Serve("OBEX:KESTA");
    CUniqueFd fdPeer = Reach("OBEX:KESTA");
    const SOCKET sClient = Winsock::accept(sServer, nullptr, nullptr);
    fdPeer.Reset();
    char ach[4];
    EXPECT_EQ(Winsock::recv(sClient, ach, sizeof ach, 0), 0) << "the peer's end";
    EXPECT_EQ(Winsock::send(sClient, "late", 4, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    closesocket(sClient);
    closesocket(sServer);
}

TEST_F(IrDaTest, AReceiveTimeoutEndsAWaitForData)
{
    const SOCKET sServer = Serve("OBEX:KESTA");
    const CUniqueFd fdPeer = Reach("OBEX:KESTA");
    const SOCKET sClient = Winsock::accept(sServer, nullptr, nullptr);
    const DWORD dwMs = 30;
    EXPECT_EQ(Winsock::setsockopt(sClient, WS_SOL_SOCKET, WS_SO_RCVTIMEO, reinterpret_cast<const char*>(&dwMs),
                                  sizeof dwMs),
              0);
    char ach[4];
    EXPECT_EQ(Winsock::recv(sClient, ach, sizeof ach, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    ASSERT_EQ(::send(fdPeer.Get(), "x", 1, 0), 1);
    EXPECT_EQ(Winsock::recv(sClient, ach, sizeof ach, 0), 1) << "data still comes after a timeout";
    closesocket(sClient);
    closesocket(sServer);
}
