/*
 * Reads single values of one device entry below HKEY_LOCAL_MACHINE and turns every failure into a
 * thrown HRESULT. DeviceEntryKey builds the key once from the wide device name, and the other
 * readers take that key. Conversions between narrow and wide text go through fixed MAX_PATH
 * buffers.
 */
#include "stiemu/DeviceEntry.h"

#include <orv/platform/Registry.h>

#include "comserver/ComServerMain.h"
#include "common/HelpReg.h"
#include "common/HelpWc1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

std::string DeviceEntryKey(const WCHAR* in_pwszDeviceName, const std::string& in_strWhere)
{
    char szDeviceName[MAX_PATH];
    // Only a negative conversion result counts as failure; it is logged with the caller's
    // in_strWhere before throwing.
    if (HelpWcsToMbs(szDeviceName, in_pwszDeviceName, sizeof szDeviceName) < 0) {
        LogErrorDev("%s - Invalid Device Name - Failed", in_strWhere.c_str());
        ThrowHr(ORVERR1_HR_FAILED);
    }
    return std::string(COM_SERVER_SHARED_KEY) + "\\" + szDeviceName;
}

DWORD DeviceEntryDword(const std::string& in_strKey, const char* in_pszValue)
{
    DWORD dwValue = 0;
    ThrowIfFailed(HelpRegGetDword(HKEY_LOCAL_MACHINE, in_strKey.c_str(), in_pszValue, &dwValue, TRUE));
    return dwValue;
}

std::string DeviceEntryText(const std::string& in_strKey, const char* in_pszValue)
{
    char szText[MAX_PATH];
    DWORD cbText = sizeof szText;
    ThrowIfFailed(HelpRegGetSz(HKEY_LOCAL_MACHINE, in_strKey.c_str(), in_pszValue, szText, &cbText, TRUE));
    return szText;
}

std::u16string DeviceEntryWiden(const std::string& in_strText, const char* in_pszValue, const std::string& in_strWhere)
{
    WCHAR wszText[MAX_PATH];
    // The limit is MAX_PATH wide characters, terminator included; a text that cannot be converted
    // throws ORVERR1_HR_FAILED.
    if (HelpMbsToWcs(wszText, in_strText.c_str(), MAX_PATH) < 0) {
        LogErrorDev("%s - Invalid Text Of %s - Failed", in_strWhere.c_str(), in_pszValue);
        ThrowHr(ORVERR1_HR_FAILED);
    }
    return wszText;
}

std::u16string DeviceEntryWideText(const std::string& in_strKey, const char* in_pszValue,
                                   const std::string& in_strWhere)
{
    return DeviceEntryWiden(DeviceEntryText(in_strKey, in_pszValue), in_pszValue, in_strWhere);
}

DWORD DeviceEntryType(const std::string& in_strKey)
{
    const DWORD dwType = DeviceEntryDword(in_strKey, "DeviceType");
    // Example: DeviceType 2 and DeviceSubType 1 give 2 × 65536 + 1 = 131073. Either read throwing
    // means no type is returned.
    return dwType * 65536 + DeviceEntryDword(in_strKey, "DeviceSubType");
}
