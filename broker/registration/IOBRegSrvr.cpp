/*
 * Writes and removes the broker's registry defaults through registry helpers that are loaded at
 * run time. Init loads the helpers into the member function pointers and sets m_bInitialized.
 * Every other public method first calls CheckInitialized, so the order is Init, then any writes or
 * the removal, then Release; the destructor calls Release when Init succeeded. Each public method
 * runs its work in an IOManagerRun lambda that reports failure by throwing through ThrowHr or
 * ThrowIfFailed, so one failed value ends that method. IOBRegServer and IOBUnregServer each build
 * a local instance and run their steps in order.
 */
#include "broker/registration/IOBRegSrvr.h"

#include <orv/platform/Registry.h>
#include <orv/platform/StringTable.h>

#include "broker/BrokerResource.h"
#include "common/BrokerSettings.h"
#include "broker/iomanager/IOManagerInt.h"
#include "comserver/BusServer1.h"
#include "common/HelpGetName.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <strings.h>

namespace {

constexpr HRESULT HR_ALREADY_INITIALIZED = HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);   // 0x800704DF
constexpr const char* BLANK = " ";   // the default of a text the user has not chosen yet

// The program's own path, at most MAX_PATH characters.
std::string ProgramPath()
{
    char szPath[MAX_PATH] = "";
    // dwSize starts as the buffer's byte count and is passed by address, so the helper knows how
    // much it may write; a failed lookup throws instead of returning an empty path.
    DWORD dwSize = sizeof szPath;
    ThrowIfFailed(HelpGetNameModuleFileName(nullptr, szPath, &dwSize, nullptr));
    return szPath;
}

// The folder (without the separator) and the file name of a path; false without a separator.
bool SplitPath(const std::string& strPath, std::string& out_strFolder, std::string& out_strFile)
{
    // The last '/' splits the path: "/opt/bin/OrvIOB1" gives "/opt/bin" and "OrvIOB1", "/x" gives
    // an empty folder, and a trailing '/' gives an empty file name.
    const size_t iSeparator = strPath.rfind('/');
    if (iSeparator == std::string::npos)
        return false;
    out_strFolder = strPath.substr(0, iSeparator);
    out_strFile = strPath.substr(iSeparator + 1);
    return true;
}

} // namespace

// Release's result is ignored here; a failed Init leaves m_bInitialized false, so nothing is
// unloaded for it.
CIOBRegSrvr::~CIOBRegSrvr()
{
    if (m_bInitialized)
        Release();
}

HRESULT CIOBRegSrvr::Init()
{
    return IOManagerRun("CIOBRegSrvr::Init", [&] {
        // A second Init is refused instead of loading the helpers again over the ones already
        // held.
        if (m_bInitialized) {
            LogErrorDev("CIOBRegSrvr::Init - Already Initialized - Failed");
            ThrowHr(HR_ALREADY_INITIALIZED);
        }
        // One call fills all twelve helper pointers; m_bInitialized is set only after it succeeds,
        // so a failed load leaves the object uninitialised and the destructor does not unload.
        ThrowIfFailed(DynOrvReg1Load(&m_pfnHelpRegGetDword, &m_pfnHelpRegGetSz, &m_pfnHelpRegSet,
                                     &m_pfnHelpRegRecursiveDelete, &m_pfnUtilRegCloseKey, &m_pfnUtilRegCreateKeyEx,
                                     &m_pfnUtilRegEnumKeyEx, &m_pfnUtilRegEnumValue, &m_pfnUtilRegOpenKeyEx,
                                     &m_pfnUtilRegQueryInfoKey, &m_pfnUtilRegQueryValueEx,
                                     &m_pfnUtilRegSetValueEx));
        m_bInitialized = true;
        return S_OK;
    });
}

HRESULT CIOBRegSrvr::Release()
{
    return IOManagerRun("CIOBRegSrvr::Release", [&] {
        CheckInitialized("CIOBRegSrvr::Release - Not Initialized - Failed");
        // m_bInitialized is cleared after the unload, so a later Init may load the helpers again.
        DynOrvReg1Unload();
        m_bInitialized = false;
        return S_OK;
    });
}

HRESULT CIOBRegSrvr::DoRegisterTrayIconSettings()
{
    return IOManagerRun("CIOBRegSrvr::DoRegisterTrayIconSettings", [&] {
        CheckInitialized("CIOBRegSrvr::DoRegisterTrayIconSettings - Not Initialized - Failed");
        SetDword(IOB_KEY_TRAY_ICON, "IconInTray", 1);
        SetSz(IOB_KEY_TRAY_ICON, "PathToKUtil", BLANK);
        return S_OK;
    });
}

