/*
 * Emulates the Win32 serial-port calls over a Linux terminal. CCommPort::Create locks the
 * descriptor, makes it exclusive and raw, and starts Run, an I/O thread that polls the device and
 * the wake descriptor. Run moves received bytes into m_abyIn, pushes the pending write's bytes,
 * and watches the output queue for EV_TXEMPTY. Caller methods take m_mutex, change the shared
 * state and call Wake so that the next poll asks for the right readiness. Results travel through
 * OVERLAPPED: StartOperation marks it pending, CompleteOperation stores count and status and sets
 * the event, and GetOverlappedResult reads them. Once Gone records a device error, every later
 * call fails with it.
 */
#include <orv/platform/Comm.h>

#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Sync.h>

#include "CommPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

using namespace orv::platform;

namespace {

// How often the I/O thread looks whether written bytes have left the device: the driver tells no
// one when its output queue runs empty.
constexpr int TX_EMPTY_POLL_MS = 2;

// SetMask accepts only these events. The received events make sense only while unread input
// remains, so Read and Purge clear them when the input buffer empties.
constexpr DWORD EV_ALL = EV_RXCHAR | EV_RXFLAG | EV_TXEMPTY;
constexpr DWORD EV_RECEIVED = EV_RXCHAR | EV_RXFLAG;

// Maps a DCB rate to its termios speed constant. It is searched by rate in ValidDcb and by
// constant in GetState, so a rate not listed is refused on set and reported as 0 on get.
struct SRate {
    DWORD dwRate;
    speed_t speed;
};
constexpr SRate RATES[] = {
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300}, {600, B600},
    {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600}, {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
    {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Indexed by ByteSize - 5, which ValidDcb keeps within 5..8; for example, 8 data bits pick index
// 3, CS8.
constexpr tcflag_t BYTE_SIZES[] = {CS5, CS6, CS7, CS8};   // for 5 to 8 data bits

// A failure of the device itself means it is gone: the far side hung up or the adapter was pulled.
DWORD DeviceError(int iErrno)
{
    return iErrno == EIO || iErrno == ENXIO || iErrno == ENODEV ? ERROR_DEVICE_NOT_CONNECTED
                                                                : OrvWin32FromErrno(iErrno);
}

// Lets callers set the last error and return FALSE in a single return statement.
BOOL Fail(DWORD dwError)
{
    SetLastError(dwError);
    return FALSE;
}

// Zeroes the count and resets the event before the work starts, so a waiter cannot take a stale
// completion for this operation.
void StartOperation(OVERLAPPED* pov)
{
    pov->InternalHigh = 0;
    std::atomic_ref<DWORD_PTR>(pov->Internal).store(STATUS_PENDING, std::memory_order_relaxed);
    if (pov->hEvent != nullptr)
        ResetEvent(pov->hEvent);
}

// The count is stored before the status, and the status with release ordering, so whoever sees a
// status other than STATUS_PENDING also sees the count. The event is set last.
void CompleteOperation(OVERLAPPED* pov, DWORD dwError, size_t cbTransferred)
{
    pov->InternalHigh = cbTransferred;
    std::atomic_ref<DWORD_PTR>(pov->Internal).store(dwError, std::memory_order_release);
    if (pov->hEvent != nullptr)
        SetEvent(pov->hEvent);
}

// Raw: bytes pass unchanged both ways; reads answer EAGAIN when nothing has arrived, so that 0
// bytes read mean the terminal hung up. Rate, byte size, parity and stop bits stay as they are.
void MakeRaw(termios& t)
{
    t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY |
                   IMAXBEL | IUTF8);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Without CRTSCTS no hardware flow control holds output back.
    t.c_cflag &= ~CRTSCTS;
    t.c_cflag |= CLOCAL | CREAD;   // no modem lines: a missing carrier neither blocks nor hangs up
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

bool ValidDcb(const DCB& dcb, speed_t& out_speed)
{
    // The rate must match a table entry exactly: 14400, for example, is refused. One and a half
    // stop bits are refused too.
    const auto* pRate = std::find_if(std::begin(RATES), std::end(RATES),
                                     [&](const SRate& r) { return r.dwRate == dcb.BaudRate; });
    if (pRate == std::end(RATES) || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
        (dcb.StopBits != ONESTOPBIT && dcb.StopBits != TWOSTOPBITS))
        return false;
    out_speed = pRate->speed;
    return true;
}

// The terminal's line settings for a DCB checked by ValidDcb.
void ApplyDcb(const DCB& dcb, speed_t speed, termios& t)
{
    // Size, parity and stop bits are all cleared first, so earlier settings do not mix with the
    // new ones.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    t.c_cflag |= BYTE_SIZES[dcb.ByteSize - 5];
    switch (dcb.Parity) {
    case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: t.c_cflag |= PARENB; break;
    // With CMSPAR, PARODD selects a parity bit that is always 1 (mark); without PARODD the bit is
    // always 0 (space).
    case MARKPARITY: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (dcb.StopBits == TWOSTOPBITS)
        t.c_cflag |= CSTOPB;
    // Input parity checking is on only when it is asked for and there is a parity bit to check.
    if (dcb.fParity && dcb.Parity != NOPARITY)
        t.c_iflag |= INPCK;
    else
        t.c_iflag &= ~INPCK;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
}

// The inverse of ApplyDcb's parity switch.
BYTE ParityOf(tcflag_t cflag)
{
    if ((cflag & PARENB) == 0)
        return NOPARITY;
    if ((cflag & CMSPAR) != 0)
        return (cflag & PARODD) != 0 ? MARKPARITY : SPACEPARITY;
    return (cflag & PARODD) != 0 ? ODDPARITY : EVENPARITY;
}

// Runs fn on the port behind the handle. Any exception is reported as ERROR_NOT_ENOUGH_MEMORY, so
// the noexcept entry points never throw.
template <class F>
BOOL WithPort(HANDLE hFile, F&& fn) noexcept
{
    try {
        const auto pPort = HandleLookupAs<CCommPort>(hFile);
        return pPort ? fn(*pPort) : Fail(ERROR_INVALID_HANDLE);
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace

namespace orv::platform {

std::string CommDevicePath(const char* pszName)
{
    if (std::strchr(pszName, '/') != nullptr)
        return pszName;
    std::string strFolder;
    // When the device folder cannot be found, only /dev/ is tried.
    if (OrvDeviceFolder(strFolder) != ERROR_SUCCESS)
        strFolder.clear();
    // The first candidate is empty when there is no device folder, and the check below skips it.
    for (const std::string& strPath : {strFolder.empty() ? std::string() : strFolder + pszName,
                                       "/dev/" + std::string(pszName)}) {
        struct stat st{};
        if (!strPath.empty() && stat(strPath.c_str(), &st) == 0 && S_ISCHR(st.st_mode))
            return strPath;
    }
    return pszName;
}

CCommPort::CCommPort(CUniqueFd fd) : m_fd(std::move(fd)) {}

DWORD CCommPort::Create(CUniqueFd fd, std::shared_ptr<CCommPort>& out_pPort) noexcept
{
    try {
        // flock stops every other open, root's too; TIOCEXCL keeps programs without root rights from
        // even opening the device.
        if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
            return errno == EWOULDBLOCK ? ERROR_ACCESS_DENIED : OrvWin32FromErrno(errno);
        // Failures of the terminal calls go through DeviceError, so a pulled adapter reads as
        // ERROR_DEVICE_NOT_CONNECTED.
        termios t{};
        if (ioctl(fd.Get(), TIOCEXCL) != 0 || tcgetattr(fd.Get(), &t) != 0)
            return DeviceError(errno);
        MakeRaw(t);
        if (tcsetattr(fd.Get(), TCSANOW, &t) != 0)
            return DeviceError(errno);
        // No port or thread exists before the descriptor is locked and raw, so each failure above
        // only returns an error.
        std::shared_ptr<CCommPort> pPort(new CCommPort(std::move(fd)));
        // Without the wake descriptor, callers could not make the thread poll again.
        if (!pPort->m_efdWake.Valid())
            return OrvWin32FromErrno(errno);
        // The baseline for ClearError's difference counts; if the ioctl fails, the counts stay
        // zeros.
        ioctl(pPort->m_fd.Get(), TIOCGICOUNT, &pPort->m_icount);   // none on many drivers: counts stay 0
        // The thread starts last, once every member it reads is ready.
        pPort->m_thread = std::thread(&CCommPort::Run, pPort.get());
        out_pPort = std::move(pPort);
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// m_bStop is set and the thread woken under the lock, but the join happens outside it, because the
// thread needs m_mutex to see m_bStop. After the join, any operation still pending completes as
// aborted; a write reports the bytes already taken.
CCommPort::~CCommPort()
{
    {
        const std::lock_guard lock(m_mutex);
        m_bStop = true;
        Wake();
    }
    if (m_thread.joinable())
        m_thread.join();
    const std::lock_guard lock(m_mutex);
    if (m_povWrite != nullptr)
        CompleteOperation(m_povWrite, ERROR_OPERATION_ABORTED, m_ibOut);
    if (m_povWait != nullptr)
        CompleteOperation(m_povWait, ERROR_OPERATION_ABORTED, 0);
    ioctl(m_fd.Get(), TIOCNXCL);   // the terminal may stay open elsewhere; the next open must work
}

void CCommPort::Wake()
{
    m_efdWake.Raise();
}

// Each turn builds the poll set from the state under the lock, polls without the lock, then acts
// on readiness under the lock.
void CCommPort::Run() noexcept
{
    for (;;) {
        // The device slot starts at fd -1, which poll ignores, so when nothing is wanted from the
        // device only the wake descriptor is watched.
        pollfd aPoll[2] = {{-1, 0, 0}, {m_efdWake.Fd(), POLLIN, 0}};
        int iTimeout = -1;
        {
            const std::lock_guard lock(m_mutex);
            if (m_bStop)
                return;
            if (m_dwGone == 0) {
                // Only what can be done is asked for: a hang-up is reported whatever is asked, and
                // would spin the loop while the input buffer is full.
                const short sEvents = static_cast<short>((m_abyIn.size() < m_cbInMax ? POLLIN : 0) |
                                                         (m_povWrite != nullptr ? POLLOUT : 0));
                if (sEvents != 0)
                    aPoll[0] = {m_fd.Get(), sEvents, 0};
            }
            // While written bytes may still be queued, poll times out every TX_EMPTY_POLL_MS ms so
            // that CheckTxEmpty can run. Otherwise it waits for the device or a Wake.
            if (m_bWatchTxEmpty)
                iTimeout = TX_EMPTY_POLL_MS;
        }
        poll(aPoll, 2, iTimeout);   // interrupted, it reports nothing: the state is looked at anyway
        m_efdWake.Lower();   // before the state is looked at: a later Wake is seen by the next poll

        const std::lock_guard lock(m_mutex);
        if (m_bStop)
            return;
        // m_dwGone is checked again before each step, since an earlier step may have set it.
        const short sReady = aPoll[0].revents;
        if (m_dwGone == 0 && (sReady & POLLNVAL) != 0)
            Gone(ERROR_INVALID_HANDLE);
        if (m_dwGone == 0 && (sReady & (POLLIN | POLLHUP | POLLERR)) != 0)
            DrainInput();
        if (m_dwGone == 0 && (sReady & (POLLOUT | POLLHUP | POLLERR)) != 0)
            PushOutput();
        // Runs every turn, including after a timeout with no readiness.
        CheckTxEmpty();
        CompleteWaitIfRaised();
    }
}

void CCommPort::DrainInput()
{
    // Asks only for the room left: with m_cbInMax 4096 and 4000 bytes buffered, the read asks for
    // 96. It stops on EAGAIN, a full buffer or Gone, and retries on EINTR.
    while (m_dwGone == 0 && m_abyIn.size() < m_cbInMax) {
        BYTE aby[4096];
        const ssize_t cb = read(m_fd.Get(), aby, std::min(sizeof aby, m_cbInMax - m_abyIn.size()));
        if (cb > 0) {
            m_abyIn.insert(m_abyIn.end(), aby, aby + cb);
            m_dwRaised |= EV_RXCHAR;
            // EV_RXFLAG is raised when the chunk holds the event character set by SetState.
            if (std::memchr(aby, static_cast<unsigned char>(m_cEvtChar), static_cast<size_t>(cb)) != nullptr)
                m_dwRaised |= EV_RXFLAG;
        } else if (cb == 0) {
            Gone(ERROR_DEVICE_NOT_CONNECTED);   // raw with VMIN 1: only a hung-up terminal reads 0
        } else if (errno == EAGAIN) {
            return;
        } else if (errno != EINTR) {
            Gone(DeviceError(errno));
        }
    }
}

void CCommPort::PushOutput()
{
    if (m_povWrite == nullptr)
        return;
    // An empty write skips the loop and completes at once with 0 bytes.
    while (m_ibOut < m_abyOut.size()) {
        const ssize_t cb = write(m_fd.Get(), m_abyOut.data() + m_ibOut, m_abyOut.size() - m_ibOut);
        if (cb > 0) {
            m_ibOut += static_cast<size_t>(cb);
        } else if (cb < 0 && errno == EAGAIN) {
            return;
        } else if (cb == 0 || errno != EINTR) {
            Gone(cb == 0 ? ERROR_DEVICE_NOT_CONNECTED : DeviceError(errno));
            return;
        }
    }
    CompleteOperation(m_povWrite, ERROR_SUCCESS, m_abyOut.size());
    m_povWrite = nullptr;
    m_abyOut.clear();
    m_ibOut = 0;
    // All bytes are with the driver but may still wait in its queue, so EV_TXEMPTY is watched from
    // now on.
    m_bWatchTxEmpty = true;
}

void CCommPort::CheckTxEmpty()
{
    int cbQueued = 0;
    // A failing TIOCOUTQ counts as an empty queue, so EV_TXEMPTY is raised once rather than
    // watched forever.
    if (m_bWatchTxEmpty && (ioctl(m_fd.Get(), TIOCOUTQ, &cbQueued) != 0 || cbQueued == 0)) {
        m_bWatchTxEmpty = false;
        m_dwRaised |= EV_TXEMPTY;
    }
}

void CCommPort::CompleteWaitIfRaised()
{
    // Only events in the mask complete the wait, and only those are cleared. With RXCHAR and
    // TXEMPTY raised and a mask of TXEMPTY, the waiter gets TXEMPTY and RXCHAR stays raised.
    const DWORD dwEvents = m_dwRaised & m_dwEvtMask;
    if (m_povWait == nullptr || dwEvents == 0)
        return;
    m_dwRaised &= ~dwEvents;
    *m_pdwWaitMask = dwEvents;
    CompleteOperation(m_povWait, ERROR_SUCCESS, 0);
    m_povWait = nullptr;
    m_pdwWaitMask = nullptr;
}

void CCommPort::Gone(DWORD dwError)
{
    // Nothing resets m_dwGone: Write and WaitEvent fail with it from now on, and Read fails with
    // it once the buffered input is used up.
    m_dwGone = dwError;
    m_bWatchTxEmpty = false;
    if (m_povWrite != nullptr)
        CompleteOperation(m_povWrite, dwError, m_ibOut);
    if (m_povWait != nullptr)
        CompleteOperation(m_povWait, dwError, 0);
    m_povWrite = nullptr;
    m_povWait = nullptr;
    m_pdwWaitMask = nullptr;
    m_abyOut.clear();
    m_ibOut = 0;
}

// Never waits: after taking whatever the device has at once, Read returns what is buffered,
// possibly 0 bytes. A given OVERLAPPED is completed before return, so Read never reports pending.
BOOL CCommPort::Read(void* pvBuffer, DWORD cbBuffer, DWORD* pcbRead, OVERLAPPED* pov)
{
    if (pcbRead == nullptr || (pvBuffer == nullptr && cbBuffer > 0))
        return Fail(ERROR_INVALID_PARAMETER);
    const std::lock_guard lock(m_mutex);
    *pcbRead = 0;
    // A full buffer took POLLIN out of the thread's poll. Reading makes room, so Wake lets input
    // resume.
    const bool bWasFull = m_abyIn.size() >= m_cbInMax;
    DrainInput();
    // Bytes received before the device went are still handed out; only an empty buffer reports the
    // error.
    if (m_abyIn.empty() && m_dwGone != 0)
        return Fail(m_dwGone);
    const size_t cb = std::min<size_t>(cbBuffer, m_abyIn.size());
    std::copy_n(m_abyIn.begin(), cb, static_cast<BYTE*>(pvBuffer));
    m_abyIn.erase(m_abyIn.begin(), m_abyIn.begin() + static_cast<std::ptrdiff_t>(cb));
    if (m_abyIn.empty())
        m_dwRaised &= ~EV_RECEIVED;   // everything that raised them has been read
    if (bWasFull)
        Wake();
    *pcbRead = static_cast<DWORD>(cb);
    if (pov != nullptr)
        CompleteOperation(pov, ERROR_SUCCESS, cb);
    return TRUE;
}

BOOL CCommPort::Write(const void* pvBuffer, DWORD cbBuffer, DWORD* pcbWritten, OVERLAPPED* pov)
{
    // An OVERLAPPED is required, and a second write while one is pending fails with ERROR_BUSY.
    if (pcbWritten == nullptr || pov == nullptr || (pvBuffer == nullptr && cbBuffer > 0))
        return Fail(ERROR_INVALID_PARAMETER);
    const std::lock_guard lock(m_mutex);
    *pcbWritten = 0;
    if (m_dwGone != 0)
        return Fail(m_dwGone);
    if (m_povWrite != nullptr)
        return Fail(ERROR_BUSY);
    const auto* pby = static_cast<const BYTE*>(pvBuffer);
    // The bytes are copied, so the caller's buffer need not outlive the call.
    m_abyOut.assign(pby, pby + cbBuffer);
    m_ibOut = 0;
    // New bytes mean the line is not empty, so a stale EV_TXEMPTY from the last write is dropped.
    m_dwRaised &= ~EV_TXEMPTY;
    m_bWatchTxEmpty = false;
    m_povWrite = pov;
    StartOperation(pov);
    PushOutput();
    Wake();   // to send the rest, or to watch the output queue
    // The thread sends the rest and completes pov later.
    if (m_povWrite != nullptr)
        return Fail(ERROR_IO_PENDING);
    // PushOutput found the device gone; Gone has already completed pov with the error.
    if (m_dwGone != 0)
        return Fail(m_dwGone);
    *pcbWritten = cbBuffer;
    // A wait already pending can complete here without the thread.
    CheckTxEmpty();
    CompleteWaitIfRaised();
    return TRUE;
}

BOOL CCommPort::WaitEvent(DWORD* pdwEvtMask, OVERLAPPED* pov)
{
    if (pdwEvtMask == nullptr || pov == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::lock_guard lock(m_mutex);
    if (m_dwGone != 0)
        return Fail(m_dwGone);
    // Only one wait at a time, and it needs a nonzero mask.
    if (m_povWait != nullptr || m_dwEvtMask == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    *pdwEvtMask = 0;
    m_povWait = pov;
    m_pdwWaitMask = pdwEvtMask;
    StartOperation(pov);
    CheckTxEmpty();
    CompleteWaitIfRaised();
    // An event already raised completes the wait at once. Otherwise the thread, SetMask or Gone
    // completes it later.
    return m_povWait == nullptr ? TRUE : Fail(ERROR_IO_PENDING);
}

BOOL CCommPort::SetMask(DWORD dwEvtMask)
{
    if ((dwEvtMask & ~EV_ALL) != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::lock_guard lock(m_mutex);
    m_dwEvtMask = dwEvtMask;
    // Changing the mask ends a pending wait successfully with an empty answer.
    if (m_povWait != nullptr) {
        *m_pdwWaitMask = 0;
        CompleteOperation(m_povWait, ERROR_SUCCESS, 0);
        m_povWait = nullptr;
        m_pdwWaitMask = nullptr;
    }
    return TRUE;
}

BOOL CCommPort::GetState(DCB* pdcb)
{
    if (pdcb == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::lock_guard lock(m_mutex);
    termios t{};
    if (tcgetattr(m_fd.Get(), &t) != 0)
        return Fail(DeviceError(errno));
    // Only the output speed is reported; a speed not in RATES gives BaudRate 0.
    const speed_t speed = cfgetospeed(&t);
    const auto* pRate =
        std::find_if(std::begin(RATES), std::end(RATES), [&](const SRate& r) { return r.speed == speed; });
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = pRate == std::end(RATES) ? 0 : pRate->dwRate;
    dcb.fBinary = TRUE;
    dcb.fParity = (t.c_iflag & INPCK) != 0 ? TRUE : FALSE;
    // The data bits come from where the CSIZE bits stand in BYTE_SIZES.
    dcb.ByteSize = static_cast<BYTE>(
        5 + (std::find(std::begin(BYTE_SIZES), std::end(BYTE_SIZES), t.c_cflag & CSIZE) - std::begin(BYTE_SIZES)));
    dcb.Parity = ParityOf(t.c_cflag);
    dcb.StopBits = (t.c_cflag & CSTOPB) != 0 ? TWOSTOPBITS : ONESTOPBIT;
    // The event character lives in the port, not the terminal.
    dcb.EvtChar = m_cEvtChar;
    *pdcb = dcb;
    return TRUE;
}

BOOL CCommPort::SetState(const DCB* pdcb)
{
    speed_t speed = B0;
    // A DCB that is refused changes nothing, neither the terminal nor the event character.
    if (pdcb == nullptr || !ValidDcb(*pdcb, speed))
        return Fail(ERROR_INVALID_PARAMETER);
    const std::lock_guard lock(m_mutex);
    termios t{};
    if (tcgetattr(m_fd.Get(), &t) != 0)
        return Fail(DeviceError(errno));
    ApplyDcb(*pdcb, speed, t);
    // After the bytes the device holds: a new rate must not garble the end of the last frame.
    if (tcsetattr(m_fd.Get(), TCSADRAIN, &t) != 0)
        return Fail(DeviceError(errno));
    // Stored only once the terminal has taken the settings.
    m_cEvtChar = pdcb->EvtChar;
    return TRUE;
}

BOOL CCommPort::Setup(DWORD dwInQueue, DWORD dwOutQueue)
{
    if (dwInQueue == 0 || dwOutQueue == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::lock_guard lock(m_mutex);
    // Takes effect on the thread's next turn. A smaller size drops no buffered bytes; input just
    // pauses until reads bring the buffer below it.
    m_cbInMax = dwInQueue;
    Wake();
    return TRUE;
}

BOOL CCommPort::Purge(DWORD dwFlags)
{
    // PURGE_RXABORT is accepted but has no effect, since a read never stays pending.
    if ((dwFlags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::lock_guard lock(m_mutex);
    // The aborted write reports the bytes the device had already taken.
    if ((dwFlags & PURGE_TXABORT) != 0 && m_povWrite != nullptr) {
        CompleteOperation(m_povWrite, ERROR_OPERATION_ABORTED, m_ibOut);
        m_povWrite = nullptr;
        m_abyOut.clear();
        m_ibOut = 0;
    }
    if ((dwFlags & PURGE_TXCLEAR) != 0 && tcflush(m_fd.Get(), TCOFLUSH) != 0)
        return Fail(DeviceError(errno));
    if ((dwFlags & PURGE_RXCLEAR) != 0) {
        m_abyIn.clear();
        m_dwRaised &= ~EV_RECEIVED;
        // A full buffer may have stopped input polling.
        Wake();
        if (tcflush(m_fd.Get(), TCIFLUSH) != 0)
            return Fail(DeviceError(errno));
    }
    return TRUE;
}

BOOL CCommPort::ClearError(DWORD* pdwErrors, COMSTAT* pStat)
{
    const std::lock_guard lock(m_mutex);
    DWORD dwErrors = 0;
    serial_icounter_struct icount{};
    // An error flag is raised when its driver count changed since the last call, and the baseline
    // then moves on. A driver without counts reports no errors, and the call still succeeds.
    if (ioctl(m_fd.Get(), TIOCGICOUNT, &icount) == 0) {
        const auto Raised = [](int iNow, int iBefore, DWORD dwFlag) { return iNow != iBefore ? dwFlag : 0; };
        dwErrors = Raised(icount.buf_overrun, m_icount.buf_overrun, CE_RXOVER) |
                   Raised(icount.overrun, m_icount.overrun, CE_OVERRUN) |
                   Raised(icount.parity, m_icount.parity, CE_RXPARITY) |
                   Raised(icount.frame, m_icount.frame, CE_FRAME) | Raised(icount.brk, m_icount.brk, CE_BREAK);
        m_icount = icount;
    }
    if (pdwErrors != nullptr)
        *pdwErrors = dwErrors;
    if (pStat != nullptr)
        *pStat = {static_cast<DWORD>(m_abyIn.size()), static_cast<DWORD>(m_abyOut.size() - m_ibOut)};
    return TRUE;
}

BOOL CCommPort::ClearBreak()
{
    const std::lock_guard lock(m_mutex);
    // Drivers without a break control (a pseudo-terminal) have no break to clear.
    if (ioctl(m_fd.Get(), TIOCCBRK) != 0 && errno != ENOTTY && errno != EINVAL)
        return Fail(DeviceError(errno));
    return TRUE;
}

} // namespace orv::platform

BOOL GetCommState(HANDLE hFile, DCB* pdcb) noexcept
{
    return WithPort(hFile, [&](CCommPort& port) { return port.GetState(pdcb); });
}

BOOL SetCommState(HANDLE hFile, const DCB* pdcb) noexcept
{
    return WithPort(hFile, [&](CCommPort& port) { return port.SetState(pdcb); });
}

BOOL SetCommTimeouts(HANDLE hFile, const COMMTIMEOUTS* pTimeouts) noexcept
{
    // Only the settings where reads return at once and writes have no timeout are accepted, which
    // is how Read and Write behave. Any other settings fail with ERROR_NOT_SUPPORTED and change
    // nothing.
    return WithPort(hFile, [&](CCommPort&) {
        if (pTimeouts == nullptr)
            return Fail(ERROR_INVALID_PARAMETER);
        const bool bAtOnce = pTimeouts->ReadIntervalTimeout == MAXDWORD && pTimeouts->ReadTotalTimeoutMultiplier == 0 &&
                             pTimeouts->ReadTotalTimeoutConstant == 0 && pTimeouts->WriteTotalTimeoutMultiplier == 0 &&
                             pTimeouts->WriteTotalTimeoutConstant == 0;
        return bAtOnce ? TRUE : Fail(ERROR_NOT_SUPPORTED);
    });
}

BOOL SetupComm(HANDLE hFile, DWORD dwInQueue, DWORD dwOutQueue) noexcept
{
    return WithPort(hFile, [&](CCommPort& port) { return port.Setup(dwInQueue, dwOutQueue); });
}

BOOL SetCommMask(HANDLE hFile, DWORD dwEvtMask) noexcept
{
    return WithPort(hFile, [&](CCommPort& port) { return port.SetMask(dwEvtMask); });
}

BOOL WaitCommEvent(HANDLE hFile, DWORD* pdwEvtMask, OVERLAPPED* pov) noexcept
{
    return WithPort(hFile, [&](CCommPort& port) { return port.WaitEvent(pdwEvtMask, pov); });
}

BOOL PurgeComm(HANDLE hFile, DWORD dwFlags) noexcept
{
    return WithPort(hFile, [&](CCommPort& port) { return port.Purge(dwFlags); });
}

BOOL ClearCommError(HANDLE hFile, DWORD* pdwErrors, COMSTAT* pStat) noexcept
{
    return WithPort(hFile, [&](CCommPort& port) { return port.ClearError(pdwErrors, pStat); });
}

BOOL ClearCommBreak(HANDLE hFile) noexcept
{
    return WithPort(hFile, [&](CCommPort& port) { return port.ClearBreak(); });
}

// The handle is not used: the OVERLAPPED alone carries the result.
BOOL GetOverlappedResult(HANDLE, OVERLAPPED* pov, DWORD* pcbTransferred, BOOL bWait) noexcept
{
    if (pov == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!HasOverlappedIoCompleted(pov)) {
        if (!bWait)
            return Fail(ERROR_IO_INCOMPLETE);
        // Waiting needs an event; without one the caller must poll with bWait FALSE.
        if (pov->hEvent == nullptr)
            return Fail(ERROR_INVALID_PARAMETER);
        // A failed wait keeps the last error WaitForSingleObject set.
        if (WaitForSingleObject(pov->hEvent, INFINITE) != WAIT_OBJECT_0)
            return FALSE;
        if (!HasOverlappedIoCompleted(pov))
            return Fail(ERROR_IO_INCOMPLETE);
    }
    // The count is given even when the operation failed, such as the bytes taken before an abort.
    if (pcbTransferred != nullptr)
        *pcbTransferred = static_cast<DWORD>(pov->InternalHigh);
    const auto dwError = static_cast<DWORD>(pov->Internal);
    return dwError == ERROR_SUCCESS ? TRUE : Fail(dwError);
}
