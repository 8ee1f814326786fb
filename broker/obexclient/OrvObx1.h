// COrvObx1: the broker's handle on one OBEX server object. It creates the in-process server
// OrvObx1, holds its IOrvObx1 interface, and offers one forwarder per interface method, each of
// which refuses to run before the interface is there, logs a failure uniformly and lets no
// exception escape. The port state machine makes one when it activates the port and deletes it
// when it releases the port.
#pragma once

#include <orv/platform/Com.h>
#include <orv/platform/Types.h>

#include "obex/IOrvObx1.h"

class COrvObx1 {
public:
    COrvObx1() = default;
    ~COrvObx1();
    COrvObx1(const COrvObx1&) = delete;
    COrvObx1& operator=(const COrvObx1&) = delete;

    // Creates the server object and takes its interface; 0x800704DF while the interface is held.
    HRESULT CreateInstance();
    // Takes the server object's IOrvObx1 once: the count becomes 1.
    HRESULT QueryInterface();
    // The wrapper's count of references on the interface, which it drops at 0.
    ULONG AddRef();
    ULONG Release();
    // Kept for the server's lock logging: 0 or 1.
    HRESULT MySetLogLocking(BOOL in_bLogLocking);

    HRESULT Cancel();
    HRESULT DeleteClientBuffer(BYTE* inout_pbyClientBuffer);
    HRESULT Disable();
    HRESULT Enable();
    HRESULT GetCommRate(DWORD* inout_pdwCommRate);
    HRESULT GetConnectHeaders(WCHAR* out_pwszHeaderName, DWORD* inout_pdwHeaderName, WCHAR* out_pwszHeaderWho,
                              DWORD* inout_pdwHeaderWho);
    HRESULT GetDeviceInformation(OrvObx1DeviceInfo* out_porvobx1deviceinfo);
    HRESULT GetEvent(DWORD* out_pdwEvent);
    HRESULT Initialize(DWORD in_dwId, const WCHAR* in_pwszDeviceName, HANDLE in_hEvent, UINT in_uMessage,
                       DWORD in_dwFlags);
    HRESULT PutConnectHeaders(const WCHAR* in_pcwszHeaderName, const WCHAR* in_pcwszHeaderWho);
    HRESULT PutObjectBufferAndHeaders(const BYTE* in_pbyClientBuffer, DWORD in_dwClientBuffer,
                                      const WCHAR* in_pcwszHeaderName, const WCHAR* in_pcwszHeaderType,
                                      const DWORD* in_pdwHeaderLen);
    HRESULT PutObjectFileAndHeaders(const WCHAR* in_pcwszFileName, const WCHAR* in_pcwszHeaderName,
                                    const WCHAR* in_pcwszHeaderType, const DWORD* in_pdwHeaderLen);
    HRESULT SetCommRate(DWORD in_dwCommRate);
    HRESULT SetupObjectBuffer(BYTE** inout_ppbyClientBuffer, DWORD* out_pdwClientBuffer, WCHAR* out_pwszHeaderName,
                              DWORD* inout_pdwHeaderName, WCHAR* out_pwszHeaderType, DWORD* inout_pdwHeaderType,
                              DWORD* out_dwHeaderLen);
    HRESULT SetupObjectFile(const WCHAR* in_pcwszFileName, WCHAR* out_pwszHeaderName, DWORD* inout_pdwHeaderName,
                            WCHAR* out_pwszHeaderType, DWORD* inout_pdwHeaderType, DWORD* out_dwHeaderLen);
    HRESULT WriteUsdTestCommand(DWORD in_dwTestCommand);

private:
    // Calls the interface for the forwarder pszName ("COrvObx1::Cancel") with the failure pattern.
    template <class F>
    HRESULT Forward(const char* in_pszName, F&& fnCall) noexcept;

    CUniqueComPtr<IUnknown> m_pUnknown;   // the server object
    IOrvObx1* m_pOrvObx1 = nullptr;       // its interface, while m_nRefs is above 0
    BOOL m_bLogLocking = FALSE;
    ULONG m_nRefs = 0;                    // references held on m_pOrvObx1
    bool m_bCoInitialized = false;        // this wrapper's own start of COM, undone by the destructor
};
