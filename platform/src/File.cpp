#include <orv/platform/File.h>

#include <orv/platform/LastError.h>
#include <orv/platform/UniqueFd.h>

#include "CommPort.h"
#include "FileObject.h"
#include "KernelObject.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>

using namespace orv::platform;

namespace {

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

std::atomic<OrvFlushFunction> g_pfnFlush{&fsync};

// The files reserved by a handle of this process (OrvReserveFile), each with the number of handles
// that reserve it.
class CReservedFiles {
public:
    void Add(FileId id)
    {
        const std::lock_guard lock(m_mutex);
        ++m_mapCounts[id];
    }
    void Remove(FileId id)
    {
        const std::lock_guard lock(m_mutex);
        if (const auto it = m_mapCounts.find(id); it != m_mapCounts.end() && --it->second == 0)
            m_mapCounts.erase(it);
    }
    bool Has(FileId id) const
    {
        const std::lock_guard lock(m_mutex);
        return m_mapCounts.contains(id);
    }

private:
    mutable std::mutex m_mutex;
    std::map<FileId, int> m_mapCounts;
};

CReservedFiles& ReservedFiles()
{
    static CReservedFiles s_files;   // never destroyed before the handles that name files in it
    return s_files;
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

namespace orv::platform {

CFile::~CFile()
{
    if (m_reserved)
        ReservedFiles().Remove(*m_reserved);
}

int CFile::Reserve()
{
    if (m_reserved)
        return 0;
    struct stat st{};
    if (fstat(m_fd.Get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    m_reserved = FileIdOf(st);
    ReservedFiles().Add(*m_reserved);
    return 0;
}

int FileFd(HANDLE hFile)
{
    const std::shared_ptr<CFile> pFile = HandleLookupAs<CFile>(hFile);
    if (!pFile) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return pFile->Fd();
}

HANDLE FileHandleInsert(CUniqueFd fd, bool bReserve)
{
    try {
        auto pFile = std::make_shared<CFile>(std::move(fd));
        if (bReserve) {
            if (const int iError = pFile->Reserve()) {
                SetLastError(OrvWin32FromErrno(iError));
                return INVALID_HANDLE_VALUE;
            }
        }
        const HANDLE h = HandleInsert(std::move(pFile));
        SetLastError(ERROR_SUCCESS);
        return h;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
}

int FlushFd(int fd)
{
    return g_pfnFlush.load()(fd) == 0 ? 0 : errno;
}

// A process's descriptors in /proc show those of the user's own processes.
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

} // namespace orv::platform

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

BOOL OrvReserveFile(HANDLE hFile) noexcept
{
    const std::shared_ptr<CFile> pFile = HandleLookupAs<CFile>(hFile);
    if (!pFile) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    try {
        const int iError = pFile->Reserve();
        SetLastError(OrvWin32FromErrno(iError));
        return iError == 0;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

HANDLE OrvOpenReservedFile(const char* pszPath) noexcept
{
    if (pszPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Without waiting: whatever is found at the name is looked at before it is used.
    CUniqueFd fd(open(pszPath, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        OrvSetLastErrorFromErrno();   // a symbolic link: ERROR_ACCESS_DENIED
        return INVALID_HANDLE_VALUE;
    }
    struct stat st{};
    if (fstat(fd.Get(), &st) != 0) {
        OrvSetLastErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    if (!S_ISREG(st.st_mode) || !ReservedFiles().Has(FileIdOf(st))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0 || ftruncate(fd.Get(), 0) != 0) {
        OrvSetLastErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    return FileHandleInsert(std::move(fd), false);
}

BOOL FlushFileBuffers(HANDLE hFile) noexcept
{
    const int fd = FileFd(hFile);
    if (fd < 0)
        return FALSE;
    const int iError = FlushFd(fd);
    SetLastError(OrvWin32FromErrno(iError));
    return iError == 0;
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
