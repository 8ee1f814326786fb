// CCrtFile: one file, named by a folder choice and a file name, opened and closed around each use
// and locked on its first byte so that several processes can share it.
//
// The lock is an open-file-description lock: it also excludes a second descriptor of the same
// process (another CCrtFile, or another copy of the logging library linked into one program).
// Files are created 0600 and opened without following symbolic links. Before the first file of
// the process is set up, the object checks once that byte-range locking works in the temporary
// folder; if it does not, no file can be set up in this process.
//
// States: constructed -> initialised (Init; may be repeated, each time closing first) -> open
// (Open) <-> locked (Lock/Unlock) -> closed (Close) -> destroyed (closes when initialised).
//
// Every operation returns TRUE or FALSE and never raises. An object that is not quiet reports its
// failures through the module's log glue; the logging library uses quiet objects only, so a
// failure inside its file can never recurse into its message path. The object has no lock of its
// own: its user serialises the calls (the logging library under its critical section).
#pragma once

#include <orv/platform/Format.h>
#include <orv/platform/Types.h>

class CCrtFile {
public:
    explicit CCrtFile(BOOL in_bQuiet) noexcept;
    ~CCrtFile();
    CCrtFile(const CCrtFile&) = delete;
    CCrtFile& operator=(const CCrtFile&) = delete;

    // Sets the path: in_ucDirFlag 0 the name as it stands, 1 in_pszDir, 2 and 4 the folder of the
    // deliverables, 3 the private temporary folder, 5 the current folder. At most 259 characters.
    BOOL Init(const char* in_pszFileName, BYTE in_ucDirFlag, const char* in_pszDir) noexcept;

    // Opens with the open(2) flags given (O_RDWR, O_TRUNC ...); in_bCreateFirst first tries to
    // create the file, which sets the created flag. Text and binary mode are the same on Linux:
    // a newline is stored as it is.
    BOOL Open(BOOL in_bCreateFirst, int in_iFlags) noexcept;
    BOOL OpenBinary() noexcept;
    BOOL OpenBinaryTrunc() noexcept;
    BOOL OpenText() noexcept;
    BOOL OpenTextTrunc() noexcept;
    BOOL IsOpened(BOOL in_bReport) const noexcept;
    BOOL IsClosed(BOOL in_bReport) const noexcept;

    // Lock tries once. LockOrRetry retries while another holder has the lock (warning once after
    // the timeout) and fails on any other error.
    BOOL Lock(BOOL in_bReport) noexcept;
    BOOL LockOrReturn(BOOL in_bReport) noexcept;
    BOOL LockOrRetry(BOOL in_bReport) noexcept;
    BOOL Unlock(BOOL in_bReport) noexcept;

    // At the current position. Reading nothing (end of file) fails with a count of 0.
    BOOL Read(UINT in_uCount, void* out_pBuffer, LONG* out_plCount) noexcept;
    BOOL Write(const void* in_pcsBuffer, UINT in_uCount) noexcept;
    // At offset 0, under a lock: lock flag 0 none, 1 LockOrReturn, 2 LockOrRetry; unlock flag 0
    // keeps the lock, 1 releases it.
    BOOL Read(BYTE in_ucLockFlag, BYTE in_ucUnlockFlag, UINT in_uCount, void* out_pBuffer,
              LONG* out_plCount) noexcept;
    BOOL Write(BYTE in_ucLockFlag, BYTE in_ucUnlockFlag, const void* in_pcsBuffer, UINT in_uCount) noexcept;

    // Offsets in 64 bits: a log past 2 GiB is still appended to and trimmed.
    BOOL Seek(LONGLONG in_llOffset, int in_iOrigin, LONGLONG* out_plOffset) noexcept;
    BOOL Chsize(LONGLONG in_llSize) noexcept;
    BOOL Close() noexcept;
    // Closes and deletes the file; a missing file counts as deleted. Retries for the timeout.
    BOOL Remove() noexcept;

    // Size protocol: *inout 0 receives the path length and NULL is returned; a size not larger
    // than the length is set to 0 and refused; else the path is copied and the size set to it.
    char* GetPathAndFile(char* out_pPathAndFile, UINT* inout_puPathAndFile) const noexcept;

    DWORD GetCreatedFlag() const noexcept { return m_dwCreated; }
    DWORD GetInitFlag() const noexcept { return m_dwInitialized; }
    DWORD GetLockedFlag() const noexcept { return m_dwLocked; }
    DWORD GetTimeout() const noexcept { return m_dwTimeout; }
    void SetTimeout(DWORD in_dwTimeout) noexcept { m_dwTimeout = in_dwTimeout; }

private:
    enum class EReport { ErrorApi, ErrorDev, StatusDebug, StatusDev, WarningDev };

    // Reports the text at its level unless the object is quiet; always FALSE.
    BOOL Fail(EReport eLevel, const char* pszFormat, ...) const noexcept ORV_PRINTF(3, 4);

    BOOL GetDir(BYTE in_ucDirFlag, const char* in_pszDir, char (&out_szDir)[MAX_PATH]) const noexcept;
    BOOL EvalShareAllowed() const noexcept;
    BOOL RunShareTest() const noexcept;
    // Lock; out_iErrno tells why it failed (0 for a failed check).
    BOOL TryLock(BOOL in_bReport, int& out_iErrno) noexcept;
    // Lock flag 0 takes no lock, 1 LockOrReturn, 2 LockOrRetry.
    BOOL LockByFlag(BYTE in_ucLockFlag) noexcept;

    DWORD m_dwCreated = 0;                 // 1 once an open created the file
    DWORD m_dwQuiet;                       // 1: reports nothing
    DWORD m_dwInitialized = 0;             // 1 once Init succeeded
    DWORD m_dwLocked = 0;                  // 1 while this object holds the lock on byte 0
    int m_fd = -1;                         // -1 while closed
    DWORD m_dwTimeout = 10;                // seconds that Remove and the sharing test retry
    DWORD m_dwPathAndFile = 0;             // length of m_szPathAndFile
    char m_szPathAndFile[MAX_PATH] = {};   // folder and file name
};
