/*
 * Each method hands its call to the module-wide Hdlc1 functions, converting pointer types, and
 * returns the link's result unchanged. Uninitialize reads the state again after a disable, so a
 * link that the disable leaves initialised is then uninitialised. The two getters always return
 * S_OK.
 */
#include "transport/serial/UsdSerial.h"

#include "transport/irlap/Hdlc1.h"

HRESULT CUsdSerial::Initialize(DWORD in_dwInstance)
{
    return Hdlc1Init(in_dwInstance);
}

void CUsdSerial::Uninitialize()
{
    if (Hdlc1GetState() == Hdlc1Enabled)
        Hdlc1Disable();
    if (Hdlc1GetState() == Hdlc1Initialized)
        Hdlc1Uninit();
}

HRESULT CUsdSerial::Enable(const char* in_pszDeviceName, IUsdEvent1Sink& in_queue)
{
    return Hdlc1Enable(in_pszDeviceName, &in_queue);
}

HRESULT CUsdSerial::Disable()
{
    return Hdlc1Disable();
}

HRESULT CUsdSerial::Read(void* out_pvBuffer, DWORD* inout_pcbBuffer)
{
    return Hdlc1Read(static_cast<BYTE*>(out_pvBuffer), inout_pcbBuffer);
}

HRESULT CUsdSerial::Write(const void* in_pvBuffer, DWORD in_cbBuffer)
{
    // The link gets the address of the local count, so any value it writes back does not reach the
    // caller.
    return Hdlc1Write(static_cast<const BYTE*>(in_pvBuffer), &in_cbBuffer);
}

HRESULT CUsdSerial::GetMaxOutBuf(DWORD* out_pcbMax)
{
    *out_pcbMax = Hdlc1GetMaxOutBuf();
    return S_OK;
}

HRESULT CUsdSerial::GetCommRate(DWORD* out_pdwBaud)
{
    *out_pdwBaud = Hdlc1GetCommRate();
    return S_OK;
}

HRESULT CUsdSerial::SetCommRate(DWORD in_dwBaud)
{
    return Hdlc1SetCommRate(in_dwBaud);
}
