/*
 * Keeps a shared directory of windows in a private "windows/" folder under the runtime folder.
 * Each published window is a file "w<8 hex>" holding a text entry, kept under an exclusive flock
 * by its owner while the window lives, next to a socket "s<8 hex>". Handles come from a locked
 * "counter" file that only counts up. Registered message names live in a locked "messages" table,
 * where a name's record position gives its number from 0xC000. Readers probe the lock without
 * waiting to tell live owners from dead ones and remove what dead ones left.
 */
#include "WindowDirectory.h"

#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Window.h>

#include "OutOfMemory.h"
#include "PrivateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

namespace orv::platform {
namespace {

constexpr HWND FIRST_HWND = 0x00010000;         // above HWND_BROADCAST
constexpr HWND LAST_HWND = 0xFFFF0000;          // below HWND_MESSAGE
constexpr UINT FIRST_MESSAGE = 0xC000;
constexpr size_t MAX_MESSAGES = 0x4000;         // 0xC000 to 0xFFFF
constexpr size_t MAX_MESSAGE_NAME = 255;        // bytes, as long as a Win32 atom name
// Each record is at most 3 length digits, ':', 255 name bytes and '\n', which is the name plus 5,
// or 260 bytes. So the table is capped at 0x4000 * 260 = 4,259,840 bytes.
constexpr size_t MAX_MESSAGE_TABLE = MAX_MESSAGES * (MAX_MESSAGE_NAME + 5);
constexpr size_t MAX_ENTRY = 65536;             // bytes of one window's entry

std::string Hex8(DWORD dw)
{
    char sz[9];
    // A DWORD always fits in 8 hex digits, so names are fixed width and uppercase. For example,
    // 0x00010000 gives "00010000", which HandleOfName depends on.
    std::snprintf(sz, sizeof sz, "%08X", static_cast<unsigned>(dw));
    return sz;
}

// Opens one of the folder's shared files, creating it empty, and locks it until the descriptor
// closes. Holders are quick, and a holder that dies lets go, so the wait has no limit.
DWORD OpenLocked(const char* pszName, CUniqueFd& out_fd)
{
    std::string strFolder;
    if (const DWORD dwError = WindowFolder(strFolder))
        return dwError;
    // O_NOFOLLOW refuses a symlink planted at the final name, and mode 0600 keeps a newly created
    // file owner-only.
    CUniqueFd fd(open((strFolder + pszName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return OrvWin32FromErrno(errno);
    while (flock(fd.Get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return OrvWin32FromErrno(errno);
    }
    out_fd = std::move(fd);
    return ERROR_SUCCESS;
}

// The whole file, refused (ERROR_INVALID_DATA) when longer than cbMax.
DWORD ReadAll(int fd, size_t cbMax, std::string& out_str)
{
    std::string str;
    char ab[4096];
    for (;;) {
        // Reads at the offset str.size(), so the result does not depend on the descriptor's
        // current position.
        const ssize_t cb = pread(fd, ab, sizeof ab, static_cast<off_t>(str.size()));
        if (cb < 0 && errno == EINTR)
            continue;
        if (cb < 0)
            return OrvWin32FromErrno(errno);
        if (cb == 0)
            break;
        // Written as a subtraction so it cannot overflow; str.size() never exceeds cbMax here. For
        // example, with 65,000 bytes held, cbMax 65,536 and a 4,096-byte chunk, the file is
        // refused.
        if (static_cast<size_t>(cb) > cbMax - str.size())
            return ERROR_INVALID_DATA;
        str.append(ab, static_cast<size_t>(cb));
    }
    out_str = std::move(str);
    return ERROR_SUCCESS;
}

DWORD WriteAllAt(int fd, std::string_view sv, off_t off)
{
    while (!sv.empty()) {
        // pwrite may write only part of the buffer, so the loop resumes with the rest at the
        // advanced offset.
        const ssize_t cb = pwrite(fd, sv.data(), sv.size(), off);
        if (cb < 0 && errno == EINTR)
            continue;
        if (cb < 0)
            return OrvWin32FromErrno(errno);
        sv.remove_prefix(static_cast<size_t>(cb));
        off += cb;
    }
    return ERROR_SUCCESS;
}

// Reads a decimal number followed by cEnd from the front of sv.
bool TakeNumber(std::string_view& sv, char cEnd, size_t& out_u)
{
    size_t u = 0;
    const auto [pEnd, ec] = std::from_chars(sv.data(), sv.data() + sv.size(), u);
    // Needs at least one digit, a terminator right after it, and a value that fits. For example,
    // "12:abc" with ':' yields 12 and leaves "abc"; "12" alone or "-1:" fails.
    if (ec != std::errc{} || pEnd == sv.data() || pEnd == sv.data() + sv.size() || *pEnd != cEnd)
        return false;
    sv.remove_prefix(static_cast<size_t>(pEnd - sv.data()) + 1);
    out_u = u;
    return true;
}

// The table of "<length>:<name>\n" records; views into svTable.
DWORD ParseMessageNames(std::string_view svTable, std::vector<std::string_view>& out_aNames)
{
    while (!svTable.empty()) {
        size_t cch;
        // The check cch >= size makes sure the '\n' at index cch exists. For example, "5:hello\n"
        // leaves "hello\n" with '\n' at index 5.
        if (!TakeNumber(svTable, ':', cch) || cch == 0 || cch > MAX_MESSAGE_NAME || cch >= svTable.size() ||
            svTable[cch] != '\n')
            return ERROR_INVALID_DATA;
        // The views point into svTable's storage, so the caller's string must outlive out_aNames.
        out_aNames.push_back(svTable.substr(0, cch));
        svTable.remove_prefix(cch + 1);
    }
    return ERROR_SUCCESS;
}

DWORD RegisterName(std::string_view svName, UINT& out_uMessage)
{
    CUniqueFd fd;
    if (const DWORD dwError = OpenLocked("messages", fd))
        return dwError;
    std::string strTable;
    if (const DWORD dwError = ReadAll(fd.Get(), MAX_MESSAGE_TABLE, strTable))
        return dwError;
    std::vector<std::string_view> aNames;
    if (const DWORD dwError = ParseMessageNames(strTable, aNames))
        return dwError;
    // The name is matched without regard to ASCII letter case, so "Foo" and "FOO" get one number.
    const auto it = std::find_if(aNames.begin(), aNames.end(),
                                 [&](std::string_view svKnown) { return NamesEqual(svKnown, svName); });
    if (it != aNames.end()) {
        // The record's index is the offset from FIRST_MESSAGE; the third record gives 0xC002.
        out_uMessage = FIRST_MESSAGE + static_cast<UINT>(it - aNames.begin());
        return ERROR_SUCCESS;
    }
    // 0x4000 names already fill 0xC000 to 0xFFFF.
    if (aNames.size() >= MAX_MESSAGES)
        return ERROR_NOT_ENOUGH_MEMORY;
    // The record is appended at the old end while the lock is still held, so its index is the old
    // name count.
    const std::string strRecord = std::to_string(svName.size()) + ':' + std::string(svName) + '\n';
    if (const DWORD dwError = WriteAllAt(fd.Get(), strRecord, static_cast<off_t>(strTable.size()))) {
        [[maybe_unused]] const int i = ftruncate(fd.Get(), static_cast<off_t>(strTable.size()));   // no half record
        return dwError;
    }
    out_uMessage = FIRST_MESSAGE + static_cast<UINT>(aNames.size());
    return ERROR_SUCCESS;
}

// A header line of seven space-separated decimals, then the class and title bytes with no
// separator; ParseEntry splits them by the two lengths. For example, pid 10, tid 11, top-level,
// parent 0, id 0, "Btn" and "OK" gives "10 11 1 0 0 3 2\nBtnOK".
std::string FormatEntry(const CWindowEntry& entry)
{
    return std::to_string(entry.dwProcessId) + ' ' + std::to_string(entry.dwThreadId) + ' ' +
           (entry.bTopLevel ? '1' : '0') + ' ' + std::to_string(entry.hwndParent) + ' ' + std::to_string(entry.dwId) +
           ' ' + std::to_string(entry.strClass.size()) + ' ' + std::to_string(entry.strTitle.size()) + '\n' +
           entry.strClass + entry.strTitle;
}

DWORD ParseEntry(HWND hwnd, std::string_view sv, CWindowEntry& out_entry)
{
    size_t uPid, uTid, uTopLevel, uParent, uId, cbClass, cbTitle;
    if (!TakeNumber(sv, ' ', uPid) || !TakeNumber(sv, ' ', uTid) || !TakeNumber(sv, ' ', uTopLevel) ||
        !TakeNumber(sv, ' ', uParent) || !TakeNumber(sv, ' ', uId) || !TakeNumber(sv, ' ', cbClass) ||
        !TakeNumber(sv, '\n', cbTitle))
        return ERROR_INVALID_DATA;
    // The bounds are needed because size_t can be wider than DWORD. The title must take exactly
    // the remaining bytes, so trailing or missing bytes are refused.
    if (uPid > 0xFFFFFFFF || uTid > 0xFFFFFFFF || uTopLevel > 1 || uParent > 0xFFFFFFFF || uId > 0xFFFFFFFF ||
        cbClass > sv.size() || cbTitle != sv.size() - cbClass)
        return ERROR_INVALID_DATA;
    out_entry = CWindowEntry{hwnd,
                             static_cast<DWORD>(uPid),
                             static_cast<DWORD>(uTid),
                             uTopLevel == 1,
                             std::string(sv.substr(0, cbClass)),
                             std::string(sv.substr(cbClass)),
                             static_cast<HWND>(uParent),
                             static_cast<DWORD>(uId)};
    return ERROR_SUCCESS;
}

// The entry of a live window. An entry whose lock is free was left by a dead process: it goes,
// with its socket. Names are never reused, so this cannot remove anything of a live window, even
// when the owner is withdrawing the same entry at this moment.
DWORD ReadLiveEntry(const std::string& strFolder, HWND hwnd, CWindowEntry& out_entry)
{
    const std::string strName = Hex8(hwnd);
    const std::string strPath = strFolder + 'w' + strName;
    CUniqueFd fd(open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return errno == ENOENT ? ERROR_INVALID_WINDOW_HANDLE : OrvWin32FromErrno(errno);
    // A shared non-blocking lock succeeds only when no one holds the exclusive lock that Publish
    // takes and keeps until Withdraw or process exit.
    if (flock(fd.Get(), LOCK_SH | LOCK_NB) == 0) {
        unlink(strPath.c_str());
        unlink((strFolder + 's' + strName).c_str());
        return ERROR_INVALID_WINDOW_HANDLE;
    }
    // EWOULDBLOCK is the live case: the owner still holds its exclusive lock.
    if (errno != EWOULDBLOCK)
        return OrvWin32FromErrno(errno);
    std::string strEntry;
    if (const DWORD dwError = ReadAll(fd.Get(), MAX_ENTRY, strEntry))
        return dwError;
    return ParseEntry(hwnd, strEntry, out_entry);
}

// The window named by a directory entry "w<8 hex>", or 0.
HWND HandleOfName(const char* pszName)
{
    // Requiring exactly 9 characters starting with 'w' skips the 't' temporary names, the 's'
    // sockets and the shared files.
    if (pszName[0] != 'w' || std::strlen(pszName) != 9)
        return 0;
    DWORD dw = 0;
    const auto [pEnd, ec] = std::from_chars(pszName + 1, pszName + 9, dw, 16);
    // The round trip through Hex8 accepts only names Publish can produce; "w0001000a" parses but
    // formats back as "0001000A", so it is rejected.
    return ec == std::errc{} && pEnd == pszName + 9 && Hex8(dw) == pszName + 1 ? dw : 0;
}

} // namespace

bool NamesEqual(std::string_view sv1, std::string_view sv2)
{
    // Case folding covers only ASCII A to Z; every other byte is compared as is.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return sv1.size() == sv2.size() &&
           std::equal(sv1.begin(), sv1.end(), sv2.begin(), [&](char c1, char c2) { return lower(c1) == lower(c2); });
}

DWORD WindowFolder(std::string& out_strFolder)
{
    std::string strRuntime;
    if (const DWORD dwError = OrvRuntimeFolder(strRuntime))
        return dwError;
    const std::string strFolder = strRuntime + "windows/";
    if (const DWORD dwError = OrvEnsurePrivateFolder(strFolder))
        return dwError;
    out_strFolder = strFolder;
    return ERROR_SUCCESS;
}

// Builds the path only, without creating or checking the folder as WindowFolder does.
std::string WindowFolderPath()
{
    return OrvRuntimeFolderPath() + "windows/";
}

DWORD WindowSocketPath(HWND hwnd, std::string& out_strPath)
{
    std::string strFolder;
    if (const DWORD dwError = WindowFolder(strFolder))
        return dwError;
    // The socket shares the entry's 8-hex name with an 's' prefix, which lets ReadLiveEntry remove
    // both.
    out_strPath = strFolder + 's' + Hex8(hwnd);
    return ERROR_SUCCESS;
}

DWORD WindowNewHandle(HWND& out_hwnd)
{
    CUniqueFd fd;
    if (const DWORD dwError = OpenLocked("counter", fd))
        return dwError;
    // An empty file makes pread return 0 and keeps this default, so the first handle handed out is
    // FIRST_HWND.
    uint32_t uLast = FIRST_HWND - 1;   // an empty counter: none handed out yet
    const ssize_t cb = pread(fd.Get(), &uLast, sizeof uLast, 0);
    if (cb < 0)
        return OrvWin32FromErrno(errno);
    // A short read or a value below the starting point means the file was not written by this
    // code.
    if ((cb != 0 && cb != sizeof uLast) || uLast < FIRST_HWND - 1)
        return ERROR_INVALID_DATA;
    // The last handle ever handed out is LAST_HWND itself.
    if (uLast >= LAST_HWND)
        return ERROR_NOT_ENOUGH_QUOTA;
    const uint32_t uNext = uLast + 1;
    // The counter is stored as four raw bytes in host byte order.
    if (const DWORD dwError = WriteAllAt(fd.Get(), std::string_view(reinterpret_cast<const char*>(&uNext), sizeof uNext), 0))
        return dwError;
    out_hwnd = uNext;
    return ERROR_SUCCESS;
}

DWORD CPublishedWindow::Publish(const CWindowEntry& entry)
{
    const std::string strEntry = FormatEntry(entry);
    if (strEntry.size() > MAX_ENTRY)
        return ERROR_INVALID_PARAMETER;
    std::string strFolder;
    if (const DWORD dwError = WindowFolder(strFolder))
        return dwError;
    // Written and locked under a temporary name, so that the entry is complete and locked from
    // the moment it appears.
    const std::string strName = Hex8(entry.hwnd);
    const std::string strTemp = strFolder + 't' + strName;
    const std::string strPath = strFolder + 'w' + strName;
    // O_EXCL fails if the temporary name already exists, so two publishes of one handle cannot
    // share it.
    CUniqueFd fd(open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return OrvWin32FromErrno(errno);
    DWORD dwError = flock(fd.Get(), LOCK_EX | LOCK_NB) == 0 ? WriteAllAt(fd.Get(), strEntry, 0)
                                                             : OrvWin32FromErrno(errno);
    // rename makes the complete, locked entry appear under its final name in one step.
    if (!dwError && rename(strTemp.c_str(), strPath.c_str()) != 0)
        dwError = OrvWin32FromErrno(errno);
    if (dwError) {
        unlink(strTemp.c_str());
        return dwError;
    }
    m_strPath = strPath;
    // Keeping the descriptor keeps the lock, and with it the entry's claim to be live.
    m_fdLocked = std::move(fd);
    return ERROR_SUCCESS;
}

void CPublishedWindow::Withdraw()
{
    if (!m_fdLocked)
        return;
    unlink(m_strPath.c_str());   // before the lock goes: a free lock means a dead owner
    m_fdLocked.Reset();
}

DWORD WindowLookup(HWND hwnd, CWindowEntry& out_entry)
{
    std::string strFolder;
    if (const DWORD dwError = WindowFolder(strFolder))
        return dwError;
    return ReadLiveEntry(strFolder, hwnd, out_entry);
}

DWORD WindowList(std::vector<CWindowEntry>& out_aEntries)
{
    std::string strFolder;
    if (const DWORD dwError = WindowFolder(strFolder))
        return dwError;
    // closedir is the deleter, so the stream closes on every return.
    const std::unique_ptr<DIR, int (*)(DIR*)> pDir(opendir(strFolder.c_str()), closedir);
    if (!pDir)
        return OrvWin32FromErrno(errno);
    std::vector<HWND> aHandles;
    while (const dirent* pEntry = readdir(pDir.get())) {
        if (const HWND hwnd = HandleOfName(pEntry->d_name))
            aHandles.push_back(hwnd);
    }
    // The counter only counts up, so sorting by handle lists windows in the order their handles
    // were issued.
    std::sort(aHandles.begin(), aHandles.end());
    std::vector<CWindowEntry> aEntries;
    for (const HWND hwnd : aHandles) {
        CWindowEntry entry;
        // Any entry that fails, whether dead, vanished or malformed, is skipped rather than
        // failing the list.
        if (ReadLiveEntry(strFolder, hwnd, entry) == ERROR_SUCCESS)
            aEntries.push_back(std::move(entry));
    }
    out_aEntries = std::move(aEntries);
    return ERROR_SUCCESS;
}

} // namespace orv::platform

UINT RegisterWindowMessage(const char* pszString) noexcept
{
    return RunOrOutOfMemory(0, [&]() -> UINT {
        // The length limit matches ParseMessageNames, which would refuse a longer record when the
        // table is read back.
        if (pszString == nullptr || *pszString == '\0' || std::strlen(pszString) > orv::platform::MAX_MESSAGE_NAME) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // 0 is the failure result, with the reason left in the last error.
        UINT uMessage = 0;
        if (const DWORD dwError = orv::platform::RegisterName(pszString, uMessage)) {
            SetLastError(dwError);
            return 0;
        }
        return uMessage;
    });
}
