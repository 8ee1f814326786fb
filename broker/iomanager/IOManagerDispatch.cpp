// The second half of CIOManager: what the broker does with each event of the OBEX server, with
// the still-image driver's requests and with the main window's timers. Here the upload session is
// opened, fed and ended, every received object is answered, and failures end the transfer and are
// told to the user ("Connection Terminated"), always after the appliance has its answer.
//
// The peer is anyone in range and the requests come from other processes, so no event and no
// request may end the broker: an event that a state does not expect is logged and changes nothing,
// a failed server is released and the port activated again, a device index is checked.
#include "broker/iomanager/IOManager.h"

#include <orv/platform/Window.h>

#include "broker/BrokerResource.h"
#include "broker/iomanager/IOManagerInt.h"
#include "broker/upload/ObxUpldSess.h"
#include "broker/obexclient/OrvObx1.h"
#include "broker/upload/UploadProtocol.h"
#include "comserver/BusServer1.h"
#include "common/HelpWc1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "obex/ObxEvent1.h"
#include "plugin/VpiSdk.h"

#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace {

constexpr DWORD FIRST_PROGRESS_EVENT = static_cast<DWORD>(ObxEvent1::OBEXObject);
constexpr DWORD LAST_PROGRESS_EVENT = FIRST_PROGRESS_EVENT + 9;

} // namespace

template <class F>
HRESULT CIOManager::CallSession(F&& fnCall)
{
    CObxUpldSess& session = *m_pObxUpldSess;
    ++m_nSessionCalls;
    const HRESULT hr = fnCall(session);   // the session's operations let no exception out
    --m_nSessionCalls;
    EndDeferredSessions();
    return hr;
}

void CIOManager::EndUploadSession(HRESULT hrStatus)
{
    if (!m_pObxUpldSess)
        return;
    m_aEndingSessions.push_back({std::move(m_pObxUpldSess), hrStatus});
    EndDeferredSessions();
}

// Runs only when no call of a session is on the stack; an end that a nested loop asks for
// meanwhile joins the list.
void CIOManager::EndDeferredSessions()
{
    while (m_nSessionCalls == 0 && !m_aEndingSessions.empty()) {
        EndingSession ending = std::move(m_aEndingSessions.front());
        m_aEndingSessions.erase(m_aEndingSessions.begin());
        ++m_nSessionCalls;
        ending.pSession->EndSession(ending.hrStatus);
        --m_nSessionCalls;
    }
}

HRESULT CIOManager::ProcessOBEXEvent()
{
    return IOManagerRun("CIOManager::ProcessOBEXEvent", [&] {
        if (!m_bInitialized) {
            LogErrorDev("CIOManager::ProcessOBEXEvent - Not Initialized - Failed");
            ThrowHr(ORVERR1_HR_NOT_INITIALIZED);
        }
        // The message comes to every top-level window; without a server nothing is queued.
        if (!m_pOrvObx1) {
            LogWarningDev("CIOManager::ProcessOBEXEvent - No OBEX Server - Ignored");
            return S_FALSE;
        }
        DWORD dwEvent = 0;
        ThrowIfFailed(m_pOrvObx1->GetEvent(&dwEvent));
        return DispatchEvent(dwEvent);
    });
}

