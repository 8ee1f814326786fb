// The system's client of the still-image interfaces: owns one IStillImageW instance of the
// emulation library (loaded through DynOrvSti1) and at most one IStiDevice, checks that every
// call fits its state, logs and returns every failure, and releases what it holds when destroyed.
// The OBEX server opens the appliance with it; the port checker and the generic driver list the
// devices. A client belongs to one thread at a time.
//
// States and the calls that move between them (SetState enforces both the predecessor and the
// pointers each state holds):
//     1 None      no instance, no device     -> 2 by CreateInstance
//     2 Instance  instance, no device        -> 3 by CreateDevice,  -> 1 by ReleaseInstance
//     3 Device    instance and device        -> 4 by LockDevice,    -> 2 by ReleaseDevice
//     4 Locked    instance and locked device -> 3 by UnlockDevice
// A failed call leaves the state as it was. Any result but 0 of a still-image call (S_FALSE
// included) is a failure of the method and is its result.
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include "comserver/Sti.h"

#include <initializer_list>

class CStiCli1 {
public:
    enum EState : BYTE { None = 1, Instance = 2, Device = 3, Locked = 4 };

    CStiCli1() = default;
    ~CStiCli1();
    CStiCli1(const CStiCli1&) = delete;
    CStiCli1& operator=(const CStiCli1&) = delete;

    HRESULT SetLogLocking(BOOL in_bLogLocking) noexcept;
    BOOL GetLogLocking() const noexcept { return m_bLogLocking; }
    BYTE GetState() const noexcept { return m_eState; }

    HRESULT SetState(BYTE in_byState) noexcept;

    HRESULT CreateInstance(HINSTANCE hinst, DWORD dwVersion, IUnknown* punkOuter) noexcept;
    HRESULT ReleaseInstance() noexcept;
    HRESULT CreateDevice(WCHAR* pwszDeviceName, DWORD dwMode, IUnknown* punkOuter) noexcept;
    HRESULT ReleaseDevice() noexcept;
    HRESULT LockDevice(DWORD dwTimeOut) noexcept;
    HRESULT UnlockDevice() noexcept;

    HRESULT GetDeviceList(DWORD dwType, DWORD dwFlags, DWORD* pdwItemsReturned, void** ppBuffer) noexcept;
    HRESULT GetDeviceInfo(WCHAR* pwszDeviceName, void** ppBuffer) noexcept;
    HRESULT GetDeviceValue(WCHAR* pwszDeviceName, WCHAR* pValueName, DWORD* pType, BYTE* pData,
                           DWORD* cbData) noexcept;
    HRESULT SetDeviceValue(WCHAR* pwszDeviceName, WCHAR* pValueName, DWORD Type, BYTE* pData, DWORD cbData) noexcept;
    HRESULT GetSTILaunchInformation(WCHAR* pwszDeviceName, DWORD* pdwEventCode, WCHAR* pwszEventName) noexcept;
    HRESULT RegisterLaunchApplication(WCHAR* pwszAppName, WCHAR* pwszCommandLine) noexcept;
    HRESULT UnregisterLaunchApplication(WCHAR* pwszAppName) noexcept;

    HRESULT DeviceReset() noexcept;
    HRESULT Diagnostic(STI_DIAG* pBuffer) noexcept;
    HRESULT Escape(DWORD EscapeFunction, void* lpInData, DWORD cbInDataSize, void* pOutData, DWORD dwOutDataSize,
                   DWORD* pdwActualData) noexcept;
    HRESULT GetLastError(DWORD* pdwLastDeviceError) noexcept;
    HRESULT GetLastErrorInfo(STI_ERROR_INFOW* pLastErrorInfo) noexcept;
    // Fills the status the caller's StatusMask asks for; dwSize and StatusMask stay as given.
    HRESULT GetStatus(STI_DEVICE_STATUS* pDevStatus) noexcept;
    HRESULT RawReadData(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) noexcept;
    HRESULT RawWriteData(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) noexcept;
    HRESULT RawReadCommand(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) noexcept;
    HRESULT RawWriteCommand(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) noexcept;
    // Kept for its callers: nothing to marshal within one process.
    HRESULT MarshalInterThreadInterfaceStream(void* pUnused1, void* pUnused2) noexcept;

private:
    // Runs fnBody for the method pszName when the state is one of aeStates: the state check, the
    // failure log of a non-zero result and the handlers of the failure pattern.
    template <class F>
    HRESULT Call(const char* pszName, std::initializer_list<EState> aeStates, F&& fnBody) noexcept;
    // A still-image call's result: anything but 0 is logged and raised.
    static void Check(const char* pszName, HRESULT hr);
    void ChangeState(const char* pszName, EState eState);
    bool Fits(EState eState) const;

    IStillImageW* m_pInstance = nullptr;   // NULL until CreateInstance
    IStiDevice* m_pDevice = nullptr;       // NULL until CreateDevice
    EState m_eState = None;
    BOOL m_bLogLocking = FALSE;            // 0 or 1: log lock and unlock calls
};
