/*
 * Keeps the whole script as globals behind one mutex, so every exported function takes g_mutex for
 * its read or change. Transport events collect in g_alEvents, and each queueing signals the
 * notification handle once. Received blocks wait in g_aabyBlocks, each with its own Receive event.
 * Scripted appliance steps wait in g_aPeerSteps; DeliverPeerLocked releases them up to the next
 * request, which then holds back the rest until DataWritten records an answer. The TakeEvent hook
 * and the relay write run with the lock released.
 */
#include "StiScript.h"

#include <orv/platform/Sync.h>

#include "transport/UsdEvent1.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace {

// One step of the scripted appliance: a request (its blocks), or else a transport event.
struct PeerStep {
    // The blocks of a request; when empty, the step is the transport event in lEvent instead.
    std::vector<std::vector<BYTE>> aabyBlocks;
    // Read only when aabyBlocks is empty; request steps carry 0 here.
    LONG lEvent = 0;
};

std::mutex g_mutex;                          // guards everything below
// WaitForLock sleeps on this; SetLockHeld and Reset notify it so waiters re-check g_bLockHeld.
std::condition_variable g_cvLock;            // the lock was released; g_mutex
std::map<std::string, HRESULT> g_results;    // g_mutex
std::string g_strCalls;                      // g_mutex
std::set<std::thread::id> g_aidThreads;      // g_mutex
std::vector<BYTE> g_abyRead;                 // g_mutex
long g_nLive = 0;                            // g_mutex
bool g_bLockHeld = false;                    // g_mutex
DWORD g_dwHardwareConfiguration = 0;         // g_mutex
IStiDeviceControl* g_pDevCon = nullptr;      // g_mutex
// Codes missing here fall back to the defaults in CommandAnswer.
std::map<DWORD, DWORD> g_answers;            // command code -> answer; g_mutex
HANDLE g_hNotification = nullptr;            // g_mutex
std::deque<LONG> g_alEvents;                 // g_mutex
std::function<void()> g_fnOnNextTakeEvent;   // g_mutex
std::deque<std::vector<BYTE>> g_aabyBlocks;  // g_mutex
std::vector<std::vector<BYTE>> g_aabyWritten;// g_mutex
// -1 means no relay, and DataWritten then only records the packet.
int g_fdRelay = -1;                          // g_mutex
std::deque<PeerStep> g_aPeerSteps;           // g_mutex
// Set once a request's blocks are queued and cleared by the next DataWritten; while set,
// DeliverPeerLocked releases nothing.
bool g_bPeerAwaitsAnswer = false;            // g_mutex
bool g_bDriver = false;                      // g_mutex
CLSID g_clsidDriver{};                       // g_mutex
std::u16string g_wstrDriverPort;             // g_mutex

// Appends events and signals them once; g_mutex held.
void QueueLocked(const std::vector<LONG>& alEvents)
{
    g_alEvents.insert(g_alEvents.end(), alEvents.begin(), alEvents.end());
    // One SetEvent for the whole batch, even when alEvents is empty.
    if (g_hNotification != nullptr)
        SetEvent(g_hNotification);
}

void QueueBlockLocked(const std::vector<BYTE>& abyBlock)
{
    g_aabyBlocks.push_back(abyBlock);
    // Each block queues its own Receive event, so a request arriving in three blocks gives three
    // Receive events and three signals.
    QueueLocked({UsdEvent1Receive});
}

// Delivers the appliance's steps up to the next request that waits for its answer; g_mutex held.
void DeliverPeerLocked()
{
    // Example: with steps [event A, request R1, event B] and nothing waiting, A is queued, then
    // R1's blocks, the flag is set and the loop ends; B waits for the next DataWritten.
    while (!g_bPeerAwaitsAnswer && !g_aPeerSteps.empty()) {
        // Moved out before pop_front, which destroys the front element.
        const PeerStep step = std::move(g_aPeerSteps.front());
        g_aPeerSteps.pop_front();
        // A request queued with no blocks is taken here as an event step with lEvent 0.
        if (step.aabyBlocks.empty()) {
            QueueLocked({step.lEvent});
            continue;
        }
        for (const std::vector<BYTE>& abyBlock : step.aabyBlocks)
            QueueBlockLocked(abyBlock);
        g_bPeerAwaitsAnswer = true;
    }
}

} // namespace