HRESULT CIOManager::DispatchEvent(DWORD dwEvent)
{
    if (dwEvent >= FIRST_PROGRESS_EVENT && dwEvent <= LAST_PROGRESS_EVENT)
        return ProcessEvent_OBEXObject(dwEvent);
    switch (static_cast<ObxEvent1>(dwEvent)) {
    case ObxEvent1::Reserved:
        LogErrorDev("CIOManager::ProcessOBEXEvent - Invalid Event Reserved - Failed");
        return ORVERR1_HR_FAILED;
    case ObxEvent1::None:
        LogWarningDev("CIOManager::ProcessOBEXEvent - Unexpected Event None");
        return S_OK;
    case ObxEvent1::OBEXFailed:
        return ProcessEvent_OBEXFailed();
    case ObxEvent1::OBEXCanceled:
        return ProcessEvent_OBEXCanceled();
    case ObxEvent1::OBEXConnect:
        return ProcessEvent_OBEXConnect();
    case ObxEvent1::LinkConnected:
        return ProcessEvent_LinkConnected();
    case ObxEvent1::OBEXDisabled:
        return ProcessEvent_OBEXDisabled();
    case ObxEvent1::OBEXDisconnect:
        return ProcessEvent_OBEXDisconnect();
    case ObxEvent1::LinkDisconnected:
        return ProcessEvent_LinkDisconnected();
    case ObxEvent1::OBEXEnabled:
        return ProcessEvent_OBEXEnabled();
    case ObxEvent1::OBEXRead:
        return ProcessEvent_OBEXRead();
    case ObxEvent1::OBEXWriteDone:
        m_abyResponse.clear();
        return S_OK;
    case ObxEvent1::SelfEnabled:
        return ProcessEvent_SelfEnabled();
    case ObxEvent1::SelfDisabled:
        return ProcessEvent_SelfDisabled();
    default:
        LogErrorDev("CIOManager::ProcessOBEXEvent - Event Unexpected = %ul", static_cast<unsigned>(dwEvent));
        return E_INVALIDARG;
    }
}

// The server's worker ended: a transport that died, or whatever a peer in range made of it. The
// port is set up anew, towards the state it was moving to (enabled when it was at rest).
HRESULT CIOManager::ProcessEvent_OBEXFailed()
{
    LogErrorDev("CIOManager::ProcessEvent_OBEXFailed - OBEX Server Failed - Activating Port Again");
    m_bObexConnected = false;
    EndUploadSession(VPI_E_FAILED);
    StopTimer(m_uCancelTimer, "CIOManager::ProcessEvent_OBEXFailed");
    StopTimer(m_uEnableTimer, "CIOManager::ProcessEvent_OBEXFailed");
    StopTimer(m_uDisableTimer, "CIOManager::ProcessEvent_OBEXFailed");
    ReleaseServer();
    if (m_ePortDesiredState == PortDesiredState::None)
        m_ePortDesiredState = PortDesiredState::Enabled;
    Advance(PortState::Activated);
    CloseIfClosing();
    m_ui.ShowConnTerminated(m_hParent, E_UNEXPECTED);
    return S_OK;
}

// The appliance's ABORT, or the answer to the broker's cancel.
HRESULT CIOManager::ProcessEvent_OBEXCanceled()
{
    if (m_eCurrentPortState != PortState::CancelPending && m_eCurrentPortState != PortState::Connected)
        return IgnoreEvent("CIOManager::ProcessEvent_OBEXCanceled");
    EndUploadSession(VPI_E_INCOMPLETE);
    StopTimer(m_uCancelTimer, "CIOManager::ProcessEvent_OBEXCanceled");
    Advance(PortState::Connected);
    return S_OK;
}

// A CONNECT opens a session; one still open (a CONNECT without DISCONNECT) ends first, so that its
// plug-in is not left loaded and initialised under the new one.
HRESULT CIOManager::ProcessEvent_OBEXConnect()
{
    if (m_pObxUpldSess) {
        LogWarningDev("CIOManager::ProcessEvent_OBEXConnect - Session Still Open - Ended");
        EndUploadSession(VPI_E_FAILED);
    }
    const HRESULT hr = OpenSession();
    if (FAILED(hr)) {
        CancelFailedTransfer();   // the CONNECT stays unanswered
        m_ui.ShowConnTerminated(m_hParent, hr);
        return hr;
    }
    return UploadAnswerConnect(*m_pOrvObx1, m_wszConnectName);
}

