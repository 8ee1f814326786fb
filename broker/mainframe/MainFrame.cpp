#include "broker/mainframe/MainFrame.h"

#include <orv/platform/FolderWatch.h>
#include <orv/platform/Folders.h>
#include <orv/platform/LastError.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Process.h>
#include <orv/platform/StringTable.h>
#include <orv/platform/Window.h>

#include "broker/BrokerResource.h"
#include "broker/registration/IOBRegSrvr.h"
#include "common/KUtilMessages.h"
#include "broker/mainframe/OcrNotice.h"
#include "broker/mainframe/TrayIcon.h"
#include "broker/upload/BrokerText.h"
#include "comserver/BusServer1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "ocr/OcrJobs.h"

#include <cstdint>
#include <new>

namespace {

// How long the installation's folder stays unchanged before the broker takes it as the installer's
// end: a package's files are unpacked and renamed into place, or copied one by one, in less.
constexpr DWORD INSTALLATION_SETTLE_MS = 2000;

// A window number from another process's message: only a value a window can have, and a live one.
bool IsWindowParam(WPARAM wParam)
{
    return wParam <= UINT32_MAX && IsWindow(static_cast<HWND>(wParam));
}

// Sets a flag for as long as it lives.
class CFlagScope {
public:
    explicit CFlagScope(bool& bFlag) : m_bFlag(bFlag) { m_bFlag = true; }
    ~CFlagScope() { m_bFlag = false; }
    CFlagScope(const CFlagScope&) = delete;
    CFlagScope& operator=(const CFlagScope&) = delete;

private:
    bool& m_bFlag;
};

} // namespace

CMainFrame::CMainFrame(IMainFrameUi& in_ui, const IOManagerTimeouts& in_timeouts)
    : m_ui(in_ui), m_timeouts(in_timeouts)
{
    m_uKUtilRegisterMsg = RegisterWindowMessage(KUTIL_REGISTER_MSG);
    m_uKUtilConfigUpdateMsg = RegisterWindowMessage(KUTIL_CONFIG_UPDATE_MSG);
    m_uIOBNoticeMsg = RegisterWindowMessage(IOB_CONFIG_NOTICE_MSG);
    m_uSecondInstanceMsg = RegisterWindowMessage(IOB_SECOND_INSTANCE_MSG);
    m_uOcrProgressMsg = RegisterWindowMessage(OCR_PROGRESS_MSG);
}

CMainFrame::~CMainFrame()
{
    m_pInstallationWatch.reset();
    m_pTrayIcon.reset();
    m_pIOManager.reset();
}

std::optional<LRESULT> CMainFrame::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept
{
    try {
        m_hWnd = hWnd;
        if (m_bClosed)
            return 0;
        switch (uMsg) {
        case WM_IOB_INIT_STACK:
            OnInitStack();
            return 0;
        case WM_IOB_OPEN_KUTIL:
            OnOpenKUtil(wParam);
            return 0;
        case WM_IOB_STATE_CHANGED:
            OnIoManagerUpdate();
            return 0;
        case WM_IOB_CANCEL_SESSION:
            OnXferCancelRequest();
            return 0;
        case WM_IOB_INSTALLATION_CHANGED:
            OnInstallationChanged();
            return 0;
        case WM_IOB_TRAY_CALLBACK:
            OnTrayCallBack(wParam, lParam);
            return 0;
        case WM_TIMER:
            if (wParam != IDT_ICON_FLASH_TIMER && wParam != IDT_CANCEL_TIMER && wParam != IDT_ENABLE_TIMER &&
                wParam != IDT_DISABLE_TIMER)
                return std::nullopt;
            OnTimer(wParam);
            return 0;
        case WM_HOTKEY:
            if (wParam != static_cast<WPARAM>(IDHOT_SHOW_BROKER))
                return std::nullopt;
            OnHotKey();
            return 0;
        case WM_POWERBROADCAST:
            OnPowerBroadcast(wParam, lParam);
            return std::nullopt;
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_COMMAND:
            return OnCommand(static_cast<WORD>(wParam & 0xFFFF));
        default:
            return OnRegisteredMessage(uMsg, wParam, lParam);
        }
    } catch (...) {
        LogErrorDev("CMainFrame::WindowProc - Unexpected Exception - Failed");
        return 0;
    }
}

