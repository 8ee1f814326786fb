/*
 * Writes the utility's registry defaults, or deletes its key, through registry helpers loaded from
 * a library. KUtilRegServer and KUtilUnregServer each build a CKUtilRegSrvr on the stack, call
 * Init, run one operation only if Init succeeded, and leave Uninit to the destructor. Both Do
 * methods refuse to run before Init. Registering walks DEFAULTS in order and throws at the first
 * failed call inside RunHr, so keys written before that failure remain.
 */
#include "utility/KUtilRegSrvr.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>
#include <orv/platform/StringTable.h>

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/RunHr.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilSettings.h"

#include <string>

namespace {

// What a default's text is.
enum class EDefault {
    eNone,           // the key alone
    eBlank,          // " ": the installer puts the real path
    eModifiedMsg,    // string IDS_SETTINGS_MODIFIED_MSG
    eOwnPath,        // the running program's full path
};

// A null pszValue means only the key is created, with no value under it.
struct Default {
    const char* pszKey;
    const char* pszValue;
    EDefault eDefault;
};

// In the order of writing.
constexpr Default DEFAULTS[] = {
    {KUTIL_KEY, "PathToHelp", EDefault::eBlank},
    {KUTIL_KEY_INTER_PROC_MESSAGES, "SettingsModifiedMsg", EDefault::eModifiedMsg},
    {KUTIL_KEY_CONTACTING_OV, nullptr, EDefault::eNone},
    {KUTIL_KEY_HOW_DO_I, "PathToUserGuide", EDefault::eBlank},
    {IOB_KEY_TRAY_ICON, "PathToKUtil", EDefault::eOwnPath},
};

// Builds the text of one default before its key is touched. eBlank gives a single space,
// eModifiedMsg the loaded string, eOwnPath the running program's path, and eNone an empty string.
// A failed load or lookup logs and throws ORVERR1_HR_API_FAILED.
std::string DefaultText(EDefault eDefault)
{
    char szText[MAX_PATH] = "";
    switch (eDefault) {
    case EDefault::eBlank:
        return " ";
    case EDefault::eModifiedMsg:
        // LoadString returns 0 when the string cannot be loaded; the buffer is a char array, so
        // sizeof gives its length in characters.
        if (LoadString(AfxGetResourceHandle(), IDS_SETTINGS_MODIFIED_MSG, szText, sizeof szText) == 0) {
            LogErrorApi("CKUtilRegSrvr::DoRegisterKUtilSettings - LoadString Failed = %lu", UL(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        return szText;
    case EDefault::eOwnPath:
        // A null module handle asks for the running program's own file.
        if (GetModuleFileName(nullptr, szText, sizeof szText) == 0) {
            LogErrorApi("CKUtilRegSrvr::DoRegisterKUtilSettings - GetModuleFileName Failed = %lu", UL(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        return szText;
    case EDefault::eNone:
        break;
    }
    return "";
}

// regSrvr's destructor runs Uninit after the operation returns. A failed Init returns its HRESULT
// and skips the operation.
template <class FnOperation>
HRESULT RunRegSrvr(FnOperation fnOperation) noexcept
{
    CKUtilRegSrvr regSrvr;
    const HRESULT hr = regSrvr.Init();
    return FAILED(hr) ? hr : fnOperation(regSrvr);
}

} // namespace

CKUtilRegSrvr::~CKUtilRegSrvr()
{
    Uninit();
}

HRESULT CKUtilRegSrvr::Init()
{
    // A second call neither reloads nor counts, so one DynOrvReg1Unload always matches the one
    // load.
    if (m_bInitialized)
        return LastHrSet(S_OK);
    // Only the four helpers this class calls are requested; the other slots are passed as null.
    const HRESULT hr = DynOrvReg1Load(nullptr, nullptr, nullptr, &m_procHelpRegRecursiveDelete, &m_procUtilRegCloseKey,
                                      &m_procUtilRegCreateKeyEx, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      &m_procUtilRegSetValueEx);
    if (FAILED(hr)) {
        LogErrorDev("CKUtilRegSrvr::Init()     --DynOrvReg1Load Failed");
        return LastHrSet(hr);
    }
    m_bInitialized = true;
    return LastHrSet(S_OK);
}

void CKUtilRegSrvr::Uninit()
{
    if (m_bInitialized)
        DynOrvReg1Unload();
    // Clearing the flag lets the destructor follow an explicit Uninit without unloading twice.
    m_bInitialized = false;
}

HRESULT CKUtilRegSrvr::DoRegisterKUtilSettings()
{
    return RunHr("CKUtilRegSrvr::DoRegisterKUtilSettings - Unexpected Exception - Failed", [&] {
        if (!m_bInitialized) {
            LogErrorDev("CKUtilRegSrvr::DoRegisterKUtilSettings - CKUtilRegSrvr not initialized");
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        }
        for (const Default& def : DEFAULTS) {
            const std::string strText = DefaultText(def.eDefault);   // before the key: nothing half-written
            HKEY hKey = nullptr;
            DWORD dwDisposition = 0;
            HRESULT hr = m_procUtilRegCreateKeyEx(HKEY_LOCAL_MACHINE, def.pszKey, 0, "", REG_OPTION_NON_VOLATILE,
                                                  KEY_WRITE, nullptr, &hKey, &dwDisposition, TRUE);
            if (FAILED(hr)) {
                LogErrorApi("CKUtilRegSrvr::DoRegisterKUtilSettings - m_procUtilRegCreateKeyEx Failed = %lXh", UL(hr));
                ThrowHr(hr);
            }
            // The eNone entry (KUTIL_KEY_CONTACTING_OV) is only created, left without a value.
            if (def.pszValue != nullptr) {
                hr = m_procUtilRegSetValueEx(hKey, def.pszValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(strText.c_str()),
                                             static_cast<DWORD>(strText.size() + 1), TRUE);
                if (FAILED(hr)) {
                    LogErrorApi("CKUtilRegSrvr::DoRegisterKUtilSettings - UtilRegSetValueEx Failed = %lXh", UL(hr));
                    // The key is closed before throwing; the close's own result is dropped, so the
                    // set failure is what gets reported.
                    m_procUtilRegCloseKey(hKey, TRUE);
                    ThrowHr(hr);
                }
            }
            hr = m_procUtilRegCloseKey(hKey, TRUE);
            if (FAILED(hr)) {
                LogErrorApi("CKUtilRegSrvr::DoRegisterKUtilSettings - m_procUtilRegCloseKey Failed = %lXh", UL(hr));
                ThrowHr(hr);
            }
        }
        return LastHrSet(S_OK);
    });
}

HRESULT CKUtilRegSrvr::DoUnregisterKUtilSettings()
{
    if (!m_bInitialized) {
        LogErrorDev("CKUtilRegSrvr::DoUnregisterKUtilSettings - CKUtilRegSrvr not initialized");
        return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
    }
    // One recursive delete removes KUTIL_KEY and everything below it; a failure is logged and
    // returned as the result.
    const HRESULT hr = m_procHelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, KUTIL_KEY, TRUE);
    if (FAILED(hr))
        LogErrorApi("CKUtilRegSrvr::DoUnregisterKUtilSettings - HelpRegRecursiveDelete Failed = %lXh", UL(hr));
    return LastHrSet(hr);
}

HRESULT KUtilRegServer() noexcept
{
    return RunRegSrvr([](CKUtilRegSrvr& regSrvr) { return regSrvr.DoRegisterKUtilSettings(); });
}

HRESULT KUtilUnregServer() noexcept
{
    return RunRegSrvr([](CKUtilRegSrvr& regSrvr) { return regSrvr.DoUnregisterKUtilSettings(); });
}
