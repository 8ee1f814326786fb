/*
 * Runs the server's worker thread, which owns the device. The client's thread creates the events,
 * starts the worker and waits until the device is open. It then passes commands through the single
 * slot m_slot, signalling m_hCommand and waiting on m_hCommandDone, and ends the worker with
 * Cancel or AbortThread. The worker opens and locks the device through the still-image client,
 * then loops on a four-event wait: it runs commands, polls transport events, applies cancels and
 * drops stale packets. Transport events become client events on m_queue or calls on m_receiver,
 * which receives every block read from the device.
 */
#include "obex/ObxThread.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Module.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Thread.h>

#include "comserver/StiCli1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "transport/UsdCommandBlock.h"
#include "transport/UsdEvent1.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <utility>

namespace {

constexpr const char* THREAD_LOG_NAME = "Obx_Thread";
// Returned by BeginThread while an earlier worker is still running.
constexpr HRESULT HR_ALREADY_ACTIVE = HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);   // 0x800704DF

// The worker's wait, in the order of its indexes; WaitTimedOut when an incomplete packet's time ran
// out first.
enum EObxWait : DWORD { WaitCancel = 0, WaitCommand = 1, WaitNotification = 2, WaitAbort = 3, WaitTimedOut = 4 };

// The system error of a failed wait, or else the wait's own result.
unsigned long WaitError(DWORD dwWait)
{
    // WAIT_FAILED says nothing by itself, so the thread's last error is logged in its place; any
    // other value is returned as it is, e.g. 258 for WAIT_TIMEOUT.
    return static_cast<unsigned long>(dwWait == WAIT_FAILED ? GetLastError() : dwWait);
}

} // namespace

// The receiver's device writes are bound to WritePacket on this object, so they go through
// m_pStiCli1 and a copy of m_overlapped like every other write.
CObxThread::CObxThread(const ObxModuleHold& in_hold)
    : m_hold(in_hold),
      m_queue(0),
      m_receiver(m_queue, [this](const BYTE* pbyPacket, DWORD cbPacket) { return WritePacket(pbyPacket, cbPacket); })
{
}

// Each handle is detached before it is closed, so a failed close is not retried. Null handles,
// left by CreateEvents never run or by a thread already reset, are skipped.
CObxThread::~CObxThread()
{
    // A failed close is logged and does not stop the others.
    for (CUniqueHandle* pHandle : {&m_hCancel, &m_hCommand, &m_hNotification, &m_hAbort, &m_hInit, &m_hCommandDone,
                                   &m_hThread}) {
        const HANDLE h = pHandle->Detach();
        if (h != nullptr && !CloseHandle(h)) {
            LogErrorApi("%s::UninitializeMembers - CloseHandle Failed = %lu", m_strLogName.c_str(),
                        static_cast<unsigned long>(GetLastError()));
        }
    }
}

