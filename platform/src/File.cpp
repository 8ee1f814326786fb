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
    // Whether the file is reserved under the name in the folder.
    bool Has(FileId folder, const std::string& strName, FileId file) const
    {
        const std::lock_guard lock(m_mutex);
        return std::ranges::any_of(m_aReservations, [&](const Reservation& reservation) {
            return reservation.folder == folder && reservation.strName == strName && reservation.file == file;
        });
    }
    // The reservation made for the path, with a descriptor of its own of the reservation's folder;
    // nullopt when no handle reserves a file for that path.
    std::optional<std::pair<Reservation, CUniqueFd>> FindPath(std::string_view svPath) const
    {
        const std::lock_guard lock(m_mutex);
        const auto it = std::ranges::find(m_aReservations, svPath, &Reservation::strPath);
        if (it == m_aReservations.end())
            return std::nullopt;
        return std::pair{*it, CUniqueFd(fcntl(it->fdFolder, F_DUPFD_CLOEXEC, 0))};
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
    CUniqueFd fdFolder(open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fdFolder)
        return errno == ENOENT ? ERROR_PATH_NOT_FOUND : OrvWin32FromErrno(errno);
    out_fdFolder = std::move(fdFolder);
    out_strName = svPath.substr(iSlash + 1);   // npos + 1 is 0: the whole path
    return ERROR_SUCCESS;
}

// The path, folder and name the file open as fd has: the path /proc tells, checked, since that
// path may be out of date (a file removed has none). 0 or the Win32 error.
DWORD FindName(int fd, std::string& out_strPath, CUniqueFd& out_fdFolder, std::string& out_strName)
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
    out_strPath.assign(szPath, static_cast<size_t>(cchPath));
    if (const DWORD dwError = OpenFolderOf(out_strPath, out_fdFolder, out_strName))
        return dwError;
    struct stat st{};
    if (fstatat(out_fdFolder.Get(), out_strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        FileIdOf(st) != FileIdOf(stFile))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
}

