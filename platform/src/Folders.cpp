#include <orv/platform/Folders.h>

#include <orv/platform/LastError.h>
#include <orv/platform/UniqueFd.h>

#include "PrivateFolder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// What the system adds to the name of a running program's file that was removed or replaced.
constexpr std::string_view REMOVED_SUFFIX = " (deleted)";

std::string Getenv(const char* pszName)
{
    const char* psz = std::getenv(pszName);
    return psz ? psz : "";
}

std::string WithSlash(std::string str)
{
    if (str.empty() || str.back() != '/')
        str += '/';
    return str;
}

std::string FolderOf(const std::string& strFile)
{
    return strFile.substr(0, strFile.find_last_of('/') + 1);
}

std::string TmpBase()
{
    const std::string strTmp = Getenv("TMPDIR");
    return WithSlash(strTmp.empty() ? "/tmp" : strTmp);
}

DWORD UnderRoot(const char* pszSub, std::string& out_strFolder)
{
    const std::string strFolder = WithSlash(OrvRootFolder()) + pszSub + '/';
    if (const DWORD dwError = OrvEnsurePrivateFolder(strFolder))
        return dwError;
    out_strFolder = strFolder;
    return ERROR_SUCCESS;
}

// Copies a folder into a Win32 caller's buffer with the Win32 length rules.
DWORD CopyOut(DWORD dwError, const std::string& strFolder, char* pszBuffer, DWORD nSize)
{
    if (dwError) {
        SetLastError(dwError);
        return 0;
    }
    if (strFolder.size() + 1 > nSize)
        return static_cast<DWORD>(strFolder.size() + 1);
    if (pszBuffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memcpy(pszBuffer, strFolder.c_str(), strFolder.size() + 1);
    return static_cast<DWORD>(strFolder.size());
}

// The program folder without its trailing '/', as GetWindowsDirectory gives it.
DWORD DeliverablesFolder(std::string& out_strFolder)
{
    std::string strFolder;
    if (const DWORD dwError = OrvProgramFolder(strFolder))
        return dwError;
    if (strFolder.size() > 1)
        strFolder.pop_back();
    out_strFolder = strFolder;
    return ERROR_SUCCESS;
}

// Reads XDG_<NAME>_DIR from user-dirs.dirs ("$HOME/..." or an absolute path); empty if absent.
std::string XdgUserDir(const std::string& strHome, std::string_view svKey)
{
    std::string strConfig = Getenv("XDG_CONFIG_HOME");
    if (strConfig.empty())
        strConfig = strHome + "/.config";
    std::ifstream file(strConfig + "/user-dirs.dirs");
    std::string strLine;
    while (std::getline(file, strLine)) {
        if (!strLine.starts_with(svKey) || strLine.size() < svKey.size() + 3 || strLine[svKey.size()] != '=')
            continue;
        std::string strValue = strLine.substr(svKey.size() + 1);
        if (strValue.size() < 2 || strValue.front() != '"' || strValue.back() != '"')
            continue;
        strValue = strValue.substr(1, strValue.size() - 2);
        if (strValue.starts_with("$HOME"))
            return strHome + strValue.substr(5);
        if (strValue.starts_with("/"))
            return strValue;
    }
    return "";
}

// What group and others' right to write to a folder of the user's makes of it.
enum class EOthersWrite {
    Refuse,    // what they may have put there is not to be trusted: the folder is not used
    Tighten,   // the folder is set to 0700 like one they could only read
};

// Notes why a folder is refused, for the user, when the caller asked; the error goes on.
DWORD Refuse(DWORD dwError, std::string* out_pstrWhy, const std::string& strWhy)
{
    if (out_pstrWhy != nullptr)
        *out_pstrWhy = strWhy;
    return dwError;
}

DWORD RefuseErrno(int iErrno, std::string* out_pstrWhy)
{
    return Refuse(OrvWin32FromErrno(iErrno), out_pstrWhy, std::generic_category().message(iErrno));
}

// The folder open as fd made the user's alone: one of another user's is refused
// (ERROR_ACCESS_DENIED), and so is one group or others may write when eOthersWrite says so;
// otherwise one that group or others may use in any way (only look into, say) is set to 0700.
DWORD KeepToUser(int fd, EOthersWrite eOthersWrite, std::string* out_pstrWhy = nullptr)
{
    struct stat st{};
    if (fstat(fd, &st) != 0)
        return RefuseErrno(errno, out_pstrWhy);
    if (st.st_uid != geteuid())
        return Refuse(ERROR_ACCESS_DENIED, out_pstrWhy, "another user's");
    if (eOthersWrite == EOthersWrite::Refuse && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Refuse(ERROR_ACCESS_DENIED, out_pstrWhy, "others may write into it");
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && fchmod(fd, 0700) != 0)
        return RefuseErrno(errno, out_pstrWhy);
    return ERROR_SUCCESS;
}

// OrvEnsurePrivateFolder; *out_pstrWhy (when given) says why a folder is refused.
DWORD EnsurePrivateFolder(const std::string& strFolder, std::string* out_pstrWhy)
{
    // Without its trailing '/', so that lstat sees a symbolic link itself rather than its target.
    std::string strPath = strFolder;
    while (strPath.size() > 1 && strPath.back() == '/')
        strPath.pop_back();
    // As it nearly always is: there, the user's own, private. Done with one look.
    if (struct stat st{}; lstat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
                          (st.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return ERROR_SUCCESS;
    if (mkdir(strPath.c_str(), 0700) != 0 && errno != EEXIST)
        return RefuseErrno(errno, out_pstrWhy);
    const CUniqueFd fd(open(strPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        // A symbolic link or no folder is refused like a foreign one.
        const int iErrno = errno;
        struct stat st{};
        if (lstat(strPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return Refuse(ERROR_ACCESS_DENIED, out_pstrWhy, "a symbolic link");
        if (iErrno == ELOOP || iErrno == ENOTDIR)
            return Refuse(ERROR_ACCESS_DENIED, out_pstrWhy, "not a folder");
        return RefuseErrno(iErrno, out_pstrWhy);
    }
    return KeepToUser(fd.Get(), EOthersWrite::Refuse, out_pstrWhy);
}

// The folders that can hold the temporary files, in the order they are tried: the usual one; when
// it cannot be used (another user made it first, or others may write into it), a folder of the
// user's own in its place: "tmp" in the runtime folder, else "orvane" in the user's cache folder.
// Each folder's parents, made first where missing, come before it; those ending in '/' must be
// private themselves.
std::vector<std::vector<std::string>> TempFolderCandidates()
{
    const std::string strRun = OrvRuntimeFolderPath();
    if (const std::string strRoot = OrvRootFolder(); !strRoot.empty())
        return {{WithSlash(strRoot) + "tmp/"}, {strRun, strRun + "tmp/"}, {WithSlash(strRoot) + "cache/"}};
    std::vector<std::vector<std::string>> aastr = {{TmpBase() + "orvane-" + std::to_string(geteuid()) + '/'},
                                                   {strRun, strRun + "tmp/"}};
    std::string strCache = Getenv("XDG_CACHE_HOME");
    if (strCache.empty() && !Getenv("HOME").empty())
        strCache = Getenv("HOME") + "/.cache";
    while (strCache.size() > 1 && strCache.back() == '/')
        strCache.pop_back();   // the user's cache folder is only made where missing, never changed
    if (!strCache.empty())
        aastr.push_back({strCache, WithSlash(strCache) + "orvane/"});
    return aastr;
}

// The first of the candidates that can be used; otherwise the first one's error, and in
// *out_pstrWhy (when given) each folder that was refused and why.
DWORD FindTempFolder(std::string& out_strFolder, std::string* out_pstrWhy)
{
    DWORD dwFirstError = ERROR_SUCCESS;
    std::string strWhy;
    for (const std::vector<std::string>& astrSteps : TempFolderCandidates()) {
        DWORD dwError = ERROR_SUCCESS;
        for (const std::string& strStep : astrSteps) {
            std::string strRefusal;
            if (strStep.back() == '/')
                dwError = EnsurePrivateFolder(strStep, &strRefusal);
            else if (mkdir(strStep.c_str(), 0700) != 0 && errno != EEXIST)
                dwError = RefuseErrno(errno, &strRefusal);
            if (dwError != ERROR_SUCCESS) {
                strWhy += (strWhy.empty() ? "" : "; ") + strStep + ": " + strRefusal;
                break;
            }
        }
        if (dwError == ERROR_SUCCESS) {
            out_strFolder = astrSteps.back();
            return ERROR_SUCCESS;
        }
        if (dwFirstError == ERROR_SUCCESS)
            dwFirstError = dwError;
    }
    if (out_pstrWhy != nullptr)
        *out_pstrWhy = strWhy;
    return dwFirstError;
}

} // namespace

std::string OrvRootFolder()
{
    return Getenv("ORV_ROOT");
}

DWORD OrvEnsurePrivateFolder(const std::string& strFolder)
{
    return EnsurePrivateFolder(strFolder, nullptr);
}

DWORD OrvKeepFolderPrivate(int fdFolder)
{
    return KeepToUser(fdFolder, EOthersWrite::Tighten);
}

DWORD OrvKeepUserFolderPrivate(const std::string& strFolder)
{
    const CUniqueFd fd(open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return OrvWin32FromErrno(errno);
    return OrvKeepFolderPrivate(fd.Get());
}

DWORD OrvTempFolder(std::string& out_strFolder)
{
    return FindTempFolder(out_strFolder, nullptr);
}

std::string OrvTempFolderRefusals()
{
    std::string strFolder;
    std::string strWhy;
    return FindTempFolder(strFolder, &strWhy) == ERROR_SUCCESS ? "" : strWhy;
}

std::string OrvRuntimeFolderPath()
{
    if (const std::string strRoot = OrvRootFolder(); !strRoot.empty())
        return WithSlash(strRoot) + "run/";
    const std::string strXdg = Getenv("XDG_RUNTIME_DIR");
    return strXdg.empty() ? TmpBase() + "orvane-" + std::to_string(geteuid()) + "-run/" : WithSlash(strXdg) + "orvane/";
}

DWORD OrvRuntimeFolder(std::string& out_strFolder)
{
    const std::string strFolder = OrvRuntimeFolderPath();
    if (const DWORD dwError = OrvEnsurePrivateFolder(strFolder))
        return dwError;
    out_strFolder = strFolder;
    return ERROR_SUCCESS;
}

DWORD OrvDeviceFolder(std::string& out_strFolder)
{
    if (OrvRootFolder().empty()) {
        out_strFolder.clear();
        return ERROR_SUCCESS;
    }
    return UnderRoot("dev", out_strFolder);
}

DWORD OrvStateFolder(std::string& out_strFolder)
{
    if (!OrvRootFolder().empty())
        return UnderRoot("state", out_strFolder);
    // The folders on the way may not be there yet on a new account.
    std::vector<std::string> astrParents = {Getenv("XDG_STATE_HOME")};
    if (astrParents[0].empty()) {
        const std::string strHome = Getenv("HOME");
        if (strHome.empty())
            return ERROR_PATH_NOT_FOUND;
        astrParents = {strHome + "/.local", strHome + "/.local/state"};
    }
    for (const std::string& strParent : astrParents) {
        if (mkdir(strParent.c_str(), 0700) != 0 && errno != EEXIST)
            return OrvWin32FromErrno(errno);
    }
    const std::string strFolder = WithSlash(astrParents.back()) + "orvane/";
    if (const DWORD dwError = OrvEnsurePrivateFolder(strFolder))
        return dwError;
    out_strFolder = strFolder;
    return ERROR_SUCCESS;
}

DWORD OrvProgramFile(std::string& out_strFile)
{
    char szPath[PATH_MAX];
    const ssize_t cch = readlink("/proc/self/exe", szPath, sizeof szPath - 1);
    if (cch < 0)
        return OrvWin32FromErrno(errno);
    out_strFile.assign(szPath, static_cast<size_t>(cch));
    return ERROR_SUCCESS;
}

bool OrvProgramFileRemoved()
{
    std::string strFile;
    return OrvProgramFile(strFile) == ERROR_SUCCESS && strFile.ends_with(REMOVED_SUFFIX);
}

DWORD OrvProgramPath(std::string& out_strPath)
{
    std::string strFile;
    if (const DWORD dwError = OrvProgramFile(strFile))
        return dwError;
    if (strFile.ends_with(REMOVED_SUFFIX))
        strFile.resize(strFile.size() - REMOVED_SUFFIX.size());
    out_strPath = std::move(strFile);
    return ERROR_SUCCESS;
}

DWORD OrvProgramFolder(std::string& out_strFolder)
{
    std::string strFile;
    if (const DWORD dwError = OrvProgramFile(strFile))
        return dwError;
    out_strFolder = FolderOf(strFile);
    return ERROR_SUCCESS;
}

DWORD OrvModuleFile(const void* pAddressInModule, std::string& out_strFile)
{
    Dl_info info{};
    if (dladdr(pAddressInModule, &info) == 0 || info.dli_fname == nullptr)
        return ERROR_MOD_NOT_FOUND;
    // The full names found so far, by the name the loader gives: a module is asked for its file
    // several times as it sets up, and a loaded module's name keeps its meaning. One list per
    // thread: no lock to take, and a child of fork has its thread's list whole.
    thread_local std::map<std::string, std::string, std::less<>> t_mapFullNames;
    if (const auto it = t_mapFullNames.find(std::string_view(info.dli_fname)); it != t_mapFullNames.end()) {
        out_strFile = it->second;
        return ERROR_SUCCESS;
    }
    // The main program may be reported by the name it was started with; resolve it fully.
    char szPath[PATH_MAX];
    if (realpath(info.dli_fname, szPath) == nullptr)
        return OrvProgramFile(out_strFile);
    out_strFile = szPath;
    t_mapFullNames.emplace(info.dli_fname, out_strFile);
    return ERROR_SUCCESS;
}

DWORD OrvModuleFolder(const void* pAddressInModule, std::string& out_strFolder)
{
    std::string strFile;
    if (const DWORD dwError = OrvModuleFile(pAddressInModule, strFile))
        return dwError;
    out_strFolder = FolderOf(strFile);
    return ERROR_SUCCESS;
}

DWORD OrvCreateTempFile(std::string_view svPrefix, std::string_view svSuffix, std::string& out_strPath)
{
    if (svPrefix.find('/') != std::string_view::npos || svSuffix.find('/') != std::string_view::npos)
        return ERROR_INVALID_NAME;
    std::string strFolder;
    if (const DWORD dwError = OrvTempFolder(strFolder))
        return dwError;
    std::string strPath = strFolder;
    strPath.append(svPrefix).append("XXXXXX").append(svSuffix);
    const int fd = mkostemps(strPath.data(), static_cast<int>(svSuffix.size()), O_CLOEXEC);
    if (fd < 0)
        return OrvWin32FromErrno(errno);
    close(fd);
    out_strPath = std::move(strPath);
    return ERROR_SUCCESS;
}

DWORD OrvUserFolder(EUserFolder eFolder, std::string& out_strFolder)
{
    const std::string strHome = Getenv("HOME");
    if (strHome.empty())
        return ERROR_PATH_NOT_FOUND;
    if (eFolder == EUserFolder::Data || eFolder == EUserFolder::SendTo) {
        const std::string strData = Getenv("XDG_DATA_HOME");
        out_strFolder = WithSlash(strData.empty() ? strHome + "/.local/share" : strData) + "orvane/";
        if (eFolder == EUserFolder::SendTo)
            out_strFolder += "SendTo/";
        return ERROR_SUCCESS;
    }
    const bool bDesktop = eFolder == EUserFolder::Desktop;
    std::string strFolder = XdgUserDir(strHome, bDesktop ? "XDG_DESKTOP_DIR" : "XDG_DOCUMENTS_DIR");
    if (strFolder.empty())
        strFolder = strHome + (bDesktop ? "/Desktop" : "/Documents");
    out_strFolder = WithSlash(strFolder);
    return ERROR_SUCCESS;
}

DWORD GetTempPath(DWORD nSize, char* pszBuffer) noexcept
{
    std::string strFolder;
    const DWORD dwError = OrvTempFolder(strFolder);
    return CopyOut(dwError, strFolder, pszBuffer, nSize);
}

UINT GetWindowsDirectory(char* pszBuffer, UINT nSize) noexcept
{
    std::string strFolder;
    const DWORD dwError = DeliverablesFolder(strFolder);
    return CopyOut(dwError, strFolder, pszBuffer, nSize);
}

UINT GetSystemDirectory(char* pszBuffer, UINT nSize) noexcept
{
    return GetWindowsDirectory(pszBuffer, nSize);
}

DWORD GetCurrentDirectory(DWORD nSize, char* pszBuffer) noexcept
{
    char szPath[PATH_MAX];
    if (getcwd(szPath, sizeof szPath) == nullptr) {
        OrvSetLastErrorFromErrno();
        return 0;
    }
    return CopyOut(ERROR_SUCCESS, szPath, pszBuffer, nSize);
}
