/*
 * Runs the selected port through a state machine and creates, enables, disables and releases the
 * transport server that listens on it. Three fields carry the state: m_eCurrentPortState is where
 * the port is, m_ePortDesiredState is the goal of the running transition (None when idle), and
 * m_eNextDesiredState holds one queued request. Each step that moves the port posts
 * WM_IOB_STATE_CHANGED to the parent window, and each UpdateState call runs one step through
 * RunUpdateState. The pending states wait for the server's events under a timer. Initialize must
 * succeed first; the other public entry points fail with ORVERR1_HR_NOT_INITIALIZED until it has.
 */
#include "broker/iomanager/IOManager.h"

#include <orv/platform/LastError.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>

#include "broker/BrokerResource.h"
#include "common/BrokerSettings.h"
#include "broker/iomanager/IOManagerInt.h"
#include "broker/upload/ObxUpldSess.h"
#include "broker/obexclient/OrvObx1.h"
#include "comserver/BusServer1.h"
#include "common/HelpCo.h"
#include "common/HelpWc1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <string_view>
#include <utility>

namespace {

// Returned by a second Initialize.
constexpr HRESULT HR_ALREADY_INITIALIZED = HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);   // 0x800704DF
// What the transport answers an enable when another program holds the port.
constexpr HRESULT HR_PORT_IN_USE = HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION);                 // 0x80070021

// The still-image device name ends in "Image\" and the four digits of the device's entry, 0000 to
// 0254.
constexpr std::string_view MONIKER_PREFIX = "Image\\";
// Exactly four digits follow the prefix.
constexpr size_t MONIKER_DIGITS = 4;
// The highest index accepted; "Image\0255" gives -1.
constexpr int STI_DEVICE_INDEX_MAX = 254;

// The device index a moniker names, or -1 when it names none: the text is checked whole before
// anything of it is read, so that no moniker (the registered default " " among them) is read
// outside its bounds or names a device it does not spell out.
int DeviceIndexOfMoniker(std::string_view svMoniker)
{
    // A valid moniker has at least ten characters, "Image\" plus four digits, so the registered
    // default " " returns -1 here.
    if (svMoniker.size() < MONIKER_PREFIX.size() + MONIKER_DIGITS)
        return -1;
    // The size is at least ten, so iDigits is at least six and the prefix offset below cannot
    // wrap.
    const size_t iDigits = svMoniker.size() - MONIKER_DIGITS;
    // Only the six characters just before the digits are checked; text before them, such as a
    // path, is allowed.
    if (svMoniker.substr(iDigits - MONIKER_PREFIX.size(), MONIKER_PREFIX.size()) != MONIKER_PREFIX)
        return -1;
    int iIndex = 0;
    for (const char c : svMoniker.substr(iDigits)) {
        // A sign, space or letter among the digits rejects the moniker.
        if (c < '0' || c > '9')
            return -1;
        // "0012" gives 0, 0, 1, 12; four digits reach at most 9999, so the int cannot overflow.
        iIndex = iIndex * 10 + (c - '0');
    }
    // Indices 255 to 9999 are spelled correctly but still name no device.
    return iIndex <= STI_DEVICE_INDEX_MAX ? iIndex : -1;
}

// The three goals a caller may ask for; None and any other value are not among them.
bool IsDesiredState(PortDesiredState e)
{
    return e == PortDesiredState::Uninitialized || e == PortDesiredState::Disabled || e == PortDesiredState::Enabled;
}

} // namespace

// Only stores its arguments; nothing runs until Initialize.
CIOManager::CIOManager(IIOManagerUi& in_ui, const IOManagerTimeouts& in_timeouts)
    : m_ui(in_ui), m_timeouts(in_timeouts)
{
}

CIOManager::~CIOManager()
{
    // Timers are killed first, while m_hParent still names the window they were set on; a timer
    // whose id is 0 is skipped.
    StopTimer(m_uCancelTimer, "CIOManager::~CIOManager");
    StopTimer(m_uEnableTimer, "CIOManager::~CIOManager");
    StopTimer(m_uDisableTimer, "CIOManager::~CIOManager");
    ReleaseServer();
    // Their destructors end what the plug-in still has open.
    m_pObxUpldSess.reset();
    m_aEndingSessions.clear();
    // Balances the single HelpCoInitialize of Initialize, after every server and session is gone.
    if (m_bCoInitialized)
        HelpCoUninitialize(FALSE, FALSE);
}

