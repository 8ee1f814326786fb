// Divisions: construction and the object's calls; enable and disable (the channel); threads;
// the listen thread; the receive thread and the packet framing; the monitor thread; read and
// write.
#include "transport/infrared/UsdIr.h"

#include <orv/platform/LastError.h>
#include <orv/platform/OsVersion.h>
#include <orv/platform/Thread.h>
#include <orv/platform/Time.h>

#include "common/DynOrvReg1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

// A received block: one OBEX packet.
struct RecvBuf {
    RecvBuf();
    ~RecvBuf();
    RecvBuf(const RecvBuf&) = delete;
    RecvBuf& operator=(const RecvBuf&) = delete;

    DWORD cbData = 0;
    std::unique_ptr<BYTE[]> pbyData{new BYTE[UsdIr::MAX_BLOCK]};
};

namespace {

constexpr const char* SERVER_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\Orv2001.dll";
constexpr const char* SERVICE_NAME = "OBEX:KESTA";
constexpr const char* DUMMY_SERVICE_NAME = "DoNotUse";
constexpr DWORD LISTEN_START_MS = 1000;
constexpr size_t MAX_IDLE_BUFFERS = 31;
constexpr long MAX_LIVE_BUFFERS = 1000;
constexpr DWORD BUFFER_WAIT_MS = 100;
constexpr DWORD OBEX_PREFIX = 3;   // opcode and 16-bit length

std::atomic<long> g_nLiveBuffers{0};   // RecvBufs alive in the module

const char* WsaErrorName(int iError)
{
    switch (iError) {
    case 10004: return "WSAEINTR";
    case 10009: return "WSAEBADF";
    case 10013: return "WSAEACCES";
    case 10014: return "WSAEFAULT";
    case 10022: return "WSAEINVAL";
    case 10024: return "WSAEMFILE";
    case 10035: return "WSAEWOULDBLOCK";
    case 10036: return "WSAEINPROGRESS";
    case 10037: return "WSAEALREADY";
    case 10038: return "WSAENOTSOCK";
    case 10039: return "WSAEDESTADDRREQ";
    case 10040: return "WSAEMSGSIZE";
    case 10041: return "WSAEPROTOTYPE";
    case 10042: return "WSAENOPROTOOPT";
    case 10043: return "WSAEPROTONOSUPPORT";
    case 10044: return "WSAESOCKTNOSUPPORT";
    case 10045: return "WSAEOPNOTSUPP";
    case 10046: return "WSAEPFNOSUPPORT";
    case 10047: return "WSAEAFNOSUPPORT";
    case 10048: return "WSAEADDRINUSE";
    case 10049: return "WSAEADDRNOTAVAIL";
    case 10050: return "WSAENETDOWN";
    case 10051: return "WSAENETUNREACH";
    case 10052: return "WSAENETRESET";
    case 10053: return "WSAECONNABORTED";
    case 10054: return "WSAECONNRESET";
    case 10055: return "WSAENOBUFS";
    case 10056: return "WSAEISCONN";
    case 10057: return "WSAENOTCONN";
    case 10058: return "WSAESHUTDOWN";
    case 10059: return "WSAETOOMANYREFS";
    case 10060: return "WSAETIMEDOUT";
    case 10061: return "WSAECONNREFUSED";
    case 10062: return "WSAELOOP";
    case 10063: return "WSAENAMETOOLONG";
    case 10064: return "WSAEHOSTDOWN";
    case 10065: return "WSAEHOSTUNREACH";
    case 10066: return "WSAENOTEMPTY";
    case 10067: return "WSAEPROCLIM";
    case 10068: return "WSAEUSERS";
    case 10069: return "WSAEDQUOT";
    case 10070: return "WSAESTALE";
    case 10071: return "WSAEREMOTE";
    case 10091: return "WSASYSNOTREADY";
    case 10092: return "WSAVERNOTSUPPORTED";
    case 10093: return "WSANOTINITIALISED";
    default: return "Unknown Error";
    }
}

const char* LastWsaErrorName()
{
    return WsaErrorName(WSAGetLastError());
}

// A failure inside enable, disable or the server's creation: the reason the log line gives.
struct CIrFailure {
    const char* pszReason;
    const char* pszError;   // the Winsock error's name
};

[[noreturn]] void FailIr(const char* in_pszReason)
{
    throw CIrFailure{in_pszReason, LastWsaErrorName()};
}

// The registry helpers' library, loaded for one scope.
class CRegHelper {
public:
    CRegHelper() : m_hr(DynOrvReg1Load(&m_pfnGetDword, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr)) {}
    ~CRegHelper()
    {
        if (SUCCEEDED(m_hr))
            DynOrvReg1Unload();
    }
    CRegHelper(const CRegHelper&) = delete;
    CRegHelper& operator=(const CRegHelper&) = delete;

