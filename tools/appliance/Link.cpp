/*
 * Shared helpers for the serial and socket links: the once-connected silence fault, errno
 * failures, and write and read loops on non-blocking descriptors, bounded by a deadline.
 */
#include "Link.h"

#include "Transcript.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace appliance {

void SilenceOnceConnected(const LinkFaults& faults, CTranscript& transcript)
{
    if (!faults.bSilentOnceConnected)
        return;
    transcript.Note(ELayer::Link, "silent once connected");
    throw CLinkSilenced();
}

void FailErrno(const std::string& strWhat)
{
    throw CLinkError(strWhat + ": " + std::strerror(errno));
}

// Continues after partial writes. When a write makes no progress or fails with EAGAIN or EINTR, it
// polls for writability, and a poll that times out at the deadline throws.
void WriteAll(int fd, EDescriptor eDescriptor, std::span<const BYTE> aby, Deadline deadline, const char* pszEnd)
{
    size_t cbDone = 0;
    while (cbDone < aby.size()) {
        const ssize_t cb = eDescriptor == EDescriptor::Socket
                               ? ::send(fd, aby.data() + cbDone, aby.size() - cbDone, MSG_NOSIGNAL)
                               : ::write(fd, aby.data() + cbDone, aby.size() - cbDone);
        if (cb > 0) {
            cbDone += static_cast<size_t>(cb);
            continue;
        }
        if (cb < 0 && errno != EAGAIN && errno != EINTR)
            FailErrno(std::string(pszEnd) + " went away");
        pollfd pfd = {fd, POLLOUT, 0};
        if (::poll(&pfd, 1, MsUntil(deadline)) == 0)
            throw CLinkError(std::string(pszEnd) + " takes no more bytes");
    }
}

Bytes ReadSome(int fd, Deadline deadline, const char* pszEnd)
{
    // Reads before checking the deadline, so bytes already waiting are returned even after it. A
    // read of 0 is end of file; EAGAIN or EINTR waits in poll for input until the deadline.
    for (;;) {
        BYTE aby[8192];
        const ssize_t cb = ::read(fd, aby, sizeof aby);
        if (cb > 0)
            return Bytes(aby, aby + cb);
        if (cb == 0)
            throw CLinkError(std::string(pszEnd) + " hung up");
        if (errno != EAGAIN && errno != EINTR)
            FailErrno(std::string(pszEnd) + " went away");
        const int msLeft = MsUntil(deadline);
        if (msLeft == 0)
            return {};
        pollfd pfd = {fd, POLLIN, 0};
        if (::poll(&pfd, 1, msLeft) < 0 && errno != EINTR)
            FailErrno("poll");
    }
}

} // namespace appliance
