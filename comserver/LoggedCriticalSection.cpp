/*
 * Keeps a held flag beside the critical section so that Leave can refuse, with a log line, an exit
 * that no Enter preceded.
 */
#include "comserver/LoggedCriticalSection.h"

#include "common/LogClient.h"

void CLoggedCriticalSection::Enter(const std::string& in_strLogName, bool in_bLog)
{
    ::EnterCriticalSection(&m_cs);
    // Set only once the section is held and cleared before it is released, so it changes only
    // under the lock.
    m_dwEntered = 1;
    if (in_bLog)
        LogStatusDebug("%s::EnterCriticalSection", in_strLogName.c_str());
}

void CLoggedCriticalSection::Leave(const std::string& in_strLogName, bool in_bLog)
{
    if (m_dwEntered == 0) {
        LogErrorDev("%s::LeaveCriticalSection - Never Entered - Failed", in_strLogName.c_str());
        return;
    }
    if (in_bLog)
        LogStatusDebug("%s::LeaveCriticalSection", in_strLogName.c_str());
    m_dwEntered = 0;
    ::LeaveCriticalSection(&m_cs);
}