    HRESULT Loaded() const { return m_hr; }
    HRESULT GetDword(HKEY in_hKey, const char* in_pszKey, const char* in_pszValue, DWORD* out_pdw) const
    {
        return m_pfnGetDword(in_hKey, in_pszKey, in_pszValue, out_pdw, FALSE);
    }

private:
    PFNHELPREGGETDWORD m_pfnGetDword = nullptr;
    const HRESULT m_hr;
};

HRESULT ReadIrEnabled(const CRegHelper& in_reg, DWORD* out_pdwEnabled)
{
    return in_reg.GetDword(HKEY_CURRENT_USER, IRDA_SWITCH_KEY, IRDA_SWITCH_VALUE, out_pdwEnabled);
}

// Holds the connection mutex while a connection is open, and releases it on every path.
class CConnectionHold {
public:
    explicit CConnectionHold(HANDLE in_hMutex) : m_hMutex(in_hMutex)
    {
        if (m_hMutex != nullptr && WaitForSingleObject(m_hMutex, INFINITE) == WAIT_FAILED)
            m_hMutex = nullptr;
    }
    ~CConnectionHold()
    {
        if (m_hMutex != nullptr)
            ReleaseMutex(m_hMutex);
    }
    CConnectionHold(const CConnectionHold&) = delete;
    CConnectionHold& operator=(const CConnectionHold&) = delete;

private:
    HANDLE m_hMutex;
};

} // namespace

RecvBuf::RecvBuf()
{
    ++g_nLiveBuffers;
}

RecvBuf::~RecvBuf()
{
    assert(g_nLiveBuffers > 0);
    --g_nLiveBuffers;
}

// ---- construction and the object's calls -------------------------------------------------------

UsdIr::UsdIr()
{
    InitializeCriticalSection(&m_cs);
    InitializeCriticalSection(&m_csChannel);
    m_listen.pszName = "Listen";
    m_listen.pfnBody = &UsdIr::ListenBody;
    m_receive.pszName = "Receive";
    m_receive.pfnBody = &UsdIr::ReceiveBody;
    m_monitor.pszName = "Monitor";
    m_monitor.pfnBody = &UsdIr::MonitorBody;
    for (IrThread* pThread : {&m_listen, &m_receive, &m_monitor})
        pThread->pOwner = this;
    SetInstance(0);
    try {
        Construct();
        m_bConstructed = true;
    } catch (const CIrFailure& failure) {
        LogErrorApi("%s::UsdIr::UsdIr:: %s", m_strLogName.c_str(), failure.pszReason);
    }
}

