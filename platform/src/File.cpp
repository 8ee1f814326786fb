#include <orv/platform/File.h>

#include <orv/platform/LastError.h>
#include <orv/platform/UniqueFd.h>

#include "CommPort.h"
#include "KernelObject.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

using namespace orv::platform;

namespace {

class CFile final : public CKernelObject {
public:
    explicit CFile(CUniqueFd fd) : m_fd(std::move(fd)) {}
    int Fd() const { return m_fd.Get(); }

private:
    CUniqueFd m_fd;
};

int OpenFlags(DWORD dwDesiredAccess, DWORD dwCreationDisposition)
{
    const bool bRead = (dwDesiredAccess & GENERIC_READ) != 0;
    const bool bWrite = (dwDesiredAccess & GENERIC_WRITE) != 0;
    int iFlags = O_CLOEXEC | (bRead && bWrite ? O_RDWR : bWrite ? O_WRONLY : O_RDONLY);
    switch (dwCreationDisposition) {
    case CREATE_NEW: return iFlags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS: return iFlags | O_CREAT | O_TRUNC;
    case OPEN_EXISTING: return iFlags;
    case OPEN_ALWAYS: return iFlags | O_CREAT;
    case TRUNCATE_EXISTING: return iFlags | O_TRUNC;
    default: return -1;
    }
}

// The descriptor behind a file handle, or -1 with ERROR_INVALID_HANDLE.
int FileFd(HANDLE hFile)
{
    const std::shared_ptr<CFile> pFile = HandleLookupAs<CFile>(hFile);
    if (!pFile) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return pFile->Fd();
}

// Gives the file a new name only where nothing has it: renameat2 with RENAME_NOREPLACE, or, on a
// file system without it, a hard link and then the removal of the old name. 0 or the errno.
int RenameNoReplace(const char* pszFrom, const char* pszTo)
{
    if (renameat2(AT_FDCWD, pszFrom, AT_FDCWD, pszTo, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (link(pszFrom, pszTo) != 0)
        return errno;
    if (unlink(pszFrom) != 0) {
        const int iError = errno;
        unlink(pszTo);
        return iError;
    }
    return 0;
}

std::atomic<OrvFlushFunction> g_pfnFlush{&fsync};

// 0 or the errno.
int Flush(int fd)
{
    return g_pfnFlush.load()(fd) == 0 ? 0 : errno;
}

// Flushes the file or folder at the path; a special file is opened without waiting for a peer.
// 0 or the errno.
int FlushPath(const std::string& strPath)
{
    const CUniqueFd fd(open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    return fd ? Flush(fd.Get()) : errno;
}

std::string FolderOf(const char* pszPath)
{
    const std::string strFolder = std::filesystem::path(pszPath).parent_path().string();
    return strFolder.empty() ? std::string(".") : strFolder;
}

// Whether a process other than this one has the file open: one of its descriptors in /proc, which
// shows those of the user's own processes, leads to the same file.
bool IsOpenElsewhere(const struct stat& stFile)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> pProc(opendir("/proc"), &closedir);
    if (!pProc)
        return false;
    const std::string strSelf = std::to_string(getpid());
    while (const dirent* pProcess = readdir(pProc.get())) {
        const std::string strPid = pProcess->d_name;
        if (strPid == strSelf || strPid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string strFds = "/proc/" + strPid + "/fd/";
        const std::unique_ptr<DIR, int (*)(DIR*)> pFds(opendir(strFds.c_str()), &closedir);
        if (!pFds)
            continue;   // another user's process, or one that has ended
        while (const dirent* pFd = readdir(pFds.get())) {
            struct stat st{};
            if (stat((strFds + pFd->d_name).c_str(), &st) == 0 && st.st_dev == stFile.st_dev &&
                st.st_ino == stFile.st_ino)
                return true;
        }
    }
    return false;
}

// 0 or the errno.
int CopyAll(int fdFrom, int fdTo)
{
    char abyBuffer[65536];
    for (;;) {
        const ssize_t cbRead = read(fdFrom, abyBuffer, sizeof abyBuffer);
        if (cbRead < 0 && errno == EINTR)
            continue;
        if (cbRead <= 0)
            return cbRead == 0 ? 0 : errno;
        for (ssize_t cbDone = 0; cbDone < cbRead;) {
            const ssize_t cbWritten = write(fdTo, abyBuffer + cbDone, static_cast<size_t>(cbRead - cbDone));
            if (cbWritten < 0 && errno == EINTR)
                continue;
            if (cbWritten < 0)
                return errno;
            cbDone += cbWritten;
        }
    }
}

enum class EFlush { No, Yes };

// Moves a regular file to another file system: a copy under a hidden name beside the new one,
// which takes the new name once complete (and flushed, when asked), then the original goes. 0 or
// the errno.
int MoveAcross(const char* pszFrom, const char* pszTo, EFlush eFlush)
{
    const CUniqueFd fdFrom(open(pszFrom, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st{};
    if (!fdFrom)
        return errno == ELOOP ? EXDEV : errno;   // a symbolic link does not cross
    if (fstat(fdFrom.Get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EXDEV;
    std::string strCopy = FolderOf(pszTo) + "/.orv-move-XXXXXX";
    CUniqueFd fdTo(mkostemp(strCopy.data(), O_CLOEXEC));
    if (!fdTo)
        return errno;
    int iError = CopyAll(fdFrom.Get(), fdTo.Get());
    if (iError == 0 && fchmod(fdTo.Get(), st.st_mode & 07777) != 0)
        iError = errno;
    if (iError == 0 && eFlush == EFlush::Yes)
        iError = Flush(fdTo.Get());
    if (iError == 0 && close(fdTo.Release()) != 0)
        iError = errno;
    if (iError == 0)
        iError = RenameNoReplace(strCopy.c_str(), pszTo);
    if (iError != 0) {
        unlink(strCopy.c_str());
        return iError;
    }
    if (unlink(pszFrom) != 0) {   // both would stay: undo the copy
        iError = errno;
        unlink(pszTo);
    }
    return iError;
}

// Opens a file, or a device; a terminal becomes a serial port. A Win32 error.
DWORD OpenObject(const char* pszName, int iFlags, std::shared_ptr<CKernelObject>& out_pObject)
{
    const std::string strPath = CommDevicePath(pszName);
    struct stat st{};
    // A device opens without waiting (a serial port would wait for its carrier) and never becomes
    // the process's controlling terminal.
    const bool bDevice = stat(strPath.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    CUniqueFd fd(open(strPath.c_str(), iFlags | O_NOCTTY | (bDevice ? O_NONBLOCK : 0), 0666));
    if (!fd) {
        // Win32 names an existing file in the way of CREATE_NEW "file exists"; a terminal held
        // exclusively by another user's program is "access denied".
        return errno == EEXIST              ? ERROR_FILE_EXISTS
               : bDevice && errno == EBUSY ? ERROR_ACCESS_DENIED
                                           : OrvWin32FromErrno(errno);
    }
    if (bDevice && isatty(fd.Get())) {
        std::shared_ptr<CCommPort> pPort;
        const DWORD dwError = CCommPort::Create(std::move(fd), pPort);
        out_pObject = std::move(pPort);
        return dwError;
    }
    if (bDevice)
        fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    out_pObject = std::make_shared<CFile>(std::move(fd));
    return ERROR_SUCCESS;
}

} // namespace

HANDLE CreateFileA(const char* lpFileName, DWORD dwDesiredAccess, DWORD /*dwShareMode*/,
                   void* lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD /*dwFlagsAndAttributes*/, HANDLE hTemplateFile) noexcept
{
    const int iFlags = OpenFlags(dwDesiredAccess, dwCreationDisposition);
    if (lpFileName == nullptr || lpSecurityAttributes != nullptr || hTemplateFile != nullptr || iFlags < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    try {
        std::shared_ptr<CKernelObject> pObject;
        if (const DWORD dwError = OpenObject(lpFileName, iFlags, pObject)) {
            SetLastError(dwError);
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE h = HandleInsert(std::move(pObject));
        SetLastError(ERROR_SUCCESS);
        return h;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
}

BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              OVERLAPPED* lpOverlapped) noexcept
{
    if (const auto pPort = HandleLookupAs<CCommPort>(hFile))
        return pPort->Read(lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped);
    if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = 0;
    if (lpBuffer == nullptr || lpNumberOfBytesRead == nullptr || lpOverlapped != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int fd = FileFd(hFile);
    if (fd < 0)
        return FALSE;
    auto* pby = static_cast<BYTE*>(lpBuffer);
    DWORD cbDone = 0;
    while (cbDone < nNumberOfBytesToRead) {
        const ssize_t cb = read(fd, pby + cbDone, nNumberOfBytesToRead - cbDone);
        if (cb < 0 && errno == EINTR)
            continue;
        if (cb < 0) {
            *lpNumberOfBytesRead = cbDone;
            OrvSetLastErrorFromErrno();
            return FALSE;
        }
        if (cb == 0)
            break;   // end of file
        cbDone += static_cast<DWORD>(cb);
    }
    *lpNumberOfBytesRead = cbDone;
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite,
               DWORD* lpNumberOfBytesWritten, OVERLAPPED* lpOverlapped) noexcept
{
    if (const auto pPort = HandleLookupAs<CCommPort>(hFile))
        return pPort->Write(lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped);
    if (lpNumberOfBytesWritten != nullptr)
        *lpNumberOfBytesWritten = 0;
    if (lpBuffer == nullptr || lpNumberOfBytesWritten == nullptr || lpOverlapped != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int fd = FileFd(hFile);
    if (fd < 0)
        return FALSE;
    const auto* pby = static_cast<const BYTE*>(lpBuffer);
    DWORD cbDone = 0;
    while (cbDone < nNumberOfBytesToWrite) {
        const ssize_t cb = write(fd, pby + cbDone, nNumberOfBytesToWrite - cbDone);
        if (cb < 0 && errno == EINTR)
            continue;
        if (cb <= 0) {
            *lpNumberOfBytesWritten = cbDone;
            if (cb == 0)
                errno = ENOSPC;   // nothing taken and no error: the device is full
            OrvSetLastErrorFromErrno();
            return FALSE;
        }
        cbDone += static_cast<DWORD>(cb);
    }
    *lpNumberOfBytesWritten = cbDone;
    return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh,
                     DWORD dwMoveMethod) noexcept
{
    const int iWhence = dwMoveMethod == FILE_BEGIN     ? SEEK_SET
                        : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
                        : dwMoveMethod == FILE_END     ? SEEK_END
                                                       : -1;
    if (lpDistanceToMoveHigh != nullptr || iWhence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    const int fd = FileFd(hFile);
    if (fd < 0)
        return INVALID_SET_FILE_POINTER;
    const off_t offBase = iWhence == SEEK_SET ? 0 : lseek(fd, 0, iWhence);
    if (offBase < 0) {
        OrvSetLastErrorFromErrno();
        return INVALID_SET_FILE_POINTER;
    }
    const off_t offNew = offBase + lDistanceToMove;
    if (offNew < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    if (offNew >= static_cast<off_t>(INVALID_SET_FILE_POINTER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (lseek(fd, offNew, SEEK_SET) < 0) {
        OrvSetLastErrorFromErrno();
        return INVALID_SET_FILE_POINTER;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(offNew);
}

DWORD GetFileSize(HANDLE hFile, DWORD* lpFileSizeHigh) noexcept
{
    if (lpFileSizeHigh != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_SIZE;
    }
    const int fd = FileFd(hFile);
    if (fd < 0)
        return INVALID_FILE_SIZE;
    struct stat st{};
    if (fstat(fd, &st) != 0) {
        OrvSetLastErrorFromErrno();
        return INVALID_FILE_SIZE;
    }
    if (st.st_size >= static_cast<off_t>(INVALID_FILE_SIZE)) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return INVALID_FILE_SIZE;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(st.st_size);
}

BOOL OrvLockFileExclusive(HANDLE hFile) noexcept
{
    const int fd = FileFd(hFile);
    if (fd < 0)
        return FALSE;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            SetLastError(ERROR_SHARING_VIOLATION);
        else
            OrvSetLastErrorFromErrno();
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) noexcept
{
    const int fd = FileFd(hFile);
    if (fd < 0)
        return FALSE;
    const int iError = Flush(fd);
    SetLastError(OrvWin32FromErrno(iError));
    return iError == 0;
}

BOOL OrvFlushFolder(const char* pszFolder) noexcept
{
    if (pszFolder == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        const int iError = FlushPath(pszFolder);
        SetLastError(OrvWin32FromErrno(iError));
        return iError == 0;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

OrvFlushFunction OrvSetFlushFunction(OrvFlushFunction pfnFlush) noexcept
{
    return g_pfnFlush.exchange(pfnFlush != nullptr ? pfnFlush : &fsync);
}

BOOL DeleteFileA(const char* lpFileName) noexcept
{
    if (lpFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (unlink(lpFileName) != 0) {
        // A folder is no file: Win32 answers access denied, as unlink does on some systems.
        SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED : OrvWin32FromErrno(errno));
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL OrvDeleteFileNotInUse(const char* lpFileName) noexcept
{
    if (lpFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        struct stat st{};
        if (lstat(lpFileName, &st) == 0 && S_ISREG(st.st_mode) && IsOpenElsewhere(st)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
        return DeleteFileA(lpFileName);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL MoveFileA(const char* lpExistingFileName, const char* lpNewFileName) noexcept
{
    return MoveFileExA(lpExistingFileName, lpNewFileName, 0);
}

BOOL MoveFileExA(const char* lpExistingFileName, const char* lpNewFileName, DWORD dwFlags) noexcept
{
    if (lpExistingFileName == nullptr || lpNewFileName == nullptr || (dwFlags & ~MOVEFILE_WRITE_THROUGH) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        const EFlush eFlush = (dwFlags & MOVEFILE_WRITE_THROUGH) != 0 ? EFlush::Yes : EFlush::No;
        int iError = eFlush == EFlush::Yes ? FlushPath(lpExistingFileName) : 0;
        if (iError == 0)
            iError = RenameNoReplace(lpExistingFileName, lpNewFileName);
        if (iError == EXDEV)
            iError = MoveAcross(lpExistingFileName, lpNewFileName, eFlush);
        if (iError == 0 && eFlush == EFlush::Yes)
            iError = FlushPath(FolderOf(lpNewFileName));
        SetLastError(OrvWin32FromErrno(iError));
        return iError == 0;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL CreateDirectoryA(const char* lpPathName, void* lpSecurityAttributes) noexcept
{
    if (lpPathName == nullptr || lpSecurityAttributes != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (mkdir(lpPathName, 0700) != 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : OrvWin32FromErrno(errno));
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL RemoveDirectoryA(const char* lpPathName) noexcept
{
    if (lpPathName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (rmdir(lpPathName) != 0) {
        // POSIX lets rmdir answer either for a folder that is not empty.
        SetLastError(errno == EEXIST || errno == ENOTEMPTY ? ERROR_DIR_NOT_EMPTY : OrvWin32FromErrno(errno));
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
