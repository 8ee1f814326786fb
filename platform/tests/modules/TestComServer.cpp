// An in-process server for the COM runtime's tests: one class (CLSID_OrvTestObject) with one
// interface (ITestValue). It may be unloaded while no object, factory or server lock is alive.
#include "TestModule.h"

#include <atomic>
#include <new>

namespace {

// Hands out one class: DllGetClassObject makes a factory and answers the asked interface, and the
// factory's CreateInstance makes objects the same way. Each object and factory starts with one
// reference for its maker, which the maker drops right after QueryInterface. g_nAlive rises and
// falls with every object, factory and LockServer call, and DllCanUnloadNow answers S_OK only when
// it is zero.
std::atomic<LONG> g_nAlive{0};   // objects, factories and server locks

class CTestObject final : public ITestValue {
public:
    CTestObject() { ++g_nAlive; }

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (ppvObject == nullptr)
            return E_POINTER;
        *ppvObject = nullptr;
        // Only IUnknown and ITestValue are served; any other IID leaves *ppvObject null.
        if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_ITestValue))
            return E_NOINTERFACE;
        AddRef();
        *ppvObject = static_cast<ITestValue*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        const ULONG nRefs = --m_nRefs;
        // The count is taken before the delete, since m_nRefs goes with the object.
        if (nRefs == 0)
            delete this;
        return nRefs;
    }
    LONG GetValue() override { return TEST_VALUE; }

private:
    // Private, so an object ends only through its last Release, which also lowers g_nAlive.
    ~CTestObject() { --g_nAlive; }

    // Starts at 1: the maker's reference, dropped after its QueryInterface.
    std::atomic<ULONG> m_nRefs{1};
};

class CTestFactory final : public IClassFactory {
public:
    CTestFactory() { ++g_nAlive; }

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (ppvObject == nullptr)
            return E_POINTER;
        *ppvObject = nullptr;
        if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IClassFactory))
            return E_NOINTERFACE;
        AddRef();
        *ppvObject = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        const ULONG nRefs = --m_nRefs;
        if (nRefs == 0)
            delete this;
        return nRefs;
    }
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override
    {
        if (ppvObject == nullptr)
            return E_POINTER;
        *ppvObject = nullptr;
        // Aggregation is refused, so an outer IUnknown always fails.
        if (pUnkOuter != nullptr)
            return CLASS_E_NOAGGREGATION;
        auto* const pObject = new (std::nothrow) CTestObject;
        if (pObject == nullptr)
            return E_OUTOFMEMORY;
        // QueryInterface adds the caller's reference, then Release drops the maker's; on
        // E_NOINTERFACE the count goes 1 to 0 and the new object is deleted at once.
        const HRESULT hr = pObject->QueryInterface(riid, ppvObject);
        pObject->Release();
        return hr;
    }
    HRESULT LockServer(BOOL fLock) override
    {
        // A lock counts like a live object, so DllCanUnloadNow answers S_FALSE until it is
        // unlocked.
        fLock ? ++g_nAlive : --g_nAlive;
        return S_OK;
    }

private:
    ~CTestFactory() { --g_nAlive; }

    std::atomic<ULONG> m_nRefs{1};
};

} // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) noexcept
{
    if (ppv == nullptr)
        return E_INVALIDARG;
    *ppv = nullptr;
    if (!IsEqualGUID(rclsid, CLSID_OrvTestObject))
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* const pFactory = new (std::nothrow) CTestFactory;
    if (pFactory == nullptr)
        return E_OUTOFMEMORY;
    // Same ownership handover as CreateInstance: a failed query deletes the factory again.
    const HRESULT hr = pFactory->QueryInterface(riid, ppv);
    pFactory->Release();
    return hr;
}

extern "C" HRESULT DllCanUnloadNow() noexcept
{
    return g_nAlive == 0 ? S_OK : S_FALSE;
}