std::optional<LRESULT> CMainFrame::OnRegisteredMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg < 0xC000)
        return std::nullopt;   // registered numbers start there; 0 (not registered) never matches
    if (uMsg == m_uObexEventMsg) {
        OnOBEXEvent();
        return 0;
    }
    if (uMsg == m_uUsdCommandMsg) {
        OnUSDRequest(EUsdRequest::Command, "CMainFrame::OnUSDCommandRequest", wParam, lParam);
        return 0;
    }
    if (uMsg == m_uUsdShutdownMsg) {
        OnUSDRequest(EUsdRequest::Shutdown, "CMainFrame::OnUSDShutdownRequest", wParam, lParam);
        return 0;
    }
    if (uMsg == m_uUsdStartupMsg) {
        OnUSDRequest(EUsdRequest::Startup, "CMainFrame::OnUSDStartupRequest", wParam, lParam);
        return 0;
    }
    if (uMsg == m_uKUtilRegisterMsg)
        return OnKUtilRegisterRequest(wParam, lParam);
    if (uMsg == m_uKUtilConfigUpdateMsg)
        return OnKUtilConfigUpdateRequest(wParam, lParam);
    if (uMsg == m_uSecondInstanceMsg)
        return OnSecondInstance(wParam);
    if (uMsg == m_uOcrProgressMsg) {
        OnTextRecognition(wParam, lParam);
        return 0;
    }
    return std::nullopt;
}

std::optional<LRESULT> CMainFrame::OnCommand(WORD wId)
{
    switch (wId) {
    case ID_OPEN_KUTIL:
        OnMenu_OpenKUtil();
        return 0;
    case ID_IOCHECKER:
        OnMenu_Iochecker();
        return 0;
    case ID_HIDE_WINDOW:
        m_ui.ShowMainWindow(false);
        return 0;
    case ID_ICON_TOGGLE_VISIBLE:
        OnMenu_IconToggleVisible();
        return 0;
    case ID_COMM_TOGGLE_ACTIVE:
        OnMenu_CommToggleActive();
        return 0;
    case ID_APP_EXIT:
        OnClose();
        return 0;
    default:
        return std::nullopt;
    }
}

// Runs a handler whose failures end the broker.
template <class F>
void CMainFrame::RunFatalOnFailure(const char* pszHandler, F&& fnBody)
{
    HRESULT hrFatal = S_OK;
    try {
        fnBody();
    } catch (const CHrError& e) {
        hrFatal = e.hr;
    } catch (...) {
        LogErrorDev("%s - Unexpected Exception - Failed", pszHandler);
        hrFatal = E_UNEXPECTED;
    }
    if (FAILED(hrFatal))
        IOBFail(hrFatal);
}

// Runs a request of the configuration utility: 1 when it was carried out, 0 when it was refused;
// only an unexpected failure ends the broker.
template <class F>
LRESULT CMainFrame::RunKUtilRequest(const char* pszHandler, F&& fnBody)
{
    try {
        fnBody();
        return 1;
    } catch (const CHrError&) {
        return 0;
    } catch (...) {
        LogErrorDev("%s - Unexpected Exception - Failed", pszHandler);
    }
    IOBFail(E_UNEXPECTED);
    return 0;
}

