// What a transport server's object (Usd) hands down to its transport: the serial link or the
// infrared sockets. The object validates, logs and serialises every call; the transport moves the
// data, runs its own threads and reports through the object's event queue.
#pragma once

#include <orv/platform/Types.h>

#include "transport/UsdEvent1.h"

// Which server the object is: its log texts and a few of its answers differ.
enum class EUsdServer { Serial, Infrared };

class IUsdTransport {
public:
    virtual ~IUsdTransport() = default;

    virtual EUsdServer Server() const = 0;

    // The instance number PreInitialize settled, for the transport's log name.
    virtual void SetInstance(DWORD in_dwInstance) = 0;
    // The object's Initialize, which the transport may refuse.
    virtual HRESULT Initialize(DWORD in_dwInstance) = 0;
    // The object's end: stops a transport still running and releases what Initialize set up.
    virtual void Uninitialize() = 0;

    // Starts the transport for the device (port) name; its events go to the object's queue, which
    // outlives the transport.
    virtual HRESULT Enable(const char* in_pszDeviceName, IUsdEvent1Sink& in_queue) = 0;
    virtual HRESULT Disable() = 0;
    // One received block; *inout_pcbBuffer 0 asks the size of the next one.
    virtual HRESULT Read(void* out_pvBuffer, DWORD* inout_pcbBuffer) = 0;
    // One block of at most the largest block; done when the call returns, and its
    // UsdEvent1TransmitComplete follows once the appliance has it.
    virtual HRESULT Write(const void* in_pvBuffer, DWORD in_cbBuffer) = 0;
    // The largest block one Write may carry.
    virtual HRESULT GetMaxOutBuf(DWORD* out_pcbMax) = 0;

    // The line rate, which only the serial link has and overrides: the infrared server answers
    // these commands as test commands and never calls them.
    virtual HRESULT GetCommRate(DWORD*) { return E_NOTIMPL; }
    virtual HRESULT SetCommRate(DWORD) { return E_NOTIMPL; }
};
