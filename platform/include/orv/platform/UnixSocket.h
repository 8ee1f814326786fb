// Unix-domain sockets named by a path of any length. A socket address holds at most 107 bytes of
// path, which a long ORV_ROOT exceeds; a longer path is reached through its folder, opened for the
// call and named as /proc/self/fd/<n>/, so that only the socket's own name must be short. The
// socket file still lies at the path given, where every other process finds it. The windows'
// sockets and the stand-in IrDA sockets of the runtime folder are bound and reached this way.
#pragma once

#include <orv/platform/Api.h>

#include <string>

// bind(2) and connect(2) of the AF_UNIX socket fd, to the socket file at strPath: 0, or -1 with
// errno as the call leaves it (ENAMETOOLONG when the socket's own name alone does not fit).
ORV_PLATFORM_API int OrvBindUnixSocket(int fd, const std::string& strPath) noexcept;
ORV_PLATFORM_API int OrvConnectUnixSocket(int fd, const std::string& strPath) noexcept;