HRESULT CIOManager::Initialize(HWND in_hParent, UINT in_uObexEventMessage, HowToOpenKutil* out_eHowToOpenKutil)
{
    return IOManagerRun("CIOManager::Initialize", [&] {
        IOManagerCheckOut(out_eHowToOpenKutil, "CIOManager::Initialize - Invalid out_eHowToOpenKutil");
        *out_eHowToOpenKutil = HowToOpenKutil::Nothing;
        // The parent window receives every state message and timer, so a null handle is refused.
        if (in_hParent == 0) {
            LogErrorDev("CIOManager::Initialize - Invalid in_hParent");
            ThrowHr(E_INVALIDARG);
        }
        // A second call fails and changes nothing.
        if (m_bInitialized) {
            LogErrorDev("CIOManager::Initialize - Already Initialized - Failed");
            ThrowHr(HR_ALREADY_INITIALIZED);
        }
        // m_bCoInitialized keeps COM from being initialised twice when an earlier Initialize
        // failed after this point; S_FALSE also counts as success.
        if (!m_bCoInitialized) {
            const HRESULT hr = HelpCoInitialize();
            if (hr != S_OK && hr != S_FALSE) {
                LogErrorDev("CIOManager::Initialize - HelpCoInitialize Failed = %lXh", IOManagerLogged(hr));
                ThrowHr(hr);
            }
            m_bCoInitialized = true;
        }
        m_hParent = in_hParent;
        m_uObexEventMessage = in_uObexEventMessage;
        // Clears every still-image entry left over before the first server registers its own.
        IOManagerRemoveImageEntry(BUSSERVER1_ALL_DEVICES);   // a failure leaves old entries: ignored
        // When the settings name no port or device, GetRegSettings has already set ErrorNotSetup
        // and Reset and no transition starts; otherwise the stored SelPortEnabled picks the first
        // goal.
        if (GetRegSettings(*out_eHowToOpenKutil)) {
            RequestState(m_dwSelPortEnabled != 0 ? PortDesiredState::Enabled : PortDesiredState::Disabled,
                         *out_eHowToOpenKutil);
        }
        // Set only when nothing above threw, so a failed Initialize can be called again.
        m_bInitialized = true;
        return S_OK;
    });
}

HRESULT CIOManager::SetDesiredState(PortDesiredState in_ePortDesiredState, HowToOpenKutil* out_eHowToOpenKutil)
{
    return IOManagerRun("CIOManager::SetDesiredState", [&] {
        IOManagerCheckOut(out_eHowToOpenKutil, "CIOManager::SetDesiredState - Invalid out_eHowToOpenKutil");
        *out_eHowToOpenKutil = HowToOpenKutil::Nothing;
        if (!m_bInitialized) {
            LogErrorDev("CIOManager::SetDesiredState - Not Initialized - Failed");
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        }
        // The request either starts a transition at once or is queued behind the running one.
        RequestState(in_ePortDesiredState, *out_eHowToOpenKutil);
        return S_OK;
    });
}

HRESULT CIOManager::UpdateState(HowToOpenKutil* out_eHowToOpenKutil)
{
    return IOManagerRun("CIOManager::UpdateState", [&] {
        IOManagerCheckOut(out_eHowToOpenKutil, "CIOManager::UpdateState - Invalid out_eHowToOpenKutil");
        *out_eHowToOpenKutil = HowToOpenKutil::Nothing;
        if (!m_bInitialized) {
            LogErrorDev("CIOManager::UpdateState - Not Initialized - Failed");
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        }
        // One step of the machine per call; the steps post WM_IOB_STATE_CHANGED whenever another
        // step should follow.
        RunUpdateState(*out_eHowToOpenKutil);
        return S_OK;
    });
}

HRESULT CIOManager::SetNewPort(HowToOpenKutil* out_eHowToOpenKutil)
{
    return IOManagerRun("CIOManager::SetNewPort", [&] {
        IOManagerCheckOut(out_eHowToOpenKutil, "CIOManager::SetNewPort - Invalid out_eHowToOpenKutil");
        if (!m_bInitialized) {
            LogErrorDev("CIOManager::SetNewPort - Not Initialized - Failed");
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        }
        // A port change must pass through Disabled so that the next enable reads the new port's
        // settings.
        switch (m_ePortDesiredState) {
        case PortDesiredState::None:
            // Idle and off, or never set up: the settings are read again and the port enabled if
            // the user has it on.
            if (m_eCurrentPortState == PortState::Disabled || m_eCurrentPortState == PortState::ErrorNotSetup ||
                m_eCurrentPortState == PortState::ErrorNotAvailable) {
                // Settings that are insufficient have asked for the utility already.
                if (!GetRegSettings(*out_eHowToOpenKutil))
                    break;
                // With SelPortEnabled 1 the port starts enabling from its current state at once.
                if (m_dwSelPortEnabled != 0) {
                    RequestState(PortDesiredState::Enabled, *out_eHowToOpenKutil);
                } else {
                    // Off by choice: the goal becomes Disabled and a message is posted, so the
                    // next UpdateState in Disabled completes the transition.
                    m_ePortDesiredState = PortDesiredState::Disabled;
                    SafeHwndPostMessage(WM_IOB_STATE_CHANGED);
                }
            } else if (m_eCurrentPortState == PortState::Enabled || m_eCurrentPortState == PortState::SelfDisabled) {
                // Idle and on: the flag makes UpdateStateDisabled re-enable once the disable has
                // finished.
                m_bNewPortPending = true;
                RequestState(PortDesiredState::Disabled, *out_eHowToOpenKutil);
            }
            break;
        // The port is shutting down; a port change has nothing to do.
        case PortDesiredState::Uninitialized:
            break;
        case PortDesiredState::Disabled:
            // The running disable ends in UpdateStateDisabled, which sees the flag and re-enables.
            m_bNewPortPending = true;
            break;
        case PortDesiredState::Enabled:
            m_bNewPortPending = true;
            // The goal is not None here, so RequestState queues Disabled behind the enable.
            RequestState(PortDesiredState::Disabled, *out_eHowToOpenKutil);
            break;
        default:
            LogErrorDev("CIOManager::SetNewPort - Invalid m_ePortDesiredState - Failed");
            ThrowHr(ORVERR1_HR_INVALID_STATE);
        }
        return S_OK;
    });
}

