#include "WorkingFiles.h"

#include <orv/platform/Folders.h>
#include <orv/platform/StateRecords.h>
#include <orv/platform/UniqueFd.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace orv::platform {
namespace {

struct Entry {
    std::string strFolder;   // the folder's path when the file was made
    FileId folder;
    FileId file;
    std::string strBirth;    // "seconds.nanoseconds", or "" where the file system keeps none
    std::string strName;
};

// The birth time of what the path names (relative to fd; "" with AT_EMPTY_PATH: fd itself), never
// followed; "" where the file system keeps none.
std::string BirthTime(int fd, const char* pszPath, int iFlags)
{
    struct statx stx{};
    if (statx(fd, pszPath, iFlags | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx) != 0 || (stx.stx_mask & STATX_BTIME) == 0)
        return "";
    return std::to_string(stx.stx_btime.tv_sec) + '.' + std::to_string(stx.stx_btime.tv_nsec);
}

// The folder of the entries, created when missing; "" when there is none.
std::string EntryFolder()
{
    return OrvStateRecordFolder("working");
}

std::string EntryName(FileId file)
{
    return std::to_string(file.dev) + '-' + std::to_string(file.ino);
}

// The path the kernel has for an open folder.
std::optional<std::string> PathOf(int fdFolder)
{
    const std::string strSelf = "/proc/self/fd/" + std::to_string(fdFolder);
    char szPath[PATH_MAX];
    const ssize_t cch = readlink(strSelf.c_str(), szPath, sizeof szPath);
    if (cch <= 0 || static_cast<size_t>(cch) == sizeof szPath)
        return std::nullopt;
    return std::string(szPath, static_cast<size_t>(cch));
}

// An entry as written; nullopt for one cut short or not of this form.
std::optional<Entry> ReadEntry(int fdEntries, const char* pszName)
{
    const std::optional<std::vector<std::string>> optFields = OrvReadStateRecord(fdEntries, pszName, 7);
    if (!optFields)
        return std::nullopt;
    const std::vector<std::string>& astrFields = *optFields;
    const auto fnNumber = [](const std::string& str) { return std::strtoull(str.c_str(), nullptr, 10); };
    return Entry{astrFields[0],
                 {static_cast<dev_t>(fnNumber(astrFields[1])), static_cast<ino_t>(fnNumber(astrFields[2]))},
                 {static_cast<dev_t>(fnNumber(astrFields[3])), static_cast<ino_t>(fnNumber(astrFields[4]))},
                 astrFields[5], astrFields[6]};
}

// Whether a process has the file open: a writer still at work. The descriptors in /proc show
// those of the user's own processes, which are the only writers of the user's working files.
bool IsOpenInAnyProcess(FileId file)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> pProc(opendir("/proc"), &closedir);
    if (!pProc)
        return true;   // cannot tell: kept
    while (const dirent* pProcess = readdir(pProc.get())) {
        const std::string strPid = pProcess->d_name;
        if (strPid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string strFds = "/proc/" + strPid + "/fd/";
        const std::unique_ptr<DIR, int (*)(DIR*)> pFds(opendir(strFds.c_str()), &closedir);
        if (!pFds)
            continue;   // another user's process, or one that has ended
        while (const dirent* pFd = readdir(pFds.get())) {
            struct stat st{};
            if (stat((strFds + pFd->d_name).c_str(), &st) == 0 && FileIdOf(st) == file)
                return true;
        }
    }
    return false;
}

// Removes the entry's file if it is still the file made, under its name in its folder, and no
// writer has it open, and adds its path to the list. True when the entry is to stay: its writer is
// at work.
bool RemoveIfLeftover(const Entry& entry, std::vector<std::string>& inout_astrRemoved)
{
    const CUniqueFd fdFolder(open(entry.strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat stFolder{}, st{};
    if (!fdFolder || fstat(fdFolder.Get(), &stFolder) != 0 || FileIdOf(stFolder) != entry.folder)
        return false;
    if (fstatat(fdFolder.Get(), entry.strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        FileIdOf(st) != entry.file || BirthTime(fdFolder.Get(), entry.strName.c_str(), 0) != entry.strBirth)
        return false;
    if (IsOpenInAnyProcess(entry.file))
        return true;
    if (unlinkat(fdFolder.Get(), entry.strName.c_str(), 0) == 0)
        inout_astrRemoved.push_back(entry.strFolder + (entry.strFolder == "/" ? "" : "/") + entry.strName);
    return false;
}

} // namespace

void WorkingFileRecord(int fdFolder, const std::string& strName, int fdFile)
{
    struct stat stFolder{}, stFile{};
    const std::optional<std::string> strFolder = PathOf(fdFolder);
    const std::string strEntries = EntryFolder();
    if (!strFolder || strEntries.empty() || fstat(fdFolder, &stFolder) != 0 || fstat(fdFile, &stFile) != 0)
        return;
    const FileId folder = FileIdOf(stFolder), file = FileIdOf(stFile);
    (void)OrvWriteStateRecord(strEntries + EntryName(file),
                              {*strFolder, std::to_string(folder.dev), std::to_string(folder.ino),
                               std::to_string(file.dev), std::to_string(file.ino), BirthTime(fdFile, "", AT_EMPTY_PATH),
                               strName});
}

void WorkingFileForget(FileId file)
{
    if (const std::string strEntries = EntryFolder(); !strEntries.empty())
        unlink((strEntries + EntryName(file)).c_str());
}

void WorkingFileForget(int fd)
{
    if (struct stat st{}; fstat(fd, &st) == 0)
        WorkingFileForget(FileIdOf(st));
}

std::vector<std::string> WorkingFilesRemoveLeftovers()
{
    std::vector<std::string> astrRemoved;
    const std::string strEntries = EntryFolder();
    const CUniqueFd fdEntries(strEntries.empty() ? -1 : open(strEntries.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fdEntries)
        return astrRemoved;
    std::vector<std::string> astrNames;
    {
        const std::unique_ptr<DIR, int (*)(DIR*)> pDir(fdopendir(dup(fdEntries.Get())), &closedir);
        if (!pDir)
            return astrRemoved;
        while (const dirent* pEntry = readdir(pDir.get())) {
            if (pEntry->d_name[0] != '.')
                astrNames.emplace_back(pEntry->d_name);
        }
    }
    for (const std::string& strName : astrNames) {
        const std::optional<Entry> entry = ReadEntry(fdEntries.Get(), strName.c_str());
        if (!entry || !RemoveIfLeftover(*entry, astrRemoved))
            unlinkat(fdEntries.Get(), strName.c_str(), 0);
    }
    return astrRemoved;
}

} // namespace orv::platform
