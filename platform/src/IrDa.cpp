#include <orv/platform/IrDa.h>

#include <orv/platform/LastError.h>
#include <orv/platform/Registry.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr WORD HIGHEST_VERSION = MAKEWORD(2, 2);

std::atomic<int> g_nStarted{0};   // WSAStartup calls not yet ended by WSACleanup

int Fail(int iError)
{
    SetLastError(static_cast<DWORD>(iError));
    return SOCKET_ERROR;
}

// A DWORD value of the registry, or dwMissing when the key or value cannot be read as one.
DWORD ReadDword(HKEY hRoot, const char* pszKey, const char* pszValue, DWORD dwMissing)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(hRoot, pszKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return dwMissing;
    DWORD dwType = REG_NONE;
    DWORD dwData = 0;
    DWORD cbData = sizeof dwData;
    const LONG lError = RegQueryValueEx(hKey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwData), &cbData);
    RegCloseKey(hKey);
    return lError == ERROR_SUCCESS && dwType == REG_DWORD && cbData == sizeof dwData ? dwData : dwMissing;
}

// Version numbers compare as major, then minor.
int VersionOrder(WORD w)
{
    return LOBYTE(w) * 256 + HIBYTE(w);
}

} // namespace

int WSAStartup(WORD wVersionRequested, WSADATA* pWSAData) noexcept
{
    if (pWSAData == nullptr)
        return WSAEFAULT;
    if (VersionOrder(wVersionRequested) < VersionOrder(MAKEWORD(1, 1)))
        return WSAVERNOTSUPPORTED;
    *pWSAData = WSADATA{};
    pWSAData->wVersion =
        VersionOrder(wVersionRequested) > VersionOrder(HIGHEST_VERSION) ? HIGHEST_VERSION : wVersionRequested;
    pWSAData->wHighVersion = HIGHEST_VERSION;
    std::strcpy(pWSAData->szDescription, "IrDA sockets of the Orvane layer");
    std::strcpy(pWSAData->szSystemStatus, "Running");
    ++g_nStarted;
    return 0;
}

int WSACleanup() noexcept
{
    int nStarted = g_nStarted.load();
    do {
        if (nStarted == 0)
            return Fail(WSANOTINITIALISED);
    } while (!g_nStarted.compare_exchange_weak(nStarted, nStarted - 1));
    return 0;
}

int WSAGetLastError() noexcept
{
    return static_cast<int>(GetLastError());
}

SOCKET OrvSocket(int af, int type, int protocol) noexcept
{
    int iError = 0;
    if (g_nStarted.load() == 0)
        iError = WSANOTINITIALISED;
    else if (af != WSA_AF_IRDA && af != WSA_AF_IRDA_95)
        iError = WSAEAFNOSUPPORT;
    else if (type != SOCK_STREAM)
        iError = WSAESOCKTNOSUPPORT;
    else if (protocol != 0)
        iError = WSAEPROTONOSUPPORT;
    else if (!OrvIrdaAvailable())
        iError = WSAEAFNOSUPPORT;
    if (iError != 0) {
        Fail(iError);
        return INVALID_SOCKET;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Fail(errno == EMFILE || errno == ENFILE ? WSAEMFILE : WSAENOBUFS);
        return INVALID_SOCKET;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<SOCKET>(fd);
}

int closesocket(SOCKET s) noexcept
{
    struct stat st{};
    if (s > static_cast<SOCKET>(INT32_MAX) || fstat(static_cast<int>(s), &st) != 0 || !S_ISSOCK(st.st_mode))
        return Fail(WSAENOTSOCK);
    close(static_cast<int>(s));
    return 0;
}

bool OrvIrdaAvailable() noexcept
{
    return ReadDword(HKEY_LOCAL_MACHINE, IRDA_STACK_KEY, IRDA_STACK_VALUE, 0) != 0 &&
           ReadDword(HKEY_CURRENT_USER, IRDA_SWITCH_KEY, IRDA_SWITCH_VALUE, 1) != 0;
}
