/*
 * Keeps the transport events behind one critical section, m_cs, which every public method holds
 * for its whole body, so the transport's threads and the OBEX worker may call at the same time.
 * Init binds the instance number and the handle to signal, Add appends and signals, and Remove
 * pops the oldest event or answers UsdEvent1None. Add and Remove fail with
 * ORVERR1_HR_NOT_INITIALIZED until Init has run. Reset undoes Init, and the destructor runs it.
 */
#include "transport/UsdEvent1Queue.h"

#include <orv/platform/LastError.h>

#include "common/LastHr.h"
#include "common/LogClient.h"

#include <cstdio>
#include <new>

UsdEvent1Queue::UsdEvent1Queue()
{
    // Until Init gives the real number, the log name reads "UsdEvent1(0)".
    SetLogName(0);
}

UsdEvent1Queue::~UsdEvent1Queue()
{
    Reset();
}

void UsdEvent1Queue::SetLogName(DWORD in_dwInstance)
{
    char szLogName[32];
    std::snprintf(szLogName, sizeof szLogName, "UsdEvent1(%lu)", static_cast<unsigned long>(in_dwInstance));
    m_strLogName = szLogName;
}

HRESULT UsdEvent1Queue::Init(DWORD in_dwInstance, HANDLE in_hEvent)
{
    const CLoggedLock lock(m_cs, m_strLogName, LOG_LOCKING);
    // The log name is changed under m_cs, because every logging method reads it while holding that
    // lock.
    SetLogName(in_dwInstance);
    m_hEvent = in_hEvent;
    m_bInitialized = true;
    return LastHrSet(S_OK);
}

HRESULT UsdEvent1Queue::Add(UsdEvent1 in_eUsdEvent1)
{
    const CLoggedLock lock(m_cs, m_strLogName, LOG_LOCKING);
    try {
        if (!m_bInitialized) {
            LogErrorDev("%s::Add - Not Initialized - Failed", m_strLogName.c_str());
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        }
        try {
            // The event is appended before the signal, so a worker woken by the signal always
            // finds it in the deque.
            m_aItems.push_back(UsdEvent1QueueItem{in_eUsdEvent1});
        } catch (const std::bad_alloc&) {
            LogErrorApi("%s::Add - new UsdEvent1QueueItem Failed", m_strLogName.c_str());
            ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
        }
        // With a null handle, from Init without one or after Reset, the event is queued silently
        // and Add still answers S_OK.
        if (m_hEvent != nullptr && !SetEvent(m_hEvent)) {
            LogErrorApi("%s::Add - SetEvent Failed = %lu", m_strLogName.c_str(),
                        static_cast<unsigned long>(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

HRESULT UsdEvent1Queue::Remove(UsdEvent1* out_peUsdEvent1)
{
    const CLoggedLock lock(m_cs, m_strLogName, LOG_LOCKING);
    if (out_peUsdEvent1 == nullptr) {
        LogErrorDev("%s::Remove - Invalid out_peUsdEvent1", m_strLogName.c_str());
        return LastHrSet(E_INVALIDARG);
    }
    if (!m_bInitialized) {
        LogErrorDev("%s::Remove - Not Initialized - Failed", m_strLogName.c_str());
        return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
    }
    // An empty queue is not an error: the worker stops fetching when it reads UsdEvent1None.
    if (m_aItems.empty()) {
        *out_peUsdEvent1 = UsdEvent1None;
    } else {
        *out_peUsdEvent1 = m_aItems.front().eEvent;
        m_aItems.pop_front();
    }
    return LastHrSet(S_OK);
}

void UsdEvent1Queue::Reset()
{
    const CLoggedLock lock(m_cs, m_strLogName, LOG_LOCKING);
    if (m_bInitialized) {
        for (const UsdEvent1QueueItem& item : m_aItems)
            LogWarningDev("%s::~UsdEvent1Queue - Unserviced Event = %i", m_strLogName.c_str(),
                          static_cast<int>(item.eEvent));
    }
    m_aItems.clear();
    // From here until the next Init, Add and Remove both refuse.
    m_bInitialized = false;
    m_hEvent = nullptr;
}
