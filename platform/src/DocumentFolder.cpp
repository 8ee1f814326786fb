#include <orv/platform/DocumentFolder.h>

#include <orv/platform/LastError.h>

#include "FileObject.h"
#include "PrivateFolder.h"
#include "WorkingFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <random>

using namespace orv::platform;

namespace {

// A name of the folder itself, never a path through it.
bool IsPlainName(std::string_view svName)
{
    return !svName.empty() && svName != "." && svName != ".." && svName.find('/') == std::string_view::npos &&
           svName.find('\0') == std::string_view::npos;
}

// What has the name in the folder, never followed; nullopt when nothing (or what cannot be seen).
std::optional<struct stat> Look(int fdFolder, const std::string& strName)
{
    struct stat st{};
    if (fstatat(fdFolder, strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return st;
}

bool NamesFile(int fdFolder, const std::string& strName, FileId id)
{
    const std::optional<struct stat> st = Look(fdFolder, strName);
    return st && S_ISREG(st->st_mode) && FileIdOf(*st) == id;
}

// Gives fd's file the name in the folder, never in place of anything, by a hard link to the open
// file itself: what gets the name is that file, whatever has the other names meanwhile. 0 or the
// errno.
int LinkNoReplace(int fd, int fdFolder, const std::string& strName)
{
    const std::string strSelf = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, strSelf.c_str(), fdFolder, strName.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

constexpr char WORKING_PREFIX = '.';   // hidden: nothing unfinished shows in a user's folder
constexpr std::string_view WORKING_SUFFIX = ".part";
constexpr int WORKING_NAMES = 10;   // ".part", ".1.part" ... ".9.part"

// Working name i of the document svFinal: "." svFinal, then "." and i when i is not 0, and ".part".
// A document's name that leaves no room for the rest keeps only its first characters: a working
// name, which only its writer and the record of working files use, fits a file name whatever the
// document's name.
std::string WorkingName(std::string_view svFinal, int i)
{
    const std::string strSuffix = (i > 0 ? '.' + std::to_string(i) : std::string()) + std::string(WORKING_SUFFIX);
    size_t cbKept = std::min(svFinal.size(), NAME_MAX - 1 - strSuffix.size());
    while (cbKept > 0 && cbKept < svFinal.size() && (static_cast<BYTE>(svFinal[cbKept]) & 0xC0) == 0x80)
        --cbKept;   // a UTF-8 character is never cut in two
    return WORKING_PREFIX + std::string(svFinal.substr(0, cbKept)) + strSuffix;
}

// Creates a new empty file under the name, recorded as a working file. 0 or the Win32 error.
DWORD CreateRecordedFile(int fdFolder, const std::string& strName, CUniqueFd& out_fd)
{
    CUniqueFd fd(openat(fdFolder, strName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd)
        return errno == EEXIST ? ERROR_FILE_EXISTS : OrvWin32FromErrno(errno);
    WorkingFileRecord(fdFolder, strName, fd.Get());
    out_fd = std::move(fd);
    return ERROR_SUCCESS;
}

// A name for a file on its way into or out of the folder: hidden, and unlike any document's.
std::string HiddenName(std::string_view svPrefix)
{
    static const char s_achLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 t_random{std::random_device{}()};
    std::string strName(svPrefix);
    for (int i = 0; i < 6; ++i)
        strName += s_achLetters[t_random() % (sizeof s_achLetters - 1)];
    return strName;
}

// Exchanges what two names of the folder have; 0 or the errno.
int Exchange(int fdFolder, const std::string& strName1, const std::string& strName2)
{
    return renameat2(fdFolder, strName1.c_str(), fdFolder, strName2.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

// Replace where the file system cannot exchange two names: the replaced file moves to a hidden
// name and keeps it until the new file has the name and the folder is on the disk; a failure moves
// it back. Between the two renames the name is briefly nobody's; a file another puts there in that
// instant is replaced, never written into or followed. The caller checked both names.
DWORD ReplaceByRenames(int fdFolder, FileId idNew, FileId idOld, const std::string& strWorking,
                       const std::string& strFinal)
{
    std::string strAside;
    do
        strAside = HiddenName(".orv-replaced-");
    while (Look(fdFolder, strAside));
    if (renameat(fdFolder, strFinal.c_str(), fdFolder, strAside.c_str()) != 0)
        return OrvWin32FromErrno(errno);
    const auto fnPutBack = [&](int iError) {
        renameat(fdFolder, strAside.c_str(), fdFolder, strFinal.c_str());
        return OrvWin32FromErrno(iError);
    };
    if (!NamesFile(fdFolder, strAside, idOld))
        return fnPutBack(EACCES);   // what went aside was put there meanwhile
    if (renameat(fdFolder, strWorking.c_str(), fdFolder, strFinal.c_str()) != 0)
        return fnPutBack(errno);
    if (!NamesFile(fdFolder, strFinal, idNew))
        return fnPutBack(EACCES);   // what had the working name was put there meanwhile
    if (const int iError = FlushFd(fdFolder)) {
        renameat(fdFolder, strFinal.c_str(), fdFolder, strWorking.c_str());   // the new file keeps its working name
        return fnPutBack(iError);
    }
    if (NamesFile(fdFolder, strAside, idOld))
        unlinkat(fdFolder, strAside.c_str(), 0);
    return ERROR_SUCCESS;
}

} // namespace

namespace orv::platform {

DWORD CreateWorkingFileIn(int fdFolder, std::string_view svFinal, CUniqueFd& out_fd, std::string& out_strWorking)
{
    if (!IsPlainName(svFinal))
        return ERROR_INVALID_NAME;
    for (int i = 0; i < WORKING_NAMES; ++i) {
        std::string strWorking = WorkingName(svFinal, i);
        const DWORD dwError = CreateRecordedFile(fdFolder, strWorking, out_fd);
        if (dwError == ERROR_SUCCESS)
            out_strWorking = std::move(strWorking);
        if (dwError != ERROR_FILE_EXISTS)
            return dwError;
    }
    return ERROR_FILE_EXISTS;
}

DWORD PublishIn(int fdFolder, int fd, const std::string& strWorking, const std::string& strFinal)
{
    if (!IsPlainName(strWorking) || !IsPlainName(strFinal))
        return ERROR_INVALID_NAME;
    struct stat st{};
    if (fstat(fd, &st) != 0)
        return OrvWin32FromErrno(errno);
    const FileId id = FileIdOf(st);
    if (!NamesFile(fdFolder, strWorking, id))
        return ERROR_ACCESS_DENIED;   // the name is no longer the file's
    if (const int iError = FlushFd(fd))
        return OrvWin32FromErrno(iError);
    if (renameat2(fdFolder, strWorking.c_str(), fdFolder, strFinal.c_str(), RENAME_NOREPLACE) == 0) {
        // Another may have put something at the working name in the instant before the rename:
        // what has the final name then goes back.
        if (!NamesFile(fdFolder, strFinal, id)) {
            renameat2(fdFolder, strFinal.c_str(), fdFolder, strWorking.c_str(), RENAME_NOREPLACE);
            return ERROR_ACCESS_DENIED;
        }
    } else if (errno == EINVAL || errno == ENOSYS) {
        // A file system that cannot rename without replacing: the file gets the name by a link.
        if (const int iError = LinkNoReplace(fd, fdFolder, strFinal))
            return OrvWin32FromErrno(iError);
        if (NamesFile(fdFolder, strWorking, id))
            unlinkat(fdFolder, strWorking.c_str(), 0);
    } else {
        return OrvWin32FromErrno(errno);
    }
    if (const int iError = FlushFd(fdFolder)) {
        // The name may not outlast a power cut: it is not given.
        if (renameat2(fdFolder, strFinal.c_str(), fdFolder, strWorking.c_str(), RENAME_NOREPLACE) != 0 &&
            NamesFile(fdFolder, strFinal, id))
            unlinkat(fdFolder, strFinal.c_str(), 0);
        return OrvWin32FromErrno(iError);
    }
    WorkingFileForget(id);
    return ERROR_SUCCESS;
}

DWORD ReplaceIn(int fdFolder, int fd, const std::string& strWorking, const std::string& strFinal, int fdReplaced,
                EOrvReplaceGone eGone)
{
    if (!IsPlainName(strWorking) || !IsPlainName(strFinal))
        return ERROR_INVALID_NAME;
    struct stat stNew{}, stOld{};
    if (fstat(fd, &stNew) != 0 || fstat(fdReplaced, &stOld) != 0)
        return OrvWin32FromErrno(errno);
    const FileId idNew = FileIdOf(stNew), idOld = FileIdOf(stOld);
    if (!Look(fdFolder, strFinal)) {   // nothing left to replace
        return eGone == EOrvReplaceGone::Publish ? PublishIn(fdFolder, fd, strWorking, strFinal)
                                                 : ERROR_FILE_NOT_FOUND;
    }
    if (!NamesFile(fdFolder, strWorking, idNew))
        return ERROR_ACCESS_DENIED;
    if (const int iError = FlushFd(fd))
        return OrvWin32FromErrno(iError);
    if (!NamesFile(fdFolder, strFinal, idOld))
        return ERROR_ACCESS_DENIED;   // a link or another file in the held file's place
    // Once exchanged, the replaced file has the working name until it goes: should the writer be
    // killed in between, it is a leftover of the system's own, which is where the new file stands.
    WorkingFileRecord(fdFolder, strWorking, fdReplaced);
    const auto fnForgetReplaced = [&](DWORD dwError) {
        WorkingFileForget(idOld);
        return dwError;
    };
    if (const int iError = Exchange(fdFolder, strWorking, strFinal)) {
        if (iError != EINVAL && iError != ENOSYS)
            return fnForgetReplaced(OrvWin32FromErrno(iError));
        // The replaced file is not recorded under the name it is put aside under: between the two
        // renames it is the only whole file the user has.
        const DWORD dwError = fnForgetReplaced(ReplaceByRenames(fdFolder, idNew, idOld, strWorking, strFinal));
        if (dwError == ERROR_SUCCESS)
            WorkingFileForget(idNew);
        return dwError;
    }
    // Another may have put something at either name in the instant before the exchange, or the
    // folder may not take the new name: the names go back.
    const bool bSwapped = NamesFile(fdFolder, strFinal, idNew) && NamesFile(fdFolder, strWorking, idOld);
    if (const int iError = bSwapped ? FlushFd(fdFolder) : EACCES) {
        (void)Exchange(fdFolder, strWorking, strFinal);
        return fnForgetReplaced(OrvWin32FromErrno(iError));
    }
    // The replaced file's data goes only now, once the new file's name is on the disk.
    if (NamesFile(fdFolder, strWorking, idOld))
        unlinkat(fdFolder, strWorking.c_str(), 0);
    WorkingFileForget(idNew);
    return fnForgetReplaced(ERROR_SUCCESS);
}

DWORD RemoveWorkingFileIn(int fdFolder, int fd, const std::string& strName)
{
    if (!IsPlainName(strName))
        return ERROR_INVALID_NAME;
    struct stat st{};
    if (fstat(fd, &st) != 0)
        return OrvWin32FromErrno(errno);
    WorkingFileForget(FileIdOf(st));
    if (NamesFile(fdFolder, strName, FileIdOf(st)))
        return unlinkat(fdFolder, strName.c_str(), 0) == 0 ? ERROR_SUCCESS : OrvWin32FromErrno(errno);
    return Look(fdFolder, strName) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
}

} // namespace orv::platform

DWORD COrvDocumentFolder::Open(const std::string& strPath, COrvDocumentFolder& out_folder)
{
    std::string strFolder = strPath;
    while (strFolder.size() > 1 && strFolder.back() == '/')
        strFolder.pop_back();
    CUniqueFd fd(open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return OrvWin32FromErrno(errno);
    out_folder = COrvDocumentFolder(std::move(fd), std::move(strFolder));
    return ERROR_SUCCESS;
}

std::string COrvDocumentFolder::PathOf(std::string_view svName) const
{
    std::string strPath = m_strPath;
    if (strPath != "/")
        strPath += '/';
    return strPath.append(svName);
}

bool COrvDocumentFolder::IsAtPath() const
{
    struct stat stHeld{}, stPath{};
    return fstat(m_fd.Get(), &stHeld) == 0 && stat(m_strPath.c_str(), &stPath) == 0 &&
           FileIdOf(stHeld) == FileIdOf(stPath);
}

DWORD COrvDocumentFolder::KeepPrivate() const
{
    return OrvKeepFolderPrivate(m_fd.Get());
}

DWORD COrvDocumentFolder::CreateFolder(std::string_view svName) const
{
    if (!IsPlainName(svName))
        return ERROR_INVALID_NAME;
    return mkdirat(m_fd.Get(), std::string(svName).c_str(), 0700) == 0 ? ERROR_SUCCESS : OrvWin32FromErrno(errno);
}

DWORD COrvDocumentFolder::OpenFolder(std::string_view svName, COrvDocumentFolder& out_folder) const
{
    if (!IsPlainName(svName))
        return ERROR_INVALID_NAME;
    const std::string strName(svName);
    CUniqueFd fd(openat(m_fd.Get(), strName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        const int iError = errno;
        // A symbolic link is no folder here, whatever it leads to.
        const std::optional<struct stat> st = Look(m_fd.Get(), strName);
        return st && S_ISLNK(st->st_mode) ? ERROR_ACCESS_DENIED : OrvWin32FromErrno(iError);
    }
    out_folder = COrvDocumentFolder(std::move(fd), PathOf(svName));
    return ERROR_SUCCESS;
}

DWORD COrvDocumentFolder::RemoveFolder(std::string_view svName) const
{
    if (!IsPlainName(svName))
        return ERROR_INVALID_NAME;
    if (unlinkat(m_fd.Get(), std::string(svName).c_str(), AT_REMOVEDIR) == 0)
        return ERROR_SUCCESS;
    // POSIX lets either answer for a folder that is not empty.
    return errno == EEXIST || errno == ENOTEMPTY ? ERROR_DIR_NOT_EMPTY : OrvWin32FromErrno(errno);
}

DWORD COrvDocumentFolder::CreateFile(std::string_view svName, CUniqueHandle& out_hFile) const
{
    if (!IsPlainName(svName))
        return ERROR_INVALID_NAME;
    const std::string strName(svName);
    CUniqueFd fd;
    if (const DWORD dwError = CreateRecordedFile(m_fd.Get(), strName, fd))
        return dwError;
    return Reserve(std::move(fd), strName, out_hFile);
}

DWORD COrvDocumentFolder::CreateWorkingFile(std::string_view svFinal, CUniqueHandle& out_hFile,
                                            std::string& out_strWorking) const
{
    CUniqueFd fd;
    std::string strWorking;
    if (const DWORD dwError = CreateWorkingFileIn(m_fd.Get(), svFinal, fd, strWorking))
        return dwError;
    if (const DWORD dwError = Reserve(std::move(fd), strWorking, out_hFile))
        return dwError;
    out_strWorking = std::move(strWorking);
    return ERROR_SUCCESS;
}

DWORD COrvDocumentFolder::Reserve(CUniqueFd fd, const std::string& strName, CUniqueHandle& out_hFile) const
{
    const HANDLE hFile = FileHandleInsertReserved(std::move(fd), m_fd.Get(), strName, PathOf(strName));
    if (hFile == INVALID_HANDLE_VALUE)
        return GetLastError();
    out_hFile.Reset(hFile);
    return ERROR_SUCCESS;
}

bool COrvDocumentFolder::Has(std::string_view svName) const
{
    struct stat st{};
    // What cannot be looked at may be there.
    return fstatat(m_fd.Get(), std::string(svName).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

DWORD COrvDocumentFolder::Names(std::vector<std::string>& out_astrNames) const
{
    // A description of its own: reading moves the position, which m_fd's users must not see.
    const int fd = openat(m_fd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return OrvWin32FromErrno(errno);
    const std::unique_ptr<DIR, int (*)(DIR*)> pDir(fdopendir(fd), &closedir);
    if (!pDir) {
        const int iError = errno;
        close(fd);
        return OrvWin32FromErrno(iError);
    }
    out_astrNames.clear();
    while (const dirent* pEntry = readdir(pDir.get())) {
        const std::string_view svName = pEntry->d_name;
        if (svName != "." && svName != "..")
            out_astrNames.emplace_back(svName);
    }
    return ERROR_SUCCESS;
}

DWORD COrvDocumentFolder::RemoveWorkingFile(HANDLE hFile, std::string_view svName) const
{
    const int fd = FileFd(hFile);
    if (fd < 0)
        return ERROR_INVALID_HANDLE;
    return RemoveWorkingFileIn(m_fd.Get(), fd, std::string(svName));
}

std::vector<std::string> COrvDocumentFolder::RemoveLeftoverWorkingFiles()
{
    return WorkingFilesRemoveLeftovers();
}

DWORD COrvDocumentFolder::Publish(HANDLE hFile, std::string_view svWorking, std::string_view svFinal) const
{
    const int fd = FileFd(hFile);
    if (fd < 0)
        return ERROR_INVALID_HANDLE;
    return PublishIn(m_fd.Get(), fd, std::string(svWorking), std::string(svFinal));
}

DWORD COrvDocumentFolder::HoldFile(std::string_view svName, CUniqueFd& out_fdFile) const
{
    if (!IsPlainName(svName))
        return ERROR_INVALID_NAME;
    CUniqueFd fd(openat(m_fd.Get(), std::string(svName).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (!fd || fstat(fd.Get(), &st) != 0)
        return OrvWin32FromErrno(errno);
    // Another user's file is not this user's to replace, even where this user may write the folder.
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return ERROR_ACCESS_DENIED;
    out_fdFile = std::move(fd);
    return ERROR_SUCCESS;
}

DWORD COrvDocumentFolder::Replace(HANDLE hFile, std::string_view svWorking, std::string_view svFinal,
                                  const CUniqueFd& fdReplaced, EOrvReplaceGone eGone) const
{
    const int fd = FileFd(hFile);
    if (fd < 0)
        return ERROR_INVALID_HANDLE;
    return ReplaceIn(m_fd.Get(), fd, std::string(svWorking), std::string(svFinal), fdReplaced.Get(), eGone);
}

DWORD COrvDocumentFolder::MoveIn(const std::string& strSource, std::string_view svFinal) const
{
    if (!IsPlainName(svFinal))
        return ERROR_INVALID_NAME;
    const CUniqueFd fdSource(open(strSource.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (!fdSource || fstat(fdSource.Get(), &st) != 0)
        return OrvWin32FromErrno(errno);
    if (!S_ISREG(st.st_mode))
        return ERROR_ACCESS_DENIED;
    if (const int iError = FlushFd(fdSource.Get()))
        return OrvWin32FromErrno(iError);
    const std::string strFinal(svFinal);
    if (renameat2(AT_FDCWD, strSource.c_str(), m_fd.Get(), strFinal.c_str(), RENAME_NOREPLACE) == 0) {
        if (const int iError = FlushFd(m_fd.Get())) {
            renameat2(m_fd.Get(), strFinal.c_str(), AT_FDCWD, strSource.c_str(), RENAME_NOREPLACE);
            return OrvWin32FromErrno(iError);
        }
        return ERROR_SUCCESS;
    }
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS)
        return OrvWin32FromErrno(errno);
    // Another file system, or one that cannot rename without replacing: a copy, published.
    if (Has(strFinal))
        return ERROR_ALREADY_EXISTS;
    std::string strCopy;
    CUniqueFd fdCopy;
    for (DWORD dwError = ERROR_FILE_EXISTS; dwError == ERROR_FILE_EXISTS;) {
        strCopy = HiddenName(".orv-move-");
        dwError = CreateRecordedFile(m_fd.Get(), strCopy, fdCopy);
        if (dwError != ERROR_SUCCESS && dwError != ERROR_FILE_EXISTS)
            return dwError;
    }
    int iError = CopyAll(fdSource.Get(), fdCopy.Get());
    if (iError == 0 && fchmod(fdCopy.Get(), st.st_mode & 07777) != 0)
        iError = errno;
    DWORD dwError = iError == 0 ? PublishIn(m_fd.Get(), fdCopy.Get(), strCopy, strFinal) : OrvWin32FromErrno(iError);
    if (dwError != ERROR_SUCCESS) {
        (void)RemoveWorkingFileIn(m_fd.Get(), fdCopy.Get(), strCopy);
        return dwError;
    }
    if (unlink(strSource.c_str()) != 0) {   // both would stay: the copy goes again
        dwError = OrvWin32FromErrno(errno);
        (void)RemoveWorkingFileIn(m_fd.Get(), fdCopy.Get(), strFinal);
    }
    return dwError;
}

DWORD COrvDocumentFolder::Flush() const
{
    const int iError = FlushFd(m_fd.Get());
    return iError == 0 ? ERROR_SUCCESS : OrvWin32FromErrno(iError);
}
