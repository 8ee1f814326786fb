/*
 * Provides the frame that every emulation object shares, plus the maker of the emulation's class
 * factories. The frame gives each object a number from the shared instance counter and a log name
 * built from it, e.g. "OrvStiDevice(2)". It also keeps the reference count under the object's lock
 * and holds a reference on Main for the object's whole life. NotImplemented and CheckInitialized
 * produce the fixed logged results that method bodies run through Run use.
 */
#include "stiemu/StiObject.h"

#include <orv/platform/Com.h>

#include "comserver/ComServerMain.h"
#include "comserver/UniqId1.h"
#include "comserver/UsdCF.h"

#include <cstdio>
#include <new>

UsdCF* StiNewFactory(const UsdCFKind& in_kind) noexcept
{
    UsdCF* const pFactory = new (std::nothrow) UsdCF(in_kind);
    // A non-zero dwLocking in the debug flags turns on lock logging for the factory, and it passes
    // on to the objects the factory makes.
    if (pFactory != nullptr)
        pFactory->SetLogLocking(Main::GetDebugFlags().dwLocking != 0 ? TRUE : FALSE);
    return pFactory;
}

CStiObject::CStiObject(const char* in_pszClass, BOOL in_bLogLocking) : m_bLogLocking(in_bLogLocking)
{
    m_pUniqId = std::make_unique<CUniqId1>(CUNIQID1_MUTEX, CUNIQID1_FILE, &m_ulId);
    char szLogName[32];
    // The buffer of 32 truncates a longer name. "OrvSti  " with instance 1 gives "OrvSti  (1)".
    std::snprintf(szLogName, sizeof szLogName, "%s(%lu)", in_pszClass, static_cast<unsigned long>(m_ulId));
    m_strLogName = szLogName;
    Main::AddRef();
}

CStiObject::~CStiObject()
{
    // The instance counter's holder goes before Main's reference is dropped.
    m_pUniqId.reset();
    Main::Release();
}

HRESULT CStiObject::QueryInterface(REFIID riid, REFIID riidOwn, void* pvThis, void** ppvObject)
{
    const CLock lock(*this);
    if (ppvObject == nullptr) {
        LogErrorDev("%s::QueryInterface - Invalid ppvObject", LogName());
        // A null out-pointer yields E_NOINTERFACE, and the result is also recorded through
        // LastHrSet.
        return LastHrSet(E_NOINTERFACE);
    }
    if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, riidOwn)) {
        *ppvObject = nullptr;
        return LastHrSet(E_NOINTERFACE);
    }
    // The count is raised while the lock is already held rather than by calling AddRef.
    ++m_nRefs;
    *ppvObject = pvThis;
    return LastHrSet(S_OK);
}

ULONG CStiObject::AddRef()
{
    const CLock lock(*this);
    return ++m_nRefs;
}

bool CStiObject::Release(ULONG& out_nRefs)
{
    const CLock lock(*this);
    // Guards against wrapping below 0; the owner is not deleted in this case.
    if (m_nRefs == 0) {
        LogErrorDev("%s::Release - Unexpected Request To Decrement From 0", LogName());
        out_nRefs = 0;
        return false;
    }
    out_nRefs = --m_nRefs;
    // True only on the step from 1 to 0, so CStiUnknown deletes the object exactly once.
    return m_nRefs == 0;
}

HRESULT CStiObject::NotImplemented(const char* in_pszMethod) noexcept
{
    return Run(in_pszMethod, [&] {
        // Kept: the log text as spelled ("Implmented"), which readers of the logs search for.
        LogWarningDebug("%s::%s - Not Implmented", LogName(), in_pszMethod);
        return E_NOTIMPL;
    });
}

void CStiObject::CheckInitialized(const char* in_pszMethod, bool bInitialized) const
{
    if (!bInitialized) {
        LogErrorDev("%s::%s - Not Initialized - Failed", LogName(), in_pszMethod);
        // The throw is meant for a body run through Run, which turns it into the method's result.
        ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
    }
}
