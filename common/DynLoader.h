// The pattern behind the run-time library loaders (DynOrvReg1, DynOrvDeb1, DynOrvIo1): a library
// loaded for one operation and released at its end, one load per module behind a load count.
//
// The library is loaded by its full path beside the module whose code the loader is (the module that
// links the helper library), never by a bare name that a search could lead elsewhere. The first Load loads it, the last Unload frees it; the
// entry points asked for are resolved once and handed out from a cache. One mutex, living as long
// as the loader, guards the count, the handle and the cache; every wait for it is limited
// (5000 ms), and no path waits for it while holding it.
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <span>
#include <vector>

// The failure lines of one loader, each with its own text.
struct CDynLoaderLog {
    void (*pfnWaitLoad)(DWORD dwResult);
    void (*pfnLoadLibrary)(const char* pszPath, DWORD dwError);
    void (*pfnGetProcAddress)(const char* pszName, DWORD dwError);
    void (*pfnNotLoaded)();
    void (*pfnWaitUnload)(DWORD dwResult);
    void (*pfnFreeLibrary)(DWORD dwError);
};

class CDynLoader {
public:
    static constexpr DWORD WAIT_MS = 5000;

    // pszLibrary: the file's name beside the module; apszEntries: the entry points' names, in the
    // order of Load's requests. dwWaitMs: the limit of every wait for the guard.
    CDynLoader(const char* pszLibrary, std::span<const char* const> apszEntries, const CDynLoaderLog& log,
               DWORD dwWaitMs = WAIT_MS);
    CDynLoader(const CDynLoader&) = delete;
    CDynLoader& operator=(const CDynLoader&) = delete;

    // One load: the entries whose abWanted is set receive their addresses in out_apfnEntries (the
    // others stay as they are). 0x8007007E when the library does not load, 0x8007007F when an entry
    // point is missing (the load is then undone), ORVERR1_HR_API_FAILED when the guard cannot be
    // had in time.
    HRESULT Load(std::span<const bool> abWanted, std::span<FARPROC> out_apfnEntries) noexcept;

    // Releases one load; E_INVALIDARG without one.
    HRESULT Unload() noexcept;

    // The typed form of Load: one optional out pointer per entry point, in their order.
    template <typename... PFN>
    HRESULT LoadEntries(PFN*... out_ppfn) noexcept
    {
        const std::array<bool, sizeof...(PFN)> abWanted = {(out_ppfn != nullptr)...};
        std::array<FARPROC, sizeof...(PFN)> apfn{};
        const HRESULT hr = Load(abWanted, apfn);
        if (SUCCEEDED(hr)) {
            size_t i = 0;
            (Hand(out_ppfn, apfn[i++]), ...);
        }
        return hr;
    }

private:
    template <typename PFN>
    static void Hand(PFN* out_ppfn, FARPROC pfn) noexcept
    {
        if (out_ppfn != nullptr)
            *out_ppfn = reinterpret_cast<PFN>(pfn);
    }

    void ReleaseOne();   // m_mutex held

    const char* const m_pszLibrary;
    const std::span<const char* const> m_apszEntries;
    const CDynLoaderLog& m_log;
    const std::chrono::milliseconds m_wait;

    std::timed_mutex m_mutex;         // guards the three below
    DWORD m_nLoads = 0;               // m_mutex
    HMODULE m_hLibrary = nullptr;     // m_mutex
    std::vector<FARPROC> m_apfnCache;   // resolved entry points, in m_apszEntries' order; m_mutex
};
