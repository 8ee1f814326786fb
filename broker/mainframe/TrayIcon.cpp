/*
 * Keeps the broker window's notification-area icon in step with the port's state. Initialize reads
 * the icon's visibility and the utility's path from the registry and makes the first Update. Each
 * Update turns the state into a picture, a tip, a flashing decision and a visibility, and writes
 * the visibility back to the registry. The flash timer drives FlashIconProc; icon clicks reach
 * CBProc, which posts a request to open the utility or shows the context menu. SetRecognition adds
 * a progress line under the port's tip. All shell work goes through m_pShell, and every method but
 * GetTrayInfo needs Initialize first.
 */
#include "broker/mainframe/TrayIcon.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>

#include "broker/BrokerResource.h"
#include "broker/iomanager/IOManagerInt.h"
#include "broker/upload/BrokerText.h"
#include "common/BrokerSettings.h"
#include "common/HelpFormat.h"
#include "common/HelpShellExecute.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

namespace {

constexpr HRESULT HR_ALREADY_INITIALIZED = HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);   // 0x800704DF
constexpr size_t CCH_TIP = 63;   // the shell's tip field holds 64 characters with the terminator

// The states in which the context menu offers to enable communication.
bool OffersEnable(PortState eState)
{
    return eState == PortState::Disabled || eState == PortState::ErrorCantListen ||
           eState == PortState::ErrorNotSetup || eState == PortState::ErrorNotAvailable;
}

// The states in which the icon flashes.
bool Flashes(PortState eState)
{
    // In these states FlashIconProc alternates the state's picture with IDI_WAITING.
    return eState == PortState::ErrorNotAvailable || eState == PortState::Connected;
}

// What a state shows: its picture and the text of its tip (0: none, the earlier stays), and
// whether the flashing stops.
struct StateLook {
    UINT uIcon;
    UINT uText;
    bool bStopFlashing;
};

// For example, Initialized with the desired state Enabled shows IDI_WAITING with the waiting tip
// and stops any flashing. An early state with no desired state gives icon 0, which Update reads as
// keeping the current picture.
StateLook LookOf(const PortInfo& port)
{
    switch (port.eCurrentState) {
    case PortState::Uninitialized:
    case PortState::Activated:
    case PortState::Initialized:
        if (port.eDesiredState == PortDesiredState::Disabled)
            return {IDI_DISABLED, IDS_TIP_DISABLED, true};
        if (port.eDesiredState == PortDesiredState::Enabled)
            return {IDI_WAITING, IDS_TIP_WAITING, true};
        return {0, 0, true};
    case PortState::ErrorNotSetup:
        return {IDI_NO_PORT, IDS_TIP_NO_PORT, false};
    case PortState::ErrorNotAvailable:
        return {IDI_PORT_ERROR, IDS_TIP_PORT_ERROR, false};
    case PortState::Disabled:
    case PortState::DisablePending:
        return {IDI_DISABLED, IDS_TIP_DISABLED, true};
    case PortState::ErrorCantListen:
    case PortState::SelfDisabled:
        // The port type alone chooses between the two tips; the picture is the same for both.
        return {IDI_PORT_CONFLICT, port.dwPortType == 1 ? IDS_TIP_IR_DISABLED : IDS_TIP_SHARING_CONFLICT, true};
    case PortState::EnablePending:
    case PortState::Enabled:
        return {IDI_WAITING, IDS_TIP_WAITING, true};
    case PortState::Connected:
    case PortState::CancelPending:
        return {IDI_CONNECTED, IDS_TIP_CONNECTED, false};
    default:
        return {0, 0, true};
    }
}

// The text cut to what the tip holds, never inside a character.
std::string CutToTip(const std::string& strText)
{
    size_t nChars = 0;
    for (size_t i = 0; i < strText.size(); ++i) {
        // The text is counted as UTF-8: bytes of the form 10xxxxxx continue a character, so only
        // lead bytes are counted. "é" (C3 A9) counts once. The cut falls just before the 64th
        // character's first byte, leaving at most 63.
        const bool bStartsCharacter = (static_cast<unsigned char>(strText[i]) & 0xC0) != 0x80;
        if (bStartsCharacter && ++nChars > CCH_TIP)
            return strText.substr(0, i);
    }
    return strText;
}

