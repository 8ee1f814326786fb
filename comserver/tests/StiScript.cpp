#include "StiScript.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

std::mutex g_mutex;                          // guards everything below
std::map<std::string, HRESULT> g_results;    // g_mutex
std::string g_strCalls;                      // g_mutex
std::vector<BYTE> g_abyRead;                 // g_mutex
long g_nLive = 0;                            // g_mutex

} // namespace

namespace StiScript {

void Reset()
{
    const std::lock_guard lock(g_mutex);
    g_results.clear();
    g_strCalls.clear();
    g_abyRead.clear();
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
    return it != g_results.end() ? it->second : S_OK;
}

void LogCall(const std::string& strCall)
{
    const std::lock_guard lock(g_mutex);
    if (!g_strCalls.empty())
        g_strCalls += ';';
    g_strCalls += strCall;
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

} // namespace StiScript
