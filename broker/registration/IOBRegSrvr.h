// CIOBRegSrvr: the broker's registry defaults. "/RegServer" writes every value the broker, its
// tray icon, its state machine and the programs that start or address the broker expect to find;
// "/UnregServer" removes them again. All values live in the local-machine hive: the broker's own
// settings under "...\Tessel\470\OrvIOB1" (BrokerSettings.h), the broker description for other
// programs under "...\Shared\BusServer" (BusServer1.h). Every key is created when missing.
//
// Writing stops at the first value that cannot be written, with that write's result; the values
// before it stay written. The registry helpers' library is held from Init to Release.
#pragma once

#include <orv/platform/Types.h>

#include "common/DynOrvReg1.h"

#include <string>

class CIOBRegSrvr {
public:
    CIOBRegSrvr() = default;
    ~CIOBRegSrvr();   // releases when initialised
    CIOBRegSrvr(const CIOBRegSrvr&) = delete;
    CIOBRegSrvr& operator=(const CIOBRegSrvr&) = delete;

    // Loads the registry helpers' library; 0x800704DF when already initialised.
    HRESULT Init();
    // Unloads it; 0x80070015 before Init.
    HRESULT Release();

    // Each fails with 0x80070015 before Init.
    HRESULT DoRegisterTrayIconSettings();
    HRESULT DoRegisterCommunicationSettings();
    HRESULT DoRegisterRecvDocumentsSettings();
    HRESULT DoRegisterInterProcMsgSettings();
    HRESULT DoRegisterBusServerSettings();
    // Deletes the broker's key with everything below it, and the broker description when it names
    // this program's file (without regard to case); another program registered as the broker
    // keeps its description.
    HRESULT DoUnregisterIOBSettings();

private:
    void CheckInitialized(const char* pszNotInitialized) const;
    void SetSz(const char* pszKey, const char* pszValue, const std::string& strData) const;
    void SetDword(const char* pszKey, const char* pszValue, DWORD dwData) const;
    void SetString(const char* pszKey, const char* pszValue, UINT uStringId, const char* pszLoadFailed) const;

    bool m_bInitialized = false;
    PFNHELPREGGETDWORD m_pfnHelpRegGetDword = nullptr;
    PFNHELPREGGETSZ m_pfnHelpRegGetSz = nullptr;
    PFNHELPREGSET m_pfnHelpRegSet = nullptr;
    PFNHELPREGRECURSIVEDELETE m_pfnHelpRegRecursiveDelete = nullptr;
    PFNUTILREGCLOSEKEY m_pfnUtilRegCloseKey = nullptr;
    PFNUTILREGCREATEKEYEX m_pfnUtilRegCreateKeyEx = nullptr;
    PFNUTILREGENUMKEYEX m_pfnUtilRegEnumKeyEx = nullptr;
    PFNUTILREGENUMVALUE m_pfnUtilRegEnumValue = nullptr;
    PFNUTILREGOPENKEYEX m_pfnUtilRegOpenKeyEx = nullptr;
    PFNUTILREGQUERYINFOKEY m_pfnUtilRegQueryInfoKey = nullptr;
    PFNUTILREGQUERYVALUEEX m_pfnUtilRegQueryValueEx = nullptr;
    PFNUTILREGSETVALUEEX m_pfnUtilRegSetValueEx = nullptr;
};

// What "/RegServer" does: every default, in the order tray icon, communication, received
// documents, inter-process message names, broker description; the first failure ends it.
HRESULT IOBRegServer() noexcept;
// What "/UnregServer" does.
HRESULT IOBUnregServer() noexcept;