HRESULT CIOManager::UpdateCommRate()
{
    return IOManagerRun("CIOManager::UpdateCommRate", [&] {
        // Only an enabled server takes a rate; in any other state the call does nothing.
        if (m_eCurrentPortState != PortState::Enabled)
            return S_OK;
        DWORD dwRate = 0;
        {
            const CRegHelpers reg("CIOManager::UpdateCommRate");
            ThrowIfFailed(reg.pfnGetDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMMUNICATION, "ComPortMaxBaudRate", &dwRate, TRUE));
        }
        // The member is updated before the server is called, so it keeps the registry value even
        // when SetCommRate fails.
        m_dwComPortMaxBaudRate = dwRate;
        const HRESULT hr = Server("CIOManager::UpdateCommRate").SetCommRate(m_dwComPortMaxBaudRate);
        // The infrared transport has no rate to set.
        return hr == E_NOTIMPL || hr == ORVERR1_HR_INVALID_STATE ? S_OK : hr;
    });
}

HRESULT CIOManager::GetPortInfo(PortInfo* out_pPortInfo) const
{
    // Needs no Initialize; before it the fields hold their initial values.
    if (out_pPortInfo == nullptr) {
        LogErrorDev("CIOManager::GetPortInfo - Invalid - out_pPortInfo");
        return LastHrSet(E_INVALIDARG);
    }
    // The values are those of the last GetRegSettings and the current machine state.
    out_pPortInfo->strPortName = m_szSelPortName;
    out_pPortInfo->eDesiredState = m_ePortDesiredState;
    out_pPortInfo->dwPortType = m_dwSelPortType;
    out_pPortInfo->eCurrentState = m_eCurrentPortState;
    return LastHrSet(S_OK);
}

// A request while a transition runs (wanted state w) is queued as the next state, so that requests
// arriving between the steps of one transition are served in turn. In the error states the
// transition cannot advance on its own, so the request takes over at once.
void CIOManager::RequestState(PortDesiredState ePortDesiredState, HowToOpenKutil& eHowToOpenKutil)
{
    // Idle: the request is checked against the current state and started at once.
    if (m_ePortDesiredState == PortDesiredState::None) {
        RequestWithoutTransition(ePortDesiredState, eHowToOpenKutil);
        return;
    }
    // An error state takes the request over, except a plain Enabled, which is already what those
    // states retry. From ErrorNotAvailable with goal Enabled, a Disabled request becomes the goal
    // and the step moves the port to Activated.
    if (IsErrorState() && (m_bNewPortPending || ePortDesiredState != PortDesiredState::Enabled)) {
        m_ePortDesiredState = ePortDesiredState;
        RunUpdateState(eHowToOpenKutil);
    }
    // Read after any takeover above, so it may already equal the request.
    const PortDesiredState eWanted = m_ePortDesiredState;
    // The port change re-enables anyway.
    if (m_bNewPortPending && m_eNextDesiredState == PortDesiredState::Disabled &&
        ePortDesiredState == PortDesiredState::Enabled)
        return;
    // Asking again for the running goal cancels whatever is queued: enabling with Disabled queued,
    // a new Enabled clears the queue. In an error state the step is tried again instead.
    if (ePortDesiredState == eWanted) {
        if (IsErrorState())
            RunUpdateState(eHowToOpenKutil);
        else
            m_eNextDesiredState = PortDesiredState::None;
        return;
    }
    // Both values must be real goals before anything is queued.
    if (!IsDesiredState(eWanted)) {
        LogErrorDev("CIOManager::SetDesiredState - Invalid in_ePortDesiredState = %i In Current Desired State = %i",
                    static_cast<int>(ePortDesiredState), static_cast<int>(eWanted));
        ThrowHr(E_INVALIDARG);
    }
    if (!IsDesiredState(ePortDesiredState)) {
        LogErrorDev("CIOManager::SetDesiredState - Invalid in_ePortDesiredState = %i In Current Desired State = %i",
                    static_cast<int>(ePortDesiredState), static_cast<int>(eWanted));
        ThrowHr(ORVERR1_HR_INVALID_STATE);
    }
    // Only the last request is kept; Disabled and then Uninitialized queued during an enable leave
    // just Uninitialized.
    m_eNextDesiredState = ePortDesiredState;
}