// Opens, emptied, the reserved file that has the name in the folder; anything else at the name (a
// symbolic link, another file, a folder, a device, a fifo) gives ERROR_ACCESS_DENIED and is not
// opened. 0 or the Win32 error.
DWORD OpenReserved(int fdFolder, const std::string& strName, const auto& fnIsReserved, CUniqueFd& out_fd)
{
    struct stat st{};
    if (fstatat(fdFolder, strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return OrvWin32FromErrno(errno);
    if (!S_ISREG(st.st_mode) || !fnIsReserved(st))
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

// The document at the name is written in a working file beside it, which gets the name only once
// complete (CFile::Finish): a new file where nothing has the name; where the user's own regular file
// has it, in that file's place, with its permissions. Anything else at the name is refused
// (ERROR_ACCESS_DENIED) and left as it is.
DWORD OpenWorkingFile(CUniqueFd fdFolder, const std::string& strName, std::shared_ptr<CFile>& out_pFile)
{
    CUniqueFd fdReplaced(openat(fdFolder.Get(), strName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (!fdReplaced && errno != ENOENT)
        return OrvWin32FromErrno(errno);
    if (fdReplaced && fstat(fdReplaced.Get(), &st) != 0)
        return OrvWin32FromErrno(errno);
    // Another user's file is not this user's to replace, even where this user may write the folder.
    if (fdReplaced && (!S_ISREG(st.st_mode) || st.st_uid != geteuid()))
        return ERROR_ACCESS_DENIED;
    CUniqueFd fd;
    std::string strWorking;
    if (const DWORD dwError = CreateWorkingFileIn(fdFolder.Get(), strName, fd, strWorking))
        return dwError;
    if (fdReplaced && fchmod(fd.Get(), st.st_mode & 07777) != 0) {
        const DWORD dwError = OrvWin32FromErrno(errno);
        (void)RemoveWorkingFileIn(fdFolder.Get(), fd.Get(), strWorking);
        return dwError;
    }
    out_pFile = std::make_shared<CFile>(std::move(fd),
                                        Publication{std::move(fdFolder), std::move(strWorking), strName,
                                                    std::move(fdReplaced)});
    return ERROR_SUCCESS;
}

// The file of a document at the path, open for its writer (OrvCreateDocumentFile). 0 or the Win32
// error.
DWORD OpenDocumentFile(const char* pszPath, std::shared_ptr<CFile>& out_pFile)
{
    CUniqueFd fd;
    const auto fnOpened = [&](DWORD dwError, CFile::EFinish eFinish) {
        if (dwError == ERROR_SUCCESS)
            out_pFile = std::make_shared<CFile>(std::move(fd), eFinish);
        return dwError;
    };
    // A path reserved for a file: that file, in the folder it was made in, whatever the path leads
    // to now (the folder renamed and another put in its place, a disk mounted there again).
    if (auto reserved = ReservedFiles().FindPath(pszPath)) {
        const auto& [reservation, fdFolder] = *reserved;
        if (!fdFolder)
            return OrvWin32FromErrno(errno);
        const auto fnIsReserved = [file = reservation.file](const struct stat& st) { return FileIdOf(st) == file; };
        return fnOpened(OpenReserved(fdFolder.Get(), reservation.strName, fnIsReserved, fd), CFile::EFinish::ByHost);
    }
    CUniqueFd fdFolder;
    std::string strName;
    if (const DWORD dwError = OpenFolderOf(pszPath, fdFolder, strName))
        return dwError;
    struct stat stFolder{};
    if (fstat(fdFolder.Get(), &stFolder) != 0)
        return OrvWin32FromErrno(errno);
    const FileId folder = FileIdOf(stFolder);
    // A reserved file's name reached by another path.
    if (ReservedFiles().HasName(folder, strName)) {
        const auto fnIsReserved = [&](const struct stat& st) {
            return ReservedFiles().Has(folder, strName, FileIdOf(st));
        };
        return fnOpened(OpenReserved(fdFolder.Get(), strName, fnIsReserved, fd), CFile::EFinish::ByHost);
    }
    return OpenWorkingFile(std::move(fdFolder), strName, out_pFile);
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

int CFile::Reserve(int fdFolder, std::string strName, std::string strPath)
{
    if (m_reserved)
        return 0;
    struct stat st{}, stFolder{};
    if (fstat(m_fd.Get(), &st) != 0 || fstat(fdFolder, &stFolder) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    CUniqueFd fdOwnFolder(fcntl(fdFolder, F_DUPFD_CLOEXEC, 0));
    if (!fdOwnFolder)
        return errno;
    m_fdReservedFolder = std::move(fdOwnFolder);
    m_reserved = Reservation{FileIdOf(stFolder), std::move(strName), FileIdOf(st), std::move(strPath),
                             m_fdReservedFolder.Get()};
    ReservedFiles().Add(*m_reserved);
    return 0;
}

DWORD CFile::Finish()
{
    if (!m_publication) {
        const int iError = m_eFinish == EFinish::Flush ? FlushFd(m_fd.Get()) : 0;
        return iError == 0 ? ERROR_SUCCESS : OrvWin32FromErrno(iError);
    }
    const Publication& publication = *m_publication;
    const DWORD dwError =
        publication.fdReplaced
            ? ReplaceIn(publication.fdFolder.Get(), m_fd.Get(), publication.strWorking, publication.strFinal,
                        publication.fdReplaced.Get(), EOrvReplaceGone::Publish)
            : PublishIn(publication.fdFolder.Get(), m_fd.Get(), publication.strWorking, publication.strFinal);
    if (dwError == ERROR_SUCCESS)
        m_publication.reset();
    return dwError;
}

DWORD CFile::RemoveName(const char* pszPath)
{
    if (m_publication) {
        const DWORD dwError =
            RemoveWorkingFileIn(m_publication->fdFolder.Get(), m_fd.Get(), m_publication->strWorking);
        m_publication.reset();
        return dwError;
    }
    CUniqueFd fdFolder;
    std::string strName;
    if (const DWORD dwError = OpenFolderOf(pszPath, fdFolder, strName))
        return dwError;
    struct stat stFile{}, st{};
    if (fstat(m_fd.Get(), &stFile) != 0 || fstatat(fdFolder.Get(), strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return OrvWin32FromErrno(errno);
    if (FileIdOf(st) != FileIdOf(stFile))
        return ERROR_ACCESS_DENIED;
    return unlinkat(fdFolder.Get(), strName.c_str(), 0) == 0 ? ERROR_SUCCESS : OrvWin32FromErrno(errno);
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

HANDLE FileHandleInsertReserved(CUniqueFd fd, int fdFolder, const std::string& strName, const std::string& strPath)
{
    try {
        auto pFile = std::make_shared<CFile>(std::move(fd));
        if (const int iError = pFile->Reserve(fdFolder, strName, strPath)) {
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
        std::string strPath;
        CUniqueFd fdFolder;
        std::string strName;
        DWORD dwError = FindName(pFile->Fd(), strPath, fdFolder, strName);
        if (dwError == ERROR_SUCCESS)
            dwError = OrvWin32FromErrno(pFile->Reserve(fdFolder.Get(), std::move(strName), std::move(strPath)));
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
        std::shared_ptr<CFile> pFile;
        if (const DWORD dwError = OpenDocumentFile(pszPath, pFile)) {
            SetLastError(dwError);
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

int OrvFileDescriptor(HANDLE hFile) noexcept
{
    return FileFd(hFile);
}

BOOL OrvFinishDocumentFile(HANDLE hFile) noexcept
{
    const std::shared_ptr<CFile> pFile = HandleLookupAs<CFile>(hFile);
    if (!pFile) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    try {
        const DWORD dwError = pFile->Finish();
        SetLastError(dwError);
        return dwError == ERROR_SUCCESS;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL OrvDeleteOpenFile(HANDLE hFile, const char* pszPath) noexcept
{
    const std::shared_ptr<CFile> pFile = HandleLookupAs<CFile>(hFile);
    if (!pFile) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (pszPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        const DWORD dwError = pFile->RemoveName(pszPath);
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
