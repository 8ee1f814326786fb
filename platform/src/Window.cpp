// Windows and messages: the process's table of windows and thread queues, and the Win32 calls over
// them. The queues are in MessageQueue, the published entries and registered names in
// WindowDirectory, the windows a broadcast reaches in BroadcastList, the traffic between processes
// in WindowServer.
//
// Divisions: the process's state; classes and windows; reading the queue; posting; sending; timers.
#include <orv/platform/Window.h>

#include <orv/platform/LastError.h>
#include <orv/platform/Thread.h>
#include <orv/platform/Time.h>

#include "BroadcastList.h"
#include "MessageQueue.h"
#include "OutOfMemory.h"
#include "WindowDirectory.h"
#include "WindowServer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace orv::platform;

namespace {

constexpr size_t MAX_CLASS_NAME = 256;   // bytes, as long as a Win32 class name

struct CWindow {
    HWND hwnd = 0;
    WNDPROC pfnProc = nullptr;
    DWORD dwThreadId = 0;
    bool bTopLevel = false;                  // set before the window is entered, then fixed
    std::shared_ptr<CMessageQueue> pQueue;   // the owning thread's
    std::atomic<LONG_PTR> lUserData{0};
    bool bDestroying = false;                // owning thread only
    CWindowEntry entry;                      // as published; owning thread only
    CPublishedWindow published;
};

// ---- The process's state ----------------------------------------------------------------------

// Keeps what a forked child inherited from its parent and must not touch: its locks may be held
// by threads that do not exist in the child. Kept reachable, never destroyed.
void AbandonAfterFork(std::shared_ptr<void> p)
{
    static std::mutex s_mutex;
    static std::vector<std::shared_ptr<void>> s_aAbandoned;
    std::lock_guard lock(s_mutex);
    s_aAbandoned.push_back(std::move(p));
}

// What the windows of the process share: the window table, the queues of its threads, the thread
// that receives from other processes and the windows its broadcasts reach. A child made by fork()
// starts a state of its own.
// (It still holds its parent's descriptors, so a parent's windows stay reachable while such a
// child lives; the programs start others with exec, which closes them.)
class CProcessWindows {
public:
    explicit CProcessWindows(pid_t pid) : m_pid(pid) {}
    pid_t Pid() const { return m_pid; }

    void AddQueue(const std::shared_ptr<CMessageQueue>& pQueue)
    {
        std::lock_guard lock(m_mutex);
        m_queues[pQueue->ThreadId()] = pQueue;
    }
    std::shared_ptr<CMessageQueue> QueueOfThread(DWORD dwThreadId)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_queues.find(dwThreadId);
        return it == m_queues.end() ? nullptr : it->second.lock();
    }
    // The thread's windows go without WM_DESTROY (their objects may be gone), then its queue closes.
    void ThreadEnded(const std::shared_ptr<CMessageQueue>& pQueue)
    {
        std::vector<std::shared_ptr<CWindow>> aWindows;
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_windows.begin(); it != m_windows.end();) {
                if (it->second->pQueue == pQueue) {
                    aWindows.push_back(std::move(it->second));
                    it = m_windows.erase(it);
                } else {
                    ++it;
                }
            }
            m_queues.erase(pQueue->ThreadId());
        }
        for (const auto& pWindow : aWindows) {
            pWindow->published.Withdraw();
            StopListening(pWindow->hwnd);
        }
        pQueue->Close();
    }

    std::shared_ptr<CWindow> Find(HWND hwnd)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_windows.find(hwnd);
        return it == m_windows.end() ? nullptr : it->second;
    }
    // The children of a window of the calling thread, which are its thread's too.
    std::vector<HWND> Children(HWND hwndParent)
    {
        std::vector<HWND> aChildren;
        std::lock_guard lock(m_mutex);
        for (const auto& [hwnd, pWindow] : m_windows) {
            if (pWindow->dwThreadId == GetCurrentThreadId() && pWindow->entry.hwndParent == hwndParent)
                aChildren.push_back(hwnd);
        }
        return aChildren;
    }
    // Enters the window, listens for other processes and publishes it, in that order, so that
    // whoever finds it can reach it.
    DWORD Add(const std::shared_ptr<CWindow>& pWindow)
    {
        DWORD dwError = EnterAndListen(pWindow);
        if (!dwError)
            dwError = pWindow->published.Publish(pWindow->entry);
        if (dwError)
            Remove(pWindow->hwnd);
        return dwError;
    }
    void Remove(HWND hwnd)
    {
        {
            std::lock_guard lock(m_mutex);
            m_windows.erase(hwnd);
        }
        StopListening(hwnd);
    }
    CBroadcastList& BroadcastList() { return m_broadcastList; }