// A program path from the registry runs as the utility only when it names its file fully: a
// relative one would run whatever lies in the broker's current folder.
bool IsAbsolutePath(const std::string& strPath)
{
    return !strPath.empty() && strPath.front() == '/';
}

} // namespace

CTrayIcon::~CTrayIcon()
{
    // A destructor cannot report, so both failures are only logged. The timer is killed only while
    // one runs, and the icon is deleted only if it was added.
    if (m_info.uFlashTimer != 0 && !KillTimer(m_hParent, IDT_ICON_FLASH_TIMER))
        LogErrorApi("CTrayIcon::~CTrayIcon - KillTimer Failed = %lu", UL(GetLastError()));
    if (m_bIconAdded && !m_pShell->Delete())
        LogErrorApi("CTrayIcon::~CTrayIcon - Shell_NotifyIcon Delete Failed");
}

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
        if (m_bInitialized) {
            LogErrorDev("CTrayIcon::Initialize - Already Initialized - Failed");
            ThrowHr(HR_ALREADY_INITIALIZED);
        }
        DWORD dwIconVisible = 0;
        char szPathToKUtil[MAX_PATH] = "";
        {
            const CRegHelpers reg("CTrayIcon::Initialize");
            ThrowIfFailed(reg.pfnGetDword(HKEY_LOCAL_MACHINE, IOB_KEY_TRAY_ICON, "IconInTray", &dwIconVisible, TRUE));
            // Only 0 and 1 are accepted; any other stored value makes Initialize fail.
            if (dwIconVisible > 1) {
                LogErrorDev("CTrayIcon::Initialize - Invalid dwIconVisible - Failed");
                ThrowHr(E_INVALIDARG);
            }
            // cbPath is the buffer's size in bytes, handed to the registry read as the room
            // available.
            DWORD cbPath = sizeof szPathToKUtil;
            ThrowIfFailed(reg.pfnGetSz(HKEY_LOCAL_MACHINE, IOB_KEY_TRAY_ICON, "PathToKUtil", szPathToKUtil, &cbPath, TRUE));
        }
        if (g_dwDebugSetup != 0)
            LogStatusDebug("CTrayIcon::Initialize - IconInTray = %lu, PathToKUtil = %s",
                           UL(dwIconVisible), szPathToKUtil);
        m_hParent = in_hParent;
        m_portInfo.strPortName = in_pPortInfo->strPortName;
        m_portInfo.eCurrentState = in_pPortInfo->eCurrentState;
        m_info = TrayInfo{};
        m_info.dwIconVisible = dwIconVisible;
        m_strPathToKUtil = szPathToKUtil;
        // Set before the first Update, whose CheckInitialized would otherwise fail. The registry's
        // value is passed as that Update's show mode.
        m_bInitialized = true;
        ThrowIfFailed(Update(*in_pPortInfo, dwIconVisible));
        if (!SetForegroundWindow(m_hParent))
            LogErrorApi("CTrayIcon::Initialize - SetForegroundWindow Failed = %lu", UL(GetLastError()));
        if (!PostMessage(m_hParent, WM_NULL, 0, 0))
            LogErrorApi("CTrayIcon::Initialize - PostMessage Failed = %lu", UL(GetLastError()));
        return S_OK;
    });
}

