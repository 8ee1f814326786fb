// The still-image interfaces and records the system uses: the emulated still-image service
// (IStillImageW, IStiDevice, IStiDeviceControl), the driver interface (IStiUSD), their records and
// identifiers, and the emulation library's entry point StiCreateInstance.
//
// Used by the still-image client, the OBEX server, the transport servers, the generic driver and
// the emulation library. The interfaces are abstract classes whose virtual functions sit in the
// slots of the Windows interfaces. Records without pointers keep their 32-bit layout; the device
// information record holds five text pointers and so takes its native size here: readers walk
// a list of them by dwSize, never by a fixed size.
//
// Device lists and device information (GetDeviceList, GetDeviceInfo) are handed out as one block
// of task memory holding the records and their texts; the caller frees it with CoTaskMemFree.
#pragma once

#include <orv/platform/Com.h>
#include <orv/platform/Overlapped.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Types.h>

#include <cstddef>

// {641BD880-2DC8-11D0-90EA-00AA0060F86C}
constexpr IID IID_IStillImageW = {0x641BD880, 0x2DC8, 0x11D0, {0x90, 0xEA, 0x00, 0xAA, 0x00, 0x60, 0xF8, 0x6C}};
// {6CFA5A80-2DC8-11D0-90EA-00AA0060F86C}
constexpr IID IID_IStiDevice = {0x6CFA5A80, 0x2DC8, 0x11D0, {0x90, 0xEA, 0x00, 0xAA, 0x00, 0x60, 0xF8, 0x6C}};
// {128A9860-52DC-11D0-9EDF-444553540000}
constexpr IID IID_IStiDeviceControl = {0x128A9860, 0x52DC, 0x11D0, {0x9E, 0xDF, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// {0C9BB460-51AC-11D0-90EA-00AA0060F86C}
constexpr IID IID_IStiUSD = {0x0C9BB460, 0x51AC, 0x11D0, {0x90, 0xEA, 0x00, 0xAA, 0x00, 0x60, 0xF8, 0x6C}};

// The still-image version every user asks for.
constexpr DWORD STI_VERSION = 2;

// Device types (GetDeviceList, DeviceType's high word).
constexpr DWORD StiDeviceTypeScanner = 1;

// Open modes of CreateDevice.
constexpr DWORD STI_DEVICE_CREATE_STATUS = 1;
constexpr DWORD STI_DEVICE_CREATE_DATA = 2;
constexpr DWORD STI_DEVICE_CREATE_BOTH = 3;

// STI_DEVICE_STATUS.StatusMask: which parts the caller asks for.
constexpr DWORD STI_DEVSTATUS_ONLINE_STATE = 1;
constexpr DWORD STI_DEVSTATUS_EVENTS_STATE = 2;

// Online-state flags (STI_DEVICE_STATUS.dwOnlineState, the image entries' "OnlineState").
constexpr DWORD STI_ONLINESTATE_OPERATIONAL = 0x1;
constexpr DWORD STI_ONLINESTATE_PENDING = 0x2;
constexpr DWORD STI_ONLINESTATE_OFFLINE = 0x40;

constexpr DWORD STI_MAX_INTERNAL_NAME_LENGTH = 128;   // characters with the terminator
constexpr DWORD MAX_ERROR_TEXT_LENGTH = 255;          // characters with the terminator

// Records the interfaces pass but the system never fills.
struct STINOTIFY;
struct STISUBSCRIBE;

struct STI_DEV_CAPS {
    DWORD dwGeneric;   // 0: generic capabilities
};
static_assert(sizeof(STI_DEV_CAPS) == 4);

struct STI_USD_CAPS {
    DWORD dwVersion;       // 0: still-image version of the driver
    DWORD dwGenericCaps;   // 4: generic capabilities
};
static_assert(offsetof(STI_USD_CAPS, dwVersion) == 0 && offsetof(STI_USD_CAPS, dwGenericCaps) == 4);
static_assert(sizeof(STI_USD_CAPS) == 8);

struct STI_DEVICE_STATUS {
    DWORD dwSize;                 // 0: size of the record, set by the caller
    DWORD StatusMask;             // 4: STI_DEVSTATUS_*, set by the caller
    DWORD dwOnlineState;          // 8: STI_ONLINESTATE_* flags
    DWORD dwHardwareStatusCode;   // 12
    DWORD dwEventHandlingState;   // 16
    DWORD dwPollingInterval;      // 20: ms
};
static_assert(offsetof(STI_DEVICE_STATUS, dwSize) == 0 && offsetof(STI_DEVICE_STATUS, StatusMask) == 4 &&
              offsetof(STI_DEVICE_STATUS, dwOnlineState) == 8 &&
              offsetof(STI_DEVICE_STATUS, dwHardwareStatusCode) == 12 &&
              offsetof(STI_DEVICE_STATUS, dwEventHandlingState) == 16 &&
              offsetof(STI_DEVICE_STATUS, dwPollingInterval) == 20);
static_assert(sizeof(STI_DEVICE_STATUS) == 24);

struct STI_ERROR_INFOW {
    DWORD dwSize;                                       // 0: size of the record, set by the caller
    DWORD dwGenericError;                               // 4
    DWORD dwVendorError;                                // 8
    WCHAR szExtendedErrorText[MAX_ERROR_TEXT_LENGTH];   // 12: UTF-16, zero-ended; 2 bytes of padding follow
};
static_assert(offsetof(STI_ERROR_INFOW, dwSize) == 0 && offsetof(STI_ERROR_INFOW, dwGenericError) == 4 &&
              offsetof(STI_ERROR_INFOW, dwVendorError) == 8 &&
              offsetof(STI_ERROR_INFOW, szExtendedErrorText) == 12);
static_assert(sizeof(STI_ERROR_INFOW) == 524);

struct STI_DIAG {
    DWORD dwSize;                  // 0: size of the record, set by the caller
    DWORD dwBasicDiagCode;         // 4
    DWORD dwVendorDiagCode;        // 8
    DWORD dwStatusMask;            // 12
    STI_ERROR_INFOW sErrorInfo;    // 16
};
static_assert(offsetof(STI_DIAG, dwSize) == 0 && offsetof(STI_DIAG, dwBasicDiagCode) == 4 &&
              offsetof(STI_DIAG, dwVendorDiagCode) == 8 && offsetof(STI_DIAG, dwStatusMask) == 12 &&
              offsetof(STI_DIAG, sErrorInfo) == 16);
static_assert(sizeof(STI_DIAG) == 540);

// 292 bytes on the 32-bit system; here the five text pointers are 8 bytes each (312 bytes).
// dwSize holds sizeof(STI_DEVICE_INFORMATIONW) of the library that filled it.
struct STI_DEVICE_INFORMATIONW {
    DWORD dwSize;                                              // 0
    DWORD DeviceType;                                          // 4: type x 65536 + subtype
    WCHAR szDeviceInternalName[STI_MAX_INTERNAL_NAME_LENGTH];  // 8: the device name, zero-ended
    STI_DEV_CAPS DeviceCapabilities;                           // 264
    DWORD dwHardwareConfiguration;                             // 268
    WCHAR* pszVendorDescription;                               // 272
    WCHAR* pszDeviceDescription;                               // 280
    WCHAR* pszPortName;                                        // 288
    WCHAR* pszPropProvider;                                    // 296
    WCHAR* pszLocalName;                                       // 304
};
static_assert(offsetof(STI_DEVICE_INFORMATIONW, DeviceType) == 4 &&
              offsetof(STI_DEVICE_INFORMATIONW, szDeviceInternalName) == 8 &&
              offsetof(STI_DEVICE_INFORMATIONW, DeviceCapabilities) == 264 &&
              offsetof(STI_DEVICE_INFORMATIONW, dwHardwareConfiguration) == 268 &&
              offsetof(STI_DEVICE_INFORMATIONW, pszVendorDescription) == 272 &&
              offsetof(STI_DEVICE_INFORMATIONW, pszLocalName) == 304);
static_assert(sizeof(STI_DEVICE_INFORMATIONW) == 312);

class IStiDevice;
class IStiDeviceControl;

class IStillImageW : public IUnknown {
public:
    virtual HRESULT Initialize(HINSTANCE hinst, DWORD dwVersion) = 0;                                   // 3
    virtual HRESULT GetDeviceList(DWORD dwType, DWORD dwFlags, DWORD* pdwItemsReturned, void** ppBuffer) = 0;
    virtual HRESULT GetDeviceInfo(WCHAR* pwszDeviceName, void** ppBuffer) = 0;                          // 5
    virtual HRESULT CreateDevice(WCHAR* pwszDeviceName, DWORD dwMode, IStiDevice** pDevice,
                                 IUnknown* punkOuter) = 0;
    virtual HRESULT GetDeviceValue(WCHAR* pwszDeviceName, WCHAR* pValueName, DWORD* pType, BYTE* pData,
                                   DWORD* cbData) = 0;                                                  // 7
    virtual HRESULT SetDeviceValue(WCHAR* pwszDeviceName, WCHAR* pValueName, DWORD Type, BYTE* pData,
                                   DWORD cbData) = 0;
    virtual HRESULT GetSTILaunchInformation(WCHAR* pwszDeviceName, DWORD* pdwEventCode, WCHAR* pwszEventName) = 0;
    virtual HRESULT RegisterLaunchApplication(WCHAR* pwszAppName, WCHAR* pwszCommandLine) = 0;          // 10
    virtual HRESULT UnregisterLaunchApplication(WCHAR* pwszAppName) = 0;
    virtual HRESULT EnableHwNotifications(const WCHAR* pwszDeviceName, BOOL bNewState) = 0;
    virtual HRESULT GetHwNotificationState(const WCHAR* pwszDeviceName, BOOL* pbCurrentState) = 0;
    virtual HRESULT RefreshDeviceBus(const WCHAR* pwszDeviceName) = 0;
    virtual HRESULT LaunchApplicationForDevice(WCHAR* pwszDeviceName, WCHAR* pwszAppName,
                                               STINOTIFY* pStiNotify) = 0;                              // 15
    virtual HRESULT SetupDeviceParameters(STI_DEVICE_INFORMATIONW* pDevInfo) = 0;
    virtual HRESULT WriteToErrorLog(DWORD dwMessageType, const WCHAR* pszMessage) = 0;                 // 17

protected:
    ~IStillImageW() = default;
};

class IStiDevice : public IUnknown {
public:
    virtual HRESULT Initialize(HINSTANCE hinst, const WCHAR* pwszDeviceName, DWORD dwVersion, DWORD dwMode) = 0;
    virtual HRESULT GetCapabilities(STI_DEV_CAPS* pDevCaps) = 0;                                        // 4
    virtual HRESULT GetStatus(STI_DEVICE_STATUS* pDevStatus) = 0;
    virtual HRESULT DeviceReset() = 0;
    virtual HRESULT Diagnostic(STI_DIAG* pBuffer) = 0;
    virtual HRESULT Escape(DWORD EscapeFunction, void* lpInData, DWORD cbInDataSize, void* pOutData,
                           DWORD dwOutDataSize, DWORD* pdwActualData) = 0;                             // 8
    virtual HRESULT GetLastError(DWORD* pdwLastDeviceError) = 0;
    virtual HRESULT LockDevice(DWORD dwTimeOut) = 0;                                                    // 10
    virtual HRESULT UnLockDevice() = 0;
    virtual HRESULT RawReadData(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) = 0;
    virtual HRESULT RawWriteData(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) = 0;
    virtual HRESULT RawReadCommand(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) = 0;
    virtual HRESULT RawWriteCommand(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) = 0;  // 15
    virtual HRESULT Subscribe(STISUBSCRIBE* lpSubscribe) = 0;
    virtual HRESULT GetLastNotificationData(STINOTIFY* lpNotify) = 0;
    virtual HRESULT UnSubscribe() = 0;
    virtual HRESULT GetLastErrorInfo(STI_ERROR_INFOW* pLastErrorInfo) = 0;                              // 19

protected:
    ~IStiDevice() = default;
};

class IStiDeviceControl : public IUnknown {
public:
    virtual HRESULT Initialize(DWORD dwDeviceType, DWORD dwMode, const WCHAR* pwszPortName, DWORD dwFlags) = 0;
    virtual HRESULT RawReadData(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) = 0;  // 4
    virtual HRESULT RawWriteData(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) = 0;
    virtual HRESULT RawReadCommand(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) = 0;
    virtual HRESULT RawWriteCommand(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) = 0;
    virtual HRESULT RawDeviceControl(DWORD EscapeFunction, void* lpInData, DWORD cbInDataSize, void* pOutData,
                                     DWORD dwOutDataSize, DWORD* pdwActualData) = 0;                    // 8
    virtual HRESULT GetLastError(DWORD* lpdwLastError) = 0;
    virtual HRESULT GetMyDevicePortName(WCHAR* lpszDevicePath, DWORD cwDevicePathSize) = 0;             // 10
    virtual HRESULT GetMyDeviceHandle(HANDLE* lph) = 0;
    virtual HRESULT GetMyDeviceOpenMode(DWORD* pdwOpenMode) = 0;
    virtual HRESULT WriteToErrorLog(DWORD dwMessageType, const WCHAR* pszMessage, DWORD dwErrorCode) = 0;  // 13

protected:
    ~IStiDeviceControl() = default;
};

class IStiUSD : public IUnknown {
public:
    virtual HRESULT Initialize(IStiDeviceControl* pHelDcb, DWORD dwStiVersion, HKEY hParametersKey) = 0;  // 3
    virtual HRESULT GetCapabilities(STI_USD_CAPS* pDevCaps) = 0;
    virtual HRESULT GetStatus(STI_DEVICE_STATUS* pDevStatus) = 0;                                       // 5
    virtual HRESULT DeviceReset() = 0;
    virtual HRESULT Diagnostic(STI_DIAG* pBuffer) = 0;
    virtual HRESULT Escape(DWORD EscapeFunction, void* lpInData, DWORD cbInDataSize, void* pOutData,
                           DWORD dwOutDataSize, DWORD* pdwActualData) = 0;
    virtual HRESULT GetLastError(DWORD* pdwLastDeviceError) = 0;
    virtual HRESULT LockDevice() = 0;                                                                   // 10
    virtual HRESULT UnLockDevice() = 0;
    virtual HRESULT RawReadData(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) = 0;
    virtual HRESULT RawWriteData(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) = 0;
    virtual HRESULT RawReadCommand(void* lpBuffer, DWORD* lpdwNumberOfBytes, OVERLAPPED* lpOverlapped) = 0;
    virtual HRESULT RawWriteCommand(void* lpBuffer, DWORD nNumberOfBytes, OVERLAPPED* lpOverlapped) = 0;  // 15
    virtual HRESULT SetNotificationHandle(HANDLE hEvent) = 0;
    virtual HRESULT GetNotificationData(STINOTIFY* lpNotify) = 0;
    virtual HRESULT GetLastErrorInfo(STI_ERROR_INFOW* pLastErrorInfo) = 0;                              // 18

protected:
    ~IStiUSD() = default;
};

// The emulation library's entry point (exported by name): a new, initialised IStillImageW.
using PFNSTICREATEINSTANCE = HRESULT (*)(HINSTANCE hinst, DWORD dwVer, IStillImageW** ppSti,
                                         IUnknown* punkOuter) noexcept;