private:
    DWORD EnterAndListen(const std::shared_ptr<CWindow>& pWindow)
    {
        std::lock_guard lock(m_mutex);
        m_windows[pWindow->hwnd] = pWindow;
        if (!m_pServer) {
            const auto fnRequest = [this](HWND hwnd, const CWireRequest& request, CUniqueFd fd) {
                OnRequest(hwnd, request, std::move(fd));
            };
            if (const DWORD dwError = CWindowServer::Start(fnRequest, m_pServer))
                return dwError;
        }
        return m_pServer->Listen(pWindow->hwnd);
    }
    void StopListening(HWND hwnd)
    {
        std::lock_guard lock(m_mutex);
        if (m_pServer)
            m_pServer->StopListening(hwnd);
    }
    // On the receiving thread: a post is answered as it is queued; a sent message is answered by
    // the window's thread once it ran.
    void OnRequest(HWND hwnd, const CWireRequest& request, CUniqueFd fd)
    {
        const std::shared_ptr<CWindow> pWindow = Find(hwnd);
        if (!pWindow) {
            WireWriteReply(fd.Get(), ERROR_INVALID_WINDOW_HANDLE, 0);
            return;
        }
        const MSG msg{hwnd, request.uMsg, static_cast<WPARAM>(request.wParam), static_cast<LPARAM>(request.lParam),
                      GetTickCount()};
        if (request.uKind == WIRE_BROADCAST) {
            PostToTopLevel(msg);
            WireWriteReply(fd.Get(), ERROR_SUCCESS, 0);
            return;
        }
        if (request.uKind == WIRE_POST) {
            static_cast<void>(pWindow->pQueue->Post(msg, [&](DWORD dwError) {
                WireWriteReply(fd.Get(), dwError == ERROR_INVALID_THREAD_ID ? ERROR_INVALID_WINDOW_HANDLE : dwError, 0);
            }));
            return;
        }
        const auto pFd = std::make_shared<CUniqueFd>(std::move(fd));
        const auto fnReply = [pFd](LRESULT lResult, DWORD dwError) {
            WireWriteReply(pFd->Get(), dwError, lResult);
            pFd->Reset();
        };
        if (const DWORD dwError = pWindow->pQueue->Send(CSentMessage{msg, fnReply}))
            WireWriteReply(pFd->Get(), dwError, 0);
    }

    // Every top-level window of the process, as a broadcast reaches them, in one go per thread;
    // one whose queue is full or closed is skipped.
    void PostToTopLevel(const MSG& msg)
    {
        std::map<std::shared_ptr<CMessageQueue>, std::vector<MSG>> messagesByQueue;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [hwnd, pWindow] : m_windows) {
                if (pWindow->bTopLevel)
                    messagesByQueue[pWindow->pQueue].push_back({hwnd, msg.message, msg.wParam, msg.lParam, msg.time});
            }
        }
        for (const auto& [pQueue, aMessages] : messagesByQueue)
            pQueue->PostEach(aMessages);
    }

    const pid_t m_pid;
    std::mutex m_mutex;
    std::map<HWND, std::shared_ptr<CWindow>> m_windows;          // m_mutex
    std::map<DWORD, std::weak_ptr<CMessageQueue>> m_queues;      // m_mutex; by thread id
    std::unique_ptr<CWindowServer> m_pServer;                    // m_mutex; with the first window
    CBroadcastList m_broadcastList;
};

CProcessWindows& Process()
{
    static std::atomic<CProcessWindows*> s_pCurrent{nullptr};
    const auto pid = static_cast<pid_t>(GetCurrentProcessId());
    CProcessWindows* pCurrent = s_pCurrent.load();
    if (pCurrent != nullptr && pCurrent->Pid() == pid)
        return *pCurrent;
    auto* pNew = new CProcessWindows(pid);   // lives as long as the process: its thread uses it
    if (!s_pCurrent.compare_exchange_strong(pCurrent, pNew)) {
        delete pNew;   // another thread of this process was first
        return *pCurrent;
    }
    if (pCurrent != nullptr)
        AbandonAfterFork(std::shared_ptr<void>(pCurrent, [](void*) {}));
    return *pNew;
}

// The calling thread's queue, made on first use. When the thread ends, its windows go.
struct CThreadQueue {
    ~CThreadQueue()
    {
        if (!pQueue)
            return;
        if (pid != static_cast<pid_t>(GetCurrentProcessId()))
            AbandonAfterFork(std::move(pQueue));
        else
            Process().ThreadEnded(pQueue);
    }
    std::shared_ptr<CMessageQueue> pQueue;
    pid_t pid = 0;   // the process that made pQueue
};
thread_local CThreadQueue t_queue;