void CIOManager::RequestWithoutTransition(PortDesiredState ePortDesiredState, HowToOpenKutil& eHowToOpenKutil)
{
    // Which goals the current state accepts; Activated, Initialized and the pending states accept
    // none and fall to the default.
    const PortDesiredState d = ePortDesiredState;
    bool bAccepted = false;
    switch (m_eCurrentPortState) {
    case PortState::Uninitialized:
        bAccepted = d == PortDesiredState::Disabled || d == PortDesiredState::Enabled;
        break;
    case PortState::ErrorNotSetup:
    case PortState::ErrorNotAvailable:
        bAccepted = IsDesiredState(d);
        break;
    case PortState::Disabled:
        // Disabling a disabled port returns quietly, with no registry write and no transition.
        if (d == PortDesiredState::Disabled) {
            LogStatusDev("CIOManager::SetDesiredState (Internal) - Nested Disable Allowed");
            return;
        }
        bAccepted = d == PortDesiredState::Uninitialized || d == PortDesiredState::Enabled;
        break;
    case PortState::ErrorCantListen:
    case PortState::Enabled:
    case PortState::Connected:
    case PortState::SelfDisabled:
        // The same holds for enabling a port that is already on, or trying to be.
        if (d == PortDesiredState::Enabled) {
            LogStatusDev("CIOManager::SetDesiredState (Internal) - Nested Enable Allowed");
            return;
        }
        bAccepted = d == PortDesiredState::Uninitialized || d == PortDesiredState::Disabled;
        break;
    default:
        break;
    }
    if (!bAccepted) {
        LogErrorDev("CIOManager::SetDesiredState - Invalid in_ePortDesiredState = %i In Current Port State %i",
                    static_cast<int>(d), static_cast<int>(m_eCurrentPortState));
        ThrowHr(ORVERR1_HR_INVALID_STATE);
    }
    // A port change disables only on the way to the new port: the user's choice stays.
    if (d == PortDesiredState::Disabled && !m_bNewPortPending)
        WriteSelPortEnabled(0);
    // Every accepted enable records the user's choice, port change or not.
    if (d == PortDesiredState::Enabled)
        WriteSelPortEnabled(1);
    m_ePortDesiredState = d;
    // The first step runs at once; later steps follow the posted messages.
    RunUpdateState(eHowToOpenKutil);
}

void CIOManager::RunUpdateState(HowToOpenKutil& eHowToOpenKutil)
{
    // Connected and CancelPending only log here; ShutDown and any unknown state fall to the
    // default and throw.
    switch (m_eCurrentPortState) {
    case PortState::Uninitialized:
        UpdateStateUninitialized();
        break;
    case PortState::ErrorNotSetup:
        UpdateStateError("CIOManager::UpdateStateErrorNotSetup");
        break;
    case PortState::ErrorNotAvailable:
        UpdateStateError("CIOManager::UpdateStateErrorNotAvailable");
        break;
    case PortState::Activated:
        UpdateStateActivated(eHowToOpenKutil);
        break;
    case PortState::Disabled:
        UpdateStateDisabled(eHowToOpenKutil);
        break;
    case PortState::DisablePending:
        UpdateStatePending("CIOManager::UpdateStateDisablePending");
        break;
    case PortState::Initialized:
        UpdateStateInitialized(eHowToOpenKutil);
        break;
    case PortState::ErrorCantListen:
        UpdateStateErrorCantListen();
        break;
    case PortState::EnablePending:
        UpdateStatePending("CIOManager::UpdateStateEnablePending");
        break;
    case PortState::Enabled:
        UpdateStateEnabled();
        break;
    case PortState::Connected:
        LogStatusDev("CIOManager::UpdateStateConnected");
        break;
    case PortState::SelfDisabled:
        UpdateStateSelfDisabled();
        break;
    case PortState::CancelPending:
        LogStatusDev("CIOManager::UpdateStateCancelPending");
        break;
    default:
        LogErrorDev("CIOManager::UpdateState - Invalid m_eCurrentPortState = %i",
                    static_cast<int>(m_eCurrentPortState));
        ThrowHr(ORVERR1_HR_INVALID_STATE);
    }
}

void CIOManager::UpdateStateUninitialized()
{
    LogStatusDev("CIOManager::UpdateStateUninitialized");
    switch (m_ePortDesiredState) {
    case PortDesiredState::Uninitialized:
        // ShutDown is final: both goals are cleared and WM_CLOSE asks the parent window to close.
        m_eCurrentPortState = PortState::ShutDown;
        m_ePortDesiredState = PortDesiredState::None;
        m_eNextDesiredState = PortDesiredState::None;
        SafeHwndPostMessage(WM_CLOSE);
        break;
    case PortDesiredState::Disabled:
    case PortDesiredState::Enabled:
        Advance(PortState::Activated);
        break;
    default:
        InvalidDesiredState("CIOManager::UpdateStateUninitialized");
    }
}

// ErrorNotSetup and ErrorNotAvailable.
void CIOManager::UpdateStateError(const char* pszHandler)
{
    LogStatusDev("%s", pszHandler);
    // Both error states leave the same way: to Uninitialized, or through Activated to try the
    // settings and server again.
    switch (m_ePortDesiredState) {
    case PortDesiredState::Uninitialized:
        Advance(PortState::Uninitialized);
        break;
    case PortDesiredState::Disabled:
    case PortDesiredState::Enabled:
        Advance(PortState::Activated);
        break;
    default:
        InvalidDesiredState(pszHandler);
    }
}

