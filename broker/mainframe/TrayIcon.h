// CTrayIcon: the broker's icon in the notification area, as its main window (CMainFrame) drives
// it. Its picture and tip show the port and its state; it flashes while the appliance is connected
// or the port has failed (timer IDT_ICON_FLASH_TIMER on the main window); a left click opens the
// configuration utility, a right click the context menu, whose commands go to the main window. It
// keeps the port information it was last given, the user's choice to show the icon (IconInTray),
// the choice its context menu last offered for enabling communication, and it starts the
// configuration utility (PathToKUtil) for the whole broker. While the text recognition worker
// makes documents searchable, the tip has a second line that says how far it is (document k of n,
// page i of N, as each page ends), gone when it has ended; the icon also
// carries the messages the broker has for the user, where the shell shows balloons.
//
// The icon-added flag follows the requests, not the shell's answers: an add that the shell refused
// still counts, and a later modify that fails adds the icon again (so an icon comes back once a
// notification area appears).
//
// States: created -> initialised (Initialize) -> destroyed (the timer stops, the icon goes). Every
// operation but Initialize and GetTrayInfo fails with 0x80070015 before Initialize succeeded.
//
// User-interface thread only.
#pragma once

#include <orv/platform/Types.h>

#include "broker/mainframe/TrayShell.h"
#include "common/PortState.h"
#include "ocr/OcrJobs.h"

#include <memory>
#include <string>

// The icon's identifier in its callback message (wParam of WM_IOB_TRAY_CALLBACK).
constexpr WPARAM TRAY_ICON_ID = 555;

// Update's show modes: show, hide, or keep the icon as the user chose.
constexpr DWORD TRAY_HIDE_ICON = 0;
constexpr DWORD TRAY_SHOW_ICON = 1;
constexpr DWORD TRAY_KEEP_VISIBILITY = 0xFFFF;

// The icon flashes every 750 ms.
constexpr UINT TRAY_FLASH_MS = 750;

// What the icon shows: its picture and its tip.
struct NotifyIconData {
    UINT uIcon = 0;        // IDI_...; 0 before the first picture
    std::string strTip;    // the port's line of at most 63 characters; then the recognition's, if any
};

// What GetTrayInfo hands out.
struct TrayInfo {
    DWORD dwEnableNext = 0;     // 1: the context menu last offered "Enable" for communication
    DWORD dwIconVisible = 0;    // 1: the user wants the icon shown (IconInTray)
    DWORD dwFlashPhase = 0;     // which of the two pictures was shown last
    NotifyIconData notifyIcon;
    UINT_PTR uFlashTimer = 0;   // IDT_ICON_FLASH_TIMER while the icon flashes, else 0
};

class CTrayIcon {
public:
    explicit CTrayIcon(std::unique_ptr<ITrayShell> in_pShell) : m_pShell(std::move(in_pShell)) {}
    ~CTrayIcon();
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // in_hParent: the main window, which receives the callback message and the flash timer. Reads
    // IconInTray (0 or 1) and PathToKUtil; either missing fails.
    HRESULT Initialize(HWND in_hParent, const PortInfo* in_pPortInfo);
    // Takes the port information; in_dwShowMode TRAY_SHOW_ICON or TRAY_HIDE_ICON also changes the
    // user's choice and stores it in IconInTray, TRAY_KEEP_VISIBILITY leaves it.
    HRESULT Update(const PortInfo& in_portInfo, DWORD in_dwShowMode);
    // Timer IDT_ICON_FLASH_TIMER of the main window.
    HRESULT FlashIconProc(UINT_PTR in_nIDEvent);
    // The icon's callback: a left click opens the utility (with "/Reset" while no port is set
    // up), a right click the context menu.
    HRESULT CBProc(WPARAM in_wIconId, LPARAM in_lMouseMessage);
    HRESULT OnContextMenu();
    // Starts the configuration utility: in_dwHow 2 with "/UserSetup", 3 with "/Reset", any other
    // value without a parameter. A utility that cannot be started is the caller's failure to log.
    HRESULT OpenKUtil(DWORD in_dwHow);
    // Flips the user's choice only; the caller then calls Update with it.
    HRESULT ToggleVisible();
    HRESULT GetTrayInfo(TrayInfo* out_pTrayInfo) const;
    // The worker's progress: the document and the page it recognises, of how many; a position of
    // zeros when it has ended, which takes the line away. The caller checked the position.
    HRESULT SetRecognition(const OcrPosition& in_position);
    // A message for the user in a balloon at the icon: S_OK when the shell took it, S_FALSE when no
    // icon can show it (hidden by the user, or no notification area), for the caller to tell the
    // user otherwise.
    HRESULT ShowNotice(const std::string& in_strText);
    bool IsInitialized() const { return m_bInitialized; }

private:
    bool CheckInitialized(const char* pszNotInitialized) const;
    void WriteIconInTray(DWORD dwIconInTray);
    void ComposeTip();
    void ModifyOrAddAgain();
    void KillFlashTimer();

    const std::unique_ptr<ITrayShell> m_pShell;
    bool m_bInitialized = false;
    bool m_bIconAdded = false;     // the icon was added (whatever the shell answered) and not deleted
    bool m_bModifyFailing = false; // the last modify failed (and was logged)
    HWND m_hParent = 0;
    UINT m_uStateIcon = 0;         // the picture of the current state; 0 before the first
    PortInfo m_portInfo;           // as last given; current state 1 until the first update
    TrayInfo m_info;
    std::string m_strPortTip;      // the tip's line of the port, cut to what the shell holds
    std::string m_strRecognition;  // its line of text recognition; empty while the worker is idle
    std::string m_strPathToKUtil;  // "PathToKUtil": the utility's program
};
