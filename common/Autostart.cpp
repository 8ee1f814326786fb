#include "common/Autostart.h"

#include <orv/platform/LastError.h>
#include <orv/platform/UniqueFd.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

constexpr const char* ENTRY_NAME = "/autostart/orvane-OrvIOB1.desktop";
constexpr std::string_view GROUP = "[Desktop Entry]\n";
constexpr std::string_view HIDDEN = "Hidden=true\n";

std::string Getenv(const char* pszName)
{
    const char* psz = std::getenv(pszName);
    return psz != nullptr ? psz : "";
}

std::string UserEntryPath()
{
    std::string strConfig = Getenv("XDG_CONFIG_HOME");
    if (strConfig.empty())
        strConfig = Getenv("HOME") + "/.config";
    return strConfig + ENTRY_NAME;
}

// The whole file; false when it cannot be read (it is not there, mostly).
bool ReadEntry(const std::string& strPath, std::string& out_strEntry)
{
    std::ifstream file(strPath, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream ss;
    ss << file.rdbuf();
    out_strEntry = ss.str();
    return true;
}

// The system's entry: the first that a folder of the XDG configuration folders holds; false when
// none does.
bool ReadSystemEntry(std::string& out_strEntry)
{
    std::string strFolders = Getenv("XDG_CONFIG_DIRS");
    if (strFolders.empty())
        strFolders = "/etc/xdg";
    std::istringstream ss(strFolders);
    for (std::string strFolder; std::getline(ss, strFolder, ':');) {
        if (!strFolder.empty() && ReadEntry(strFolder + ENTRY_NAME, out_strEntry))
            return true;
    }
    return false;
}

// The entry without its Hidden line, and with one at the top of its group when bHidden.
std::string WithHidden(const std::string& strEntry, bool bHidden)
{
    std::string strOut;
    std::istringstream ss(strEntry);
    for (std::string strLine; std::getline(ss, strLine);) {
        if (!strLine.starts_with("Hidden="))
            strOut += strLine + '\n';
    }
    if (bHidden) {
        const size_t iGroup = strOut.find(GROUP);
        strOut.insert(iGroup == std::string::npos ? strOut.size() : iGroup + GROUP.size(), HIDDEN);
    }
    return strOut;
}

// Writes the user's entry whole, or not at all: a new file renamed over the old.
DWORD WriteUserEntry(const std::string& strPath, const std::string& strEntry)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(strPath).parent_path(), ec);
    if (ec)
        return OrvWin32FromErrno(ec.value());
    const std::string strNew = strPath + ".new";
    {
        const CUniqueFd fd(open(strNew.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd)
            return OrvWin32FromErrno(errno);
        if (write(fd.Get(), strEntry.data(), strEntry.size()) != static_cast<ssize_t>(strEntry.size())) {
            const int iErrno = errno;
            unlink(strNew.c_str());
            return OrvWin32FromErrno(iErrno);
        }
    }
    if (rename(strNew.c_str(), strPath.c_str()) != 0) {
        const int iErrno = errno;
        unlink(strNew.c_str());
        return OrvWin32FromErrno(iErrno);
    }
    return ERROR_SUCCESS;
}

} // namespace

bool AutostartIsOn()
{
    std::string strEntry;
    if (!ReadEntry(UserEntryPath(), strEntry) && !ReadSystemEntry(strEntry))
        return false;
    std::istringstream ss(strEntry);
    for (std::string strLine; std::getline(ss, strLine);) {
        if (strLine + '\n' == HIDDEN)
            return false;
    }
    return true;
}

DWORD AutostartSet(bool bOn)
{
    const std::string strUserPath = UserEntryPath();
    std::string strUser;
    std::string strSystem;
    const bool bUser = ReadEntry(strUserPath, strUser);
    const bool bSystem = ReadSystemEntry(strSystem);
    if (!bUser && !bSystem)
        return ERROR_FILE_NOT_FOUND;
    if (!bUser && bOn)
        return ERROR_SUCCESS;   // the system's entry starts it
    const std::string strWanted = WithHidden(bUser ? strUser : strSystem, !bOn);
    // Only the line that hid the system's entry made the user's: the system's alone is left.
    if (bUser && bSystem && strWanted == strSystem)
        return unlink(strUserPath.c_str()) == 0 || errno == ENOENT ? ERROR_SUCCESS : OrvWin32FromErrno(errno);
    if (bUser && strWanted == strUser)
        return ERROR_SUCCESS;
    return WriteUserEntry(strUserPath, strWanted);
}