void CIOManager::UpdateStateActivated(HowToOpenKutil& eHowToOpenKutil)
{
    LogStatusDev("CIOManager::UpdateStateActivated");
    // Activated is the hub where the server is released or created; a failed settings read leaves
    // the port in ErrorNotSetup.
    switch (m_ePortDesiredState) {
    case PortDesiredState::Uninitialized:
        ReleaseServer();
        Advance(PortState::Uninitialized);
        break;
    case PortDesiredState::Disabled:
        ReleaseServer();
        if (GetRegSettings(eHowToOpenKutil))
            Advance(PortState::Disabled);
        break;
    case PortDesiredState::Enabled:
        if (GetRegSettings(eHowToOpenKutil))
            CreateServer(eHowToOpenKutil);
        break;
    default:
        InvalidDesiredState("CIOManager::UpdateStateActivated");
    }
}

void CIOManager::UpdateStateDisabled(HowToOpenKutil& eHowToOpenKutil)
{
    LogStatusDev("CIOManager::UpdateStateDisabled");
    switch (m_ePortDesiredState) {
    case PortDesiredState::None:
        break;
    case PortDesiredState::Uninitialized:
    case PortDesiredState::Enabled:
        // Both goals pass through Activated, which releases the server for Uninitialized or
        // creates one for Enabled.
        Advance(PortState::Activated);
        break;
    case PortDesiredState::Disabled:
        // The port is off; a port change now turns it on again if the user has it on.
        if (m_bNewPortPending) {
            // The goal is still Disabled, so this only queues Enabled; CompleteTransition below
            // makes it the goal and posts, and the port then goes through Activated with the new
            // port's settings.
            if (m_dwSelPortEnabled != 0)
                RequestState(PortDesiredState::Enabled, eHowToOpenKutil);
            m_bNewPortPending = false;
        }
        CompleteTransition();
        break;
    default:
        InvalidDesiredState("CIOManager::UpdateStateDisabled");
    }
}

// Only the server's event ends a pending state. A state-changed message can still arrive here: one
// posted just before a request moved the port on directly (the link dropped, then the user switched
// communication off before the post was handled). It waits with the port, rather than failing the
// step, which would end the broker.
void CIOManager::UpdateStatePending(const char* pszHandler)
{
    LogStatusDev("%s", pszHandler);
    // Any real goal waits; only a corrupt value fails.
    if (!IsDesiredState(m_ePortDesiredState))
        InvalidDesiredState(pszHandler);
}

void CIOManager::UpdateStateInitialized(HowToOpenKutil& eHowToOpenKutil)
{
    LogStatusDev("CIOManager::UpdateStateInitialized");
    switch (m_ePortDesiredState) {
    case PortDesiredState::Uninitialized:
    case PortDesiredState::Disabled:
        // Going back through Activated releases the server before disabling or shutting down.
        Advance(PortState::Activated);
        break;
    case PortDesiredState::Enabled:
        EnableServer(eHowToOpenKutil);
        break;
    default:
        InvalidDesiredState("CIOManager::UpdateStateInitialized");
    }
}

void CIOManager::UpdateStateErrorCantListen()
{
    LogStatusDev("CIOManager::UpdateStateErrorCantListen");
    // The server was kept when the port was in use, so Initialized retries Enable with it; a
    // Disabled goal leaves from Initialized through Activated.
    switch (m_ePortDesiredState) {
    case PortDesiredState::Uninitialized:
        Advance(PortState::Uninitialized);
        break;
    case PortDesiredState::Disabled:
    case PortDesiredState::Enabled:
        Advance(PortState::Initialized);
        break;
    default:
        InvalidDesiredState("CIOManager::UpdateStateErrorCantListen");
    }
}

void CIOManager::UpdateStateEnabled()
{
    LogStatusDev("CIOManager::UpdateStateEnabled");
    switch (m_ePortDesiredState) {
    case PortDesiredState::None:
        break;
    case PortDesiredState::Uninitialized:
    case PortDesiredState::Disabled:
        DisableServer("CIOManager::UpdateStateEnabled");
        break;
    case PortDesiredState::Enabled:
        // Completed before the rate is set: a failing rate throws with the transition already
        // done.
        CompleteTransition();
        ThrowIfFailed(UpdateCommRate());
        // The device is marked operational only once the port is enabled.
        IOManagerSetImageOnlineState(m_iSTIDeviceName, STI_ONLINESTATE_OPERATIONAL);   // its failure is logged
        break;
    default:
        InvalidDesiredState("CIOManager::UpdateStateEnabled");
    }
}

