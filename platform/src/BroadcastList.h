// The top-level windows a broadcast reaches, as one process last read them from the window folder
// (WindowDirectory.h). Internal to platform/.
//
// The folder is read again only when it reports a change of its window entries (inotify), so a
// broadcast costs no scan while windows neither come nor go, however many there are. A window
// whose process died keeps its entry until someone finds it dead (the poster that cannot reach it
// looks it up, which removes it and so brings the next read). Where the folder cannot be watched
// (no inotify instance left), every broadcast reads it, as FindWindow does.
#pragma once

#include <orv/platform/Types.h>
#include <orv/platform/UniqueFd.h>

#include "WindowDirectory.h"

#include <mutex>
#include <string>
#include <vector>

namespace orv::platform {

struct CBroadcastTarget {
    HWND hwnd;
    DWORD dwProcessId;
};

class CBroadcastList {
public:
    // The live top-level windows of every process, oldest first.
    [[nodiscard]] DWORD Windows(std::vector<CBroadcastTarget>& out_aTargets);

private:
    [[nodiscard]] DWORD Refresh();              // m_mutex held
    void Watch(const std::string& strFolder);   // m_mutex held
    void TakeChanges();                         // m_mutex held

    std::mutex m_mutex;
    std::string m_strWatched;                    // m_mutex; the folder m_fdWatch watches, or tried to
    CUniqueFd m_fdWatch;                         // m_mutex; inotify, non-blocking
    bool m_bStale = true;                        // m_mutex; the folder must be read again
    std::vector<CBroadcastTarget> m_aTopLevel;   // m_mutex
};

} // namespace orv::platform
