// The emulated still-image service of OrvSti1.so: OrvSti implements IStillImageW over the
// system's own device list in the registry, the list the port checker keeps (iocheck/OrvIoSti.h).
// Still-image clients (CStiCli1) get one from StiCreateInstance; the server's class object makes
// them too. Only Initialize, the device list, a device's information and the creation of a device
// (OrvStiDevice) are implemented; every other method answers E_NOTIMPL.
//
// A device name is the path of its entry below HKEY_LOCAL_MACHINE "SOFTWARE\Orvane\Vellora\Shared",
// "Image\" and the entry's four digits. The list and a device's information are handed out as one
// block of task memory holding the records and their texts (CoTaskMemFree). The list is read while
// holding the port checker's call mutex, so that it is never read while the checker writes it; an
// entry that cannot be read is left out of the list (and logged), the others are listed.
#pragma once

#include <orv/platform/Guid.h>
#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include "comserver/Sti.h"
#include "stiemu/StiObject.h"

// {6E2A9120-7D31-11D0-9C55-02A1B3C4D5E6}
constexpr CLSID CLSID_OrvSti1 = {0x6E2A9120, 0x7D31, 0x11D0, {0x9C, 0x55, 0x02, 0xA1, 0xB3, 0xC4, 0xD5, 0xE6}};

struct UsdCFKind;

class OrvSti final : public CStiUnknown<IStillImageW> {
public:
    explicit OrvSti(BOOL in_bLogLocking);

    HRESULT Initialize(HINSTANCE hinst, DWORD dwVersion) override;
    HRESULT GetDeviceList(DWORD dwType, DWORD dwFlags, DWORD* pdwItemsReturned, void** ppBuffer) override;
    HRESULT GetDeviceInfo(WCHAR* pwszDeviceName, void** ppBuffer) override;
    HRESULT CreateDevice(WCHAR* pwszDeviceName, DWORD dwMode, IStiDevice** pDevice, IUnknown* punkOuter) override;
    HRESULT GetDeviceValue(WCHAR* pwszDeviceName, WCHAR* pValueName, DWORD* pType, BYTE* pData,
                           DWORD* cbData) override;
    HRESULT SetDeviceValue(WCHAR* pwszDeviceName, WCHAR* pValueName, DWORD Type, BYTE* pData, DWORD cbData) override;
    HRESULT GetSTILaunchInformation(WCHAR* pwszDeviceName, DWORD* pdwEventCode, WCHAR* pwszEventName) override;
    HRESULT RegisterLaunchApplication(WCHAR* pwszAppName, WCHAR* pwszCommandLine) override;
    HRESULT UnregisterLaunchApplication(WCHAR* pwszAppName) override;
    HRESULT EnableHwNotifications(const WCHAR* pwszDeviceName, BOOL bNewState) override;
    HRESULT GetHwNotificationState(const WCHAR* pwszDeviceName, BOOL* pbCurrentState) override;
    HRESULT RefreshDeviceBus(const WCHAR* pwszDeviceName) override;
    HRESULT LaunchApplicationForDevice(WCHAR* pwszDeviceName, WCHAR* pwszAppName, STINOTIFY* pStiNotify) override;
    HRESULT SetupDeviceParameters(STI_DEVICE_INFORMATIONW* pDevInfo) override;
    HRESULT WriteToErrorLog(DWORD dwMessageType, const WCHAR* pszMessage) override;

    // What the server's class factory OrvStiCF makes.
    static const UsdCFKind CF_KIND;

private:
    ~OrvSti() override;

    bool m_bInitialized = false;      // the object's lock
    DWORD m_dwVersion = 0;            // Initialize's; the object's lock
    HINSTANCE m_hinst = nullptr;      // Initialize's, handed to the devices; the object's lock
};
