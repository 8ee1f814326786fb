/*
 * Implements the checked registry wrappers. Each function first rejects a null handle, a missing
 * required pointer or a nonzero reserved argument with a developer log line and E_INVALIDARG, and
 * only then calls the registry call of the same name. It turns the call's LONG result into an
 * HRESULT and passes every returned HRESULT through LastHrSet first. UtilRegDiagKey is the
 * exception: it returns a text and never touches LastHrSet. API failures are logged only when
 * IsLogged accepts the caller's flag. The two enumerators return their end-of-enumeration code
 * before that check. No function keeps state between calls.
 */
#include "common/UtilReg.h"

#include "common/LastHr.h"
#include "common/LogClient.h"

namespace {

// Compares with TRUE exactly, so only 1 turns logging on. A BOOL of 2 or -1 is true in C terms,
// yet it still leaves API failures unlogged.
bool IsLogged(BOOL bLog)
{
    return bLog == TRUE;
}

} // namespace

HRESULT UtilRegCloseKey(HKEY in_hKey, BOOL in_bLog) noexcept
{
    if (in_hKey == nullptr) {
        LogErrorDev("UtilReg --UtilRegCloseKey - Invalid in_hKey");
        return LastHrSet(E_INVALIDARG);
    }
    // A failed close is reported as the generic API failure, and the raw LONG appears only in the
    // optional log line. The caller should not use the handle again either way.
    const LONG lResult = RegCloseKey(in_hKey);
    if (lResult != ERROR_SUCCESS) {
        if (IsLogged(in_bLog))
            LogErrorApi("UtilReg --UtilRegCloseKey - RegCloseKey Failed = %li", static_cast<long>(lResult));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    return LastHrSet(S_OK);
}

HRESULT UtilRegCreateKeyEx(HKEY in_hKey, const char* in_pszSubKey, DWORD in_dwReserved, const char* in_pszClass,
                           DWORD in_dwOptions, REGSAM in_samDesired, void* in_pSecurityAttributes,
                           HKEY* out_phkResult, DWORD* out_pdwDisposition, BOOL in_bLog) noexcept
{
    // The class pointer must be non-null, though an empty string passes. The disposition pointer
    // is required too, so a caller cannot leave it out even when it does not care whether the key
    // was created or opened.
    if (in_hKey == nullptr || in_pszSubKey == nullptr || in_dwReserved != 0 || in_pszClass == nullptr ||
        out_phkResult == nullptr || out_pdwDisposition == nullptr) {
        LogErrorDev("UtilReg --UtilRegCreateKeyEx - Invalid Input Parameter(s)");
        return LastHrSet(E_INVALIDARG);
    }
    // The registry only reads the class; its Win32 shape takes it without const.
    const LONG lResult = RegCreateKeyEx(in_hKey, in_pszSubKey, in_dwReserved, const_cast<char*>(in_pszClass),
                                        in_dwOptions, in_samDesired, in_pSecurityAttributes, out_phkResult,
                                        out_pdwDisposition);
    if (lResult != ERROR_SUCCESS) {
        if (IsLogged(in_bLog))
            LogErrorApi("UtilReg --UtilRegCreateKeyEx - RegCreateKeyEx Failed = %li", static_cast<long>(lResult));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    return LastHrSet(S_OK);
}

// Compares the handle by value with the four predefined roots, so any key opened below them, or
// any other root, gives "UNKNOWN". The null case returns nullptr rather than text, so a caller
// formatting the result with %s must handle that.
const char* UtilRegDiagKey(HKEY in_hKey) noexcept
{
    if (in_hKey == nullptr) {
        LogErrorDev("UtilReg --UtilRegDiagKey - Invalid Input Parameter(s)");
        return nullptr;
    }
    if (in_hKey == HKEY_CLASSES_ROOT)
        return "HKEY_CLASSES_ROOT";
    if (in_hKey == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    if (in_hKey == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    if (in_hKey == HKEY_USERS)
        return "HKEY_USERS";
    return "UNKNOWN";
}

HRESULT UtilRegEnumKeyEx(HKEY in_hKey, DWORD in_dwIndex, char* out_pszName, DWORD* inout_pcchName,
                         DWORD* in_pdwReserved, char* out_pszClass, DWORD* inout_pcchClass,
                         FILETIME* out_pftLastWriteTime, BOOL in_bLog) noexcept
{
    // The name buffer, its length and the last-write time are all required. The class buffer is
    // optional, but if it is given its length pointer must come with it.
    if (in_hKey == nullptr || out_pszName == nullptr || inout_pcchName == nullptr || in_pdwReserved != nullptr ||
        (out_pszClass != nullptr && inout_pcchClass == nullptr) || out_pftLastWriteTime == nullptr) {
        LogErrorDev("UtilReg --UtilRegEnumKeyEx - Invalid Input Parameter(s)");
        return LastHrSet(E_INVALIDARG);
    }
    const LONG lResult = RegEnumKeyEx(in_hKey, in_dwIndex, out_pszName, inout_pcchName, in_pdwReserved,
                                      out_pszClass, inout_pcchClass, out_pftLastWriteTime);
    // Tested before the general failure check, so running off the end returns its own code and is
    // never logged, even with logging on. Loops stop on UTILREG_HR_NO_MORE_ITEMS and treat
    // ORVERR1_HR_API_FAILED as a real error.
    if (lResult == ERROR_NO_MORE_ITEMS)
        return LastHrSet(UTILREG_HR_NO_MORE_ITEMS);
    if (lResult != ERROR_SUCCESS) {
        if (IsLogged(in_bLog))
            LogErrorApi("UtilReg --UtilRegEnumKeyEx - RegEnumKeyEx Failed = %li", static_cast<long>(lResult));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    return LastHrSet(S_OK);
}

HRESULT UtilRegEnumValue(HKEY in_hKey, DWORD in_dwIndex, char* out_pszValueName, DWORD* inout_pcchValueName,
                         DWORD* in_pdwReserved, DWORD* out_pdwType, BYTE* out_pbyData, DWORD* inout_pcbData,
                         BOOL in_bLog) noexcept
{
    // Type and data are optional. Data without a size pointer is refused, while a size pointer
    // with no data passes.
    if (in_hKey == nullptr || out_pszValueName == nullptr || inout_pcchValueName == nullptr ||
        in_pdwReserved != nullptr || (out_pbyData != nullptr && inout_pcbData == nullptr)) {
        LogErrorDev("UtilReg --UtilRegEnumValue - Invalid Input Parameter(s)");
        return LastHrSet(E_INVALIDARG);
    }
    const LONG lResult = RegEnumValue(in_hKey, in_dwIndex, out_pszValueName, inout_pcchValueName, in_pdwReserved,
                                      out_pdwType, out_pbyData, inout_pcbData);
    // Same ordering as in UtilRegEnumKeyEx: the end of the values is never logged.
    if (lResult == ERROR_NO_MORE_ITEMS)
        return LastHrSet(UTILREG_HR_NO_MORE_ITEMS);
    if (lResult != ERROR_SUCCESS) {
        if (IsLogged(in_bLog))
            LogErrorApi("UtilReg --UtilRegEnumValue - RegEnumValue Failed %li", static_cast<long>(lResult));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    return LastHrSet(S_OK);
}

HRESULT UtilRegOpenKeyEx(HKEY in_hKey, const char* in_pszSubKey, DWORD in_dwOptions, REGSAM in_samDesired,
                         HKEY* out_phkResult, BOOL in_bLog) noexcept
{
    // in_pszSubKey is not checked here, unlike in UtilRegCreateKeyEx. Options other than 0 are
    // refused before the registry is reached.
    if (in_hKey == nullptr || in_dwOptions != 0 || out_phkResult == nullptr) {
        LogErrorDev("UtilReg --UtilRegOpenKeyEx - Invalid Input Parameter(s)");
        return LastHrSet(E_INVALIDARG);
    }
    const LONG lResult = RegOpenKeyEx(in_hKey, in_pszSubKey, in_dwOptions, in_samDesired, out_phkResult);
    if (lResult != ERROR_SUCCESS) {
        if (IsLogged(in_bLog))
            LogErrorApi("UtilReg --UtilRegOpenKeyEx - RegOpenKeyEx Failed = %li", static_cast<long>(lResult));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    return LastHrSet(S_OK);
}

HRESULT UtilRegQueryInfoKey(HKEY in_hKey, char* out_pszClass, DWORD* inout_pcchClass, DWORD* in_pdwReserved,
                            DWORD* out_pcSubKeys, DWORD* out_pcchMaxSubKeyLen, DWORD* out_pcchMaxClassLen,
                            DWORD* out_pcValues, DWORD* out_pcchMaxValueNameLen, DWORD* out_pcbMaxValueLen,
                            DWORD* out_pcbSecurityDescriptor, FILETIME* out_pftLastWriteTime, BOOL in_bLog) noexcept
{
    // Every count and size pointer may be null. Only the class buffer and its length pointer are
    // paired, and reserved must be null.
    if (in_hKey == nullptr || (out_pszClass != nullptr && inout_pcchClass == nullptr) || in_pdwReserved != nullptr) {
        LogErrorDev("UtilReg --UtilRegQueryInfoKey - Invalid Input Parameter(s)");
        return LastHrSet(E_INVALIDARG);
    }
    const LONG lResult = RegQueryInfoKey(in_hKey, out_pszClass, inout_pcchClass, in_pdwReserved, out_pcSubKeys,
                                         out_pcchMaxSubKeyLen, out_pcchMaxClassLen, out_pcValues,
                                         out_pcchMaxValueNameLen, out_pcbMaxValueLen, out_pcbSecurityDescriptor,
                                         out_pftLastWriteTime);
    if (lResult != ERROR_SUCCESS) {
        if (IsLogged(in_bLog))
            LogErrorApi("UtilReg --UtilRegQueryInfoKey - RegQueryInfoKey Failed = %li", static_cast<long>(lResult));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    return LastHrSet(S_OK);
}

HRESULT UtilRegQueryValueEx(HKEY in_hKey, const char* in_pszValueName, DWORD* in_pdwReserved, DWORD* out_pdwType,
                            BYTE* out_pbyData, DWORD* inout_pcbData, BOOL in_bLog) noexcept
{
    // The value name must be non-null here, whereas UtilRegSetValueEx lets a null name through.
    // Data is optional when a size pointer is given.
    if (in_hKey == nullptr || in_pszValueName == nullptr || in_pdwReserved != nullptr ||
        (out_pbyData != nullptr && inout_pcbData == nullptr)) {
        LogErrorDev("UtilReg --UtilRegQueryValueEx - Invalid Input Parameter(s)");
        return LastHrSet(E_INVALIDARG);
    }
    const LONG lResult =
        RegQueryValueEx(in_hKey, in_pszValueName, in_pdwReserved, out_pdwType, out_pbyData, inout_pcbData);
    if (lResult != ERROR_SUCCESS) {
        if (IsLogged(in_bLog))
            LogErrorApi("UtilReg --UtilRegQueryValueEx - RegQueryValueEx Failed = %li", static_cast<long>(lResult));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    return LastHrSet(S_OK);
}

HRESULT UtilRegSetValueEx(HKEY in_hKey, const char* in_pszValueName, DWORD in_dwReserved, DWORD in_dwType,
                          const BYTE* in_pbyData, DWORD in_cbData, BOOL in_bLog) noexcept
{
    // Neither the value name nor the type is checked, and in_cbData may be 0. The data pointer
    // must still be non-null even when it holds no bytes.
    if (in_hKey == nullptr || in_dwReserved != 0 || in_pbyData == nullptr) {
        LogErrorDev("UtilReg --UtilRegSetValueEx - Invalid Input Parameter(s)");
        return LastHrSet(E_INVALIDARG);
    }
    const LONG lResult = RegSetValueEx(in_hKey, in_pszValueName, in_dwReserved, in_dwType, in_pbyData, in_cbData);
    if (lResult != ERROR_SUCCESS) {
        if (IsLogged(in_bLog))
            LogErrorApi("UtilReg --UtilRegSetValueEx - RegSetValueEx Failed = %li", static_cast<long>(lResult));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    return LastHrSet(S_OK);
}
