// The Win32 registry calls over the store (RegistryStore.h): handles, subkey paths, and the rules
// of the callers' buffers.
//
// An open key's handle is the number of its row, tagged so that it can be told from the
// predefined handles and from stray pointers. It holds nothing, so it means the same key in every
// module of the process and in a forked child, and a handle whose key was deleted answers
// ERROR_KEY_DELETED (row numbers are never reused).
#include <orv/platform/Registry.h>

#include "RegistryStore.h"
#include "SerialComm.h"

#include <cstring>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace orv::platform;

namespace {

constexpr uintptr_t KEY_HANDLE_TAG = uintptr_t{1} << 32;
constexpr RegKeyId KEY_ID_LIMIT = RegKeyId{1} << 32;

// Win32's limit for one key name; enumerations size their buffers on it.
constexpr size_t CCH_MAX_KEY_NAME = 255;

bool IsKeyHandle(HKEY hKey)
{
    return (reinterpret_cast<uintptr_t>(hKey) & ~(KEY_HANDLE_TAG - 1)) == KEY_HANDLE_TAG;
}

bool IsPredefined(HKEY hKey)
{
    const auto u = reinterpret_cast<uintptr_t>(hKey);
    return u >= reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT) &&
           u <= reinterpret_cast<uintptr_t>(HKEY_PERFORMANCE_DATA);
}

DWORD HandleOf(RegKeyId idKey, HKEY& out_hKey)
{
    if (idKey <= 0 || idKey >= KEY_ID_LIMIT)
        return ERROR_BADDB;
    out_hKey = reinterpret_cast<HKEY>(KEY_HANDLE_TAG | static_cast<uintptr_t>(idKey));
    return ERROR_SUCCESS;
}

// A path in the store: the key a handle starts from and the names below it.
struct SPath {
    RegKeyId idStart = 0;
    std::vector<std::string_view> vsvNames;
    bool bHandleItself = true;   // the subkey named no key: the path ends at the handle's key
};

// Where a handle starts: a hive, HKEY_LOCAL_MACHINE "SOFTWARE\Classes" for HKEY_CLASSES_ROOT, or an
// open key that still exists.
DWORD StartOf(CRegistryTxn& txn, HKEY hKey, SPath& inout_path)
{
    if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CLASSES_ROOT) {
        inout_path.idStart = REG_HIVE_LOCAL_MACHINE;
        if (hKey == HKEY_CLASSES_ROOT)
            inout_path.vsvNames = {"SOFTWARE", "Classes"};
        return ERROR_SUCCESS;
    }
    if (hKey == HKEY_CURRENT_USER) {
        inout_path.idStart = REG_HIVE_CURRENT_USER;
        return ERROR_SUCCESS;
    }
    if (!IsKeyHandle(hKey))
        return ERROR_INVALID_HANDLE;
    inout_path.idStart = static_cast<RegKeyId>(reinterpret_cast<uintptr_t>(hKey) & (KEY_HANDLE_TAG - 1));
    return txn.CheckKey(inout_path.idStart);
}

// Appends the names of a subkey path, split at '\'. NULL or "" names the handle's key itself; one
// trailing '\' is allowed, as on Windows; an empty name inside (a leading or doubled '\') is not.
DWORD SplitSubKey(const char* pszSubKey, SPath& inout_path)
{
    std::string_view svRest = pszSubKey ? pszSubKey : "";
    if (svRest.ends_with('\\'))
        svRest.remove_suffix(1);
    while (!svRest.empty()) {
        const size_t iSep = svRest.find('\\');
        const std::string_view svName = svRest.substr(0, iSep);
        if (svName.empty())
            return ERROR_BAD_PATHNAME;
        if (svName.size() > CCH_MAX_KEY_NAME)
            return ERROR_INVALID_PARAMETER;
        inout_path.vsvNames.push_back(svName);
        inout_path.bHandleItself = false;
        if (iSep == std::string_view::npos)
            break;
        svRest.remove_prefix(iSep + 1);
    }
    return ERROR_SUCCESS;
}

DWORD PathOf(CRegistryTxn& txn, HKEY hKey, const char* pszSubKey, SPath& out_path)
{
    if (const DWORD dwError = StartOf(txn, hKey, out_path))
        return dwError;
    return SplitSubKey(pszSubKey, out_path);
}

// The key at the end of a path; ERROR_FILE_NOT_FOUND when a key on the way is missing.
DWORD Walk(CRegistryTxn& txn, const SPath& path, RegKeyId& out_idKey)
{
    RegKeyId idKey = path.idStart;
    for (const std::string_view svName : path.vsvNames) {
        if (const DWORD dwError = txn.FindSubKey(idKey, svName, idKey))
            return dwError;
    }
    out_idKey = idKey;
    return ERROR_SUCCESS;
}

