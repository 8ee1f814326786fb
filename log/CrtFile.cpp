/*
 * Wraps one file, named by a directory choice and a file name, for opening, a lock on byte 0,
 * reads and writes that start at offset 0, truncation and removal. Init must succeed before any
 * other call; every method then checks the initialized flag and the descriptor itself. Init first
 * runs a test, once per process and shared by all objects under ShareMutex(), that locking works
 * in the temporary folder. If that test fails once, every later Init in the process fails.
 * Failures go through Fail, which logs unless the object is quiet and always yields FALSE, so
 * `return Fail(...)` is the usual refusal.
 */
#include "log/CrtFile.h"

#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Time.h>

#include "common/LogClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Created in the temporary folder (directory flag 3) by the share test and removed again on each
// outcome.
constexpr const char* SHARE_TEST_FILE = "CCRTFILE.TMP";
constexpr DWORD RETRY_PAUSE_MS = 1;     // between attempts of the retry loops: no busy spin
constexpr size_t MESSAGE_SIZE = 780;    // a formatted failure text, terminator included

// Whether byte-range locking works in the temporary folder: tested once per process.
enum class EShare { NotTested, Disabled, Allowed };

// A function-local static is constructed on its first call, so the mutex exists whenever the share
// test runs.
std::recursive_mutex& ShareMutex()
{
    static std::recursive_mutex s_mutex;   // guards the two below
    return s_mutex;
}
EShare g_eShare = EShare::NotTested;       // ShareMutex()
bool g_bShareTestRunning = false;          // ShareMutex(): the test file's own Init passes

// Locks (F_WRLCK) or unlocks (F_UNLCK) byte 0 for this open file description; 0 or -1 and errno.
int LockByteZero(int fd, short sType)
{
    // F_OFD_SETLK does not wait: it fails at once with EAGAIN or EACCES when the byte is held. The
    // lock belongs to the open file description, so two descriptors in this process also conflict
    // with each other.
    struct flock fl{};
    fl.l_type = sType;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &fl);
}

// The lock is held by another: worth waiting for. Any other error will not go away.
bool IsLockConflict(int iErrno)
{
    return iErrno == EAGAIN || iErrno == EACCES;
}

bool HasTimedOut(ULONGLONG ullStart, DWORD dwTimeoutSeconds)
{
    // Elapsed milliseconds are compared with the timeout in seconds times 1000. With a timeout of
    // 5, it becomes true after more than 5000 ms.
    return GetTickCount64() - ullStart > ULONGLONG{dwTimeoutSeconds} * 1000;
}

} // namespace

CCrtFile::CCrtFile(BOOL in_bQuiet) noexcept : m_dwQuiet(in_bQuiet ? 1 : 0) {}

CCrtFile::~CCrtFile()
{
    // Only an initialized object can hold an open descriptor; Close on a closed one answers FALSE
    // without logging.
    if (m_dwInitialized)
        Close();
}

BOOL CCrtFile::Fail(EReport eLevel, const char* pszFormat, ...) const noexcept
{
    if (m_dwQuiet)
        return FALSE;
    char szMessage[MESSAGE_SIZE];
    va_list args;
    va_start(args, pszFormat);
    // The text is cut to MESSAGE_SIZE - 1 characters. It is passed on through "%s", so a '%'
    // inside it is not read as a format again.
    std::vsnprintf(szMessage, sizeof szMessage, pszFormat, args);
    va_end(args);
    switch (eLevel) {
    case EReport::ErrorApi: LogErrorApi("%s", szMessage); break;
    case EReport::ErrorDev: LogErrorDev("%s", szMessage); break;
    case EReport::StatusDebug: LogStatusDebug("%s", szMessage); break;
    case EReport::StatusDev: LogStatusDev("%s", szMessage); break;
    case EReport::WarningDev: LogWarningDev("%s", szMessage); break;
    }
    return FALSE;
}

