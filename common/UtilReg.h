// Checked wrappers of the registry calls, the lowest layer through which every module reads and
// writes its settings. Each checks its arguments, calls the registry call of the same name and
// maps the result: S_OK, 0x80070103 at the end of an enumeration (never logged), and
// ORVERR1_HR_API_FAILED for any other failure, logged only when the log flag is 1 (callers probe
// optional values quietly). Bad arguments are always logged and give E_INVALIDARG.
//
// These and the helpers of HelpReg.h are also the exports of the run-time library OrvReg1.so,
// which compiles them with ORVREG1_EXPORTS; in every other module they stay the module's own.
#pragma once

#include <orv/platform/Registry.h>
#include <orv/platform/Types.h>

#ifdef ORVREG1_EXPORTS
#define ORVREG1_API extern "C" __attribute__((visibility("default")))
#else
#define ORVREG1_API extern "C"
#endif

// The end of an enumeration: HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS).
constexpr HRESULT UTILREG_HR_NO_MORE_ITEMS = HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);

ORVREG1_API HRESULT UtilRegCloseKey(HKEY in_hKey, BOOL in_bLog) noexcept;

// in_pszClass is required (callers pass an empty class); in_dwReserved must be 0.
ORVREG1_API HRESULT UtilRegCreateKeyEx(HKEY in_hKey, const char* in_pszSubKey, DWORD in_dwReserved,
                                       const char* in_pszClass, DWORD in_dwOptions, REGSAM in_samDesired,
                                       void* in_pSecurityAttributes, HKEY* out_phkResult,
                                       DWORD* out_pdwDisposition, BOOL in_bLog) noexcept;

// The name of a predefined root for log texts ("HKEY_LOCAL_MACHINE" ...), "UNKNOWN" for any other
// key; NULL (logged) for no key.
ORVREG1_API const char* UtilRegDiagKey(HKEY in_hKey) noexcept;

ORVREG1_API HRESULT UtilRegEnumKeyEx(HKEY in_hKey, DWORD in_dwIndex, char* out_pszName, DWORD* inout_pcchName,
                                     DWORD* in_pdwReserved, char* out_pszClass, DWORD* inout_pcchClass,
                                     FILETIME* out_pftLastWriteTime, BOOL in_bLog) noexcept;

ORVREG1_API HRESULT UtilRegEnumValue(HKEY in_hKey, DWORD in_dwIndex, char* out_pszValueName,
                                     DWORD* inout_pcchValueName, DWORD* in_pdwReserved, DWORD* out_pdwType,
                                     BYTE* out_pbyData, DWORD* inout_pcbData, BOOL in_bLog) noexcept;

// A NULL subkey opens another handle of in_hKey itself; in_dwOptions must be 0.
ORVREG1_API HRESULT UtilRegOpenKeyEx(HKEY in_hKey, const char* in_pszSubKey, DWORD in_dwOptions,
                                     REGSAM in_samDesired, HKEY* out_phkResult, BOOL in_bLog) noexcept;

ORVREG1_API HRESULT UtilRegQueryInfoKey(HKEY in_hKey, char* out_pszClass, DWORD* inout_pcchClass,
                                        DWORD* in_pdwReserved, DWORD* out_pcSubKeys, DWORD* out_pcchMaxSubKeyLen,
                                        DWORD* out_pcchMaxClassLen, DWORD* out_pcValues,
                                        DWORD* out_pcchMaxValueNameLen, DWORD* out_pcbMaxValueLen,
                                        DWORD* out_pcbSecurityDescriptor, FILETIME* out_pftLastWriteTime,
                                        BOOL in_bLog) noexcept;

ORVREG1_API HRESULT UtilRegQueryValueEx(HKEY in_hKey, const char* in_pszValueName, DWORD* in_pdwReserved,
                                        DWORD* out_pdwType, BYTE* out_pbyData, DWORD* inout_pcbData,
                                        BOOL in_bLog) noexcept;

ORVREG1_API HRESULT UtilRegSetValueEx(HKEY in_hKey, const char* in_pszValueName, DWORD in_dwReserved,
                                      DWORD in_dwType, const BYTE* in_pbyData, DWORD in_cbData,
                                      BOOL in_bLog) noexcept;