void CMainFrame::OnInitStack()
{
    // Only the start-up posts it; a second one would replace a running state machine.
    if (m_pIOManager) {
        LogWarningDev("CMainFrame::OnInitStack - Already Initialized - Ignored");
        return;
    }
    RunFatalOnFailure("CMainFrame::OnInitStack", [&] {
        char szObexEventMsg[MAX_PATH] = "";
        if (LoadString(AfxGetResourceHandle(), IDS_OBEX_EVENT_MSG, szObexEventMsg, sizeof szObexEventMsg) == 0) {
            LogErrorApi("CMainFrame::OnInitStack - LoadString Failed = %lu", UL(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        const UINT uObexEventMsg = RegisterWindowMessage(szObexEventMsg);
        if (uObexEventMsg == 0) {
            LogErrorApi("CMainFrame::OnInitStack - RegisterWindowMessage Failed = %lu", UL(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        m_uObexEventMsg = uObexEventMsg;
        ThrowIfFailed(BusServer1GetStaticValues());
        const BusServer1Static& description = BusServer1GetStatic();
        m_uUsdCommandMsg = description.uCommandMessage;
        m_uUsdShutdownMsg = description.uShutdownMessage;
        m_uUsdStartupMsg = description.uStartupMessage;

        m_pIOManager.reset(new (std::nothrow) CIOManager(m_ui, m_timeouts));
        if (!m_pIOManager) {
            LogErrorDev("CMainFrame::OnInitStack - new CIOManager Failed");
            ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
        }
        HowToOpenKutil eHow = HowToOpenKutil::Nothing;
        ThrowIfFailed(m_pIOManager->Initialize(m_hWnd, m_uObexEventMsg, &eHow));
        const PortInfo portInfo = CurrentPortInfo();

        std::unique_ptr<ITrayShell> pTrayShell = m_ui.CreateTrayShell(m_hWnd);
        if (pTrayShell)
            m_pTrayIcon.reset(new (std::nothrow) CTrayIcon(std::move(pTrayShell)));
        if (!m_pTrayIcon) {
            LogErrorDev("CMainFrame::OnInitStack - new CTrayIcon Failed");
            ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
        }
        ThrowIfFailed(m_pTrayIcon->Initialize(m_hWnd, &portInfo));
        WatchInstallation();
        if (IsKUtilRegistered())
            TellRegisteredKUtil();   // a utility that went meanwhile ends nothing
        if (eHow != HowToOpenKutil::Nothing)
            OpenKUtil(eHow);
    });
}

void CMainFrame::OnOpenKUtil(WPARAM wParam)
{
    if (HasTrayIcon("CMainFrame::OnOpenKUtil"))
        OpenKUtil(static_cast<HowToOpenKutil>(wParam));   // a value it does not know opens it plainly
}

void CMainFrame::OnIoManagerUpdate()
{
    if (!HasIOManager("CMainFrame::OnIoManagerUpdate"))
        return;
    RunFatalOnFailure("CMainFrame::OnIoManagerUpdate", [&] {
        HowToOpenKutil eHow = HowToOpenKutil::Nothing;
        ThrowIfFailed(m_pIOManager->UpdateState(&eHow));
        const PortInfo portInfo = CurrentPortInfo();
        // Text recognition waits while the appliance's session is received.
        OcrHoldWorker(portInfo.eCurrentState == PortState::Connected);
        if (!m_pInstallationWatch && m_eInstallation == EInstallation::Unchanged && OrvProgramFileRemoved())
            OnInstallationChanged();
        if (portInfo.eCurrentState == PortState::ShutDown)
            return;
        if (HasTrayIcon("CMainFrame::OnIoManagerUpdate"))
            ThrowIfFailed(m_pTrayIcon->Update(portInfo, TRAY_KEEP_VISIBILITY));
        if (IsKUtilRegistered()) {
            // A running utility is only informed.
            if (!NotifyKUtil(PORT_STATUS, static_cast<LPARAM>(portInfo.eCurrentState)))
                LogErrorApi("CMainFrame::OnIoManagerUpdate - PostMessage Failed");
            return;
        }
        if (m_bClosePending)
            return;   // the broker is closing: the user is asked nothing about the port
        if (eHow == HowToOpenKutil::CommInitError) {
            // One dialog at a time: the next change's step runs while it is up.
            if (m_bCommInitErrShown)
                return;
            const CFlagScope shown(m_bCommInitErrShown);
            eHow = m_ui.ShowCommInitErr(portInfo.eCurrentState) == IDCANCEL ? HowToOpenKutil::Open
                                                                             : HowToOpenKutil::Nothing;
        }
        if (eHow != HowToOpenKutil::Nothing)
            OpenKUtil(eHow);
    });
    if (m_bClosePending && !m_bClosed)
        ContinueClose();
    else
        CloseForInstallationWhenIdle();
}

void CMainFrame::ShowNotice(const std::string& strNotice)
{
    if (!m_pTrayIcon || m_pTrayIcon->ShowNotice(strNotice) != S_OK)
        m_ui.ShowNotice(m_hWnd, strNotice);
}

// The modules that sessions load come from the program's folder: a broker whose installation was
// replaced would load the new version's into the old one, and one whose installation was removed
// could not load them at all.
void CMainFrame::WatchInstallation()
{
    std::string strFolder;
    DWORD dwError = OrvProgramFolder(strFolder);
    if (dwError == ERROR_SUCCESS)
        dwError = COrvFolderWatch::Start(strFolder, m_hWnd, WM_IOB_INSTALLATION_CHANGED, INSTALLATION_SETTLE_MS,
                                         m_pInstallationWatch);
    if (dwError != ERROR_SUCCESS)
        LogWarningApi("CMainFrame::WatchInstallation - Not Watched = %lu", UL(dwError));
}

// A close already under way (the user's) ends the broker as the user asked.
void CMainFrame::OnInstallationChanged()
{
    if (m_bClosed || m_bClosePending || m_eInstallation != EInstallation::Unchanged)
        return;
    m_eInstallation = OrvProgramStillInstalled() ? EInstallation::Replaced : EInstallation::Removed;
    if (m_eInstallation == EInstallation::Replaced)
        LogStatusDev("CMainFrame::OnInstallationChanged - The Installation Was Replaced");
    else
        LogErrorDev("CMainFrame::OnInstallationChanged - The Installation Was Removed");
    CloseForInstallationWhenIdle();
}

// The session being received ends first; the port's change out of it brings the broker back here.
void CMainFrame::CloseForInstallationWhenIdle()
{
    if (m_eInstallation == EInstallation::Unchanged || m_bClosePending || m_bClosed || !m_pIOManager)
        return;
    PortInfo portInfo;
    if (SUCCEEDED(m_pIOManager->GetPortInfo(&portInfo)) && (portInfo.eCurrentState == PortState::Connected ||
                                                            portInfo.eCurrentState == PortState::CancelPending))
        return;
    LogStatusDev("CMainFrame::CloseForInstallationWhenIdle - Closing");
    m_bClosingForInstallation = true;
    OnClose();
}

void CMainFrame::OnXferCancelRequest()
{
    if (!HasIOManager("CMainFrame::OnXferCancelRequest"))
        return;
    m_pIOManager->CancelXferInProgress(0);   // a cancel too late for the transfer is only logged
}

void CMainFrame::OnTrayCallBack(WPARAM wParam, LPARAM lParam)
{
    if (!HasTrayIcon("CMainFrame::OnTrayCallBack"))
        return;
    m_pTrayIcon->CBProc(wParam, lParam);   // its failures are its own log lines
}

void CMainFrame::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == IDT_ICON_FLASH_TIMER) {
        if (HasTrayIcon("CMainFrame::OnTimer"))
            m_pTrayIcon->FlashIconProc(nIDEvent);
        return;
    }
    if (!HasIOManager("CMainFrame::OnTimer"))
        return;
    HRESULT hrFatal = S_OK;
    try {
        const PortState eState = CurrentPortInfo().eCurrentState;
        if (nIDEvent == IDT_CANCEL_TIMER && eState == PortState::CancelPending)
            LogStatusDev("CMainFrame::OnTimer - Forcing Cancel After Timeout");
        else if (nIDEvent == IDT_ENABLE_TIMER && eState == PortState::EnablePending)
            LogErrorDev("CMainFrame::OnTimer - Aborting On Enable Timeout");
        else if (nIDEvent == IDT_DISABLE_TIMER && eState == PortState::DisablePending)
            LogErrorDev("CMainFrame::OnTimer - Aborting On Disable Timeout");
        // The state machine stops its timer and acts only while the timer's state lasts.
        hrFatal = m_pIOManager->OnTimer(nIDEvent);
    } catch (...) {
        LogErrorDev("CMainFrame::OnTimer - Unexpected Exception - Failed");
        hrFatal = E_UNEXPECTED;
    }
    if (FAILED(hrFatal))
        IOBFail(hrFatal);
}

void CMainFrame::OnHotKey()
{
    m_ui.ShowMainWindow(true);
}

// Waking from sleep: the infrared port is set up anew, as its stack may have been reset meanwhile.
// Nothing here ends the broker.
void CMainFrame::OnPowerBroadcast(WPARAM wParam, LPARAM lParam)
{
    if (wParam != PBT_APMRESUMECRITICAL && wParam != PBT_APMRESUMESUSPEND && wParam != PBT_APMRESUMESTANDBY)
        return;
    LogStatusDev("CMainFrame::DefWindowProc - WM_POWERBROADCAST wParam = %u, lParam = %lu",
                 static_cast<unsigned>(wParam), static_cast<unsigned long>(lParam));
    if (!m_pIOManager)
        return;
    try {
        if (CurrentPortInfo().dwPortType != 1)
            return;
        LogStatusDev("CMainFrame::DefWindowProc - IR Enabled, Resetting Port");
        HowToOpenKutil eHow = HowToOpenKutil::Nothing;
        m_pIOManager->SetNewPort(&eHow);
    } catch (...) {
        LogErrorDev("CMainFrame::DefWindowProc - Unexpected Exception - Failed");
    }
}

void CMainFrame::OnClose()
{
    if (m_bClosed)
        return;
    bool bCloseNow = true;
    if (!m_bIOBFailed && m_pIOManager && m_pIOManager->IsInitialized() && m_pTrayIcon &&
        m_pTrayIcon->IsInitialized()) {
        try {
            switch (CurrentPortInfo().eCurrentState) {
            case PortState::Connected:
                ThrowIfFailed(m_pIOManager->CancelXferInProgress(1));
                bCloseNow = false;
                break;
            case PortState::ShutDown:
            case PortState::Uninitialized:
                break;
            case PortState::CancelPending:
                // The state machine takes no shut-down now: the close waits for the cancel's end,
                // so that the session is ended before the port goes.
                bCloseNow = false;
                break;
            default:
                if (!IsShutDownRequested()) {
                    HowToOpenKutil eHow = HowToOpenKutil::Nothing;
                    ThrowIfFailed(m_pIOManager->SetDesiredState(PortDesiredState::Uninitialized, &eHow));
                }
                bCloseNow = false;
                break;
            }
        } catch (const CHrError&) {
            bCloseNow = true;
        } catch (...) {
            LogErrorDev("CMainFrame::OnClose - Unexpected Exception - Failed");
            bCloseNow = true;
        }
    }
    m_bClosePending = !bCloseNow;
    if (bCloseNow)
        CloseNow();
}

// A close that waits goes on once the port has left the cancel; a shut-down already asked for
// ends in the state machine's own WM_CLOSE.
void CMainFrame::ContinueClose()
{
    try {
        if (CurrentPortInfo().eCurrentState == PortState::CancelPending || IsShutDownRequested())
            return;
    } catch (const CHrError&) {
        // OnClose finds the failure again and closes at once.
    }
    OnClose();
}

void CMainFrame::CloseNow()
{
    m_bClosed = true;
    m_bClosePending = false;
    if (IsKUtilRegistered() && !NotifyKUtil(IOB_CLOSING, 0))
        LogErrorApi("CMainFrame::OnClose - PostMessage Failed");
    m_pInstallationWatch.reset();
    if (m_bIOBFailed) {
        m_ui.EndMainWindow(1);
        return;
    }
    // A close the user asked for before ends the broker as the user asked.
    const EInstallation eInstallation = m_bClosingForInstallation ? m_eInstallation : EInstallation::Unchanged;
    if (std::string strNotice; eInstallation == EInstallation::Removed &&
                               BrokerLoadString(IDS_INSTALLATION_GONE, strNotice))
        m_ui.ShowLastNotice(m_hWnd, strNotice);
    m_ui.EndMainWindow(eInstallation == EInstallation::Replaced ? IOB_EXIT_RESTART : 0);
}

void CMainFrame::OnOBEXEvent()
{
    if (!HasIOManager("CMainFrame::OnOBEXEvent"))
        return;
    // No event ends the broker: a failed server is set up anew by the state machine.
    RunFatalOnFailure("CMainFrame::OnOBEXEvent", [&] { m_pIOManager->ProcessOBEXEvent(); });
}

void CMainFrame::OnUSDRequest(EUsdRequest eRequest, const char* pszHandler, WPARAM wParam, LPARAM lParam)
{
    if (!HasIOManager(pszHandler))
        return;
    // A request refused (an index out of range, an entry unknown) answers S_FALSE and is no failure.
    RunFatalOnFailure(pszHandler, [&] { ThrowIfFailed(m_pIOManager->ProcessUSDRequest(eRequest, wParam, lParam)); });
}

// From the worker, another process: pages done of the pages of its document, 0 and 0 once it
// ended, or OCR_TELL_USER and why a document stayed without text. Nothing here ends the broker.
void CMainFrame::OnTextRecognition(WPARAM wParam, LPARAM lParam)
{
    if (wParam == OCR_TELL_USER) {
        const std::string strNotice = OcrNoticeText(static_cast<EOcrOutcome>(lParam));
        if (strNotice.empty()) {
            LogErrorDev("CMainFrame::OnTextRecognition - Invalid Outcome = %ld - Ignored", static_cast<long>(lParam));
            return;
        }
        ShowNotice(strNotice);
        return;
    }
    if (lParam < 0 || static_cast<unsigned long long>(lParam) > UINT32_MAX || wParam > static_cast<WPARAM>(lParam)) {
        LogErrorDev("CMainFrame::OnTextRecognition - Invalid Progress %lu Of %ld - Ignored",
                    static_cast<unsigned long>(wParam), static_cast<long>(lParam));
        return;
    }
    if (HasTrayIcon("CMainFrame::OnTextRecognition"))
        m_pTrayIcon->SetRecognition(static_cast<DWORD>(wParam), static_cast<DWORD>(lParam));   // logs its failures
}

LRESULT CMainFrame::OnKUtilRegisterRequest(WPARAM wParam, LPARAM lParam)
{
    return RunKUtilRequest("CMainFrame::OnKUtilRegisterRequest", [&] {
        if (lParam == KUTIL_UNREGISTER) {
            // Only the registered utility takes itself off: another program's request would
            // silence it.
            if (wParam != m_hKUtilWnd) {
                LogErrorDev("CMainFrame::OnKUtilRegisterRequest - Not The Registered Window - Failed");
                ThrowHr(E_INVALIDARG);
            }
            m_hKUtilWnd = 0;
            return;
        }
        if (lParam != KUTIL_REGISTER) {
            LogErrorDev("CMainFrame::OnKUtilRegisterRequest - Invalid lParam = %lu - Failed",
                        static_cast<unsigned long>(lParam));
            ThrowHr(E_INVALIDARG);
        }
        if (wParam == 0) {
            LogErrorDev("CMainFrame::OnKUtilRegisterRequest - Invalid wParam = %i- Failed", static_cast<int>(wParam));
            ThrowHr(E_INVALIDARG);
        }
        if (!IsWindowParam(wParam)) {
            LogErrorDev("CMainFrame::OnKUtilRegisterRequest - Invalid Window Hhandle - Failed");
            ThrowHr(E_INVALIDARG);
        }
        m_hKUtilWnd = static_cast<HWND>(wParam);
        // A utility finds the window as soon as it exists, before the start-up's second half: it
        // is told once the start-up is done.
        if (!m_pIOManager || !m_pTrayIcon) {
            LogStatusDev("CMainFrame::OnKUtilRegisterRequest - Registered Before Start-Up");
            return;
        }
        if (!TellRegisteredKUtil())
            ThrowHr(ORVERR1_HR_API_FAILED);
    });
}

// The two notices that answer a registration: the port's state, then the tray icon's visibility.
// False, logged, when they could not be posted.
bool CMainFrame::TellRegisteredKUtil()
{
    const PortInfo portInfo = CurrentPortInfo();
    TrayInfo trayInfo;
    ThrowIfFailed(m_pTrayIcon->GetTrayInfo(&trayInfo));
    if (!NotifyKUtil(PORT_STATUS, static_cast<LPARAM>(portInfo.eCurrentState)) ||
        !NotifyKUtil(TRAY_STATUS, trayInfo.dwIconVisible > 0 ? TRAY_SHOW : TRAY_HIDE)) {
        LogErrorApi("CMainFrame::OnKUtilRegisterRequest - PostMessage Failed");
        return false;
    }
    return true;
}

LRESULT CMainFrame::OnKUtilConfigUpdateRequest(WPARAM wParam, LPARAM lParam)
{
    return RunKUtilRequest("CMainFrame::OnKUtilConfigUpdateRequest", [&] {
        const bool bFirstValue = lParam == 1;
        if (wParam == TRAY_STATUS) {
            if (lParam != TRAY_SHOW && lParam != TRAY_HIDE) {
                LogErrorDev("CMainFrame::OnKUtilConfigUpdateRequest - Invalid TRAY_STATUS = %lu - Failed",
                            static_cast<unsigned long>(lParam));
                ThrowHr(E_INVALIDARG);
            }
            if (!HasIOManager("CMainFrame::OnKUtilConfigUpdateRequest") ||
                !HasTrayIcon("CMainFrame::OnKUtilConfigUpdateRequest"))
                ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
            ThrowIfFailed(m_pTrayIcon->Update(CurrentPortInfo(), bFirstValue ? TRAY_SHOW_ICON : TRAY_HIDE_ICON));
            if (IsKUtilRegistered() && !NotifyKUtil(TRAY_STATUS, lParam)) {
                LogErrorApi("CMainFrame::OnKUtilConfigUpdateRequest - PostMessage Failed");
                ThrowHr(ORVERR1_HR_API_FAILED);
            }
            return;
        }
        if (wParam == PORT_STATUS) {
            if (lParam != PORT_ENABLE && lParam != PORT_DISABLE) {
                LogErrorDev("CMainFrame::OnKUtilConfigUpdateRequest - Invalid PORT_STATUS = %lu - Failed",
                            static_cast<unsigned long>(lParam));
                ThrowHr(E_INVALIDARG);
            }
            if (!HasIOManager("CMainFrame::OnKUtilConfigUpdateRequest"))
                ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
            // The state machine's own change notices tell the utility where the port went.
            HowToOpenKutil eHow = HowToOpenKutil::Nothing;
            ThrowIfFailed(m_pIOManager->SetDesiredState(
                bFirstValue ? PortDesiredState::Enabled : PortDesiredState::Disabled, &eHow));
            return;
        }
        if (wParam == PORT_CONFIG) {
            if (lParam != PORT_NEW_PORT && lParam != PORT_NEW_RATE) {
                LogErrorDev("CMainFrame::OnKUtilConfigUpdateRequest - Invalid PORT_CONFIG = %lu - Failed",
                            static_cast<unsigned long>(lParam));
                ThrowHr(E_INVALIDARG);
            }
            if (!HasIOManager("CMainFrame::OnKUtilConfigUpdateRequest"))
                ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
            HowToOpenKutil eHow = HowToOpenKutil::Nothing;
            ThrowIfFailed(bFirstValue ? m_pIOManager->SetNewPort(&eHow) : m_pIOManager->UpdateCommRate());
            return;
        }
        LogErrorDev("CMainFrame::OnKUtilConfigUpdateRequest - Invalid wParam = %i", static_cast<int>(wParam));
        ThrowHr(E_INVALIDARG);
    });
}

LRESULT CMainFrame::OnSecondInstance(WPARAM wParam)
{
    LogStatusDev("CMainFrame::OnSecondInstance - Command = %lu", static_cast<unsigned long>(wParam));
    switch (static_cast<EIobCommand>(wParam)) {
    case EIobCommand::BusServer:
        return S_OK;   // runs already
    case EIobCommand::RegServer:
        return IOBRegServer();
    case EIobCommand::UnregServer:
        return IOBUnregServer();
    default:
        return E_INVALIDARG;
    }
}

void CMainFrame::OnMenu_OpenKUtil()
{
    if (HasTrayIcon("CMainFrame::OnMenu_OpenKUtil"))
        OpenKUtil(HowToOpenKutil::Open);
}

void CMainFrame::OnMenu_Iochecker()
{
    if (IsWindow(m_hIOCheckDlg))
        return;   // one dialog at a time; the open one stays where it is
    HWND hDlg = 0;
    const HRESULT hr = m_ui.OpenIOCheckDlg(&hDlg);
    if (FAILED(hr)) {
        LogErrorDev("CMainFrame::OnMenu_Iochecker - New CIOCheckDlg Failed");
        IOBFail(ORVERR1_HR_OUT_OF_MEMORY);
        return;
    }
    m_hIOCheckDlg = hDlg;
}

void CMainFrame::OnMenu_CommToggleActive()
{
    if (!HasIOManager("CMainFrame::OnMenu_CommToggleActive") || !HasTrayIcon("CMainFrame::OnMenu_CommToggleActive"))
        return;
    RunFatalOnFailure("CMainFrame::OnMenu_CommToggleActive", [&] {
        TrayInfo trayInfo;
        ThrowIfFailed(m_pTrayIcon->GetTrayInfo(&trayInfo));
        HowToOpenKutil eHow = HowToOpenKutil::Nothing;
        const HRESULT hr = m_pIOManager->SetDesiredState(
            trayInfo.dwEnableNext == 1 ? PortDesiredState::Enabled : PortDesiredState::Disabled, &eHow);
        // A request the port cannot take now (a cancel runs) is refused and logged; the command can
        // also come from another process.
        if (hr == ORVERR1_HR_INVALID_STATE)
            return;
        ThrowIfFailed(hr);
        if (eHow != HowToOpenKutil::Nothing)
            OpenKUtil(eHow);
    });
}

void CMainFrame::OnMenu_IconToggleVisible()
{
    if (!HasIOManager("CMainFrame::OnMenu_IconToggleVisible") ||
        !HasTrayIcon("CMainFrame::OnMenu_IconToggleVisible"))
        return;
    RunFatalOnFailure("CMainFrame::OnMenu_IconToggleVisible", [&] {
        ThrowIfFailed(m_pTrayIcon->ToggleVisible());
        TrayInfo trayInfo;
        ThrowIfFailed(m_pTrayIcon->GetTrayInfo(&trayInfo));
        ThrowIfFailed(m_pTrayIcon->Update(CurrentPortInfo(), trayInfo.dwIconVisible));
        if (IsKUtilRegistered() && !NotifyKUtil(TRAY_STATUS, trayInfo.dwIconVisible != 0 ? TRAY_SHOW : TRAY_HIDE))
            LogErrorApi("CMainFrame::OnMenu_IconToggleVisible - PostMessage Failed");
    });
}

void CMainFrame::IOBFail(HRESULT hr)
{
    LogErrorDev("CMainFrame::IOBFail - hresult = %lXh", UL(hr));
    // A second failure while the dialog of the first is up only closes.
    if (!m_bIOBFailed) {
        m_bIOBFailed = true;
        m_ui.ShowUnrecoverableError(m_hWnd, hr);
    }
    OnClose();
}

bool CMainFrame::HasIOManager(const char* pszHandler) const
{
    if (!m_pIOManager)
        LogErrorDev("%s - Invalid m_pIOManager - Aborting", pszHandler);
    return static_cast<bool>(m_pIOManager);
}

bool CMainFrame::HasTrayIcon(const char* pszHandler) const
{
    if (!m_pTrayIcon)
        LogErrorDev("%s - Invalid m_pTrayIcon - Aborting", pszHandler);
    return static_cast<bool>(m_pTrayIcon);
}

PortInfo CMainFrame::CurrentPortInfo() const
{
    PortInfo portInfo;
    ThrowIfFailed(m_pIOManager->GetPortInfo(&portInfo));
    return portInfo;
}

// A utility that cannot be started is shown by the launcher and logged; the broker goes on.
void CMainFrame::OpenKUtil(HowToOpenKutil eHow)
{
    const HRESULT hr = m_pTrayIcon->OpenKUtil(static_cast<DWORD>(eHow));
    if (FAILED(hr))
        LogWarningDev("CMainFrame::OpenKUtil - CTrayIcon::OpenKUtil Failed = %lXh", UL(hr));
}

bool CMainFrame::IsKUtilRegistered() const
{
    return m_hKUtilWnd != 0 && IsWindow(m_hKUtilWnd);
}

bool CMainFrame::NotifyKUtil(WPARAM wCode, LPARAM lValue) const
{
    return PostMessage(m_hKUtilWnd, m_uIOBNoticeMsg, wCode, lValue) != FALSE;
}

bool CMainFrame::IsShutDownRequested() const
{
    if (CurrentPortInfo().eDesiredState == PortDesiredState::Uninitialized)
        return true;
    // A shut-down queued behind a transition waits for its end; a transition that ended in an
    // error state never takes it up, so there it is asked for again.
    return m_pIOManager->NextDesiredState() == PortDesiredState::Uninitialized && !m_pIOManager->IsErrorState();
}
