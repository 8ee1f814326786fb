/*
 * Implements the one class factory that every server shares, steered entirely by the UsdCFKind it
 * is given. The reference count starts at 1 for whoever constructs the factory. AddRef and Release
 * change it under the factory's own critical section, entered through CLocked. Construction and
 * destruction add and drop one server reference through Main. CreateInstance checks the interface
 * and the aggregation rule, builds the object through the kind's pfnNewObject, and answers the
 * interface through the new object's QueryInterface.
 */
#include "comserver/UsdCF.h"

#include "comserver/ComServerMain.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <algorithm>

namespace {

// Holds the factory's lock for one scope through its logged enter and leave.
template <class T>
class CLocked {
public:
    // The enter and leave go through the factory's logging wrappers, not the raw critical section,
    // so lock traces follow m_bLogLocking.
    explicit CLocked(T& object) : m_object(object) { m_object.EnterCriticalSection(); }
    ~CLocked() { m_object.LeaveCriticalSection(); }
    CLocked(const CLocked&) = delete;
    CLocked& operator=(const CLocked&) = delete;

private:
    T& m_object;
};

} // namespace

UsdCF::UsdCF(const UsdCFKind& in_kind) : m_kind(in_kind)
{
    Main::AddRef();
}

UsdCF::~UsdCF()
{
    Main::Release();
}

HRESULT UsdCF::QueryInterface(REFIID riid, void** ppvObject)
{
    // A null ppvObject is answered with E_NOINTERFACE here, while CreateInstance answers
    // E_INVALIDARG for the same case.
    if (ppvObject == nullptr) {
        LogErrorDev("%s::QueryInterface - Invalid ppvObject", m_kind.pszLogName);
        return LastHrSet(E_NOINTERFACE);
    }
    if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IClassFactory)) {
        *ppvObject = nullptr;
        LogErrorDev("%s::QueryInterface - Invalid riid", m_kind.pszLogName);
        return LastHrSet(E_NOINTERFACE);
    }
    // The caller gets the reference that QueryInterface hands out, so it is added before the
    // pointer is stored.
    AddRef();
    *ppvObject = static_cast<IClassFactory*>(this);
    return LastHrSet(S_OK);
}

ULONG UsdCF::AddRef()
{
    const CLocked lock(*this);
    return ++m_nRefs;
}

ULONG UsdCF::Release()
{
    ULONG nRefs = 0;
    {
        const CLocked lock(*this);
        // A count already at 0 is logged and left at 0 without deleting, so an extra Release
        // cannot free the factory twice.
        if (m_nRefs == 0) {
            LogErrorDev("%s::Release - Unexpected Request To Decrement From 0", m_kind.pszLogName);
            return 0;
        }
        nRefs = --m_nRefs;
    }
    // The delete comes after the lock's scope has closed, because CLocked's destructor leaves the
    // critical section inside this object and must run before the object is freed.
    if (nRefs == 0)
        delete this;
    return nRefs;
}

HRESULT UsdCF::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject)
{
    try {
        if (ppvObject == nullptr) {
            LogErrorDev("%s::CreateInstance - Invalid ppvObject", m_kind.pszLogName);
            ThrowHr(E_INVALIDARG);
        }
        *ppvObject = nullptr;
        // The interface is checked before aggregation. With an outer object and an interface that
        // is not accepted, the result is E_NOINTERFACE, not CLASS_E_NOAGGREGATION.
        if (!Accepts(riid)) {
            LogErrorDev("%s::CreateInstance - Invalid riid", m_kind.pszLogName);
            ThrowHr(E_NOINTERFACE);
        }
        // COM lets an outer object aggregate only through the inner object's own unknown.
        if (pUnkOuter != nullptr &&
            (m_kind.eAggregation == EAggregation::Never || !IsEqualGUID(riid, IID_IUnknown))) {
            LogErrorDev("%s::CreateInstance - Aggregation Not Allowed - Failed", m_kind.pszLogName);
            ThrowHr(CLASS_E_NOAGGREGATION);
        }
        IUnknown* pUnknown = nullptr;
        ThrowIfFailed(m_kind.pfnNewObject(pUnkOuter, *this, &pUnknown));
        const CUniqueComPtr<IUnknown> pObject(pUnknown);   // the creation reference
        // Whatever QueryInterface returns, including a failure, becomes the method's result
        // unchanged.
        return LastHrSet(pObject->QueryInterface(riid, ppvObject));
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("%s::CreateInstance - Unexpected Exception - Failed", m_kind.pszLogName);
        return LastHrSet(E_UNEXPECTED);
    }
}

HRESULT UsdCF::LockServer(BOOL fLock)
{
    if (m_bLogLocking)
        LogStatusDebug("%s::LockServer - %i", m_kind.pszLogName, static_cast<int>(fLock));
    Main::LockServer(fLock);
    return LastHrSet(S_OK);
}

HRESULT UsdCF::SetLogLocking(BOOL in_bLogLocking)
{
    // Only exactly 0 or 1 is taken. A value such as 2 returns E_INVALIDARG and leaves the flag as
    // it was.
    if (in_bLogLocking != FALSE && in_bLogLocking != TRUE) {
        LogErrorDev("%s::SetLogLocking - Invalid in_bLogLocking", m_kind.pszLogName);
        return LastHrSet(E_INVALIDARG);
    }
    m_bLogLocking = in_bLogLocking;
    return LastHrSet(S_OK);
}

bool UsdCF::Accepts(REFIID riid) const
{
    // With an empty apiid span, only IID_IUnknown is accepted.
    return IsEqualGUID(riid, IID_IUnknown) ||
           std::any_of(m_kind.apiid.begin(), m_kind.apiid.end(),
                       [&](const IID* piid) { return IsEqualGUID(riid, *piid); });
}

void UsdCF::EnterCriticalSection()
{
    if (m_bLogLocking)
        LogStatusDebug("%s::EnterCriticalSection", m_kind.pszLogName);
    ::EnterCriticalSection(&m_cs);
    m_dwEntered = 1;
}

void UsdCF::LeaveCriticalSection()
{
    // A leave without a matching enter is logged and skipped, so the critical section is never
    // left when it was not entered through EnterCriticalSection.
    if (m_dwEntered == 0) {
        LogErrorDev("%s::LeaveCriticalSection - Never Entered - Failed", m_kind.pszLogName);
        return;
    }
    if (m_bLogLocking)
        LogStatusDebug("%s::LeaveCriticalSection", m_kind.pszLogName);
    // The flag is cleared before the section is left, because once it is left another thread may
    // enter and set the flag to 1.
    m_dwEntered = 0;
    ::LeaveCriticalSection(&m_cs);
}
