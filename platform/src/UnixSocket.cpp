/*
 * Binds or connects a Unix-domain socket to a filesystem path. A path too long for sun_path is
 * reached through its folder's descriptor under /proc/self/fd. Both entry points go through
 * WithAddress and return -1 with errno set as the failing step left it.
 */
#include <orv/platform/UnixSocket.h>

#include <orv/platform/UniqueFd.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Calls fnCall with an address for strPath: the path itself when it fits, else its name within
// the folder's descriptor, which stays open for the call.
template <typename Fn>
int WithAddress(const std::string& strPath, Fn fnCall) noexcept
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The check is strictly less than the field size, so the terminator copied along with the path
    // still fits.
    if (strPath.size() < sizeof addr.sun_path) {
        std::memcpy(addr.sun_path, strPath.c_str(), strPath.size() + 1);
        return fnCall(addr);
    }
    const size_t iSlash = strPath.find_last_of('/');
    if (iSlash == std::string::npos) {
        errno = ENAMETOOLONG;
        return -1;
    }
    try {
        // A path such as /name has the root as its folder; O_PATH opens the folder only so that it
        // can be named, without read access.
        CUniqueFd fdFolder(open(iSlash == 0 ? "/" : strPath.substr(0, iSlash).c_str(),
                                O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!fdFolder)
            return -1;
        const int cch = std::snprintf(addr.sun_path, sizeof addr.sun_path, "/proc/self/fd/%d/%s", fdFolder.Get(),
                                      strPath.c_str() + iSlash + 1);
        // Fails when even the shortened name does not fit, or when snprintf itself failed.
        if (cch < 0 || static_cast<size_t>(cch) >= sizeof addr.sun_path) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int iResult = fnCall(addr);
        // Kept before the descriptor closes, since close may overwrite errno.
        const int iErrno = errno;
        fdFolder.Reset();
        errno = iErrno;   // as the call left it
        return iResult;
    } catch (...) {
        errno = ENOMEM;
        return -1;
    }
}

} // namespace

int OrvBindUnixSocket(int fd, const std::string& strPath) noexcept
{
    return WithAddress(strPath, [fd](const sockaddr_un& addr) {
        return bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    });
}

int OrvConnectUnixSocket(int fd, const std::string& strPath) noexcept
{
    return WithAddress(strPath, [fd](const sockaddr_un& addr) {
        return connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    });
}
