/*
 * Runs the replay on its own thread. The constructor starts Play, which walks the steps in order:
 * it takes one frame or the step's bytes from the appliance, compares them and writes the step's
 * reply. A failed comparison is recorded and ends the run; a wrong line rate is recorded without
 * ending it. Finish and the destructor join the thread, so the mismatches are read only after Play
 * has returned. Serial bytes pass through one CSirReceiver whose frames wait in m_aPending; a
 * stream run accepts one connection and, after the last step, checks whether the appliance closed
 * it or held it open.
 */
#include "ReplayPeer.h"

#include "IrdaLink.h"

#include <orv/platform/IrDa.h>
#include <orv/platform/UnixSocket.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>


namespace appliance {
namespace {

constexpr int MS_STEP = 10000;       // an appliance that sends nothing for this long has stopped
constexpr int MS_HELD_OPEN = 300;    // how long a held link is watched for stray bytes

// Reads what is there within the wait; empty on time-out, and on end of file with *pbEnd set.
Bytes ReadSome(int fd, int msWait, bool* pbEnd = nullptr)
{
    pollfd pfd = {fd, POLLIN, 0};
    // A time-out and a poll error both return empty without setting *pbEnd, so callers tell
    // silence from end of file only by that flag.
    if (::poll(&pfd, 1, msWait) <= 0)
        return {};
    BYTE aby[8192];
    const ssize_t cb = ::read(fd, aby, sizeof aby);
    // Zero is end of file; a read error is reported the same way.
    if (cb <= 0) {
        if (pbEnd)
            *pbEnd = true;
        return {};
    }
    return Bytes(aby, aby + cb);
}

DWORD RateOf(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return 0;
    // Any speed not listed, or a failed tcgetattr, gives 0, which never equals a step's nonzero
    // rate.
    switch (cfgetospeed(&tio)) {
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

void WriteAll(int fd, const Bytes& aby)
{
    size_t cbDone = 0;
    while (cbDone < aby.size()) {
        const ssize_t cb = ::write(fd, aby.data() + cbDone, aby.size() - cbDone);
        // A failed or zero-byte write ends the loop without a report.
        if (cb <= 0)
            return;
        cbDone += static_cast<size_t>(cb);
    }
}

} // namespace

CUniqueFd ListenOnIrdaService(const std::string& strService)
{
    std::string strPath;
    if (OrvIrdaServicePath(strService, strPath) != ERROR_SUCCESS)
        return {};
    // The folder may already exist, so a failing mkdir is ignored.
    mkdir(strPath.substr(0, strPath.rfind('/')).c_str(), 0700);
    // bind fails on an existing path, so a leftover socket file is removed first.
    unlink(strPath.c_str());   // a socket an earlier listener left
    CUniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (OrvBindUnixSocket(fd.Get(), strPath) != 0 || listen(fd.Get(), 1) != 0)
        return {};
    return fd;
}

// m_thread is the last member, so every other member is initialised before Play starts on it.
CReplayPeer::CReplayPeer(int fd, EReplay eReplay, std::vector<ReplayStep> aSteps, EReplayEnd eEnd, int fdApplianceLine)
    : m_fd(fd), m_eReplay(eReplay), m_aSteps(std::move(aSteps)), m_eEnd(eEnd), m_fdApplianceLine(fdApplianceLine),
      m_thread([this] { Play(); })
{
}

CReplayPeer::~CReplayPeer()
{
    if (m_thread.joinable())
        m_thread.join();
    // The join comes first because Play may still be using the connection.
    if (m_fdConnection >= 0)
        ::close(m_fdConnection);
}

std::vector<std::string> CReplayPeer::Finish()
{
    // Once joined, Play no longer writes m_astrMismatches, so the copy sees the whole list.
    if (m_thread.joinable())
        m_thread.join();
    return m_astrMismatches;
}

void CReplayPeer::Mismatch(const std::string& str)
{
    m_astrMismatches.push_back(str);
}

void CReplayPeer::Play()
{
    int fd = m_fd;
    if (m_eReplay == EReplay::Stream) {
        pollfd pfd = {m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, MS_STEP) <= 0) {
            Mismatch("nobody connected");
            return;
        }
        // In Stream mode m_fd only listens; reads and replies go through the accepted connection.
        fd = m_fdConnection = ::accept(m_fd, nullptr, nullptr);
    }
    for (size_t iStep = 0; iStep < m_aSteps.size(); ++iStep) {
        const ReplayStep& step = m_aSteps[iStep];
        if (!(m_eReplay == EReplay::Stream ? TakeBytes(step, iStep) : TakeFrame(step, iStep)))
            return;
        if (!step.abyReply.empty())
            WriteAll(fd, m_eReplay == EReplay::Stream ? step.abyReply : SirWrap(step.abyReply));
    }
    if (m_eReplay == EReplay::Stream) {
        bool bEnd = false;
        // When a close is expected, it waits up to MS_STEP for end of file. For a held link it
        // only watches MS_HELD_OPEN for stray bytes, and silence without end of file passes.
        const Bytes abyMore = ReadSome(fd, m_eEnd == EReplayEnd::Closed ? MS_STEP : MS_HELD_OPEN, &bEnd);
        if (!abyMore.empty())
            Mismatch("after the recording: " + Hex(abyMore));
        else if (bEnd != (m_eEnd == EReplayEnd::Closed))
            Mismatch(bEnd ? "the appliance closed a link it should hold" : "the appliance did not close the link");
    }
}

bool CReplayPeer::TakeBytes(const ReplayStep& step, size_t iStep)
{
    Bytes aby;
    // Reads until at least the expected count has arrived. Extra bytes from the same read stay in
    // aby and fail the comparison, so the appliance must wait for each reply before sending the
    // next step's bytes.
    while (aby.size() < step.abyExpected.size()) {
        bool bEnd = false;
        const Bytes abyMore = ReadSome(m_fdConnection, MS_STEP, &bEnd);
        if (abyMore.empty()) {
            Mismatch("step " + std::to_string(iStep) + ": " + (bEnd ? "closed" : "nothing more") + " after " + Hex(aby));
            return false;
        }
        AppendBytes(aby, abyMore);
    }
    if (aby != step.abyExpected) {
        Mismatch("step " + std::to_string(iStep) + ": got " + Hex(aby, 200) + ", expected " + Hex(step.abyExpected, 200));
        return false;
    }
    return true;
}

bool CReplayPeer::TakeFrame(const ReplayStep& step, size_t iStep)
{
    // One read may hold several frames or part of one; leftover frames wait in m_aPending for
    // later steps, in arrival order.
    while (m_aPending.empty()) {
        const Bytes aby = ReadSome(m_fd, MS_STEP);
        if (aby.empty()) {
            Mismatch("step " + std::to_string(iStep) + ": no frame came");
            return false;
        }
        std::vector<SirFrame> aFrames;
        m_receiver.Feed(aby, aFrames);
        m_aPending.insert(m_aPending.end(), aFrames.begin(), aFrames.end());
    }
    const SirFrame frame = m_aPending.front();
    m_aPending.pop_front();
    // The rate is read when the frame is taken, which may be after it arrived.
    if (step.dwRate && m_fdApplianceLine >= 0 && RateOf(m_fdApplianceLine) != step.dwRate)
        Mismatch("step " + std::to_string(iStep) + ": the line runs at " + std::to_string(RateOf(m_fdApplianceLine)) +
                 ", not " + std::to_string(step.dwRate));
    // A step that expects a damaged frame passes on any frame whose check fails, whatever its
    // bytes; otherwise the frame must be good and equal to the expected bytes.
    if (step.bDamaged ? frame.bGood : (!frame.bGood || frame.abyFrame != step.abyExpected)) {
        Mismatch("step " + std::to_string(iStep) + ": got " + (frame.bGood ? "" : "a damaged ") + "frame " +
                 Hex(frame.abyFrame, 200) + ", expected " + (step.bDamaged ? "a damaged one" : Hex(step.abyExpected, 200)));
        return false;
    }
    return true;
}

} // namespace appliance
