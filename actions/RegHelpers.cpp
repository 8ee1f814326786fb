/*
 * Wraps the registry helpers, loaded by DynOrvReg1Load, for one operation. The constructor fetches
 * the function pointers and the destructor unloads them, so every call must fall between the two.
 * Required reads and writes of HKEY_LOCAL_MACHINE pass through Check, which turns a failed HRESULT
 * into a log line naming the operation and a throw of its failure code. The Try reads return false
 * instead. GetSz calls TextSize only after its first, path-sized read fails.
 */
#include "actions/RegHelpers.h"

#include "common/LastHr.h"
#include "common/LogClient.h"

#include <vector>

CRegHelpers::CRegHelpers(const char* pszFunction, HRESULT hrFailure)
    : m_pszFunction(pszFunction), m_hrFailure(hrFailure)
{
    if (FAILED(DynOrvReg1Load(&m_pfnGetDword, &m_pfnGetSz, &m_pfnSet, &m_pfnRecursiveDelete, &m_pfnCloseKey, nullptr,
                              nullptr, nullptr, &m_pfnOpenKey, nullptr, &m_pfnQueryValue, nullptr))) {
        LogErrorDev("VpiCustom--%s - DynOrvReg1Load Failed", pszFunction);
        // A constructor that throws runs no destructor, so no unload follows a failed load.
        ThrowHr(hrFailure);
    }
}

CRegHelpers::~CRegHelpers()
{
    DynOrvReg1Unload();
}

std::string CRegHelpers::GetSz(const char* pszKey, const char* pszValue) const
{
    // Most texts fit a path; a longer one is read again whole, and a failure logged then.
    std::vector<char> achValue(MAX_PATH);
    DWORD cbValue = MAX_PATH;
    if (FAILED(m_pfnGetSz(HKEY_LOCAL_MACHINE, pszKey, pszValue, achValue.data(), &cbValue, FALSE))) {
        // For example, a 300-byte stored text gets a 301-byte buffer. A value that is missing or
        // not REG_SZ gets MAX_PATH again, and the second read's failure goes to Check.
        cbValue = TextSize(pszKey, pszValue);
        achValue.resize(cbValue);
        Check(m_pfnGetSz(HKEY_LOCAL_MACHINE, pszKey, pszValue, achValue.data(), &cbValue, TRUE));
    }
    // Building from data() stops at the first NUL, so any bytes after it are dropped.
    return achValue.data();
}

DWORD CRegHelpers::GetDword(const char* pszKey, const char* pszValue) const
{
    DWORD dwValue = 0;
    Check(m_pfnGetDword(HKEY_LOCAL_MACHINE, pszKey, pszValue, &dwValue, TRUE));
    return dwValue;
}

void CRegHelpers::SetSz(const char* pszKey, const char* pszValue, const std::string& strData) const
{
    // The length counts the terminator: "OV Capture " (11 characters) is written as 12 bytes.
    Check(m_pfnSet(HKEY_LOCAL_MACHINE, pszKey, pszValue, reinterpret_cast<const BYTE*>(strData.c_str()),
                   static_cast<DWORD>(strData.size() + 1), REG_SZ, TRUE, "", TRUE));
}

void CRegHelpers::SetDword(const char* pszKey, const char* pszValue, DWORD dwData) const
{
    Check(m_pfnSet(HKEY_LOCAL_MACHINE, pszKey, pszValue, reinterpret_cast<const BYTE*>(&dwData), sizeof dwData,
                   REG_DWORD, TRUE, "", TRUE));
}

void CRegHelpers::DeleteTree(const char* pszKey) const
{
    Check(m_pfnRecursiveDelete(HKEY_LOCAL_MACHINE, pszKey, TRUE));
}

bool CRegHelpers::TryGetSz(HKEY hRoot, const std::string& strKey, const char* pszValue, std::string& out_strValue,
                           DWORD cbMax) const
{
    std::vector<char> achValue(cbMax);
    DWORD cbValue = cbMax;
    if (FAILED(m_pfnGetSz(hRoot, strKey.c_str(), pszValue, achValue.data(), &cbValue, FALSE)))
        return false;
    // out_strValue is assigned only after a successful read, so a failure leaves the caller's
    // default.
    out_strValue = achValue.data();
    return true;
}

bool CRegHelpers::TryGetDword(HKEY hRoot, const std::string& strKey, const char* pszValue, DWORD& out_dwValue) const
{
    DWORD dwValue = 0;
    if (FAILED(m_pfnGetDword(hRoot, strKey.c_str(), pszValue, &dwValue, FALSE)))
        return false;
    out_dwValue = dwValue;
    return true;
}

// What cannot be looked at here is left to the read, which logs why.
DWORD CRegHelpers::TextSize(const char* pszKey, const char* pszValue) const
{
    HKEY hKey = nullptr;
    if (FAILED(m_pfnOpenKey(HKEY_LOCAL_MACHINE, pszKey, 0, KEY_READ, &hKey, FALSE)))
        return MAX_PATH;
    DWORD dwType = REG_NONE;
    DWORD cbStored = 0;
    const HRESULT hr = m_pfnQueryValue(hKey, pszValue, nullptr, &dwType, nullptr, &cbStored, FALSE);
    // The key is closed before the result is judged, so no return path leaves it open.
    m_pfnCloseKey(hKey, FALSE);
    // One more for a terminator the stored bytes may lack.
    return SUCCEEDED(hr) && dwType == REG_SZ && cbStored >= MAX_PATH ? cbStored + 1 : MAX_PATH;
}

// The helpers log the registry's failure; this line names the operation that needed it.
void CRegHelpers::Check(HRESULT hr) const
{
    if (FAILED(hr)) {
        LogErrorDev("VpiCustom--%s - Registry Access Failed = %lXh", m_pszFunction,
                    static_cast<unsigned long>(static_cast<DWORD>(hr)));
        // The caller sees m_hrFailure, not hr; the registry's own code appears only in the log
        // line.
        ThrowHr(m_hrFailure);
    }
}