namespace StiScript {

// Clears every setting except g_nLive and the stored driver class and port; those stay, but Driver
// reports false once g_bDriver is cleared.
void Reset()
{
    const std::lock_guard lock(g_mutex);
    g_results.clear();
    g_strCalls.clear();
    g_aidThreads.clear();
    g_abyRead.clear();
    g_bLockHeld = false;
    g_dwHardwareConfiguration = 0;
    g_pDevCon = nullptr;
    g_answers.clear();
    g_hNotification = nullptr;
    g_alEvents.clear();
    g_fnOnNextTakeEvent = nullptr;
    g_aabyBlocks.clear();
    g_aabyWritten.clear();
    g_fdRelay = -1;
    g_aPeerSteps.clear();
    g_bPeerAwaitsAnswer = false;
    g_bDriver = false;
    // Wakes any WaitForLock, which now sees the lock released and returns true.
    g_cvLock.notify_all();
}

void SetResult(const std::string& strCall, HRESULT hr)
{
    const std::lock_guard lock(g_mutex);
    g_results[strCall] = hr;
}

HRESULT Result(const std::string& strCall)
{
    const std::lock_guard lock(g_mutex);
    const auto it = g_results.find(strCall);
    // Calls never set succeed.
    return it != g_results.end() ? it->second : S_OK;
}

void LogCall(const std::string& strCall)
{
    const std::lock_guard lock(g_mutex);
    // The separator goes only between entries: "A", then "A;B".
    if (!g_strCalls.empty())
        g_strCalls += ';';
    g_strCalls += strCall;
    // A set, so CallingThreads counts distinct threads, not calls.
    g_aidThreads.insert(std::this_thread::get_id());
}

std::string Calls()
{
    const std::lock_guard lock(g_mutex);
    return g_strCalls;
}

void QueueRead(const std::vector<BYTE>& abyData)
{
    const std::lock_guard lock(g_mutex);
    g_abyRead.insert(g_abyRead.end(), abyData.begin(), abyData.end());
}

std::vector<BYTE> TakeRead(size_t cbMax)
{
    const std::lock_guard lock(g_mutex);
    // Clamped to what is queued: with 10 bytes queued and cbMax 4, 4 are returned and 6 stay;
    // cbMax 0 or an empty queue gives an empty vector.
    const size_t cb = std::min(cbMax, g_abyRead.size());
    std::vector<BYTE> abyData(g_abyRead.begin(), g_abyRead.begin() + static_cast<std::ptrdiff_t>(cb));
    g_abyRead.erase(g_abyRead.begin(), g_abyRead.begin() + static_cast<std::ptrdiff_t>(cb));
    return abyData;
}

void ObjectMade()
{
    const std::lock_guard lock(g_mutex);
    ++g_nLive;
}

void ObjectGone()
{
    const std::lock_guard lock(g_mutex);
    --g_nLive;
}

long LiveObjects()
{
    const std::lock_guard lock(g_mutex);
    return g_nLive;
}

size_t CallingThreads()
{
    const std::lock_guard lock(g_mutex);
    return g_aidThreads.size();
}

void SetLockHeld(bool bHeld)
{
    const std::lock_guard lock(g_mutex);
    g_bLockHeld = bHeld;
    g_cvLock.notify_all();
}

bool WaitForLock(DWORD dwTimeoutMs)
{
    std::unique_lock lock(g_mutex);
    // Returns at once when the lock is free, and false only if it is still held after the timeout.
    return g_cvLock.wait_for(lock, std::chrono::milliseconds(dwTimeoutMs), [] { return !g_bLockHeld; });
}

void SetDeviceControl(IStiDeviceControl* pDevCon)
{
    const std::lock_guard lock(g_mutex);
    g_pDevCon = pDevCon;
}

IStiDeviceControl* DeviceControl()
{
    const std::lock_guard lock(g_mutex);
    return g_pDevCon;
}

void SetHardwareConfiguration(DWORD dwConfiguration)
{
    const std::lock_guard lock(g_mutex);
    g_dwHardwareConfiguration = dwConfiguration;
}

DWORD HardwareConfiguration()
{
    const std::lock_guard lock(g_mutex);
    return g_dwHardwareConfiguration;
}

void SetCommandAnswer(DWORD dwCode, DWORD dwValue)
{
    const std::lock_guard lock(g_mutex);
    g_answers[dwCode] = dwValue;
}

DWORD CommandAnswer(DWORD dwCode)
{
    const std::lock_guard lock(g_mutex);
    const auto it = g_answers.find(dwCode);
    if (it != g_answers.end())
        return it->second;
    // Any other unset code answers 0.
    return dwCode == 2 ? 4096 : dwCode == 4 ? 115200 : 0;   // GetMaxOutBuf, GetCommRate
}

void SetNotification(HANDLE hEvent)
{
    const std::lock_guard lock(g_mutex);
    g_hNotification = hEvent;
}

void QueueEvents(const std::vector<LONG>& alEvents)
{
    const std::lock_guard lock(g_mutex);
    QueueLocked(alEvents);
}

LONG TakeEvent()
{
    std::function<void()> fnHook;
    {
        const std::lock_guard lock(g_mutex);
        // Cleared before it runs, so the hook fires once; a hook that calls OnNextTakeEvent arms
        // the following TakeEvent.
        fnHook = std::exchange(g_fnOnNextTakeEvent, nullptr);
    }
    if (fnHook)
        fnHook();   // outside the lock: the hook may queue steps itself
    const std::lock_guard lock(g_mutex);
    if (g_alEvents.empty())
        return UsdEvent1None;
    const LONG lEvent = g_alEvents.front();
    g_alEvents.pop_front();
    return lEvent;
}

void OnNextTakeEvent(std::function<void()> fnHook)
{
    const std::lock_guard lock(g_mutex);
    g_fnOnNextTakeEvent = std::move(fnHook);
}

void QueueBlock(const std::vector<BYTE>& abyBlock)
{
    const std::lock_guard lock(g_mutex);
    QueueBlockLocked(abyBlock);
}

DWORD NextBlockSize()
{
    const std::lock_guard lock(g_mutex);
    // Also 0 when the oldest block is itself empty, so the size alone does not tell a queued empty
    // block from none.
    return g_aabyBlocks.empty() ? 0 : static_cast<DWORD>(g_aabyBlocks.front().size());
}

bool TakeBlock(std::vector<BYTE>& out_abyBlock)
{
    const std::lock_guard lock(g_mutex);
    if (g_aabyBlocks.empty())
        return false;
    out_abyBlock = std::move(g_aabyBlocks.front());
    g_aabyBlocks.pop_front();
    return true;
}

void DataWritten(const std::vector<BYTE>& abyPacket)
{
    int fdRelay = -1;
    {
        const std::lock_guard lock(g_mutex);
        g_aabyWritten.push_back(abyPacket);
        // The descriptor number is copied under the lock; the bridge keeps a departed appliance's
        // descriptor open, so this number stays in use even after SetRelayFd(-1).
        fdRelay = g_fdRelay;
    }
    // Outside the lock: the relay's reader may be queueing blocks meanwhile.
    for (size_t cbDone = 0; fdRelay >= 0 && cbDone < abyPacket.size();) {
        // Loops over partial writes and gives up on an error or a zero return; the packet stays
        // recorded and TransmitComplete is still queued.
        const ssize_t cbWritten = write(fdRelay, abyPacket.data() + cbDone, abyPacket.size() - cbDone);
        if (cbWritten <= 0)
            break;
        cbDone += static_cast<size_t>(cbWritten);
    }
    const std::lock_guard lock(g_mutex);
    // TransmitComplete is queued before the next appliance step, so the poller sees the completion
    // ahead of the next request's Receive events.
    QueueLocked({UsdEvent1TransmitComplete});
    g_bPeerAwaitsAnswer = false;
    DeliverPeerLocked();
}

std::vector<std::vector<BYTE>> Written()
{
    const std::lock_guard lock(g_mutex);
    return g_aabyWritten;
}

void SetRelayFd(int fd)
{
    const std::lock_guard lock(g_mutex);
    g_fdRelay = fd;
}

void QueuePeerRequest(const std::vector<std::vector<BYTE>>& aabyBlocks)
{
    const std::lock_guard lock(g_mutex);
    g_aPeerSteps.push_back({aabyBlocks, 0});
    DeliverPeerLocked();
}

void QueuePeerEvent(LONG lEvent)
{
    const std::lock_guard lock(g_mutex);
    g_aPeerSteps.push_back({{}, lEvent});
    DeliverPeerLocked();
}

void SetDriver(const CLSID& clsid, const std::u16string& wstrPort)
{
    const std::lock_guard lock(g_mutex);
    g_bDriver = true;
    g_clsidDriver = clsid;
    g_wstrDriverPort = wstrPort;
}

bool Driver(CLSID& out_clsid, std::u16string& out_wstrPort)
{
    const std::lock_guard lock(g_mutex);
    out_clsid = g_clsidDriver;
    out_wstrPort = g_wstrDriverPort;
    return g_bDriver;
}

} // namespace StiScript
