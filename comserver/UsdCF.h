// The class factory of every in-process COM server of the system. As UsdCF, ObxCF, OrvStiCF and
// the emulation's device factories it is the same code: each server describes what its factory
// creates in a UsdCFKind (its log name, the interfaces it accepts, whether an outer object may
// aggregate the new object, and how to make the object).
//
// The factory counts as one of the server's objects from construction to destruction, so the
// server is not unloaded under it; LockServer holds the server as well.
#pragma once

#include <orv/platform/Com.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Types.h>

#include <atomic>
#include <span>

class UsdCF;

// Whether a new object may be aggregated: with IUnknown only (as COM requires), or never.
enum class EAggregation { IUnknownOnly, Never };

struct UsdCFKind {
    const char* pszLogName;              // class name padded to eight characters: "UsdCF   "
    std::span<const IID* const> apiid;   // the interfaces CreateInstance accepts besides IUnknown
    EAggregation eAggregation;
    // Makes the object for the outer object (NULL: none) with its creation reference and answers
    // its own (non-delegating) unknown; logs its own failure. The factory's settings are passed
    // for the object's debug switches.
    HRESULT (*pfnNewObject)(IUnknown* pUnkOuter, const UsdCF& factory, IUnknown** out_ppUnknown);
};

class UsdCF final : public IClassFactory {
public:
    explicit UsdCF(const UsdCFKind& in_kind);
    UsdCF(const UsdCF&) = delete;
    UsdCF& operator=(const UsdCF&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
    HRESULT LockServer(BOOL fLock) override;

    HRESULT SetLogLocking(BOOL in_bLogLocking);
    BOOL GetLogLocking() const { return m_bLogLocking; }

    // The factory's lock, logged while log locking is on.
    void EnterCriticalSection();
    void LeaveCriticalSection();

private:
    ~UsdCF();

    bool Accepts(REFIID riid) const;

    const UsdCFKind& m_kind;
    CRITICAL_SECTION m_cs;                  // guards m_nRefs
    ULONG m_nRefs = 1;                      // m_cs
    std::atomic<DWORD> m_dwEntered{0};      // 1 while m_cs is held through EnterCriticalSection
    std::atomic<BOOL> m_bLogLocking{FALSE}; // 0 or 1: log the lock's entries and exits
};
