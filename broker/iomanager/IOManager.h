// CIOManager: the broker's port state machine. It owns the port the user selected: reads the
// communication settings, creates, initialises, enables and disables the OBEX server for the port's
// still-image device (through COrvObx1), announces the port in the device's image entry, and moves
// through the port states towards the state that the user, the configuration utility or the
// shut-down wants. The OBEX server's events and the still-image driver's requests that drive the
// running port are dispatched here too (IOManagerDispatch.cpp): a CONNECT opens an upload session
// (CObxUpldSess), every object received is answered, and a DISCONNECT, a cancel, the lost link or a
// failure ends the session.
//
// The main window creates one, forwards requests to it and runs UpdateState once for every
// WM_IOB_STATE_CHANGED the state machine posts: a transition advances one handler per message, so
// other messages interleave between its steps. Each handler of UpdateState, by current state
// (rows) and wanted state (columns); "->" is a new state and a post, "error" fails 0x80041003:
//
//   state                 wanted 0  wanted 1             wanted 2                  wanted 3
//   1 Uninitialized       error     -> 0, WM_CLOSE       -> 4                      -> 4
//   2, 3 errors           error     -> 1                 -> 4                      -> 4
//   4 Activated           error     release, -> 1        release, read, -> 5       read, create: -> 7 | 3
//   5 Disabled            -         -> 4                 complete                  -> 4
//   6, 9 pending          error     wait                 wait                      wait
//   7 Initialized         error     -> 4                 -> 4                      enable: 9 | 8 | 3
//   8 ErrorCantListen     error     -> 1                 -> 7                      -> 7
//   10 Enabled            -         disable: 6           disable: 6                complete, rate, online
//   11, 13                -         -                    -                         -
//   12 SelfDisabled       -         disable: 6           disable: 6                -
//
// Where settings are insufficient (state 2) or the port cannot be opened (states 3, 8) the
// operation succeeds and hands the main window HowToOpenKutil 3 or 4. The pending states wait for
// the server's event, each with a one-shot timer on the main window: 9 EnablePending (255), 6
// DisablePending (256), 13 CancelPending (254). A timer runs only while its state lasts; the event
// that ends the state stops it, and OnTimer stops it when it fires.
//
// User-interface thread only. A plug-in's message box is modal and keeps dispatching the broker's
// messages, so a handler may run while a session's call waits for the user; handlers read the
// state afresh after a call into a session returns.
#pragma once

#include <orv/platform/Types.h>

#include "common/PortState.h"

#include <memory>
#include <string>
#include <vector>

class CObxUpldSess;
class COrvObx1;
class IUploadProgress;

// The main window's timers that the state machine runs.
constexpr UINT_PTR IDT_CANCEL_TIMER = 254;
constexpr UINT_PTR IDT_ENABLE_TIMER = 255;
constexpr UINT_PTR IDT_DISABLE_TIMER = 256;

// The still-image driver's requests (its messages carry the sender's device index).
enum class EUsdRequest : int { Command = 1, Shutdown = 2, Startup = 3 };

// The lengths of those timers, ms.
struct IOManagerTimeouts {
    UINT uCancelMs = 2500;     // a cancel without answer: the server is reset
    UINT uEnableMs = 10000;    // an enable without OBEXEnabled: fatal
    UINT uDisableMs = 10000;   // a disable without OBEXDisabled: fatal
};

// What the state machine asks of the broker's user interface; the main window provides it.
class IIOManagerUi {
public:
    // Tells the user that a session ended abnormally with in_hr: the "Connection Terminated"
    // dialog over in_hOwner, which holds a CConnTerminatedCounter while it is up. Returns at once:
    // nothing the appliance waits for waits on the user.
    virtual void ShowConnTerminated(HWND in_hOwner, HRESULT in_hr) = 0;
    // Shows the action plug-in's reason for declining a session (in_strMessage) over in_hOwner.
    // Returns at once, as ShowConnTerminated does.
    virtual void ShowDeclined(HWND in_hOwner, const std::string& in_strMessage) = 0;
    // Where the upload sessions report their progress.
    virtual IUploadProgress& Progress() = 0;

protected:
    ~IIOManagerUi() = default;
};

class CIOManager {
public:
    explicit CIOManager(IIOManagerUi& in_ui, const IOManagerTimeouts& in_timeouts = {});
    // Stops the timers, releases the OBEX server and deletes an upload session without ending it.
    ~CIOManager();
    CIOManager(const CIOManager&) = delete;
    CIOManager& operator=(const CIOManager&) = delete;

