/*
 * Reads a DWORD or a string value, writes a value, and deletes a key with everything below it,
 * each through the UtilReg wrappers on a key held in a CRegKey for the call's length. Both reads
 * ask first for the value's type and size only, and fetch the data only when the type is the one
 * expected, so a value of another type is never copied into the caller's memory. HelpRegGetSz runs
 * inside RunHr: its argument and type failures leave by ThrowHr, while failed opens and reads are
 * returned from the lambda. The other three record their result with LastHrSet on each return.
 */
#include "common/HelpReg.h"

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RegKey.h"
#include "common/RunHr.h"

#include <cstring>
#include <vector>

namespace {

// The longest subkey name the recursive delete walks, terminator included.
constexpr DWORD CCH_SUBKEY_NAME = 256;

// Texts for the log lines: a root's name, and "" for a missing name.
const char* RootName(HKEY hKey)
{
    // A null root gives an empty text, so the %s of a log line never receives a null pointer.
    return hKey != nullptr ? UtilRegDiagKey(hKey) : "";
}

const char* Text(const char* psz)
{
    return psz != nullptr ? psz : "";
}

// Going through the 32-bit DWORD first keeps a negative HRESULT from widening into an unsigned
// long with its high bits set, so %lX prints only the code's own eight digits.
unsigned long AsLogged(HRESULT hr)
{
    return static_cast<unsigned long>(static_cast<DWORD>(hr));
}

// The value's type and size, without its data.
HRESULT QueryTypeAndSize(HKEY hKey, const char* pszValueName, DWORD& out_dwType, DWORD& out_cbData, BOOL bLog)
{
    // A null data pointer asks only for the type and the size in bytes; nothing is copied.
    return UtilRegQueryValueEx(hKey, pszValueName, nullptr, &out_dwType, nullptr, &out_cbData, bLog);
}

} // namespace

HRESULT HelpRegGetDword(HKEY in_hKey, const char* in_pszSubKey, const char* in_pszValueName, DWORD* out_pdwValue,
                        BOOL in_bLog) noexcept
{
    // Checked before the key is opened, so a bad call touches no registry state.
    if (out_pdwValue == nullptr) {
        LogErrorDev("HelpReg --HelpRegGetDword - Invalid out_pdwValue");
        return LastHrSet(E_INVALIDARG);
    }
    CRegKey key;
    HRESULT hr = UtilRegOpenKeyEx(in_hKey, in_pszSubKey, 0, KEY_READ, key.Receive(), in_bLog);
    if (FAILED(hr)) {
        if (in_bLog == TRUE)
            LogErrorApi("HelpReg --HelpRegGetDword - UtilRegOpenKeyEx %s\\%s Failed = %lXh", RootName(in_hKey),
                        Text(in_pszSubKey), AsLogged(hr));
        return LastHrSet(hr);
    }
    // The type first, so that a value of another type is told as such whatever its size.
    DWORD dwType = REG_NONE;
    DWORD cbValue = 0;
    DWORD dwValue = 0;
    // A missing value fails here and goes straight to the failure branch below; the type check
    // further down is reached only when this query succeeded with a type other than REG_DWORD.
    hr = QueryTypeAndSize(key.Get(), in_pszValueName, dwType, cbValue, in_bLog);
    // A DWORD of another size than its own is no DWORD: a part of it, or a part padded, would
    // pass for a value.
    if (SUCCEEDED(hr) && dwType == REG_DWORD && cbValue != sizeof dwValue) {
        *out_pdwValue = 0;
        // For example, a REG_DWORD stored with 8 bytes gives cbValue 8, so the caller gets 0 and
        // ORVERR1_HR_FAILED instead of the first or last four of those bytes.
        LogErrorDev("HelpReg --HelpRegGetDword - Query %s\\%s\\%s Returned Unexpected Size = %lu",
                    RootName(in_hKey), Text(in_pszSubKey), Text(in_pszValueName), static_cast<unsigned long>(cbValue));
        return LastHrSet(ORVERR1_HR_FAILED);
    }
    if (SUCCEEDED(hr) && dwType == REG_DWORD) {
        // The second query reads cbValue as the buffer's capacity, so it is set back to the 4
        // bytes of dwValue rather than left as whatever the first query wrote.
        cbValue = sizeof dwValue;
        // This query rewrites dwType too: a value whose type changed between the two queries is
        // still caught by the type check below.
        hr = UtilRegQueryValueEx(key.Get(), in_pszValueName, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue),
                                 &cbValue, in_bLog);
    }
    if (FAILED(hr)) {
        if (in_bLog == TRUE)
            LogErrorApi("HelpReg --HelpRegGetDword - UtilRegQueryValueEx %s\\%s\\%s Failed = %lXh",
                        RootName(in_hKey), Text(in_pszSubKey), Text(in_pszValueName), AsLogged(hr));
        return LastHrSet(hr);
    }
    if (dwType != REG_DWORD) {
        *out_pdwValue = 0;
        LogErrorDev("HelpReg --HelpRegGetDword - Query %s\\%s\\%s Returned Unexpected Type = %lu", RootName(in_hKey),
                    Text(in_pszSubKey), Text(in_pszValueName), static_cast<unsigned long>(dwType));
        return LastHrSet(ORVERR1_HR_FAILED);
    }
    *out_pdwValue = dwValue;
    return LastHrSet(S_OK);
}

