#include "actions/RegHelpers.h"

#include "common/LastHr.h"
#include "common/LogClient.h"

#include <vector>

CRegHelpers::CRegHelpers(const char* pszFunction, HRESULT hrFailure)
    : m_pszFunction(pszFunction), m_hrFailure(hrFailure)
{
    if (FAILED(DynOrvReg1Load(&m_pfnGetDword, &m_pfnGetSz, &m_pfnSet, &m_pfnRecursiveDelete, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr))) {
        LogErrorDev("VpiCustom--%s - DynOrvReg1Load Failed", pszFunction);
        ThrowHr(hrFailure);
    }
}

CRegHelpers::~CRegHelpers()
{
    DynOrvReg1Unload();
}

std::string CRegHelpers::GetSz(const char* pszKey, const char* pszValue) const
{
    char szValue[MAX_PATH];
    DWORD cbValue = sizeof szValue;
    Check(m_pfnGetSz(HKEY_LOCAL_MACHINE, pszKey, pszValue, szValue, &cbValue, TRUE));
    return szValue;
}

DWORD CRegHelpers::GetDword(const char* pszKey, const char* pszValue) const
{
    DWORD dwValue = 0;
    Check(m_pfnGetDword(HKEY_LOCAL_MACHINE, pszKey, pszValue, &dwValue, TRUE));
    return dwValue;
}

void CRegHelpers::SetSz(const char* pszKey, const char* pszValue, const std::string& strData) const
{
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

// The helpers log the registry's failure; this line names the operation that needed it.
void CRegHelpers::Check(HRESULT hr) const
{
    if (FAILED(hr)) {
        LogErrorDev("VpiCustom--%s - Registry Access Failed = %lXh", m_pszFunction,
                    static_cast<unsigned long>(static_cast<DWORD>(hr)));
        ThrowHr(m_hrFailure);
    }
}
