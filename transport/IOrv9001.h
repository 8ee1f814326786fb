// The system's own interface of the transport servers, through which the generic still-image
// driver gives each of them its instance number and device (port) name before the still-image
// initialisation, and reads or sets their two log switches.
#pragma once

#include <orv/platform/Com.h>
#include <orv/platform/Types.h>

// {6E2A9150-7D31-11D0-9C55-02A1B3C4D5E6}
constexpr IID IID_IOrv9001 = {0x6E2A9150, 0x7D31, 0x11D0, {0x9C, 0x55, 0x02, 0xA1, 0xB3, 0xC4, 0xD5, 0xE6}};

class IOrv9001 : public IUnknown {
public:
    // The instance number and the port name, fewer than 260 characters.
    virtual HRESULT PreInitialize(DWORD in_dwInstance, const WCHAR* in_pcwszDeviceName) = 0;
    virtual HRESULT GetLogGetStatus(DWORD* out_pbLogGetStatus) = 0;
    virtual HRESULT GetLogLocking(DWORD* out_pbLogLocking) = 0;
    // 0 or 1; anything else is refused with E_INVALIDARG.
    virtual HRESULT SetLogGetStatus(DWORD in_bLogGetStatus) = 0;
    virtual HRESULT SetLogLocking(DWORD in_bLogLocking) = 0;

protected:
    ~IOrv9001() = default;
};