HRESULT HelpRegGetSz(HKEY in_hKey, const char* in_pszSubKey, const char* in_pszValueName, char* out_pszValue,
                     DWORD* inout_pcbValue, BOOL in_bLog) noexcept
{
    return RunHr("HelpReg --HelpRegGetSz - Unexpected Exception - Failed", [&] {
        if (out_pszValue == nullptr) {
            LogErrorDev("HelpReg --HelpRegGetSz - Invalid out_pszValue");
            ThrowHr(E_INVALIDARG);
        }
        // A zero size leaves no room even for the terminator, so it is refused before the key is
        // opened.
        if (inout_pcbValue == nullptr || *inout_pcbValue == 0) {
            LogErrorDev("HelpReg --HelpRegGetSz - Invalid inout_pcbValue");
            ThrowHr(E_INVALIDARG);
        }
        CRegKey key;
        HRESULT hr = UtilRegOpenKeyEx(in_hKey, in_pszSubKey, 0, KEY_READ, key.Receive(), in_bLog);
        if (FAILED(hr)) {
            if (in_bLog == TRUE)
                LogErrorApi("HelpReg --HelpRegGetSz - UtilRegOpenKeyEx %s\\%s Failed = %lXh", RootName(in_hKey),
                            Text(in_pszSubKey), AsLogged(hr));
            return hr;   // a missing key is an answer, not an exception
        }
        // Read whole into a buffer of its own: the caller's keeps its preset until the text is
        // known to fit with a terminator, which the stored bytes may lack.
        DWORD dwType = REG_NONE;
        DWORD cbStored = 0;
        std::vector<BYTE> vbyValue;
        hr = QueryTypeAndSize(key.Get(), in_pszValueName, dwType, cbStored, in_bLog);
        if (SUCCEEDED(hr) && dwType == REG_SZ) {
            // The vector gets the size the first query reported; the query then writes the data
            // into it.
            vbyValue.resize(cbStored);
            hr = UtilRegQueryValueEx(key.Get(), in_pszValueName, nullptr, &dwType, vbyValue.data(), &cbStored,
                                     in_bLog);
            // The query writes back the byte count it actually stored, so the vector is cut to
            // that count. For example, "abc" stored with its terminator gives 4.
            vbyValue.resize(cbStored);
        }
        // For example, "abc" stored without a terminator (3 bytes) becomes 4 bytes, and a value of
        // 0 bytes becomes an empty text of 1 byte.
        if (SUCCEEDED(hr) && dwType == REG_SZ && (vbyValue.empty() || vbyValue.back() != '\0'))
            vbyValue.push_back('\0');
        // The size compared includes the terminator. For example, a buffer of 4 bytes and a text
        // of 5 bytes with terminator fails here before anything is copied, so the caller's buffer
        // and size keep their preset.
        if (SUCCEEDED(hr) && dwType == REG_SZ && vbyValue.size() > *inout_pcbValue)
            hr = ORVERR1_HR_API_FAILED;   // as a short buffer
        if (FAILED(hr)) {
            if (in_bLog == TRUE)
                LogErrorApi("HelpReg --HelpRegGetSz - UtilRegQueryValueEx %s\\%s\\%s Failed = %lXh",
                            RootName(in_hKey), Text(in_pszSubKey), Text(in_pszValueName), AsLogged(hr));
            return hr;
        }
        if (dwType != REG_SZ) {
            // For another type the vector was never filled; only the caller's first byte is
            // cleared.
            out_pszValue[0] = '\0';
            LogErrorDev("HelpReg --HelpRegGetSz - Query %s\\%s\\%s Returned Unexpected Type = %lu",
                        RootName(in_hKey), Text(in_pszSubKey), Text(in_pszValueName),
                        static_cast<unsigned long>(dwType));
            ThrowHr(ORVERR1_HR_FAILED);
        }
        // The copy includes the terminator, and the size handed back counts it: 4 for "abc".
        std::memcpy(out_pszValue, vbyValue.data(), vbyValue.size());
        *inout_pcbValue = static_cast<DWORD>(vbyValue.size());
        return LastHrSet(S_OK);
    });
}

