// The firmware updater's download worker: it opens the firmware image file, stops the I/O broker,
// opens the serial port, sends the image to the appliance with the one-byte-answer protocol on a
// thread of its own, tells the progress dialog how far it is, and starts the broker again at the
// end. One download per process: its state is this module's.
//
// The wire, PC to appliance (115200 bit/s, 8 data bits, no parity, 2 stop bits):
//   step  PC sends                                appliance answers                 wait
//   1     the 44 header bytes                     2 (its download protocol)         1 s
//   2     the same 44 bytes                       3 newer, 2 same, 1 older          1 s
//   3     the same 44 bytes (44 zero bytes when   any byte below 0x80               1 s
//         the user declined an older or the same)
//   4     the image in blocks of up to 1024 bytes nothing; a byte here breaks off   -
//   5     -                                       1 (image received)                5 s
//   6     -                                       0 (update done)                   60 s
// An answer with the top bit set is a device error and ends the download.
//
// Use (the progress dialog, on its user-interface thread): fill a ThreadInfo, WorkerThrdInit, then
// run WorkerThrdProc on a new thread, which ends with WorkerThrdUninit. The ThreadInfo and its
// events must live until that thread has ended.
#pragma once

#include <orv/platform/Types.h>
#include <orv/platform/Window.h>

#include <atomic>
#include <string>

// The firmware image file: a 44-byte header, then the image; both travel to the appliance as
// stored. The updater reads only the version, three big-endian u32 at offsets 20, 24 and 28.
constexpr DWORD FIRMWARE_HEADER_SIZE = 44;
constexpr DWORD FIRMWARE_VERSION_OFFSETS[3] = {20, 24, 28};

// What the worker reports in ThreadInfo and in the progress message.
enum UpdateStatus : DWORD {
    UpdateStatusInitialising = 1,
    UpdateStatusInitialised = 2,     // port and file open, header read
    UpdateStatusFailed = 3,          // any failure not listed here
    UpdateStatusPortInUse = 4,       // another program holds the serial port
    UpdateStatusNoAnswer = 5,        // the appliance did not answer in time
    UpdateStatusOtherProtocol = 6,   // the appliance speaks another download protocol
    UpdateStatusSendingImage = 17,   // header accepted; the image is being sent
    UpdateStatusImageReceived = 18,  // the appliance confirmed receipt of the image
    UpdateStatusComplete = 20,
    UpdateStatusCancelled = 21,      // by the user, or the user declined the version question
    UpdateStatusCancelledWaiting = 22,   // cancelled while waiting for the appliance's confirmation
    UpdateStatusWriteFailed = 23,    // an image block could not be written
    UpdateStatusSyncError = 124,     // the appliance sent 0 or 1 where it should not
    UpdateStatusDeviceError = 0xF0,  // OR the low four bits of the appliance's error byte (0xF0-0xFF)
};

// Posted to the progress window: wParam the percentage (0 to 100), lParam the UpdateStatus.
constexpr UINT WM_UPDATE_PROGRESS = WM_USER + 2;

// The block the progress dialog owns and hands to the worker.
struct ThreadInfo {
    std::string strPortName;      // the serial port, "ttyS0"
    std::string strFileName;      // the firmware image file, or a shortcut to it
    HWND hProgressWnd = 0;        // receives WM_UPDATE_PROGRESS
    HANDLE hStarted = nullptr;    // signalled by the worker thread as its first act
    HANDLE hCancelAck = nullptr;  // signalled by the worker when it has seen a cancel request
    HANDLE hCancelRequest = nullptr;   // signalled by the dialog when the user cancels
    std::atomic<DWORD> dwStatus{0};    // UpdateStatus, written by the worker
    DWORD adwVersion[3] = {};     // the header's version parts
};

// The waits of the download, in milliseconds. The worker looks at the cancel request once a tick
// while it waits for an answer. Tests shorten them.
struct WorkerThrdTimes {
    DWORD dwTickMs = 250;
    DWORD dwHeaderAnswerMs = 1000;
    DWORD dwImageReceivedMs = 5000;
    DWORD dwUpdateDoneMs = 60000;
    DWORD dwBrokerPollMs = 500;   // between the looks for a closing broker window
    DWORD nBrokerPolls = 21;      // looks before the broker counts as stuck
};
void WorkerThrdSetTimes(const WorkerThrdTimes& in_times) noexcept;

// Opens the file and reads its header and version, then stops the broker and opens the port;
// status 2. On failure the status is 4 (port in use) or 3 and WorkerThrdUninit has run.
// E_INVALIDARG for no block; 0x800704DF while a download is initialised (which it leaves alone).
// User-interface thread.
HRESULT WorkerThrdInit(ThreadInfo* inout_pThreadInfo) noexcept;

// The thread procedure; the parameter must be null. Runs the download, reports its end, runs
// WorkerThrdUninit and answers the final status.
DWORD WorkerThrdProc(void* in_pParameter) noexcept;

// Closes file and port, and starts the broker when WorkerThrdInit had closed it.
HRESULT WorkerThrdUninit() noexcept;

// The broker's description, read in full: 0, else 1 (the broker is then left alone).
DWORD GetBusServerValues() noexcept;

HRESULT OpenFWData(const char* in_pszFileName) noexcept;

// S_OK with the shortcut's target in out_pszTarget (*inout_pcchTarget characters in, the target's
// length out), 1 when the file is no shortcut, 0x8007000D when it leads nowhere or does not fit.
HRESULT ResolveShortCut(const char* in_pszFileName, char* out_pszTarget, DWORD* inout_pcchTarget) noexcept;

HRESULT SerEnable(const char* in_pszPortName, DWORD in_dwInQueue, DWORD in_dwOutQueue) noexcept;
HRESULT SerDisable() noexcept;

// The steps of the download on the worker thread. Each answers S_OK, a failure, or 1 when it
// ended the download itself after setting the status (a cancel, a device error, a declined
// version question, a write that failed).
HRESULT WriteHeader(int in_iExchange, DWORD in_dwTimeout) noexcept;
HRESULT ReadFeedback(DWORD in_dwStatusOnCancel, DWORD in_dwTimeout) noexcept;
HRESULT WriteImage(DWORD in_cbCount) noexcept;