DWORD FindKey(CRegistryTxn& txn, HKEY hKey, const char* pszSubKey, RegKeyId& out_idKey)
{
    SPath path;
    if (const DWORD dwError = PathOf(txn, hKey, pszSubKey, path))
        return dwError;
    return Walk(txn, path, out_idKey);
}

// Runs one call's work in one transaction, committed only when the work succeeded.
template <class FnWork>
LONG InTxn(ERegTxn eTxn, FnWork&& fnWork) noexcept
{
    try {
        CRegistryTxn txn;
        if (const DWORD dwError = txn.Begin(eTxn))
            return static_cast<LONG>(dwError);
        if (const DWORD dwError = fnWork(txn))
            return static_cast<LONG>(dwError);
        return static_cast<LONG>(txn.Commit());
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// A value's name: NULL and "" both name the key's default value.
std::string_view NameOf(const char* pszName)
{
    return pszName ? pszName : "";
}

// Whether a name and its terminator fit a caller's buffer of cch characters.
bool Fits(const std::string& strName, DWORD cch)
{
    return strName.size() < cch;
}

// Copies a name that Fits, and leaves its length without the terminator in *pcch.
void PutName(const std::string& strName, char* pszBuffer, DWORD* pcch)
{
    std::memcpy(pszBuffer, strName.c_str(), strName.size() + 1);
    *pcch = static_cast<DWORD>(strName.size());
}

// Hands a value to a Win32 caller: the size whenever pcbData is given, the data when pbData is and
// it fits; ERROR_MORE_DATA with the size needed when it does not.
DWORD CopyValue(const SRegValue& value, DWORD* pdwType, BYTE* pbData, DWORD* pcbData)
{
    const auto cbValue = static_cast<DWORD>(value.vbyData.size());
    if (pbData && *pcbData < cbValue) {
        *pcbData = cbValue;
        return ERROR_MORE_DATA;
    }
    if (pbData && cbValue > 0)
        std::memcpy(pbData, value.vbyData.data(), cbValue);
    if (pcbData)
        *pcbData = cbValue;
    if (pdwType)
        *pdwType = value.dwType;
    return ERROR_SUCCESS;
}

FILETIME FileTimeOf(ULONGLONG ull)
{
    return FILETIME{static_cast<DWORD>(ull), static_cast<DWORD>(ull >> 32)};
}

} // namespace

LONG RegOpenKeyEx(HKEY hKey, const char* pszSubKey, DWORD, REGSAM, HKEY* phkResult) noexcept
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    // A map that cannot be refreshed is opened as it stands.
    if (IsSerialCommKey(hKey, pszSubKey))
        (void)RefreshSerialCommKey();
    RegKeyId idKey = 0;
    const LONG lResult = InTxn(ERegTxn::Read, [&](CRegistryTxn& txn) {
        return FindKey(txn, hKey, pszSubKey, idKey);
    });
    if (lResult != ERROR_SUCCESS)
        return lResult;
    return static_cast<LONG>(HandleOf(idKey, *phkResult));
}

LONG RegCreateKeyEx(HKEY hKey, const char* pszSubKey, DWORD, char* pszClass, DWORD, REGSAM, void*, HKEY* phkResult,
                    DWORD* pdwDisposition) noexcept
{
    if (!pszSubKey || !phkResult)
        return ERROR_INVALID_PARAMETER;
    RegKeyId idKey = 0;
    DWORD dwDisposition = REG_OPENED_EXISTING_KEY;
    const LONG lResult = InTxn(ERegTxn::Write, [&](CRegistryTxn& txn) {
        SPath path;
        if (const DWORD dwError = PathOf(txn, hKey, pszSubKey, path))
            return dwError;
        idKey = path.idStart;
        for (const std::string_view svName : path.vsvNames) {
            DWORD dwError = txn.FindSubKey(idKey, svName, idKey);
            if (dwError == ERROR_FILE_NOT_FOUND) {
                dwError = txn.CreateSubKey(idKey, svName, NameOf(pszClass), idKey);
                dwDisposition = REG_CREATED_NEW_KEY;
            }
            if (dwError)
                return dwError;
        }
        return DWORD{ERROR_SUCCESS};
    });
    if (lResult != ERROR_SUCCESS)
        return lResult;
    if (const DWORD dwError = HandleOf(idKey, *phkResult))
        return static_cast<LONG>(dwError);
    if (pdwDisposition)
        *pdwDisposition = dwDisposition;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) noexcept
{
    // An open key holds nothing to release; only a value that is no key at all is refused.
    if (IsPredefined(hKey) || IsKeyHandle(hKey))
        return ERROR_SUCCESS;
    return ERROR_INVALID_HANDLE;
}

