#include <orv/platform/File.h>

#include <orv/platform/LastError.h>
#include <orv/platform/UniqueFd.h>

#include "CommPort.h"
#include "FileObject.h"
#include "KernelObject.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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

// The files reserved by the handles of this process (OrvReserveFile), one entry a handle: few, one
// for each document being written.
class CReservedFiles {
public:
    void Add(const Reservation& reservation)
    {
        const std::lock_guard lock(m_mutex);
        m_aReservations.push_back(reservation);
    }
    void Remove(const Reservation& reservation)
    {
        const std::lock_guard lock(m_mutex);
        if (const auto it = std::ranges::find(m_aReservations, reservation); it != m_aReservations.end())
            m_aReservations.erase(it);
    }
    // Whether a file is reserved under the name in the folder.
    bool HasName(FileId folder, const std::string& strName) const
    {
        const std::lock_guard lock(m_mutex);
        return std::ranges::any_of(m_aReservations, [&](const Reservation& reservation) {
            return reservation.folder == folder && reservation.strName == strName;
        });
    }
    bool Has(const Reservation& reservation) const
    {
        const std::lock_guard lock(m_mutex);
        return std::ranges::find(m_aReservations, reservation) != m_aReservations.end();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Reservation> m_aReservations;   // m_mutex
};

CReservedFiles& ReservedFiles()
{
    static CReservedFiles s_files;   // never destroyed before the handles that name files in it
    return s_files;
}

// The folder of a path, open to find its last name in (symbolic links on the way are followed: a
// user may reach a folder by one), and that name. 0 or the Win32 error.
DWORD OpenFolderOf(std::string_view svPath, CUniqueFd& out_fdFolder, std::string& out_strName)
{
    const size_t iSlash = svPath.rfind('/');
    const std::string strFolder = iSlash == std::string_view::npos ? "."
                                  : iSlash == 0                    ? "/"
                                                                   : std::string(svPath.substr(0, iSlash));
    CUniqueFd fdFolder(open(strFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fdFolder)
        return errno == ENOENT ? ERROR_PATH_NOT_FOUND : OrvWin32FromErrno(errno);
    out_fdFolder = std::move(fdFolder);
    out_strName = svPath.substr(iSlash + 1);   // npos + 1 is 0: the whole path
    return ERROR_SUCCESS;
}

// The folder and the name the file open as fd has: the path /proc tells, checked, since that
// path may be out of date (a file removed has none). 0 or the Win32 error.
DWORD FindName(int fd, CUniqueFd& out_fdFolder, std::string& out_strName)
{
    struct stat stFile{};
    if (fstat(fd, &stFile) != 0)
        return OrvWin32FromErrno(errno);
    if (!S_ISREG(stFile.st_mode))
        return ERROR_INVALID_PARAMETER;
    const std::string strSelf = "/proc/self/fd/" + std::to_string(fd);
    char szPath[PATH_MAX];
    const ssize_t cchPath = readlink(strSelf.c_str(), szPath, sizeof szPath);
    if (cchPath < 0)
        return OrvWin32FromErrno(errno);
    if (const DWORD dwError = OpenFolderOf(std::string_view(szPath, static_cast<size_t>(cchPath)), out_fdFolder,
                                           out_strName))
        return dwError;
    struct stat st{};
    if (fstatat(out_fdFolder.Get(), out_strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        FileIdOf(st) != FileIdOf(stFile))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
}

// Opens, emptied, the regular file that has the name, if fnMayWrite lets it be written; anything
// else (a symbolic link, a folder, a device, a fifo) gives ERROR_ACCESS_DENIED and is not opened.
// 0 or the Win32 error.
DWORD OpenToReplace(int fdFolder, const std::string& strName, const auto& fnMayWrite, CUniqueFd& out_fd)
{
    struct stat st{};
    if (fstatat(fdFolder, strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return OrvWin32FromErrno(errno);
    if (!S_ISREG(st.st_mode) || !fnMayWrite(st))
        return ERROR_ACCESS_DENIED;
    // Another may put something else at the name meanwhile: the open neither follows a link nor
    // waits (as a device may), and what it gets must be the file looked at.
    CUniqueFd fd(openat(fdFolder, strName.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat stOpened{};
    if (!fd || fstat(fd.Get(), &stOpened) != 0)
        return OrvWin32FromErrno(errno);
    if (FileIdOf(stOpened) != FileIdOf(st))
        return ERROR_ACCESS_DENIED;
    if (fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0 || ftruncate(fd.Get(), 0) != 0)
        return OrvWin32FromErrno(errno);
    out_fd = std::move(fd);
    return ERROR_SUCCESS;
}

// The file of a document at the path, open for its writer (OrvCreateDocumentFile). 0 or the Win32
// error.
DWORD OpenDocumentFile(const char* pszPath, CUniqueFd& out_fd)
{
    CUniqueFd fdFolder;
    std::string strName;
    if (const DWORD dwError = OpenFolderOf(pszPath, fdFolder, strName))
        return dwError;
    struct stat stFolder{};
    if (fstat(fdFolder.Get(), &stFolder) != 0)
        return OrvWin32FromErrno(errno);
    const FileId folder = FileIdOf(stFolder);
    if (ReservedFiles().HasName(folder, strName)) {
        const auto fnIsReserved = [&](const struct stat& st) {
            return ReservedFiles().Has({folder, strName, FileIdOf(st)});
        };
        return OpenToReplace(fdFolder.Get(), strName, fnIsReserved, out_fd);
    }
    out_fd.Reset(openat(fdFolder.Get(), strName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out_fd)
        return ERROR_SUCCESS;
    if (errno != EEXIST)
        return OrvWin32FromErrno(errno);
    // Another user's file is not this user's to empty, even where this user may write it.
    const auto fnIsOwn = [](const struct stat& st) { return st.st_uid == geteuid(); };
    return OpenToReplace(fdFolder.Get(), strName, fnIsOwn, out_fd);
}

// Removes the name at the path if it names the file open as fd (OrvDeleteOpenFile). 0 or the
// Win32 error.
DWORD DeleteNameOf(int fd, const char* pszPath)
{
    CUniqueFd fdFolder;
    std::string strName;
    if (const DWORD dwError = OpenFolderOf(pszPath, fdFolder, strName))
        return dwError;
    struct stat stFile{}, st{};
    if (fstat(fd, &stFile) != 0 || fstatat(fdFolder.Get(), strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return OrvWin32FromErrno(errno);
    if (FileIdOf(st) != FileIdOf(stFile))
        return ERROR_ACCESS_DENIED;
    return unlinkat(fdFolder.Get(), strName.c_str(), 0) == 0 ? ERROR_SUCCESS : OrvWin32FromErrno(errno);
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

int CFile::Reserve(int fdFolder, std::string strName)
{
    if (m_reserved)
        return 0;
    struct stat st{}, stFolder{};
    if (fstat(m_fd.Get(), &st) != 0 || fstat(fdFolder, &stFolder) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    m_reserved = Reservation{FileIdOf(stFolder), std::move(strName), FileIdOf(st)};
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

HANDLE FileHandleInsert(CUniqueFd fd)
{
    try {
        const HANDLE h = HandleInsert(std::make_shared<CFile>(std::move(fd)));
        SetLastError(ERROR_SUCCESS);
        return h;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
}

HANDLE FileHandleInsertReserved(CUniqueFd fd, int fdFolder, const std::string& strName)
{
    try {
        auto pFile = std::make_shared<CFile>(std::move(fd));
        if (const int iError = pFile->Reserve(fdFolder, strName)) {
            SetLastError(OrvWin32FromErrno(iError));
            return INVALID_HANDLE_VALUE;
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
        CUniqueFd fdFolder;
        std::string strName;
        DWORD dwError = FindName(pFile->Fd(), fdFolder, strName);
        if (dwError == ERROR_SUCCESS)
            dwError = OrvWin32FromErrno(pFile->Reserve(fdFolder.Get(), std::move(strName)));
        SetLastError(dwError);
        return dwError == ERROR_SUCCESS;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

HANDLE OrvCreateDocumentFile(const char* pszPath) noexcept
{
    if (pszPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    try {
        CUniqueFd fd;
        if (const DWORD dwError = OpenDocumentFile(pszPath, fd)) {
            SetLastError(dwError);
            return INVALID_HANDLE_VALUE;
        }
        return FileHandleInsert(std::move(fd));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
}

BOOL OrvDeleteOpenFile(HANDLE hFile, const char* pszPath) noexcept
{
    const int fd = FileFd(hFile);
    if (fd < 0)
        return FALSE;
    if (pszPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        const DWORD dwError = DeleteNameOf(fd, pszPath);
        SetLastError(dwError);
        return dwError == ERROR_SUCCESS;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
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
