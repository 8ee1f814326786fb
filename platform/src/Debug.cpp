/*
 * Writes debug text to standard error, retrying interrupted and partial writes, and silently drops
 * the rest when a write fails.
 */
#include <orv/platform/Debug.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

void OutputDebugString(const char* pszText) noexcept
{
    if (pszText == nullptr)
        return;
    size_t cbLeft = std::strlen(pszText);
    while (cbLeft > 0) {
        const ssize_t cb = ::write(STDERR_FILENO, pszText, cbLeft);
        if (cb < 0 && errno == EINTR)
            continue;
        if (cb <= 0)
            return;   // nothing to report a failing debugger channel to
        pszText += cb;
        cbLeft -= static_cast<size_t>(cb);
    }
}
