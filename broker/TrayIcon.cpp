/*
 * Keeps the broker's tray-icon state: whether the icon is visible, the port's state, and the
 * utility to start. Initialize reads IconInTray and PathToKUtil from the registry, stores the
 * parent window and port info, and ends with an Update that also writes the visibility back. The
 * other operations refuse to run until Initialize has succeeded, except GetTrayInfo, and report
 * their result through LastHrSet. CBProc turns clicks on the icon into a posted WM_IOB_OPEN_KUTIL
 * or a fresh dwEnableNext, which callers read from GetTrayInfo along with dwIconVisible.
 * Initialize and Update run their bodies through IOManagerRun and throw their errors inside it.
 */
#include "broker/TrayIcon.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>

#include "broker/BrokerResource.h"
#include "broker/BrokerSettings.h"
#include "broker/IOManagerInt.h"
#include "common/HelpShellExecute.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

namespace {

constexpr HRESULT HR_ALREADY_INITIALIZED = HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);   // 0x800704DF

// The states in which the context menu offers to enable communication.
bool OffersEnable(PortState eState)
{
    // Disabled and the three error states offer enabling; any other state, such as Enabled, gives
    // dwEnableNext 0.
    return eState == PortState::Disabled || eState == PortState::ErrorCantListen ||
           eState == PortState::ErrorNotSetup || eState == PortState::ErrorNotAvailable;
}

} // namespace

HRESULT CTrayIcon::Initialize(HWND in_hParent, const PortInfo* in_pPortInfo)
{
    return IOManagerRun("CTrayIcon::Initialize", [&] {
        if (in_hParent == 0) {
            LogErrorDev("CTrayIcon::Initialize - Invalid hParent");
            ThrowHr(E_INVALIDARG);
        }
        if (in_pPortInfo == nullptr) {
            LogErrorDev("CTrayIcon::Initialize - Invalid pPortInfo");
            ThrowHr(E_INVALIDARG);
        }
        // A second Initialize fails with HR_ALREADY_INITIALIZED and changes nothing.
        if (m_bInitialized) {
            LogErrorDev("CTrayIcon::Initialize - Already Initialized - Failed");
            ThrowHr(HR_ALREADY_INITIALIZED);
        }
        DWORD dwIconVisible = 0;
        char szPathToKUtil[MAX_PATH] = "";
        {
            // The registry helper lives only in this block, so the reads are finished before any
            // member is set.
            const CRegHelpers reg("CTrayIcon::Initialize");
            ThrowIfFailed(reg.pfnGetDword(HKEY_LOCAL_MACHINE, IOB_KEY_TRAY_ICON, "IconInTray", &dwIconVisible, TRUE));
            // IconInTray must be 0 or 1; a value of 2 fails with E_INVALIDARG before the object
            // changes.
            if (dwIconVisible > 1) {
                LogErrorDev("CTrayIcon::Initialize - Invalid dwIconVisible - Failed");
                ThrowHr(E_INVALIDARG);
            }
            // The size is in bytes: the whole MAX_PATH buffer.
            DWORD cbPath = sizeof szPathToKUtil;
            ThrowIfFailed(reg.pfnGetSz(HKEY_LOCAL_MACHINE, IOB_KEY_TRAY_ICON, "PathToKUtil", szPathToKUtil, &cbPath, TRUE));
        }
        if (g_dwDebugSetup != 0)
            LogStatusDebug("CTrayIcon::Initialize - IconInTray = %lu, PathToKUtil = %s",
                           UL(dwIconVisible), szPathToKUtil);
        // Members are set only after both reads succeed, so a failed Initialize leaves the object
        // uninitialised.
        m_hParent = in_hParent;
        m_portInfo.strPortName = in_pPortInfo->strPortName;
        m_portInfo.eCurrentState = in_pPortInfo->eCurrentState;
        // Resetting m_info drops anything left in it before the visibility is set.
        m_info = TrayInfo{};
        m_info.dwIconVisible = dwIconVisible;
        m_strPathToKUtil = szPathToKUtil;
        // The flag must be set first, because Update checks it.
        m_bInitialized = true;
        // The registry's value is passed as the show mode, so Update's comparison with
        // TRAY_SHOW_ICON and TRAY_KEEP_VISIBILITY decides what is stored and written back.
        return Update(*in_pPortInfo, dwIconVisible);
    });
}

HRESULT CTrayIcon::Update(const PortInfo& in_portInfo, DWORD in_dwShowMode)
{
    return IOManagerRun("CTrayIcon::Update", [&] {
        if (!CheckInitialized("CTrayIcon::Update - Not Initialized - Failed"))
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        // The whole port record is replaced, the name included.
        m_portInfo = in_portInfo;
        // TRAY_SHOW_ICON shows the icon and writes 1, TRAY_KEEP_VISIBILITY leaves both alone, and
        // any other mode hides the icon and writes 0; m_info changes before the write, so a write
        // that throws leaves the new value in memory.
        if (in_dwShowMode == TRAY_SHOW_ICON) {
            m_info.dwIconVisible = 1;
            WriteIconInTray(1);
        } else if (in_dwShowMode != TRAY_KEEP_VISIBILITY) {
            m_info.dwIconVisible = 0;
            WriteIconInTray(0);
        }
        return S_OK;
    });
}

