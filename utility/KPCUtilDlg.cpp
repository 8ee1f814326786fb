/*
 * Drives the utility's sheet. It builds the pages for its mode, finds the broker's window and
 * registers with it through registered messages, and keeps a model of the system menu's broker
 * commands. The broker's notices arrive through OnWindowMessage. Tray notices rewrite the menu,
 * port notices go to each initialised page, and a closing notice either ends the sheet or offers
 * Start again. Starting the broker launches its program, then looks for its window on a timer
 * until it is found or the looks run out. m_hIOBWnd holds the broker's window for all of this, and
 * m_bStopRequested tells a requested stop from the broker leaving by itself.
 */
#include "utility/KPCUtilDlg.h"

#include <orv/platform/LastError.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>

#include "common/DynOrvReg1.h"
#include "common/HelpGuide.h"
#include "common/HelpShellExecute.h"
#include "common/KUtilMessages.h"
#include "common/LogClient.h"
#include "comserver/BusServer1.h"
#include "utility/CapsTab.h"
#include "utility/CommTab.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilSettings.h"
#include "utility/KUtilText.h"
#include "utility/LinksTab.h"
#include "utility/TipsTab.h"
#include "utility/WizardTabs.h"

#include <algorithm>

namespace {

constexpr UINT SC_MASK = 0xFFF0;   // the window system's bits of a system command
constexpr size_t MENU_BROKER_POSITION = 2;   // below "About" and its separator

// The pages of each mode, in their order.
std::vector<EKUtilPage> PagesOf(EKUtilMode eMode)
{
    // Any mode other than the two wizards, eNormal included, gets the property sheet's four pages.
    switch (eMode) {
    case EKUtilMode::eUserSetup:
        return {EKUtilPage::eInitIntro, EKUtilPage::eComm, EKUtilPage::eCaps, EKUtilPage::eInitConfirm};
    case EKUtilMode::eReset:
        return {EKUtilPage::eResetIntro, EKUtilPage::eComm, EKUtilPage::eCaps, EKUtilPage::eInitConfirm};
    case EKUtilMode::eNormal:
        break;
    }
    return {EKUtilPage::eComm, EKUtilPage::eCaps, EKUtilPage::eTips, EKUtilPage::eLinks};
}

} // namespace

CKPCUtilDlg::CKPCUtilDlg(EKUtilMode in_eMode, IKUtilDialogs& in_dialogs, const KUtilTimings& in_timings)
    : m_eMode(in_eMode), m_dialogs(in_dialogs), m_timings(in_timings),
      m_uRegisterMsg(RegisterWindowMessage(KUTIL_REGISTER_MSG)),
      m_uConfigUpdateMsg(RegisterWindowMessage(KUTIL_CONFIG_UPDATE_MSG)),
      m_uNoticeMsg(RegisterWindowMessage(IOB_CONFIG_NOTICE_MSG)), m_aePages(PagesOf(in_eMode)),
      m_sheet(in_eMode == EKUtilMode::eNormal ? EOrvSheetMode::ePropertySheet : EOrvSheetMode::eWizard,
              KUtilLoadString(IDS_KUTIL_CAPTION))
{
    // m_apPages owns the pages; each page is handed to the sheet as soon as it is made, in the
    // mode's order.
    for (const EKUtilPage ePage : m_aePages) {
        m_apPages.push_back(MakePage(ePage));
        m_sheet.AddPage(*m_apPages.back());
    }
}

CKPCUtilDlg::~CKPCUtilDlg()
{
    // A search still running at destruction would leave a timer on the sheet's window, so it is
    // killed here.
    if (IsSearchingForIOB())
        KillTimer(m_hSheetWnd, IDT_FIND_IOB);
}

std::unique_ptr<CKUtilPage> CKPCUtilDlg::MakePage(EKUtilPage ePage)
{
    switch (ePage) {
    case EKUtilPage::eComm:
        return std::make_unique<CCommTab>(*this);
    case EKUtilPage::eCaps:
        return std::make_unique<CCapsTab>(*this);
    case EKUtilPage::eTips:
        return std::make_unique<CTipsTab>(*this);
    case EKUtilPage::eLinks:
        return std::make_unique<CLinksTab>(*this);
    case EKUtilPage::eInitIntro:
        return std::make_unique<CInitIntroTab>();
    case EKUtilPage::eResetIntro:
        return std::make_unique<CResetIntroTab>(*this);
    case EKUtilPage::eInitConfirm:
        return std::make_unique<CInitConfirmTab>();
    }
    return nullptr;
}

