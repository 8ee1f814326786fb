// Reading one entry of the system's still-image device list (iocheck/OrvIoSti.h) by its device
// name, for the emulated service and device. Each read raises the registry helper's code, which
// the helper has logged, or ORVERR1_HR_FAILED (logged here with in_pszWhere, the object's log name
// and method) for a name or text that does not convert.
#pragma once

#include <orv/platform/Types.h>

#include <string>

// The entry's key below HKEY_LOCAL_MACHINE: "SOFTWARE\Orvane\Vellora\Shared" and the device name.
std::string DeviceEntryKey(const WCHAR* in_pwszDeviceName, const std::string& in_strWhere);

DWORD DeviceEntryDword(const std::string& in_strKey, const char* in_pszValue);

// A text of at most 259 bytes, as stored (narrow) and made wide.
std::string DeviceEntryText(const std::string& in_strKey, const char* in_pszValue);
std::u16string DeviceEntryWiden(const std::string& in_strText, const char* in_pszValue, const std::string& in_strWhere);
std::u16string DeviceEntryWideText(const std::string& in_strKey, const char* in_pszValue,
                                   const std::string& in_strWhere);

// "DeviceType" x 65536 + "DeviceSubType".
DWORD DeviceEntryType(const std::string& in_strKey);
