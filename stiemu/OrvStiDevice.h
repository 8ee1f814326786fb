// The emulated still-image device of OrvSti1.so, which OrvSti::CreateDevice makes and initialises.
// Initialize reads the device's entry in the device list, hands the device's port name to a new
// device control (OrvStiDevCon), creates the device's driver in-process from the class the entry
// names ("UsdClass", through COM, so only a registered driver can be created) and initialises the
// driver with the device control. From then on every device call goes one to one to the driver's
// IStiUSD under the device's lock, and the driver's result is the call's: locking, reading and
// writing are entirely the driver's. A call that blocks in the driver blocks the other calls on the
// same device; one thread (the OBEX worker) uses a device.
#pragma once

#include <orv/platform/Com.h>
#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include "comserver/Sti.h"
#include "stiemu/StiObject.h"

struct UsdCFKind;

class OrvStiDevice final : public CStiUnknown<IStiDevice> {
public:
    OrvStiDevice(IUnknown* in_punkOuter, BOOL in_bLogLocking);

    HRESULT Initialize(HINSTANCE hinst, const WCHAR* pwszDeviceName, DWORD dwVersion, DWORD dwMode) override;
    HRESULT GetCapabilities(STI_DEV_CAPS* pDevCaps) override;
    HRESULT GetStatus(STI_DEVICE_STATUS* pDevStatus) override;
    HRESULT DeviceReset() override;
    HRESULT Diagnostic(STI_DIAG* pBuffer) override;
    HRESULT Escape(DWORD EscapeFunction, void* lpInData, DWORD cbInDataSize, void* pOutData, DWORD dwOutDataSize,
                   DWORD* pdwActualData) override;
    HRESULT GetLastError(DWORD* pdwLastDeviceError) override;
    // The timeout is not the driver's business: its own lock decides how long it waits.
    HRESULT LockDevice(DWORD dwTimeOut) override;
    HRESULT UnLockDevice() override;
    HRESULT RawReadData(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) override;
    HRESULT RawWriteData(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) override;
    HRESULT RawReadCommand(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) override;
    HRESULT RawWriteCommand(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) override;
    HRESULT Subscribe(STISUBSCRIBE* lpSubscribe) override;
    HRESULT GetLastNotificationData(STINOTIFY* lpNotify) override;
    HRESULT UnSubscribe() override;
    HRESULT GetLastErrorInfo(STI_ERROR_INFOW* pLastErrorInfo) override;

    // What the factory OrvStiDeviceCF makes.
    static const UsdCFKind CF_KIND;

private:
    ~OrvStiDevice() override;

    // Runs fnCall (a call of the driver) under the lock once the device is initialised; its result
    // is the method's.
    template <class F>
    HRESULT Forward(const char* in_pszMethod, F&& fnCall) noexcept;

    IUnknown* const m_punkOuter;                 // handed on to the device control and the driver
    bool m_bInitialized = false;                 // the object's lock
    bool m_bComStarted = false;                  // Initialize started COM for the driver; the object's lock
    // Released in this order when the device goes: the driver's interface, the device control, the
    // driver's own unknown.
    CUniqueComPtr<IUnknown> m_pUnkDriver;        // the object's lock
    CUniqueComPtr<IStiDeviceControl> m_pDevCon;  // the object's lock
    CUniqueComPtr<IStiUSD> m_pUsd;               // the object's lock
};
