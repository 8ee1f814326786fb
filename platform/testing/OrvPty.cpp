/*
 * Stands a pseudo-terminal in for a serial port. The master is opened non-blocking, and the slave
 * is opened by its name and set raw. The slave's path is linked into the device folder under the
 * port's name. Send and Receive drive the master in loops that wait in poll while it would block,
 * bounded by a GetTickCount64 deadline. Failures are reported to the test with ADD_FAILURE or
 * EXPECT rather than thrown, so a constructor that fails returns an object whose descriptors may
 * not be open.
 */
#include <orv/testing/OrvPty.h>

#include <orv/platform/Folders.h>
#include <orv/platform/Time.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

COrvPty::COrvPty(const std::string& strPortName)
    : m_fdMaster(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
{
    char szSlave[64] = {};
    std::string strFolder;
    // The slave side can be opened only after grantpt and unlockpt. ptsname_r gives its path, and
    // the device folder gives where the port's link goes.
    if (!m_fdMaster || grantpt(m_fdMaster.Get()) != 0 || unlockpt(m_fdMaster.Get()) != 0 ||
        ptsname_r(m_fdMaster.Get(), szSlave, sizeof szSlave) != 0 || OrvDeviceFolder(strFolder) != ERROR_SUCCESS ||
        strFolder.empty()) {
        ADD_FAILURE() << "no pseudo-terminal or device folder: " << errno;
        return;
    }
    m_fdSlave.Reset(open(szSlave, O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios t{};
    if (!m_fdSlave || tcgetattr(m_fdSlave.Get(), &t) != 0) {
        ADD_FAILURE() << "cannot open " << szSlave << ": " << errno;
        return;
    }
    cfmakeraw(&t);
    EXPECT_EQ(tcsetattr(m_fdSlave.Get(), TCSANOW, &t), 0);
    // symlink fails with EEXIST when the name is already there, for instance for a second COrvPty
    // with the same port name in one test.
    EXPECT_EQ(symlink(szSlave, (strFolder + strPortName).c_str()), 0) << strFolder << strPortName;
}

termios COrvPty::LineSettings() const
{
    termios t{};
    EXPECT_EQ(tcgetattr(m_fdMaster.Get(), &t), 0);
    return t;
}

void COrvPty::Send(std::span<const BYTE> abyData) const
{
    const ULONGLONG ullEnd = GetTickCount64() + 10000;
    // Ends when every byte has gone or 10 s have passed. A partial write shortens the span, EINTR
    // just retries, and any other error stops the loop.
    while (!abyData.empty() && GetTickCount64() < ullEnd) {
        const ssize_t cb = write(m_fdMaster.Get(), abyData.data(), abyData.size());
        if (cb > 0) {
            abyData = abyData.subspan(static_cast<size_t>(cb));
        } else if (cb < 0 && errno == EAGAIN) {
            pollfd pfd{m_fdMaster.Get(), POLLOUT, 0};
            // Waits at most 100 ms at a time, so the deadline is checked again even if the master
            // never becomes writable.
            poll(&pfd, 1, 100);
        } else if (cb < 0 && errno != EINTR) {
            break;
        }
    }
    EXPECT_TRUE(abyData.empty()) << abyData.size() << " bytes not sent";
}

std::vector<BYTE> COrvPty::Receive(size_t cb, int iTimeoutMs) const
{
    std::vector<BYTE> aby;
    const ULONGLONG ullEnd = GetTickCount64() + static_cast<ULONGLONG>(iTimeoutMs);
    while (aby.size() < cb) {
        BYTE abyChunk[4096];
        // Asks only for what is still missing, so no byte past cb is taken off the line: with cb
        // 10 and 4 bytes received, at most 6 are read.
        const ssize_t cbRead = read(m_fdMaster.Get(), abyChunk, std::min(sizeof abyChunk, cb - aby.size()));
        if (cbRead > 0) {
            aby.insert(aby.end(), abyChunk, abyChunk + cbRead);
            continue;
        }
        const ULONGLONG ullNow = GetTickCount64();
        // Stops on end of file, on an error other than "would block" or an interrupt, or once the
        // deadline has passed; the caller then gets fewer than cb bytes.
        if ((cbRead < 0 && errno != EAGAIN && errno != EINTR) || cbRead == 0 || ullNow >= ullEnd)
            break;
        pollfd pfd{m_fdMaster.Get(), POLLIN, 0};
        // Sleeps only for the time left, and the poll result is not checked because the next read
        // tells what happened.
        poll(&pfd, 1, static_cast<int>(ullEnd - ullNow));
    }
    return aby;
}

bool COrvPty::Readable(int iTimeoutMs) const
{
    pollfd pfd{m_fdMaster.Get(), POLLIN, 0};
    // Only POLLIN counts: a wake-up for a hang-up or an error alone answers false.
    return poll(&pfd, 1, iTimeoutMs) > 0 && (pfd.revents & POLLIN) != 0;
}