DWORD CurrentQueue(std::shared_ptr<CMessageQueue>& out_pQueue)
{
    CProcessWindows& process = Process();
    if (t_queue.pQueue && t_queue.pid == process.Pid()) {
        out_pQueue = t_queue.pQueue;
        return ERROR_SUCCESS;
    }
    if (t_queue.pQueue)
        AbandonAfterFork(std::move(t_queue.pQueue));   // made by the parent before fork()
    std::shared_ptr<CMessageQueue> pQueue;
    if (const DWORD dwError = CMessageQueue::Create(GetCurrentThreadId(), pQueue))
        return dwError;
    process.AddQueue(pQueue);
    t_queue.pQueue = pQueue;
    t_queue.pid = process.Pid();
    out_pQueue = std::move(pQueue);
    return ERROR_SUCCESS;
}

// A window of the calling thread, or null with the last error set.
std::shared_ptr<CWindow> OwnWindow(HWND hwnd)
{
    std::shared_ptr<CWindow> pWindow = Process().Find(hwnd);
    if (!pWindow) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (pWindow->dwThreadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return pWindow;
}

// A window of this process and the one value it carries, or null with the last error set.
std::shared_ptr<CWindow> UserDataWindow(HWND hwnd, int nIndex)
{
    std::shared_ptr<CWindow> pWindow = Process().Find(hwnd);
    if (!pWindow || nIndex != GWLP_USERDATA) {
        SetLastError(pWindow ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return pWindow;
}

// ---- Classes ----------------------------------------------------------------------------------

// Plain data: a forked child keeps its parent's classes.
class CClassTable {
public:
    DWORD Add(const char* pszName, WNDPROC pfnProc, ATOM& out_atom)
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [strName, pfn] : m_classes) {
            if (NamesEqual(strName, pszName))
                return ERROR_CLASS_ALREADY_EXISTS;
        }
        m_classes.emplace_back(pszName, pfnProc);
        out_atom = static_cast<ATOM>(0xC000 + m_classes.size() - 1);
        return ERROR_SUCCESS;
    }
    WNDPROC Find(const char* pszName)
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [strName, pfn] : m_classes) {
            if (NamesEqual(strName, pszName))
                return pfn;
        }
        return nullptr;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::string, WNDPROC>> m_classes;   // m_mutex; in order of registration
};

CClassTable& Classes()
{
    static CClassTable s_classes;
    return s_classes;
}

// ---- Reading the queue ------------------------------------------------------------------------

// Runs a message another thread or process sent to a window of the calling thread.
void DeliverSent(CSentMessage& sent)
{
    const std::shared_ptr<CWindow> pWindow = Process().Find(sent.msg.hwnd);
    if (!pWindow || pWindow->dwThreadId != GetCurrentThreadId()) {
        sent.fnReply(0, ERROR_INVALID_WINDOW_HANDLE);
        return;
    }
    sent.fnReply(pWindow->pfnProc(sent.msg.hwnd, sent.msg.message, sent.msg.wParam, sent.msg.lParam),
                 ERROR_SUCCESS);
}

void DeliverSentMessages(CMessageQueue& queue)
{
    while (std::optional<CSentMessage> sent = queue.TakeSent())
        DeliverSent(*sent);
}

bool IsUnfiltered(const MSG* pMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    if (pMsg != nullptr && hWnd == 0 && wMsgFilterMin == 0 && wMsgFilterMax == 0)
        return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// Waits until fdAnswer is readable, running the messages sent to the calling thread's windows
// meanwhile, so that two threads or processes that send to each other never block each other.
DWORD WaitForAnswer(int fdAnswer, ULONGLONG ullDeadline, CMessageQueue& ownQueue)
{
    for (;;) {
        DeliverSentMessages(ownQueue);
        pollfd aPollFds[] = {{fdAnswer, POLLIN, 0}, {ownQueue.SentFd(), POLLIN, 0}};
        const int iTimeout = PollTimeoutUntil(ullDeadline);
        const int nReady = poll(aPollFds, 2, iTimeout);
        if (nReady < 0 && errno != EINTR)
            return OrvWin32FromErrno(errno);
        if (nReady > 0 && aPollFds[0].revents != 0)
            return ERROR_SUCCESS;
        if (nReady == 0 && iTimeout == 0)
            return ERROR_TIMEOUT;
    }
}

// ---- Posting and sending ----------------------------------------------------------------------

// Hands a message to a window of another process and waits for the reply: for a post, until its
// queue took it; for a send, until its thread ran it, running our own sent messages meanwhile.
DWORD RequestFromProcess(HWND hwnd, uint32_t uKind, UINT uMsg, WPARAM wParam, LPARAM lParam, ULONGLONG ullDeadline,
                         LRESULT& out_lResult)
{
    std::shared_ptr<CMessageQueue> pOwnQueue;
    if (uKind == WIRE_SEND) {
        if (const DWORD dwError = CurrentQueue(pOwnQueue))
            return dwError;
    }
    const ULONGLONG ullWireDeadline = std::min(ullDeadline, GetTickCount64() + WIRE_LIMIT_MS);
    CUniqueFd fd;
    if (const DWORD dwError = WireConnect(hwnd, ullWireDeadline, fd))
        return dwError;
    const CWireRequest request{uKind, uMsg, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam)};
    if (const DWORD dwError = WireSendRequest(fd.Get(), request, ullWireDeadline))
        return dwError;
    if (pOwnQueue) {
        if (const DWORD dwError = WaitForAnswer(fd.Get(), ullDeadline, *pOwnQueue))
            return dwError;
    } else {
        pollfd pfd{fd.Get(), POLLIN, 0};
        int nReady;
        do {
            nReady = poll(&pfd, 1, PollTimeoutUntil(ullWireDeadline));
        } while (nReady < 0 && errno == EINTR);
        if (nReady <= 0)
            return nReady == 0 ? ERROR_TIMEOUT : OrvWin32FromErrno(errno);
    }
    CWireReply reply;
    if (const DWORD dwError = WireReadReply(fd.Get(), reply))
        return dwError;
    if (reply.dwError)
        return reply.dwError;
    out_lResult = static_cast<LRESULT>(reply.lResult);
    return ERROR_SUCCESS;
}

