/*
 * Implements each thread's message queue. Any thread may post, send, post quit or close, and the
 * queue's thread takes messages in a fixed order: posted, then WM_QUIT, then the earliest due
 * timer. All state is guarded by m_mutex. Two level descriptors and a timerfd are kept raised or
 * armed to match that state, and one epoll descriptor makes them waitable together. Sent messages
 * still waiting when the queue closes, a window goes or the queue is destroyed are answered with
 * ERROR_INVALID_WINDOW_HANDLE outside the lock.
 */
#include "MessageQueue.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Time.h>

#include <sys/epoll.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <cerrno>

namespace orv::platform {
namespace {

// With 10000 messages waiting, the next Post fails with ERROR_NOT_ENOUGH_QUOTA.
constexpr size_t MAX_POSTED = 10000;   // as many as a Win32 queue takes before posts fail
// Shorter timer intervals are raised to this minimum; for example, 0 becomes 10.
constexpr UINT MIN_TIMER_ELAPSE = 10;  // ms

} // namespace

// The descriptors are not checked here; Create, the only caller, checks them.
CMessageQueue::CMessageQueue(DWORD dwThreadId)
    : m_dwThreadId(dwThreadId),
      m_fdTimer(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)),
      m_fdEpoll(epoll_create1(EPOLL_CLOEXEC))
{
}

DWORD CMessageQueue::Create(DWORD dwThreadId, std::shared_ptr<CMessageQueue>& out_pQueue)
{
    std::shared_ptr<CMessageQueue> pQueue(new CMessageQueue(dwThreadId));
    // If any descriptor failed to open, creation fails, and the half-built queue is released with
    // pQueue.
    if (!pQueue->m_efdPosted.Valid() || !pQueue->m_efdSent.Valid() || !pQueue->m_fdTimer || !pQueue->m_fdEpoll)
        return OrvWin32FromErrno(errno);
    // Each descriptor is registered with epoll for level-triggered EPOLLIN, so Fd() stays readable
    // for as long as any of them is.
    for (const int fd : {pQueue->m_efdPosted.Fd(), pQueue->m_efdSent.Fd(), pQueue->m_fdTimer.Get()}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (epoll_ctl(pQueue->m_fdEpoll.Get(), EPOLL_CTL_ADD, fd, &ev) != 0)
            return OrvWin32FromErrno(errno);
    }
    // out_pQueue is set only after full success.
    out_pQueue = std::move(pQueue);
    return ERROR_SUCCESS;
}

CMessageQueue::~CMessageQueue()
{
    // A sender in this process waits for its answer; one in another process would see the
    // connection close, but it is answered all the same.
    std::vector<CSentMessage> aSent;
    {
        std::lock_guard lock(m_mutex);
        aSent = TakeAllSent(0);
    }
    for (CSentMessage& sent : aSent)
        sent.fnReply(0, ERROR_INVALID_WINDOW_HANDLE);
}

DWORD CMessageQueue::Post(const MSG& msg, const std::function<void(DWORD dwError)>& fnOutcome)
{
    std::lock_guard lock(m_mutex);
    const DWORD dwError = Append(msg);
    // fnOutcome runs under m_mutex, which is not recursive, so it must not call back into this
    // queue.
    if (fnOutcome)
        fnOutcome(dwError);
    UpdatePostedSignal();
    return dwError;
}

void CMessageQueue::PostEach(const std::vector<MSG>& aMessages)
{
    std::lock_guard lock(m_mutex);
    for (const MSG& msg : aMessages) {
        if (Append(msg) != ERROR_SUCCESS)
            break;   // full or closed: so are the rest
    }
    // The whole batch costs one signal update.
    UpdatePostedSignal();
}

DWORD CMessageQueue::Append(const MSG& msg)
{
    // Closed is checked before full.
    if (m_bClosed)
        return ERROR_INVALID_THREAD_ID;
    if (m_posted.size() >= MAX_POSTED)
        return ERROR_NOT_ENOUGH_QUOTA;
    m_posted.push_back(msg);
    return ERROR_SUCCESS;
}

void CMessageQueue::PostQuit(int nExitCode)
{
    std::lock_guard lock(m_mutex);
    // This does not check m_bClosed. A second call before the quit is taken overwrites the exit
    // code, and only one WM_QUIT results.
    m_bQuit = true;
    m_nExitCode = nExitCode;
    UpdatePostedSignal();
}

DWORD CMessageQueue::Send(CSentMessage sent)
{
    std::lock_guard lock(m_mutex);
    // Once the queue is closed, fnReply is never called; the sender gets the error from this
    // return value instead.
    if (m_bClosed)
        return ERROR_INVALID_WINDOW_HANDLE;
    m_sent.push_back(std::move(sent));
    UpdateSentSignal();
    return ERROR_SUCCESS;
}

void CMessageQueue::Close()
{
    std::vector<CSentMessage> aSent;
    {
        std::lock_guard lock(m_mutex);
        m_bClosed = true;
        m_posted.clear();
        m_timers.clear();
        aSent = TakeAllSent(0);
    }
    for (CSentMessage& sent : aSent)   // answered outside the lock: a reply may wake another thread
        sent.fnReply(0, ERROR_INVALID_WINDOW_HANDLE);
}

std::optional<CSentMessage> CMessageQueue::TakeSent()
{
    std::lock_guard lock(m_mutex);
    if (m_sent.empty())
        return std::nullopt;
    CSentMessage sent = std::move(m_sent.front());
    m_sent.pop_front();
    // Lowers the signal once the last sent message is taken.
    UpdateSentSignal();
    return sent;
}

