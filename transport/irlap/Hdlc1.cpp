#include "transport/irlap/Hdlc1.h"

#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Thread.h>

#include "common/DynOrvReg1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/Port1.h"
#include "transport/irlap/SerTlap1.h"
#include "transport/irlap/SirFrame.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr const char* SERVER_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\Orv3001.dll";
constexpr const char* INIT_MUTEX_NAME = "HDLC1_INITMUTEX";
constexpr const char* PORT_MUTEX_PREFIX = "ORVIOHW_MUTEXPORT_";
constexpr DWORD DEFAULT_THREAD_TIMEOUT_MS = 10000;
constexpr DWORD DEFAULT_WATCHDOG_MS = 1000;

// Link receive buffer (the largest frame received); link send buffer and port output queue.
constexpr DWORD RECEIVE_SIZE = 2052;
constexpr DWORD SEND_SIZE = 2056;
constexpr DWORD ZAZOD_BUFFER_SIZE = 4104;
// The largest block before a connection: a packet less the link header and the FCS.
constexpr DWORD MAX_OUT_BUF = 1028 - 4;
constexpr DWORD ZAZOD_MAX_OUT_BUF = 2052 - 4;
constexpr DWORD DEFAULT_COMM_RATE = 115200;

// Module state, guarded by cs: every call holds it. The port thread reads only szLogName and
// hThreadStarted, which change while no port thread runs.
struct Hdlc1Module {
    CRITICAL_SECTION cs;
    EHdlc1State eState = Hdlc1Uninitialized;
    bool bInitialized = false;
    char szLogName[32] = "Hdlc1   ";
    DWORD dwInstance = 0;
    DWORD dwThreadEventTimeout = DEFAULT_THREAD_TIMEOUT_MS;   // ms for the port thread to start
    DWORD dwThreadMutexTimeout = DEFAULT_THREAD_TIMEOUT_MS;   // ms for the port thread to end
    DWORD dwWatchdogMs = DEFAULT_WATCHDOG_MS;
    BOOL bDisableTimers = FALSE;
    BOOL bZazodTesting = FALSE;
    CUniqueHandle hInitMutex;       // owned from Hdlc1Init to Hdlc1Uninit
    CUniqueHandle hThreadStarted;   // manual reset; set by the port thread when it runs
    // What an enable holds until its disable.
    bool bLinkInitialized = false;
    bool bLogCallbackOff = false;
    CUniqueHandle hPortMutex;       // owned
    CUniqueHandle hThread;          // the port thread
};

Hdlc1Module g_hdlc;

// The system error of a failed wait, or else the wait's own result.
unsigned long WaitError(DWORD in_dwWait)
{
    return static_cast<unsigned long>(in_dwWait == WAIT_FAILED ? GetLastError() : in_dwWait);
}

bool Taken(DWORD in_dwWait)
{
    return in_dwWait == WAIT_OBJECT_0 || in_dwWait == WAIT_ABANDONED_0;   // an abandoned mutex is ours
}

// A mutex this thread has taken, let go and closed when the holder goes, unless kept.
class COwnedMutex {
public:
    explicit COwnedMutex(CUniqueHandle in_hMutex) : m_hMutex(std::move(in_hMutex)) {}
    COwnedMutex(const COwnedMutex&) = delete;
    COwnedMutex& operator=(const COwnedMutex&) = delete;
    ~COwnedMutex()
    {
        if (m_hMutex)
            ReleaseMutex(m_hMutex.Get());
    }
    CUniqueHandle Keep() { return std::move(m_hMutex); }

private:
    CUniqueHandle m_hMutex;
};

void CheckInitialized(const char* in_pszCall)
{
    if (!g_hdlc.bInitialized) {
        LogErrorDev("%s--%s - Not Initialized - Failed", g_hdlc.szLogName, in_pszCall);
        ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
    }
}

void CheckState(const char* in_pszCall, EHdlc1State in_eState)
{
    if (g_hdlc.eState != in_eState) {
        LogErrorDev("%s--%s - Invalid State = %X", g_hdlc.szLogName, in_pszCall, static_cast<unsigned>(g_hdlc.eState));
        ThrowHr(ORVERR1_HR_INVALID_STATE);
    }
}

// To 1 only from 2, to 2 from 1 or 3, to 3 only from 2: every call checks its state first.
void SetState(EHdlc1State in_eState)
{
    assert(in_eState == Hdlc1Initialized ? g_hdlc.eState != Hdlc1Initialized : g_hdlc.eState == Hdlc1Initialized);
    g_hdlc.eState = in_eState;
}