BOOL CCrtFile::Init(const char* in_pszFileName, BYTE in_ucDirFlag, const char* in_pszDir) noexcept
{
    if (in_pszFileName == nullptr || *in_pszFileName == '\0')
        return Fail(EReport::ErrorDev, "CCrtFile::GetPathAndFile - Invalid in_pszFileName");
    if (in_ucDirFlag == 1 && (in_pszDir == nullptr || *in_pszDir == '\0'))
        return Fail(EReport::ErrorDev, "CCrtFile::GetPathAndFile - Invalid in_pszDir");
    // Both arguments are checked before this, so a refused Init leaves the earlier path and open
    // file alone. A valid new Init closes the old file first.
    if (m_dwInitialized)
        Close();
    if (!EvalShareAllowed())
        return FALSE;
    char szDir[MAX_PATH];
    if (!GetDir(in_ucDirFlag, in_pszDir, szDir))
        return FALSE;
    const size_t cchDir = std::strlen(szDir);
    const size_t cchName = std::strlen(in_pszFileName);
    // The combined path must leave room for the terminator: at most MAX_PATH - 1 characters.
    if (cchDir + cchName >= MAX_PATH)
        return Fail(EReport::ErrorDev, "CCrtFile::Init - Exceeded szPathAndFile String Limit");
    std::memcpy(m_szPathAndFile, szDir, cchDir);
    std::memcpy(m_szPathAndFile + cchDir, in_pszFileName, cchName + 1);
    // The stored length excludes the terminator; GetPathAndFile relies on that.
    m_dwPathAndFile = static_cast<DWORD>(cchDir + cchName);
    m_dwInitialized = 1;
    return TRUE;
}

// The flag chooses the directory: 0 none, 1 the caller's, 2 Windows, 3 temporary, 4 system, 5
// current. Any other value is refused. The result ends in '/'.
BOOL CCrtFile::GetDir(BYTE in_ucDirFlag, const char* in_pszDir, char (&out_szDir)[MAX_PATH]) const noexcept
{
    out_szDir[0] = '\0';
    DWORD cch = 0;
    switch (in_ucDirFlag) {
    case 0:
        // An empty directory: the path becomes the bare file name.
        return TRUE;
    case 1:
        // The length is checked before strcpy, so a longer text never reaches the buffer.
        if (strnlen(in_pszDir, MAX_PATH) >= MAX_PATH)
            return Fail(EReport::ErrorDev, "CCrtFile::GetDir - Invalid in_pszDir");
        std::strcpy(out_szDir, in_pszDir);
        break;
    case 2:
        cch = GetWindowsDirectory(out_szDir, MAX_PATH);
        // A count of MAX_PATH or more means the directory did not fit the buffer.
        if (cch == 0 || cch >= MAX_PATH)
            return Fail(EReport::ErrorApi, "CCrtFile::GetDir - GetWindowsDirectory Failed = %lu",
                        static_cast<unsigned long>(GetLastError()));
        break;
    case 3:
        cch = GetTempPath(MAX_PATH, out_szDir);
        if (cch == 0 || cch >= MAX_PATH)
            return Fail(EReport::ErrorApi, "CCrtFile::GetDir - GetTempPath Failed = %lu",
                        static_cast<unsigned long>(GetLastError()));
        break;
    case 4:
        cch = GetSystemDirectory(out_szDir, MAX_PATH);
        if (cch == 0 || cch >= MAX_PATH)
            return Fail(EReport::ErrorApi, "CCrtFile::GetDir - GetSystemDirectory Failed = %lu",
                        static_cast<unsigned long>(GetLastError()));
        break;
    case 5:
        cch = GetCurrentDirectory(MAX_PATH, out_szDir);
        if (cch == 0 || cch >= MAX_PATH)
            return Fail(EReport::ErrorApi, "CCrtFile::GetDir - GetCurrentDirectory Failed = %lu",
                        static_cast<unsigned long>(GetLastError()));
        break;
    default:
        return Fail(EReport::ErrorDev, "CCrtFile::GetDir - Invalid in_ucDirFlag = %u",
                    static_cast<unsigned>(in_ucDirFlag));
    }
    const size_t cchDir = std::strlen(out_szDir);
    // Each case that gets here has a non-empty directory, so cchDir - 1 is a valid index. Example:
    // "/tmp" becomes "/tmp/".
    if (out_szDir[cchDir - 1] != '/') {
        if (cchDir >= MAX_PATH - 1)
            return Fail(EReport::ErrorDev, "CCrtFile::GetDir - Exceeded szPathAndFileAndFile String Limit");
        out_szDir[cchDir] = '/';
        out_szDir[cchDir + 1] = '\0';
    }
    return TRUE;
}