void CKPCUtilDlg::OnInitDialog(HWND in_hSheetWnd)
{
    m_hSheetWnd = in_hSheetWnd;
    // Each step needs the one before it. Without the broker's static values nothing is looked up,
    // and a failed help-file read returns before any menu item is added.
    if (FAILED(BusServer1GetStaticValues())) {
        LogErrorDev("CKPCUtilDlg::OnInitDialog - BusServer1GetStaticValues failed");
        return;
    }
    const HWND hIOBWnd = FindWindow(BusServer1GetStatic().szClassName, nullptr);
    // A broker that is already running is registered with at once. Otherwise m_hIOBWnd stays 0
    // until a started broker is found.
    if (hIOBWnd != 0 && IsWindow(hIOBWnd))
        RegisterWithIOB(hIOBWnd);
    if (FAILED(ReadHelpFile())) {
        LogErrorDev("CKPCUtilDlg::OnInitDialog - Read PathToHelp failed");
        return;
    }
    // The menu then reads About, a separator, Start broker and a separator, which puts Start
    // broker at MENU_BROKER_POSITION.
    InsertMenuItem(0, IDM_ABOUTBOX, IDS_MENU_ABOUT);
    InsertMenuItem(1, 0, 0);
    InsertMenuItem(2, IDM_START_BROKER, IDS_MENU_START_BROKER);
    InsertMenuItem(3, 0, 0);
}

bool CKPCUtilDlg::OnWindowMessage(UINT in_uMsg, WPARAM in_wParam, LPARAM in_lParam)
{
    if (in_uMsg == m_uNoticeMsg) {
        OnNotifyConfigUpdate(in_wParam, in_lParam);
        return true;
    }
    // Only the search timer is handled here; any other timer is left to the sheet.
    if (in_uMsg == WM_TIMER && in_wParam == IDT_FIND_IOB) {
        OnTimer(in_wParam);
        return true;
    }
    return false;
}

void CKPCUtilDlg::OnSysCommand(UINT in_nID)
{
    // Commands are compared after masking, so each IDM_ value matched here must have its low four
    // bits clear, or it never matches.
    switch (in_nID & SC_MASK) {
    case IDM_ABOUTBOX:
        m_dialogs.ShowAbout(m_hSheetWnd, m_strHelpFile);
        break;
    case IDM_START_BROKER:
        // While a search runs, Start does nothing, so a second launch cannot overlap it.
        if (!IsSearchingForIOB())
            StartIOB();
        break;
    case IDM_STOP_BROKER:
        if (IsIOBWindowValid()) {
            PostMessage(m_hIOBWnd, WM_CLOSE, 0, 0);
            // Posting only asks the broker to close. The flag marks its coming IOB_CLOSING notice
            // as expected, so the sheet stays open.
            m_bStopRequested = true;
        }
        break;
    case IDM_SHOW_TRAY_ICON:
    case IDM_HIDE_TRAY_ICON:
        // Sent: the broker has handled it when the menu is next shown.
        if (IsIOBWindowValid())
            SendMessage(m_hIOBWnd, m_uConfigUpdateMsg, TRAY_STATUS,
                        (in_nID & SC_MASK) == IDM_SHOW_TRAY_ICON ? TRAY_SHOW : TRAY_HIDE);
        break;
    default:
        break;
    }
}

void CKPCUtilDlg::OnNotifyConfigUpdate(WPARAM in_wParam, LPARAM in_lParam)
{
    switch (in_wParam) {
    case TRAY_STATUS:
        // A tray notice proves the broker is running, so Stop replaces Start. Then the item for
        // the current tray state is removed and the other one offered. Starting from About,
        // separator, Start, separator, a TRAY_SHOW notice gives About, separator, Hide tray icon,
        // Stop broker, separator.
        if (HasMenuItem(IDM_START_BROKER)) {
            RemoveMenuItem(IDM_START_BROKER);
            InsertMenuItem(MENU_BROKER_POSITION, IDM_STOP_BROKER, IDS_MENU_STOP_BROKER);
        }
        // Any other lParam only swaps Start for Stop.
        if (in_lParam == TRAY_SHOW || in_lParam == TRAY_HIDE) {
            const bool bShown = in_lParam == TRAY_SHOW;
            RemoveMenuItem(bShown ? IDM_SHOW_TRAY_ICON : IDM_HIDE_TRAY_ICON);
            const UINT uOffer = bShown ? IDM_HIDE_TRAY_ICON : IDM_SHOW_TRAY_ICON;
            if (!HasMenuItem(uOffer))
                InsertMenuItem(MENU_BROKER_POSITION, uOffer, bShown ? IDS_MENU_HIDE_TRAY_ICON : IDS_MENU_SHOW_TRAY_ICON);
        }
        break;
    case PORT_STATUS:
    case PORT_CONFIG:
        PassOnToPages(in_wParam, in_lParam);
        break;
    case IOB_CLOSING:
        // This branch closes the sheet without telling the pages and without clearing m_hIOBWnd.
        if (!m_bStopRequested) {
            // The broker went away by itself: the utility has nothing left to configure.
            m_bIOBWentAway = true;
            PostMessage(m_hSheetWnd, WM_CLOSE, 0, 0);
            break;
        }
        for (const UINT uCommand : {IDM_SHOW_TRAY_ICON, IDM_HIDE_TRAY_ICON, IDM_STOP_BROKER})
            RemoveMenuItem(uCommand);
        if (!HasMenuItem(IDM_START_BROKER))
            InsertMenuItem(MENU_BROKER_POSITION, IDM_START_BROKER, IDS_MENU_START_BROKER);
        // The pages learn of the closing while m_hIOBWnd still names the broker; the window is
        // forgotten only afterwards.
        PassOnToPages(in_wParam, in_lParam);
        m_hIOBWnd = 0;
        m_bStopRequested = false;
        break;
    default:
        break;
    }
}