LONG RegDeleteKey(HKEY hKey, const char* pszSubKey) noexcept
{
    if (!pszSubKey)
        return ERROR_INVALID_PARAMETER;
    return InTxn(ERegTxn::Write, [&](CRegistryTxn& txn) {
        SPath path;
        if (const DWORD dwError = PathOf(txn, hKey, pszSubKey, path))
            return dwError;
        if (path.bHandleItself && IsPredefined(hKey))
            return ERROR_ACCESS_DENIED;
        RegKeyId idKey = 0;
        SRegKeyInfo info;
        if (const DWORD dwError = Walk(txn, path, idKey))
            return dwError;
        if (const DWORD dwError = txn.QueryKeyInfo(idKey, info))
            return dwError;
        if (info.cSubKeys > 0)
            return ERROR_ACCESS_DENIED;
        return txn.DeleteKey(idKey);
    });
}

LONG RegQueryValueEx(HKEY hKey, const char* pszValueName, DWORD* pdwReserved, DWORD* pdwType, BYTE* pbData,
                     DWORD* pcbData) noexcept
{
    if (pdwReserved || (pbData && !pcbData))
        return ERROR_INVALID_PARAMETER;
    SRegValue value;
    const LONG lResult = InTxn(ERegTxn::Read, [&](CRegistryTxn& txn) {
        RegKeyId idKey = 0;
        if (const DWORD dwError = FindKey(txn, hKey, nullptr, idKey))
            return dwError;
        return txn.GetValue(idKey, NameOf(pszValueName), value);
    });
    if (lResult != ERROR_SUCCESS)
        return lResult;
    return static_cast<LONG>(CopyValue(value, pdwType, pbData, pcbData));
}

LONG RegSetValueEx(HKEY hKey, const char* pszValueName, DWORD, DWORD dwType, const BYTE* pbData, DWORD cbData) noexcept
{
    if (!pbData && cbData > 0)
        return ERROR_INVALID_PARAMETER;
    return InTxn(ERegTxn::Write, [&](CRegistryTxn& txn) {
        RegKeyId idKey = 0;
        if (const DWORD dwError = FindKey(txn, hKey, nullptr, idKey))
            return dwError;
        return txn.SetValue(idKey, NameOf(pszValueName), dwType, std::span<const BYTE>(pbData, cbData));
    });
}

LONG RegDeleteValue(HKEY hKey, const char* pszValueName) noexcept
{
    return InTxn(ERegTxn::Write, [&](CRegistryTxn& txn) {
        RegKeyId idKey = 0;
        if (const DWORD dwError = FindKey(txn, hKey, nullptr, idKey))
            return dwError;
        return txn.DeleteValue(idKey, NameOf(pszValueName));
    });
}

LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, char* pszName, DWORD* pcchName, DWORD* pdwReserved, char* pszClass,
                  DWORD* pcchClass, FILETIME* pftLastWriteTime) noexcept
{
    if (!pszName || !pcchName || pdwReserved || (pszClass && !pcchClass))
        return ERROR_INVALID_PARAMETER;
    SRegSubKey subKey;
    const LONG lResult = InTxn(ERegTxn::Read, [&](CRegistryTxn& txn) {
        RegKeyId idKey = 0;
        if (const DWORD dwError = FindKey(txn, hKey, nullptr, idKey))
            return dwError;
        return txn.SubKeyAt(idKey, dwIndex, subKey);
    });
    if (lResult != ERROR_SUCCESS)
        return lResult;
    if (!Fits(subKey.strName, *pcchName) || (pszClass && !Fits(subKey.strClass, *pcchClass)))
        return ERROR_MORE_DATA;
    PutName(subKey.strName, pszName, pcchName);
    if (pszClass)
        PutName(subKey.strClass, pszClass, pcchClass);
    if (pftLastWriteTime)
        *pftLastWriteTime = FileTimeOf(subKey.ullWritten);
    return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY hKey, DWORD dwIndex, char* pszValueName, DWORD* pcchValueName, DWORD* pdwReserved,
                  DWORD* pdwType, BYTE* pbData, DWORD* pcbData) noexcept
{
    if (!pszValueName || !pcchValueName || pdwReserved || (pbData && !pcbData))
        return ERROR_INVALID_PARAMETER;
    SRegValue value;
    const LONG lResult = InTxn(ERegTxn::Read, [&](CRegistryTxn& txn) {
        RegKeyId idKey = 0;
        if (const DWORD dwError = FindKey(txn, hKey, nullptr, idKey))
            return dwError;
        return txn.ValueAt(idKey, dwIndex, value);
    });
    if (lResult != ERROR_SUCCESS)
        return lResult;
    if (!Fits(value.strName, *pcchValueName))
        return ERROR_MORE_DATA;
    if (const DWORD dwError = CopyValue(value, pdwType, pbData, pcbData))
        return static_cast<LONG>(dwError);
    PutName(value.strName, pszValueName, pcchValueName);
    return ERROR_SUCCESS;
}