DWORD PostToWindow(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (const std::shared_ptr<CWindow> pWindow = Process().Find(hwnd)) {
        const DWORD dwError = pWindow->pQueue->Post(MSG{hwnd, uMsg, wParam, lParam, GetTickCount()});
        return dwError == ERROR_INVALID_THREAD_ID ? ERROR_INVALID_WINDOW_HANDLE : dwError;
    }
    if (hwnd == 0 || hwnd == HWND_MESSAGE)
        return ERROR_INVALID_WINDOW_HANDLE;
    LRESULT lIgnored;
    return RequestFromProcess(hwnd, WIRE_POST, uMsg, wParam, lParam, NO_DEADLINE, lIgnored);
}

// A window of another thread of this process: its thread runs the message and wakes us.
DWORD SendToThread(CWindow& window, UINT uMsg, WPARAM wParam, LPARAM lParam, ULONGLONG ullDeadline,
                   CMessageQueue& ownQueue, LRESULT& out_lResult)
{
    struct CAnswer {
        std::mutex mutex;
        LRESULT lResult = 0;                 // mutex
        DWORD dwError = ERROR_SUCCESS;       // mutex
        CEventFd efdDone;
    };
    const auto pAnswer = std::make_shared<CAnswer>();
    if (!pAnswer->efdDone.Valid())
        return OrvWin32FromErrno(errno);
    const auto fnReply = [pAnswer](LRESULT lResult, DWORD dwError) {
        std::lock_guard lock(pAnswer->mutex);
        pAnswer->lResult = lResult;
        pAnswer->dwError = dwError;
        pAnswer->efdDone.Raise();
    };
    const MSG msg{window.hwnd, uMsg, wParam, lParam, GetTickCount()};
    if (const DWORD dwError = window.pQueue->Send(CSentMessage{msg, fnReply}))
        return dwError;
    if (const DWORD dwError = WaitForAnswer(pAnswer->efdDone.Fd(), ullDeadline, ownQueue))
        return dwError;
    std::lock_guard lock(pAnswer->mutex);
    if (pAnswer->dwError)
        return pAnswer->dwError;
    out_lResult = pAnswer->lResult;
    return ERROR_SUCCESS;
}

DWORD SendToWindow(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam, ULONGLONG ullDeadline, LRESULT& out_lResult)
{
    const std::shared_ptr<CWindow> pWindow = Process().Find(hwnd);
    if (!pWindow) {
        if (hwnd == 0 || hwnd == HWND_MESSAGE)
            return ERROR_INVALID_WINDOW_HANDLE;
        return RequestFromProcess(hwnd, WIRE_SEND, uMsg, wParam, lParam, ullDeadline, out_lResult);
    }
    if (pWindow->dwThreadId == GetCurrentThreadId()) {
        out_lResult = pWindow->pfnProc(hwnd, uMsg, wParam, lParam);
        return ERROR_SUCCESS;
    }
    std::shared_ptr<CMessageQueue> pOwnQueue;
    if (const DWORD dwError = CurrentQueue(pOwnQueue))
        return dwError;
    return SendToThread(*pWindow, uMsg, wParam, lParam, ullDeadline, *pOwnQueue, out_lResult);
}

// Every live top-level window of every process, oldest first.
DWORD ListTopLevel(std::vector<CWindowEntry>& out_aEntries)
{
    std::vector<CWindowEntry> aEntries;
    if (const DWORD dwError = WindowList(aEntries))
        return dwError;
    std::erase_if(aEntries, [](const CWindowEntry& entry) { return !entry.bTopLevel; });
    out_aEntries = std::move(aEntries);
    return ERROR_SUCCESS;
}