BOOL CCrtFile::EvalShareAllowed() const noexcept
{
    // The mutex is recursive because RunShareTest's own Init comes back here on the same thread.
    // Other threads wait here until the result is cached.
    const std::lock_guard lock(ShareMutex());
    // That nested Init is let through; without this it would start the test again inside itself.
    if (g_bShareTestRunning)
        return TRUE;
    if (g_eShare != EShare::NotTested)
        return g_eShare == EShare::Allowed;
    g_bShareTestRunning = true;
    g_eShare = RunShareTest() ? EShare::Allowed : EShare::Disabled;
    g_bShareTestRunning = false;   // on every outcome, so a failed test is not passed later
    return g_eShare == EShare::Allowed;
}

BOOL CCrtFile::RunShareTest() const noexcept
{
    // The test object is quiet, so only this object's own reports are logged. It shares this
    // object's timeout.
    CCrtFile fileTest(TRUE);
    fileTest.SetTimeout(m_dwTimeout);
    if (!fileTest.Init(SHARE_TEST_FILE, 3, nullptr))
        return Fail(EReport::StatusDev, "CCrtFile::EvalShareAllowed - File Sharing Disabled");
    if (!fileTest.OpenBinary()) {
        fileTest.Remove();
        return Fail(EReport::StatusDev, "CCrtFile::EvalShareAllowed - File Sharing Disabled");
    }
    const ULONGLONG ullStart = GetTickCount64();
    bool bReported = false;
    int iErrno = 0;
    while (!fileTest.TryLock(FALSE, iErrno)) {
        if (!bReported) {
            Fail(EReport::ErrorApi, "CCrtFile::EvalShareAllowed - LockOrReturn Failed");
            bReported = true;
        }
        // Another holder may let go; locking that does not work here will not start to.
        const bool bConflict = IsLockConflict(iErrno);
        const bool bTimedOut = bConflict && HasTimedOut(ullStart, m_dwTimeout);
        if (bTimedOut)
            Fail(EReport::ErrorDev, "CCrtFile::EvalShareAllowed - Timed Out, Aborted");
        if (!bConflict || bTimedOut) {
            fileTest.Remove();
            return Fail(EReport::StatusDev, "CCrtFile::EvalShareAllowed - File Sharing Disabled");
        }
        Sleep(RETRY_PAUSE_MS);
    }
    fileTest.Remove();   // unlocks and closes first
    return TRUE;
}

BOOL CCrtFile::Open(BOOL in_bCreateFirst, int in_iFlags) noexcept
{
    if (!m_dwInitialized)
        return Fail(EReport::ErrorDev, "CCrtFile::Open - Not Initialized");
    // An object that is already open is refused, with a debug report, rather than opened twice.
    if (!IsClosed(TRUE))
        return FALSE;
    // Never through a symbolic link, and never inherited by a program started meanwhile: an
    // inherited descriptor would keep the lock of its open file description.
    const int iFlags = in_iFlags | O_NOFOLLOW | O_CLOEXEC;
    int fd = -1;
    if (in_bCreateFirst) {
        // The file is there nearly always (a log is opened for every line): one open then. Only
        // a missing file is created exclusively, so that the created flag tells who made it.
        fd = ::open(m_szPathAndFile, iFlags & ~O_CREAT);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(m_szPathAndFile, iFlags | O_CREAT | O_EXCL, 0600);
            if (fd >= 0)
                m_dwCreated = 1;
            else if (errno != EEXIST)
                return Fail(EReport::ErrorApi, "CCrtFile::Open - _sopen Failed = %i", errno);
        } else if (fd < 0) {
            return Fail(EReport::ErrorApi, "CCrtFile::Open - _sopen Failed = %i", errno);
        }
    }
    // Reached when not creating first, or after losing that race.
    if (fd < 0)
        fd = ::open(m_szPathAndFile, iFlags, 0600);
    if (fd < 0)
        return Fail(EReport::ErrorApi, "CCrtFile::Open - _sopen Failed = %i", errno);
    m_fd = fd;
    return TRUE;
}

BOOL CCrtFile::OpenBinary() noexcept
{
    // The text and binary opens use the same flags, since POSIX has no text mode.
    return Open(TRUE, O_RDWR | O_CREAT);
}

BOOL CCrtFile::OpenBinaryTrunc() noexcept
{
    return Open(TRUE, O_RDWR | O_CREAT | O_TRUNC);
}

BOOL CCrtFile::OpenText() noexcept
{
    return Open(TRUE, O_RDWR | O_CREAT);
}

BOOL CCrtFile::OpenTextTrunc() noexcept
{
    return Open(TRUE, O_RDWR | O_CREAT | O_TRUNC);
}

