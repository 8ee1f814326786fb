/*
 * Provides ShellExecute and FindExecutable on Linux by starting processes or handing targets to
 * xdg-open. "open" on explorer.exe becomes showing a folder; an existing file is started directly
 * only when it is an ELF image, else given to xdg-open; a missing file that looks like an address
 * goes to xdg-open, and a bare name is looked up in PATH. Answers follow the shell convention:
 * above 32 means success, 32 or less is an error code. OrvResolveShortcut treats symbolic links as
 * shortcuts.
 */
#include <orv/platform/Shell.h>

#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Process.h>
#include <orv/platform/UniqueFd.h>

#include "ProgramFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The smallest value that reads as success.
constexpr INT_PTR SHELL_SUCCESS = 33;   // any answer above 32 means success
constexpr char DESKTOP_OPENER[] = "xdg-open";
constexpr char FILE_MANAGER[] = "explorer.exe";
constexpr std::string_view SELECT_SWITCH = "/select,";

bool EqualNoCase(char c1, char c2)
{
    // Only ASCII letters fold, whatever the locale.
    const auto Lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return Lower(c1) == Lower(c2);
}

bool EqualsNoCase(std::string_view sv1, std::string_view sv2)
{
    return sv1.size() == sv2.size() && std::equal(sv1.begin(), sv1.end(), sv2.begin(), EqualNoCase);
}

bool StartsWithNoCase(std::string_view sv, std::string_view svStart)
{
    return sv.size() >= svStart.size() && EqualsNoCase(sv.substr(0, svStart.size()), svStart);
}