// A window that could not be reached is looked up, which removes its entry when its process died.
void ForgetIfDead(HWND hwnd)
{
    CWindowEntry entry;
    static_cast<void>(WindowLookup(hwnd, entry));
}

// Every live top-level window of every process, once; windows that cannot be reached are skipped.
template <class FnEach>
DWORD ForEachTopLevelWindow(FnEach fnEach)
{
    std::vector<CBroadcastTarget> aTargets;
    if (const DWORD dwError = Process().BroadcastList().Windows(aTargets))
        return dwError;
    for (const CBroadcastTarget& target : aTargets) {
        if (fnEach(target.hwnd) == ERROR_INVALID_WINDOW_HANDLE)
            ForgetIfDead(target.hwnd);
    }
    return ERROR_SUCCESS;
}

// A post to every live top-level window: this process's own are posted to here; another process
// is asked once, through one of its windows, to post to all of its own, so that a broadcast costs
// a request per process, not per window. When that window cannot be reached, its process's next
// one is asked; a process that does not answer in time is left, as a post to it is.
DWORD BroadcastPost(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    std::vector<CBroadcastTarget> aTargets;
    if (const DWORD dwError = Process().BroadcastList().Windows(aTargets))
        return dwError;
    std::set<DWORD> adwProcessesReached;
    for (const CBroadcastTarget& target : aTargets) {
        DWORD dwError = ERROR_SUCCESS;
        if (target.dwProcessId == GetCurrentProcessId()) {
            dwError = PostToWindow(target.hwnd, uMsg, wParam, lParam);
        } else if (!adwProcessesReached.contains(target.dwProcessId)) {
            LRESULT lIgnored;
            dwError = RequestFromProcess(target.hwnd, WIRE_BROADCAST, uMsg, wParam, lParam, NO_DEADLINE, lIgnored);
            if (dwError != ERROR_INVALID_WINDOW_HANDLE)
                adwProcessesReached.insert(target.dwProcessId);
        }
        if (dwError == ERROR_INVALID_WINDOW_HANDLE)
            ForgetIfDead(target.hwnd);
    }
    return ERROR_SUCCESS;
}

// A window's published entry: its own thread's copy, else the directory's.
DWORD EntryOf(HWND hwnd, CWindowEntry& out_entry)
{
    const std::shared_ptr<CWindow> pWindow = Process().Find(hwnd);
    if (pWindow && pWindow->dwThreadId == GetCurrentThreadId()) {
        out_entry = pWindow->entry;
        return ERROR_SUCCESS;
    }
    if (hwnd == 0 || hwnd == HWND_BROADCAST || hwnd == HWND_MESSAGE)
        return ERROR_INVALID_WINDOW_HANDLE;
    return WindowLookup(hwnd, out_entry);
}