HRESULT CIOBRegSrvr::DoRegisterCommunicationSettings()
{
    return IOManagerRun("CIOBRegSrvr::DoRegisterCommunicationSettings", [&] {
        CheckInitialized("CIOBRegSrvr::DoRegisterCommunicationSettings - Not Initialized - Failed");
        SetSz(IOB_KEY_COMMUNICATION, "SelPortName", BLANK);
        SetDword(IOB_KEY_COMMUNICATION, "SelPortType", 0);
        SetDword(IOB_KEY_COMMUNICATION, "SelPortId", 1);
        SetSz(IOB_KEY_COMMUNICATION, "SelPortSTIMoniker", BLANK);
        SetDword(IOB_KEY_COMMUNICATION, "SelPortEnabled", 1);
        SetDword(IOB_KEY_COMMUNICATION, "DevicelessTestMode", 0);
        SetDword(IOB_KEY_COMMUNICATION, "ComPortMaxBaudRate", 115200);
        SetDword(IOB_KEY_COMMUNICATION, "InitIOMRetryInterval", 5000);
        SetSz(IOB_KEY_COMMUNICATION, "PathToUserGuide", BLANK);
        SetSz(IOB_KEY_COMMUNICATION, "IoTroubleShooterIndex", BLANK);
        return S_OK;
    });
}

HRESULT CIOBRegSrvr::DoRegisterRecvDocumentsSettings()
{
    return IOManagerRun("CIOBRegSrvr::DoRegisterRecvDocumentsSettings", [&] {
        CheckInitialized("CIOBRegSrvr::DoRegisterRecvDocumentsSettings - Not Initialized - Failed");
        // The plug-in path is written only when the program path has a separator; without one this
        // step still succeeds and skips the value, whereas DoRegisterBusServerSettings fails on
        // the same case.
        SetSz(IOB_KEY_RECEIVED_DOCUMENTS, IOB_VALUE_SEL_ACTION_PLUGIN, BLANK);
        std::string strFolder;
        std::string strFile;
        if (SplitPath(ProgramPath(), strFolder, strFile))
            SetSz(IOB_KEY_RECEIVED_DOCUMENTS, IOB_VALUE_PATH_TO_PLUGINS, strFolder);
        SetDword(IOB_KEY_RECEIVED_DOCUMENTS, "NumRecvDocs", 0);
        return S_OK;
    });
}

HRESULT CIOBRegSrvr::DoRegisterInterProcMsgSettings()
{
    return IOManagerRun("CIOBRegSrvr::DoRegisterInterProcMsgSettings", [&] {
        CheckInitialized("CIOBRegSrvr::DoRegisterInterProcMsgSettings - Not Initialized - Failed");
        const char* const pszLoadFailed = "CIOBRegSrvr::DoRegisterInterProcMsgSettings - LoadString Failed";
        // SetString loads each text from the program's string table; a text that cannot be loaded
        // logs pszLoadFailed and ends the step with ORVERR1_HR_API_FAILED, and the texts written
        // before it stay.
        SetString(IOB_KEY_INTER_PROC_MESSAGES, "RegisterUtilMsg", IDS_REGISTER_UTIL_MSG, pszLoadFailed);
        SetString(IOB_KEY_INTER_PROC_MESSAGES, "ConfigUpdateMsg", IDS_CONFIG_UPDATE_MSG, pszLoadFailed);
        SetString(IOB_KEY_INTER_PROC_MESSAGES, "StatusUpdateMsg", IDS_STATUS_UPDATE_MSG, pszLoadFailed);
        return S_OK;
    });
}

HRESULT CIOBRegSrvr::DoRegisterBusServerSettings()
{
    return IOManagerRun("CIOBRegSrvr::DoRegisterBusServerSettings", [&] {
        CheckInitialized("CIOBRegSrvr::DoRegisterBusServerSettings - Not Initialized - Failed");
        const char* const pszLoadFailed = "CIOBRegSrvr::DoRegisterBusServerSettings - LoadString Failed";
        SetString(BUSSERVER1_KEY, "WindowName", IDS_BROKER_TITLE, pszLoadFailed);
        SetSz(BUSSERVER1_KEY, "ClassName", IOB_WINDOW_CLASS);
        std::string strFolder;
        std::string strFile;
        // Here a path without a separator is an error, since PathName and FileName both come from
        // it; WindowName and ClassName are already written when it throws.
        if (!SplitPath(ProgramPath(), strFolder, strFile)) {
            LogErrorDev("CIOBRegSrvr::DoRegisterBusServerSettings  - Get Exe Path Failed");
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // Example: "/opt/bin/OrvIOB1" stores PathName "/opt/bin" without the trailing separator
        // and FileName "OrvIOB1".
        SetSz(BUSSERVER1_KEY, "PathName", strFolder);
        SetSz(BUSSERVER1_KEY, "FileName", strFile);
        SetString(BUSSERVER1_KEY, "CommandLine", IDS_BUSSERVER_COMMAND, pszLoadFailed);
        SetDword(BUSSERVER1_KEY, "ShowWindow", 1);
        SetString(BUSSERVER1_KEY, "StartupMessage", IDS_USD_STARTUP_MSG, pszLoadFailed);
        SetString(BUSSERVER1_KEY, "CommandMessage", IDS_USD_COMMAND_MSG, pszLoadFailed);
        SetString(BUSSERVER1_KEY, "ShutdownMessage", IDS_USD_SHUTDOWN_MSG, pszLoadFailed);
        return S_OK;
    });
}

HRESULT CIOBRegSrvr::DoUnregisterIOBSettings()
{
    return IOManagerRun("CIOBRegSrvr::DoUnregisterIOBSettings", [&] {
        CheckInitialized("CIOBRegSrvr::DoUnregisterIOBSettings - Not Initialized - Failed");
        m_pfnHelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, IOB_KEY_BROKER, TRUE);   // nothing left to delete is fine
        char szFileName[MAX_PATH] = "";
        DWORD cbFileName = sizeof szFileName;
        // FileName is read back before the description is touched; when it cannot be read the
        // method ends with S_OK and leaves BUSSERVER1_KEY as it is.
        if (FAILED(m_pfnHelpRegGetSz(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, "FileName", szFileName, &cbFileName, FALSE)))
            return S_OK;
        // The file name is logged only while g_dwDebugSetup is nonzero.
        if (g_dwDebugSetup != 0)
            LogStatusDebug("CIOBRegSrvr::DoUnregisterIOBSettings - szFileName = %s", szFileName);
        std::string strFolder;
        std::string strFile;
        // Another program registered as the broker keeps its description.
        if (!SplitPath(ProgramPath(), strFolder, strFile) || strcasecmp(strFile.c_str(), szFileName) != 0)
            return S_OK;
        // Only this deletion's result is passed back as the method's result.
        return m_pfnHelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, BUSSERVER1_KEY, TRUE);
    });
}