void CIOManager::UpdateStateSelfDisabled()
{
    LogStatusDev("CIOManager::UpdateStateSelfDisabled");
    // Enabled leaves the port waiting for the server to recover on its own; only a disable or
    // shutdown moves it.
    switch (m_ePortDesiredState) {
    case PortDesiredState::None:
    case PortDesiredState::Enabled:
        break;
    case PortDesiredState::Uninitialized:
    case PortDesiredState::Disabled:
        DisableServer("CIOManager::UpdateStateSelfDisabled");
        break;
    default:
        InvalidDesiredState("CIOManager::UpdateStateSelfDisabled");
    }
}

void CIOManager::InvalidDesiredState(const char* pszHandler) const
{
    LogErrorDev("%s - Invalid m_ePortDesiredState = %i", pszHandler, static_cast<int>(m_ePortDesiredState));
    ThrowHr(ORVERR1_HR_INVALID_STATE);
}

// Reads every setting or none: a value that cannot be read fails the read with the helper's code
// and changes nothing. Settings that name no port or no still-image device are not a failure:
// the port goes to ErrorNotSetup and the main window opens the utility with "/Reset" (false).
bool CIOManager::GetRegSettings(HowToOpenKutil& eHowToOpenKutil)
{
    // Everything is read into locals first, so a throw leaves every member as it was.
    DWORD dwSelPortEnabled = 0;
    char szSelPortName[MAX_PATH] = "";
    DWORD dwSelPortType = 0;
    char szSTIDeviceName[MAX_PATH] = "";
    DWORD dwBusId = 0;
    DWORD dwRetryInterval = 0;
    DWORD dwComPortMaxBaudRate = 0;
    {
        const CRegHelpers reg("CIOManager::GetRegSettings");
        const auto fnDword = [&](const char* pszValue, DWORD& out_dw) {
            ThrowIfFailed(reg.pfnGetDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMMUNICATION, pszValue, &out_dw, TRUE));
        };
        const auto fnSz = [&](const char* pszValue, char (&out_sz)[MAX_PATH]) {
            // The size is in bytes: MAX_PATH chars.
            DWORD cb = sizeof out_sz;
            ThrowIfFailed(reg.pfnGetSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMMUNICATION, pszValue, out_sz, &cb, TRUE));
        };
        fnDword("SelPortEnabled", dwSelPortEnabled);
        fnSz("SelPortName", szSelPortName);
        fnDword("SelPortType", dwSelPortType);
        fnSz("SelPortSTIMoniker", szSTIDeviceName);
        fnDword("SelPortId", dwBusId);
        fnDword("InitIOMRetryInterval", dwRetryInterval);
        fnDword("ComPortMaxBaudRate", dwComPortMaxBaudRate);
    }
    // Only with the setup debug switch equal to 1 are the values logged.
    if (g_dwDebugSetup == 1) {
        LogStatusDebug("CIOManager::GetRegSettings - m_dwSelPortEnabled = %lu", static_cast<unsigned long>(dwSelPortEnabled));
        LogStatusDebug("CIOManager::GetRegSettings - m_szSelPortName = %s", szSelPortName);
        LogStatusDebug("CIOManager::GetRegSettings - m_dwSelPortType = %lu", static_cast<unsigned long>(dwSelPortType));
        LogStatusDebug("CIOManager::GetRegSettings - m_szSTIDeviceName = %s", szSTIDeviceName);
        LogStatusDebug("CIOManager::GetRegSettings - m_ulCurrentBusId = %lu", static_cast<unsigned long>(dwBusId));
        LogStatusDebug("CIOManager::GetRegSettings - m_dwRetryInterval = %lu", static_cast<unsigned long>(dwRetryInterval));
        LogStatusDebug("CIOManager::GetRegSettings - m_dwComPortMaxBaudRate = %lu",
                       static_cast<unsigned long>(dwComPortMaxBaudRate));
    }
    WCHAR wszSTIDeviceName[MAX_PATH] = {};
    // An invalid moniker or a failed wide conversion both give index -1, which makes the settings
    // insufficient below.
    int iSTIDeviceName = DeviceIndexOfMoniker(szSTIDeviceName);
    if (iSTIDeviceName >= 0 && HelpMbsToWcs(wszSTIDeviceName, szSTIDeviceName, MAX_PATH) < 0)
        iSTIDeviceName = -1;

    // From here the members are replaced, even when the check below finds the settings
    // insufficient.
    m_dwSelPortEnabled = dwSelPortEnabled;
    m_szSelPortName = szSelPortName;
    m_dwSelPortType = dwSelPortType;
    std::copy(std::begin(szSTIDeviceName), std::end(szSTIDeviceName), m_szSTIDeviceName);
    std::copy(std::begin(wszSTIDeviceName), std::end(wszSTIDeviceName), m_wszSTIDeviceName);
    m_iSTIDeviceName = iSTIDeviceName;
    m_ulCurrentBusId = dwBusId;
    // Only the low 16 bits are kept; 0x12345 becomes 0x2345.
    m_dwRetryInterval = dwRetryInterval & 0xFFFF;
    m_dwComPortMaxBaudRate = dwComPortMaxBaudRate;
    if (m_szSelPortName.empty() || m_iSTIDeviceName < 0) {
        LogErrorDev("CIOManager::GetRegSettings - Insufficient registry configuration");
        eHowToOpenKutil = HowToOpenKutil::Reset;
        m_eCurrentPortState = PortState::ErrorNotSetup;
        return false;
    }
    return true;
}