// A text of a window's entry (its title, its class) into a caller's buffer, cut at the start of a
// character so that what is copied is whole UTF-8: the bytes copied, 0 with the last error set on
// failure.
int CopyEntryText(HWND hwnd, std::string CWindowEntry::*pText, char* pszBuffer, int cchBuffer) noexcept
{
    return RunOrOutOfMemory(0, [&]() -> int {
        if (pszBuffer == nullptr || cchBuffer <= 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        *pszBuffer = '\0';
        CWindowEntry entry;
        if (const DWORD dwError = EntryOf(hwnd, entry)) {
            SetLastError(dwError);
            return 0;
        }
        const std::string& strText = entry.*pText;
        size_t cb = std::min(strText.size(), static_cast<size_t>(cchBuffer - 1));
        while (cb < strText.size() && cb > 0 && (static_cast<unsigned char>(strText[cb]) & 0xC0) == 0x80)
            --cb;
        std::memcpy(pszBuffer, strText.data(), cb);
        pszBuffer[cb] = '\0';
        SetLastError(ERROR_SUCCESS);
        return static_cast<int>(cb);
    });
}

// Publishes a changed entry of a window of the calling thread; the window keeps it once published.
DWORD Republish(CWindow& window, CWindowEntry entry)
{
    if (const DWORD dwError = window.published.Publish(entry))
        return dwError;
    window.entry = std::move(entry);
    return ERROR_SUCCESS;
}

ULONGLONG DeadlineAfter(UINT uMilliseconds)
{
    return GetTickCount64() + uMilliseconds;
}

// GWLP_ID of a child of the calling thread: the previous identifier, or 0 with the last error set.
LONG_PTR SetChildId(HWND hwnd, LONG_PTR lId)
{
    const std::shared_ptr<CWindow> pWindow = OwnWindow(hwnd);
    if (!pWindow)
        return 0;
    if (pWindow->entry.hwndParent == 0 || lId < 0 || lId > 0xFFFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    CWindowEntry entry = pWindow->entry;
    const DWORD dwBefore = std::exchange(entry.dwId, static_cast<DWORD>(lId));
    if (const DWORD dwError = Republish(*pWindow, std::move(entry))) {
        SetLastError(dwError);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<LONG_PTR>(dwBefore);
}

} // namespace

ATOM RegisterClass(const WNDCLASS* pWndClass) noexcept
{
    return RunOrOutOfMemory(0, [&]() -> ATOM {
        if (pWndClass == nullptr || pWndClass->lpfnWndProc == nullptr || pWndClass->lpszClassName == nullptr ||
            *pWndClass->lpszClassName == '\0' || std::strlen(pWndClass->lpszClassName) > MAX_CLASS_NAME) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        ATOM atom = 0;
        if (const DWORD dwError = Classes().Add(pWndClass->lpszClassName, pWndClass->lpfnWndProc, atom)) {
            SetLastError(dwError);
            return 0;
        }
        return atom;
    });
}

HWND CreateWindow(const char* pszClassName, const char* pszWindowName, HWND hWndParent) noexcept
{
    return RunOrOutOfMemory(0, [&]() -> HWND {
        if (pszClassName == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // A child's parent is a window of the same thread, which destroys the child with it.
        if (hWndParent != 0 && hWndParent != HWND_MESSAGE && !OwnWindow(hWndParent))
            return 0;
        const WNDPROC pfnProc = Classes().Find(pszClassName);
        if (pfnProc == nullptr) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return 0;
        }
        std::shared_ptr<CMessageQueue> pQueue;
        HWND hwnd = 0;
        DWORD dwError = CurrentQueue(pQueue);
        if (!dwError)
            dwError = WindowNewHandle(hwnd);
        if (dwError) {
            SetLastError(dwError);
            return 0;
        }
        const auto pWindow = std::make_shared<CWindow>();
        pWindow->hwnd = hwnd;
        pWindow->pfnProc = pfnProc;
        pWindow->dwThreadId = pQueue->ThreadId();
        pWindow->bTopLevel = hWndParent == 0;
        pWindow->pQueue = pQueue;
        pWindow->entry = CWindowEntry{hwnd, GetCurrentProcessId(), pQueue->ThreadId(), hWndParent == 0, pszClassName,
                                      pszWindowName != nullptr ? pszWindowName : ""};
        if (hWndParent != HWND_MESSAGE)
            pWindow->entry.hwndParent = hWndParent;
        if (const DWORD dwAddError = Process().Add(pWindow)) {
            SetLastError(dwAddError);
            return 0;
        }
        return hwnd;
    });
}

BOOL DestroyWindow(HWND hWnd) noexcept
{
    return RunOrOutOfMemory(FALSE, [&]() -> BOOL {
        const std::shared_ptr<CWindow> pWindow = OwnWindow(hWnd);
        if (!pWindow)
            return FALSE;
        if (pWindow->bDestroying) {   // again from its own WM_DESTROY
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        pWindow->bDestroying = true;
        pWindow->pfnProc(hWnd, WM_DESTROY, 0, 0);
        for (const HWND hChild : Process().Children(hWnd))
            DestroyWindow(hChild);
        pWindow->published.Withdraw();
        Process().Remove(hWnd);
        pWindow->pQueue->RemoveWindow(hWnd);
        return TRUE;
    });
}

LRESULT DefWindowProc(HWND hWnd, UINT uMsg, WPARAM, LPARAM) noexcept
{
    if (uMsg == WM_CLOSE)
        DestroyWindow(hWnd);
    return 0;
}

BOOL SetWindowText(HWND hWnd, const char* pszString) noexcept
{
    return RunOrOutOfMemory(FALSE, [&]() -> BOOL {
        const std::shared_ptr<CWindow> pWindow = OwnWindow(hWnd);
        if (!pWindow)
            return FALSE;
        CWindowEntry entry = pWindow->entry;
        entry.strTitle = pszString != nullptr ? pszString : "";
        if (const DWORD dwError = Republish(*pWindow, std::move(entry))) {
            SetLastError(dwError);
            return FALSE;
        }
        return TRUE;
    });
}

int GetWindowText(HWND hWnd, char* lpString, int nMaxCount) noexcept
{
    return CopyEntryText(hWnd, &CWindowEntry::strTitle, lpString, nMaxCount);
}

int GetClassName(HWND hWnd, char* lpClassName, int nMaxCount) noexcept
{
    return CopyEntryText(hWnd, &CWindowEntry::strClass, lpClassName, nMaxCount);
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) noexcept
{
    return RunOrOutOfMemory(0, [&]() -> HWND {
        std::vector<CWindowEntry> aEntries;
        if (const DWORD dwError = WindowList(aEntries)) {
            SetLastError(dwError);
            return 0;
        }
        for (const CWindowEntry& entry : aEntries) {
            if (hDlg != 0 && entry.hwndParent == hDlg && entry.dwId == static_cast<DWORD>(nIDDlgItem))
                return entry.hwnd;
        }
        SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
        return 0;
    });
}

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) noexcept
{
    return RunOrOutOfMemory(FALSE, [&]() -> BOOL {
        std::vector<CWindowEntry> aEntries;
        if (lpEnumFunc == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (const DWORD dwError = ListTopLevel(aEntries)) {
            SetLastError(dwError);
            return FALSE;
        }
        for (const CWindowEntry& entry : aEntries) {
            if (!lpEnumFunc(entry.hwnd, lParam))
                break;
        }
        return TRUE;
    });
}

BOOL IsWindow(HWND hWnd) noexcept
{
    return RunOrOutOfMemory(FALSE, [&]() -> BOOL {
        if (Process().Find(hWnd))
            return TRUE;
        CWindowEntry entry;
        return hWnd != 0 && hWnd != HWND_BROADCAST && hWnd != HWND_MESSAGE && WindowLookup(hWnd, entry) == ERROR_SUCCESS;
    });
}

DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* pdwProcessId) noexcept
{
    return RunOrOutOfMemory(0, [&]() -> DWORD {
        CWindowEntry entry;
        if (const std::shared_ptr<CWindow> pWindow = Process().Find(hWnd)) {
            entry.dwThreadId = pWindow->dwThreadId;
            entry.dwProcessId = GetCurrentProcessId();
        } else if (const DWORD dwError = WindowLookup(hWnd, entry)) {
            SetLastError(dwError);
            return 0;
        }
        if (pdwProcessId != nullptr)
            *pdwProcessId = entry.dwProcessId;
        return entry.dwThreadId;
    });
}

HWND FindWindow(const char* pszClassName, const char* pszWindowName) noexcept
{
    return RunOrOutOfMemory(0, [&]() -> HWND {
        std::vector<CWindowEntry> aEntries;
        if (const DWORD dwError = ListTopLevel(aEntries)) {
            SetLastError(dwError);
            return 0;
        }
        for (const CWindowEntry& entry : aEntries) {
            if ((pszClassName == nullptr || NamesEqual(entry.strClass, pszClassName)) &&
                (pszWindowName == nullptr || entry.strTitle == pszWindowName))
                return entry.hwnd;
        }
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    });
}

LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR lNewLong) noexcept
{
    return RunOrOutOfMemory(0, [&]() -> LONG_PTR {
        if (nIndex == GWLP_ID)
            return SetChildId(hWnd, lNewLong);
        const std::shared_ptr<CWindow> pWindow = UserDataWindow(hWnd, nIndex);
        return pWindow ? pWindow->lUserData.exchange(lNewLong) : 0;
    });
}

LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex) noexcept
{
    return RunOrOutOfMemory(0, [&]() -> LONG_PTR {
        if (nIndex == GWLP_ID) {
            const std::shared_ptr<CWindow> pWindow = OwnWindow(hWnd);
            return pWindow ? static_cast<LONG_PTR>(pWindow->entry.dwId) : 0;
        }
        const std::shared_ptr<CWindow> pWindow = UserDataWindow(hWnd, nIndex);
        return pWindow ? pWindow->lUserData.load() : 0;
    });
}