    // in_hParent: the main window, which receives the posts and owns the timers;
    // in_uObexEventMessage: the message the OBEX server announces its events with. Removes every
    // image entry of the broker, reads the settings and asks for the state "SelPortEnabled" names.
    HRESULT Initialize(HWND in_hParent, UINT in_uObexEventMessage, HowToOpenKutil* out_eHowToOpenKutil);
    // A request for the port to reach in_ePortDesiredState; queued behind a running transition.
    HRESULT SetDesiredState(PortDesiredState in_ePortDesiredState, HowToOpenKutil* out_eHowToOpenKutil);
    // The selected port or its settings changed.
    HRESULT SetNewPort(HowToOpenKutil* out_eHowToOpenKutil);
    // In state 10: the server takes "ComPortMaxBaudRate" anew.
    HRESULT UpdateCommRate();
    // Runs the handler of the current state once.
    HRESULT UpdateState(HowToOpenKutil* out_eHowToOpenKutil);
    HRESULT GetPortInfo(PortInfo* out_pPortInfo) const;
    bool IsInitialized() const { return m_bInitialized; }
    // The request queued behind the running transition (None when there is none).
    PortDesiredState NextDesiredState() const { return m_eNextDesiredState; }
    // The port rests in an error state (2, 3, 8 or 12): no transition runs.
    bool IsErrorState() const;

    // One event of the OBEX server, for each OBEX event message the main window receives. No event
    // ends the broker: a failed server is released and the port activated again.
    HRESULT ProcessOBEXEvent();
    // A request of the still-image driver in another process; in_wParam is its device index, checked
    // here: S_FALSE (logged) for one outside 0 to 255 and for a shutdown of an entry that does not
    // exist. in_lParam is not used.
    HRESULT ProcessUSDRequest(EUsdRequest in_eRequest, WPARAM in_wParam, LPARAM in_lParam);
    // Cancels the transfer of the Connected port: the server answers the appliance's next PUT with a
    // cancel and the port waits in CancelPending. in_dwReason 1: the main window is closing, and
    // closes once the link drops or the cancel times out. 0x80041003 in any other state.
    HRESULT CancelXferInProgress(DWORD in_dwReason);
    // The cancel got no answer in time: the server is disabled and enabled again, the session ends.
    HRESULT CancelTimeoutHandler();
    // A WM_TIMER of the main window. Enable and disable timeouts answer 0x80041005, which the main
    // window treats as fatal; S_FALSE for a timer that is not the state machine's.
    HRESULT OnTimer(UINT_PTR in_nIDEvent);

private:
    // Handlers raise CHrError; the public operations catch it.
    void RequestState(PortDesiredState ePortDesiredState, HowToOpenKutil& eHowToOpenKutil);
    void RequestWithoutTransition(PortDesiredState ePortDesiredState, HowToOpenKutil& eHowToOpenKutil);
    void RunUpdateState(HowToOpenKutil& eHowToOpenKutil);
    void UpdateStateUninitialized();
    void UpdateStateError(const char* pszHandler);
    void UpdateStateActivated(HowToOpenKutil& eHowToOpenKutil);
    void UpdateStateDisabled(HowToOpenKutil& eHowToOpenKutil);
    void UpdateStatePending(const char* pszHandler);
    void UpdateStateInitialized(HowToOpenKutil& eHowToOpenKutil);
    void UpdateStateErrorCantListen();
    void UpdateStateEnabled();
    void UpdateStateSelfDisabled();
    [[noreturn]] void InvalidDesiredState(const char* pszHandler) const;

    bool GetRegSettings(HowToOpenKutil& eHowToOpenKutil);
    void WriteSelPortEnabled(DWORD dwSelPortEnabled);
    void CreateServer(HowToOpenKutil& eHowToOpenKutil);
    void EnableServer(HowToOpenKutil& eHowToOpenKutil);
    void DisableServer(const char* pszHandler);
    void ReleaseServer();
    void CompleteTransition();
    COrvObx1& Server(const char* pszHandler);

    void Advance(PortState eState);
    void SafeHwndPostMessage(UINT uMsg) const;
    void StartTimer(UINT_PTR& inout_uTimer, UINT_PTR nIDEvent, UINT uElapse, const char* pszHandler);
    void StopTimer(UINT_PTR& inout_uTimer, const char* pszHandler);