BOOL CCrtFile::IsOpened(BOOL in_bReport) const noexcept
{
    if (m_fd >= 0)
        return TRUE;
    return in_bReport ? Fail(EReport::WarningDev, "CCrtFile::IsOpened - Not Open") : FALSE;
}

BOOL CCrtFile::IsClosed(BOOL in_bReport) const noexcept
{
    if (m_fd < 0)
        return TRUE;
    return in_bReport ? Fail(EReport::StatusDebug, "CCrtFile::IsClosed - Not Closed") : FALSE;
}

BOOL CCrtFile::TryLock(BOOL in_bReport, int& out_iErrno) noexcept
{
    // out_iErrno stays 0 for refusals by state, which are logged even with in_bReport FALSE. It
    // holds errno only when the lock call itself fails.
    out_iErrno = 0;
    if (!m_dwInitialized)
        return Fail(EReport::ErrorDev, "CCrtFile::Lock - Not Initialized");
    if (m_fd < 0)
        return Fail(EReport::WarningDev, "CCrtFile::Lock - File Not Open");
    if (m_dwLocked)
        return Fail(EReport::ErrorDev, "CCrtFile::Lock - Already Locked");
    if (LockByteZero(m_fd, F_WRLCK) != 0) {
        out_iErrno = errno;
        return in_bReport ? Fail(EReport::ErrorApi, "CCrtFile::Lock - _locking Failed = %i", out_iErrno) : FALSE;
    }
    m_dwLocked = 1;
    return TRUE;
}

BOOL CCrtFile::Lock(BOOL in_bReport) noexcept
{
    int iErrno = 0;
    return TryLock(in_bReport, iErrno);
}

BOOL CCrtFile::LockOrReturn(BOOL in_bReport) noexcept
{
    // A single attempt: a held lock fails at once.
    return Lock(in_bReport);
}

BOOL CCrtFile::LockOrRetry(BOOL in_bReport) noexcept
{
    const ULONGLONG ullStart = GetTickCount64();
    bool bWarned = false;
    int iErrno = 0;
    while (!TryLock(FALSE, iErrno)) {
        // An errno of 0 (a refusal by state) is no conflict either, so the loop ends there. That
        // refusal has already been logged, hence the errno check below.
        if (!IsLockConflict(iErrno)) {
            if (in_bReport && iErrno != 0)
                Fail(EReport::ErrorApi, "CCrtFile::Lock - _locking Failed = %i", iErrno);
            return FALSE;
        }
        // The warning is given once after the timeout, but the loop keeps trying. It returns only
        // on success or on an error other than a conflict.
        if (!bWarned && HasTimedOut(ullStart, m_dwTimeout)) {
            Fail(EReport::WarningDev, "CCrtFile::LockOrRetry - Failure Warning");
            bWarned = true;
        }
        Sleep(RETRY_PAUSE_MS);
    }
    return TRUE;
}

BOOL CCrtFile::Unlock(BOOL in_bReport) noexcept
{
    if (!m_dwInitialized)
        return Fail(EReport::ErrorDev, "CCrtFile::Unlock - Not Initialized");
    if (m_fd < 0)
        return Fail(EReport::WarningDev, "CCrtFile::Unlock - File Not Open");
    // Not locked: FALSE, without logging.
    if (!m_dwLocked)
        return FALSE;
    if (LockByteZero(m_fd, F_UNLCK) != 0)
        return in_bReport ? Fail(EReport::ErrorApi, "CCrtFile::Unlock - _locking Failed = %i", errno) : FALSE;
    m_dwLocked = 0;
    return TRUE;
}

BOOL CCrtFile::Read(UINT in_uCount, void* out_pBuffer, LONG* out_plCount) noexcept
{
    if (out_pBuffer == nullptr)
        return Fail(EReport::ErrorDev, "CCrtFile::Read - Invalid out_pBuffer");
    if (out_plCount == nullptr)
        return Fail(EReport::ErrorDev, "CCrtFile::Read - Invalid out_plCount");
    if (!m_dwInitialized)
        return Fail(EReport::ErrorDev, "CCrtFile::Read - Not Initialized");
    if (m_fd < 0)
        return Fail(EReport::WarningDev, "CCrtFile::Read - File Not Open");
    ssize_t cb = 0;
    // Retried only when interrupted by a signal. A single read may return fewer bytes than asked.
    do {
        cb = ::read(m_fd, out_pBuffer, in_uCount);
    } while (cb < 0 && errno == EINTR);
    if (cb < 0)
        return Fail(EReport::ErrorApi, "CCrtFile::Read - _read Failed = %i", errno);
    *out_plCount = static_cast<LONG>(cb);
    if (cb == 0)
        return Fail(EReport::ErrorApi, "CCrtFile::Read - _read Failed At EOF");
    return TRUE;
}