// "scheme:..." with a scheme of two or more characters, as in "https:" or "mailto:".
bool IsAddress(std::string_view sv)
{
    const size_t iColon = sv.find(':');
    // A scheme of one letter is rejected, so "C:\x" is not an address; "1a:b" fails the
    // first-letter test.
    if (iColon == std::string_view::npos || iColon < 2 || !std::isalpha(static_cast<unsigned char>(sv[0])))
        return false;
    return std::all_of(sv.begin(), sv.begin() + static_cast<ptrdiff_t>(iColon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// The file as an absolute path: taken from the folder when relative, and the folder from the
// current one when it is relative too.
std::string AbsoluteIn(const char* pszDirectory, const std::string& strFile)
{
    std::filesystem::path path(strFile);
    // An empty directory string counts as none.
    if (path.is_relative() && pszDirectory != nullptr && *pszDirectory != '\0')
        path = std::filesystem::path(pszDirectory) / path;
    // absolute() only prepends the current folder; it does not resolve links or "..".
    return std::filesystem::absolute(path).string();
}

// A program "open" may start: an executable ELF image. A script or any other file with the
// execute bit is a document, since the bit alone says nothing of what a received file holds.
bool IsProgramImage(const std::string& strPath)
{
    if (!OrvIsProgramFile(strPath))
        return false;
    // A failed open or a file shorter than four bytes counts as not a program.
    const CUniqueFd fd(open(strPath.c_str(), O_RDONLY | O_CLOEXEC));
    char achMagic[4] = {};
    return fd && read(fd.Get(), achMagic, sizeof achMagic) == sizeof achMagic &&
           std::memcmp(achMagic, "\x7F" "ELF", sizeof achMagic) == 0;
}

bool Exists(const std::string& strPath, bool bFolder = false)
{
    struct stat st{};
    // Without bFolder, any existing entry passes.
    return stat(strPath.c_str(), &st) == 0 && (!bFolder || S_ISDIR(st.st_mode));
}

INT_PTR Start(const std::string& strProgram, const std::vector<std::string>& astrArgs, const char* pszDirectory)
{
    const HANDLE hProcess = OrvCreateProcess(strProgram, astrArgs, pszDirectory, nullptr);
    if (hProcess == nullptr) {
        const DWORD dwError = GetLastError();
        // Error codes of 33 or more would read as success, so they become ERROR_GEN_FAILURE; an
        // error of 2 comes back as 2.
        return dwError < SHELL_SUCCESS ? static_cast<INT_PTR>(dwError) : static_cast<INT_PTR>(ERROR_GEN_FAILURE);
    }
    // The process is left to run; only whether it started is reported.
    CloseHandle(hProcess);
    return SHELL_SUCCESS;
}

// xdg-open with the target (an absolute path or an address) as its one argument.
INT_PTR OpenWithDesktop(const std::string& strTarget)
{
    std::string strOpener;
    if (OrvFindProgram(DESKTOP_OPENER, strOpener) != ERROR_SUCCESS)
        return SE_ERR_NOASSOC;
    return Start(strOpener, {strTarget}, nullptr);
}

// The file manager's arguments: "/select,<path>" (or "/select," then the path) shows the folder
// that holds the path; another argument names the folder to show.
INT_PTR ShowInFileManager(const char* pszParameters, const char* pszDirectory)
{
    const std::vector<std::string> astrArgs = OrvSplitCommandLine(pszParameters ? pszParameters : "");
    std::string strFolder;
    // The last folder-naming argument wins. "/select," followed by a separate argument takes that
    // argument as the path; "/select,a b/c.txt" as one argument shows "<dir>/a b".
    for (size_t i = 0; i < astrArgs.size(); ++i) {
        if (!StartsWithNoCase(astrArgs[i], SELECT_SWITCH)) {
            strFolder = AbsoluteIn(pszDirectory, astrArgs[i]);
            continue;
        }
        std::string strSelected = astrArgs[i].substr(SELECT_SWITCH.size());
        if (strSelected.empty() && i + 1 < astrArgs.size())
            strSelected = astrArgs[++i];
        strFolder = std::filesystem::path(AbsoluteIn(pszDirectory, strSelected)).parent_path().string();
    }
    // The folder must exist and be a directory.
    if (strFolder.empty() || !Exists(strFolder, true))
        return SE_ERR_PNF;
    return OpenWithDesktop(strFolder);
}

INT_PTR Open(const std::string& strFile, const char* pszParameters, const char* pszDirectory)
{
    // Matches only the bare name, in any case; a path ending in explorer.exe does not.
    if (EqualsNoCase(strFile, FILE_MANAGER))
        return ShowInFileManager(pszParameters, pszDirectory);
    const std::vector<std::string> astrArgs = OrvSplitCommandLine(pszParameters ? pszParameters : "");
    const std::string strPath = AbsoluteIn(pszDirectory, strFile);
    // An existing path is tried before the address test, so a file named like "ab:c" opens as a
    // file.
    if (Exists(strPath))
        return IsProgramImage(strPath) ? Start(strPath, astrArgs, pszDirectory) : OpenWithDesktop(strPath);
    if (IsAddress(strFile))
        return OpenWithDesktop(strFile);
    // A name with a slash that does not exist is not looked up in PATH.
    if (strFile.find('/') != std::string::npos)
        return SE_ERR_FNF;
    std::string strProgram;   // a program to look up in PATH
    if (OrvFindProgram(strFile, strProgram) != ERROR_SUCCESS)
        return SE_ERR_FNF;
    // A PATH hit that is not an ELF image gives ERROR_BAD_FORMAT, below 33 and so a failure.
    return IsProgramImage(strProgram) ? Start(strFile, astrArgs, pszDirectory) : static_cast<INT_PTR>(ERROR_BAD_FORMAT);
}

} // namespace

INT_PTR ShellExecute(HWND, const char* pszVerb, const char* pszFile, const char* pszParameters,
                     const char* pszDirectory, INT) noexcept
{
    try {
        if (pszFile == nullptr || *pszFile == '\0')
            return SE_ERR_FNF;
        // A null verb means "open"; verbs compare without case.
        const std::string_view svVerb = pszVerb != nullptr ? pszVerb : "open";
        if (EqualsNoCase(svVerb, "open"))
            return Open(pszFile, pszParameters, pszDirectory);
        if (!EqualsNoCase(svVerb, "explore"))
            return SE_ERR_NOASSOC;
        // "explore" hands any existing path, file or folder, to xdg-open.
        const std::string strPath = AbsoluteIn(pszDirectory, pszFile);
        return Exists(strPath) ? OpenWithDesktop(strPath) : SE_ERR_FNF;
    } catch (...) {
        return SE_ERR_OOM;
    }
}

INT_PTR FindExecutable(const char* pszFile, const char* pszDirectory, char* pszResult) noexcept
{
    try {
        // The buffer is emptied before the other checks, so each later failure leaves an empty
        // string.
        if (pszResult == nullptr)
            return SE_ERR_OOM;
        *pszResult = '\0';
        if (pszFile == nullptr || *pszFile == '\0')
            return SE_ERR_FNF;
        std::string strProgram = AbsoluteIn(pszDirectory, pszFile);
        if (!Exists(strProgram))
            return SE_ERR_FNF;
        // For a document, the answer is the path of xdg-open.
        if (!IsProgramImage(strProgram) && OrvFindProgram(DESKTOP_OPENER, strProgram) != ERROR_SUCCESS)
            return SE_ERR_NOASSOC;
        // The answer must fit MAX_PATH bytes including the NUL.
        if (strProgram.size() + 1 > MAX_PATH)
            return SE_ERR_OOM;
        std::memcpy(pszResult, strProgram.c_str(), strProgram.size() + 1);
        return SHELL_SUCCESS;
    } catch (...) {
        return SE_ERR_OOM;
    }
}

DWORD OrvResolveShortcut(const char* pszLink, std::string& out_strTarget) noexcept
{
    struct stat st{};
    // Only a symbolic link counts; a regular file gives ERROR_NOT_A_REPARSE_POINT.
    if (pszLink == nullptr || lstat(pszLink, &st) != 0 || !S_ISLNK(st.st_mode))
        return ERROR_NOT_A_REPARSE_POINT;
    // realpath resolves the whole link chain to an absolute path; a broken link fails and its
    // errno becomes a Win32 error.
    const std::unique_ptr<char, decltype(&free)> pszTarget(realpath(pszLink, nullptr), &free);
    if (!pszTarget)
        return OrvWin32FromErrno(errno);
    try {
        out_strTarget = pszTarget.get();
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}
