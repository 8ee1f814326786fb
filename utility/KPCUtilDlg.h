// CKPCUtilDlg: the utility's property sheet, without any widget (its view is KPCUtilDlgView.h). It
// holds the pages of its mode, and it is the utility's end of the conversation with the broker: it
// finds the broker's window and registers with it, starts and stops the broker and shows or hides
// its tray icon from the system menu, hands the broker's notices to its pages, and unregisters when
// the sheet ends, however it ends.
//
// The system menu mirrors what the sheet knows of the broker:
//   no broker known, or stopped by the user   About, -, Start, -
//   the broker told the sheet that it runs    About, -, Show or Hide tray icon, Stop, -
// Start is disabled while the sheet looks for the broker it started.
//
// User-interface thread only; the sheet's window (its view's) receives the broker's notices and
// the timer of the search.
#pragma once

#include <orv/platform/Types.h>
#include <orv/ui/Sheet.h>

#include "utility/KUtilPage.h"

#include <memory>
#include <string>
#include <vector>

struct OrvIoPort;

// The mode the command line chose.
enum class EKUtilMode {
    eNormal,      // property sheet
    eUserSetup,   // setup wizard ("/UserSetup"), kept above other windows
    eReset,       // reset wizard ("/Reset"): the broker found its settings insufficient
};

// The pages the sheet can hold.
enum class EKUtilPage { eComm, eCaps, eTips, eLinks, eInitIntro, eResetIntro, eInitConfirm };

// What the sheet and its pages ask of the user interface beyond the sheet itself.
class IKUtilDialogs {
public:
    // The About box, modal over the sheet; in_strHelpFile: the file of its context help.
    virtual void ShowAbout(HWND in_hOwner, const std::string& in_strHelpFile) = 0;
    // "Port Configuration Error" for the port (none: nullptr): IDOK keeps the current setup,
    // IDCANCEL goes back to choose another port.
    virtual int ShowCommCfgErr(HWND in_hOwner, const OrvIoPort* in_pPort) = 0;

protected:
    ~IKUtilDialogs() = default;
};

// Waits of the sheet and its pages, ms; tests shorten them.
struct KUtilTimings {
    UINT uStartWaitMs = 1000;        // after starting the broker, before looking for its window
    UINT uSearchIntervalMs = 500;    // between two looks
    int nSearches = 50;              // looks before the sheet gives up
    UINT uRequestPauseMs = 100;      // between two requests to the broker, so that it takes them in order
};

// An item of the system menu.
struct KUtilMenuItem {
    UINT uCommand;        // IDM_..., 0 for a separator
    std::string strText;
    bool bEnabled;
};

// The class of the sheet's window, by which the broker's notices reach it and a second start of the
// utility finds the first (whose title changes with the wizard's pages).
constexpr const char* KUTIL_SHEET_CLASS = "OVVelloraKUtil-Class";

// The timer of the search for the broker's window, on the sheet's window.
constexpr UINT_PTR IDT_FIND_IOB = 1;

class CKPCUtilDlg {
public:
    CKPCUtilDlg(EKUtilMode in_eMode, IKUtilDialogs& in_dialogs, const KUtilTimings& in_timings = {});
    ~CKPCUtilDlg();
    CKPCUtilDlg(const CKPCUtilDlg&) = delete;
    CKPCUtilDlg& operator=(const CKPCUtilDlg&) = delete;

    COrvSheet& Sheet() { return m_sheet; }
    EKUtilMode Mode() const { return m_eMode; }
    bool IsWizard() const { return m_eMode != EKUtilMode::eNormal; }
    bool IsTopmost() const { return m_eMode == EKUtilMode::eUserSetup; }
    // The pages, in the sheet's order.
    const std::vector<EKUtilPage>& PageKinds() const { return m_aePages; }
    CKUtilPage& Page(size_t iPage) const { return *m_apPages.at(iPage); }
    template <class T>
    T* FindPage() const
    {
        for (const std::unique_ptr<CKUtilPage>& pPage : m_apPages) {
            if (auto* pFound = dynamic_cast<T*>(pPage.get()))
                return pFound;
        }
        return nullptr;
    }

