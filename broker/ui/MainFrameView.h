// CMainFrameView: the broker's main window as the user and other processes reach it. A small
// frame with the "&File" menu, hidden until the hot key Ctrl+Shift+K shows it; its window of the
// class "OVVelloraIOB-Class" carries every message to CMainFrame, which owns the broker's logic.
// The view provides the main window's dialogs, turns menu choices into the window's commands, the
// machine's sleep into power notifications, the signals that ask the program to end into a close,
// and ends the program when the main window's close goes through.
//
// It owns the dialogs that report on sessions, which never wait for the user: the progress dialog
// of each session, at most one "Connection Terminated" dialog (a later failure shows its reason
// in it), at most one box with the action plug-in's reason for declining a session and at most one
// with a notice for the user (text recognition's, where the tray shows no balloon). Where no one
// sees the windows (no display), the last three are only logged: a dialog that no one can close
// would decline every session after it. So is the last notice, which the program waits for before
// it ends (its installation was removed).
//
// GUI thread only, while the application object lives.
#pragma once

#include <orv/platform/Types.h>

#include "broker/mainframe/MainFrame.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class CConnTerminatedDlg;
class CConnTerminatedDlgView;
class CCloseSignals;
class CPowerWatch;
class CProgressDlgs;
class QMessageBox;

// The "Unrecoverable Error" dialog for in_hr, modal, over in_hOwner (0: none). Without an
// application object (no display) nothing can be shown: the failure is in the log.
void IobShowUnrecoverableError(HWND in_hOwner, HRESULT in_hr);

class CMainFrameView : public QMainWindow, private IMainFrameUi {
public:
    CMainFrameView();
    ~CMainFrameView() override;

    // Makes the window with the title, hidden; 0 with the last error when it cannot be made
    // (ERROR_CLASS_ALREADY_EXISTS when another window took the class).
    HWND Create(const QString& strTitle);
    HWND Hwnd() const { return m_hWnd; }

private:
    void closeEvent(QCloseEvent* pEvent) override;

    void ShowConnTerminated(HWND in_hOwner, HRESULT in_hr) override;
    void ShowDeclined(HWND in_hOwner, const std::string& in_strMessage) override;
    void ShowNotice(HWND in_hOwner, const std::string& in_strMessage) override;
    void ShowLastNotice(HWND in_hOwner, const std::string& in_strMessage) override;
    IUploadProgress& Progress() override;
    void ShowUnrecoverableError(HWND in_hOwner, HRESULT in_hr) override;
    int ShowCommInitErr(PortState in_eState) override;
    HRESULT OpenIOCheckDlg(HWND* out_phDlg) override;
    std::unique_ptr<ITrayShell> CreateTrayShell(HWND in_hOwner) override;
    void ShowMainWindow(bool in_bShow) override;
    void EndMainWindow(int in_iExitCode) override;

    CMainFrame m_frame;
    HWND m_hWnd = 0;
    std::unique_ptr<CPowerWatch> m_pPowerWatch;
    std::unique_ptr<CProgressDlgs> m_pProgressDlgs;           // from Create
    std::unique_ptr<CConnTerminatedDlg> m_pTerminated;        // while its view is up
    QPointer<CConnTerminatedDlgView> m_pTerminatedView;
    QPointer<QMessageBox> m_pDeclinedBox;
    QPointer<QMessageBox> m_pNoticeBox;
    std::unique_ptr<CCloseSignals> m_pCloseSignals;
};