HRESULT CTrayIcon::FlashIconProc(UINT_PTR)
{
    if (!CheckInitialized("CTrayIcon::FlashIconProc - Not Initialized - Failed"))
        return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
    return LastHrSet(S_OK);
}

HRESULT CTrayIcon::CBProc(WPARAM in_wIconId, LPARAM in_lMouseMessage)
{
    if (!CheckInitialized("CTrayIcon::CBProc - Not Initialized - Failed"))
        return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
    // Messages for any other icon id are ignored with S_OK.
    if (in_wIconId != TRAY_ICON_ID)
        return LastHrSet(S_OK);
    if (in_lMouseMessage == WM_LBUTTONUP) {
        // In ErrorNotSetup a left click asks for Reset; in any other state, for Open.
        const HowToOpenKutil eHow =
            m_portInfo.eCurrentState == PortState::ErrorNotSetup ? HowToOpenKutil::Reset : HowToOpenKutil::Open;
        // The request is posted rather than acted on here, and a failed post is only logged, so
        // the result stays S_OK.
        if (!PostMessage(m_hParent, WM_IOB_OPEN_KUTIL, static_cast<WPARAM>(eHow), 0))
            LogErrorApi("CTrayIcon::CBProc - PostMessage Failed = %lu", UL(GetLastError()));
        return LastHrSet(S_OK);
    }
    if (in_lMouseMessage == WM_RBUTTONUP)
        return OnContextMenu();
    return LastHrSet(S_OK);
}

HRESULT CTrayIcon::OnContextMenu()
{
    if (!CheckInitialized("CTrayIcon::OnContextMenu - Not Initialized - Failed"))
        return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
    // The menu itself is not shown here; only the flag that callers read through GetTrayInfo is
    // set.
    m_info.dwEnableNext = OffersEnable(m_portInfo.eCurrentState) ? 1 : 0;
    return LastHrSet(S_OK);
}

HRESULT CTrayIcon::OpenKUtil(DWORD in_dwHow)
{
    if (!CheckInitialized("CTrayIcon::OpenKUtil - Not Initialized - Failed"))
        return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
    // The registered default is a blank: no utility has been installed to start.
    if (m_strPathToKUtil.find_first_not_of(' ') == std::string::npos) {
        LogWarningDev("CTrayIcon::OpenKUtil - No PathToKUtil - Failed");
        // The missing utility is reported as ERROR_FILE_NOT_FOUND, and nothing is started.
        return LastHrSet(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    }
    const char* pszParameters = "";
    // UserSetup gives "/UserSetup" and Reset gives "/Reset"; any other value, Open included,
    // passes no parameters.
    if (in_dwHow == static_cast<DWORD>(HowToOpenKutil::UserSetup))
        pszParameters = "/UserSetup";
    else if (in_dwHow == static_cast<DWORD>(HowToOpenKutil::Reset))
        pszParameters = "/Reset";
    const DWORD dwResult =
        HelpShellExecute(nullptr, m_hParent, "open", m_strPathToKUtil.c_str(), pszParameters, ".", SW_SHOWNORMAL);
    // Any nonzero result from HelpShellExecute counts as a failure and is reported as
    // ORVERR1_HR_API_FAILED.
    if (dwResult != 0) {
        LogErrorApi("CTrayIcon::OpenKUtil - HelpShellExecute Failed = %lu", UL(dwResult));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    return LastHrSet(S_OK);
}

HRESULT CTrayIcon::ToggleVisible()
{
    if (!CheckInitialized("CTrayIcon::ToggleVisible - Not Initialized - Failed"))
        return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
    // The flip changes only memory; unlike Update, it writes nothing to the registry.
    m_info.dwIconVisible = m_info.dwIconVisible != 0 ? 0 : 1;
    return LastHrSet(S_OK);
}

// This works without Initialize and copies whatever m_info holds.
HRESULT CTrayIcon::GetTrayInfo(TrayInfo* out_pTrayInfo) const
{
    if (out_pTrayInfo == nullptr) {
        LogErrorDev("CTrayIcon::GetTrayInfo - Invalid pTrayInfo");
        return LastHrSet(E_INVALIDARG);
    }
    *out_pTrayInfo = m_info;
    return LastHrSet(S_OK);
}

// Logs the operation's line when not initialised.
bool CTrayIcon::CheckInitialized(const char* pszNotInitialized) const
{
    if (!m_bInitialized)
        LogErrorDev("%s", pszNotInitialized);
    return m_bInitialized;
}

void CTrayIcon::WriteIconInTray(DWORD dwIconInTray)
{
    const CRegHelpers reg("CTrayIcon::Update");
    // The value is written as a four-byte REG_DWORD; a failure throws, which only Update's
    // IOManagerRun body catches.
    ThrowIfFailed(reg.pfnSet(HKEY_LOCAL_MACHINE, IOB_KEY_TRAY_ICON, "IconInTray", reinterpret_cast<const BYTE*>(&dwIconInTray),
                             sizeof dwIconInTray, REG_DWORD, TRUE, "", TRUE));
}
