/*
 * Runs one firmware download per process from the shared state in g_worker. WorkerThrdInit, on the
 * user-interface thread, opens the image file, reads its header into the send buffer, closes a
 * running broker and opens the serial port. WorkerThrdProc then runs RunDownload on the worker
 * thread and, once past its two entry checks, ends in WorkerThrdUninit, which releases file, port
 * and buffers and restarts a broker that Init closed. RunDownload sends the header three times
 * through WriteHeader, streams the image through WriteImage and waits for the two completion bytes
 * through AwaitCompletion. Every answer wait goes through ReadFeedback, which polls the cancel
 * request once per tick of the answer timer.
 */
#include "updater/WorkerThrd.h"

#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Process.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Shell.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Time.h>

#include "common/HelpReg.h"
#include "common/Helper.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/Port1.h"
#include "common/RunHr.h"
#include "obex/ObxByte1.h"
#include "updater/UpdaterResource.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Both buffers get this size, and so do the port's in and out queues; the send buffer must hold
// the 44-byte header and a full image block.
constexpr DWORD BUFFER_SIZE = 1024;   // the answer buffer (its first byte used) and the send buffer
// WriteImage reads up to this many bytes into the send buffer, so it may not exceed BUFFER_SIZE.
constexpr DWORD MAX_BLOCK = 1024;     // image bytes per write
constexpr BYTE EVENT_CHAR = 0x58;
constexpr DWORD BAUD_RATE = 115200;
// ReadFeedback counts this timer's expiries as Port1WaitTimer2, so the number and that wait result
// must stay paired.
constexpr UINT ANSWER_TIMER = 2;
constexpr HRESULT HR_ALREADY_INITIALIZED = HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);   // 0x800704DF
// Equal to S_FALSE, a success code: FAILED is false for it, so WorkerThrdProc keeps the status the
// step set, yet hr != S_OK still makes it post that status.
constexpr HRESULT STOPPED = 1;   // a step ended the download itself, its status set

// The broker description as the worker needs it (HKLM "SOFTWARE\Orvane\Vellora\Shared\BusServer").
struct BusServerValues {
    // A value above 3 makes GetBusServerValues answer 1, and the broker is then left alone.
    DWORD dwShowWindow = 0;   // 0 hidden, 1 normal, 2 minimised, 3 maximised
    // Each text is read with a byte count of MAX_PATH, the size of these arrays.
    char szClassName[MAX_PATH] = "";
    char szCommandLine[MAX_PATH] = "";
    char szFileName[MAX_PATH] = "";
    char szPathName[MAX_PATH] = "";
    char szWindowName[MAX_PATH] = "";
};
constexpr const char* BUS_SERVER_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\BusServer";

// One download per process. bInitialised is read by WorkerThrdInit on the user-interface thread
// and cleared by WorkerThrdUninit on the worker thread; the rest is the thread's that runs the
// download (the user-interface thread until the worker starts).
struct WorkerModule {
    // Atomic because it is read on the user-interface thread and cleared on the worker thread.
    std::atomic<bool> bInitialised{false};
    ThreadInfo* pInfo = nullptr;
    // Only the first byte is used; it is set to 0xFF before each read.
    std::unique_ptr<BYTE[]> pbyAnswer;
    // Holds the header from ReadHeader through all three WriteHeader exchanges; WriteImage
    // overwrites it with image blocks only after step 3, so the order of steps matters.
    std::unique_ptr<BYTE[]> pbySend;
    // ReadHeader leaves the file position at byte 44, and WriteImage reads on from there.
    CUniqueHandle hFile;
    // The percentage divides by this, so the image alone reaches 80 only on its last block.
    DWORD cbFile = 0;             // header included
    // Later status posts reuse it, so the bar keeps its place while the completion bytes are
    // awaited.
    WORD wLastPercent = 0;
    BusServerValues broker;
    bool bBrokerFound = false;    // found and closed by WorkerThrdInit: started again at the end
    WorkerThrdTimes times;
};

// The single download; a second WorkerThrdInit is refused while bInitialised is set.
WorkerModule g_worker;

// Posts the progress message; false when the window cannot take it.
bool PostProgress(WORD wPercent, DWORD dwStatus)
{
    // pInfo must already be set by WorkerThrdInit; the post fails when the window is gone.
    return PostMessage(g_worker.pInfo->hProgressWnd, WM_UPDATE_PROGRESS, wPercent, static_cast<LPARAM>(dwStatus)) !=
           FALSE;
}

// A device error byte (top bit set) as a status.
DWORD DeviceErrorStatus(BYTE byAnswer)
{
    // Only the low four bits survive: 0x83 and 0x93 both give 0xF3.
    return UpdateStatusDeviceError | (byAnswer & 0x0F);
}