    HRESULT DispatchEvent(DWORD dwEvent);
    HRESULT ProcessEvent_OBEXFailed();
    HRESULT ProcessEvent_OBEXCanceled();
    HRESULT ProcessEvent_OBEXConnect();
    HRESULT ProcessEvent_LinkConnected();
    HRESULT ProcessEvent_OBEXDisabled();
    HRESULT ProcessEvent_OBEXDisconnect();
    HRESULT ProcessEvent_LinkDisconnected();
    HRESULT ProcessEvent_OBEXEnabled();
    HRESULT ProcessEvent_OBEXRead();
    HRESULT ProcessEvent_SelfEnabled();
    HRESULT ProcessEvent_SelfDisabled();
    HRESULT ProcessEvent_OBEXObject(DWORD dwEvent);
    HRESULT ExpireTimer(UINT_PTR& inout_uTimer, PortState ePendingState, const char* pszTimeout);
    HRESULT IgnoreEvent(const char* pszHandler) const;

    HRESULT OpenSession();
    void CancelFailedTransfer();
    HRESULT SetupObject();
    void ReturnObjectBuffer(BYTE* pbyObject, unsigned uServer);
    void ReturnReceivedBuffer();
    void CloseIfClosing();
    template <class F>
    HRESULT CallSession(F&& fnCall);
    void EndUploadSession(HRESULT hrStatus);
    void EndDeferredSessions();

    IIOManagerUi& m_ui;
    const IOManagerTimeouts m_timeouts;

    bool m_bInitialized = false;
    bool m_bCoInitialized = false;   // this object's start of COM, undone by the destructor
    bool m_bNewPortPending = false;  // a port change waits for the port to be disabled

    HWND m_hParent = 0;              // the main window
    UINT m_uObexEventMessage = 0;    // "OVVelloraIOB-OBEXEventMsg" as the main window registered it
    UINT_PTR m_uCancelTimer = 0;     // IDT_CANCEL_TIMER while it runs, else 0
    UINT_PTR m_uEnableTimer = 0;
    UINT_PTR m_uDisableTimer = 0;

    // The communication settings as last read.
    DWORD m_dwSelPortEnabled = 0;        // 1 communication wanted on
    std::string m_szSelPortName = "None";
    DWORD m_dwSelPortType = 0;           // 0 none, 1 infrared, 2 serial
    char m_szSTIDeviceName[MAX_PATH] = "";      // "SelPortSTIMoniker": ...Image\NNNN
    WCHAR m_wszSTIDeviceName[MAX_PATH] = {};    // the same, the OBEX server's device name
    int m_iSTIDeviceName = -1;           // NNNN, 0 to 254; -1 until a valid moniker was read
    DWORD m_ulCurrentBusId = 0;          // "SelPortId", the OBEX server's id
    DWORD m_dwRetryInterval = 0;         // "InitIOMRetryInterval", low 16 bits; nothing depends on it
    DWORD m_dwComPortMaxBaudRate = 0;

    std::unique_ptr<COrvObx1> m_pOrvObx1;   // the OBEX server, from activation to release
    unsigned m_uServer = 0;                  // counts the servers created: tells one from the next

    // The OBEX session.
    DWORD m_dwCancelReason = 0;      // 1: the closing main window cancelled, 0: the user or a failure
    bool m_bObexConnected = false;   // a CONNECT was answered; until DISCONNECT or the lost link
    WCHAR m_wszConnectName[64] = {}; // the CONNECT's Name as sent, echoed in the answer
    WCHAR m_wszConnectWho[64] = {};
    // The variables registered for the next object; the server writes them as it arrives.
    BYTE* m_pbyReceived = nullptr;   // the object's buffer, the server's: returned with DeleteClientBuffer
    DWORD m_cbReceived = 0;
    WCHAR m_wszObjectName[64] = {};
    DWORD m_dwObjectNameSize = 0;
    WCHAR m_wszObjectType[64] = {};
    DWORD m_dwObjectTypeSize = 0;
    DWORD m_dwObjectLength = 0;
    std::vector<BYTE> m_abyResponse; // the last object's answer, until the server has written it

    // The upload session; a modal loop inside one of its calls may end it, so that it is ended and
    // deleted only once no call of a session is on the stack.
    struct EndingSession {
        std::unique_ptr<CObxUpldSess> pSession;
        HRESULT hrStatus;
    };
    std::unique_ptr<CObxUpldSess> m_pObxUpldSess;   // the current OBEX session's, or none
    std::vector<EndingSession> m_aEndingSessions;    // ended, waiting for their calls to return
    int m_nSessionCalls = 0;                         // calls of a session on the stack

    PortState m_eCurrentPortState = PortState::Uninitialized;
    PortDesiredState m_ePortDesiredState = PortDesiredState::None;
    PortDesiredState m_eNextDesiredState = PortDesiredState::None;
};
