#include <orv/platform/IrDa.h>

#include <orv/platform/Registry.h>
#include <orv/testing/OrvTest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void WriteDword(HKEY hRoot, const char* pszKey, const char* pszValue, DWORD dwData)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyEx(hRoot, pszKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(hKey, pszValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwData), sizeof dwData),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
}

} // namespace

class IrDa : public COrvTest {};

TEST_F(IrDa, StartupGrantsTheVersionAskedForUpTo22)
{
    struct Case {
        WORD wRequested;
        int iResult;
        WORD wGranted;
    };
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
        for (const int iFamily : {WSA_AF_IRDA, WSA_AF_IRDA_95}) {
            const SOCKET s = OrvSocket(iFamily, SOCK_STREAM, 0);
            if (!c.bSockets) {
                EXPECT_EQ(s, INVALID_SOCKET);
                EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
                continue;
            }
            ASSERT_NE(s, INVALID_SOCKET);
            struct stat st{};
            EXPECT_EQ(fstat(static_cast<int>(s), &st), 0);
            EXPECT_TRUE(S_ISSOCK(st.st_mode));
            EXPECT_EQ(closesocket(s), 0);
        }
    }
    EXPECT_EQ(WSACleanup(), 0);
}

TEST_F(IrDa, OtherSocketsAreRefused)
{
    WriteDword(HKEY_LOCAL_MACHINE, IRDA_STACK_KEY, IRDA_STACK_VALUE, 1);
    EXPECT_EQ(OrvSocket(WSA_AF_IRDA, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED) << "before WSAStartup";
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    struct Case {
        int iFamily, iType, iProtocol, iError;
    };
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
    const int fdFile = dup(STDIN_FILENO);
    EXPECT_EQ(closesocket(static_cast<SOCKET>(fdFile)), SOCKET_ERROR) << "a descriptor that is no socket";
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    close(fdFile);
    EXPECT_EQ(WSACleanup(), 0);
}
