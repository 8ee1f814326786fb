/*
 * Drives one serial port through overlapped I/O. Port1Init creates the cancel event and the read
 * and write sessions. Port1Open opens the named device and sets its line, mask, timeouts and
 * queues, and Port1Close and Port1Uninit undo those steps in turn. Reads and writes are started at
 * once with ReadFile and WriteFile; the caller then waits with Port1ReadWait or Port1WriteWait,
 * which run rounds of WaitCommEvent against the cancel event and a timeout. The read wait's
 * timeout comes from one logical timer (2 to 4) armed by Port1SetTimer, and the write wait's from
 * the write timeout. The state (uninitialized, initialized, open) gates most calls, and
 * Port1CancelWait reads it and sets the cancel event.
 */
#include "common/Port1.h"

#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Time.h>

#include "common/LastHr.h"
#include "common/LogClient.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace {

// A wait is checked against this before it runs. Once the session's count of failed waits in a row
// passes this limit, the next wait reports Port1WaitAborted instead of waiting.
constexpr DWORD ERROR_LIMIT = 4;     // a session that failed more waits in a row gives up
constexpr DWORD SETTLE_MS = 20;      // lets a running transfer settle before a cancel, close or new line settings
// Logical timer ids run from 2 to 4, so 1 marks that no timer is armed.
constexpr UINT TIMER_NONE = 1;
constexpr DWORD DEFAULT_RATE = 9600;

// One direction's waits. Reads and writes complete at once or go on without the caller's buffer,
// so a session keeps no buffer; it keeps what its next wait must know.
struct Port1CommSession {
    DWORD dwCommError = 0;    // error flags of the last ClearCommError
    DWORD dwEventMask = 0;    // events of the last WaitCommEvent
    HANDLE hEvent = nullptr;  // the session's own event (manual reset): its comm-event waits end
    OVERLAPPED ovEvent{};     // the comm-event waits
    OVERLAPPED ovData{};      // the reads or writes; no event, as nobody waits for them directly
    // Each wait that reaches an outcome sets this back to 0, and each wait that throws adds one.
    DWORD dwErrorCount = 0;   // consecutive failed waits
    // Together with dwCommError, this makes the next wait fail at once, until the next Port1Read
    // or Port1Write clears both.
    DWORD dwLastError = 0;    // Win32 error of the session's last failed start
};

enum class EDirection { Read, Write };

// The library's state; the worker thread's alone, except where marked.
struct Port1Module {
    std::atomic<Port1State> eState{Port1StateUninitialized};   // also read by Port1CancelWait
    // Port1Init rewrites it with the port's number, such as "Port1   (3)"; 32 characters leave
    // room for any DWORD.
    char szText[32] = "Port1   ";       // the module text every line starts with
    std::string strDeviceName;
    HANDLE hPort = INVALID_HANDLE_VALUE;
    BOOL bTimersDisabled = FALSE;
    UINT uTimerId = TIMER_NONE;         // the armed logical timer, 2 to 4, or TIMER_NONE
    DWORD dwTimerPeriod = INFINITE;     // ms
    // Compared with GetTickCount64 by TimeToTimer. Each expiry sets it a full period after the
    // moment the expiry is handled.
    ULONGLONG ullTimerDue = 0;          // tick count of its next expiry
    // Port1Open sets it from the output queue size unless timers are disabled. INFINITE means that
    // a write wait never times out.
    DWORD dwWriteTimeout = INFINITE;    // ms that a write wait waits in all
    // Kept so that EndEventWait can set the same mask again.
    DWORD dwCommMask = 0;
    DCB dcb{};                          // the line settings last set
    std::atomic<HANDLE> hCancel{nullptr};   // manual reset; also used by Port1CancelWait
    std::unique_ptr<Port1CommSession> pRead;
    std::unique_ptr<Port1CommSession> pWrite;
};

// One port per loaded library: every function works on this single instance.
Port1Module g_port;

// Logs and returns ORVERR1_HR_INVALID_STATE unless the state is exactly the one that the operation
// admits.
HRESULT CheckState(const char* pszOperation, Port1State eAdmitted)
{
    const Port1State eState = g_port.eState.load();
    if (eState == eAdmitted)
        return S_OK;
    LogErrorDev("%s--%s - Invalid State = %X", g_port.szText, pszOperation, static_cast<unsigned>(eState));
    return ORVERR1_HR_INVALID_STATE;
}

