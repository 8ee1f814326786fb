// The OBEX server's queue of client events: the worker thread adds, the client's thread removes
// (through GetEvent), first in, first out. Every event added signals the client's event handle,
// when it gave one, and is announced by one broadcast of the client's registered window message,
// when it gave one, so that the client fetches one event per message.
#pragma once

#include <orv/platform/Sync.h>
#include <orv/platform/Types.h>

#include "obex/ObxEvent1.h"

#include <deque>
#include <string>

struct ObxEvent1QueueItem {
    ObxEvent1 eEvent;
};

class ObxEvent1Queue {
public:
    explicit ObxEvent1Queue(DWORD in_dwId);
    ~ObxEvent1Queue();
    ObxEvent1Queue(const ObxEvent1Queue&) = delete;
    ObxEvent1Queue& operator=(const ObxEvent1Queue&) = delete;

    // Takes the id for the log name, the event to set (may be null) and the message to broadcast
    // (0: none) for every event added. A second call replaces them. Always S_OK.
    HRESULT Initialize(DWORD in_dwId, HANDLE in_hEvent, UINT in_uMessage);
    // Appends; then sets the event and broadcasts the message. An event appended before a failing
    // signal or broadcast stays queued.
    HRESULT Add(ObxEvent1 in_eObxEvent1);
    // The oldest event, None when the queue is empty.
    HRESULT Remove(ObxEvent1* out_peObxEvent1);
    // Drops every event left (each logged as unserviced) and forgets the handle and the message.
    void Uninitialize();

private:
    void SetLogName(DWORD in_dwId);   // m_cs held, or not yet shared

    CRITICAL_SECTION m_cs;                      // guards everything below
    bool m_bInitialized = false;
    HANDLE m_hEvent = nullptr;                  // the client's, set and never reset nor closed here
    UINT m_uMessage = 0;                        // broadcast per event; 0: none
    std::string m_strLogName;                   // "ObxEvent1(%lu)"
    std::deque<ObxEvent1QueueItem> m_aItems;    // oldest first
};