    // Once the sheet has its window: reads the broker's description, registers with a running
    // broker, reads the help file's path, builds the system menu. A failing step is logged and
    // leaves the later ones undone.
    void OnInitDialog(HWND in_hSheetWnd);
    // A message of the sheet's window; false for one the sheet leaves to the window's default.
    bool OnWindowMessage(UINT in_uMsg, WPARAM in_wParam, LPARAM in_lParam);
    // A command of the system menu (the low four bits are ignored).
    void OnSysCommand(UINT in_nID);
    // "IOB Notice of Config Update".
    void OnNotifyConfigUpdate(WPARAM in_wParam, LPARAM in_lParam);
    void OnTimer(UINT_PTR in_nIDEvent);
    // Context help on a control of the active page or of the sheet; any other control (one of an
    // action's panel without help of its own) asks for the page's.
    void OnHelp(int in_iControlId) const;
    // The sheet has ended (OK, Finish, Cancel, closed): unregisters from the broker.
    void OnSheetEnded();

    HWND SheetWindow() const { return m_hSheetWnd; }
    // The broker's window: 0 while unknown; valid while the broker runs.
    HWND IOBWindow() const { return m_hIOBWnd; }
    // The broker ended without the user's asking (IOB_CLOSING), and the sheet closes with it.
    bool IOBWentAway() const { return m_bIOBWentAway; }
    bool IsIOBWindowValid() const;
    // Posts "KUtil Request for Config Update" to the broker.
    BOOL PostConfigUpdate(WPARAM in_wCode, LPARAM in_lValue) const;
    const std::vector<KUtilMenuItem>& SystemMenu() const { return m_aMenu; }
    bool IsSearchingForIOB() const { return m_nSearchesLeft > 0; }
    IKUtilDialogs& Dialogs() const { return m_dialogs; }
    const std::string& HelpFile() const { return m_strHelpFile; }   // "PathToHelp"; empty until read
    const KUtilTimings& Timings() const { return m_timings; }

private:
    std::unique_ptr<CKUtilPage> MakePage(EKUtilPage ePage);
    HRESULT ReadHelpFile();
    void RegisterWithIOB(HWND hIOBWnd);
    void StartIOB();
    void FindIOB();
    void EndSearch();
    bool HasMenuItem(UINT uCommand) const;
    void InsertMenuItem(size_t iPosition, UINT uCommand, UINT uText);
    void EnableMenuItem(UINT uCommand, bool bEnabled);
    void RemoveMenuItem(UINT uCommand);
    void PassOnToPages(WPARAM wParam, LPARAM lParam);

    const EKUtilMode m_eMode;
    IKUtilDialogs& m_dialogs;
    const KUtilTimings m_timings;
    const UINT m_uRegisterMsg;       // "Register KUtil with IOB"
    const UINT m_uConfigUpdateMsg;   // "KUtil Request for Config Update"
    const UINT m_uNoticeMsg;         // "IOB Notice of Config Update"
    std::vector<EKUtilPage> m_aePages;
    std::vector<std::unique_ptr<CKUtilPage>> m_apPages;   // outlive the sheet, which borrows them
    COrvSheet m_sheet;
    HWND m_hSheetWnd = 0;
    HWND m_hIOBWnd = 0;              // the broker's window; 0 while unknown
    bool m_bStopRequested = false;   // the user stopped the broker from this sheet
    bool m_bIOBWentAway = false;     // the broker ended by itself; the sheet closes
    int m_nSearchesLeft = 0;         // looks for the started broker's window still to come
    std::string m_strHelpFile;       // the file of the context help
    std::vector<KUtilMenuItem> m_aMenu;
};
