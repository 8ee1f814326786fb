// CMainFrame: the broker's hidden main window and its only message hub. Every event of the broker
// reaches it as a window message: the second half of the start-up, the OBEX server's event
// announcements, the still-image driver's three requests, the configuration utility's requests,
// the state machine's change notices, the tray icon's callbacks, timers, the hot key, power
// notifications, menu commands, the text recognition worker's progress and the close. It owns the port state machine (CIOManager) and the
// tray icon (CTrayIcon), turns messages into calls on them, keeps a registered configuration
// utility informed (KUtilMessages.h) and runs the fatal-failure path.
//
// A second start of the program hands its mode over: "/RegServer" and "/UnregServer" are carried
// out here and answered with their result.
//
// Messages from other processes are checked before use: a utility's window must be a live window
// of the user, the driver's device index lies in range (CIOManager), and a request or broadcast
// that does not fit is logged and ignored; only the broker's own failures end it. A registered
// utility's window that has gone is recognised, as window numbers are never reused.
//
// The broker watches its installation (the folder of its program). Once an installer is done with
// it, an installation replaced (upgraded, reinstalled, installed over) makes the broker close as it
// closes for the user and end with IOB_EXIT_RESTART, so that the program starts its new version in
// its place with the same settings (the port, the tray icon's); one removed makes it close and tell
// the user once, before it ends. Either waits for the session being received to end. Where the
// system gives no watch, the change is noticed at the port's next change of state.
//
// The text recognition worker's progress shows in the tray icon's tip; when it reports that a
// document stayed without text for a reason the user can mend, the user is told once, in a balloon
// at the icon, or else in a box that does not wait for the user.
//
// Close, in order: a port that is receiving cancels the transfer first; a port in any other state
// but Uninitialized is shut down by the state machine, which posts WM_CLOSE again once it has
// released the OBEX server; then IOB_CLOSING goes to a registered utility and the window ends the
// program. A close that waits for a cancel goes on once the cancel is over (answered, timed out or
// the link lost), so no session is left without its end. A fatal failure shows the "Unrecoverable
// Error" dialog and closes at once.
//
// The object never goes while one of its handlers runs: EndMainWindow only asks the user
// interface to end the program once the current message returns, and the object is destroyed
// after the message loop.
//
// User-interface thread only. Its dialogs are modal and keep dispatching the broker's messages,
// so a handler may run while another waits for a dialog.
#pragma once

#include <orv/platform/Types.h>

#include "broker/iomanager/IOManager.h"
#include "broker/mainframe/TrayShell.h"

#include <memory>
#include <optional>
#include <string>

class COrvFolderWatch;
class CTrayIcon;

// The exit code that EndMainWindow gets when the installation was replaced: the program then runs
// its new version in its place, and the process's exit code is the new version's.
constexpr int IOB_EXIT_RESTART = 2;

// What the main window asks of the user interface around it: its dialogs and the window itself.
class IMainFrameUi : public IIOManagerUi {
public:
    // The "Unrecoverable Error" dialog for in_hr, modal, owned by in_hOwner.
    virtual void ShowUnrecoverableError(HWND in_hOwner, HRESULT in_hr) = 0;
    // The "Communication Initialization Error" dialog for the port state, modal and without owner:
    // IDOK, or IDCANCEL when the user wants the configuration utility.
    virtual int ShowCommInitErr(PortState in_eState) = 0;
    // Opens the modeless port status dialog: S_OK and its window; S_FALSE and 0 where the
    // program has none; a failure when it could not be made.
    virtual HRESULT OpenIOCheckDlg(HWND* out_phDlg) = 0;
    // The notification area for the tray icon of the window in_hOwner, whose callback message its
    // clicks become; nullptr when it cannot be made.
    virtual std::unique_ptr<ITrayShell> CreateTrayShell(HWND in_hOwner) = 0;
    // Tells the user in_strMessage over in_hOwner; returns at once, as ShowDeclined does.
    virtual void ShowNotice(HWND in_hOwner, const std::string& in_strMessage) = 0;
    // Tells the user in_strMessage and returns once the user has read it: the program ends then.
    // Where no one sees the windows, it is only logged.
    virtual void ShowLastNotice(HWND in_hOwner, const std::string& in_strMessage) = 0;
    // The hot key brings the window to the front, shown; the menu hides it again.
    virtual void ShowMainWindow(bool in_bShow) = 0;
    // The close went through: the window goes and the program ends with in_iExitCode (1 after a
    // fatal failure) once the current message has been handled.
    virtual void EndMainWindow(int in_iExitCode) = 0;

protected:
    ~IMainFrameUi() = default;
};