// 2 only from 1 or 3, 3 only from 2, 1 only from 2.
HRESULT SetState(const char* pszOperation, Port1State eNew)
{
    const Port1State eState = g_port.eState.load();
    bool bAllowed = false;
    switch (eNew) {
    // Initialized is admitted from either other state, while open and uninitialized are admitted
    // only from initialized. Port1Close stores its state directly and does not pass through this
    // check.
    case Port1StateInitialized: bAllowed = eState != Port1StateInitialized; break;
    case Port1StateOpen:
    case Port1StateUninitialized: bAllowed = eState == Port1StateInitialized; break;
    default:
        LogErrorDev("%s--%s - Invalid in_eState = %u - Failed", g_port.szText, pszOperation,
                    static_cast<unsigned>(eNew));
        return ORVERR1_HR_INVALID_STATE;
    }
    if (!bAllowed) {
        LogErrorDev("%s--%s - Cannot Set State %u From Current State %u - Failed", g_port.szText, pszOperation,
                    static_cast<unsigned>(eNew), static_cast<unsigned>(eState));
        return ORVERR1_HR_INVALID_STATE;
    }
    g_port.eState.store(eNew);
    return S_OK;
}

// Port1Init sets the session pointers and Port1Uninit resets them. Every caller here has first
// passed a check for the open state.
Port1CommSession& Session(EDirection eDirection)
{
    return eDirection == EDirection::Read ? *g_port.pRead : *g_port.pWrite;
}

// After a failed start: the port's error flags stay with the session for its next wait, and a
// break condition is cleared.
DWORD KeepCommError(Port1CommSession& session)
{
    // Flags that cannot be read count as none, so only an error that was read makes the next wait
    // fail.
    if (!ClearCommError(g_port.hPort, &session.dwCommError, nullptr))
        session.dwCommError = 0;
    // The break is cleared whether or not the flags could be read.
    ClearCommBreak(g_port.hPort);
    return session.dwCommError;
}

// The timeout of a read wait's round: until the logical timer is due.
DWORD TimeToTimer()
{
    // With no timer in play, a read wait waits only for the cancel or the session's event.
    if (g_port.bTimersDisabled || g_port.uTimerId == TIMER_NONE || g_port.dwTimerPeriod == INFINITE)
        return INFINITE;
    const ULONGLONG ullNow = GetTickCount64();
    // A timer already overdue gives 0, so the wait times out at once. Example: due at tick 5000
    // with the time now 4200 gives 800 ms.
    return ullNow >= g_port.ullTimerDue ? 0 : static_cast<DWORD>(g_port.ullTimerDue - ullNow);
}

// The timeout of a write wait's round: the write timeout less what the wait has spent.
DWORD WriteTimeLeft(ULONGLONG ullStart)
{
    if (g_port.dwWriteTimeout == INFINITE)
        return INFINITE;
    // The time spent is measured from the start of the whole wait, so all its rounds together stay
    // within the write timeout. Example: a timeout of 2048 ms with 500 ms spent leaves 1548 ms.
    const ULONGLONG ullSpent = GetTickCount64() - ullStart;
    return ullSpent >= g_port.dwWriteTimeout ? 0 : static_cast<DWORD>(g_port.dwWriteTimeout - ullSpent);
}

// A read wait's timeout: the armed timer (2 to 4) expired. It is due again a period later.
Port1WaitResult TimerExpired()
{
    // The next due time counts from now, not from the due time just missed, so a late wait pushes
    // later expiries back.
    g_port.ullTimerDue = GetTickCount64() + g_port.dwTimerPeriod;
    // Maps timer 2, 3 or 4 onto three consecutive results starting at Port1WaitTimer2, so those
    // results must keep that order.
    return static_cast<Port1WaitResult>(Port1WaitTimer2 + (g_port.uTimerId - 2));
}

