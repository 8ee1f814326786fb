/*
 * Queues OBEX events behind one critical section that guards a deque, the client's event handle
 * and its window message. Add and Remove fail with a not-initialized result until Initialize has
 * run. Add appends, sets the handle and broadcasts the message. Remove pops the oldest event or
 * reports None. Uninitialize, which the destructor also runs, logs and drops any leftovers and
 * clears the handle and the message.
 */
#include "obex/ObxEvent1Queue.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Window.h>

#include "common/LastHr.h"
#include "common/LogClient.h"

#include <cstdio>
#include <new>

ObxEvent1Queue::ObxEvent1Queue(DWORD in_dwId)
{
    InitializeCriticalSection(&m_cs);
    SetLogName(in_dwId);
}

ObxEvent1Queue::~ObxEvent1Queue()
{
    Uninitialize();
    // Uninitialize takes m_cs itself, so the section may be deleted only after it returns.
    DeleteCriticalSection(&m_cs);
}

void ObxEvent1Queue::SetLogName(DWORD in_dwId)
{
    char szLogName[32];
    // The buffer holds any DWORD: id 4294967295 gives "ObxEvent1(4294967295)", 21 characters of
    // the 31 available.
    std::snprintf(szLogName, sizeof szLogName, "ObxEvent1(%lu)", static_cast<unsigned long>(in_dwId));
    m_strLogName = szLogName;
}

HRESULT ObxEvent1Queue::Initialize(DWORD in_dwId, HANDLE in_hEvent, UINT in_uMessage)
{
    const CCritSecLock lock(m_cs);
    SetLogName(in_dwId);
    m_hEvent = in_hEvent;
    m_uMessage = in_uMessage;
    m_bInitialized = true;
    return LastHrSet(S_OK);
}

HRESULT ObxEvent1Queue::Add(ObxEvent1 in_eObxEvent1)
{
    const CCritSecLock lock(m_cs);
    try {
        if (!m_bInitialized) {
            LogErrorDev("%s::Add - Not Initialized - Failed", m_strLogName.c_str());
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        }
        try {
            // On bad_alloc the deque is left unchanged, and the failure is returned as an
            // out-of-memory result instead of escaping.
            m_aItems.push_back(ObxEvent1QueueItem{in_eObxEvent1});
        } catch (const std::bad_alloc&) {
            LogErrorApi("%s::Add - new ObxEvent1QueueItem Failed", m_strLogName.c_str());
            ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
        }
        if (m_hEvent != nullptr && !SetEvent(m_hEvent)) {
            LogErrorApi("%s--Add - SetEvent Failed = %lu", m_strLogName.c_str(),
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // Posted, never sent: the worker must not wait for the client.
        if (m_uMessage != 0 && !PostMessage(HWND_BROADCAST, m_uMessage, 0, 0)) {
            LogErrorApi("%s--Add - PostMessage Failed = %lu", m_strLogName.c_str(),
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

HRESULT ObxEvent1Queue::Remove(ObxEvent1* out_peObxEvent1)
{
    const CCritSecLock lock(m_cs);   // also for the log name, which Initialize replaces
    if (out_peObxEvent1 == nullptr) {
        LogErrorDev("%s::Remove - Invalid out_peObxEvent1", m_strLogName.c_str());
        return LastHrSet(E_INVALIDARG);
    }
    if (!m_bInitialized) {
        LogErrorDev("%s::Remove - Not Initialized - Failed", m_strLogName.c_str());
        return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
    }
    // An empty queue still returns S_OK, so callers must test for None, not for the result.
    if (m_aItems.empty()) {
        *out_peObxEvent1 = ObxEvent1::None;
    } else {
        *out_peObxEvent1 = m_aItems.front().eEvent;
        m_aItems.pop_front();
    }
    return LastHrSet(S_OK);
}

void ObxEvent1Queue::Uninitialize()
{
    const CCritSecLock lock(m_cs);
    // Leftovers are logged only while initialized, but they are cleared either way, so a second
    // call does nothing.
    if (m_bInitialized) {
        for (const ObxEvent1QueueItem& item : m_aItems)
            LogWarningDev("%s::~ObxEvent1Queue - Unserviced Event = %i", m_strLogName.c_str(),
                          static_cast<int>(item.eEvent));
    }
    m_aItems.clear();
    m_bInitialized = false;
    m_hEvent = nullptr;
    m_uMessage = 0;
}