// Takes "HDLC1_INITMUTEX" without waiting; held elsewhere, the link is initialised elsewhere.
COwnedMutex GetInitMutex()
{
    CUniqueHandle hMutex(CreateMutex(nullptr, FALSE, INIT_MUTEX_NAME));
    if (!hMutex) {
        LogErrorApi("%s--GetInitMutex - CreateMutex Failed = %lu", g_hdlc.szLogName,
                    static_cast<unsigned long>(GetLastError()));
        LogErrorDev("%s--Hdlc1Init - Already Initialized - Failed", g_hdlc.szLogName);
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    const DWORD dwWait = WaitForSingleObject(hMutex.Get(), 0);
    if (!Taken(dwWait)) {
        LogErrorApi("%s--GetInitMutex - WaitForSingleObject Failed = %lu", g_hdlc.szLogName, WaitError(dwWait));
        LogErrorDev("%s--Hdlc1Init - Already Initialized - Failed", g_hdlc.szLogName);
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    return COwnedMutex(std::move(hMutex));
}

// The settings, read quietly over their defaults.
void GetInitRegistry()
{
    DWORD dwThreadEventTimeout = DEFAULT_THREAD_TIMEOUT_MS;
    DWORD dwThreadMutexTimeout = DEFAULT_THREAD_TIMEOUT_MS;
    DWORD dwDisableTimers = FALSE;
    DWORD dwZazodTesting = FALSE;
    DWORD dwWatchdogMs = DEFAULT_WATCHDOG_MS;
    PFNHELPREGGETDWORD pfnHelpRegGetDword = nullptr;
    if (SUCCEEDED(DynOrvReg1Load(&pfnHelpRegGetDword, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr))) {
        const CDynOrvReg1Loaded loaded;
        const std::pair<const char*, DWORD*> aValues[] = {
            {"ComThreadEventTimeout", &dwThreadEventTimeout}, {"ComThreadMutexTimeout", &dwThreadMutexTimeout},
            {"DisableTimers", &dwDisableTimers},              {"ZazodTesting", &dwZazodTesting},
            {"WatchdogTimeout", &dwWatchdogMs},
        };
        for (const auto& [pszName, pdwValue] : aValues) {
            const DWORD dwDefault = *pdwValue;
            if (FAILED(pfnHelpRegGetDword(HKEY_LOCAL_MACHINE, SERVER_KEY, pszName, pdwValue, FALSE)))
                *pdwValue = dwDefault;
        }
    }
    const char* const pszLog = g_hdlc.szLogName;
    if (dwThreadEventTimeout != DEFAULT_THREAD_TIMEOUT_MS) {
        LogStatusDev("%s--GetInitRegistry - g_dwComThreadEventTimeout = %lu", pszLog,
                     static_cast<unsigned long>(dwThreadEventTimeout));
    }
    if (dwThreadMutexTimeout != DEFAULT_THREAD_TIMEOUT_MS) {
        LogStatusDev("%s--GetInitRegistry - g_dwComThreadMutexTimeout = %lu", pszLog,
                     static_cast<unsigned long>(dwThreadMutexTimeout));
    }
    if (dwDisableTimers > TRUE) {
        LogErrorDev("%s--GetInitRegistry - Invalid dwDisableTimers", pszLog);
        dwDisableTimers = FALSE;
    } else if (dwDisableTimers == TRUE) {
        LogStatusDev("%s--GetInitRegistry - g_bDisableTimers = %lu", pszLog, static_cast<unsigned long>(dwDisableTimers));
    }
    if (dwZazodTesting > TRUE) {
        LogErrorDev("%s--GetInitRegistry - Invalid dwZazodTesting", pszLog);
        dwZazodTesting = FALSE;
    } else if (dwZazodTesting == TRUE) {
        LogStatusDev("%s--GetInitRegistry - g_bZazodTesting = %lu", pszLog, static_cast<unsigned long>(dwZazodTesting));
    }
    if (dwWatchdogMs == 0) {
        LogErrorDev("%s--GetInitRegistry - Invalid dwWatchdogTimeout", pszLog);
        dwWatchdogMs = DEFAULT_WATCHDOG_MS;
    } else if (dwWatchdogMs != DEFAULT_WATCHDOG_MS) {
        LogStatusDev("%s--GetInitRegistry - g_dwWatchdogTimeout = %lu", pszLog, static_cast<unsigned long>(dwWatchdogMs));
    }
    g_hdlc.dwThreadEventTimeout = dwThreadEventTimeout;
    g_hdlc.dwThreadMutexTimeout = dwThreadMutexTimeout;
    g_hdlc.bDisableTimers = static_cast<BOOL>(dwDisableTimers);
    g_hdlc.bZazodTesting = static_cast<BOOL>(dwZazodTesting);
    g_hdlc.dwWatchdogMs = dwWatchdogMs;
}

DWORD ComThreadProc(void*) noexcept
{
    if (!SetEvent(g_hdlc.hThreadStarted.Get())) {
        LogErrorApi("%s--ComThreadProc - SetEvent Failed = %lu", g_hdlc.szLogName,
                    static_cast<unsigned long>(GetLastError()));
    }
    SerTlap1Session();
    return 0;
}

// Ends the link session and waits for the port thread's end itself, so that nothing is freed
// while it may still run. False when it has not ended in time; it then keeps running.
bool EndPortThread(const char* in_pszCall)
{
    SerTlap1StopSession();
    const DWORD dwWait = WaitForSingleObject(g_hdlc.hThread.Get(), g_hdlc.dwThreadMutexTimeout);
    if (dwWait != WAIT_OBJECT_0) {
        LogErrorApi("%s--%s - WaitForSingleObject Failed = %lu", g_hdlc.szLogName, in_pszCall, WaitError(dwWait));
        return false;
    }
    g_hdlc.hThread.Reset();
    return true;
}

enum class EThreadStart { Started, Ended, StillRunning };

// Starts the port thread and waits until it runs. One that does not come in time is ended again;
// one that does not even end in time is left running (StillRunning).
EThreadStart StartPortThread()
{
    CUniqueHandle hThread(CreateThread(nullptr, 0, ComThreadProc, nullptr, 0, nullptr));
    if (!hThread) {
        LogErrorApi("%s--Hdlc1Enable - CreateThread Failed = %i", g_hdlc.szLogName, static_cast<int>(GetLastError()));
        return EThreadStart::Ended;
    }
    // A thread that ends before it signals is waited for as well.
    const HANDLE ahWait[] = {g_hdlc.hThreadStarted.Get(), hThread.Get()};
    const DWORD dwWait = WaitForMultipleObjects(2, ahWait, FALSE, g_hdlc.dwThreadEventTimeout);
    g_hdlc.hThread = std::move(hThread);
    if (dwWait != WAIT_OBJECT_0) {
        LogErrorApi("%s--Hdlc1Enable - WaitForSingleObject Failed = %lu", g_hdlc.szLogName, WaitError(dwWait));
        return EndPortThread("Hdlc1Enable") ? EThreadStart::Ended : EThreadStart::StillRunning;
    }
    if (!ResetEvent(g_hdlc.hThreadStarted.Get())) {
        LogErrorApi("%s--Hdlc1Enable - ResetEvent Failed = %lu", g_hdlc.szLogName,
                    static_cast<unsigned long>(GetLastError()));
    }
    return EThreadStart::Started;
}

// Lets go of what an enable took, in the reverse order, once no port thread runs. Returns the
// last failure.
HRESULT CloseLink()
{
    assert(!g_hdlc.hThread);
    const char* const pszLog = g_hdlc.szLogName;
    HRESULT hr = S_OK;
    if (const CUniqueHandle hPortMutex = std::move(g_hdlc.hPortMutex); hPortMutex) {
        if (!ReleaseMutex(hPortMutex.Get())) {
            LogErrorApi("%s--Hdlc1Uninit - ReleaseMutex Failed = %lu", pszLog, static_cast<unsigned long>(GetLastError()));
            hr = ORVERR1_HR_API_FAILED;
        }
    }
    if (Port1GetState() == Port1StateOpen) {
        if (const HRESULT hrClose = Port1Close(); FAILED(hrClose))
            hr = hrClose;
    }
    if (Port1GetState() == Port1StateInitialized) {
        if (const HRESULT hrUninit = Port1Uninit(); FAILED(hrUninit))
            hr = hrUninit;
    }
    if (std::exchange(g_hdlc.bLinkInitialized, false) && !SerTlap1Free())
        hr = ORVERR1_HR_FAILED;
    if (std::exchange(g_hdlc.bLogCallbackOff, false)) {
        LogStatusDev("%s--Hdlc1Disable - Enabling LogProc After Zazod Testing", pszLog);
        LogSetOutputCallbackEnable(TRUE);
    }
    return hr;
}

// Closes what a failed enable opened, unless dismissed.
class CEnableUndo {
public:
    CEnableUndo() = default;
    CEnableUndo(const CEnableUndo&) = delete;
    CEnableUndo& operator=(const CEnableUndo&) = delete;
    ~CEnableUndo()
    {
        if (!m_bDismissed)
            CloseLink();
    }
    void Dismiss() { m_bDismissed = true; }

private:
    bool m_bDismissed = false;
};

void TakePortMutex(const char* in_pszDeviceName)
{
    const std::string strName = std::string(PORT_MUTEX_PREFIX) + in_pszDeviceName;
    CUniqueHandle hMutex(CreateMutex(nullptr, FALSE, strName.c_str()));
    if (!hMutex) {
        LogErrorApi("%s--Hdlc1Enable - CreateMutex Failed = %lu", g_hdlc.szLogName,
                    static_cast<unsigned long>(GetLastError()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    // Held elsewhere: another program uses the port, the port checker for one.
    const DWORD dwWait = WaitForSingleObject(hMutex.Get(), 0);
    if (!Taken(dwWait)) {
        LogErrorApi("%s--Hdlc1Enable - WaitForSingleObject Failed = %lu", g_hdlc.szLogName, WaitError(dwWait));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    g_hdlc.hPortMutex = std::move(hMutex);
}

template <typename Body>
HRESULT Locked(const char* in_pszCall, EHdlc1State in_eState, Body&& body) noexcept
{
    CCritSecLock lock(g_hdlc.cs);
    try {
        CheckInitialized(in_pszCall);
        CheckState(in_pszCall, in_eState);
        return LastHrSet(body());
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("%s--%s - Unexpected Exception - Failed", g_hdlc.szLogName, in_pszCall);
        return LastHrSet(E_UNEXPECTED);
    }
}

} // namespace

EHdlc1State Hdlc1GetState() noexcept
{
    CCritSecLock lock(g_hdlc.cs);
    return g_hdlc.eState;
}

HRESULT Hdlc1Init(DWORD in_dwInstance) noexcept
{
    CCritSecLock lock(g_hdlc.cs);
    try {
        // Taken again by a repeated call on this thread: let go again when the call fails.
        COwnedMutex initMutex = GetInitMutex();
        std::snprintf(g_hdlc.szLogName, sizeof g_hdlc.szLogName, "Hdlc1   (%lu)", static_cast<unsigned long>(in_dwInstance));
        CheckState("Hdlc1Init", Hdlc1Uninitialized);
        GetInitRegistry();
        if (g_hdlc.bDisableTimers) {
            LogStatusDev("%s--Hdlc1Init - Timers Disabled", g_hdlc.szLogName);
            g_hdlc.dwThreadEventTimeout = INFINITE;
            g_hdlc.dwThreadMutexTimeout = INFINITE;
        }
        CUniqueHandle hThreadStarted(CreateEvent(nullptr, TRUE, FALSE, nullptr));
        if (!hThreadStarted) {
            LogErrorApi("%s--Hdlc1Init - CreateEvent Failed = %lu", g_hdlc.szLogName,
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        g_hdlc.hThreadStarted = std::move(hThreadStarted);
        g_hdlc.hInitMutex = initMutex.Keep();
        g_hdlc.dwInstance = in_dwInstance;
        SetState(Hdlc1Initialized);
        g_hdlc.bInitialized = true;
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("%s--Hdlc1Init - Unexpected Exception - Failed", g_hdlc.szLogName);
        return LastHrSet(E_UNEXPECTED);
    }
}

HRESULT Hdlc1Uninit() noexcept
{
    return Locked("Hdlc1Uninit", Hdlc1Initialized, [] {
        g_hdlc.hThreadStarted.Reset();
        SetState(Hdlc1Uninitialized);
        g_hdlc.bInitialized = false;
        if (!ReleaseMutex(g_hdlc.hInitMutex.Get())) {
            LogErrorApi("%s--Hdlc1Uninit - ReleaseMutex Failed = %lu", g_hdlc.szLogName,
                        static_cast<unsigned long>(GetLastError()));
        }
        g_hdlc.hInitMutex.Reset();
        return S_OK;
    });
}

HRESULT Hdlc1Enable(const char* in_pszDeviceName, IUsdEvent1Sink* in_pUsdEventQueue) noexcept
{
    if (in_pszDeviceName == nullptr) {
        LogErrorDev("%s--Hdlc1Enable - Invalid in_pszDeviceName", g_hdlc.szLogName);
        return LastHrSet(E_INVALIDARG);
    }
    if (std::strlen(in_pszDeviceName) >= MAX_PATH) {
        LogErrorDev("%s--Hdlc1Enable - Invalid in_pszDeviceName Length", g_hdlc.szLogName);
        return LastHrSet(E_INVALIDARG);
    }
    return Locked("Hdlc1Enable", Hdlc1Initialized, [&] {
        const DWORD cbReceive = g_hdlc.bZazodTesting ? ZAZOD_BUFFER_SIZE : RECEIVE_SIZE;
        const DWORD cbSend = g_hdlc.bZazodTesting ? ZAZOD_BUFFER_SIZE : SEND_SIZE;
        CEnableUndo undo;
        if (g_hdlc.bZazodTesting) {
            LogStatusDev("%s--Hdlc1Enable - Disabling LogProc For Zazod Testing", g_hdlc.szLogName);
            LogSetOutputCallbackEnable(FALSE);
            g_hdlc.bLogCallbackOff = true;
        }
        if (!SerTlap1Init(g_hdlc.dwInstance, cbReceive, cbSend, in_pUsdEventQueue, g_hdlc.bDisableTimers,
                          g_hdlc.bZazodTesting, g_hdlc.dwWatchdogMs))
            ThrowHr(ORVERR1_HR_FAILED);
        g_hdlc.bLinkInitialized = true;
        ThrowIfFailed(Port1Init(g_hdlc.dwInstance, in_pszDeviceName, g_hdlc.bDisableTimers));
        // Every frame end wakes the port thread; it does so only once it is in the input queue,
        // so the queue holds a largest frame with every byte escaped (a queue of 2052 bytes,
        // full before the end of such a frame, would wake no one).
        ThrowIfFailed(Port1Open(SIR_EOF, static_cast<DWORD>(SirMaxWrappedSize(cbReceive - SIR_FCS_SIZE)), cbSend));
        TakePortMutex(in_pszDeviceName);
        const EThreadStart eStart = StartPortThread();
        if (eStart == EThreadStart::Ended)
            ThrowHr(ORVERR1_HR_API_FAILED);
        // Started, or still running after all: either way Hdlc1Disable ends it.
        undo.Dismiss();
        SetState(Hdlc1Enabled);
        return eStart == EThreadStart::Started ? S_OK : ORVERR1_HR_API_FAILED;
    });
}

HRESULT Hdlc1Disable() noexcept
{
    return Locked("Hdlc1Disable", Hdlc1Enabled, [] {
        if (g_hdlc.hThread && !EndPortThread("Hdlc1Disable"))
            ThrowHr(ORVERR1_HR_API_FAILED);
        const HRESULT hr = CloseLink();
        SetState(Hdlc1Initialized);
        return hr;
    });
}

HRESULT Hdlc1Read(BYTE* out_pbyBuf, DWORD* inout_pdwBuf) noexcept
{
    return Locked("Hdlc1Read", Hdlc1Enabled,
                  [&] { return SerTlap1Read(out_pbyBuf, inout_pdwBuf) ? S_OK : ORVERR1_HR_FAILED; });
}

HRESULT Hdlc1Write(const BYTE* in_pbyBuf, DWORD* inout_pdwBuf) noexcept
{
    return Locked("Hdlc1Write", Hdlc1Enabled,
                  [&] { return SerTlap1Write(in_pbyBuf, inout_pdwBuf) ? S_OK : ORVERR1_HR_FAILED; });
}

HRESULT Hdlc1SetCommRate(DWORD in_dwBaud) noexcept
{
    return Locked("Hdlc1SetCommRate", Hdlc1Enabled,
                  [&] { return SerTlap1SetMaxBaudRate(in_dwBaud) ? S_OK : E_UNEXPECTED; });
}

DWORD Hdlc1GetCommRate() noexcept
{
    CCritSecLock lock(g_hdlc.cs);
    if (!g_hdlc.bInitialized) {
        LogErrorDev("%s--Hdlc1GetCommRate - Not Initialized - Failed", g_hdlc.szLogName);
        return 0;
    }
    return g_hdlc.eState == Hdlc1Enabled ? SerTlap1GetCommRate() : DEFAULT_COMM_RATE;
}

DWORD Hdlc1GetMaxOutBuf() noexcept
{
    CCritSecLock lock(g_hdlc.cs);
    if (!g_hdlc.bInitialized) {
        LogErrorDev("%s--Hdlc1GetMaxOutBuf - Not Initialized - Failed", g_hdlc.szLogName);
        return 0;
    }
    if (g_hdlc.eState == Hdlc1Enabled)
        return SerTlap1GetMaxInfoSize();
    return g_hdlc.bZazodTesting ? ZAZOD_MAX_OUT_BUF : MAX_OUT_BUF;
}