BOOL CCrtFile::Write(const void* in_pcsBuffer, UINT in_uCount) noexcept
{
    if (in_pcsBuffer == nullptr)
        return Fail(EReport::ErrorDev, "CCrtFile::Write - Invalid in_pcsBuffer");
    if (!m_dwInitialized)
        return Fail(EReport::ErrorDev, "CCrtFile::Write - Not Initialized");
    if (m_fd < 0)
        return Fail(EReport::WarningDev, "CCrtFile::Write - File Not Open");
    const char* pc = static_cast<const char*>(in_pcsBuffer);
    size_t cbLeft = in_uCount;
    // Partial writes are continued until every byte is written. A write of 0 bytes is reported as
    // EIO, so the loop cannot spin on it.
    while (cbLeft > 0) {
        const ssize_t cb = ::write(m_fd, pc, cbLeft);
        if (cb < 0 && errno == EINTR)
            continue;
        if (cb <= 0)
            return Fail(EReport::ErrorApi, "CCrtFile::Write - _write Failed = %i", cb < 0 ? errno : EIO);
        pc += cb;
        cbLeft -= static_cast<size_t>(cb);
    }
    return TRUE;
}

BOOL CCrtFile::LockByFlag(BYTE in_ucLockFlag) noexcept
{
    // 0 means no lock, 1 a single attempt, 2 retry until locked; the callers have already refused
    // values above 2.
    switch (in_ucLockFlag) {
    case 1: return LockOrReturn(TRUE);
    case 2: return LockOrRetry(TRUE);
    default: return TRUE;
    }
}

BOOL CCrtFile::Read(BYTE in_ucLockFlag, BYTE in_ucUnlockFlag, UINT in_uCount, void* out_pBuffer,
                    LONG* out_plCount) noexcept
{
    // Both flags are checked before anything is done, so a bad one changes nothing.
    if (in_ucLockFlag > 2)
        return Fail(EReport::ErrorDev, "CCrtFile::Read - Invalid in_ucLockFlag = %u",
                    static_cast<unsigned>(in_ucLockFlag));
    if (in_ucUnlockFlag > 1)
        return Fail(EReport::ErrorDev, "CCrtFile::Read - Invalid in_ucUnlockFlag = %u",
                    static_cast<unsigned>(in_ucUnlockFlag));
    if (!LockByFlag(in_ucLockFlag))
        return FALSE;
    LONGLONG llOffset = 0;
    // The read always starts at offset 0, whatever the current position.
    BOOL bDone = Seek(0, SEEK_SET, &llOffset) && Read(in_uCount, out_pBuffer, out_plCount);
    // The unlock is attempted even when the seek or read failed, but only if a lock is held.
    // Unlock flag 0 leaves the lock for the caller.
    if (in_ucUnlockFlag == 1 && m_dwLocked && !Unlock(TRUE))
        bDone = FALSE;
    return bDone;
}

BOOL CCrtFile::Write(BYTE in_ucLockFlag, BYTE in_ucUnlockFlag, const void* in_pcsBuffer, UINT in_uCount) noexcept
{
    if (in_ucLockFlag > 2)
        return Fail(EReport::ErrorDev, "CCrtFile::Write - Invalid in_ucLockFlag = %u",
                    static_cast<unsigned>(in_ucLockFlag));
    if (in_ucUnlockFlag > 1)
        return Fail(EReport::ErrorDev, "CCrtFile::Write - Invalid in_ucUnlockFlag = %u",
                    static_cast<unsigned>(in_ucUnlockFlag));
    if (!LockByFlag(in_ucLockFlag))
        return FALSE;
    LONGLONG llOffset = 0;
    BOOL bDone = Seek(0, SEEK_SET, &llOffset) && Write(in_pcsBuffer, in_uCount);
    if (in_ucUnlockFlag == 1 && m_dwLocked && !Unlock(TRUE))
        bDone = FALSE;
    return bDone;
}

