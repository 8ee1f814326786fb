// The events the OBEX server reports to its client, the I/O broker, through IOrvObx1::GetEvent.
#pragma once

#include <orv/platform/Types.h>

// 32-bit unsigned; scoped, since names such as None are common.
enum class ObxEvent1 : DWORD {
    Reserved = 0,            // never posted
    None = 1,                // never posted: GetEvent's answer when nothing is queued
    OBEXFailed = 2,          // the worker thread ended on a failure
    OBEXCanceled = 3,        // a cancel took effect, an ABORT arrived or the transport stopped its session
    OBEXConnect = 4,         // an OBEX CONNECT was parsed; the client answers it
    LinkConnected = 5,       // the link to the appliance is up
    OBEXDisabled = 6,        // the transport is disabled
    OBEXDisconnect = 7,      // an OBEX DISCONNECT was parsed (the server answers it itself)
    LinkDisconnected = 8,    // the link is gone
    OBEXEnabled = 9,         // the transport is enabled
    OBEXRead = 10,           // an object arrived whole; the client answers the final PUT
    OBEXWriteDone = 11,      // a packet the client asked for has been sent
    SelfEnabled = 20,        // infrared was switched on in the control panel
    SelfDisabled = 21,       // infrared was switched off
    OBEXObject = 30,         // + tenths 1 to 9: receive progress of the current object
};

// The progress event of an object received to in_dwTenths tenths (1 to 9).
constexpr ObxEvent1 ObxEvent1Progress(DWORD in_dwTenths) noexcept
{
    return static_cast<ObxEvent1>(static_cast<DWORD>(ObxEvent1::OBEXObject) + in_dwTenths);
}