HRESULT CIOManager::OpenSession()
{
    m_pObxUpldSess.reset(new (std::nothrow) CObxUpldSess(m_hParent, m_ui.Progress()));
    if (!m_pObxUpldSess) {
        LogErrorDev("CIOManager::ProcessEvent_OBEXConnect - new CObxUpldSess Failed");
        return ORVERR1_HR_OUT_OF_MEMORY;
    }
    HRESULT hr = CallSession([](CObxUpldSess& session) { return session.InitSession(); });
    if (FAILED(hr))
        return hr;
    DWORD cbName = sizeof m_wszConnectName;
    DWORD cbWho = sizeof m_wszConnectWho;
    hr = Server("CIOManager::ProcessEvent_OBEXConnect").GetConnectHeaders(m_wszConnectName, &cbName,
                                                                           m_wszConnectWho, &cbWho);
    if (FAILED(hr))
        return hr;
    hr = SetupObject();
    if (FAILED(hr))
        return hr;
    m_bObexConnected = true;
    return S_OK;
}

// A new link begins afresh: a session left from before it ends. The link comes up only on a port
// that listens; elsewhere (a disable or an enable still pending, a cancel) the pending state must
// wait for its own event.
HRESULT CIOManager::ProcessEvent_LinkConnected()
{
    m_bObexConnected = false;
    EndUploadSession(VPI_E_FAILED);
    if (m_eCurrentPortState != PortState::Enabled)
        return IgnoreEvent("CIOManager::ProcessEvent_LinkConnected");
    Advance(PortState::Connected);
    return S_OK;
}

HRESULT CIOManager::ProcessEvent_OBEXDisabled()
{
    if (m_eCurrentPortState != PortState::DisablePending)
        return IgnoreEvent("CIOManager::ProcessEvent_OBEXDisabled");
    StopTimer(m_uDisableTimer, "CIOManager::ProcessEvent_OBEXDisabled");
    Advance(PortState::Initialized);
    return S_OK;
}

HRESULT CIOManager::ProcessEvent_OBEXDisconnect()
{
    m_bObexConnected = false;
    if (!m_pObxUpldSess) {
        LogErrorDev("CIOManager::ProcessEvent_OBEXDisconnect - Ignored m_pObxUpldSess = NULL - Failed");
        return ORVERR1_HR_INVALID_STATE;
    }
    EndUploadSession(S_OK);
    return S_OK;
}

// The session ends whatever the state; the port leaves only Connected and CancelPending, the
// states a link exists in. Only a link lost while the appliance still had something to send means
// that it stopped responding: not one lost after every page of the session arrived (an appliance
// may end without DISCONNECT), nor one lost while a cancel ends the transfer anyway.
HRESULT CIOManager::ProcessEvent_LinkDisconnected()
{
    const bool bCutOff = m_eCurrentPortState == PortState::Connected && m_bObexConnected && m_pObxUpldSess &&
                         m_pObxUpldSess->AwaitsMore();
    m_bObexConnected = false;
    EndUploadSession(VPI_E_FAILED);
    StopTimer(m_uCancelTimer, "CIOManager::ProcessEvent_LinkDisconnected");
    if (m_eCurrentPortState == PortState::Connected || m_eCurrentPortState == PortState::CancelPending)
        Advance(PortState::Enabled);
    else
        IgnoreEvent("CIOManager::ProcessEvent_LinkDisconnected");
    CloseIfClosing();
    if (bCutOff)
        m_ui.ShowConnTerminated(m_hParent, E_ABORT);
    return S_OK;
}

HRESULT CIOManager::ProcessEvent_OBEXEnabled()
{
    if (m_eCurrentPortState != PortState::EnablePending)
        return IgnoreEvent("CIOManager::ProcessEvent_OBEXEnabled");
    StopTimer(m_uEnableTimer, "CIOManager::ProcessEvent_OBEXEnabled");
    Advance(PortState::Enabled);
    return S_OK;
}