BOOL GetMessage(MSG* pMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) noexcept
{
    return RunOrOutOfMemory(-1, [&]() -> BOOL {
        if (!IsUnfiltered(pMsg, hWnd, wMsgFilterMin, wMsgFilterMax))
            return -1;
        std::shared_ptr<CMessageQueue> pQueue;
        if (const DWORD dwError = CurrentQueue(pQueue)) {
            SetLastError(dwError);
            return -1;
        }
        for (;;) {
            DeliverSentMessages(*pQueue);
            if (pQueue->TakeMessage(*pMsg, true))
                return pMsg->message == WM_QUIT ? FALSE : TRUE;
            pollfd pfd{pQueue->Fd(), POLLIN, 0};
            if (poll(&pfd, 1, -1) < 0 && errno != EINTR) {
                OrvSetLastErrorFromErrno();
                return -1;
            }
        }
    });
}

BOOL PeekMessage(MSG* pMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) noexcept
{
    return RunOrOutOfMemory(FALSE, [&]() -> BOOL {
        if (!IsUnfiltered(pMsg, hWnd, wMsgFilterMin, wMsgFilterMax))
            return FALSE;
        if (wRemoveMsg != PM_REMOVE && wRemoveMsg != PM_NOREMOVE) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::shared_ptr<CMessageQueue> pQueue;
        if (const DWORD dwError = CurrentQueue(pQueue)) {
            SetLastError(dwError);
            return FALSE;
        }
        DeliverSentMessages(*pQueue);
        return pQueue->TakeMessage(*pMsg, wRemoveMsg == PM_REMOVE) ? TRUE : FALSE;
    });
}

