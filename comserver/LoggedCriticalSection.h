// The lock of one of the system's objects: a critical section whose entries and exits are logged
// under the object's log name while the object's log-locking switch is on, and whose leave without
// an entry is logged instead of done. The lines are written while the lock is held, so that the
// log name read is the one the lock guards.
#pragma once

#include <orv/platform/Sync.h>
#include <orv/platform/Types.h>

#include "common/LastHr.h"
#include "common/LogClient.h"

#include <atomic>
#include <string>

class CLoggedCriticalSection {
public:
    CLoggedCriticalSection() { InitializeCriticalSection(&m_cs); }
    ~CLoggedCriticalSection() { DeleteCriticalSection(&m_cs); }
    CLoggedCriticalSection(const CLoggedCriticalSection&) = delete;
    CLoggedCriticalSection& operator=(const CLoggedCriticalSection&) = delete;

    // "%s::EnterCriticalSection" and "%s::LeaveCriticalSection" when in_bLog.
    void Enter(const std::string& in_strLogName, bool in_bLog);
    void Leave(const std::string& in_strLogName, bool in_bLog);

private:
    CRITICAL_SECTION m_cs;
    std::atomic<DWORD> m_dwEntered{0};   // 1 while held through Enter
};

// Holds an object's lock for one scope; the switch is read at the entry and at the exit.
template <class TSwitch>
class CLoggedLock {
public:
    CLoggedLock(CLoggedCriticalSection& in_cs, const std::string& in_strLogName, const TSwitch& in_bLog)
        : m_cs(in_cs), m_strLogName(in_strLogName), m_bLog(in_bLog)
    {
        m_cs.Enter(m_strLogName, m_bLog != 0);
    }
    ~CLoggedLock() { m_cs.Leave(m_strLogName, m_bLog != 0); }
    CLoggedLock(const CLoggedLock&) = delete;
    CLoggedLock& operator=(const CLoggedLock&) = delete;

private:
    CLoggedCriticalSection& m_cs;
    const std::string& m_strLogName;
    const TSwitch& m_bLog;
};

// The body of an object's method: fnBody, which answers the method's HRESULT, runs under the
// object's lock; a CHrError it raises is the result, any other exception E_UNEXPECTED, logged with
// the object's log name and in_pszMethod. Every result passes LastHrSet.
template <class TSwitch, class F>
HRESULT RunLocked(CLoggedCriticalSection& in_cs, const std::string& in_strLogName, const TSwitch& in_bLog,
                  const char* in_pszMethod, F&& fnBody) noexcept
{
    try {
        const CLoggedLock lock(in_cs, in_strLogName, in_bLog);
        return LastHrSet(fnBody());
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("%s::%s - Unexpected Exception - Failed", in_strLogName.c_str(), in_pszMethod);
        return LastHrSet(E_UNEXPECTED);
    }
}
