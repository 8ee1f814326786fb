/*
 * Opens, adopts or creates a serial line and moves raw bytes over it with WriteAll and ReadSome.
 * Every factory ends in the private constructor, which detects a pseudo-terminal master and sets
 * 9600 baud, so m_dwRate is never zero when TransmitMs divides by it. A pair made by CreatePty
 * also owns its far end and the symbolic link, which Drain, DiscardUnheard and the destructor rely
 * on.
 */
#include "SerialPort.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace appliance {
namespace {

speed_t SpeedOf(DWORD dwRate)
{
    switch (dwRate) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    }
    // Only these five rates exist here; the throw comes before SetLine changes the line or the
    // kept rate.
    throw CLinkError("no such line rate: " + std::to_string(dwRate));
}

void MakeRaw(int fd, speed_t speed, bool bTwoStopBits)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        FailErrno("tcgetattr");
    cfmakeraw(&tio);
    // CLOCAL ignores the modem lines and CREAD turns the receiver on; with VMIN 1 and VTIME 0 a
    // blocking read returns once a single byte is there.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CRTSCTS | PARENB);
    if (bTwoStopBits)
        tio.c_cflag |= CSTOPB;
    else
        tio.c_cflag &= ~CSTOPB;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        FailErrno("tcsetattr");
}

} // namespace

CSerialPort::CSerialPort(CUniqueFd fd) : m_fd(std::move(fd))
{
    unsigned int uPtyNumber = 0;
    // TIOCGPTN succeeds only on a pseudo-terminal master, which tells a near end apart from a
    // device or a slave.
    m_bPtyMaster = ioctl(m_fd.Get(), TIOCGPTN, &uPtyNumber) == 0;
    SetLine(9600);
}

CSerialPort CSerialPort::Open(const std::string& strPath)
{
    // O_NONBLOCK keeps the open from waiting for the modem lines, and O_NOCTTY keeps the line from
    // becoming the controlling terminal.
    CUniqueFd fd(::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        FailErrno("cannot open " + strPath);
    if (!isatty(fd.Get()))
        throw CLinkError(strPath + " is not a serial line");
    // A device that starts up has nothing in its receiver: what the line held before is dropped.
    tcflush(fd.Get(), TCIFLUSH);
    return CSerialPort(std::move(fd));
}

CSerialPort CSerialPort::Adopt(int fd)
{
    CUniqueFd fdOwn(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    // F_SETFL sets status flags of the open file, which the duplicate shares with fd, so the
    // caller's descriptor turns non-blocking as well.
    if (!fdOwn || fcntl(fdOwn.Get(), F_SETFL, O_NONBLOCK) != 0)
        FailErrno("cannot use descriptor " + std::to_string(fd));
    if (!isatty(fdOwn.Get()))
        throw CLinkError("descriptor " + std::to_string(fd) + " is not a serial line");
    return CSerialPort(std::move(fdOwn));
}

CSerialPort CSerialPort::CreatePty(const std::string& strLink)
{
    int fdNear = -1;
    int fdFar = -1;
    char szFarName[256] = {};
    if (openpty(&fdNear, &fdFar, szFarName, nullptr, nullptr) != 0)
        FailErrno("openpty");
    CUniqueFd fdFarOwned(fdFar);
    // A fresh pseudo-terminal echoes and translates line ends until someone sets it raw.
    MakeRaw(fdFar, B9600, false);
    if (fcntl(fdNear, F_SETFL, O_NONBLOCK) != 0 || fcntl(fdNear, F_SETFD, FD_CLOEXEC) != 0 ||
        fcntl(fdFar, F_SETFD, FD_CLOEXEC) != 0)
        FailErrno("fcntl");
    CSerialPort port{CUniqueFd(fdNear)};
    port.m_fdFarEnd = std::move(fdFarOwned);
    if (symlink(szFarName, strLink.c_str()) != 0)
        FailErrno("cannot make the link " + strLink);
    port.m_strLink = strLink;
    return port;
}

// The link name is exchanged out of other, so only the moved-to port removes the link.
CSerialPort::CSerialPort(CSerialPort&& other) noexcept
    : m_fd(std::move(other.m_fd)), m_bPtyMaster(other.m_bPtyMaster), m_fdFarEnd(std::move(other.m_fdFarEnd)),
      m_strLink(std::exchange(other.m_strLink, {})), m_dwRate(other.m_dwRate)
{
}

CSerialPort::~CSerialPort()
{
    if (!m_strLink.empty())
        ::unlink(m_strLink.c_str());
}

void CSerialPort::SetLine(DWORD dwRate, EStopBits eStopBits)
{
    const speed_t speed = SpeedOf(dwRate);
    if (!m_bPtyMaster)
        MakeRaw(m_fd.Get(), speed, eStopBits == EStopBits::Two);
    m_dwRate = dwRate;
}

DWORD CSerialPort::TransmitMs(size_t cb) const
{
    // Rounded up: 100 bytes at 9600 give (1,000,000 + 9,599) / 9,600 = 105 ms.
    return static_cast<DWORD>((cb * 10 * 1000 + m_dwRate - 1) / m_dwRate);
}

void CSerialPort::Write(std::span<const BYTE> aby)
{
    // A line that takes nothing for much longer than the bytes need has gone.
    WriteAll(m_fd.Get(), EDescriptor::Line, aby, DeadlineIn(2000 + TransmitMs(aby.size())), "the serial line");
}

Bytes CSerialPort::Read(Deadline deadline)
{
    return ReadSome(m_fd.Get(), deadline, "the serial line");
}

void CSerialPort::Drain()
{
    if (!m_fdFarEnd) {
        tcdrain(m_fd.Get());
        return;
    }
    // The kernel hands written bytes to the far end a little later, so the far end's input must
    // stay empty for a while, not just once.
    constexpr int nQuietChecks = 10;
    const Deadline deadline = DeadlineIn(2000);
    int nQuiet = 0;
    int cbUnread = 0;
    // Ten checks in a row, 10 ms apart, must find the far end's input empty, so at least 100 ms of
    // quiet; any unread byte starts the count again. The wait also ends at 2 s or when the ioctl
    // fails.
    while (nQuiet < nQuietChecks && Clock::now() < deadline && ioctl(m_fdFarEnd.Get(), TIOCINQ, &cbUnread) == 0) {
        nQuiet = cbUnread > 0 ? 0 : nQuiet + 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void CSerialPort::DiscardUnheard()
{
    if (m_fdFarEnd)
        tcflush(m_fdFarEnd.Get(), TCIFLUSH);
}

} // namespace appliance