void CIOManager::WriteSelPortEnabled(DWORD dwSelPortEnabled)
{
    const CRegHelpers reg("CIOManager::WriteSelPortEnabled");
    const HRESULT hr = reg.pfnSet(HKEY_LOCAL_MACHINE, IOB_KEY_COMMUNICATION, "SelPortEnabled",
                                  reinterpret_cast<const BYTE*>(&dwSelPortEnabled), sizeof dwSelPortEnabled, REG_DWORD,
                                  TRUE, "", TRUE);
    // On failure the member keeps its old value, so memory and registry still agree.
    if (FAILED(hr)) {
        LogErrorDev("CIOManager::WriteSelPortEnabled - HelpRegSet Failed = %lXh", IOManagerLogged(hr));
        ThrowHr(hr);
    }
    m_dwSelPortEnabled = dwSelPortEnabled;
}

// A server that cannot be created or initialised is the port's failure, not the broker's: the
// port shows ErrorNotAvailable and the main window the communication error.
void CIOManager::CreateServer(HowToOpenKutil& eHowToOpenKutil)
{
    // nothrow, so a failed allocation becomes ORVERR1_HR_OUT_OF_MEMORY rather than an exception.
    std::unique_ptr<COrvObx1> pOrvObx1(new (std::nothrow) COrvObx1);
    if (!pOrvObx1) {
        LogErrorDev("CIOManager::UpdateStateActivated - New COrvobx1 Failed");
        ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
    }
    pOrvObx1->MySetLogLocking(g_dwDebugLocking != 0 ? TRUE : FALSE);
    const HRESULT hrCreate = pOrvObx1->CreateInstance();
    // A failed instance is deleted by the unique_ptr and never stored, so ReleaseServer has
    // nothing to release.
    if (FAILED(hrCreate)) {
        LogErrorDev("CIOManager::UpdateStateActivated - CreateInstance Failed = %lXh", IOManagerLogged(hrCreate));
        m_eCurrentPortState = PortState::ErrorNotAvailable;
        eHowToOpenKutil = HowToOpenKutil::CommInitError;
        return;
    }
    // Ownership moves to the member only once the instance exists.
    m_pOrvObx1 = std::move(pOrvObx1);
    // Counts each server taken into use.
    ++m_uServer;
    // The driver's view of the device; its failure is logged and the port goes on.
    IOManagerCreateImageEntry(m_iSTIDeviceName, STI_ONLINESTATE_PENDING);
    const HRESULT hrInit =
        m_pOrvObx1->Initialize(m_ulCurrentBusId, m_wszSTIDeviceName, nullptr, m_uObexEventMessage, 0);
    if (FAILED(hrInit)) {
        LogErrorDev("CIOManager::UpdateStateActivated - Initialize %s Failed", m_szSTIDeviceName);
        // Releases the new server and clears m_pOrvObx1, so a later Activated step creates a fresh
        // one.
        ReleaseServer();
        m_eCurrentPortState = PortState::ErrorNotAvailable;
        eHowToOpenKutil = HowToOpenKutil::CommInitError;
        return;
    }
    // The next step, Initialized, calls Enable.
    Advance(PortState::Initialized);
}

// Enabled, the server reports OBEXEnabled, which moves the port on.
void CIOManager::EnableServer(HowToOpenKutil& eHowToOpenKutil)
{
    const HRESULT hr = Server("CIOManager::UpdateStateInitialized").Enable();
    if (SUCCEEDED(hr)) {
        // The timer bounds the wait for OBEXEnabled; EnablePending ends only on the server's
        // event.
        StartTimer(m_uEnableTimer, IDT_ENABLE_TIMER, m_timeouts.uEnableMs, "CIOManager::UpdateStateInitialized");
        m_eCurrentPortState = PortState::EnablePending;
        return;
    }
    eHowToOpenKutil = HowToOpenKutil::CommInitError;
    if (hr == HR_PORT_IN_USE) {   // the server is kept for the next try
        m_eCurrentPortState = PortState::ErrorCantListen;
        return;
    }
    // Any other failure drops the server; a retry from Activated creates a new one.
    ReleaseServer();
    m_eCurrentPortState = PortState::ErrorNotAvailable;
}

// Disabled, the server reports OBEXDisabled, which moves the port on.
void CIOManager::DisableServer(const char* pszHandler)
{
    // A failed Disable throws before any timer or state change, leaving the port where it was.
    ThrowIfFailed(Server(pszHandler).Disable());
    StartTimer(m_uDisableTimer, IDT_DISABLE_TIMER, m_timeouts.uDisableMs, pszHandler);
    // The device is shown as pending until the disable completes.
    IOManagerSetImageOnlineState(m_iSTIDeviceName, STI_ONLINESTATE_PENDING);   // its failure is logged
    m_eCurrentPortState = PortState::DisablePending;
}