// Every object is answered once: with the session's response, or with Length 0 and no body when it
// was ignored (outside a session, or while a cancel is pending) or failed. A failure, or the
// plug-in's reason for declining, is told to the user only once the answer is out.
HRESULT CIOManager::ProcessEvent_OBEXRead()
{
    HRESULT hrObject = S_OK;
    if (m_pbyReceived == nullptr) {
        LogErrorDev("CIOManager::ProcessEvent_OBEXRead - Unexpected NULL Buffer - Failed");
        hrObject = ORVERR1_HR_FAILED;
    } else if (m_cbReceived < 2) {
        LogErrorDev("CIOManager::ProcessEvent_OBEXRead - Insufficient Data Size - Failed");
        hrObject = HR_INVALID_DATA;
    }
    const unsigned uServer = m_uServer;
    // The object's bytes stay in the server's buffer, taken from the receive state so that nothing
    // run while the plug-in reads them (a server released in a modal loop, say) gives it back
    // meanwhile; given back once read, before the next object can come.
    const auto giveBack = [this, uServer](BYTE* pbyObject) { ReturnObjectBuffer(pbyObject, uServer); };
    std::unique_ptr<BYTE, decltype(giveBack)> pObject(std::exchange(m_pbyReceived, nullptr), giveBack);
    const DWORD cbObject = std::exchange(m_cbReceived, 0);
    m_abyResponse.clear();
    bool bTransferFailed = false;
    std::string strDeclined;   // the plug-in's reason for declining the session
    if (m_eCurrentPortState == PortState::Connected && m_pObxUpldSess) {
        if (SUCCEEDED(hrObject)) {
            // The Type's bytes, widened by the server.
            char szType[3 * std::extent_v<decltype(m_wszObjectType)> + 1] = "";
            if (HelpWcsToMbs(szType, m_wszObjectType, sizeof szType) < 0)
                szType[0] = '\0';   // an unknown type: the session ignores the object
            hrObject = CallSession([&](CObxUpldSess& session) {
                const HRESULT hr = session.ProcessOBEXRead(szType, pObject.get(), cbObject, &m_abyResponse);
                strDeclined = session.TakeDeclinedMessage();
                return hr;
            });
        }
        pObject.reset();   // read: given back before the transfer is cancelled
        bTransferFailed = FAILED(hrObject);
        if (bTransferFailed)
            CancelFailedTransfer();
    } else {
        LogStatusDev("CIOManager::ProcessEvent_OBEXRead - Not In Session, Data Ignored");
        pObject.reset();
    }
    HRESULT hr = hrObject;
    // A server released while a plug-in's message box was open took its object along: nothing is
    // left to answer.
    if (m_pOrvObx1 && m_uServer == uServer) {
        const HRESULT hrSetup = SetupObject();
        UploadAnswerObject(*m_pOrvObx1, m_abyResponse);   // its failure is the server's log line
        if (SUCCEEDED(hr))
            hr = hrSetup;
    }
    if (bTransferFailed)
        m_ui.ShowConnTerminated(m_hParent, hrObject);
    if (!strDeclined.empty())
        m_ui.ShowDeclined(m_hParent, strDeclined);
    return hr;
}

HRESULT CIOManager::ProcessEvent_SelfEnabled()
{
    if (m_eCurrentPortState != PortState::SelfDisabled)
        return IgnoreEvent("CIOManager::ProcessEvent_SelfEnabled");
    Advance(PortState::Enabled);
    return S_OK;
}

HRESULT CIOManager::ProcessEvent_SelfDisabled()
{
    if (m_eCurrentPortState != PortState::Enabled)
        return IgnoreEvent("CIOManager::ProcessEvent_SelfDisabled");
    Advance(PortState::SelfDisabled);
    return S_OK;
}

// Receive progress of the current object; before any session header the session ignores it.
HRESULT CIOManager::ProcessEvent_OBEXObject(DWORD dwEvent)
{
    if (m_eCurrentPortState != PortState::Connected)
        return IgnoreEvent("CIOManager::ProcessEvent_OBEXObject");
    if (!m_pObxUpldSess)
        return S_OK;
    return CallSession([&](CObxUpldSess& session) { return session.ProcessOBEXFeedback(dwEvent); });
}

