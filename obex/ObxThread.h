// The OBEX server object's worker thread and its command slot. The worker alone talks to the
// still-image device: it opens and locks it, waits for the client's cancel, the client's commands,
// the transport's notification and the object's abort (and, while a packet has begun and not
// ended, for its inactivity time to run out), polls the transport for its events with command
// blocks, hands each received block to the packet layer and turns everything into client events. The client's thread reaches it only through the command slot and the cancel event.
//
// Ownership: the server object and the running worker share this object, so nothing the worker
// uses is freed while it runs, even when the server object goes first because the worker did not
// end within the end timeout. While it runs the worker also holds the module its code lives in
// (ObxModuleHold), so that the server cannot be unloaded under it.
//
// Worker life: none -> starting (BeginThread: opening and locking the device) -> started (the init
// event is set; commands are taken) -> ended (after AbortThread, or on a failure, which posts
// OBEXFailed). Every wait of the client is bounded by the worker's end: a command handed to a
// worker that has ended fails with 0x80070015 instead of waiting for ever.
#pragma once

#include <orv/platform/Handle.h>
#include <orv/platform/Overlapped.h>
#include <orv/platform/Types.h>

#include "obex/ObxEvent1Queue.h"
#include "obex/ObxReceiver.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CStiCli1;

// The worker's commands; the names SyncThreadCommand logs are the callers'.
enum class EObxCommand : DWORD {
    Disable = 1,                // the command block {UsdCmdDisable, 0}
    Enable = 2,                 // {UsdCmdEnable, 0}: hands the transport the notification event
    GetDeviceInformation = 3,   // the still-image device information (task memory, the caller frees it)
    GetMaxOutBuf = 4,           // {UsdCmdGetMaxOutBuf, 0}; also sizes the packet layer's packets
    WriteUsdTestCommand = 5,    // {test code, 0}
    WritePacket = 6,            // the packet, with the device's raw data write
    GetCommRate = 7,            // {UsdCmdGetCommRate, 0}
    SetCommRate = 8,            // {UsdCmdSetCommRate, rate}
};

// The command slot: written by the client before it sets the command event, read by the worker
// after its wait; the worker writes the result and the answer before it sets the command-done
// event.
struct ObxCommandSlot {
    DWORD dwCommand = 0;               // an EObxCommand; any other value is refused (E_INVALIDARG)
    DWORD dwValue = 0;                 // in: bytes of the packet (6), the test code (5), the rate (8)
    const BYTE* pbyPacket = nullptr;   // in: the packet (6)
    HRESULT hrResult = S_OK;           // out
    void* pvAnswer = nullptr;          // in: where the answer goes: a DWORD (4, 7), a
                                       // STI_DEVICE_INFORMATIONW* (3)
};

// Keeps the module of the worker's code loaded while the worker runs (the COM server's count of
// live objects); empty where that code is the program's own.
struct ObxModuleHold {
    ULONG (*pfnAddRef)() = nullptr;
    ULONG (*pfnRelease)() = nullptr;
};

class CObxThread : public std::enable_shared_from_this<CObxThread> {
public:
    // How long the worker waits for the device lock, ms.
    static constexpr DWORD LOCK_TIMEOUT_MS = 5000;

    explicit CObxThread(const ObxModuleHold& in_hold = {});
    ~CObxThread();
    CObxThread(const CObxThread&) = delete;
    CObxThread& operator=(const CObxThread&) = delete;

    // The client's event queue and the packet layer, for the server object's methods.
    ObxEvent1Queue& Queue() { return m_queue; }
    CObxReceiver& Receiver() { return m_receiver; }

    // Client side; the server object's lock serialises these calls, and SyncThreadCommand also
    // serialises itself. in_pszLogName: the server object's, for the "%s::" texts.
    //
    // Creates the events once; later calls keep them (a worker may still use them).
    HRESULT CreateEvents(const std::string& in_strLogName);
    // Starts the worker for the device and waits up to in_dwStartTimeoutMs (INFINITE: no limit)
    // for it to have locked the device; 0x800704DF while a worker runs.
    HRESULT BeginThread(const std::string& in_strLogName, const WCHAR* in_pwszDeviceName,
                        DWORD in_dwStartTimeoutMs);
    // Hands one command to the worker and waits for it to be done: the command's result, or
    // 0x80070015 when no worker runs (or it ends meanwhile).
    HRESULT SyncThreadCommand(const char* in_pszName, ObxCommandSlot& inout_slot);
    // Sets the cancel event; 0x80070015 when no worker runs.
    HRESULT Cancel();
    // Stops the worker and waits up to in_dwEndTimeoutMs for its end; 0x80070015 when none ran.
    HRESULT AbortThread(DWORD in_dwEndTimeoutMs);

    // Tests shorten the device lock's timeout.
    void SetLockTimeout(DWORD in_dwLockTimeoutMs) { m_dwLockTimeoutMs = in_dwLockTimeoutMs; }

private:
    static DWORD Obx1ThreadProc(void* in_pvoid) noexcept;

    // Worker thread.
    HRESULT Run() noexcept;
    void ObxInitSti();
    void ObxInitThread();
    DWORD ObxWait();
    void UsdCommandHandler();
    HRESULT RunCommand(ObxCommandSlot& inout_slot) noexcept;
    HRESULT WriteCommandBlock(DWORD in_dwCode, DWORD in_dwValue, DWORD* out_pdwAnswer) noexcept;
    HRESULT WritePacket(const BYTE* in_pbyPacket, DWORD in_cbPacket) noexcept;
    void Poll();
    void TakeCancel();
    void ReadData();
    void Post(ObxEvent1 in_eEvent);
    void ObxUninitSti() noexcept;

    const ObxModuleHold m_hold;
    ObxEvent1Queue m_queue;
    CObxReceiver m_receiver;

    // Set by the client before the worker starts, read by the worker.
    std::string m_strLogName = "Obx1    (0)";
    std::u16string m_wstrDeviceName;
    DWORD m_dwLockTimeoutMs = LOCK_TIMEOUT_MS;

    // The events, created once (CreateEvents) and closed with this object.
    CUniqueHandle m_hCancel;        // set by Cancel; worker's wait index 0
    CUniqueHandle m_hCommand;       // set by SyncThreadCommand; index 1
    CUniqueHandle m_hNotification;  // set by the transport per event it queues; index 2
    CUniqueHandle m_hAbort;         // set by AbortThread; index 3
    CUniqueHandle m_hInit;          // set by the worker once it has started
    CUniqueHandle m_hCommandDone;   // set by the worker when a command is done

    // Client side, under the server object's lock.
    CUniqueHandle m_hThread;        // the worker's, signalled when it has ended; none before BeginThread

    std::mutex m_mutexCommand;      // held for a command's whole run: one command at a time
    ObxCommandSlot m_slot;          // m_mutexCommand; the worker reads it between the two events
    std::atomic<bool> m_bStarted{false};   // from the worker's start to its end

    // Worker thread only.
    std::unique_ptr<CStiCli1> m_pStiCli1;
    bool m_bComInitialized = false;
    OVERLAPPED m_overlapped{};      // zero but for the notification event
    std::vector<BYTE> m_abyBlock;   // the last block read
};