void CIOManager::ReleaseServer()
{
    // Safe to call repeatedly, as the destructor and the Activated steps do.
    if (!m_pOrvObx1)
        return;
    // The received buffer is handed back while the server still exists.
    ReturnReceivedBuffer();
    m_pOrvObx1->Release();
    m_pOrvObx1.reset();
}

void CIOManager::CompleteTransition()
{
    // With a request queued it becomes the new goal and a message starts it; otherwise the machine
    // goes idle. Enabling with Disabled queued ends with goal Disabled and one post.
    if (m_eNextDesiredState != PortDesiredState::None) {
        m_ePortDesiredState = std::exchange(m_eNextDesiredState, PortDesiredState::None);
        SafeHwndPostMessage(WM_IOB_STATE_CHANGED);
    } else {
        m_ePortDesiredState = PortDesiredState::None;
    }
}

COrvObx1& CIOManager::Server(const char* pszHandler)
{
    // Every server call goes through here, so a call with no server throws
    // ORVERR1_HR_NOT_INITIALIZED instead of dereferencing null.
    if (!m_pOrvObx1) {
        LogErrorDev("%s - Invalid m_pOrvObx1 - Failed", pszHandler);
        ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
    }
    return *m_pOrvObx1;
}

void CIOManager::Advance(PortState eState)
{
    // The state changes before the post, so the handler of the message sees the new state.
    m_eCurrentPortState = eState;
    SafeHwndPostMessage(WM_IOB_STATE_CHANGED);
}

void CIOManager::SafeHwndPostMessage(UINT uMsg) const
{
    // A parent window that has gone away fails the step rather than losing the message quietly.
    if (m_hParent == 0 || !IsWindow(m_hParent)) {
        LogErrorDev("CIOManager::SafeHwndPostMessage - GetSafeHwnd Failed");
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    if (!PostMessage(m_hParent, uMsg, 0, 0)) {
        LogErrorApi("CIOManager::SafeHwndPostMessage - PostMessage Failed");
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
}

// Setting a timer that runs re-arms it.
void CIOManager::StartTimer(UINT_PTR& inout_uTimer, UINT_PTR nIDEvent, UINT uElapse, const char* pszHandler)
{
    // With no callback, expiry arrives as WM_TIMER on the parent window; the id is stored only
    // when the timer was set.
    if (SetTimer(m_hParent, nIDEvent, uElapse, nullptr) == 0) {
        LogErrorApi("%s - SetTimer Failed = %lu", pszHandler, static_cast<unsigned long>(GetLastError()));
        ThrowHr(ORVERR1_HR_API_FAILED);
    }
    inout_uTimer = nIDEvent;
}

void CIOManager::StopTimer(UINT_PTR& inout_uTimer, const char* pszHandler)
{
    // A zero id means no timer runs, so calling this twice is harmless.
    if (inout_uTimer == 0)
        return;
    if (!KillTimer(m_hParent, inout_uTimer))
        LogErrorApi("%s - KillTimer Failed = %lu", pszHandler, static_cast<unsigned long>(GetLastError()));
    // Cleared even when KillTimer fails, so the destructor does not try again.
    inout_uTimer = 0;
}

// The states a transition cannot leave by itself.
bool CIOManager::IsErrorState() const
{
    // SelfDisabled counts because only a request or the server moves it on.
    return m_eCurrentPortState == PortState::ErrorNotSetup || m_eCurrentPortState == PortState::ErrorNotAvailable ||
           m_eCurrentPortState == PortState::ErrorCantListen || m_eCurrentPortState == PortState::SelfDisabled;
}

HRESULT IOManagerCreateImageEntry(int iDeviceIndex, DWORD dwOnlineState) noexcept
{
    return IOManagerRun("CIOManager::CreateImageEntry", [&] {
        const CRegHelpers reg("CIOManager::CreateImageEntry");
        // Only the online state and the entry version are written; the null arguments pass no
        // other values.
        const DWORD dwVersion = IMAGE_ENTRY_VERSION;
        return BusServer1CreateImageEntry(reg.pfnSet, iDeviceIndex, nullptr, nullptr, nullptr, &dwOnlineState, nullptr,
                                          &dwVersion);
    });
}

HRESULT IOManagerSetImageOnlineState(int iDeviceIndex, DWORD dwOnlineState) noexcept
{
    return IOManagerRun("CIOManager::SetImageValues", [&] {
        const CRegHelpers reg("CIOManager::SetImageValues");
        // Changes just the online state of an existing entry.
        return BusServer1SetImageValues(reg.pfnSet, iDeviceIndex, nullptr, nullptr, nullptr, &dwOnlineState, nullptr,
                                        nullptr);
    });
}

HRESULT IOManagerRemoveImageEntry(int iDeviceIndex) noexcept
{
    return IOManagerRun("CIOManager::RemoveImageEntry", [&] {
        const CRegHelpers reg("CIOManager::RemoveImageEntry");
        // BUSSERVER1_ALL_DEVICES, as Initialize passes it, removes every entry; the delete is
        // recursive.
        return BusServer1RemoveImageEntry(reg.pfnRecursiveDelete, iDeviceIndex);
    });
}