HRESULT CIOManager::IgnoreEvent(const char* pszHandler) const
{
    LogWarningDev("%s - Invalid m_eCurrentPortState = %i - Ignored", pszHandler, static_cast<int>(m_eCurrentPortState));
    return S_OK;
}

// A CONNECT or an object that failed ends the transfer: the cancel, or the session itself when
// the cancel cannot be made.
void CIOManager::CancelFailedTransfer()
{
    if (FAILED(CancelXferInProgress(0)))
        EndUploadSession(VPI_E_INCOMPLETE);
}

// The variables for the next object, emptied first: nothing of one object may pass for the next's.
HRESULT CIOManager::SetupObject()
{
    m_pbyReceived = nullptr;
    m_cbReceived = 0;
    m_wszObjectName[0] = 0;
    m_dwObjectNameSize = static_cast<DWORD>(std::size(m_wszObjectName));
    m_wszObjectType[0] = 0;
    m_dwObjectTypeSize = static_cast<DWORD>(std::size(m_wszObjectType));
    m_dwObjectLength = 0;
    return Server("CIOManager::SetupObject")
        .SetupObjectBuffer(&m_pbyReceived, &m_cbReceived, m_wszObjectName, &m_dwObjectNameSize, m_wszObjectType,
                           &m_dwObjectTypeSize, &m_dwObjectLength);
}

// Gives an object's buffer back to the server that handed it over. A server released meanwhile
// left what it had handed over to the client, which frees it itself.
void CIOManager::ReturnObjectBuffer(BYTE* pbyObject, unsigned uServer)
{
    if (m_pOrvObx1 && m_uServer == uServer)
        m_pOrvObx1->DeleteClientBuffer(pbyObject);   // a failure is the wrapper's log line
    else
        delete[] pbyObject;
}

void CIOManager::ReturnReceivedBuffer()
{
    if (m_pbyReceived != nullptr)
        ReturnObjectBuffer(m_pbyReceived, m_uServer);
    m_pbyReceived = nullptr;
    m_cbReceived = 0;
}

// A close that waited for the transfer's end goes on.
void CIOManager::CloseIfClosing()
{
    if (m_dwCancelReason != 1)
        return;
    m_dwCancelReason = 0;
    SafeHwndPostMessage(WM_CLOSE);
}

HRESULT CIOManager::CancelXferInProgress(DWORD in_dwReason)
{
    return IOManagerRun("CIOManager::CancelXferInProgress", [&] {
        // A cancel that comes late (the user's click after the link dropped) must not make a port
        // without a link Connected when the server confirms it.
        if (m_eCurrentPortState != PortState::Connected) {
            LogWarningDev("CIOManager::CancelXferInProgress - Invalid m_eCurrentPortState = %i - Failed",
                          static_cast<int>(m_eCurrentPortState));
            ThrowHr(ORVERR1_HR_INVALID_STATE);
        }
        m_dwCancelReason = in_dwReason;
        ThrowIfFailed(Server("CIOManager::CancelXferInProgress").Cancel());
        StartTimer(m_uCancelTimer, IDT_CANCEL_TIMER, m_timeouts.uCancelMs, "CIOManager::CancelXferInProgress");
        Advance(PortState::CancelPending);
        return S_OK;
    });
}

// The server is reset; it listens afresh without a new OBEXEnabled.
HRESULT CIOManager::CancelTimeoutHandler()
{
    return IOManagerRun("CIOManager::CancelTimeoutHandler", [&] {
        StopTimer(m_uCancelTimer, "CIOManager::CancelTimeoutHandler");
        if (m_eCurrentPortState != PortState::CancelPending) {
            LogWarningDev("CIOManager::CancelTimeoutHandler - Invalid m_eCurrentPortState = %i - Ignored",
                          static_cast<int>(m_eCurrentPortState));
            return S_OK;
        }
        COrvObx1& obx = Server("CIOManager::CancelTimeoutHandler");
        ThrowIfFailed(obx.Disable());
        ThrowIfFailed(obx.Enable());
        m_bObexConnected = false;
        EndUploadSession(VPI_E_INCOMPLETE);
        Advance(PortState::Enabled);
        CloseIfClosing();   // the reset dropped the link
        return S_OK;
    });
}