// Calling this again once m_hInit exists changes nothing. All six manual-reset, unsignalled events
// are created in locals first. On a failure, the locals close the ones already made, and no member
// is set half-way.
HRESULT CObxThread::CreateEvents(const std::string& in_strLogName)
{
    try {
        if (m_hInit)
            return LastHrSet(S_OK);
        CUniqueHandle ahEvents[6];
        for (CUniqueHandle& hEvent : ahEvents) {
            hEvent.Reset(CreateEvent(nullptr, TRUE, FALSE, nullptr));
            if (!hEvent) {
                LogErrorApi("%s::Initialize - CreateEvent Failed = %lu", in_strLogName.c_str(),
                            static_cast<unsigned long>(GetLastError()));
                ThrowHr(ORVERR1_HR_API_FAILED);
            }
        }
        m_hCancel = std::move(ahEvents[0]);
        m_hCommand = std::move(ahEvents[1]);
        m_hNotification = std::move(ahEvents[2]);
        m_hAbort = std::move(ahEvents[3]);
        m_hInit = std::move(ahEvents[4]);
        m_hCommandDone = std::move(ahEvents[5]);
        // Every copy of m_overlapped carries the notification event, the one ObxWait watches at
        // WaitNotification.
        m_overlapped.hEvent = m_hNotification.Get();
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

HRESULT CObxThread::BeginThread(const std::string& in_strLogName, const WCHAR* in_pwszDeviceName,
                                DWORD in_dwStartTimeoutMs)
{
    try {
        if (!m_hInit) {
            LogErrorDev("%s::BeginThread - Not Initialized - Failed", in_strLogName.c_str());
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        }
        if (m_hThread) {
            // A zero-timeout wait that finds the handle signalled means the earlier worker has
            // ended, so only its handle needs releasing.
            if (WaitForSingleObject(m_hThread.Get(), 0) != WAIT_OBJECT_0) {
                LogErrorDev("%s::BeginThread - Thread Already Active - Failed", in_strLogName.c_str());
                ThrowHr(HR_ALREADY_ACTIVE);
            }
            m_hThread.Reset();   // an earlier worker that has ended
        }
        // No worker runs: what it reads is set before it starts.
        m_strLogName = in_strLogName;
        m_receiver.SetLogName(in_strLogName);
        m_wstrDeviceName = in_pwszDeviceName;
        // A leftover abort signal would end the new worker at once. A leftover init signal would
        // end the start wait below before this worker has opened the device.
        if (!ResetEvent(m_hAbort.Get()) || !ResetEvent(m_hInit.Get())) {
            LogErrorApi("%s::BeginThread - ResetEvent Failed = %lu", m_strLogName.c_str(),
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }

        // The worker receives a heap-held share of this object and takes it over, so the object
        // outlives the server's release for as long as the worker runs. shared_from_this requires
        // that a shared_ptr already owns the object.
        auto* const ppThread = new std::shared_ptr<CObxThread>(shared_from_this());
        // The module hold is added before the thread exists, because the worker releases it as it
        // ends. The failure path below undoes both the hold and the share.
        if (m_hold.pfnAddRef != nullptr)
            m_hold.pfnAddRef();
        m_hThread.Reset(CreateThread(nullptr, 0, &CObxThread::Obx1ThreadProc, ppThread, 0, nullptr));
        if (!m_hThread) {
            const DWORD dwError = GetLastError();
            delete ppThread;
            if (m_hold.pfnRelease != nullptr)
                m_hold.pfnRelease();
            LogErrorApi("%s::BeginThread - _beginthread Failed = %i", m_strLogName.c_str(), static_cast<int>(dwError));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }

        if (in_dwStartTimeoutMs == INFINITE)
            LogWarningDev("%s::BeginThread - Wait Configured For Infinite Timeout", m_strLogName.c_str());
        // A worker that fails to open the device ends at once: its end is waited for as well.
        const HANDLE ahWait[] = {m_hInit.Get(), m_hThread.Get()};
        // Index 0 means the worker signalled m_hInit after opening the device. Index 1 means it
        // ended before that, and a timeout means it is still opening. Only index 0 is success.
        const DWORD dwWait = WaitForMultipleObjects(2, ahWait, FALSE, in_dwStartTimeoutMs);
        if (dwWait != WAIT_OBJECT_0) {
            LogErrorApi("%s::BeginThread - WaitForSingleObject Failed = %lu", m_strLogName.c_str(), WaitError(dwWait));
            DWORD dwExitCode = 0;
            // STILL_ACTIVE after the wait means the wait timed out on a worker that has not ended.
            if (GetExitCodeThread(m_hThread.Get(), &dwExitCode) && dwExitCode == STILL_ACTIVE)
                LogErrorApi("%s::BeginThread - Thread Hung - Terminate Process To Reset", m_strLogName.c_str());
            // A worker that gets the device late ends at once instead of holding it.
            SetEvent(m_hAbort.Get());
            // m_hThread is kept, so a later BeginThread reports the worker as active until it
            // really ends.
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // m_hInit is manual-reset and must not stay signalled for the next start. The worker
        // already runs here, so a failure is only logged.
        if (!ResetEvent(m_hInit.Get())) {
            LogErrorApi("%s::BeginThread - ResetEvent Failed = %lu", m_strLogName.c_str(),
                        static_cast<unsigned long>(GetLastError()));
        }
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("%s::BeginThread - Unexpected Exception - Failed", in_strLogName.c_str());
        return LastHrSet(E_UNEXPECTED);
    }
}

HRESULT CObxThread::SyncThreadCommand(const char* in_pszName, ObxCommandSlot& inout_slot)
{
    // The mutex keeps a second caller from overwriting m_slot, and from consuming the shared done
    // signal, while a command is running.
    const std::lock_guard lock(m_mutexCommand);
    try {
        if (!m_bStarted) {
            LogErrorDev("%s::SyncThreadCommand - %s - Thread Not Active - Failed", m_strLogName.c_str(), in_pszName);
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        }
        // The worker runs on this copy, and any answer or packet pointers inside it stay in use
        // until the done signal. The caller's slot gets only the result back.
        m_slot = inout_slot;
        m_slot.hrResult = S_OK;
        if (!SetEvent(m_hCommand.Get())) {
            LogErrorApi("%s::SyncThreadCommand - %s - SetEvent Failed = %lu", m_strLogName.c_str(), in_pszName,
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // Without limit, as the transport answers every command in place; but never for a worker
        // that has ended.
        const HANDLE ahWait[] = {m_hCommandDone.Get(), m_hThread.Get()};
        const DWORD dwWait = WaitForMultipleObjects(2, ahWait, FALSE, INFINITE);
        // The worker ended without answering. The command signal is cleared so that a later worker
        // does not run this stale slot.
        if (dwWait == WAIT_OBJECT_0 + 1) {
            ResetEvent(m_hCommand.Get());
            LogErrorDev("%s::SyncThreadCommand - %s - Thread Not Active - Failed", m_strLogName.c_str(), in_pszName);
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        }
        if (dwWait != WAIT_OBJECT_0) {
            LogErrorApi("%s::SyncThreadCommand - %s - WaitForSingleObject Failed = %lu", m_strLogName.c_str(),
                        in_pszName, WaitError(dwWait));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // Both events are manual-reset; m_hCommandDone is cleared here for the next command, and
        // ObxWait clears m_hCommand.
        if (!ResetEvent(m_hCommandDone.Get())) {
            LogErrorApi("%s::SyncThreadCommand - %s - ResetEvent Failed = %lu", m_strLogName.c_str(), in_pszName,
                        static_cast<unsigned long>(GetLastError()));
        }
        inout_slot.hrResult = m_slot.hrResult;
        return LastHrSet(m_slot.hrResult);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

HRESULT CObxThread::Cancel()
{
    // Cancel only signals the event. The worker applies it at its wait, or within Poll through
    // TakeCancel before the next transport event.
    if (!m_bStarted) {
        LogErrorDev("%s::Cancel - Thread Not Active - Failed", m_strLogName.c_str());
        return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
    }
    if (!SetEvent(m_hCancel.Get())) {
        LogErrorApi("%s::Cancel - SetEvent Failed = %lu", m_strLogName.c_str(),
                    static_cast<unsigned long>(GetLastError()));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    return LastHrSet(S_OK);
}

HRESULT CObxThread::AbortThread(DWORD in_dwEndTimeoutMs)
{
    try {
        if (!m_hThread)
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        // Read before the abort signal, because the worker clears m_bStarted as it ends. A worker
        // that never finished starting yields ORVERR1_HR_NOT_INITIALIZED even though it ended.
        const bool bWasStarted = m_bStarted;
        if (!SetEvent(m_hAbort.Get())) {
            LogErrorApi("%s::AbortThread - SetEvent Failed = %lu", m_strLogName.c_str(),
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        if (in_dwEndTimeoutMs == INFINITE)
            LogWarningDev("%s::AbortThread - Wait Configured For Infinite Timeout", m_strLogName.c_str());
        // The worker's end itself, also for one still opening the device. One that does not end
        // in time keeps this object alive through its own share of it.
        const DWORD dwWait = WaitForSingleObject(m_hThread.Get(), in_dwEndTimeoutMs);
        if (dwWait != WAIT_OBJECT_0) {
            LogErrorApi("%s::AbortThread - WaitForSingleObject Failed = %lu", m_strLogName.c_str(), WaitError(dwWait));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // The handle is released only once the thread has ended. After a timeout it stays, so
        // BeginThread still refuses to start a second worker.
        m_hThread.Reset();
        return LastHrSet(bWasStarted ? S_OK : ORVERR1_HR_NOT_INITIALIZED);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

DWORD CObxThread::Obx1ThreadProc(void* in_pvoid) noexcept
{
    if (in_pvoid == nullptr) {
        LogErrorDev("Obx_Thread--Obx1ThreadProc - Invalid in_pvoid");
        return static_cast<DWORD>(E_INVALIDARG);
    }
    // The heap holder from BeginThread is emptied into a local share and freed here. This is the
    // worker's only share of the object.
    std::shared_ptr<CObxThread> pThread = std::move(*static_cast<std::shared_ptr<CObxThread>*>(in_pvoid));
    delete static_cast<std::shared_ptr<CObxThread>*>(in_pvoid);
    // The hold is copied before Run, because after the share is dropped the object may already be
    // destroyed.
    const ObxModuleHold hold = pThread->m_hold;
    const HRESULT hr = pThread->Run();
    pThread.reset();   // the last share when the server object has gone before
    // The module is released last, after the object's destructor may have run.
    if (hold.pfnRelease != nullptr)
        hold.pfnRelease();
    return static_cast<DWORD>(hr);
}

HRESULT CObxThread::Run() noexcept
{
    HRESULT hr = S_OK;
    // Set only after ObxInitThread succeeds. A failure before that is reported through
    // BeginThread's wait, not as OBEXFailed.
    bool bStarted = false;
    try {
        ObxInitSti();
        ObxInitThread();
        bStarted = true;
        for (;;) {
            const DWORD dwIndex = ObxWait();
            if (dwIndex == WaitCancel) {
                ThrowIfFailed(m_receiver.Cancel());
            } else if (dwIndex == WaitCommand) {
                UsdCommandHandler();
            } else if (dwIndex == WaitNotification) {
                Poll();
            } else if (dwIndex == WaitTimedOut) {
                ThrowIfFailed(m_receiver.DropStalePacket());
            } else {
                // WaitAbort ends the loop with S_OK. An open session is only warned about; the
                // receiver's state is not reported.
                if (m_receiver.InSession())
                    LogWarningDev("Obx_Thread--Obx1ThreadProc - Aborted During Open Session");
                break;
            }
        }
    } catch (const CHrError& e) {
        hr = e.hr;
    } catch (...) {
        LogErrorDev("%s--Obx1ThreadProc - Unexpected Exception - Failed", THREAD_LOG_NAME);
        hr = E_UNEXPECTED;
    }
    // Frees the last received block's memory along with the device.
    m_abyBlock = {};
    ObxUninitSti();
    if (bStarted && FAILED(hr))
        m_queue.Add(ObxEvent1::OBEXFailed);   // a failure is logged by the queue
    // Cleared only after the device is released, so SyncThreadCommand and Cancel refuse the worker
    // from here on.
    m_bStarted = false;
    return LastHrSet(hr);
}

void CObxThread::ObxInitSti()
{
    // CoInitialize returns S_FALSE when COM is already initialized on this thread. That still
    // needs a matching CoUninitialize, so both S_OK and S_FALSE set m_bComInitialized.
    const HRESULT hrCo = CoInitialize(nullptr);   // S_FALSE: already started on this thread
    if (FAILED(hrCo)) {
        LogErrorApi("%s::ObxInitSti - CoInitialize Failed = %lXh", THREAD_LOG_NAME,
                    static_cast<unsigned long>(static_cast<DWORD>(hrCo)));
        ThrowHr(hrCo);
    }
    m_bComInitialized = true;
    // Any step that throws below leaves partly built state, which Run clears with ObxUninitSti.
    m_pStiCli1.reset(new (std::nothrow) CStiCli1);
    if (!m_pStiCli1) {
        LogErrorApi("%s::ObxInitSti - New CStiCli1 - Failed", THREAD_LOG_NAME);
        ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
    }
    HRESULT hr = m_pStiCli1->CreateInstance(OrvThisModule(), STI_VERSION, nullptr);
    if (FAILED(hr)) {
        LogErrorApi("%s::ObxInitSti - ppStiCli1->CreateInstance Failed = %lXh", THREAD_LOG_NAME,
                    static_cast<unsigned long>(static_cast<DWORD>(hr)));
        ThrowHr(hr);
    }
    hr = m_pStiCli1->CreateDevice(m_wstrDeviceName.data(), STI_DEVICE_CREATE_BOTH, nullptr);
    if (FAILED(hr)) {
        LogErrorApi("%s::ObxInitSti - ppStiCli1->CreateDevice Failed = %lXh", THREAD_LOG_NAME,
                    static_cast<unsigned long>(static_cast<DWORD>(hr)));
        ThrowHr(hr);
    }
    // Bounded, so that a device locked elsewhere fails the start instead of hanging the worker.
    hr = m_pStiCli1->LockDevice(m_dwLockTimeoutMs);
    if (FAILED(hr)) {
        LogErrorApi("%s::ObxInitSti - ppStiCli1->LockDevice Failed = %lXh", THREAD_LOG_NAME,
                    static_cast<unsigned long>(static_cast<DWORD>(hr)));
        ThrowHr(hr);
    }
}

void CObxThread::ObxInitThread()
{
    // m_bStarted is set before the signal, so a client woken in BeginThread can send commands at
    // once. It is cleared again if the signal fails.
    m_bStarted = true;
    if (!SetEvent(m_hInit.Get())) {
        m_bStarted = false;
        LogErrorApi("%s--ObxInitThread - SetEvent Failed = %lu", THREAD_LOG_NAME,
                    static_cast<unsigned long>(GetLastError()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
}

// Without limit, unless a packet has begun and not ended: then until its time runs out.
DWORD CObxThread::ObxWait()
{
    const HANDLE ahWait[] = {m_hCancel.Get(), m_hCommand.Get(), m_hNotification.Get(), m_hAbort.Get()};
    // PacketTimeLeft is INFINITE while no packet is incomplete. When several events are signalled,
    // the lowest index wins: cancel, then command, then notification, then abort.
    const DWORD dwWait = WaitForMultipleObjects(4, ahWait, FALSE, m_receiver.PacketTimeLeft());
    if (dwWait == WAIT_TIMEOUT)
        return WaitTimedOut;
    // WAIT_FAILED and abandoned results lie above index 3 and end the worker.
    if (dwWait > WAIT_OBJECT_0 + WaitAbort) {
        LogErrorApi("%s--ObxWait - WaitForMultipleObjects Failed = %lu", THREAD_LOG_NAME, WaitError(dwWait));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    const DWORD dwIndex = dwWait - WAIT_OBJECT_0;
    // The events are manual-reset and must be cleared before handling. A failed reset of the
    // cancel event is only logged, and the cancel is still applied.
    if (!ResetEvent(ahWait[dwIndex])) {
        LogErrorApi("%s--ObxWait - ResetEvent Failed = %lu", THREAD_LOG_NAME,
                    static_cast<unsigned long>(GetLastError()));
        if (dwIndex != WaitCancel)
            ThrowHr(ORVERR1_HR_API_FAILED);
    }
    return dwIndex;
}

// A failing command is the command's result; only a failure to report it ends the worker.
void CObxThread::UsdCommandHandler()
{
    // The result goes into the slot that SyncThreadCommand copies back after the done signal.
    m_slot.hrResult = RunCommand(m_slot);
    if (!SetEvent(m_hCommandDone.Get())) {
        LogErrorApi("%s--UsdCommandHandler - SetEvent Failed = %lu", THREAD_LOG_NAME,
                    static_cast<unsigned long>(GetLastError()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
}

HRESULT CObxThread::RunCommand(ObxCommandSlot& inout_slot) noexcept
{
    // A command value outside the enum drops out of the switch and is answered E_INVALIDARG.
    switch (static_cast<EObxCommand>(inout_slot.dwCommand)) {
    case EObxCommand::Disable:
        return WriteCommandBlock(UsdCmdDisable, 0, nullptr);
    case EObxCommand::Enable:
        return WriteCommandBlock(UsdCmdEnable, 0, nullptr);
    case EObxCommand::GetDeviceInformation: {
        assert(inout_slot.pvAnswer != nullptr);
        void* pvInfo = nullptr;
        const HRESULT hr = m_pStiCli1->GetDeviceInfo(m_wstrDeviceName.data(), &pvInfo);
        // The answer is written only on success, so the caller's pointer is untouched on failure.
        if (SUCCEEDED(hr))
            *static_cast<void**>(inout_slot.pvAnswer) = pvInfo;
        return hr;
    }
    case EObxCommand::GetMaxOutBuf: {
        assert(inout_slot.pvAnswer != nullptr);
        DWORD cbMaxOutBuf = 0;
        const HRESULT hr = WriteCommandBlock(UsdCmdGetMaxOutBuf, 0, &cbMaxOutBuf);
        if (SUCCEEDED(hr)) {
            // The receiver advertises this transport limit in its CONNECT responses from now on.
            m_receiver.SetMaxPacketSize(cbMaxOutBuf);
            *static_cast<DWORD*>(inout_slot.pvAnswer) = cbMaxOutBuf;
        }
        return hr;
    }
    case EObxCommand::WriteUsdTestCommand:
        return WriteCommandBlock(inout_slot.dwValue, 0, nullptr);
    case EObxCommand::WritePacket:
        return WritePacket(inout_slot.pbyPacket, inout_slot.dwValue);
    case EObxCommand::GetCommRate:
        assert(inout_slot.pvAnswer != nullptr);
        return WriteCommandBlock(UsdCmdGetCommRate, 0, static_cast<DWORD*>(inout_slot.pvAnswer));
    case EObxCommand::SetCommRate:
        return WriteCommandBlock(UsdCmdSetCommRate, inout_slot.dwValue, nullptr);
    }
    LogErrorDev("%s--UsdCommandHandler - Unexpected = %i", THREAD_LOG_NAME, static_cast<int>(inout_slot.dwCommand));
    return LastHrSet(E_INVALIDARG);
}

// Answered in place; every command's block carries a copy of the overlapped record. The
// still-image client logs a failure.
HRESULT CObxThread::WriteCommandBlock(DWORD in_dwCode, DWORD in_dwValue, DWORD* out_pdwAnswer) noexcept
{
    // The transport writes its answer into the block's dwValue, which is copied out only on
    // success.
    UsdCommandBlock block = {in_dwCode, in_dwValue};
    // Each write gets its own copy of the record, which carries the notification event.
    OVERLAPPED overlapped = m_overlapped;
    const HRESULT hr = m_pStiCli1->RawWriteCommand(&block, sizeof block, &overlapped);
    if (SUCCEEDED(hr) && out_pdwAnswer != nullptr)
        *out_pdwAnswer = block.dwValue;
    return hr;
}

HRESULT CObxThread::WritePacket(const BYTE* in_pbyPacket, DWORD in_cbPacket) noexcept
{
    OVERLAPPED overlapped = m_overlapped;
    // RawWriteData takes a non-const pointer, so const is cast away for the call.
    return m_pStiCli1->RawWriteData(const_cast<BYTE*>(in_pbyPacket), in_cbPacket, &overlapped);
}

// Fetches events until the transport has none left, so that several events behind one
// notification are all taken. A cancel the client has asked for meanwhile is applied before the
// event just fetched is handled: a request that arrived after the cancel gets the cancel answer,
// also when it comes while this poll runs.
void CObxThread::Poll()
{
    for (;;) {
        UsdCommandBlock block = {UsdCmdGetEvent, 1};
        const HRESULT hr = m_pStiCli1->RawWriteCommand(&block, sizeof block, nullptr);
        if (FAILED(hr)) {
            LogErrorApi("%s--Obx1ThreadProc - GetEvent Failed", THREAD_LOG_NAME);
            ThrowHr(hr);
        }
        // A cancel signalled while this poll runs is applied before the event just fetched is
        // handled.
        TakeCancel();
        switch (static_cast<LONG>(block.dwValue)) {
        case UsdEvent1None:
            return;
        case UsdEvent1Aborted:
            LogErrorDev("%s--Obx1ThreadProc - Aborted", THREAD_LOG_NAME);
            ThrowHr(ORVERR1_HR_FAILED);
        // Value 0 is treated as a fatal transport fault, like Aborted.
        case 0:
            LogErrorDev("%s--Obx1ThreadProc - Reserved", THREAD_LOG_NAME);
            ThrowHr(ORVERR1_HR_FAILED);
        case UsdEvent1Stopped:
            // The poll goes on: the transport queues Disabled right behind, and its signal may
            // already have been taken with this one's.
            Post(ObxEvent1::OBEXCanceled);
            ThrowIfFailed(m_receiver.DiscardObject());
            break;
        case UsdEvent1Enabled:
            ThrowIfFailed(m_receiver.DiscardObject());   // nothing from before reaches a new link
            Post(ObxEvent1::OBEXEnabled);
            break;
        case UsdEvent1Connect:
            Post(ObxEvent1::LinkConnected);
            break;
        case UsdEvent1Receive:
            ReadData();
            break;
        case UsdEvent1TransmitComplete:
            ThrowIfFailed(m_receiver.TransmitComplete());
            break;
        case UsdEvent1Disconnect:
            ThrowIfFailed(m_receiver.LinkLost());
            break;
        case UsdEvent1Disabled:
            ThrowIfFailed(m_receiver.DiscardObject());
            Post(ObxEvent1::OBEXDisabled);
            break;
        case UsdEvent1SelfEnabled:
            Post(ObxEvent1::SelfEnabled);
            break;
        case UsdEvent1SelfDisabled:
            Post(ObxEvent1::SelfDisabled);
            break;
        // An unknown event is only logged, and polling goes on.
        default:
            LogErrorDev("%s--Obx1ThreadProc - Unexpected = %u", THREAD_LOG_NAME, static_cast<unsigned>(block.dwValue));
        }
    }
}

// The client's cancel, if it was asked for since the worker's wait.
void CObxThread::TakeCancel()
{
    // A zero-timeout test, so a cancel that has not been asked for costs no wait.
    if (WaitForSingleObject(m_hCancel.Get(), 0) != WAIT_OBJECT_0)
        return;
    // If the reset fails, the event stays signalled, and the next ObxWait returns WaitCancel
    // again.
    if (!ResetEvent(m_hCancel.Get())) {
        LogErrorApi("%s--Poll - ResetEvent Failed = %lu", THREAD_LOG_NAME, static_cast<unsigned long>(GetLastError()));
    }
    ThrowIfFailed(m_receiver.Cancel());
}

// One received block: its size, then the block itself, to the packet layer.
void CObxThread::ReadData()
{
    OVERLAPPED overlapped = m_overlapped;
    DWORD cbBlock = 0;
    // A first call with no buffer returns the block's size in cbBlock.
    HRESULT hr = m_pStiCli1->RawReadData(nullptr, &cbBlock, &overlapped);
    if (FAILED(hr)) {
        LogErrorApi("%s::ReadData - RawReadData Size Failed", m_strLogName.c_str());
        ThrowHr(hr);
    }
    // The old block is released before the new size is allocated, so two blocks are never held at
    // once.
    m_abyBlock = {};
    try {
        m_abyBlock.resize(cbBlock);
    } catch (const std::bad_alloc&) {
        LogErrorApi("%s::ReadData - new BYTE [] Failed", m_strLogName.c_str());
        ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
    }
    // A zero-byte block skips the second read, and ReceiveBlock gets a count of 0.
    if (cbBlock > 0) {
        hr = m_pStiCli1->RawReadData(m_abyBlock.data(), &cbBlock, &overlapped);
        if (FAILED(hr)) {
            LogErrorApi("%s::ReadData - RawReadData Failed", m_strLogName.c_str());
            ThrowHr(hr);
        }
    }
    // The smaller of the reported and allocated sizes is passed on. If the second read reports
    // more than the first, e.g. 600 after 512, only 512 bytes go to the receiver.
    ThrowIfFailed(m_receiver.ReceiveBlock(m_abyBlock.data(), std::min<DWORD>(cbBlock, m_abyBlock.size())));
}

void CObxThread::Post(ObxEvent1 in_eEvent)
{
    // Unlike Run's final OBEXFailed post, a failed post here throws and ends the worker.
    ThrowIfFailed(m_queue.Add(in_eEvent));
}

// The still-image client unlocks and releases the device and its instance as it goes.
void CObxThread::ObxUninitSti() noexcept
{
    // The still-image client is released before CoUninitialize, while COM is still initialized on
    // this thread. The flag lets this run after any partial start.
    m_pStiCli1.reset();
    if (m_bComInitialized) {
        CoUninitialize();
        m_bComInitialized = false;
    }
}
