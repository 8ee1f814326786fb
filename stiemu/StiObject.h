// The frame the still-image emulation's three objects (OrvSti, OrvStiDevice, OrvStiDevCon) share:
// the object's lock, its reference count, its instance number and log name, and the body of every
// method (under the lock, with the failure pattern's handlers); and CStiUnknown, their IUnknown on
// that frame.
//
// With lock logging on, every entry and exit of the lock is logged with the object's log name.
#pragma once

#include <orv/platform/Guid.h>
#include <orv/platform/Types.h>

#include "comserver/LoggedCriticalSection.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <memory>
#include <string>
#include <utility>

class CUniqId1;
class UsdCF;
struct UsdCFKind;

// A class factory of the emulation (they are not registered: the objects make them directly), with
// the server's lock logging; NULL when it cannot be made.
UsdCF* StiNewFactory(const UsdCFKind& in_kind) noexcept;

class CStiObject {
public:
    // in_pszClass: the class name as the log name shows it ("OrvSti  "), the instance number follows
    // in brackets.
    CStiObject(const char* in_pszClass, BOOL in_bLogLocking);
    ~CStiObject();
    CStiObject(const CStiObject&) = delete;
    CStiObject& operator=(const CStiObject&) = delete;

    const char* LogName() const { return m_strLogName.c_str(); }

    // Answers pvThis, with one more reference, for IUnknown and riidOwn; E_NOINTERFACE otherwise.
    HRESULT QueryInterface(REFIID riid, REFIID riidOwn, void* pvThis, void** ppvObject);
    ULONG AddRef();
    // Lowers the count: true when it reached 0 and the owner must delete itself. A release at 0
    // is logged and changes nothing.
    bool Release(ULONG& out_nRefs);

    // Runs fnBody (answering an HRESULT) under the lock: a CHrError it raises is the result, any
    // other exception E_UNEXPECTED, logged with in_pszMethod.
    template <class F>
    HRESULT Run(const char* in_pszMethod, F&& fnBody) noexcept;

    // Holds the object's lock for one scope.
    class CLock {
    public:
        explicit CLock(CStiObject& object) : m_lock(object.m_cs, object.m_strLogName, object.m_bLogLocking) {}

    private:
        CLoggedLock<BOOL> m_lock;
    };

    // A method the emulation does not implement: logged with its name, E_NOTIMPL.
    HRESULT NotImplemented(const char* in_pszMethod) noexcept;

    // Raises 0x80070015 (logged with in_pszMethod) unless bInitialized.
    void CheckInitialized(const char* in_pszMethod, bool bInitialized) const;

private:
    CLoggedCriticalSection m_cs;           // the object's lock
    ULONG m_nRefs = 1;                     // m_cs
    ULONG m_ulId = 0;                      // from the shared instance counter
    std::unique_ptr<CUniqId1> m_pUniqId;
    std::string m_strLogName;
    const BOOL m_bLogLocking;              // 0 or 1: log the lock's entries and exits
};

template <class F>
HRESULT CStiObject::Run(const char* in_pszMethod, F&& fnBody) noexcept
{
    return RunLocked(m_cs, m_strLogName, m_bLogLocking, in_pszMethod, std::forward<F>(fnBody));
}

// The IUnknown of an emulation object that implements TInterface (identified by riidOwn): it answers
// IUnknown and TInterface, and deletes the object with its last Release.
template <class TInterface>
class CStiUnknown : public TInterface {
public:
    CStiUnknown(const IID& in_riidOwn, const char* in_pszClass, BOOL in_bLogLocking)
        : m_object(in_pszClass, in_bLogLocking), m_riidOwn(in_riidOwn)
    {
    }
    CStiUnknown(const CStiUnknown&) = delete;
    CStiUnknown& operator=(const CStiUnknown&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        return m_object.QueryInterface(riid, m_riidOwn, static_cast<TInterface*>(this), ppvObject);
    }
    ULONG AddRef() override { return m_object.AddRef(); }
    ULONG Release() override
    {
        ULONG nRefs = 0;
        if (m_object.Release(nRefs))
            delete this;
        return nRefs;
    }

protected:
    virtual ~CStiUnknown() = default;

    CStiObject m_object;

private:
    const IID& m_riidOwn;
};