HRESULT CIOManager::ProcessUSDRequest(EUsdRequest in_eRequest, WPARAM in_wParam, LPARAM)
{
    return IOManagerRun("CIOManager::ProcessUSDRequest", [&] {
        // Any process can send the request: only the index of a device entry is taken, and -1 (every
        // entry) is not among them.
        if (in_wParam > BUSSERVER1_MAX_DEVICE_INDEX) {
            LogWarningDev("CIOManager::ProcessUSDRequest - Invalid wParam = %lu - Ignored",
                          static_cast<unsigned long>(in_wParam));
            return S_FALSE;
        }
        const int iDeviceIndex = static_cast<int>(in_wParam);
        switch (in_eRequest) {
        case EUsdRequest::Command: {
            const HowToOpenKutil eHow =
                m_eCurrentPortState == PortState::ErrorNotSetup ? HowToOpenKutil::Reset : HowToOpenKutil::Open;
            if (m_hParent == 0 || !PostMessage(m_hParent, WM_IOB_OPEN_KUTIL, static_cast<WPARAM>(eHow), 0)) {
                LogErrorApi("CIOManager::ProcessUSDRequest - PostMessage Failed");
                ThrowHr(ORVERR1_HR_API_FAILED);
            }
            return S_OK;
        }
        case EUsdRequest::Shutdown: {
            const HRESULT hr = IOManagerRemoveImageEntry(iDeviceIndex);
            if (hr == ORVERR1_HR_NOT_INITIALIZED) {   // a driver from before the broker's start, or a stranger
                LogWarningDev("CIOManager::ProcessUSDRequest - Unknown Image Entry = %i - Ignored", iDeviceIndex);
                return S_FALSE;
            }
            return hr;
        }
        case EUsdRequest::Startup: {
            const bool bOperational =
                iDeviceIndex == (m_iSTIDeviceName & 0xFFFF) &&
                (m_eCurrentPortState == PortState::Enabled || m_eCurrentPortState == PortState::Connected);
            return IOManagerCreateImageEntry(iDeviceIndex,
                                             bOperational ? STI_ONLINESTATE_OPERATIONAL : STI_ONLINESTATE_OFFLINE);
        }
        default:
            return S_OK;
        }
    });
}

HRESULT CIOManager::OnTimer(UINT_PTR in_nIDEvent)
{
    return IOManagerRun("CIOManager::OnTimer", [&] {
        switch (in_nIDEvent) {
        case IDT_CANCEL_TIMER:
            if (m_eCurrentPortState == PortState::CancelPending)
                return CancelTimeoutHandler();
            StopTimer(m_uCancelTimer, "CIOManager::OnTimer");
            return S_OK;
        case IDT_ENABLE_TIMER:
            return ExpireTimer(m_uEnableTimer, PortState::EnablePending, "CIOManager::OnTimer - Enable Timeout - Failed");
        case IDT_DISABLE_TIMER:
            return ExpireTimer(m_uDisableTimer, PortState::DisablePending,
                               "CIOManager::OnTimer - Disable Timeout - Failed");
        default:
            return S_FALSE;
        }
    });
}

// A timer fires once: it is stopped before anything else. An enable or disable that got no
// answer is fatal; a timer that outlived its state (it cannot, as its state's end stops it) is
// only stopped.
HRESULT CIOManager::ExpireTimer(UINT_PTR& inout_uTimer, PortState ePendingState, const char* pszTimeout)
{
    StopTimer(inout_uTimer, "CIOManager::OnTimer");
    if (m_eCurrentPortState != ePendingState)
        return S_OK;
    LogErrorDev("%s", pszTimeout);
    return ORVERR1_HR_TIMEOUT;
}