void CKPCUtilDlg::OnTimer(UINT_PTR in_nIDEvent)
{
    if (in_nIDEvent == IDT_FIND_IOB && IsSearchingForIOB())
        FindIOB();
}

void CKPCUtilDlg::OnHelp(int in_iControlId) const
{
    static constexpr HelpTopic SHEET_TOPICS[] = {{IDOK, 1}, {IDCANCEL, 2}};
    const size_t iActive = m_sheet.ActivePage();
    const std::span<const HelpTopic> aPageTopics =
        iActive != COrvSheet::NO_PAGE ? m_apPages[iActive]->HelpTopics() : std::span<const HelpTopic>();
    const auto fnHas = [in_iControlId](std::span<const HelpTopic> aTopics) {
        return std::ranges::find(aTopics, in_iControlId, &HelpTopic::iControlId) != aTopics.end();
    };
    // A control of the page, or a button of the sheet; any other control (one of an action's
    // panel that has no help of its own) asks for the page's help, or the sheet's.
    const bool bSheet = aPageTopics.empty() || (!fnHas(aPageTopics) && fnHas(SHEET_TOPICS));
    // For IDOK on a page whose topics lack IDOK, the sheet's topics answer. A control in neither
    // list uses the page's topics. With no active page, or a page without topics, the sheet's
    // topics always answer.
    HelpGuideContextHelp(m_hSheetWnd, m_strHelpFile, bSheet ? std::span<const HelpTopic>(SHEET_TOPICS) : aPageTopics,
                         in_iControlId);
}

void CKPCUtilDlg::OnSheetEnded()
{
    // Ending the sheet stops any search and posts an unregister to a live broker. The window is
    // forgotten even when that post fails.
    if (IsSearchingForIOB())
        EndSearch();
    if (IsIOBWindowValid() && !PostMessage(m_hIOBWnd, m_uRegisterMsg, m_hSheetWnd, KUTIL_UNREGISTER))
        LogErrorApi("CKPCUtilDlg::OnSheetEnded - PostMessage Failed = %lu", UL(GetLastError()));
    m_hIOBWnd = 0;
}

bool CKPCUtilDlg::IsIOBWindowValid() const
{
    return m_hIOBWnd != 0 && IsWindow(m_hIOBWnd);
}

BOOL CKPCUtilDlg::PostConfigUpdate(WPARAM in_wCode, LPARAM in_lValue) const
{
    // Returns PostMessage's result, so zero means the notice was not queued.
    return PostMessage(m_hIOBWnd, m_uConfigUpdateMsg, in_wCode, in_lValue);
}

HRESULT CKPCUtilDlg::ReadHelpFile()
{
    PFNHELPREGGETSZ pfnHelpRegGetSz = nullptr;
    // Only the registry-string function is requested; every other slot is null.
    HRESULT hr = DynOrvReg1Load(nullptr, &pfnHelpRegGetSz, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr);
    if (FAILED(hr))
        return hr;
    const CDynOrvReg1Loaded reg1;
    // The size passed is in bytes. m_strHelpFile keeps its earlier value when the read fails.
    char szHelpFile[MAX_PATH] = "";
    DWORD cbHelpFile = sizeof szHelpFile;
    hr = pfnHelpRegGetSz(HKEY_LOCAL_MACHINE, KUTIL_KEY, "PathToHelp", szHelpFile, &cbHelpFile, TRUE);
    if (SUCCEEDED(hr))
        m_strHelpFile = szHelpFile;
    return hr;
}

void CKPCUtilDlg::RegisterWithIOB(HWND hIOBWnd)
{
    // The window is kept even when the post fails, so later commands still target it.
    m_hIOBWnd = hIOBWnd;
    if (!PostMessage(m_hIOBWnd, m_uRegisterMsg, m_hSheetWnd, KUTIL_REGISTER))
        LogErrorApi("CKPCUtilDlg::RegisterWithIOB - PostMessage Failed = %lu", UL(GetLastError()));
}

