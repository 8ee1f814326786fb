// The second half of CIOManager: what the broker does with each event of the OBEX server and with
// the main window's timers. An event that a state does not expect is logged and changes nothing:
// the server's events and the link's come from the port, so none of them may end the broker.
#include "broker/IOManager.h"

#include "broker/BrokerResource.h"
#include "broker/IOManagerInt.h"
#include "broker/OrvObx1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "obex/ObxEvent1.h"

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
    switch (static_cast<ObxEvent1>(dwEvent)) {
    case ObxEvent1::Reserved:
        LogErrorDev("CIOManager::ProcessOBEXEvent - Invalid Event Reserved - Failed");
        return ORVERR1_HR_FAILED;
    case ObxEvent1::None:
        LogWarningDev("CIOManager::ProcessOBEXEvent - Unexpected Event None");
        return S_OK;
    case ObxEvent1::LinkConnected:
        return ProcessEvent_LinkConnected();
    case ObxEvent1::OBEXDisabled:
        return ProcessEvent_OBEXDisabled();
    case ObxEvent1::LinkDisconnected:
        return ProcessEvent_LinkDisconnected();
    case ObxEvent1::OBEXEnabled:
        return ProcessEvent_OBEXEnabled();
    case ObxEvent1::SelfEnabled:
        return ProcessEvent_SelfEnabled();
    case ObxEvent1::SelfDisabled:
        return ProcessEvent_SelfDisabled();
    default:
        LogErrorDev("CIOManager::ProcessOBEXEvent - Event Unexpected = %ul", static_cast<unsigned>(dwEvent));
        return E_INVALIDARG;
    }
}

// The link comes up only on a port that listens; elsewhere (a disable or an enable still pending,
// a cancel) the pending state must wait for its own event.
HRESULT CIOManager::ProcessEvent_LinkConnected()
{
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

HRESULT CIOManager::ProcessEvent_LinkDisconnected()
{
    if (m_eCurrentPortState != PortState::Connected && m_eCurrentPortState != PortState::CancelPending)
        return IgnoreEvent("CIOManager::ProcessEvent_LinkDisconnected");
    Advance(PortState::Enabled);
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

HRESULT CIOManager::IgnoreEvent(const char* pszHandler) const
{
    LogWarningDev("%s - Invalid m_eCurrentPortState = %i - Ignored", pszHandler, static_cast<int>(m_eCurrentPortState));
    return S_OK;
}

HRESULT CIOManager::OnTimer(UINT_PTR in_nIDEvent)
{
    return IOManagerRun("CIOManager::OnTimer", [&] {
        switch (in_nIDEvent) {
        case IDT_CANCEL_TIMER:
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