HRESULT CTrayIcon::Update(const PortInfo& in_portInfo, DWORD in_dwShowMode)
{
    return IOManagerRun("CTrayIcon::Update", [&] {
        if (!CheckInitialized("CTrayIcon::Update - Not Initialized - Failed"))
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        m_portInfo = in_portInfo;
        const StateLook look = LookOf(m_portInfo);
        std::string strPrefix;
        std::string strState;
        if (!BrokerLoadString(IDS_TIP_PREFIX, strPrefix) ||
            (look.uText != 0 && !BrokerLoadString(look.uText, strState))) {
            LogErrorApi("CTrayIcon::Update - LoadString Failed = %lu", UL(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // The prefix is formatted with the port's name, and the state's text follows it directly.
        const std::string strTip = HelpFormat(strPrefix, {std::string_view(m_portInfo.strPortName)}) + strState;
        // The timer stops before the new picture is set, so a flash phase cannot overwrite the
        // steady picture of a state that does not flash.
        if (look.bStopFlashing)
            KillFlashTimer();
        if (look.uIcon != 0) {
            // Remembered apart from the shown picture, because FlashIconProc switches back to it.
            m_uStateIcon = look.uIcon;
            m_info.notifyIcon.uIcon = look.uIcon;
        }
        m_strPortTip = CutToTip(strTip);
        ComposeTip();

        // There are three show modes. TRAY_SHOW_ICON adds the icon if absent and stores 1.
        // TRAY_KEEP_VISIBILITY only refreshes an icon already shown, and only when the state
        // brings a picture. Any other value removes the icon and stores 0.
        if (in_dwShowMode == TRAY_SHOW_ICON) {
            if (!m_bIconAdded) {
                if (!m_pShell->Add(m_info.notifyIcon.uIcon, m_info.notifyIcon.strTip))
                    LogErrorApi("CTrayIcon::Update - Shell_NotifyIcon Add Failed");
                m_bIconAdded = true;
                m_info.dwIconVisible = 1;
            }
            WriteIconInTray(1);
        } else if (in_dwShowMode != TRAY_KEEP_VISIBILITY) {
            if (m_bIconAdded) {
                if (!m_pShell->Delete())
                    LogErrorApi("CTrayIcon::Update - Shell_NotifyIcon Delete Failed");
                m_bIconAdded = false;
                m_info.dwIconVisible = 0;
            }
            WriteIconInTray(0);
        } else if (m_bIconAdded && look.uIcon != 0) {
            ModifyOrAddAgain();
        }

        // A timer starts only if none runs. The phase goes back to 0, so the first tick shows
        // IDI_WAITING.
        if (m_info.uFlashTimer == 0 && Flashes(m_portInfo.eCurrentState)) {
            m_info.dwFlashPhase = 0;
            // On failure uFlashTimer stays 0, so a later Update tries to start the timer again.
            if (SetTimer(m_hParent, IDT_ICON_FLASH_TIMER, TRAY_FLASH_MS, nullptr) == 0) {
                LogErrorApi("CTrayIcon::Update - SetTimer Failed = %lu", UL(GetLastError()));
                ThrowHr(ORVERR1_HR_API_FAILED);
            }
            m_info.uFlashTimer = IDT_ICON_FLASH_TIMER;
        }
        return S_OK;
    });
}

HRESULT CTrayIcon::FlashIconProc(UINT_PTR)
{
    if (!CheckInitialized("CTrayIcon::FlashIconProc - Not Initialized - Failed"))
        return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
    if (Flashes(m_portInfo.eCurrentState)) {
        // Phase 0 shows IDI_WAITING and moves to 1; phase 1 shows the state's picture and moves
        // back to 0. One full flash therefore takes two timer periods.
        m_info.notifyIcon.uIcon = m_info.dwFlashPhase == 1 ? m_uStateIcon : IDI_WAITING;
        m_info.dwFlashPhase = m_info.dwFlashPhase == 1 ? 0 : 1;
    }
    if (m_bIconAdded)
        ModifyOrAddAgain();
    return LastHrSet(S_OK);
}

HRESULT CTrayIcon::CBProc(WPARAM in_wIconId, LPARAM in_lMouseMessage)
{
    if (!CheckInitialized("CTrayIcon::CBProc - Not Initialized - Failed"))
        return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
    // Callbacks for another icon id are ignored without error.
    if (in_wIconId != TRAY_ICON_ID)
        return LastHrSet(S_OK);
    if (in_lMouseMessage == WM_LBUTTONUP) {
        // In ErrorNotSetup a left click opens the utility for a reset; in any other state it opens
        // it plainly. The request is posted, so the main window handles it after this callback
        // returns.
        const HowToOpenKutil eHow =
            m_portInfo.eCurrentState == PortState::ErrorNotSetup ? HowToOpenKutil::Reset : HowToOpenKutil::Open;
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
    return IOManagerRun("CTrayIcon::OnContextMenu", [&] {
        if (!CheckInitialized("CTrayIcon::OnContextMenu - Not Initialized - Failed"))
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        // The direction offered is also kept in m_info, which GetTrayInfo hands out, so the menu's
        // choice can be read after the menu has closed.
        const bool bEnableNext = OffersEnable(m_portInfo.eCurrentState);
        TrayMenu menu;
        if (!BrokerLoadString(IDS_MENU_OPEN_KUTIL, menu.strOpenKUtil) ||
            !BrokerLoadString(bEnableNext ? IDS_COMM_ENABLE : IDS_COMM_DISABLE, menu.strCommToggle)) {
            LogErrorApi("CTrayIcon::OnContextMenu - LoadString Failed = %lu", UL(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // The toggle is grayed only in Connected; CancelPending leaves it usable.
        menu.bCommToggleGrayed = m_portInfo.eCurrentState == PortState::Connected;
        m_info.dwEnableNext = bEnableNext ? 1 : 0;

        // The window comes to the front first, so that the menu closes when the user clicks
        // elsewhere; the empty message afterwards lets it close on the first click.
        if (!SetForegroundWindow(m_hParent))
            LogErrorApi("CTrayIcon::OnContextMenu - SetForegroundWindow Failed = %lu", UL(GetLastError()));
        if (!m_pShell->TrackPopupMenu(menu, m_hParent))
            LogErrorApi("CTrayIcon::OnContextMenu - TrackPopupMenu Failed");
        if (!PostMessage(m_hParent, WM_NULL, 0, 0))
            LogErrorApi("CTrayIcon::OnContextMenu - PostMessage Failed = %lu", UL(GetLastError()));
        return S_OK;
    });
}

HRESULT CTrayIcon::OpenKUtil(DWORD in_dwHow)
{
    if (!CheckInitialized("CTrayIcon::OpenKUtil - Not Initialized - Failed"))
        return LastHrSet(ORVERR1_HR_NOT_INITIALIZED);
    // The registered default is a blank: no utility has been installed to start.
    if (m_strPathToKUtil.find_first_not_of(' ') == std::string::npos) {
        LogWarningDev("CTrayIcon::OpenKUtil - No PathToKUtil - Failed");
        return LastHrSet(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    }
    if (!IsAbsolutePath(m_strPathToKUtil)) {
        LogErrorDev("CTrayIcon::OpenKUtil - PathToKUtil Not Absolute = %s - Failed", m_strPathToKUtil.c_str());
        return LastHrSet(HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME));
    }
    const char* pszParameters = "";
    // UserSetup and Reset each pass their switch; any other value, such as Open, starts the
    // utility without parameters.
    if (in_dwHow == static_cast<DWORD>(HowToOpenKutil::UserSetup))
        pszParameters = "/UserSetup";
    else if (in_dwHow == static_cast<DWORD>(HowToOpenKutil::Reset))
        pszParameters = "/Reset";
    const DWORD dwResult =
        HelpShellExecute(nullptr, m_hParent, "open", m_strPathToKUtil.c_str(), pszParameters, ".", SW_SHOWNORMAL);
    // Any nonzero result from HelpShellExecute counts as failure and is logged with its value.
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
    // Only the flag in m_info flips; this method makes no shell or registry call.
    m_info.dwIconVisible = m_info.dwIconVisible != 0 ? 0 : 1;
    return LastHrSet(S_OK);
}

// This method works without Initialize and returns a copy of the whole current state.
HRESULT CTrayIcon::GetTrayInfo(TrayInfo* out_pTrayInfo) const
{
    if (out_pTrayInfo == nullptr) {
        LogErrorDev("CTrayIcon::GetTrayInfo - Invalid pTrayInfo");
        return LastHrSet(E_INVALIDARG);
    }
    *out_pTrayInfo = m_info;
    return LastHrSet(S_OK);
}

HRESULT CTrayIcon::SetRecognition(const OcrPosition& in_position)
{
    return IOManagerRun("CTrayIcon::SetRecognition", [&] {
        if (!CheckInitialized("CTrayIcon::SetRecognition - Not Initialized - Failed"))
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        std::string strLine;
        // Zero pages means no recognition is running. The line then becomes empty and the tip
        // drops its second line. For example, document 2 of 5 at page 3 of 10 fills the format
        // with 2, 5, 3 and 10.
        if (in_position.dwPages != 0) {
            std::string strFormat;
            if (!BrokerLoadString(IDS_TIP_RECOGNISING, strFormat)) {
                LogErrorApi("CTrayIcon::SetRecognition - LoadString Failed = %lu", UL(GetLastError()));
                ThrowHr(ORVERR1_HR_API_FAILED);
            }
            strLine = HelpFormat(strFormat, {static_cast<int>(in_position.dwDocument),
                                             static_cast<int>(in_position.dwDocuments),
                                             static_cast<int>(in_position.dwPage), static_cast<int>(in_position.dwPages)});
        }
        // Repeated progress reports with the same line make no call to the shell.
        if (strLine == m_strRecognition)
            return S_OK;
        m_strRecognition = strLine;
        ComposeTip();
        if (m_bIconAdded)
            ModifyOrAddAgain();
        return S_OK;
    });
}

HRESULT CTrayIcon::ShowNotice(const std::string& in_strText)
{
    return IOManagerRun("CTrayIcon::ShowNotice", [&] {
        if (!CheckInitialized("CTrayIcon::ShowNotice - Not Initialized - Failed"))
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        std::string strTitle;
        if (!BrokerLoadString(IDS_BROKER_TITLE, strTitle)) {
            LogErrorApi("CTrayIcon::ShowNotice - LoadString Failed = %lu", UL(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // S_FALSE when the icon is not shown or the balloon was refused, so the caller can fall
        // back to a box.
        return m_bIconAdded && m_pShell->ShowMessage(strTitle, in_strText) ? S_OK : S_FALSE;
    });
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
    // ThrowIfFailed throws, so this runs only inside the IOManagerRun body of Update.
    ThrowIfFailed(reg.pfnSet(HKEY_LOCAL_MACHINE, IOB_KEY_TRAY_ICON, "IconInTray", reinterpret_cast<const BYTE*>(&dwIconInTray),
                             sizeof dwIconInTray, REG_DWORD, TRUE, "", TRUE));
}

// The port's line, then the recognition's while the worker works: the shell's cut applies to the
// port's line only.
void CTrayIcon::ComposeTip()
{
    m_info.notifyIcon.strTip = m_strRecognition.empty() ? m_strPortTip : m_strPortTip + '\n' + m_strRecognition;
}

// A modify the shell refuses (its notification area came back, or it lost the icon) is repaired
// by adding the icon again. Without a notification area every flash fails: that is logged once,
// until a modify succeeds again.
void CTrayIcon::ModifyOrAddAgain()
{
    if (m_pShell->Modify(m_info.notifyIcon.uIcon, m_info.notifyIcon.strTip)) {
        m_bModifyFailing = false;
        return;
    }
    if (!m_bModifyFailing)
        LogErrorApi("CTrayIcon::FlashIconProc - Shell_NotifyIcon Modify Failed - Trying To Restart Icon");
    m_bModifyFailing = true;
    m_pShell->Add(m_info.notifyIcon.uIcon, m_info.notifyIcon.strTip);
}

void CTrayIcon::KillFlashTimer()
{
    if (m_info.uFlashTimer == 0)
        return;
    // The throw leaves uFlashTimer set, so the destructor tries to kill the timer again.
    if (!KillTimer(m_hParent, IDT_ICON_FLASH_TIMER)) {
        LogErrorApi("CTrayIcon::Update - KillTimer Failed = %lu", UL(GetLastError()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    m_info.uFlashTimer = 0;
}
