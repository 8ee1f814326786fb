// The transport events: what a transport server reports to the OBEX server, one at a time, as the
// answer of UsdCmdGetEvent. Events come in the order raised; none are merged or dropped.
#pragma once

#include <orv/platform/Types.h>

// Signed 32-bit. Value 0 is never raised.
enum UsdEvent1 : LONG {
    UsdEvent1Aborted = -1,            // the transport stopped on an error
    UsdEvent1None = 1,                // nothing queued (an answer only, never queued)
    UsdEvent1Stopped = 2,             // a disable cut off the link session (serial only)
    UsdEvent1Enabled = 10,            // the transport is running
    UsdEvent1Connect = 11,            // the appliance is connected
    UsdEvent1Receive = 12,            // one received block waits for the raw data read
    UsdEvent1TransmitComplete = 13,   // a block written with the raw data write is done
    UsdEvent1Disconnect = 14,         // the connection is gone
    UsdEvent1Disabled = 15,           // the transport has stopped
    UsdEvent1SelfEnabled = 20,        // infrared was switched back on; listening again
    UsdEvent1SelfDisabled = 21,       // infrared was switched off; listening stopped
};

// Where a transport raises its events: the server object's event queue, which signals the OBEX
// server once per event. Add is called from the transport's own threads.
class IUsdEvent1Sink {
public:
    virtual HRESULT Add(UsdEvent1 in_eEvent) = 0;

protected:
    ~IUsdEvent1Sink() = default;
};