class CMainFrame {
public:
    // Registers the configuration utility's messages. in_timeouts: the state machine's.
    explicit CMainFrame(IMainFrameUi& in_ui, const IOManagerTimeouts& in_timeouts = {});
    // The tray icon goes first, then the state machine.
    ~CMainFrame();
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // The window's procedure: the answer to a message it handled, or nothing for one that gets the
    // default processing (a power notification is handled and then gets it too).
    std::optional<LRESULT> WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept;

private:
    std::optional<LRESULT> OnRegisteredMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    std::optional<LRESULT> OnCommand(WORD wId);

    void OnInitStack();
    void OnOpenKUtil(WPARAM wParam);
    void OnIoManagerUpdate();
    void OnXferCancelRequest();
    void OnTrayCallBack(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR nIDEvent);
    void OnHotKey();
    void OnPowerBroadcast(WPARAM wParam, LPARAM lParam);
    void OnClose();
    void OnOBEXEvent();
    void OnTextRecognition(WPARAM wParam, LPARAM lParam);
    void OnInstallationChanged();
    void OnUSDRequest(EUsdRequest eRequest, const char* pszHandler, WPARAM wParam, LPARAM lParam);
    LRESULT OnKUtilRegisterRequest(WPARAM wParam, LPARAM lParam);
    LRESULT OnKUtilConfigUpdateRequest(WPARAM wParam, LPARAM lParam);
    LRESULT OnSecondInstance(WPARAM wParam);
    void OnMenu_OpenKUtil();
    void OnMenu_Iochecker();
    void OnMenu_CommToggleActive();
    void OnMenu_IconToggleVisible();

    void IOBFail(HRESULT hr);
    template <class F>
    void RunFatalOnFailure(const char* pszHandler, F&& fnBody);
    template <class F>
    LRESULT RunKUtilRequest(const char* pszHandler, F&& fnBody);

    // The handler's own name and the missing member, when a message comes before the start-up made
    // them or after it failed.
    bool HasIOManager(const char* pszHandler) const;
    bool HasTrayIcon(const char* pszHandler) const;
    PortInfo CurrentPortInfo() const;
    void OpenKUtil(HowToOpenKutil eHow);
    // Shows a notice in the tray icon's balloon, or in a box where there is none.
    void ShowNotice(const std::string& strNotice);
    void WatchInstallation();
    // Closes for a replaced or removed installation once no session is received.
    void CloseForInstallationWhenIdle();
    bool IsKUtilRegistered() const;
    bool TellRegisteredKUtil();
    // Posts a notice to the registered utility; false when it could not be posted.
    bool NotifyKUtil(WPARAM wCode, LPARAM lValue) const;
    bool IsShutDownRequested() const;
    void ContinueClose();
    void CloseNow();

    IMainFrameUi& m_ui;
    const IOManagerTimeouts m_timeouts;

    HWND m_hWnd = 0;                  // this window, from its first message
    HWND m_hIOCheckDlg = 0;           // the open port status dialog, while IsWindow says it exists
    bool m_bIOBFailed = false;        // set by IOBFail: the close skips the state machine
    bool m_bClosePending = false;     // a close waits for the transfer's cancel or the shut-down
    bool m_bClosed = false;           // the close went through; every later message is ignored
    bool m_bCommInitErrShown = false; // a "Communication Initialization Error" dialog is up
    // What became of the installation the broker runs from.
    enum class EInstallation { Unchanged, Replaced, Removed };
    EInstallation m_eInstallation = EInstallation::Unchanged;
    bool m_bClosingForInstallation = false;   // the close under way is the installation's, not the user's
    std::unique_ptr<COrvFolderWatch> m_pInstallationWatch;   // from OnInitStack, where the system gives one
    HWND m_hKUtilWnd = 0;             // the registered configuration utility's window
    std::unique_ptr<CIOManager> m_pIOManager;   // from OnInitStack
    std::unique_ptr<CTrayIcon> m_pTrayIcon;     // from OnInitStack

    // Registered message numbers; 0 until registered (and never matched then).
    UINT m_uKUtilRegisterMsg = 0;
    UINT m_uKUtilConfigUpdateMsg = 0;
    UINT m_uIOBNoticeMsg = 0;
    UINT m_uSecondInstanceMsg = 0;
    UINT m_uOcrProgressMsg = 0;
    UINT m_uObexEventMsg = 0;          // from OnInitStack
    UINT m_uUsdCommandMsg = 0;         // from the broker description, in OnInitStack
    UINT m_uUsdShutdownMsg = 0;
    UINT m_uUsdStartupMsg = 0;
};