// Origin is SEEK_SET, SEEK_CUR or SEEK_END, as lseek takes them; the new position is answered.
BOOL CCrtFile::Seek(LONGLONG in_llOffset, int in_iOrigin, LONGLONG* out_plOffset) noexcept
{
    if (out_plOffset == nullptr)
        return Fail(EReport::ErrorDev, "CCrtFile::Seek - Invalid out_plOffset");
    if (!m_dwInitialized)
        return Fail(EReport::ErrorDev, "CCrtFile::Seek - Not Initialized");
    if (m_fd < 0)
        return Fail(EReport::WarningDev, "CCrtFile::Seek - File Not Open");
    const off_t off = ::lseek(m_fd, in_llOffset, in_iOrigin);
    if (off < 0)
        return Fail(EReport::ErrorApi, "CCrtFile::Seek - _lseek Failed = %i", errno);
    *out_plOffset = off;
    return TRUE;
}

BOOL CCrtFile::Chsize(LONGLONG in_llSize) noexcept
{
    if (!m_dwInitialized)
        return Fail(EReport::ErrorDev, "CCrtFile::Chsize - Not Initialized");
    if (!IsOpened(TRUE))
        return FALSE;
    // ftruncate may grow the file, filling with zeros, or shrink it; the file position is not
    // moved.
    if (::ftruncate(m_fd, in_llSize) != 0)
        return Fail(EReport::ErrorApi, "CCrtFile::Chsize - _chsize Failed = %i", errno);
    return TRUE;
}

BOOL CCrtFile::Close() noexcept
{
    if (!m_dwInitialized)
        return Fail(EReport::ErrorDev, "CCrtFile::Close - Not Initialized");
    if (m_fd < 0)
        return FALSE;
    // The unlock comes before close; its failure is not reported.
    Unlock(FALSE);
    const int iResult = ::close(m_fd);
    const int iErrno = errno;
    m_fd = -1;           // also after a failure: the descriptor is gone either way
    m_dwLocked = 0;
    if (iResult != 0)
        return Fail(EReport::ErrorApi, "CCrtFile::Close - _close Failed = %i", iErrno);
    return TRUE;
}

BOOL CCrtFile::Remove() noexcept
{
    if (!m_dwInitialized)
        return Fail(EReport::ErrorDev, "CCrtFile::Remove - Not Initialized");
    // Closing first releases the lock and the descriptor before the unlink.
    if (m_fd >= 0)
        Close();
    const ULONGLONG ullStart = GetTickCount64();
    bool bReported = false;
    while (::unlink(m_szPathAndFile) != 0) {
        const int iErrno = errno;
        // A file that is already gone counts as removed.
        if (iErrno == ENOENT)
            break;
        if (!bReported) {
            Fail(EReport::ErrorApi, "CCrtFile::Remove - remove Failed = %i", iErrno);
            bReported = true;
        }
        // Other errors are retried until the timeout and logged only once.
        if (HasTimedOut(ullStart, m_dwTimeout))
            return Fail(EReport::ErrorDev, "CCrtFile::Remove - Timed Out, Aborted");
        Sleep(RETRY_PAUSE_MS);
    }
    return TRUE;
}

char* CCrtFile::GetPathAndFile(char* out_pPathAndFile, UINT* inout_puPathAndFile) const noexcept
{
    if (inout_puPathAndFile == nullptr) {
        Fail(EReport::ErrorDev, "CCrtFile::GetPathAndFile - Invalid inout_puPathAndFile");
        return nullptr;
    }
    // Size query: a count of 0 gets the path length without the terminator. Example: "/tmp/a.log"
    // answers 10, and a second call with 11 copies the 11 bytes and answers 10 again.
    if (*inout_puPathAndFile == 0) {
        *inout_puPathAndFile = m_dwPathAndFile;
        return nullptr;
    }
    // The buffer must be larger than the length to hold the terminator; a count of 10 for that
    // path is refused and reset to 0.
    if (*inout_puPathAndFile <= m_dwPathAndFile) {
        *inout_puPathAndFile = 0;
        Fail(EReport::ErrorDev, "CCrtFile::GetPathAndFile - Invalid *inout_puPathAndFile");
        return nullptr;
    }
    if (out_pPathAndFile == nullptr) {
        *inout_puPathAndFile = 0;
        Fail(EReport::ErrorDev, "CCrtFile::GetPathAndFile - Invalid out_pPathAndFile");
        return nullptr;
    }
    std::memcpy(out_pPathAndFile, m_szPathAndFile, m_dwPathAndFile + 1);
    *inout_puPathAndFile = m_dwPathAndFile;
    return out_pPathAndFile;
}
