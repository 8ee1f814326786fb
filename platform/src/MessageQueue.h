// The message queue of one thread: posted messages, the quit flag, the thread's timers, and the
// messages that other threads and processes sent to its windows. Internal to platform/.
//
// Any thread may post, send or close; the queue's own thread takes. Fd() is an epoll descriptor
// that is readable while a posted or sent message, the quit flag or a due timer waits; SentFd()
// only while a sent message waits, for a thread that waits for the answer to its own send.
#pragma once

#include <orv/platform/UniqueFd.h>
#include <orv/platform/Window.h>

#include "KernelObject.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orv::platform {

// A message sent to a window of the queue's thread. fnReply is called once, with the procedure's
// result, or with the error that kept the procedure from running.
struct CSentMessage {
    MSG msg{};
    std::function<void(LRESULT lResult, DWORD dwError)> fnReply;
};

class CMessageQueue {
public:
    [[nodiscard]] static DWORD Create(DWORD dwThreadId, std::shared_ptr<CMessageQueue>& out_pQueue);
    ~CMessageQueue();
    CMessageQueue(const CMessageQueue&) = delete;
    CMessageQueue& operator=(const CMessageQueue&) = delete;

    DWORD ThreadId() const { return m_dwThreadId; }
    int Fd() const { return m_fdEpoll.Get(); }
    int SentFd() const { return m_efdSent.Fd(); }

    // Any thread. Post fails with ERROR_NOT_ENOUGH_QUOTA when full, ERROR_INVALID_THREAD_ID once
    // closed; Send fails only once closed. fnOutcome, when given, learns Post's result before the
    // queue's thread can see the message, so that a poster in another process is answered even
    // when this process ends right after handling it.
    [[nodiscard]] DWORD Post(const MSG& msg, const std::function<void(DWORD dwError)>& fnOutcome = nullptr);
    // Posts each in order, as Post does, under one lock; those that find the queue full or closed
    // are dropped.
    void PostEach(const std::vector<MSG>& aMessages);
    void PostQuit(int nExitCode);
    [[nodiscard]] DWORD Send(CSentMessage sent);
    // The thread ended: waiting sent messages are answered, nothing new is taken.
    void Close();

    // The queue's thread only.
    std::optional<CSentMessage> TakeSent();
    // The first posted message, else WM_QUIT, else WM_TIMER for the timer due first. Taking a
    // WM_TIMER starts that timer's next interval.
    bool TakeMessage(MSG& out_msg, bool bRemove);
    void SetTimer(HWND hwnd, UINT_PTR uId, UINT uElapse);
    bool KillTimer(HWND hwnd, UINT_PTR uId);
    // Drops the window's posted messages and timers and answers its sent messages.
    void RemoveWindow(HWND hwnd);

private:
    struct CTimer {
        HWND hwnd;
        UINT_PTR uId;
        UINT uElapse;      // ms
        ULONGLONG ullDue;  // GetTickCount64 of the next WM_TIMER
    };

    explicit CMessageQueue(DWORD dwThreadId);
    [[nodiscard]] DWORD Append(const MSG& msg);   // Post without the signal; m_mutex held
    void UpdatePostedSignal();   // m_mutex held
    void UpdateSentSignal();     // m_mutex held
    void RearmTimerFd();         // m_mutex held
    std::vector<CSentMessage> TakeAllSent(HWND hwnd);   // hwnd 0: every window's; m_mutex held

    const DWORD m_dwThreadId;
    std::mutex m_mutex;
    std::deque<MSG> m_posted;           // m_mutex
    std::deque<CSentMessage> m_sent;    // m_mutex
    std::vector<CTimer> m_timers;       // m_mutex
    bool m_bQuit = false;               // m_mutex
    int m_nExitCode = 0;                // m_mutex
    bool m_bClosed = false;             // m_mutex
    CLevelFd m_efdPosted;               // m_mutex; raised while m_posted is not empty or m_bQuit is set
    CLevelFd m_efdSent;                 // m_mutex; raised while m_sent is not empty
    CUniqueFd m_fdTimer;                // timerfd armed for the earliest m_timers due
    CUniqueFd m_fdEpoll;                // the three above
};

} // namespace orv::platform
