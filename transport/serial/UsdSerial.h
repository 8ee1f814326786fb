// The serial transport of Orv3001: the server object's calls handed to the serial link Hdlc1,
// which owns the port and its thread and keeps all its state module-wide. So one serial object
// per process can be initialised (and one per system, as long as Hdlc1's initialisation mutex
// is held); another one's Initialize fails.
#pragma once

#include "transport/UsdTransport.h"

class CUsdSerial final : public IUsdTransport {
public:
    EUsdServer Server() const override { return EUsdServer::Serial; }
    // The link takes the instance number when it is initialised.
    void SetInstance(DWORD) override {}
    HRESULT Initialize(DWORD in_dwInstance) override;
    // Disables a link still enabled and uninitialises it.
    void Uninitialize() override;
    HRESULT Enable(const char* in_pszDeviceName, IUsdEvent1Sink& in_queue) override;
    HRESULT Disable() override;
    HRESULT Read(void* out_pvBuffer, DWORD* inout_pcbBuffer) override;
    HRESULT Write(const void* in_pvBuffer, DWORD in_cbBuffer) override;
    HRESULT GetMaxOutBuf(DWORD* out_pcbMax) override;
    HRESULT GetCommRate(DWORD* out_pdwBaud) override;
    HRESULT SetCommRate(DWORD in_dwBaud) override;
};
