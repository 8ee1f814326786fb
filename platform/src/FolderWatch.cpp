#include <orv/platform/FolderWatch.h>

#include <orv/platform/LastError.h>
#include <orv/platform/Window.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <system_error>
#include <utility>

namespace {

constexpr uint32_t CHANGES =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

// Reads every notice waiting; true when there was one (any notice is a change: the watch asks for
// changes only, and its end, IN_IGNORED, follows the folder's removal).
bool DrainNotices(int fd)
{
    alignas(inotify_event) char ab[4096];
    bool bChanged = false;
    for (;;) {
        const ssize_t cb = read(fd, ab, sizeof ab);
        if (cb > 0) {
            bChanged = true;
            continue;
        }
        if (cb < 0 && errno == EINTR)
            continue;
        return bChanged;   // EAGAIN: all read
    }
}

} // namespace

DWORD COrvFolderWatch::Start(const std::string& strFolder, HWND hWnd, UINT uMsg, DWORD dwSettleMs,
                             std::unique_ptr<COrvFolderWatch>& out_pWatch)
{
    CUniqueFd fdNotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fdNotify)
        return errno == EMFILE ? ERROR_TOO_MANY_OPEN_FILES : OrvWin32FromErrno(errno);
    if (inotify_add_watch(fdNotify.Get(), strFolder.c_str(), CHANGES | IN_ONLYDIR) < 0)
        return errno == ENOSPC ? ERROR_TOO_MANY_OPEN_FILES : OrvWin32FromErrno(errno);
    CUniqueFd fdStop(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!fdStop)
        return OrvWin32FromErrno(errno);
    std::unique_ptr<COrvFolderWatch> pWatch(
        new (std::nothrow) COrvFolderWatch(std::move(fdNotify), std::move(fdStop), hWnd, uMsg, dwSettleMs));
    if (!pWatch)
        return ERROR_NOT_ENOUGH_MEMORY;
    try {
        pWatch->m_thread = std::thread(&COrvFolderWatch::Run, pWatch.get());
    } catch (const std::system_error&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    out_pWatch = std::move(pWatch);
    return ERROR_SUCCESS;
}

COrvFolderWatch::COrvFolderWatch(CUniqueFd fdNotify, CUniqueFd fdStop, HWND hWnd, UINT uMsg, DWORD dwSettleMs)
    : m_fdNotify(std::move(fdNotify)), m_fdStop(std::move(fdStop)), m_hWnd(hWnd), m_uMsg(uMsg),
      m_dwSettleMs(dwSettleMs)
{
}

COrvFolderWatch::~COrvFolderWatch()
{
    if (m_thread.joinable()) {
        const uint64_t u = 1;
        while (write(m_fdStop.Get(), &u, sizeof u) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
}

// Waits for notices without a limit while nothing has changed; after a change, for the settle
// time, which each further change starts again. A settle time that passes quietly ends the burst
// with the message.
void COrvFolderWatch::Run() noexcept
{
    bool bChanged = false;
    for (;;) {
        pollfd afd[2] = {{m_fdNotify.Get(), POLLIN, 0}, {m_fdStop.Get(), POLLIN, 0}};
        const int n = poll(afd, 2, bChanged ? static_cast<int>(m_dwSettleMs) : -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (afd[1].revents & POLLIN) != 0)
            return;
        if (n == 0) {
            bChanged = false;
            PostMessage(m_hWnd, m_uMsg, 0, 0);   // a window that has gone misses nothing it needs
            continue;
        }
        if (DrainNotices(m_fdNotify.Get()))
            bChanged = true;
    }
}
