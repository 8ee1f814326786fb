/*
 * Implements the counted load. Load takes the guard with a time limit, loads the library on the
 * first count, resolves the wanted entries not yet in the cache, and hands out the cached
 * addresses. Unload, and a Load whose resolve fails, both go through ReleaseOne, which frees the
 * library and clears the cache when the count reaches zero. Every result also goes through
 * LastHrSet.
 */
#include "common/DynLoader.h"

#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>

#include "common/LastHr.h"

#include <algorithm>
#include <string>

namespace {

constexpr HRESULT HR_MOD_NOT_FOUND = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);     // 0x8007007E
constexpr HRESULT HR_PROC_NOT_FOUND = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);   // 0x8007007F

} // namespace

CDynLoader::CDynLoader(const char* pszLibrary, std::span<const char* const> apszEntries, const CDynLoaderLog& log,
                       DWORD dwWaitMs)
    : m_pszLibrary(pszLibrary),
      m_apszEntries(apszEntries),
      m_log(log),
      m_wait(dwWaitMs),
      m_apfnCache(apszEntries.size(), nullptr)
{
}

HRESULT CDynLoader::Load(std::span<const bool> abWanted, std::span<FARPROC> out_apfnEntries) noexcept
{
    try {
        // try_lock_for waits at most m_wait; on a timeout nothing is changed and the count is not
        // raised.
        if (!m_mutex.try_lock_for(m_wait)) {
            m_log.pfnWaitLoad(WAIT_TIMEOUT);
            return LastHrSet(ORVERR1_HR_API_FAILED);
        }
        // adopt_lock takes over the lock already won, so it is released on every return and on an
        // exception.
        const std::lock_guard lock(m_mutex, std::adopt_lock);
        if (m_nLoads == 0) {
            // Beside the module whose code this is: its own folder, never a search.
            std::string strPath;
            DWORD dwError = OrvModuleFolder(OrvThisModule(), strPath);
            strPath += m_pszLibrary;
            // A failed folder lookup skips LoadLibrary, and the lookup's own error, not
            // GetLastError, is logged.
            m_hLibrary = dwError == ERROR_SUCCESS ? LoadLibrary(strPath.c_str()) : nullptr;
            if (m_hLibrary == nullptr) {
                if (dwError == ERROR_SUCCESS)
                    dwError = GetLastError();
                m_log.pfnLoadLibrary(strPath.c_str(), dwError);
                return LastHrSet(HR_MOD_NOT_FOUND);
            }
        }
        // Counted before the resolves so that ReleaseOne on a missing entry undoes exactly this
        // load; on a first load that also frees the library.
        ++m_nLoads;
        // Only the shortest of the three spans is walked; for example, two flags against three
        // names resolve two entries at most.
        const size_t nEntries = std::min({abWanted.size(), out_apfnEntries.size(), m_apszEntries.size()});
        for (size_t i = 0; i < nEntries; ++i) {
            // Cached entries are not resolved again; they stay until the last release clears the
            // cache.
            if (!abWanted[i] || m_apfnCache[i] != nullptr)
                continue;
            m_apfnCache[i] = GetProcAddress(m_hLibrary, m_apszEntries[i]);
            if (m_apfnCache[i] == nullptr) {
                m_log.pfnGetProcAddress(m_apszEntries[i], GetLastError());
                ReleaseOne();   // the guard is held: undone here, not through Unload
                return LastHrSet(HR_PROC_NOT_FOUND);
            }
        }
        // The copy comes only after every resolve has succeeded, so a failed load leaves the out
        // array untouched.
        for (size_t i = 0; i < nEntries; ++i) {
            if (abWanted[i])
                out_apfnEntries[i] = m_apfnCache[i];
        }
        return LastHrSet(S_OK);
    } catch (...) {
        // A throw, for example from the path string's allocation, becomes E_UNEXPECTED.
        return LastHrSet(E_UNEXPECTED);
    }
}

HRESULT CDynLoader::Unload() noexcept
{
    try {
        if (!m_mutex.try_lock_for(m_wait)) {
            m_log.pfnWaitUnload(WAIT_TIMEOUT);
            return LastHrSet(ORVERR1_HR_API_FAILED);
        }
        const std::lock_guard lock(m_mutex, std::adopt_lock);
        // An Unload without a matching Load is refused and logged rather than driving the count
        // below zero.
        if (m_nLoads == 0) {
            m_log.pfnNotLoaded();
            return LastHrSet(E_INVALIDARG);
        }
        ReleaseOne();
        return LastHrSet(S_OK);
    } catch (...) {
        return LastHrSet(E_UNEXPECTED);
    }
}

void CDynLoader::ReleaseOne()
{
    // Only the last release frees the library; with a count of 3, two calls just lower it to 1.
    if (--m_nLoads > 0)
        return;
    if (!FreeLibrary(m_hLibrary))
        m_log.pfnFreeLibrary(GetLastError());
    m_hLibrary = nullptr;
    // Clearing the cache keeps addresses from the freed library from being handed out after a
    // later reload.
    std::fill(m_apfnCache.begin(), m_apfnCache.end(), nullptr);
}
