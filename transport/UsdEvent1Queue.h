// A transport server's queue of transport events: the transport's own threads add, the OBEX
// worker removes them one at a time through the GetEvent command, first in, first out. Every event
// added signals the event handle the worker handed over with the enable command, once per event,
// so that the worker fetches until the queue answers UsdEvent1None.
//
// Events queued before the enable command are kept without a signal; the enable command
// re-initialises the queue with the worker's handle and keeps them.
#pragma once

#include <orv/platform/Types.h>

#include "comserver/LoggedCriticalSection.h"
#include "transport/UsdEvent1.h"

#include <deque>
#include <string>

struct UsdEvent1QueueItem {
    UsdEvent1 eEvent;
};

class UsdEvent1Queue final : public IUsdEvent1Sink {
public:
    UsdEvent1Queue();
    ~UsdEvent1Queue();   // resets
    UsdEvent1Queue(const UsdEvent1Queue&) = delete;
    UsdEvent1Queue& operator=(const UsdEvent1Queue&) = delete;

    // Takes the instance number for the log name and the handle to signal (may be null); may be
    // called again at any time, and keeps the queued events. Always S_OK.
    HRESULT Init(DWORD in_dwInstance, HANDLE in_hEvent);
    // Appends and, when a handle is set, signals it. An event whose signal fails stays queued.
    // Takes only the queue's own lock, so that a transport may add under a lock of its own.
    HRESULT Add(UsdEvent1 in_eUsdEvent1) override;
    // The oldest event, UsdEvent1None when none is queued.
    HRESULT Remove(UsdEvent1* out_peUsdEvent1);
    // Drops every event left, each logged as unserviced, and forgets the handle.
    void Reset();

private:
    void SetLogName(DWORD in_dwInstance);   // m_cs held, or not yet shared

    static constexpr bool LOG_LOCKING = false;

    CLoggedCriticalSection m_cs;                // guards everything below
    bool m_bInitialized = false;
    HANDLE m_hEvent = nullptr;                  // the worker's: signalled, never reset nor closed here
    std::string m_strLogName;                   // "UsdEvent1(%lu)"
    std::deque<UsdEvent1QueueItem> m_aItems;    // oldest first
};
