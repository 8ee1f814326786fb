// The device control an emulated device (OrvStiDevice) hands its driver: it knows the device's
// port name, which the driver asks for to choose its transport. Nothing else of it is implemented.
#pragma once

#include <orv/platform/Types.h>

#include "comserver/Sti.h"
#include "stiemu/StiObject.h"

#include <string>

struct UsdCFKind;

class OrvStiDevCon final : public CStiUnknown<IStiDeviceControl> {
public:
    explicit OrvStiDevCon(BOOL in_bLogLocking);

    // Keeps a copy of the port name; the type, mode and flags are not used.
    HRESULT Initialize(DWORD dwDeviceType, DWORD dwMode, const WCHAR* pwszPortName, DWORD dwFlags) override;
    HRESULT RawReadData(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) override;
    HRESULT RawWriteData(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) override;
    HRESULT RawReadCommand(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) override;
    HRESULT RawWriteCommand(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) override;
    HRESULT RawDeviceControl(DWORD EscapeFunction, void* lpInData, DWORD cbInDataSize, void* pOutData,
                             DWORD dwOutDataSize, DWORD* pdwActualData) override;
    HRESULT GetLastError(DWORD* lpdwLastError) override;
    // The port name with its terminator; E_INVALIDARG when cwDevicePathSize characters do not hold
    // both.
    HRESULT GetMyDevicePortName(WCHAR* lpszDevicePath, DWORD cwDevicePathSize) override;
    HRESULT GetMyDeviceHandle(HANDLE* lph) override;
    HRESULT GetMyDeviceOpenMode(DWORD* pdwOpenMode) override;
    HRESULT WriteToErrorLog(DWORD dwMessageType, const WCHAR* pszMessage, DWORD dwErrorCode) override;

    // What the factory OrvStiDevConCF makes.
    static const UsdCFKind CF_KIND;

private:
    ~OrvStiDevCon() override = default;

    bool m_bInitialized = false;     // the object's lock
    std::u16string m_wstrPortName;   // the object's lock
};
