// The windows of all the user's processes, as published in the runtime folder. Internal to
// platform/; RegisterWindowMessage also lives here, over the same folder.
//
// The folder "windows/" of the runtime folder (0700, the user's own) holds:
//   counter     the last number handed out, 4 bytes; read and advanced under flock, so window
//               numbers are unique across processes and never reused while the folder lives
//   messages    the registered message names in order of registration, each "<length>:<name>\n";
//               the n-th (from 0) has the number 0xC000 + n; read and extended under flock
//   w<8 hex>    a window's entry: "<pid> <tid> <top-level 0|1> <parent> <id> <class bytes>
//               <title bytes>\n", then the class and the title (a child's parent window and
//               identifier, 0 for other windows). Its owner holds an exclusive flock on it while the
//               window lives and removes it before letting go, so an entry that can be locked was
//               left by a dead process; whoever finds one removes it and its socket
//   s<8 hex>    the window's listening socket (WindowServer)
#pragma once

#include <orv/platform/Types.h>
#include <orv/platform/UniqueFd.h>

#include <string>
#include <string_view>
#include <vector>

namespace orv::platform {

struct CWindowEntry {
    HWND hwnd = 0;
    DWORD dwProcessId = 0;
    DWORD dwThreadId = 0;
    bool bTopLevel = false;
    std::string strClass;
    std::string strTitle;
    HWND hwndParent = 0;   // a child's parent window, else 0
    DWORD dwId = 0;        // a child's identifier (GWLP_ID)
};

// Class and message names compare without regard to (ASCII) case.
bool NamesEqual(std::string_view sv1, std::string_view sv2);

// The window folder, made and checked (0700, the user's own).
[[nodiscard]] DWORD WindowFolder(std::string& out_strFolder);
// Its path alone, without a look at the disk.
std::string WindowFolderPath();

// The path of the window's listening socket.
[[nodiscard]] DWORD WindowSocketPath(HWND hwnd, std::string& out_strPath);

// A number never handed out before, for a new window.
[[nodiscard]] DWORD WindowNewHandle(HWND& out_hwnd);

// A window's entry, from Publish until Withdraw (or destruction). Publishing again replaces the
// entry at once (a new title): readers see the old one or the new one, never none.
class CPublishedWindow {
public:
    CPublishedWindow() = default;
    ~CPublishedWindow() { Withdraw(); }
    CPublishedWindow(const CPublishedWindow&) = delete;
    CPublishedWindow& operator=(const CPublishedWindow&) = delete;

    [[nodiscard]] DWORD Publish(const CWindowEntry& entry);
    void Withdraw();

private:
    std::string m_strPath;
    CUniqueFd m_fdLocked;   // holds the entry's flock
};

// The entry of a live window, or ERROR_INVALID_WINDOW_HANDLE.
[[nodiscard]] DWORD WindowLookup(HWND hwnd, CWindowEntry& out_entry);

// The live windows, in the order of their numbers (oldest first).
[[nodiscard]] DWORD WindowList(std::vector<CWindowEntry>& out_aEntries);

} // namespace orv::platform
