// The registry as the action plug-ins use it: the registry helpers' library (OrvReg1) loaded for
// one operation (a settings read, a registration) and released when the holder goes, on every
// path. Required values fail the operation with the code it was made with, naming the operation
// in the log; optional and probing reads stay quiet and leave the caller's default.
#pragma once

#include <orv/platform/Registry.h>

#include "common/DynOrvReg1.h"

#include <string>

class CRegHelpers {
public:
    // Loads the helpers; a failure is logged under pszFunction and raised as hrFailure (CHrError).
    CRegHelpers(const char* pszFunction, HRESULT hrFailure);
    ~CRegHelpers();
    CRegHelpers(const CRegHelpers&) = delete;
    CRegHelpers& operator=(const CRegHelpers&) = delete;

    // Values of the local-machine hive that must be there. A text is read whole, however long, so
    // that the caller's checks judge it (and can tell the user why it cannot be used).
    std::string GetSz(const char* pszKey, const char* pszValue) const;
    DWORD GetDword(const char* pszKey, const char* pszValue) const;
    void SetSz(const char* pszKey, const char* pszValue, const std::string& strData) const;
    void SetDword(const char* pszKey, const char* pszValue, DWORD dwData) const;
    void DeleteTree(const char* pszKey) const;

    // Quiet reads of either hive: false, with the out value unchanged, when the value cannot be
    // read (missing, of another type, a text longer than cbMax bytes with its terminator).
    bool TryGetSz(HKEY hRoot, const std::string& strKey, const char* pszValue, std::string& out_strValue,
                  DWORD cbMax = MAX_PATH) const;
    bool TryGetDword(HKEY hRoot, const std::string& strKey, const char* pszValue, DWORD& out_dwValue) const;

private:
    void Check(HRESULT hr) const;
    // The bytes a text value needs with its terminator, at least MAX_PATH.
    DWORD TextSize(const char* pszKey, const char* pszValue) const;

    const char* const m_pszFunction;
    const HRESULT m_hrFailure;
    PFNHELPREGGETDWORD m_pfnGetDword = nullptr;
    PFNHELPREGGETSZ m_pfnGetSz = nullptr;
    PFNHELPREGSET m_pfnSet = nullptr;
    PFNHELPREGRECURSIVEDELETE m_pfnRecursiveDelete = nullptr;
    PFNUTILREGCLOSEKEY m_pfnCloseKey = nullptr;
    PFNUTILREGOPENKEYEX m_pfnOpenKey = nullptr;
    PFNUTILREGQUERYVALUEEX m_pfnQueryValue = nullptr;
};