LRESULT DispatchMessage(const MSG* pMsg) noexcept
{
    if (pMsg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (pMsg->hwnd == 0)
        return 0;   // a thread message has no procedure
    try {
        const std::shared_ptr<CWindow> pWindow = OwnWindow(pMsg->hwnd);
        return pWindow ? pWindow->pfnProc(pMsg->hwnd, pMsg->message, pMsg->wParam, pMsg->lParam) : 0;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

void PostQuitMessage(int nExitCode) noexcept
{
    try {
        std::shared_ptr<CMessageQueue> pQueue;
        if (const DWORD dwError = CurrentQueue(pQueue))
            SetLastError(dwError);
        else
            pQueue->PostQuit(nExitCode);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL PostThreadMessage(DWORD idThread, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept
{
    return RunOrOutOfMemory(FALSE, [&]() -> BOOL {
        const std::shared_ptr<CMessageQueue> pQueue = Process().QueueOfThread(idThread);
        const DWORD dwError =
            pQueue ? pQueue->Post(MSG{0, uMsg, wParam, lParam, GetTickCount()}) : ERROR_INVALID_THREAD_ID;
        if (dwError) {
            SetLastError(dwError);
            return FALSE;
        }
        return TRUE;
    });
}

int OrvGetMessageQueueFd() noexcept
{
    return RunOrOutOfMemory(-1, [&]() -> int {
        std::shared_ptr<CMessageQueue> pQueue;
        if (const DWORD dwError = CurrentQueue(pQueue)) {
            SetLastError(dwError);
            return -1;
        }
        return pQueue->Fd();
    });
}

BOOL PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept
{
    return RunOrOutOfMemory(FALSE, [&]() -> BOOL {
        const DWORD dwError =
            hWnd == HWND_BROADCAST ? BroadcastPost(uMsg, wParam, lParam) : PostToWindow(hWnd, uMsg, wParam, lParam);
        if (dwError) {
            SetLastError(dwError);
            return FALSE;
        }
        return TRUE;
    });
}

BOOL SetForegroundWindow(HWND hWnd) noexcept
{
    if (hWnd == HWND_BROADCAST) {   // one window comes forward, never all
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return PostMessage(hWnd, WM_ACTIVATE, WA_ACTIVE, 0);
}

LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept
{
    return RunOrOutOfMemory(0, [&]() -> LRESULT {
        LRESULT lResult = 0;
        const DWORD dwError =
            hWnd == HWND_BROADCAST ? ForEachTopLevelWindow([&](HWND hwnd) {
                LRESULT lIgnored;
                return SendToWindow(hwnd, uMsg, wParam, lParam, NO_DEADLINE, lIgnored);
            })
                                   : SendToWindow(hWnd, uMsg, wParam, lParam, NO_DEADLINE, lResult);
        if (dwError) {
            SetLastError(dwError);
            return 0;
        }
        return lResult;
    });
}

LRESULT SendMessageTimeout(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                           DWORD_PTR* pdwResult) noexcept
{
    return RunOrOutOfMemory(0, [&]() -> LRESULT {
        if (fuFlags != SMTO_NORMAL) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        LRESULT lResult = 0;
        const DWORD dwError =
            hWnd == HWND_BROADCAST ? ForEachTopLevelWindow([&](HWND hwnd) {
                LRESULT lIgnored;
                return SendToWindow(hwnd, uMsg, wParam, lParam, DeadlineAfter(uTimeout), lIgnored);
            })
                                   : SendToWindow(hWnd, uMsg, wParam, lParam, DeadlineAfter(uTimeout), lResult);
        if (dwError) {
            SetLastError(dwError);
            return 0;
        }
        if (pdwResult != nullptr)
            *pdwResult = static_cast<DWORD_PTR>(lResult);
        return TRUE;
    });
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) noexcept
{
    return RunOrOutOfMemory(0, [&]() -> UINT_PTR {
        if (lpTimerFunc != nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const std::shared_ptr<CWindow> pWindow = OwnWindow(hWnd);
        if (!pWindow)
            return 0;
        pWindow->pQueue->SetTimer(hWnd, nIDEvent, uElapse);
        return nIDEvent;
    });
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) noexcept
{
    return RunOrOutOfMemory(FALSE, [&]() -> BOOL {
        const std::shared_ptr<CWindow> pWindow = OwnWindow(hWnd);
        if (!pWindow)
            return FALSE;
        if (!pWindow->pQueue->KillTimer(hWnd, uIDEvent)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return TRUE;
    });
}
