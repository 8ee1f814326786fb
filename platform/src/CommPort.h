// The object behind a serial port handle (Comm.h says what the calls promise). Internal to
// platform/: CreateFileA, ReadFile and WriteFile reach it from File.cpp.
//
// The I/O thread and the callers share everything below m_mutex. The thread only reads and writes
// the device and completes operations; it holds no reference to the port, whose destructor stops
// and joins it, so the port ends on the thread that drops the last handle.
#pragma once

#include <orv/platform/Comm.h>
#include <orv/platform/UniqueFd.h>

#include "KernelObject.h"

#include <linux/serial.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv::platform {

// The path a port name stands for: a bare name (no '/') that names a character device in the device
// folder, else in /dev/; otherwise the name itself.
std::string CommDevicePath(const char* pszName);

class CCommPort final : public CKernelObject {
public:
    // Takes an open terminal (opened non-blocking): makes it exclusive and raw and starts the I/O
    // thread. ERROR_ACCESS_DENIED when another handle or program holds the device.
    [[nodiscard]] static DWORD Create(CUniqueFd fd, std::shared_ptr<CCommPort>& out_pPort) noexcept;
    ~CCommPort() override;
    CCommPort(const CCommPort&) = delete;
    CCommPort& operator=(const CCommPort&) = delete;

    // The Win32 calls of the same names, without the handle; each sets the last error on failure.
    BOOL Read(void* pvBuffer, DWORD cbBuffer, DWORD* pcbRead, OVERLAPPED* pov);
    BOOL Write(const void* pvBuffer, DWORD cbBuffer, DWORD* pcbWritten, OVERLAPPED* pov);
    BOOL WaitEvent(DWORD* pdwEvtMask, OVERLAPPED* pov);
    BOOL SetMask(DWORD dwEvtMask);
    BOOL GetState(DCB* pdcb);
    BOOL SetState(const DCB* pdcb);
    BOOL Setup(DWORD dwInQueue, DWORD dwOutQueue);   // the output is not limited
    BOOL Purge(DWORD dwFlags);
    BOOL ClearError(DWORD* pdwErrors, COMSTAT* pStat);
    BOOL ClearBreak();

private:
    explicit CCommPort(CUniqueFd fd);

    void Run() noexcept;   // the I/O thread

    // m_mutex held:
    void DrainInput();            // device -> input buffer, as far as it has room
    void PushOutput();            // pending output -> device; completes the write when all is taken
    void CheckTxEmpty();          // raises EV_TXEMPTY once the device's output queue is empty
    void CompleteWaitIfRaised();  // completes the pending comm-event wait when an event in the mask is raised
    void Gone(DWORD dwError);     // the device is gone: fails what is pending
    void Wake();                  // makes the I/O thread look at the state again

    CUniqueFd m_fd;
    CEventFd m_efdWake;           // readable while the I/O thread must look at the state again
    std::thread m_thread;

    std::mutex m_mutex;           // guards everything below
    bool m_bStop = false;
    DWORD m_dwGone = 0;           // the error once the device is gone, else 0
    std::vector<BYTE> m_abyIn;    // received, not yet read
    size_t m_cbInMax = 4096;      // SetupComm's input size
    std::vector<BYTE> m_abyOut;   // the pending write's bytes; m_ibOut of them taken by the device
    size_t m_ibOut = 0;
    OVERLAPPED* m_povWrite = nullptr;   // the pending write, or null
    bool m_bWatchTxEmpty = false; // written bytes may still wait in the device's output queue
    DWORD m_dwEvtMask = 0;        // SetCommMask's events
    DWORD m_dwRaised = 0;         // events raised and not yet reported
    DWORD* m_pdwWaitMask = nullptr;     // the pending comm-event wait's answer, or null
    OVERLAPPED* m_povWait = nullptr;    // the pending comm-event wait, or null
    char m_cEvtChar = 0;
    serial_icounter_struct m_icount{};  // the driver's error counts at the last ClearCommError
};

} // namespace orv::platform