// Takes a pending cancel request: the status given, the request acknowledged, STOPPED; S_OK when
// none is pending. ORVERR1_HR_API_FAILED when the acknowledgement cannot be signalled.
HRESULT TakeCancel(DWORD dwStatus, const char* pszFunction)
{
    ThreadInfo& info = *g_worker.pInfo;
    // Zero timeout: a poll that never blocks.
    if (WaitForSingleObject(info.hCancelRequest, 0) != WAIT_OBJECT_0)
        return S_OK;
    // Cleared so the same request is not taken a second time.
    ResetEvent(info.hCancelRequest);
    LogStatusUser("KUpdt   --%s - User Cancelled", pszFunction);
    info.dwStatus = dwStatus;
    // The acknowledgement tells the dialog the worker has seen the request and set the status.
    if (!SetEvent(info.hCancelAck)) {
        LogErrorApi("KUpdt   --%s - SetEvent Failed = %lu", pszFunction, static_cast<unsigned long>(GetLastError()));
        return ORVERR1_HR_API_FAILED;
    }
    return STOPPED;
}

// Writes the whole block: S_OK once it has left the port. A write that the wait does not report
// finished (a timeout, a cancel) gives ORVERR1_HR_FAILED.
HRESULT WritePort(const BYTE* pbyData, DWORD cbData, const char* pszFunction)
{
    DWORD cb = cbData;
    HRESULT hr = Port1Write(pbyData, &cb);
    // An overlapped write still running: wait for it.
    if (hr == PORT1_HR_IO_PENDING) {
        Port1WaitResult eWait = Port1WaitNone;
        hr = Port1WriteWait(&eWait);
        // Any wait result other than a finished write (a timer or read event included) counts as a
        // failure.
        if (FAILED(hr) || eWait != Port1WaitWriteDone) {
            LogErrorDev("KUpdt   --%s - Port1WriteWait = %lu, %lXh - Failed", pszFunction,
                        static_cast<unsigned long>(eWait), static_cast<unsigned long>(hr));
            hr = ORVERR1_HR_FAILED;
        }
    } else if (FAILED(hr)) {
        LogErrorDev("KUpdt   --%s - Port1Write Failed = %lXh", pszFunction, static_cast<unsigned long>(hr));
    }
    // A direct failure keeps Port1Write's own code; a failed wait has already been replaced by
    // ORVERR1_HR_FAILED.
    return hr;
}