HRESULT HelpRegSet(HKEY in_hKey, const char* in_pszSubKey, const char* in_pszValueName, const BYTE* in_pbyData,
                   DWORD in_cbData, DWORD in_dwType, BOOL in_bCreate, const char* in_pszClass, BOOL in_bLog) noexcept
{
    const bool bCreate = in_bCreate == TRUE;
    CRegKey key;
    // When the key may be created, a failed open is expected and is not logged; the create that
    // follows logs with the caller's flag.
    HRESULT hr = UtilRegOpenKeyEx(in_hKey, in_pszSubKey, 0, KEY_WRITE, key.Receive(), bCreate ? FALSE : in_bLog);
    if (FAILED(hr) && bCreate) {
        DWORD dwDisposition = 0;
        // The create runs only when the open failed and in_bCreate is exactly TRUE; any other
        // value returns the open's failure.
        hr = UtilRegCreateKeyEx(in_hKey, in_pszSubKey, 0, in_pszClass, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                key.Receive(), &dwDisposition, in_bLog);
    }
    if (FAILED(hr)) {
        if (in_bLog == TRUE)
            LogErrorApi("HelpReg --HelpRegSet - UtilRegOpenKeyEx %s\\%s Failed = %lXh", RootName(in_hKey),
                        Text(in_pszSubKey), AsLogged(hr));
        return LastHrSet(hr);
    }
    // The data, size and type go to the registry as given; this function checks none of them.
    hr = UtilRegSetValueEx(key.Get(), in_pszValueName, 0, in_dwType, in_pbyData, in_cbData, in_bLog);
    if (FAILED(hr)) {
        if (in_bLog == TRUE)
            LogErrorApi("HelpReg --UtilRegSetValueEx - UtilRegOpenKeyEx %s\\%s\\%s Failed = %lXh",
                        RootName(in_hKey), Text(in_pszSubKey), Text(in_pszValueName), AsLogged(hr));
        return LastHrSet(hr);
    }
    return LastHrSet(S_OK);
}

HRESULT HelpRegRecursiveDelete(HKEY in_hKey, const char* in_pszSubKey, BOOL in_bLog) noexcept
{
    if (in_pszSubKey == nullptr || *in_pszSubKey == '\0') {
        LogErrorDev("HelpReg --HelpRegRecursiveDelete - Invalid in_pszSubKey");
        return LastHrSet(E_INVALIDARG);
    }
    CRegKey key;
    HRESULT hr = UtilRegOpenKeyEx(in_hKey, in_pszSubKey, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE,
                                  key.Receive(), in_bLog);
    if (FAILED(hr)) {
        if (in_bLog == TRUE)
            LogErrorApi("HelpReg --HelpRegRecursiveDelete - UtilRegOpenKeyEx %s\\%s Failed = %lXh",
                        RootName(in_hKey), Text(in_pszSubKey), AsLogged(hr));
        return LastHrSet(hr);
    }
    // Each deleted subkey moves the next one to index 0.
    for (;;) {
        // The name buffer and its length are set afresh on each round, because the enumeration
        // writes the found name's length into cchName.
        char szName[CCH_SUBKEY_NAME];
        DWORD cchName = CCH_SUBKEY_NAME;
        FILETIME ftLastWrite{};
        // Any failure other than no more items ends the walk and is returned; subkeys already
        // deleted stay deleted, since nothing is undone.
        hr = UtilRegEnumKeyEx(key.Get(), 0, szName, &cchName, nullptr, nullptr, nullptr, &ftLastWrite, in_bLog);
        if (hr == UTILREG_HR_NO_MORE_ITEMS)
            break;
        if (FAILED(hr))
            return LastHrSet(hr);
        // Recursion goes as deep as the keys are nested, one open key per level, and each child is
        // opened relative to this key's handle.
        hr = HelpRegRecursiveDelete(key.Get(), szName, in_bLog);
        if (FAILED(hr)) {
            if (in_bLog == TRUE)
                LogErrorApi("HelpReg --HelpRegRecursiveDelete - HelpRegRecursiveDelete %s\\%s Failed = %lXh",
                            RootName(key.Get()), szName, AsLogged(hr));
            return LastHrSet(hr);
        }
    }
    // The key's own handle is released before the key is deleted through its parent in_hKey.
    key.Close();
    // Called directly rather than through a UtilReg wrapper, so its LONG result is logged whatever
    // in_bLog says and is reported as ORVERR1_HR_API_FAILED.
    const LONG lResult = RegDeleteKey(in_hKey, in_pszSubKey);
    if (lResult != ERROR_SUCCESS) {
        LogErrorApi("HelpReg --HelpRegRecursiveDelete - RegDeleteKey Failed = %li", static_cast<long>(lResult));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    return LastHrSet(S_OK);
}