// Starts the broker the description names, then looks for its window from a timer: the sheet
// stays responsive meanwhile, and Start stays disabled until the search ends.
void CKPCUtilDlg::StartIOB()
{
    const BusServer1Static& desc = BusServer1GetStatic();
    // The description's path and file name are joined with '/'. A non-zero result from the
    // launcher ends here without any search.
    const std::string strProgram = std::string(desc.szPathName) + '/' + desc.szFileName;
    if (HelpShellExecute(nullptr, m_hSheetWnd, "open", strProgram.c_str(), desc.szCommandLine, ".", SW_SHOWNORMAL) != 0) {
        m_bStopRequested = false;   // the launcher has shown its failure
        return;
    }
    // The first look comes after uStartWaitMs. m_nSearchesLeft is set only once the timer exists.
    if (SetTimer(m_hSheetWnd, IDT_FIND_IOB, m_timings.uStartWaitMs, nullptr) == 0) {
        LogErrorApi("CKPCUtilDlg::StartIOB - SetTimer Failed = %lu", UL(GetLastError()));
        m_bStopRequested = false;
        return;
    }
    m_nSearchesLeft = m_timings.nSearches;
    EnableMenuItem(IDM_START_BROKER, false);
}

// One look for the started broker's window, at the end of the first wait and then every
// interval until it is found or the looks run out.
void CKPCUtilDlg::FindIOB()
{
    // A window that is already known ends the search without a new look.
    if (m_hIOBWnd != 0) {
        EndSearch();
        return;
    }
    const HWND hIOBWnd = FindWindow(BusServer1GetStatic().szClassName, nullptr);
    if (hIOBWnd != 0) {
        RegisterWithIOB(hIOBWnd);
        EndSearch();
        return;
    }
    // Each look counts down. With nSearches 3, the looks come after the first wait and then after
    // each of two intervals; the third failed look brings the count to 0, which ends the search
    // and shows the message.
    if (--m_nSearchesLeft == 0) {
        EndSearch();
        MessageBox(m_hSheetWnd, KUtilLoadString(IDS_NO_BROKER_TEXT).c_str(), KUtilLoadString(IDS_NO_BROKER_CAPTION).c_str(),
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // SetTimer with the same identifier replaces the running timer, so from here the looks come
    // every uSearchIntervalMs.
    if (SetTimer(m_hSheetWnd, IDT_FIND_IOB, m_timings.uSearchIntervalMs, nullptr) == 0) {
        LogErrorApi("CKPCUtilDlg::FindIOB - SetTimer Failed = %lu", UL(GetLastError()));
        EndSearch();
    }
}

void CKPCUtilDlg::EndSearch()
{
    // Whichever way the search ended, it also clears the stop request and enables Start again.
    KillTimer(m_hSheetWnd, IDT_FIND_IOB);
    m_nSearchesLeft = 0;
    m_bStopRequested = false;
    EnableMenuItem(IDM_START_BROKER, true);
}

bool CKPCUtilDlg::HasMenuItem(UINT uCommand) const
{
    return std::ranges::any_of(m_aMenu, [uCommand](const KUtilMenuItem& item) { return item.uCommand == uCommand; });
}

// A separator for command 0; an item whose text is missing is not inserted.
void CKPCUtilDlg::InsertMenuItem(size_t iPosition, UINT uCommand, UINT uText)
{
    KUtilMenuItem item{uCommand, uCommand != 0 ? KUtilLoadString(uText) : "", true};
    if (uCommand != 0 && item.strText.empty())
        return;
    // A position past the end appends: position 5 in a list of three items inserts at index 3.
    m_aMenu.insert(m_aMenu.begin() + static_cast<std::ptrdiff_t>(std::min(iPosition, m_aMenu.size())), std::move(item));
}

void CKPCUtilDlg::EnableMenuItem(UINT uCommand, bool bEnabled)
{
    for (KUtilMenuItem& item : m_aMenu) {
        // Every item with that command changes, just as RemoveMenuItem removes every copy.
        if (item.uCommand == uCommand)
            item.bEnabled = bEnabled;
    }
}

void CKPCUtilDlg::RemoveMenuItem(UINT uCommand)
{
    std::erase_if(m_aMenu, [uCommand](const KUtilMenuItem& item) { return item.uCommand == uCommand; });
}

void CKPCUtilDlg::PassOnToPages(WPARAM wParam, LPARAM lParam)
{
    for (size_t i = 0; i < m_apPages.size(); ++i) {
        // Pages the sheet has not yet initialised get no notice.
        if (m_sheet.IsInitialised(i))
            m_apPages[i]->OnNotifyConfigUpdate(wParam, lParam);
    }
}