// Closes the broker's window when the description names a running broker, and waits until it is
// gone.
void StopBroker()
{
    const WorkerThrdTimes& times = g_worker.times;
    const char* pszClass = g_worker.broker.szClassName;
    const HWND hBroker = FindWindow(pszClass, nullptr);
    if (hBroker == 0) {
        LogStatusDev("KUpdt   --WorkerThrdInit - Bus Server Not Running");
        return;
    }
    // Set before the close is attempted, so if the post or the wait throws, WorkerThrdInit's
    // WorkerThrdUninit still restarts the broker.
    g_worker.bBrokerFound = true;
    LogStatusDev("KUpdt   --WorkerThrdInit - Closing Bus Server");
    if (!PostMessage(hBroker, WM_CLOSE, 0, 0)) {
        LogErrorApi("KUpdt   --WorkerThrdInit - PostMessage Failed = %lu", static_cast<unsigned long>(GetLastError()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    // Sleeps before each look: with 500 ms and 21 looks the broker has 10.5 s before E_ABORT.
    for (DWORD nWaits = 1;; ++nWaits) {
        Sleep(times.dwBrokerPollMs);
        if (FindWindow(pszClass, nullptr) == 0)
            return;
        if (nWaits >= times.nBrokerPolls) {
            LogErrorUser("KUpdt   --WorkerThrdInit - Bus Server Did Not Close - Failed");
            ThrowHr(E_ABORT);
        }
    }
}

// Starts the broker as its description names it: the program and its arguments apart, never one
// command line, so a folder with blanks cannot start another program.
void StartBroker()
{
    const BusServerValues& broker = g_worker.broker;
    // PathName "/opt/bus" and FileName "bus" give "/opt/bus/bus"; an empty PathName gives the file
    // name alone.
    std::string strProgram = broker.szPathName;
    if (!strProgram.empty() && strProgram.back() != '/')
        strProgram += '/';
    strProgram += broker.szFileName;
    LogStatusDev("KUpdt   --WorkerThrdUninit - Starting Bus Server %s %s", strProgram.c_str(), broker.szCommandLine);
    // The handle is kept only to test that the start worked.
    CUniqueHandle hProcess(OrvCreateProcess(strProgram, OrvSplitCommandLine(broker.szCommandLine), nullptr, nullptr));
    // A failed start is only logged; WorkerThrdUninit still answers S_OK.
    if (!hProcess)
        LogErrorApi("KUpdt   --WorkerThrdUninit - CreateProcess %s Failed = %lu", strProgram.c_str(),
                    static_cast<unsigned long>(GetLastError()));
}

// The file's size and header: refused when the header is short, the image empty, or the size
// beyond what the 32-bit counts carry, before anything reaches the appliance.
void ReadHeader(ThreadInfo& info)
{
    const DWORD cbFile = GetFileSize(g_worker.hFile.Get(), nullptr);
    // INVALID_FILE_SIZE is told apart from a real size by the last error; a too-large file is not
    // an API failure but is refused below as invalid data.
    const DWORD dwSizeError = cbFile == INVALID_FILE_SIZE ? GetLastError() : ERROR_SUCCESS;
    if (dwSizeError != ERROR_SUCCESS && dwSizeError != ERROR_FILE_TOO_LARGE) {
        LogErrorApi("KUpdt   --WorkerThrdInit - GetFileSize Failed = %lu", static_cast<unsigned long>(dwSizeError));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    DWORD cbRead = 0;
    // Reads the header into the send buffer and moves the file position to the image.
    if (!ReadFile(g_worker.hFile.Get(), g_worker.pbySend.get(), FIRMWARE_HEADER_SIZE, &cbRead, nullptr)) {
        LogErrorApi("KUpdt   --WorkerThrdInit - ReadFile Failed = %lu", static_cast<unsigned long>(GetLastError()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    // A 44-byte file, with no image, is refused; 45 bytes give a one-byte image.
    if (cbRead < FIRMWARE_HEADER_SIZE || dwSizeError == ERROR_FILE_TOO_LARGE || cbFile <= FIRMWARE_HEADER_SIZE) {
        LogErrorUser("KUpdt   --WorkerThrdInit - Invalid File Size");
        ThrowHr(HR_INVALID_DATA);
    }
    g_worker.cbFile = cbFile;
    // Each version part is read from the header copy at FIRMWARE_VERSION_OFFSETS.
    for (int i = 0; i < 3; ++i) {
        ULONG ulPart = 0;
        ThrowIfFailed(ObxByte1Read32(g_worker.pbySend.get() + FIRMWARE_VERSION_OFFSETS[i], &ulPart));
        info.adwVersion[i] = ulPart;
    }
    LogStatusUser("KUpdt   --WorkerThrdInit - New Version %lu.%lu.%lu", static_cast<unsigned long>(info.adwVersion[0]),
                  static_cast<unsigned long>(info.adwVersion[1]), static_cast<unsigned long>(info.adwVersion[2]));
}

// One of the appliance's two completion bytes: byExpected moves the status on to dwStatusAfter,
// which is posted; the other of 0 and 1 is out of step, any other byte a device error.
HRESULT AwaitCompletion(ThreadInfo& info, DWORD dwTimeout, BYTE byExpected, DWORD dwStatusAfter)
{
    // A cancel here reports UpdateStatusCancelledWaiting, not UpdateStatusCancelled, since the
    // image has already gone out.
    const HRESULT hr = ReadFeedback(UpdateStatusCancelledWaiting, dwTimeout);
    if (hr != S_OK)
        return hr;
    const BYTE byAnswer = g_worker.pbyAnswer[0];
    if (byAnswer != byExpected) {
        LogErrorUser("KUpdt   --WorkerThrdProc - Unexpected Completion = %u", byAnswer);
        // Awaiting 1 but getting 0 gives UpdateStatusSyncError; 0x05 or 0x85 gives 0xF5.
        info.dwStatus = byAnswer <= 1 ? UpdateStatusSyncError : DeviceErrorStatus(byAnswer);
        return STOPPED;
    }
    info.dwStatus = dwStatusAfter;
    // Posts the percentage left by WriteImage, with the new status.
    if (!PostProgress(g_worker.wLastPercent, dwStatusAfter))
        LogWarningApi("KUpdt   --WorkerThrdProc - PostMessage Failed = %lu", static_cast<unsigned long>(GetLastError()));
    return S_OK;
}

// The download's steps after the thread has started; S_OK, STOPPED or a failure.
HRESULT RunDownload(ThreadInfo& info)
{
    const WorkerThrdTimes& times = g_worker.times;
    // A failure here returns before the first header is sent.
    if (!SetEvent(info.hStarted)) {
        LogErrorApi("KUpdt   --WorkerThrdProc - SetEvent Failed = %lu", static_cast<unsigned long>(GetLastError()));
        return ORVERR1_HR_API_FAILED;
    }
    // Steps 1 and 2 run under UpdateStatusInitialised; a declined version question in step 2
    // returns STOPPED.
    HRESULT hr = WriteHeader(1, times.dwHeaderAnswerMs);
    if (hr == S_OK)
        hr = WriteHeader(2, times.dwHeaderAnswerMs);
    if (hr != S_OK)
        return hr;
    // Set before step 3 so the progress posts of WriteImage carry it.
    info.dwStatus = UpdateStatusSendingImage;
    hr = WriteHeader(3, times.dwHeaderAnswerMs);
    if (hr == S_OK)
        hr = WriteImage(g_worker.cbFile - FIRMWARE_HEADER_SIZE);
    // Byte 1 first within 5 s, then byte 0 within 60 s with the defaults.
    if (hr == S_OK)
        hr = AwaitCompletion(info, times.dwImageReceivedMs, 1, UpdateStatusImageReceived);
    if (hr == S_OK)
        hr = AwaitCompletion(info, times.dwUpdateDoneMs, 0, UpdateStatusComplete);
    return hr;
}

// Disarms the answer timer on every way out of ReadFeedback.
class CAnswerTimer {
public:
    // A failure to arm throws; RunHr in ReadFeedback turns it into a result.
    explicit CAnswerTimer(DWORD dwPeriod) { ThrowIfFailed(Port1SetTimer(ANSWER_TIMER, dwPeriod)); }
    // Runs on a return and on a throw alike.
    ~CAnswerTimer() { Port1KillTimer(ANSWER_TIMER); }
    CAnswerTimer(const CAnswerTimer&) = delete;
    CAnswerTimer& operator=(const CAnswerTimer&) = delete;
};

} // namespace

// StopBroker and ReadFeedback read the times at each use, so set them before WorkerThrdInit.
void WorkerThrdSetTimes(const WorkerThrdTimes& in_times) noexcept
{
    g_worker.times = in_times;
}

HRESULT WorkerThrdInit(ThreadInfo* inout_pThreadInfo) noexcept
{
    if (inout_pThreadInfo == nullptr) {
        LogErrorDev("KUpdt   --WorkerThrdInit - Invalid inout_pThreadInfo");
        return LastHrSet(E_INVALIDARG);
    }
    if (g_worker.bInitialised) {
        // Another download's state: nothing of it is touched.
        LogErrorDev("KUpdt   --WorkerThrdInit - Already Initialized - Failed");
        return LastHrSet(HR_ALREADY_INITIALIZED);
    }
    ThreadInfo& info = *inout_pThreadInfo;
    // A throw anywhere below runs WorkerThrdUninit, which undoes only what was done: the port is
    // disabled only when its state says so, the broker restarted only when found.
    try {
        g_worker.pInfo = &info;
        info.dwStatus = UpdateStatusInitialising;
        // nothrow new: failure is the null test below, not bad_alloc.
        g_worker.pbyAnswer.reset(new (std::nothrow) BYTE[BUFFER_SIZE]);
        g_worker.pbySend.reset(new (std::nothrow) BYTE[BUFFER_SIZE]);
        if (!g_worker.pbyAnswer || !g_worker.pbySend) {
            LogErrorApi("KUpdt   --WorkerThrdInit - new Buffer Failed");
            ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
        }
        // Clears what an earlier download in this process left.
        g_worker.wLastPercent = 0;
        g_worker.bBrokerFound = false;
        // The file first: a file that cannot be sent stops no broker.
        ThrowIfFailed(OpenFWData(info.strFileName.c_str()));
        ReadHeader(info);
        // An incomplete description (answer 1) leaves the broker running and not restarted; a
        // complete one closes the broker before the port is opened.
        if (GetBusServerValues() == 0)
            StopBroker();
        ThrowIfFailed(SerEnable(info.strPortName.c_str(), BUFFER_SIZE, BUFFER_SIZE));
        info.dwStatus = UpdateStatusInitialised;
        // Set last, so WorkerThrdProc runs only after a complete initialisation.
        g_worker.bInitialised = true;
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        // Only a port held elsewhere has its own status; every other failure is
        // UpdateStatusFailed.
        info.dwStatus = e.hr == PORT1_HR_PORT_IN_USE ? UpdateStatusPortInUse : UpdateStatusFailed;
        WorkerThrdUninit();
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("KUpdt   --WorkerThrdInit - Unexpected Exception - Failed");
        info.dwStatus = UpdateStatusFailed;
        WorkerThrdUninit();
        return LastHrSet(E_UNEXPECTED);
    }
}

DWORD WorkerThrdProc(void* in_pParameter) noexcept
{
    // The thread parameter carries nothing; the state comes from g_worker. These two returns leave
    // that state as it is.
    if (in_pParameter != nullptr) {
        LogErrorDev("KUpdt   --WorkerThrdProc - Invalid in_pParameter");
        return UpdateStatusFailed;
    }
    if (!g_worker.bInitialised) {
        LogErrorDev("KUpdt   --WorkerThrdProc - Not Initialized - Failed");
        return UpdateStatusFailed;
    }
    ThreadInfo& info = *g_worker.pInfo;
    // Stays E_UNEXPECTED when RunDownload throws, which maps to UpdateStatusFailed.
    HRESULT hr = E_UNEXPECTED;
    try {
        hr = RunDownload(info);
    } catch (...) {
        LogErrorDev("KUpdt   --WorkerThrdProc - Unexpected Exception - Failed");
    }
    if (FAILED(hr)) {
        LogErrorDev("KUpdt   --WorkerThrdProc - Download Failed = %lXh", static_cast<unsigned long>(hr));
        // A timed-out answer gives UpdateStatusNoAnswer, a wrong protocol byte in step 1
        // UpdateStatusOtherProtocol, anything else UpdateStatusFailed.
        info.dwStatus = hr == ORVERR1_HR_TIMEOUT        ? UpdateStatusNoAnswer
                        : hr == ORVERR1_HR_INCOMPATIBLE ? UpdateStatusOtherProtocol
                                                        : UpdateStatusFailed;
    }
    const DWORD dwStatus = info.dwStatus;
    // On S_OK the final status was already posted by AwaitCompletion; STOPPED and failures are
    // posted here.
    if (hr != S_OK && !PostProgress(g_worker.wLastPercent, dwStatus))
        LogWarningApi("KUpdt   --WorkerThrdProc - PostMessage Failed = %lu", static_cast<unsigned long>(GetLastError()));
    LogStatusUser("KUpdt   --WorkerThrdProc - Status = %lu", static_cast<unsigned long>(dwStatus));
    // Runs on the worker thread, so the broker restart happens there.
    WorkerThrdUninit();
    return dwStatus;
}

HRESULT WorkerThrdUninit() noexcept
{
    // Each step copes with a partial initialisation, so WorkerThrdInit's failure path can call
    // this at any point.
    g_worker.hFile.Reset();
    // SerDisable's result is not passed on; this always answers S_OK.
    if (Port1GetState() != Port1StateUninitialized)
        SerDisable();
    g_worker.pbyAnswer.reset();
    g_worker.pbySend.reset();
    if (g_worker.bBrokerFound)
        StartBroker();
    g_worker.bBrokerFound = false;
    // Cleared last, after the broker restart, so a new WorkerThrdInit is refused until everything
    // is released.
    g_worker.bInitialised = false;
    return LastHrSet(S_OK);
}

DWORD GetBusServerValues() noexcept
{
    BusServerValues& broker = g_worker.broker;
    // Reset first so a failed read leaves no text from an earlier call.
    broker = BusServerValues{};
    if (FAILED(HelpRegGetDword(HKEY_LOCAL_MACHINE, BUS_SERVER_KEY, "ShowWindow", &broker.dwShowWindow, TRUE)))
        return 1;
    if (broker.dwShowWindow > 3) {
        LogErrorDev("KUpdt   --GetBusServerValues - Invalid dwBusServerShowWindow");
        return 1;
    }
    // Value names paired with their MAX_PATH arrays; the first value that cannot be read answers 1
    // and leaves the later arrays empty.
    const std::pair<const char*, char*> aTexts[] = {
        {"ClassName", broker.szClassName}, {"CommandLine", broker.szCommandLine}, {"FileName", broker.szFileName},
        {"PathName", broker.szPathName},   {"WindowName", broker.szWindowName},
    };
    for (const auto& [pszName, pszValue] : aTexts) {
        // Reset on each pass because the call takes the count by pointer.
        DWORD cb = MAX_PATH;
        if (FAILED(HelpRegGetSz(HKEY_LOCAL_MACHINE, BUS_SERVER_KEY, pszName, pszValue, &cb, TRUE)))
            return 1;
    }
    return 0;
}

HRESULT OpenFWData(const char* in_pszFileName) noexcept
{
    return RunHr("KUpdt   --OpenFWData - Unexpected Exception - Failed", [&] {
        if (in_pszFileName == nullptr) {
            LogErrorDev("KUpdt   --OpenFWData - Invalid in_pszFileName");
            ThrowHr(E_INVALIDARG);
        }
        if (*in_pszFileName == '\0') {
            LogErrorDev("KUpdt   --OpenFWData - Empty in_pszFileName");
            ThrowHr(E_INVALIDARG);
        }
        char szTarget[MAX_PATH];
        DWORD cchTarget = MAX_PATH;
        // S_FALSE means no shortcut, S_OK a resolved target; failures are thrown.
        const HRESULT hr = ResolveShortCut(in_pszFileName, szTarget, &cchTarget);
        ThrowIfFailed(hr);
        // A shortcut resolved to "/fw/image.bin" opens that file; a plain file opens itself.
        const char* pszFile = hr == S_OK ? szTarget : in_pszFileName;
        CUniqueHandle hFile(
            CreateFileA(pszFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!hFile) {
            LogErrorApi("KUpdt   --OpenFWData - CreateFile %s Failed = %lu", pszFile,
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // Replaces any handle an earlier call left.
        g_worker.hFile = std::move(hFile);
        return LastHrSet(S_OK);
    });
}

HRESULT ResolveShortCut(const char* in_pszFileName, char* out_pszTarget, DWORD* inout_pcchTarget) noexcept
{
    return RunHr("KUpdt   --ResolveShortCut - Unexpected Exception - Failed", [&] {
        if (in_pszFileName == nullptr || out_pszTarget == nullptr || inout_pcchTarget == nullptr) {
            LogErrorDev("KUpdt   --ResolveShortCut - Invalid Argument");
            ThrowHr(E_INVALIDARG);
        }
        std::string strTarget;
        const DWORD dwError = OrvResolveShortcut(in_pszFileName, strTarget);
        if (dwError == ERROR_NOT_A_REPARSE_POINT)
            return LastHrSet(S_FALSE);   // no shortcut: the name is the file's
        if (dwError != ERROR_SUCCESS) {
            LogErrorApi("KUpdt   --ResolveShortCut - Resolve Failed = %lu", static_cast<unsigned long>(dwError));
            ThrowHr(HR_INVALID_DATA);
        }
        // The target needs room for its terminator: with 260 characters in, a 260-character target
        // is refused and a 259-character one fits.
        if (strTarget.size() >= *inout_pcchTarget) {
            LogErrorDev("KUpdt   --ResolveShortCut - GetPath Failed");
            ThrowHr(HR_INVALID_DATA);
        }
        // Copies the terminator too; the count written back excludes it.
        std::memcpy(out_pszTarget, strTarget.c_str(), strTarget.size() + 1);
        *inout_pcchTarget = static_cast<DWORD>(strTarget.size());
        return LastHrSet(S_OK);
    });
}

HRESULT SerEnable(const char* in_pszPortName, DWORD in_dwInQueue, DWORD in_dwOutQueue) noexcept
{
    if (in_pszPortName == nullptr || *in_pszPortName == '\0' || std::strlen(in_pszPortName) >= MAX_PATH) {
        LogErrorDev("KUpdt   --SerEnable - Invalid in_pszPortName");
        return LastHrSet(E_INVALIDARG);
    }
    // Nothing is open yet, so a failure here has nothing to undo.
    HRESULT hr = Port1Init(0, in_pszPortName, FALSE);
    if (FAILED(hr))
        return LastHrSet(hr);
    hr = Port1Open(EVENT_CHAR, in_dwInQueue, in_dwOutQueue);
    if (hr == PORT1_HR_PORT_IN_USE)
        LogErrorUser("KUpdt   --SerEnable - Port '%s' In Use", in_pszPortName);
    // Read, change, write: only baud rate and stop bits are set; every other field stays as the
    // port had it.
    DCB dcb{};
    if (SUCCEEDED(hr))
        hr = Port1GetCommState(&dcb);
    if (SUCCEEDED(hr)) {
        dcb.BaudRate = BAUD_RATE;
        dcb.StopBits = TWOSTOPBITS;
        hr = Port1SetCommState(&dcb);
    }
    if (SUCCEEDED(hr))
        hr = Port1SetCommMask(PORT1_MASK_ANY_CHAR);
    if (FAILED(hr)) {
        LogErrorDev("KUpdt   --SerEnable - Port '%s' Failed = %lXh", in_pszPortName, static_cast<unsigned long>(hr));
        // Close only an open port, but always uninitialise, so the port state returns to the one
        // WorkerThrdUninit tests.
        if (Port1GetState() == Port1StateOpen)
            Port1Close();
        Port1Uninit();
    }
    return LastHrSet(hr);
}

HRESULT SerDisable() noexcept
{
    // The pending wait is cancelled first; each later step runs only when the one before
    // succeeded, and the first failure is returned.
    HRESULT hr = Port1CancelWait();
    if (SUCCEEDED(hr))
        hr = Port1Close();
    if (SUCCEEDED(hr))
        hr = Port1Uninit();
    return LastHrSet(hr);
}

HRESULT ReadFeedback(DWORD in_dwStatusOnCancel, DWORD in_dwTimeout) noexcept
{
    return RunHr("KUpdt   --ReadFeedback - Unexpected Exception - Failed", [&] {
        const DWORD dwTick = g_worker.times.dwTickMs;
        // Tick 250 ms, timeout 1000 ms: period 250, 4 ticks. Timeout 100 ms: period 100, 1 tick.
        // Timeout 1100 ms: 4 ticks, so integer division drops the remaining 100 ms.
        const DWORD dwPeriod = in_dwTimeout < dwTick ? in_dwTimeout : dwTick;
        DWORD nTicksLeft = in_dwTimeout < dwTick ? 1 : in_dwTimeout / dwTick;
        // Each Port1WaitTimer2 result counts one tick off nTicksLeft.
        const CAnswerTimer timer(dwPeriod);
        BYTE* const pbyAnswer = g_worker.pbyAnswer.get();
        for (;;) {
            // Checked before every read, so at most one tick passes before a cancel is seen.
            if (const HRESULT hr = TakeCancel(in_dwStatusOnCancel, "ReadFeedback"); hr != S_OK)
                return LastHrSet(hr);
            // A read takes what has arrived or nothing; it never keeps the buffer, so no answer
            // byte can be lost between two reads.
            pbyAnswer[0] = 0xFF;
            DWORD cb = 1;
            const HRESULT hr = Port1Read(pbyAnswer, &cb);
            // The answer byte is in pbyAnswer[0].
            if (hr == S_OK)
                return LastHrSet(S_OK);
            if (hr != PORT1_HR_IO_PENDING) {
                LogErrorDev("KUpdt   --ReadFeedback - Port1Read Failed = %lXh", static_cast<unsigned long>(hr));
                ThrowHr(ORVERR1_HR_FAILED);
            }
            Port1WaitResult eWait = Port1WaitNone;
            const HRESULT hrWait = Port1ReadWait(&eWait);
            // A byte has arrived: read again.
            if (SUCCEEDED(hrWait) && eWait == Port1WaitReadEvent)
                continue;
            if (SUCCEEDED(hrWait) && eWait == Port1WaitTimer2) {
                // With 4 ticks the fourth expiry throws the timeout, which WorkerThrdProc reports
                // as UpdateStatusNoAnswer.
                if (--nTicksLeft == 0) {
                    LogErrorUser("KUpdt   --ReadFeedback - Timeout - %lu ms", static_cast<unsigned long>(in_dwTimeout));
                    ThrowHr(ORVERR1_HR_TIMEOUT);
                }
                continue;
            }
            LogErrorDev("KUpdt   --ReadFeedback - Unexpected Port1ReadWait = %lu, %lXh - Failed",
                        static_cast<unsigned long>(eWait), static_cast<unsigned long>(hrWait));
            ThrowHr(ORVERR1_HR_FAILED);
        }
    });
}

HRESULT WriteHeader(int in_iExchange, DWORD in_dwTimeout) noexcept
{
    return RunHr("KUpdt   --WriteHeader - Unexpected Exception - Failed", [&] {
        // Step 3 accepts any answer below 0x80.
        if (in_iExchange < 1 || in_iExchange > 3) {
            LogErrorDev("KUpdt   --WriteHeader - Invalid in_iExchange = %i", in_iExchange);
            ThrowHr(ORVERR1_HR_INVALID_STATE);
        }
        ThreadInfo& info = *g_worker.pInfo;
        BYTE* const pbySend = g_worker.pbySend.get();
        // The same 44 bytes every exchange, which holds only while nothing has overwritten the
        // send buffer.
        ThrowIfFailed(WritePort(pbySend, FIRMWARE_HEADER_SIZE, "WriteHeader"));
        const HRESULT hr = ReadFeedback(UpdateStatusCancelled, in_dwTimeout);
        if (hr != S_OK)
            return LastHrSet(hr);
        const BYTE byAnswer = g_worker.pbyAnswer[0];
        // Tested before the per-step checks, so a device error wins in every step.
        if (byAnswer & 0x80) {
            LogErrorUser("KUpdt   --WriteHeader - Device Error = %Xh", byAnswer);
            info.dwStatus = DeviceErrorStatus(byAnswer);
            return LastHrSet(STOPPED);
        }
        // Step 1 accepts only 2, the appliance's download protocol.
        if (in_iExchange == 1 && byAnswer != 2) {
            LogErrorUser("KUpdt   --WriteHeader - Invalid Download Protocol");
            ThrowHr(ORVERR1_HR_INCOMPATIBLE);
        }
        // In step 2, 3 goes on without asking, 1 or 2 asks the user, any other byte is invalid
        // data.
        if (in_iExchange == 2 && (byAnswer == 1 || byAnswer == 2)) {
            // The appliance has this image already, or a newer one: the user decides.
            int iAnswer = IDCANCEL;
            // Answer 2 shows the same-version text, 1 the older-version text.
            ThrowIfFailed(HelpStatusMessageBox(info.hProgressWnd, byAnswer == 2 ? IDS_VERSION_SAME : IDS_VERSION_OLDER,
                                               MB_OKCANCEL | MB_ICONEXCLAMATION, &iAnswer));
            if (iAnswer != IDOK) {
                LogStatusUser("KUpdt   --WriteHeader - User Declined Version %u", byAnswer);
                // The zeroed header goes out where step 3's header would.
                std::fill_n(pbySend, FIRMWARE_HEADER_SIZE, BYTE{0});
                WritePort(pbySend, FIRMWARE_HEADER_SIZE, "WriteHeader");   // tells the appliance; its result does not matter
                info.dwStatus = UpdateStatusCancelled;
                return LastHrSet(STOPPED);
            }
        } else if (in_iExchange == 2 && byAnswer != 3) {
            LogErrorUser("KUpdt   --WriteHeader - Invalid Image Response");
            ThrowHr(HR_INVALID_DATA);
        }
        return LastHrSet(S_OK);
    });
}

HRESULT WriteImage(DWORD in_cbCount) noexcept
{
    return RunHr("KUpdt   --WriteImage - Unexpected Exception - Failed", [&] {
        ThreadInfo& info = *g_worker.pInfo;
        BYTE* const pbyAnswer = g_worker.pbyAnswer.get();
        BYTE* const pbySend = g_worker.pbySend.get();
        DWORD cbLeft = in_cbCount;
        while (cbLeft > 0) {
            // Polled once per block, so a cancel waits at most one 1024-byte write.
            if (TakeCancel(UpdateStatusCancelled, "WriteImage") != S_OK)
                return LastHrSet(STOPPED);   // a failed acknowledgement is only logged
            // A byte the appliance sends unasked breaks the download off.
            pbyAnswer[0] = 0xFF;
            DWORD cb = 1;
            // Probes for a byte the appliance sent unasked; PORT1_HR_IO_PENDING means nothing has
            // arrived.
            const HRESULT hrRead = Port1Read(pbyAnswer, &cb);
            if (hrRead == S_OK) {
                LogErrorUser("KUpdt   --WriteImage - Appliance Broke Off = %Xh", pbyAnswer[0]);
                // 0 or 1 gives UpdateStatusSyncError, any other byte its device error status.
                info.dwStatus = pbyAnswer[0] <= 1 ? UpdateStatusSyncError : DeviceErrorStatus(pbyAnswer[0]);
                return LastHrSet(STOPPED);
            }
            if (hrRead != PORT1_HR_IO_PENDING) {
                // The line is gone (the cable pulled): no block can go out either.
                LogErrorDev("KUpdt   --WriteImage - Port1Read Failed = %lXh", static_cast<unsigned long>(hrRead));
                info.dwStatus = UpdateStatusWriteFailed;
                return LastHrSet(STOPPED);
            }
            const DWORD cbBlock = std::min(cbLeft, MAX_BLOCK);
            DWORD cbRead = 0;
            // A short read counts as a failure too, so every block sent is full.
            if (!ReadFile(g_worker.hFile.Get(), pbySend, cbBlock, &cbRead, nullptr) || cbRead != cbBlock) {
                LogErrorApi("KUpdt   --WriteImage - ReadFile Failed = %lu", static_cast<unsigned long>(GetLastError()));
                ThrowHr(ORVERR1_HR_API_FAILED);
            }
            if (FAILED(WritePort(pbySend, cbBlock, "WriteImage"))) {
                info.dwStatus = UpdateStatusWriteFailed;
                return LastHrSet(STOPPED);
            }
            cbLeft -= cbBlock;
            // 64-bit: 80 times a count of 32 bits does not fit in 32.
            g_worker.wLastPercent =
                static_cast<WORD>(80 - static_cast<ULONGLONG>(cbLeft) * 80 / g_worker.cbFile);
            // Result ignored per block; only the closing post below is checked.
            PostProgress(g_worker.wLastPercent, info.dwStatus);
        }
        // Posts the final 80% again and throws when the window cannot take it.
        if (!PostProgress(g_worker.wLastPercent, info.dwStatus)) {
            LogErrorApi("KUpdt   --WriteImage - PostMessage Failed = %lu", static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        return LastHrSet(S_OK);
    });
}