// A write wait's timeout: what has not left the port is dropped.
Port1WaitResult WriteTimedOut()
{
    LogStatusDebug("%s--Port1WriteWait - Timeout Event - %lu ms", g_port.szText,
                   static_cast<unsigned long>(g_port.dwWriteTimeout));
    // Drops both the transfer under way and the queued bytes. A failed purge throws, so the wait
    // then fails instead of reporting done.
    if (!PurgeComm(g_port.hPort, PURGE_TXABORT | PURGE_TXCLEAR)) {
        LogErrorApi("%s--Port1WriteWait - PurgeComm Failed = %lu", g_port.szText,
                    static_cast<unsigned long>(GetLastError()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    return Port1WaitWriteDone;
}

// The session's comm-event wait ended: what it reported, Port1WaitNone for an event that only
// keeps the wait going (the other direction's). The port reports only events of the comm mask.
Port1WaitResult SessionEvent(EDirection eDirection, Port1CommSession& session, const char* pszOperation)
{
    DWORD cb = 0;
    // FALSE: the event is already signalled, so the result is taken without blocking.
    if (!GetOverlappedResult(g_port.hPort, &session.ovEvent, &cb, FALSE)) {
        session.dwLastError = GetLastError();
        LogErrorApi("%s--%s - GetOverlappedResult Failed = %lu", g_port.szText, pszOperation,
                    static_cast<unsigned long>(session.dwLastError));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    Port1WaitResult eWait = Port1WaitNone;
    // A read session answers to a received character or the event character; a write session
    // answers only to an empty output buffer.
    if (eDirection == EDirection::Read && (session.dwEventMask & (EV_RXFLAG | EV_RXCHAR)) != 0)
        eWait = Port1WaitReadEvent;
    else if (eDirection == EDirection::Write && (session.dwEventMask & EV_TXEMPTY) != 0)
        eWait = Port1WaitWriteDone;
    // The error flags are checked even when an event was found. A line error throws, and its flags
    // stay with the session, so the next wait fails too.
    if (KeepCommError(session) != 0) {
        LogErrorApi("%s--%s - Comm Error = %lXh", g_port.szText, pszOperation,
                    static_cast<unsigned long>(session.dwCommError));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    return eWait;
}

// A wait that ends on the cancel, a timeout or a failure leaves its comm-event wait pending on the
// port; a new mask ends it, so that the other direction's wait can start one.
void EndEventWait(Port1CommSession& session)
{
    // Only a comm-event wait still pending is ended. The mask set again is the current one, so
    // what the port reports does not change.
    if (!HasOverlappedIoCompleted(&session.ovEvent))
        SetCommMask(g_port.hPort, g_port.dwCommMask);
}

// The rounds of one wait, until the cancel, a timeout or the session's event gives an outcome.
// *out_hr becomes ORVERR1_HR_TIMEOUT when a write timed out and was purged.
Port1WaitResult WaitRounds(EDirection eDirection, Port1CommSession& session, const char* pszOperation,
                           HRESULT* out_hr)
{
    // Index 0 is the cancel and index 1 the session's event, which the overlapped comm-event wait
    // signals. When both are signalled, the lower index, the cancel, is reported.
    const HANDLE ahWait[2] = {g_port.hCancel.load(), session.hEvent};
    // Taken once, so the write timeout covers every round of this wait.
    const ULONGLONG ullStart = GetTickCount64();
    session.dwEventMask = 0;
    Port1WaitResult eWait = Port1WaitNone;
    while (eWait == Port1WaitNone) {
        // Each round starts a new comm-event wait. ERROR_IO_PENDING is the normal overlapped case;
        // any other failure ends the wait by throwing.
        if (!WaitCommEvent(g_port.hPort, &session.dwEventMask, &session.ovEvent) &&
            GetLastError() != ERROR_IO_PENDING) {
            session.dwLastError = GetLastError();
            LogErrorApi("%s--%s - WaitCommEvent Failed = %lu", g_port.szText, pszOperation,
                        static_cast<unsigned long>(session.dwLastError));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        const DWORD dwTimeout = eDirection == EDirection::Read ? TimeToTimer() : WriteTimeLeft(ullStart);
        const DWORD dwWaitObject = WaitForMultipleObjects(2, ahWait, FALSE, dwTimeout);
        if (dwWaitObject == WAIT_TIMEOUT) {
            eWait = eDirection == EDirection::Read ? TimerExpired() : WriteTimedOut();
            if (eDirection == EDirection::Write)
                *out_hr = ORVERR1_HR_TIMEOUT;   // the bytes that had not left are lost: never a success
        } else if (dwWaitObject == WAIT_OBJECT_0) {
            // The cancel event is manual reset, so it must be reset here; otherwise every later
            // wait would end at once as cancelled.
            ResetEvent(ahWait[0]);
            eWait = Port1WaitCancelled;
        } else if (dwWaitObject == WAIT_OBJECT_0 + 1) {
            eWait = SessionEvent(eDirection, session, pszOperation);
        } else if (dwWaitObject == WAIT_FAILED) {
            LogErrorApi("%s--%s - WaitForMultipleObjects Failed = %lu", g_port.szText, pszOperation,
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        } else {
            LogErrorDev("%s--%s - Unexpected dwWaitObject = %lu - Failed", g_port.szText, pszOperation,
                        static_cast<unsigned long>(dwWaitObject));
            ThrowHr(ORVERR1_HR_FAILED);
        }
        session.dwErrorCount = 0;
    }
    return eWait;
}

// The shared body of both wait calls. It refuses a session still carrying a failed start, runs the
// rounds, and ends a comm-event wait left pending both after an outcome and after a CHrError.
HRESULT Wait(EDirection eDirection, Port1WaitResult* out_peWait)
{
    const bool bRead = eDirection == EDirection::Read;
    const char* pszOperation = bRead ? "Port1ReadWait" : "Port1WriteWait";
    if (out_peWait == nullptr) {
        LogErrorDev("%s--%s - Invalid out_peWait", g_port.szText, pszOperation);
        return LastHrSet(E_INVALIDARG);
    }
    *out_peWait = Port1WaitNone;
    if (const HRESULT hr = CheckState(pszOperation, Port1StateOpen); FAILED(hr))
        return LastHrSet(hr);
    Port1CommSession& session = Session(eDirection);
    try {
        // Example: five failures in a row bring the count to 5, and the sixth call answers
        // Port1WaitAborted with S_OK instead of waiting.
        if (session.dwErrorCount > ERROR_LIMIT) {
            LogErrorDev("%s--%s - Exceeded %s Error Limit - Aborting", g_port.szText, pszOperation,
                        bRead ? "Read" : "Write");
            session.dwErrorCount = 0;
            *out_peWait = Port1WaitAborted;
            return LastHrSet(S_OK);
        }
        // A read or write that failed outright left its error or the port's flags here. The wait
        // fails without waiting until the next start clears them.
        if (session.dwLastError != ERROR_SUCCESS || session.dwCommError != 0) {
            LogErrorDev("%s--%s - Unexpected GetLastError = %lu, ClearCommError = %lu - Failed", g_port.szText,
                        pszOperation, static_cast<unsigned long>(session.dwLastError),
                        static_cast<unsigned long>(session.dwCommError));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // Stays S_OK unless a write times out. That wait still returns Port1WaitWriteDone, but
        // with ORVERR1_HR_TIMEOUT.
        HRESULT hr = S_OK;
        *out_peWait = WaitRounds(eDirection, session, pszOperation, &hr);
        EndEventWait(session);
        session.dwErrorCount = 0;
        return LastHrSet(hr);
    } catch (const CHrError& e) {
        EndEventWait(session);
        // The failure counts toward ERROR_LIMIT, and the outcome stays Port1WaitNone.
        ++session.dwErrorCount;
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("%s--%s - Unexpected Exception - Failed", g_port.szText, pszOperation);
        ++session.dwErrorCount;
        return LastHrSet(E_UNEXPECTED);
    }
}

// A newly opened port's session: no errors, no events, its own event kept.
void ResetSession(Port1CommSession& session)
{
    // The session keeps its event from Port1Init to Port1Uninit. The event survives the reset and
    // is put back into ovEvent, which the reset cleared.
    const HANDLE hEvent = session.hEvent;
    session = Port1CommSession{};
    session.hEvent = session.ovEvent.hEvent = hEvent;
}

// The checks of Port1Read and Port1Write; then the session forgets what its last start left.
HRESULT BeginData(EDirection eDirection, const void* pvBuf, const DWORD* pdwBuf)
{
    const bool bRead = eDirection == EDirection::Read;
    const char* pszOperation = bRead ? "Port1Read" : "Port1Write";
    if (pvBuf == nullptr) {
        LogErrorDev("%s--%s - Invalid %s", g_port.szText, pszOperation, bRead ? "out_pbyBuf" : "in_pbyBuf");
        return E_INVALIDARG;
    }
    if (pdwBuf == nullptr) {
        LogErrorDev("%s--%s - Invalid inout_pdwBuf", g_port.szText, pszOperation);
        return E_INVALIDARG;
    }
    if (const HRESULT hr = CheckState(pszOperation, Port1StateOpen); FAILED(hr))
        return hr;
    Port1CommSession& session = Session(eDirection);
    // A new start clears the failure left by the previous start, so the next wait can run again.
    session.dwCommError = 0;
    session.dwLastError = ERROR_SUCCESS;
    return S_OK;
}

// A read or write that neither succeeded nor pends: its error and the port's error flags stay
// with the session, so that the next wait refuses to run.
HRESULT DataFailed(EDirection eDirection)
{
    const bool bRead = eDirection == EDirection::Read;
    const char* pszOperation = bRead ? "Port1Read" : "Port1Write";
    Port1CommSession& session = Session(eDirection);
    // GetLastError is read first, before the logging calls below can change it.
    session.dwLastError = GetLastError();
    LogErrorApi("%s--%s - %s Failed = %lu", g_port.szText, pszOperation, bRead ? "ReadFile" : "WriteFile",
                static_cast<unsigned long>(session.dwLastError));
    LogErrorApi("%s--%s - Comm Error = %lXh", g_port.szText, pszOperation,
                static_cast<unsigned long>(KeepCommError(session)));
    return ORVERR1_HR_API_FAILED;
}

HRESULT CloseEvent(HANDLE& inout_hEvent)
{
    // The handle is exchanged to null first, so it is never closed twice, even when CloseHandle
    // fails.
    const HANDLE hEvent = std::exchange(inout_hEvent, nullptr);
    if (hEvent == nullptr || CloseHandle(hEvent))
        return S_OK;
    LogErrorApi("%s--Port1Uninit - CloseHandle Failed = %lu", g_port.szText,
                static_cast<unsigned long>(GetLastError()));
    return ORVERR1_HR_API_FAILED;
}

} // namespace

HRESULT Port1Init(DWORD in_dwNumber, const char* in_pszDeviceName, BOOL in_bDisableTimers) noexcept
{
    try {
        // Set first, so that even the argument failures below log with the port's number.
        std::snprintf(g_port.szText, sizeof g_port.szText, "Port1   (%lu)", static_cast<unsigned long>(in_dwNumber));
        if (in_pszDeviceName == nullptr) {
            LogErrorDev("%s--Port1Init - Invalid in_pszDeviceName", g_port.szText);
            ThrowHr(E_INVALIDARG);
        }
        if (std::strlen(in_pszDeviceName) >= MAX_PATH) {
            LogErrorDev("%s--Port1Init - Invalid in_pszDeviceName Length", g_port.szText);
            ThrowHr(E_INVALIDARG);
        }
        // Only exactly FALSE or TRUE is accepted, not just any nonzero value.
        if (in_bDisableTimers != FALSE && in_bDisableTimers != TRUE) {
            LogErrorDev("%s--Port1Init - Invalid in_bDisableTimers", g_port.szText);
            ThrowHr(E_INVALIDARG);
        }
        ThrowIfFailed(CheckState("Port1Init", Port1StateUninitialized));

        // CUniqueHandle owns each event until every step has succeeded, so a failure closes what
        // was already made. The events are manual reset and start unsignalled.
        CUniqueHandle ahEvents[3];   // the cancel event, the read session's, the write session's
        for (CUniqueHandle& hEvent : ahEvents) {
            hEvent.Reset(CreateEvent(nullptr, TRUE, FALSE, nullptr));
            if (!hEvent) {
                LogErrorApi("%s--Port1Init - CreateEvent Failed = %lu", g_port.szText,
                            static_cast<unsigned long>(GetLastError()));
                ThrowHr(ORVERR1_HR_API_FAILED);
            }
        }
        std::unique_ptr<Port1CommSession> pRead(new (std::nothrow) Port1CommSession);
        std::unique_ptr<Port1CommSession> pWrite(new (std::nothrow) Port1CommSession);
        if (!pRead || !pWrite) {
            LogErrorApi("%s--Port1Init - new Port1CommSession Failed", g_port.szText);
            ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
        }
        g_port.strDeviceName = in_pszDeviceName;
        // The handles pass from their owners to the module only after the state change succeeds,
        // so a failure up to here leaves no event in the module.
        ThrowIfFailed(SetState("Port1Init", Port1StateInitialized));
        g_port.hCancel.store(ahEvents[0].Detach());
        pRead->hEvent = pRead->ovEvent.hEvent = ahEvents[1].Detach();
        pWrite->hEvent = pWrite->ovEvent.hEvent = ahEvents[2].Detach();
        g_port.pRead = std::move(pRead);
        g_port.pWrite = std::move(pWrite);
        g_port.bTimersDisabled = in_bDisableTimers;
        g_port.uTimerId = TIMER_NONE;
        g_port.dwTimerPeriod = INFINITE;
        g_port.dwWriteTimeout = INFINITE;
        if (in_bDisableTimers)
            LogStatusDev("%s--Port1Init - Timers Disabled", g_port.szText);
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("%s--Port1Init - Unexpected Exception - Failed", g_port.szText);
        return LastHrSet(E_UNEXPECTED);
    }
}

HRESULT Port1Open(BYTE in_byEvtChar, DWORD in_dwInQueue, DWORD in_dwOutQueue) noexcept
{
    try {
        ThrowIfFailed(CheckState("Port1Open", Port1StateInitialized));
        // Share mode 0 asks for sole use, so an access-denied failure is reported as the port in
        // use. FILE_FLAG_OVERLAPPED lets reads, writes and comm-event waits go on without
        // blocking.
        CUniqueHandle hPort(CreateFileA(g_port.strDeviceName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
        if (!hPort) {
            const DWORD dwError = GetLastError();
            LogErrorApi("%s--Port1Open - CreateFile Failed = %lu", g_port.szText, static_cast<unsigned long>(dwError));
            ThrowHr(dwError == ERROR_ACCESS_DENIED ? PORT1_HR_PORT_IN_USE : ORVERR1_HR_API_FAILED);
        }
        // Starts from the device's current settings, so any field not set below keeps its value.
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(hPort.Get(), &dcb)) {
            LogErrorApi("%s--Port1Open - GetCommState Failed = %lu", g_port.szText,
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // The line is set to 9600 baud, 8 data bits, no parity and two stop bits. EvtChar is the
        // character that raises EV_RXFLAG.
        dcb.BaudRate = DEFAULT_RATE;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.fParity = TRUE;
        dcb.StopBits = TWOSTOPBITS;
        dcb.EvtChar = static_cast<char>(in_byEvtChar);
        if (!SetCommState(hPort.Get(), &dcb)) {
            LogErrorApi("%s--Port1Open - SetCommState Failed = %lu", g_port.szText,
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        if (!SetCommMask(hPort.Get(), PORT1_MASK_EVENT_CHAR)) {
            LogErrorApi("%s--Port1Open - SetCommMask Failed = %lu", g_port.szText,
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        COMMTIMEOUTS timeouts{};
        // The zero write timeouts give writes no driver timeout; the write wait's own timeout
        // takes that role.
        timeouts.ReadIntervalTimeout = MAXDWORD;   // reads return at once with what has arrived
        if (!SetCommTimeouts(hPort.Get(), &timeouts)) {
            LogErrorApi("%s--Port1Open - SetCommTimeouts Failed = %lu", g_port.szText,
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        if (!SetupComm(hPort.Get(), in_dwInQueue, in_dwOutQueue)) {
            LogErrorApi("%s--Port1Open - SetupComm Failed = %lu", g_port.szText,
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // Anything left from a previous use of the port is dropped before the first read or write.
        if (!PurgeComm(hPort.Get(), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
            LogErrorApi("%s--Port1Open - PurgeComm Failed = %lu", g_port.szText,
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // The module takes the handle only once every step has succeeded. Before that, a throw
        // lets CUniqueHandle close it.
        ThrowIfFailed(SetState("Port1Open", Port1StateOpen));
        g_port.hPort = hPort.Detach();
        g_port.dcb = dcb;
        g_port.dwCommMask = PORT1_MASK_EVENT_CHAR;
        if (!g_port.bTimersDisabled)
            g_port.dwWriteTimeout = in_dwOutQueue;
        // Both sessions start without the errors, events and counts of the previous opening.
        ResetSession(*g_port.pRead);
        ResetSession(*g_port.pWrite);
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);   // the port is closed by now
    } catch (...) {
        LogErrorDev("%s--Port1Open - Unexpected Exception - Failed", g_port.szText);
        return LastHrSet(E_UNEXPECTED);
    }
}

HRESULT Port1Read(BYTE* out_pbyBuf, DWORD* inout_pdwBuf) noexcept
{
    if (const HRESULT hr = BeginData(EDirection::Read, out_pbyBuf, inout_pdwBuf); FAILED(hr))
        return LastHrSet(hr);
    DWORD cbRead = 0;
    // A successful read of 0 bytes means nothing had arrived. The caller then gets
    // PORT1_HR_IO_PENDING and waits with Port1ReadWait.
    if (!ReadFile(g_port.hPort, out_pbyBuf, *inout_pdwBuf, &cbRead, &g_port.pRead->ovData))
        return LastHrSet(DataFailed(EDirection::Read));
    *inout_pdwBuf = cbRead;
    return LastHrSet(cbRead == 0 ? PORT1_HR_IO_PENDING : S_OK);
}

HRESULT Port1ReadWait(Port1WaitResult* out_peWait) noexcept
{
    return Wait(EDirection::Read, out_peWait);
}

HRESULT Port1Write(const BYTE* in_pbyBuf, DWORD* inout_pdwBuf) noexcept
{
    if (const HRESULT hr = BeginData(EDirection::Write, in_pbyBuf, inout_pdwBuf); FAILED(hr))
        return LastHrSet(hr);
    DWORD cbWritten = 0;
    // A write that completes at once reports its count. A pending write leaves *inout_pdwBuf as
    // given, and its end is learnt through Port1WriteWait.
    if (WriteFile(g_port.hPort, in_pbyBuf, *inout_pdwBuf, &cbWritten, &g_port.pWrite->ovData)) {
        *inout_pdwBuf = cbWritten;
        return LastHrSet(S_OK);
    }
    if (GetLastError() == ERROR_IO_PENDING)
        return LastHrSet(PORT1_HR_IO_PENDING);   // the whole block goes out unless the wait fails
    return LastHrSet(DataFailed(EDirection::Write));
}

HRESULT Port1WriteWait(Port1WaitResult* out_peWait) noexcept
{
    return Wait(EDirection::Write, out_peWait);
}

HRESULT Port1CancelWait() noexcept
{
    if (const HRESULT hr = CheckState("Port1CancelWait", Port1StateOpen); FAILED(hr))
        return LastHrSet(hr);
    // The event stays set until a wait that sees it resets it, so a cancel given while no wait is
    // running ends the next wait at once.
    Sleep(SETTLE_MS);
    if (!SetEvent(g_port.hCancel.load())) {
        LogErrorApi("%s--Port1CancelWait - SetEvent Failed = %lu", g_port.szText,
                    static_cast<unsigned long>(GetLastError()));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    return LastHrSet(S_OK);
}

HRESULT Port1SetTimer(UINT in_uTimerId, DWORD in_dwPeriod) noexcept
{
    // An id outside 2 to 4 is refused before anything else, even when timers are disabled.
    if (in_uTimerId < 2 || in_uTimerId > 4) {
        LogErrorDev("%s--Port1SetTimer - Invalid in_uTimerId = %u", g_port.szText, in_uTimerId);
        return LastHrSet(E_INVALIDARG);
    }
    if (g_port.bTimersDisabled) {
        LogWarningDev("%s--Port1SetTimer - Timers Disabled", g_port.szText);
        return LastHrSet(ORVERR1_HR_BUSY);
    }
    // One timer at a time: the armed timer may be armed again with a new period, but another id
    // must wait for Port1KillTimer.
    if (g_port.uTimerId != TIMER_NONE && g_port.uTimerId != in_uTimerId) {
        LogErrorDev("%s--Port1SetTimer - Timer %u Already Set - Failed", g_port.szText, g_port.uTimerId);
        return LastHrSet(PORT1_HR_TIMER_ARMED);
    }
    g_port.uTimerId = in_uTimerId;
    g_port.dwTimerPeriod = in_dwPeriod;
    // Due a full period from now; a read wait's timeout counts down to this tick.
    g_port.ullTimerDue = GetTickCount64() + in_dwPeriod;
    return LastHrSet(S_OK);
}

HRESULT Port1KillTimer(UINT in_uTimerId) noexcept
{
    if (g_port.bTimersDisabled) {
        LogWarningDev("%s--Port1KillTimer - Timers Disabled", g_port.szText);
        return LastHrSet(ORVERR1_HR_BUSY);
    }
    // The id must be the armed one. TIMER_NONE is refused outright, so killing timer 1 fails even
    // while no timer is armed.
    if (in_uTimerId != g_port.uTimerId || in_uTimerId == TIMER_NONE) {
        LogErrorDev("%s--Port1KillTimer - Timer %u Not Set - Failed", g_port.szText, in_uTimerId);
        return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
    }
    g_port.uTimerId = TIMER_NONE;
    g_port.dwTimerPeriod = INFINITE;
    return LastHrSet(S_OK);
}

HRESULT Port1SetCommState(const DCB* in_pdcb) noexcept
{
    if (in_pdcb == nullptr) {
        LogErrorDev("%s--Port1SetCommState - Invalid in_pdcb", g_port.szText);
        return LastHrSet(E_INVALIDARG);
    }
    if (const HRESULT hr = CheckState("Port1SetCommState", Port1StateOpen); FAILED(hr))
        return LastHrSet(hr);
    // A running transfer settles first. The DCB is kept for Port1GetCommState only when the device
    // accepted it.
    Sleep(SETTLE_MS);
    if (!SetCommState(g_port.hPort, in_pdcb)) {
        LogErrorApi("%s--Port1SetCommState - SetCommState Failed = %lu", g_port.szText,
                    static_cast<unsigned long>(GetLastError()));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    g_port.dcb = *in_pdcb;
    return LastHrSet(S_OK);
}

HRESULT Port1GetCommState(DCB* out_pdcb) noexcept
{
    if (out_pdcb == nullptr) {
        LogErrorDev("%s--Port1GetCommState - Invalid out_pdcb", g_port.szText);
        return LastHrSet(E_INVALIDARG);
    }
    // Answers from the copy kept at open or at the last successful set, not from the device.
    if (const HRESULT hr = CheckState("Port1GetCommState", Port1StateOpen); FAILED(hr))
        return LastHrSet(hr);
    *out_pdcb = g_port.dcb;
    return LastHrSet(S_OK);
}

HRESULT Port1SetCommMask(DWORD in_dwCommMask) noexcept
{
    // Only the library's two masks are accepted.
    if (in_dwCommMask != PORT1_MASK_EVENT_CHAR && in_dwCommMask != PORT1_MASK_ANY_CHAR) {
        LogErrorDev("%s--Port1SetCommMask - Invalid in_dwCommMask = %lu", g_port.szText,
                    static_cast<unsigned long>(in_dwCommMask));
        return LastHrSet(E_INVALIDARG);
    }
    if (const HRESULT hr = CheckState("Port1SetCommMask", Port1StateOpen); FAILED(hr))
        return LastHrSet(hr);
    if (!SetCommMask(g_port.hPort, in_dwCommMask)) {
        LogErrorApi("%s--Port1SetCommMask - SetCommMask Failed = %lu", g_port.szText,
                    static_cast<unsigned long>(GetLastError()));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    // Kept so that EndEventWait sets this same mask again and later waits see the same events.
    g_port.dwCommMask = in_dwCommMask;
    return LastHrSet(S_OK);
}

// Not checked against the state: after a close it still returns the last mask set.
DWORD Port1GetCommMask() noexcept
{
    return g_port.dwCommMask;
}

HRESULT Port1Purge(DWORD in_dwFlags) noexcept
{
    if (const HRESULT hr = CheckState("Port1Purge", Port1StateOpen); FAILED(hr))
        return LastHrSet(hr);
    // The flags are passed to the device as given.
    if (!PurgeComm(g_port.hPort, in_dwFlags)) {
        LogErrorApi("%s--Port1Purge - PurgeComm Failed = %lu", g_port.szText,
                    static_cast<unsigned long>(GetLastError()));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    return LastHrSet(S_OK);
}

HRESULT Port1Close() noexcept
{
    // A close in the wrong state still goes on to the reset below.
    HRESULT hr = CheckState("Port1Close", Port1StateOpen);
    if (SUCCEEDED(hr)) {
        Sleep(SETTLE_MS);
        if (!CloseHandle(g_port.hPort)) {
            LogErrorApi("%s--Port1Close - CloseHandle Failed = %lu", g_port.szText,
                        static_cast<unsigned long>(GetLastError()));
            hr = ORVERR1_HR_API_FAILED;
        }
    }
    // Whatever failed, so that Port1Uninit can follow; a library never initialised stays so.
    g_port.hPort = INVALID_HANDLE_VALUE;
    if (g_port.eState.load() != Port1StateUninitialized)
        g_port.eState.store(Port1StateInitialized);
    return LastHrSet(hr);
}

HRESULT Port1Uninit() noexcept
{
    if (const HRESULT hr = CheckState("Port1Uninit", Port1StateInitialized); FAILED(hr))
        return LastHrSet(hr);
    // Taken out of the module before it is closed. All three events are closed even when one
    // fails, and the result is the last failure.
    HANDLE hCancel = g_port.hCancel.exchange(nullptr);
    HRESULT hr = CloseEvent(hCancel);
    for (Port1CommSession* pSession : {g_port.pRead.get(), g_port.pWrite.get()}) {
        if (const HRESULT hrClose = CloseEvent(pSession->hEvent); FAILED(hrClose))
            hr = hrClose;
    }
    g_port.pRead.reset();
    g_port.pWrite.reset();
    // The state becomes uninitialized even after a failed close, so Port1Init can run again.
    if (const HRESULT hrState = SetState("Port1Uninit", Port1StateUninitialized); FAILED(hrState))
        hr = hrState;
    return LastHrSet(hr);
}

Port1State Port1GetState() noexcept
{
    return g_port.eState.load();
}

DWORD Port1GetWriteTimeout() noexcept
{
    return g_port.dwWriteTimeout;
}

// Accepted in any state and with any value; INFINITE switches the write timeout off. Port1Open
// overwrites it unless timers are disabled.
HRESULT Port1SetWriteTimeout(DWORD in_dwWriteTimeout) noexcept
{
    g_port.dwWriteTimeout = in_dwWriteTimeout;
    return LastHrSet(S_OK);
}