// This is the shared check of every public method except Init. It logs the caller's own message
// and throws ORVERR1_HR_NOT_INITIALIZED, so the method fails before it touches the registry.
void CIOBRegSrvr::CheckInitialized(const char* pszNotInitialized) const
{
    if (!m_bInitialized) {
        LogErrorDev("%s", pszNotInitialized);
        ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
    }
}

void CIOBRegSrvr::SetSz(const char* pszKey, const char* pszValue, const std::string& strData) const
{
    // The byte count includes the terminating null, so "IR" is written as 3 bytes; every value
    // goes under HKEY_LOCAL_MACHINE, and a failed write throws the helper's HRESULT.
    ThrowIfFailed(m_pfnHelpRegSet(HKEY_LOCAL_MACHINE, pszKey, pszValue, reinterpret_cast<const BYTE*>(strData.c_str()),
                                  static_cast<DWORD>(strData.size() + 1), REG_SZ, TRUE, "", TRUE));
}

void CIOBRegSrvr::SetDword(const char* pszKey, const char* pszValue, DWORD dwData) const
{
    // The value's own bytes, sizeof dwData of them, are written with type REG_DWORD.
    ThrowIfFailed(m_pfnHelpRegSet(HKEY_LOCAL_MACHINE, pszKey, pszValue, reinterpret_cast<const BYTE*>(&dwData),
                                  sizeof dwData, REG_DWORD, TRUE, "", TRUE));
}

// A text of the program's string table.
void CIOBRegSrvr::SetString(const char* pszKey, const char* pszValue, UINT uStringId, const char* pszLoadFailed) const
{
    char szText[MAX_PATH] = "";
    // LoadString gets the buffer's MAX_PATH size. A return of 0, meaning nothing was copied,
    // counts as failure, so a string that is missing or empty ends the step.
    if (LoadString(AfxGetResourceHandle(), uStringId, szText, sizeof szText) == 0) {
        LogErrorApi("%s", pszLoadFailed);
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    SetSz(pszKey, pszValue, szText);
}

HRESULT IOBRegServer() noexcept
{
    // The destructor releases the helpers on every return path, including after a failed step.
    CIOBRegSrvr regSrvr;
    HRESULT hr = regSrvr.Init();
    for (HRESULT (CIOBRegSrvr::*pfnWrite)() : {&CIOBRegSrvr::DoRegisterTrayIconSettings,
                                              &CIOBRegSrvr::DoRegisterCommunicationSettings,
                                              &CIOBRegSrvr::DoRegisterRecvDocumentsSettings,
                                              &CIOBRegSrvr::DoRegisterInterProcMsgSettings,
                                              &CIOBRegSrvr::DoRegisterBusServerSettings}) {
        // hr is tested before each write, so a failed Init stops the loop before the first write
        // and a failed write stops it before the next. Example: if Init and the tray step return
        // S_OK and the communication step fails with X, the received-documents step never runs and
        // X is returned.
        if (FAILED(hr))
            break;
        hr = (regSrvr.*pfnWrite)();
    }
    return hr;
}

HRESULT IOBUnregServer() noexcept
{
    CIOBRegSrvr regSrvr;
    HRESULT hr = regSrvr.Init();
    // Removal runs only after Init succeeds; otherwise Init's result is returned unchanged.
    if (SUCCEEDED(hr))
        hr = regSrvr.DoUnregisterIOBSettings();
    return hr;
}
