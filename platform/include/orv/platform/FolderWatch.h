// Watching a folder of programs: a program whose installation is replaced or removed while it runs
// (a package upgraded, reinstalled or removed, an install over it) learns of it from its window.
//
// A thread of its own waits for the system's notices of the folder (inotify) and posts one message
// to the window once the folder has changed and then stayed quiet for the settle time: an
// installer's many changes, file after file, make one message, which comes when the installer is
// done with the folder. Changes are entries made, removed or renamed, files written, and the folder
// itself removed or renamed (after which nothing more is seen).
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>
#include <orv/platform/UniqueFd.h>

#include <memory>
#include <string>
#include <thread>

class ORV_PLATFORM_API COrvFolderWatch {
public:
    // Watches strFolder for hWnd, which gets uMsg (wParam and lParam 0) dwSettleMs after the last
    // change of a burst. 0 and the watch, or a Win32 error (ERROR_FILE_NOT_FOUND for a folder
    // that is not there; ERROR_TOO_MANY_OPEN_FILES when the system gives no more watches).
    [[nodiscard]] static DWORD Start(const std::string& strFolder, HWND hWnd, UINT uMsg, DWORD dwSettleMs,
                                     std::unique_ptr<COrvFolderWatch>& out_pWatch);
    // Stops the thread; no message is posted after it returns.
    ~COrvFolderWatch();
    COrvFolderWatch(const COrvFolderWatch&) = delete;
    COrvFolderWatch& operator=(const COrvFolderWatch&) = delete;

private:
    COrvFolderWatch(CUniqueFd fdNotify, CUniqueFd fdStop, HWND hWnd, UINT uMsg, DWORD dwSettleMs);
    void Run() noexcept;

    const CUniqueFd m_fdNotify;   // the inotify instance; the thread's
    const CUniqueFd m_fdStop;     // an eventfd: written once to end the thread
    const HWND m_hWnd;
    const UINT m_uMsg;
    const DWORD m_dwSettleMs;
    std::thread m_thread;         // Run, from Start to the destructor
};