bool CMessageQueue::TakeMessage(MSG& out_msg, bool bRemove)
{
    std::lock_guard lock(m_mutex);
    if (!m_posted.empty()) {
        out_msg = m_posted.front();
        if (bRemove) {
            m_posted.pop_front();
            UpdatePostedSignal();
        }
        return true;
    }
    // WM_QUIT is returned only after every posted message has been drained.
    if (m_bQuit) {
        out_msg = MSG{0, WM_QUIT, static_cast<WPARAM>(m_nExitCode), 0, GetTickCount()};
        if (bRemove) {
            // Clearing the flag lowers the signal unless posts have arrived since.
            m_bQuit = false;
            UpdatePostedSignal();
        }
        return true;
    }
    const ULONGLONG ullNow = GetTickCount64();
    const auto it = std::min_element(m_timers.begin(), m_timers.end(),
                                     [](const CTimer& a, const CTimer& b) { return a.ullDue < b.ullDue; });
    // A peek leaves the timerfd expired, so Fd() stays readable until the timer is removed.
    if (it == m_timers.end() || it->ullDue > ullNow)
        return false;
    out_msg = MSG{it->hwnd, WM_TIMER, it->uId, 0, GetTickCount()};
    if (bRemove) {
        // For example, with an interval of 100, a due time of 1000 and a take at 1350, the next
        // due time is 1450, not 1100.
        it->ullDue = ullNow + it->uElapse;   // no backlog: a late reader gets one WM_TIMER
        RearmTimerFd();
    }
    return true;
}

void CMessageQueue::SetTimer(HWND hwnd, UINT_PTR uId, UINT uElapse)
{
    uElapse = std::max(uElapse, MIN_TIMER_ELAPSE);
    // The due time is computed before the lock is taken.
    const ULONGLONG ullDue = GetTickCount64() + uElapse;
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_timers.begin(), m_timers.end(),
                                 [&](const CTimer& timer) { return timer.hwnd == hwnd && timer.uId == uId; });
    // The same hwnd and uId replace the existing timer and restart its interval.
    if (it == m_timers.end())
        m_timers.push_back(CTimer{hwnd, uId, uElapse, ullDue});
    else
        *it = CTimer{hwnd, uId, uElapse, ullDue};
    RearmTimerFd();
}

bool CMessageQueue::KillTimer(HWND hwnd, UINT_PTR uId)
{
    std::lock_guard lock(m_mutex);
    const size_t nErased =
        std::erase_if(m_timers, [&](const CTimer& timer) { return timer.hwnd == hwnd && timer.uId == uId; });
    // Rearms even when nothing was erased; that is harmless.
    RearmTimerFd();
    return nErased != 0;
}

void CMessageQueue::RemoveWindow(HWND hwnd)
{
    std::vector<CSentMessage> aSent;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_posted, [&](const MSG& msg) { return msg.hwnd == hwnd; });
        std::erase_if(m_timers, [&](const CTimer& timer) { return timer.hwnd == hwnd; });
        UpdatePostedSignal();
        RearmTimerFd();
        // These are answered after the lock is released, as in Close.
        aSent = TakeAllSent(hwnd);
    }
    for (CSentMessage& sent : aSent)
        sent.fnReply(0, ERROR_INVALID_WINDOW_HANDLE);
}

// A burst of posts (a broadcast to many windows of one thread) and the reading of them cost one
// write and one read of the descriptor, not one each.
void CMessageQueue::UpdatePostedSignal()
{
    m_efdPosted.Set(!m_posted.empty() || m_bQuit);
}

void CMessageQueue::UpdateSentSignal()
{
    m_efdSent.Set(!m_sent.empty());
}

void CMessageQueue::RearmTimerFd()
{
    uint64_t uExpirations;
    // This non-blocking read drains any expiration count so that epoll stops reporting it. When
    // nothing has expired, the read simply fails and is ignored.
    [[maybe_unused]] const ssize_t cb = read(m_fdTimer.Get(), &uExpirations, sizeof uExpirations);   // clears it
    itimerspec its{};   // all zero disarms
    if (!m_timers.empty()) {
        ULONGLONG ullDue = m_timers.front().ullDue;
        for (const CTimer& timer : m_timers)
            ullDue = std::min(ullDue, timer.ullDue);
        // The monotonic clock of GetTickCount64, in absolute time: a due time already past fires at once.
        its.it_value.tv_sec = static_cast<time_t>(ullDue / 1000);
        // For example, a due time of 12345 ms becomes 12 s and 345000000 ns.
        its.it_value.tv_nsec = static_cast<long>(ullDue % 1000) * 1000000;
    }
    // Armed for the earliest due time, or disarmed when there are no timers.
    timerfd_settime(m_fdTimer.Get(), TFD_TIMER_ABSTIME, &its, nullptr);
}

std::vector<CSentMessage> CMessageQueue::TakeAllSent(HWND hwnd)
{
    std::vector<CSentMessage> aTaken;
    for (auto it = m_sent.begin(); it != m_sent.end();) {
        // hwnd 0 matches every sent message.
        if (hwnd == 0 || it->msg.hwnd == hwnd) {
            aTaken.push_back(std::move(*it));
            it = m_sent.erase(it);
        } else {
            ++it;
        }
    }
    UpdateSentSignal();
    return aTaken;
}

} // namespace orv::platform