void UsdIr::Construct()
{
    OSVERSIONINFO version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionEx(&version))
        throw CIrFailure{"GetVersionEx() failed", ""};
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        m_iOsKind = version.dwMajorVersion == 4 && version.dwMinorVersion == 0 ? 1 : 2;
    else if (version.dwMajorVersion < 4)
        throw CIrFailure{"Unsupported Old version of NT", ""};
    else
        m_iOsKind = version.dwMajorVersion == 4 ? 3 : 4;

    m_hTransmitBegin.Reset(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    if (!m_hTransmitBegin)
        throw CIrFailure{"Cannot create transmitbegin event", ""};
    m_hTransmitEnd.Reset(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    if (!m_hTransmitEnd)
        throw CIrFailure{"Cannot create transmitend event", ""};
    m_hListening.Reset(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    if (!m_hListening)
        throw CIrFailure{"Cannot create Enabled event", ""};
    m_hConnectionMutex.Reset(CreateMutex(nullptr, FALSE, nullptr));
    if (!m_hConnectionMutex)
        throw CIrFailure{"Cannot create SelfDisabled event", ""};

    const CRegHelper reg;
    if (FAILED(reg.Loaded())) {
        LogErrorApi("%s::UsdIr::UsdIr(): Can't load registry helper DLL - HRESULT = 0x%x", m_strLogName.c_str(),
                    static_cast<unsigned>(reg.Loaded()));
        throw CIrFailure{"Cannot read registry", ""};
    }
    const HRESULT hr = reg.GetDword(HKEY_LOCAL_MACHINE, SERVER_KEY, "DisableDelay", &m_dwDisableDelay);
    if (FAILED(hr)) {
        LogWarningApi("%s::UsdIr::UsdIr(): %s registry entry doesn't exist = 0x%x", m_strLogName.c_str(),
                      "DisableDelay", static_cast<unsigned>(hr));
        m_dwDisableDelay = 0;
    }
    // Read quietly over its default: only tests set it.
    reg.GetDword(HKEY_LOCAL_MACHINE, SERVER_KEY, "LinkTimeout", &m_dwLinkTimeout);
}

UsdIr::~UsdIr()
{
    if (m_eState != Disabled) {
        LogErrorDev("%s::UsdIr::~Usd IR not disabled before destructor called", m_strLogName.c_str());
        Disable();
    }
    if (!m_aReceived.empty()) {
        LogWarningDev("%s::UsdIr::~Usd Recv Buf Queue not empty! %d left", m_strLogName.c_str(),
                      static_cast<int>(m_aReceived.size()));
    }
    m_aReceived.clear();
    m_aFree.clear();
    DeleteCriticalSection(&m_csChannel);
    DeleteCriticalSection(&m_cs);
}

void UsdIr::SetInstance(DWORD in_dwInstance)
{
    m_ulInstance = in_dwInstance;
    char szLogName[32];
    std::snprintf(szLogName, sizeof szLogName, "UsdIr   (%lu)", static_cast<unsigned long>(in_dwInstance));
    m_strLogName = szLogName;
}

void UsdIr::Uninitialize()
{
    if (IsEnabledState())
        Disable();
}

HRESULT UsdIr::GetMaxOutBuf(DWORD* out_pcbMax)
{
    *out_pcbMax = MAX_BLOCK;
    return LastHrSet(S_OK);
}

bool UsdIr::IsEnabledState() const
{
    const int eState = m_eState;
    return eState == Listening || eState == Relistening;
}

void UsdIr::SetState(EState in_eState)
{
    const CCritSecLock lock(m_cs);
    m_eState = in_eState;
}

bool UsdIr::Post(UsdEvent1 in_eEvent)
{
    return m_pQueue != nullptr && SUCCEEDED(m_pQueue->Add(in_eEvent));
}

// ---- enable and disable ---------------------------------------------------------------------

HRESULT UsdIr::Enable(const char*, IUsdEvent1Sink& in_queue)
{
    const CCritSecLock lockChannel(m_csChannel);
    m_pQueue = &in_queue;
    if (m_eState != Disabled || !m_bConstructed) {
        LogErrorDev("%s::UsdIr::IrInitChannel Illegal State", m_strLogName.c_str());
        return LastHrSet(ORVERR1_HR_FAILED);
    }
    const HRESULT hr = InitChannel();
    return LastHrSet(hr);
}

HRESULT UsdIr::InitChannel()
{
    bool bStarted = false;
    try {
        WSADATA wsaData;
        if (WSAStartup(MAKEWORD(1, 1), &wsaData) != 0)
            FailIr("WSAStartup() failed");
        bStarted = true;
        if (wsaData.wVersion != MAKEWORD(1, 1))
            FailIr("wrong version of winsock.dll");

        int iError = 0;
        if (FAILED(ChooseAddressFamily(iError))) {
            if (IsNt5())
                FailIr("NT 5 IrSock Not Available");
            if (iError != WSAEAFNOSUPPORT && iError != WSAENOBUFS)
                FailIr("Unhandled IrSock failure");
            const CRegHelper reg;
            if (FAILED(reg.Loaded())) {
                LogErrorApi("%s::UsdIr::IrInitChannel: Can't load registry helper DLL", m_strLogName.c_str());
                WSACleanup();
                return reg.Loaded();
            }
            DWORD dwEnabled = 0;
            if (FAILED(ReadIrEnabled(reg, &dwEnabled))) {
                LogErrorApi("%s::UsdIr::InitChannel: %s registry entry doesn't exist", m_strLogName.c_str(),
                            "IrEnabled");
                FailIr("No Ir support available, no IR control panel registry ");
            }
            if (dwEnabled != 0)
                FailIr("No IrSock support available");
            SetState(SwitchedOff);
        }
    } catch (const CIrFailure& failure) {
        LogErrorApi("%s::UsdIr::IrInitChannel: %s: %s", m_strLogName.c_str(), failure.pszReason, failure.pszError);
        if (bStarted)
            WSACleanup();
        return ORVERR1_HR_API_FAILED;
    }

    if (m_eState != SwitchedOff) {
        const HRESULT hr = InitServer(EServer::Real);
        if (FAILED(hr)) {
            LogErrorApi("%s::UsdIr::IrInitChannel: Unable to init server socket", m_strLogName.c_str());
            WSACleanup();
            return hr;
        }
        SetState(Listening);
    }
    if (!Post(UsdEvent1Enabled)) {
        LogErrorApi("%s::UsdIr::IrInitChannel could not post to UsdEventQueue", m_strLogName.c_str());
        return ORVERR1_HR_FAILED;
    }
    if (!IsNt5()) {
        if (FAILED(StartThread(m_monitor))) {
            LogErrorApi("%s--InitChannel call to InitThread failed::%s", m_strLogName.c_str(),
                        "CreateThread failed");
            return ORVERR1_HR_FAILED;
        }
        Sleep(10);
    }
    if (m_eState == SwitchedOff && !Post(UsdEvent1SelfDisabled)) {
        LogErrorApi("%s::UsdIr::IrInitChannel could not post to UsdEventQueue", m_strLogName.c_str());
        return ORVERR1_HR_FAILED;
    }
    return S_OK;
}

// The current stacks' family, else the older one's; the probe socket is closed again. On failure
// out_iError is the Winsock error of the last try.
HRESULT UsdIr::ChooseAddressFamily(int& out_iError)
{
    for (const int iFamily : {WSA_AF_IRDA, WSA_AF_IRDA_95}) {
        const SOCKET s = OrvSocket(iFamily, SOCK_STREAM, 0);
        if (s != INVALID_SOCKET) {
            closesocket(s);
            m_iFamily = iFamily;
            m_bOlderFormat = iFamily == WSA_AF_IRDA_95;
            if (m_bOlderFormat)
                LogStatusDev("%s::UsdIr::SetAddrFormat - Using Win95 Address Format", m_strLogName.c_str());
            return S_OK;
        }
        out_iError = WSAGetLastError();
        if (out_iError != WSAEAFNOSUPPORT)
            break;
    }
    return ORVERR1_HR_FAILED;
}

// Publishes the service, and for the real server starts the listen thread and waits until it
// listens. A dummy server is closed again at once.
HRESULT UsdIr::InitServer(EServer in_eServer)
{
    SOCKET s = INVALID_SOCKET;
    try {
        const char* const pszService = in_eServer == EServer::Dummy ? DUMMY_SERVICE_NAME : SERVICE_NAME;
        SOCKADDR_IRDA_95 address{};   // the older form is the larger; the current one is its prefix
        address.irdaAddressFamily = static_cast<WORD>(m_iFamily);
        std::strncpy(address.irdaServiceName, pszService, sizeof address.irdaServiceName - 1);
        const int cbAddress = m_bOlderFormat ? sizeof(SOCKADDR_IRDA_95) : sizeof(SOCKADDR_IRDA);
        s = OrvSocket(m_iFamily, SOCK_STREAM, 0);
        if (s == INVALID_SOCKET)
            FailIr("socket() failed");
        if (OrvBind(s, &address, cbAddress) == SOCKET_ERROR)
            FailIr("IrInitServer bind() failed");
    } catch (const CIrFailure& failure) {
        LogErrorApi("%s::UsdIr::IrInitServer: %s: %s", m_strLogName.c_str(), failure.pszReason, failure.pszError);
        if (s != INVALID_SOCKET)
            closesocket(s);
        return ORVERR1_HR_API_FAILED;
    }
    if (in_eServer == EServer::Dummy) {
        if (closesocket(s) == SOCKET_ERROR) {
            LogErrorApi("%s::UsdIr::IrRemoveChannel: %s : %s", m_strLogName.c_str(),
                        "error closing dummy server socket", LastWsaErrorName());
            return ORVERR1_HR_API_FAILED;
        }
        return S_OK;
    }
    // What a listen thread that ended on its own (a failed accept) left behind.
    if (m_sServer != INVALID_SOCKET)
        closesocket(m_sServer);
    StopThread(m_listen);
    m_sServer = s;
    ResetEvent(m_hListening.Get());
    if (FAILED(StartThread(m_listen)) || WaitForSingleObject(m_hListening.Get(), LISTEN_START_MS) != WAIT_OBJECT_0) {
        LogErrorApi("%s::UsdIr::IrInitServer: ListenThread did not complete enable", m_strLogName.c_str());
        closesocket(m_sServer);
        m_sServer = INVALID_SOCKET;
        StopThread(m_listen);
        return ORVERR1_HR_FAILED;
    }
    return S_OK;
}

// The listening socket goes first, so that no connection is accepted while the current one is
// taken down; the connection is shut down, and its receive thread closes it on its way out.
HRESULT UsdIr::RemoveChannel()
{
    HRESULT hr = S_OK;
    if (m_sServer != INVALID_SOCKET) {
        if (closesocket(m_sServer) == SOCKET_ERROR) {
            LogErrorApi("%s::UsdIr::IrRemoveChannel: %s : %s", m_strLogName.c_str(), "error closing server socket",
                        LastWsaErrorName());
            hr = ORVERR1_HR_API_FAILED;
        }
        m_sServer = INVALID_SOCKET;
        Sleep(10);
    }
    StopThread(m_listen);
    ShutdownClient(EShutdownBy::RemoveChannel);
    StopThread(m_receive);
    // The older stacks kept a name published until another socket was bound.
    if (m_eState != SwitchedOff && !IsNt5() && FAILED(InitServer(EServer::Dummy)))
        hr = ORVERR1_HR_API_FAILED;
    return hr;
}

// Ends the connection's pending calls; its receive thread closes it.
void UsdIr::ShutdownClient(EShutdownBy in_eBy)
{
    const CCritSecLock lock(m_cs);
    if (m_sClient == INVALID_SOCKET || OrvShutdown(m_sClient, SD_BOTH) != SOCKET_ERROR ||
        WSAGetLastError() == WSAENOTCONN)
        return;
    if (in_eBy == EShutdownBy::RemoveChannel) {
        LogErrorApi("%s::UsdIr::IrRemoveChannel: %s : %s", m_strLogName.c_str(), "error closing client socket",
                    LastWsaErrorName());
    } else {
        LogErrorApi("%s::UsdIr::ListenThread: error closing client socket: %s", m_strLogName.c_str(),
                    LastWsaErrorName());
    }
}

HRESULT UsdIr::Disable()
{
    HRESULT hr = S_OK;
    {
        const CCritSecLock lockChannel(m_csChannel);
        const int eWas = m_eState;
        SetState(Disabled);
        if (eWas != Disabled) {
            if (eWas != SwitchedOff)
                hr = RemoveChannel();
            if (WSACleanup() != 0) {
                LogErrorApi("%s::UsdIr::IrReleaseChannel: %s : %s", m_strLogName.c_str(), "WSACleanup failed",
                            LastWsaErrorName());
                hr = ORVERR1_HR_API_FAILED;
            }
        }
    }
    // Outside the channel lock, which the monitor takes for every change it makes.
    if (!IsNt5() && m_monitor.iState != IrThread::None) {
        StopThread(m_monitor);
        Sleep(m_dwDisableDelay);
    }
    if (!Post(UsdEvent1Disabled)) {
        LogErrorApi("%s::UsdIr::IrRelease could not post to UsdEventQueue", m_strLogName.c_str());
        hr = ORVERR1_HR_FAILED;
    }
    return LastHrSet(hr);
}

// ---- threads ------------------------------------------------------------------------------------

HRESULT UsdIr::StartThread(IrThread& inout_thread)
{
    if (inout_thread.hThread) {
        LogErrorDev("%s::UsdIr::StartThread: %s", m_strLogName.c_str(), "Attempted to overwrite open thread!!");
        return ORVERR1_HR_FAILED;
    }
    inout_thread.hDone.Reset(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    inout_thread.hStop.Reset(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    if (!inout_thread.hDone || !inout_thread.hStop)
        return ORVERR1_HR_API_FAILED;
    inout_thread.iState = IrThread::Created;
    inout_thread.hThread.Reset(CreateThread(nullptr, 0, &UsdIr::ThreadProc, &inout_thread, 0, &inout_thread.dwId));
    if (!inout_thread.hThread) {
        inout_thread.iState = IrThread::None;
        return ORVERR1_HR_API_FAILED;
    }
    return S_OK;
}

// Waits for the body to end and for the thread itself, so that nothing of it outlives the record.
void UsdIr::StopThread(IrThread& inout_thread)
{
    if (inout_thread.iState == IrThread::None)
        return;
    if (inout_thread.hThread) {
        if (inout_thread.iState != IrThread::Ended && WaitForSingleObject(inout_thread.hDone.Get(), 0) != WAIT_OBJECT_0) {
            SetEvent(inout_thread.hStop.Get());
            WaitForSingleObject(inout_thread.hDone.Get(), INFINITE);
        }
        WaitForSingleObject(inout_thread.hThread.Get(), INFINITE);
    }
    inout_thread.hThread.Reset();
    inout_thread.hDone.Reset();
    inout_thread.hStop.Reset();
    inout_thread.iState = IrThread::None;
}

DWORD UsdIr::ThreadProc(void* in_pvThread) noexcept
{
    auto* const pThread = static_cast<IrThread*>(in_pvThread);
    int iCreated = IrThread::Created;
    if (!pThread->iState.compare_exchange_strong(iCreated, IrThread::Running)) {
        LogErrorDev("%s::UsdIr::StartThread: Attempted to start %s thread: not CREATED ",
                    pThread->pOwner->m_strLogName.c_str(), pThread->pszName);
        return static_cast<DWORD>(ORVERR1_HR_INVALID_STATE);
    }
    try {
        (pThread->pOwner->*pThread->pfnBody)();
    } catch (...) {
        LogErrorDev("%s::UsdIr::%sThread - Unexpected Exception - Failed", pThread->pOwner->m_strLogName.c_str(),
                    pThread->pszName);
    }
    pThread->iState = IrThread::Ended;
    SetEvent(pThread->hDone.Get());
    return 0;
}

// ---- the listen thread ------------------------------------------------------------------------

void UsdIr::ListenBody()
{
    const SOCKET sServer = m_sServer;   // set before the thread started, closed only after it ended
    if (OrvListen(sServer, 1) == SOCKET_ERROR) {
        char szReason[64];
        std::snprintf(szReason, sizeof szReason, "listen() failed: %s", LastWsaErrorName());
        LogErrorApi("%s::UsdIr::ListenThread:: %s", m_strLogName.c_str(), szReason);
        Post(UsdEvent1Aborted);
        return;
    }
    SetEvent(m_hListening.Get());
    for (;;) {
        const SOCKET sClient = OrvAccept(sServer, nullptr, nullptr);
        if (sClient == INVALID_SOCKET) {
            const int iError = WSAGetLastError();
            const int eState = m_eState;
            if (eState == Disabled || eState == SwitchedOff || iError == WSAEINTR)
                return;
            LogErrorApi("%s::UsdIr::ListenThread accept() failed: %s", m_strLogName.c_str(), WsaErrorName(iError));
            if (!IsNt5())
                SetState(SwitchedOff);
            return;
        }
        StopThread(m_receive);
        {
            const CCritSecLock lock(m_cs);
            m_sClient = sClient;
        }
        // Held before the receive thread announces the connection, so that the monitor never
        // acts on the switch once a connection is announced.
        const CConnectionHold hold(IsNt5() ? nullptr : m_hConnectionMutex.Get());
        if (FAILED(StartThread(m_receive))) {
            LogErrorApi("%s--ListenThread call to InitThread failed::%s", m_strLogName.c_str(), "CreateThread failed");
            const CCritSecLock lock(m_cs);
            closesocket(m_sClient);
            m_sClient = INVALID_SOCKET;
            continue;
        }
        Sleep(5);
        if (WatchTransmits() != EWatchEnd::ReceiveEnded)
            return;
    }
}

// While the connection lasts: every send must end within the link timeout, else the connection
// is shut down and the send fails as timed out.
UsdIr::EWatchEnd UsdIr::WatchTransmits()
{
    for (;;) {
        const HANDLE ahBegin[] = {m_hTransmitBegin.Get(), m_receive.hDone.Get(), m_listen.hStop.Get()};
        DWORD dwWait = WaitForMultipleObjects(3, ahBegin, FALSE, INFINITE);
        if (dwWait == WAIT_OBJECT_0 + 1)
            return EWatchEnd::ReceiveEnded;
        if (dwWait == WAIT_OBJECT_0 + 2)
            return EWatchEnd::Stopped;
        if (dwWait != WAIT_OBJECT_0) {
            LogErrorApi("%s::UsdIr::ListenThread: Unknown event; closing thread", m_strLogName.c_str());
            return EWatchEnd::Failed;
        }
        ResetEvent(m_hTransmitBegin.Get());
        const HANDLE ahEnd[] = {m_hTransmitEnd.Get(), m_receive.hDone.Get(), m_listen.hStop.Get()};
        dwWait = WaitForMultipleObjects(3, ahEnd, FALSE, m_dwLinkTimeout);
        // The end stays set: each send resets it before it begins. Reset here, it could take the
        // end of a send made meanwhile, and the watch would then time out a send long finished.
        if (dwWait == WAIT_OBJECT_0)
            continue;
        if (dwWait == WAIT_TIMEOUT) {
            LogErrorApi("%s::UsdIr::ListenThread-Transmit timed out", m_strLogName.c_str());
            m_bTransmitTimeout = true;
            ShutdownClient(EShutdownBy::Watchdog);
            Sleep(5);
        } else if (dwWait == WAIT_OBJECT_0 + 1) {
            return EWatchEnd::ReceiveEnded;   // the connection ended during the send
        } else if (dwWait == WAIT_OBJECT_0 + 2) {
            return EWatchEnd::Stopped;
        } else {
            LogErrorApi("%s::UsdIr::ListenThread: Unknown event; closing thread", m_strLogName.c_str());
            return EWatchEnd::Failed;
        }
    }
}

// ---- the receive thread ---------------------------------------------------------------------

void UsdIr::ReceiveBody()
{
    SOCKET sClient = INVALID_SOCKET;
    {
        const CCritSecLock lock(m_cs);
        sClient = m_sClient;
    }
    MarkAnswered();   // nothing received yet: the peer's turn from now
    const bool bConnected = Post(UsdEvent1Connect);
    if (!bConnected) {
        LogErrorApi("%s::UsdIr::IrReceiveData: Could not post Connect event", m_strLogName.c_str());
    } else {
        for (;;) {
            std::unique_ptr<RecvBuf> pBuf = TakeBuffer();
            if (!pBuf)
                break;
            if (!ReceivePacket(sClient, *pBuf)) {
                const CCritSecLock lock(m_cs);
                RecycleBuffer(std::move(pBuf));
                break;
            }
            m_bAnswerOwed = true;
            {
                const CCritSecLock lock(m_cs);
                m_aReceived.push_back(std::move(pBuf));
            }
            if (!Post(UsdEvent1Receive)) {
                LogErrorApi("%s::UsdIr::IrReceiveData: Could not post Receive event", m_strLogName.c_str());
                break;
            }
            if (WaitForSingleObject(m_receive.hStop.Get(), 0) == WAIT_OBJECT_0)
                break;
        }
    }
    // Closed before the end is reported, so that a write after the report finds no connection.
    {
        const CCritSecLock lock(m_cs);
        if (closesocket(sClient) == SOCKET_ERROR)
            LogErrorApi("%s::UsdIr::IrRecieveData closeSocket Error: %s", m_strLogName.c_str(), LastWsaErrorName());
        if (m_sClient == sClient)
            m_sClient = INVALID_SOCKET;
    }
    if (bConnected && !Post(UsdEvent1Disconnect))
        LogErrorApi("%s::UsdIr::IrReceiveData: Could not post disconnect event", m_strLogName.c_str());
}

// One whole OBEX packet into out_buf: its prefix tells its length. false when the connection
// ended, failed, broke the framing or stayed silent; the reason is logged.
bool UsdIr::ReceivePacket(SOCKET in_sClient, RecvBuf& out_buf)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline{};
    DWORD cbPacket = OBEX_PREFIX;
    DWORD cbHave = 0;
    while (cbHave < cbPacket) {
        DWORD msWait = 0;
        if (cbHave > 0) {
            const auto msLeft = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            msWait = static_cast<DWORD>(std::max<long long>(msLeft, 1));
        } else if ((msWait = QuietWait()) == 0) {
            LogErrorDev("%s::UsdIr::IrReceiveData: No Packet Within %lu ms - Closing Connection", m_strLogName.c_str(),
                        static_cast<unsigned long>(m_dwLinkTimeout));
            return false;
        }
        OrvSetSockOpt(in_sClient, WSA_SOL_SOCKET, WSA_SO_RCVTIMEO, reinterpret_cast<const char*>(&msWait),
                            sizeof msWait);
        const int cb = OrvRecv(in_sClient, reinterpret_cast<char*>(out_buf.pbyData.get()) + cbHave,
                                     static_cast<int>(cbPacket - cbHave), 0);
        if (cb == 0)
            return false;   // closed by the peer, or shut down here
        if (cb == SOCKET_ERROR) {
            const int iError = WSAGetLastError();
            if (iError == WSAETIMEDOUT && cbHave == 0)
                continue;   // the quiet time is looked at again
            if (iError == WSAETIMEDOUT) {
                LogErrorDev("%s::UsdIr::IrReceiveData: Packet Not Completed Within %lu ms - Closing Connection",
                            m_strLogName.c_str(), static_cast<unsigned long>(m_dwLinkTimeout));
            } else if (iError != WSAECONNRESET) {
                LogErrorApi("%s::UsdIr::IrReceiveData: Client socket Closed unexpectedly: %s", m_strLogName.c_str(),
                            WsaErrorName(iError));
            }
            return false;
        }
        if (cbHave == 0)
            deadline = Clock::now() + std::chrono::milliseconds(m_dwLinkTimeout);
        cbHave += static_cast<DWORD>(cb);
        if (cbPacket == OBEX_PREFIX && cbHave == OBEX_PREFIX) {
            cbPacket = static_cast<DWORD>(out_buf.pbyData[1]) << 8 | out_buf.pbyData[2];   // big-endian
            if (cbPacket < OBEX_PREFIX || cbPacket > MAX_BLOCK) {
                LogErrorDev("%s::UsdIr::IrReceiveData: Packet Length = %lu Not Within 3..%lu - Closing Connection",
                            m_strLogName.c_str(), static_cast<unsigned long>(cbPacket),
                            static_cast<unsigned long>(MAX_BLOCK));
                return false;
            }
        }
    }
    out_buf.cbData = cbPacket;
    return true;
}

// How long the peer may stay silent from now before the connection is closed: what is left of
// the link timeout since the connection or its last answer; a whole timeout, to be looked at
// again, while a packet awaits its answer or an answer goes out.
DWORD UsdIr::QuietWait() const
{
    if (m_bAnswerOwed)
        return m_dwLinkTimeout;
    const ULONGLONG qwEnd = m_qwQuietSince + m_dwLinkTimeout;
    const ULONGLONG qwNow = GetTickCount64();
    return qwNow < qwEnd ? static_cast<DWORD>(qwEnd - qwNow) : 0;
}

// The time first: a receive thread that sees no answer owed must see its time.
void UsdIr::MarkAnswered()
{
    m_qwQuietSince = GetTickCount64();
    m_bAnswerOwed = false;
}

// A buffer from the pool, else a new one while fewer than MAX_LIVE_BUFFERS are alive; null when
// the thread is asked to stop meanwhile or no memory is left.
std::unique_ptr<RecvBuf> UsdIr::TakeBuffer()
{
    for (;;) {
        {
            const CCritSecLock lock(m_cs);
            if (!m_aFree.empty()) {
                std::unique_ptr<RecvBuf> pBuf = std::move(m_aFree.front());
                m_aFree.pop_front();
                return pBuf;
            }
        }
        if (g_nLiveBuffers < MAX_LIVE_BUFFERS)
            break;
        if (WaitForSingleObject(m_receive.hStop.Get(), BUFFER_WAIT_MS) == WAIT_OBJECT_0)
            return nullptr;
    }
    try {
        return std::make_unique<RecvBuf>();
    } catch (const std::bad_alloc&) {
        LogErrorApi("%s::UsdIr::IrReceiveData: new RecvBuf Failed", m_strLogName.c_str());
        return nullptr;
    }
}

void UsdIr::RecycleBuffer(std::unique_ptr<RecvBuf> in_pBuf)
{
    in_pBuf->cbData = 0;
    if (m_aFree.size() < MAX_IDLE_BUFFERS && g_nLiveBuffers <= MAX_LIVE_BUFFERS)
        m_aFree.push_back(std::move(in_pBuf));
}

// ---- the monitor thread -----------------------------------------------------------------------

void UsdIr::MonitorBody()
{
    const CRegHelper reg;
    if (FAILED(reg.Loaded())) {
        LogErrorApi("%s::UsdIr::MonitorThread: Can't load registry helper DLL", m_strLogName.c_str());
        return;
    }
    DWORD dwPollPeriod = 0;
    const HRESULT hrPoll = reg.GetDword(HKEY_LOCAL_MACHINE, SERVER_KEY, "PollPeriod", &dwPollPeriod);
    if (FAILED(hrPoll)) {
        LogErrorApi("%s::UsdIr::MonitorThread: %s registry entry doesn't exist = %x", m_strLogName.c_str(),
                    "PollPeriod", static_cast<unsigned>(hrPoll));
        return;
    }
    DWORD dwEnabled = 1;   // kept when a read fails
    for (;;) {
        const DWORD dwWait = WaitForSingleObject(m_monitor.hStop.Get(), dwPollPeriod);
        if (dwWait == WAIT_OBJECT_0 || m_eState == Disabled)
            return;
        if (dwWait != WAIT_TIMEOUT) {
            LogErrorApi("%s::UsdIr::MonitorStackThread: Invalid return on Wait", m_strLogName.c_str());
            return;
        }
        // No poll while a connection is open. The switch is read while the connection mutex is
        // held: a connection announced meanwhile would otherwise be taken down for a switch
        // turned off after it was announced.
        const HANDLE ahConnection[] = {m_monitor.hStop.Get(), m_hConnectionMutex.Get()};
        if (WaitForMultipleObjects(2, ahConnection, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            return;
        const HRESULT hrEnabled = ReadIrEnabled(reg, &dwEnabled);
        ReleaseMutex(m_hConnectionMutex.Get());
        if (FAILED(hrEnabled))
            LogErrorApi("%s::UsdIr::MonitorThread: %s registry entry doesn't exist", m_strLogName.c_str(), "IrEnabled");

        const CCritSecLock lockChannel(m_csChannel);
        const int eState = m_eState;
        if (eState == Disabled)
            return;
        if (dwEnabled == 0 && eState != SwitchedOff) {
            SetState(SwitchedOff);
            RemoveChannel();
            if (!Post(UsdEvent1SelfDisabled)) {
                LogErrorApi("%s::UsdIr::MonitorThread: Could not post SelfDisable event", m_strLogName.c_str());
                return;
            }
        } else if (dwEnabled != 0 && eState == SwitchedOff) {
            if (m_iFamily == 0) {
                Sleep(dwPollPeriod);
                int iError = 0;
                if (FAILED(ChooseAddressFamily(iError))) {
                    LogErrorApi("%s::UsdIr::MonitorThread: Could not determine Address format on SelfEnable",
                                m_strLogName.c_str());
                    if (!Post(UsdEvent1Aborted))
                        LogErrorApi("%s::UsdIr::MonitorThread: Could not post Aborted Event event",
                                    m_strLogName.c_str());
                    return;
                }
            }
            if (FAILED(InitServer(EServer::Real)))
                return;
            SetState(Relistening);
            if (!Post(UsdEvent1SelfEnabled))
                LogErrorApi("%s::UsdIr::MonitorThread: Could not post SelfEnable event", m_strLogName.c_str());
        }
    }
}

// ---- read and write ---------------------------------------------------------------------------

HRESULT UsdIr::Read(void* out_pvBuffer, DWORD* inout_pcbBuffer)
{
    const CCritSecLock lock(m_cs);
    if (!IsEnabledState()) {
        LogErrorDev("%s::UsdIr::UsdRawReadData - Not Enabled", m_strLogName.c_str());
        return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
    }
    // Nothing received: nothing read, and the queue is left alone.
    if (m_aReceived.empty()) {
        *inout_pcbBuffer = 0;
        return LastHrSet(S_OK);
    }
    const DWORD cbData = m_aReceived.front()->cbData;
    if (*inout_pcbBuffer == 0) {
        *inout_pcbBuffer = cbData;
        return LastHrSet(S_OK);
    }
    if (*inout_pcbBuffer < cbData) {
        LogErrorDev("%s::UsdIr::UsdRawReadData - OutDataSize = %lu < DataSize = %lu - Failed", m_strLogName.c_str(),
                    static_cast<unsigned long>(*inout_pcbBuffer), static_cast<unsigned long>(cbData));
        return LastHrSet(E_INVALIDARG);
    }
    std::unique_ptr<RecvBuf> pBuf = std::move(m_aReceived.front());
    m_aReceived.pop_front();
    std::memcpy(out_pvBuffer, pBuf->pbyData.get(), cbData);
    *inout_pcbBuffer = cbData;
    RecycleBuffer(std::move(pBuf));
    return LastHrSet(S_OK);
}

HRESULT UsdIr::Write(const void* in_pvBuffer, DWORD in_cbBuffer)
{
    SOCKET sClient = INVALID_SOCKET;
    {
        const CCritSecLock lock(m_cs);
        if (!IsEnabledState()) {
            LogErrorDev("%s::UsdIr::IrRawWriteData: Not Enabled", m_strLogName.c_str());
            return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
        }
        sClient = m_sClient;
    }
    const HRESULT hr = Transmit(sClient, in_pvBuffer, in_cbBuffer);
    if (FAILED(hr))
        LogErrorApi("%s::UsdIr::IrRawWriteData: Error in Transmit", m_strLogName.c_str());
    return LastHrSet(hr);
}

// One send of the whole block, watched by the listen thread. The end of a send is signalled
// whatever its outcome, so that a failed send is not later taken for a hung one.
HRESULT UsdIr::Transmit(SOCKET in_sClient, const void* in_pvBuffer, DWORD in_cbBuffer)
{
    if (in_cbBuffer > MAX_BLOCK) {
        LogErrorDev("%s::UsdIr::IrTransmitData : Invalid Parameter too much data for buffer size",
                    m_strLogName.c_str());
        return E_INVALIDARG;
    }
    // No connection: nothing can be sent, and no socket is written that is not this one's.
    if (in_sClient == INVALID_SOCKET) {
        LogErrorApi("%s::UsdIr::IrTransmitData Socket Error: %s", m_strLogName.c_str(), WsaErrorName(WSAENOTCONN));
        return ORVERR1_HR_API_FAILED;
    }
    m_bTransmitTimeout = false;
    m_bAnswerOwed = true;   // the peer waits while it goes out: the send's own watchdog is on it
    ResetEvent(m_hTransmitEnd.Get());   // this send's end, not an earlier one's
    SetEvent(m_hTransmitBegin.Get());
    const int cbSent =
        OrvSend(in_sClient, static_cast<const char*>(in_pvBuffer), static_cast<int>(in_cbBuffer), 0);
    const int iError = WSAGetLastError();
    SetEvent(m_hTransmitEnd.Get());
    if (cbSent == SOCKET_ERROR) {
        if (m_bTransmitTimeout) {
            LogErrorApi("%s::UsdIr::IrTransmitData Socket Error: Timed out", m_strLogName.c_str());
            return ORVERR1_HR_TIMEOUT;
        }
        LogErrorApi("%s::UsdIr::IrTransmitData Socket Error: %s", m_strLogName.c_str(), WsaErrorName(iError));
        return ORVERR1_HR_API_FAILED;
    }
    MarkAnswered();
    if (!Post(UsdEvent1TransmitComplete)) {
        LogErrorApi("%s::UsdIr::IrTransmitData: Could not post Transmit complete event", m_strLogName.c_str());
        return ORVERR1_HR_FAILED;
    }
    return S_OK;
}