LONG RegQueryInfoKey(HKEY hKey, char* pszClass, DWORD* pcchClass, DWORD* pdwReserved, DWORD* pcSubKeys,
                     DWORD* pcchMaxSubKeyLen, DWORD* pcchMaxClassLen, DWORD* pcValues, DWORD* pcchMaxValueNameLen,
                     DWORD* pcbMaxValueLen, DWORD* pcbSecurityDescriptor, FILETIME* pftLastWriteTime) noexcept
{
    if (pdwReserved || (pszClass && !pcchClass))
        return ERROR_INVALID_PARAMETER;
    SRegKeyInfo info;
    const LONG lResult = InTxn(ERegTxn::Read, [&](CRegistryTxn& txn) {
        RegKeyId idKey = 0;
        if (const DWORD dwError = FindKey(txn, hKey, nullptr, idKey))
            return dwError;
        return txn.QueryKeyInfo(idKey, info);
    });
    if (lResult != ERROR_SUCCESS)
        return lResult;
    if (pszClass && !Fits(info.strClass, *pcchClass))
        return ERROR_MORE_DATA;
    if (pszClass)
        PutName(info.strClass, pszClass, pcchClass);
    else if (pcchClass)
        *pcchClass = static_cast<DWORD>(info.strClass.size());
    const std::pair<DWORD*, DWORD> aCounts[] = {
        {pcSubKeys, info.cSubKeys},     {pcchMaxSubKeyLen, info.cchMaxSubKeyName},
        {pcchMaxClassLen, info.cchMaxClass}, {pcValues, info.cValues},
        {pcchMaxValueNameLen, info.cchMaxValueName}, {pcbMaxValueLen, info.cbMaxValue},
        {pcbSecurityDescriptor, 0},
    };
    for (const auto& [pdw, dw] : aCounts) {
        if (pdw)
            *pdw = dw;
    }
    if (pftLastWriteTime)
        *pftLastWriteTime = FileTimeOf(info.ullWritten);
    return ERROR_SUCCESS;
}

DWORD OrvRegistryAddMissing(const std::string& strFromFile, const OrvRegReplaceFn& fnReplace) noexcept
{
    try {
        std::vector<SRegFileKey> aKeys;
        if (const DWORD dwError = RegistryFileKeys(strFromFile, aKeys))
            return dwError;
        return static_cast<DWORD>(InTxn(ERegTxn::Write, [&](CRegistryTxn& txn) {
            // The file's row numbers to ours: the hives are the same in both.
            std::map<RegKeyId, RegKeyId> mapKeys = {{REG_HIVE_LOCAL_MACHINE, REG_HIVE_LOCAL_MACHINE},
                                                    {REG_HIVE_CURRENT_USER, REG_HIVE_CURRENT_USER}};
            for (const SRegFileKey& key : aKeys) {
                RegKeyId idKey = key.idKey;
                if (key.idParent != 0) {
                    const auto itParent = mapKeys.find(key.idParent);
                    if (itParent == mapKeys.end())
                        return DWORD{ERROR_BADDB};
                    DWORD dwError = txn.FindSubKey(itParent->second, key.strName, idKey);
                    if (dwError == ERROR_FILE_NOT_FOUND)
                        dwError = txn.CreateSubKey(itParent->second, key.strName, key.strClass, idKey);
                    if (dwError)
                        return dwError;
                    mapKeys[key.idKey] = idKey;
                } else if (!mapKeys.contains(key.idKey)) {
                    return DWORD{ERROR_BADDB};
                }
                for (const SRegValue& value : key.aValues) {
                    SRegValue have;
                    DWORD dwError = txn.GetValue(idKey, value.strName, have);
                    const bool bMissing = dwError == ERROR_FILE_NOT_FOUND;
                    if (dwError && !bMissing)
                        return dwError;
                    const bool bDiffers = have.dwType != value.dwType || have.vbyData != value.vbyData;
                    if (bMissing || (bDiffers && fnReplace && fnReplace(have.dwType, have.vbyData)))
                        dwError = txn.SetValue(idKey, value.strName, value.dwType, value.vbyData);
                    else
                        dwError = ERROR_SUCCESS;
                    if (dwError)
                        return dwError;
                }
            }
            return DWORD{ERROR_SUCCESS};
        }));
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}
