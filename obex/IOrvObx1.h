// The OBEX server's interface IOrvObx1, through which the I/O broker receives documents: its
// class and interface identifiers, the record GetDeviceInformation fills, and the sixteen methods
// in their slots (alphabetical order after IUnknown's three). Implemented by Obx1 in OrvObx1.so;
// the broker reaches it through COrvObx1.
#pragma once

#include <orv/platform/Com.h>
#include <orv/platform/Types.h>

#include <cstddef>

// {6E2A9155-7D31-11D0-9C55-02A1B3C4D5E6}
constexpr CLSID CLSID_Obx1 = {0x6E2A9155, 0x7D31, 0x11D0, {0x9C, 0x55, 0x02, 0xA1, 0xB3, 0xC4, 0xD5, 0xE6}};
// {6E2A9153-7D31-11D0-9C55-02A1B3C4D5E6}
constexpr IID IID_IOrvObx1 = {0x6E2A9153, 0x7D31, 0x11D0, {0x9C, 0x55, 0x02, 0xA1, 0xB3, 0xC4, 0xD5, 0xE6}};

// Characters of a device or port name in OrvObx1DeviceInfo, with the terminator.
constexpr size_t ORVOBX1_NAME_UNITS = 260;

// 1048 bytes, crossing the interface as a block.
struct OrvObx1DeviceInfo {
    DWORD dwReserved;                                        // 0: neither read nor written by the server
    WCHAR wszDeviceInternalName[ORVOBX1_NAME_UNITS];         // 4: UTF-16, zero-ended
    WCHAR wszPortName[ORVOBX1_NAME_UNITS];                   // 524: UTF-16, zero-ended
    DWORD dwHardwareConfiguration;                           // 1044: 4, 8 or 16 as the device reports it, else 1
};
static_assert(offsetof(OrvObx1DeviceInfo, dwReserved) == 0 &&
              offsetof(OrvObx1DeviceInfo, wszDeviceInternalName) == 4 &&
              offsetof(OrvObx1DeviceInfo, wszPortName) == 524 &&
              offsetof(OrvObx1DeviceInfo, dwHardwareConfiguration) == 1044);
static_assert(sizeof(OrvObx1DeviceInfo) == 1048);

class IOrvObx1 : public IUnknown {
public:
    virtual HRESULT Cancel() = 0;                                                                    // 3
    virtual HRESULT DeleteClientBuffer(BYTE* inout_pbyClientBuffer) = 0;
    virtual HRESULT Disable() = 0;                                                                   // 5
    virtual HRESULT Enable() = 0;
    virtual HRESULT GetCommRate(DWORD* inout_pdwCommRate) = 0;
    // Sizes in bytes; both 0: only the byte lengths of the last CONNECT's Name and Who.
    virtual HRESULT GetConnectHeaders(WCHAR* out_pwszHeaderName, DWORD* inout_pdwHeaderName,
                                      WCHAR* out_pwszHeaderWho, DWORD* inout_pdwHeaderWho) = 0;
    virtual HRESULT GetDeviceInformation(OrvObx1DeviceInfo* out_porvobx1deviceinfo) = 0;            // 9
    // The oldest ObxEvent1, None (1) when nothing is queued.
    virtual HRESULT GetEvent(DWORD* out_pdwEvent) = 0;
    // in_hEvent (may be NULL) is set and in_uMessage (0: none) broadcast for every event.
    virtual HRESULT Initialize(DWORD in_dwId, const WCHAR* in_pwszDeviceName, HANDLE in_hEvent, UINT in_uMessage,
                               DWORD in_dwFlags) = 0;
    virtual HRESULT PutConnectHeaders(const WCHAR* in_pcwszHeaderName, const WCHAR* in_pcwszHeaderWho) = 0;
    // Each of the last four may be NULL; with a buffer, it is the End-of-Body of the answer.
    virtual HRESULT PutObjectBufferAndHeaders(const BYTE* in_pbyClientBuffer, DWORD in_dwClientBuffer,
                                              const WCHAR* in_pcwszHeaderName, const WCHAR* in_pcwszHeaderType,
                                              const DWORD* in_pdwHeaderLen) = 0;                     // 13
    virtual HRESULT PutObjectFileAndHeaders(const WCHAR* in_pcwszFileName, const WCHAR* in_pcwszHeaderName,
                                            const WCHAR* in_pcwszHeaderType, const DWORD* in_pdwHeaderLen) = 0;
    virtual HRESULT SetCommRate(DWORD in_dwCommRate) = 0;                                           // 15
    // The client's variables for the next object; Name and Type sizes in characters, at least 33.
    virtual HRESULT SetupObjectBuffer(BYTE** inout_ppbyClientBuffer, DWORD* out_pdwClientBuffer,
                                      WCHAR* out_pwszHeaderName, DWORD* inout_pdwHeaderName,
                                      WCHAR* out_pwszHeaderType, DWORD* inout_pdwHeaderType,
                                      DWORD* out_dwHeaderLen) = 0;
    virtual HRESULT SetupObjectFile(const WCHAR* in_pcwszFileName, WCHAR* out_pwszHeaderName,
                                    DWORD* inout_pdwHeaderName, WCHAR* out_pwszHeaderType,
                                    DWORD* inout_pdwHeaderType, DWORD* out_dwHeaderLen) = 0;
    virtual HRESULT WriteUsdTestCommand(DWORD in_dwTestCommand) = 0;                                // 18

protected:
    ~IOrvObx1() = default;
};
