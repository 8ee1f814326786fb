/*
 * Keeps the emulated OBEX server's whole script as file-scope state that the exported functions
 * read and write: a result per method name, a call log, a first-in first-out queue of events, the
 * CONNECT Name, one pending set of client variables, the buffers handed out and a count of live
 * objects. Tests set results and queue events; the emulation logs calls, takes events and
 * registers the client's variables. DeliverObject then writes through those variables, so each
 * delivery needs a SetupObject before it. Reset returns every piece to its empty start.
 */
#include "ObxScript.h"

#include "obex/ObxEvent1.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>

namespace {

// The test's thread only: the emulation has no worker.
std::map<std::string, HRESULT> g_results;
std::vector<std::string> g_astrCalls;
std::deque<DWORD> g_adwEvents;
std::u16string g_strConnectName;
std::optional<ObxScript::ObjectSetup> g_setup;
std::vector<std::unique_ptr<BYTE[]>> g_apbyHeld;   // buffers handed over
long g_nLive = 0;

} // namespace

namespace ObxScript {

void Reset()
{
    g_results.clear();
    g_astrCalls.clear();
    g_adwEvents.clear();
    g_strConnectName.clear();
    g_setup.reset();
    // Each held buffer is owned by its unique_ptr, so clearing the list frees every buffer not yet
    // returned.
    g_apbyHeld.clear();
    g_nLive = 0;
}

void SetResult(const std::string& strMethod, HRESULT hr)
{
    // A later result for the same name replaces the earlier one.
    g_results[strMethod] = hr;
}

HRESULT Result(const std::string& strMethod)
{
    const auto it = g_results.find(strMethod);
    return it != g_results.end() ? it->second : S_OK;
}

void LogCall(const std::string& strCall)
{
    g_astrCalls.push_back(strCall);
}

std::vector<std::string> Calls()
{
    return g_astrCalls;
}

void ClearCalls()
{
    g_astrCalls.clear();
}

void QueueEvent(DWORD dwEvent)
{
    g_adwEvents.push_back(dwEvent);
}

DWORD TakeEvent()
{
    // An empty queue answers None, so GetEvent still succeeds when nothing is pending.
    if (g_adwEvents.empty())
        return static_cast<DWORD>(ObxEvent1::None);
    const DWORD dwEvent = g_adwEvents.front();
    g_adwEvents.pop_front();
    return dwEvent;
}

void SetConnectName(const std::u16string& strName)
{
    g_strConnectName = strName;
}

std::u16string ConnectName()
{
    return g_strConnectName;
}

void SetupObject(const ObjectSetup& setup)
{
    g_setup = setup;
}

bool DeliverObject(const std::string& strType, const std::vector<BYTE>& abyData)
{
    if (!g_setup)
        return false;
    // Copied and cleared before writing, so the registered variables serve one object only; a
    // second delivery without a new SetupObject returns false.
    const ObjectSetup setup = *g_setup;
    g_setup.reset();
    BYTE* pbyBuffer = nullptr;
    // An empty object leaves the client's buffer pointer null and its size zero, and nothing is
    // held.
    if (!abyData.empty()) {
        g_apbyHeld.push_back(std::make_unique<BYTE[]>(abyData.size()));
        pbyBuffer = g_apbyHeld.back().get();
        std::copy(abyData.begin(), abyData.end(), pbyBuffer);
    }
    *setup.ppbyBuffer = pbyBuffer;
    *setup.pcbBuffer = static_cast<DWORD>(abyData.size());
    // Keeps one unit for the terminator: with 33 units and a 40-character type, 32 characters are
    // copied, then 0.
    const size_t nType = std::min<size_t>(strType.size(), setup.nTypeUnits - 1);
    std::copy_n(strType.begin(), nType, setup.pwszType);
    setup.pwszType[nType] = 0;
    // The Name header always arrives empty.
    setup.pwszName[0] = 0;
    *setup.pdwLength = static_cast<DWORD>(abyData.size());
    // Queued behind any events already waiting, so the client sees OBEXRead after them.
    QueueEvent(static_cast<DWORD>(ObxEvent1::OBEXRead));
    return true;
}

bool ReturnBuffer(BYTE* pbyBuffer)
{
    // Matched by address; erasing the owning pointer frees the buffer.
    const auto it = std::find_if(g_apbyHeld.begin(), g_apbyHeld.end(),
                                 [&](const std::unique_ptr<BYTE[]>& p) { return p.get() == pbyBuffer; });
    if (it == g_apbyHeld.end())
        return false;
    g_apbyHeld.erase(it);
    return true;
}

size_t BuffersHeld()
{
    return g_apbyHeld.size();
}

void HandOverHeldBuffers()
{
    // release gives up ownership without freeing, so the client now owns each buffer; clear then
    // drops the emptied pointers.
    for (std::unique_ptr<BYTE[]>& pbyBuffer : g_apbyHeld)
        static_cast<void>(pbyBuffer.release());
    g_apbyHeld.clear();
}

void ObjectMade()
{
    ++g_nLive;
}

void ObjectGone()
{
    --g_nLive;
}

long LiveObjects()
{
    return g_nLive;
}

} // namespace ObxScript
