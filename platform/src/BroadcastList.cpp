#include "BroadcastList.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace orv::platform {
namespace {

// Entries come by rename and go by unlink; the folder itself may go too.
constexpr uint32_t WATCHED_EVENTS =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

DWORD CBroadcastList::Windows(std::vector<CBroadcastTarget>& out_aTargets)
{
    std::lock_guard lock(m_mutex);
    if (const DWORD dwError = Refresh())
        return dwError;
    out_aTargets = m_aTopLevel;
    return ERROR_SUCCESS;
}

// The watch is set before the folder is read, so that no change after the read goes unseen.
DWORD CBroadcastList::Refresh()
{
    const std::string strFolder = WindowFolderPath();
    if (strFolder == m_strWatched)
        TakeChanges();
    if (strFolder != m_strWatched)   // another installation root, or the watched folder went
        Watch(strFolder);
    if (!m_bStale && m_fdWatch)
        return ERROR_SUCCESS;
    std::vector<CWindowEntry> aEntries;
    if (const DWORD dwError = WindowList(aEntries))
        return dwError;
    m_aTopLevel.clear();
    for (const CWindowEntry& entry : aEntries) {
        if (entry.bTopLevel)
            m_aTopLevel.push_back({entry.hwnd, entry.dwProcessId});
    }
    m_bStale = false;
    return ERROR_SUCCESS;
}

// Without a watch (the folder cannot be made, or no inotify instance is left) every broadcast
// reads the folder; the watch is tried again only for another folder.
void CBroadcastList::Watch(const std::string& strFolder)
{
    m_strWatched = strFolder;
    m_bStale = true;
    m_fdWatch.Reset();
    std::string strMade;
    if (WindowFolder(strMade) != ERROR_SUCCESS)
        return;
    CUniqueFd fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (fd && inotify_add_watch(fd.Get(), strFolder.c_str(), WATCHED_EVENTS) >= 0)
        m_fdWatch = std::move(fd);
}

void CBroadcastList::TakeChanges()
{
    if (!m_fdWatch)
        return;
    alignas(inotify_event) char ab[4096];   // room for at least one event with the longest name
    for (;;) {
        const ssize_t cb = read(m_fdWatch.Get(), ab, sizeof ab);
        if (cb < 0 && errno == EINTR)
            continue;
        if (cb <= 0)
            return;   // EAGAIN: none left
        for (ssize_t i = 0; i < cb;) {
            const auto* pEvent = reinterpret_cast<const inotify_event*>(ab + i);
            if (pEvent->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
                m_strWatched.clear();   // the folder went: made and watched anew
            if ((pEvent->mask & IN_Q_OVERFLOW) || (pEvent->len > 0 && pEvent->name[0] == 'w'))
                m_bStale = true;   // a window's entry came, went or was replaced
            i += static_cast<ssize_t>(sizeof(inotify_event) + pEvent->len);
        }
    }
}

} // namespace orv::platform
