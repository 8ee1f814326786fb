// Property sheets and wizards: what MFC's CPropertySheet and CPropertyPage decide, without any
// widget, so that a test drives a whole sheet without a screen. COrvSheetView (SheetView.h) shows
// a sheet; the sheet tells it of every change.
//
// Each page is a class of its own, derived from COrvSheetPage, that overrides the notifications
// it needs. The sheet calls them as MFC's framework does:
//   first activation        OnInitPage, once (the page's view is made after it), then OnSetActive
//   InitAllPages            OnInitPage of every page not yet initialised, without activating it
//   leaving a page          OnKillActive; false keeps the page (its input is not valid)
//   OK (property sheet)     OnKillActive of the active page, then Apply(): OnApply of every page
//                           activated so far, in order; a page that answers false becomes the
//                           active page and the sheet stays open
//   Next, Back (wizard)     OnWizardNext or OnWizardBack answers where to go: ORV_WIZARD_IN_ORDER,
//                           ORV_WIZARD_STAY or a page's index; then OnKillActive, then OnSetActive
//                           of the page gone to, where a page that answers false is passed over in
//                           the same direction
//   Finish (wizard)         OnWizardFinish; true ends the sheet (a page that must save every page
//                           calls Sheet().Apply() there first, as MFC pages send PSM_APPLY)
//   Cancel, Escape, close   OnCancel of every page activated so far; the sheet ends with IDCANCEL
// A wizard's active page sets the buttons, usually in its OnSetActive, with SetWizardButtons; Next,
// Back and Finish do nothing while their button is not enabled.
//
// States: new (no active page) -> Start -> open (Result() 0) -> ended (Result() IDOK, IDCANCEL or
// ID_WIZFINISH). An ended sheet ignores every action.
//
// The worked example is the sample sheet and wizard of the tests (platform/ui/tests/Sample*).
#pragma once

#include <orv/platform/MessageBox.h>
#include <orv/platform/Types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The wizard's buttons (SetWizardButtons): Back, Next, Finish in place of Next, or a Finish that
// is shown but disabled.
constexpr DWORD PSWIZB_BACK = 0x1;
constexpr DWORD PSWIZB_NEXT = 0x2;
constexpr DWORD PSWIZB_FINISH = 0x4;
constexpr DWORD PSWIZB_DISABLEDFINISH = 0x8;

// The sheet's buttons' identifiers (their objectName in the view; OK and Cancel are IDOK and
// IDCANCEL) and the wizard's result.
constexpr int ID_WIZBACK = 0x3023;
constexpr int ID_WIZNEXT = 0x3024;
constexpr int ID_WIZFINISH = 0x3025;

// Where OnWizardNext and OnWizardBack go, besides a page's index.
constexpr int ORV_WIZARD_IN_ORDER = -2;   // the next or the previous page
constexpr int ORV_WIZARD_STAY = -1;       // nowhere: the page changed itself (a step of one page)

enum class EOrvSheetMode { ePropertySheet, eWizard };

class COrvSheet;

class COrvSheetPage {
public:
    // The title is the tab's text in a property sheet, and the window's title while the page is
    // active in a wizard (an empty one leaves the sheet's title).
    explicit COrvSheetPage(std::string strTitle = {}) : m_strTitle(std::move(strTitle)) {}
    virtual ~COrvSheetPage() = default;
    COrvSheetPage(const COrvSheetPage&) = delete;
    COrvSheetPage& operator=(const COrvSheetPage&) = delete;

    const std::string& Title() const { return m_strTitle; }

    virtual void OnInitPage() {}
    virtual bool OnSetActive() { return true; }
    virtual bool OnKillActive() { return true; }
    virtual bool OnApply() { return true; }
    virtual void OnCancel() {}
    virtual int OnWizardNext() { return ORV_WIZARD_IN_ORDER; }
    virtual int OnWizardBack() { return ORV_WIZARD_IN_ORDER; }
    virtual bool OnWizardFinish() { return true; }

protected:
    // The sheet the page was added to; only from the notifications on.
    COrvSheet& Sheet() const { return *m_pSheet; }

private:
    friend class COrvSheet;
    std::string m_strTitle;
    COrvSheet* m_pSheet = nullptr;
};

class COrvSheet {
public:
    COrvSheet(EOrvSheetMode eMode, std::string strTitle);
    COrvSheet(const COrvSheet&) = delete;
    COrvSheet& operator=(const COrvSheet&) = delete;

    // Before Start. The sheet borrows the page: it must outlive the sheet.
    void AddPage(COrvSheetPage& page);
    // Activates the first page from iStartPage on that accepts; nothing once started.
    void Start(size_t iStartPage = 0);
    // Initialises the pages not yet initialised, in order, so that a view can make every page's
    // view at once. OK and Cancel still reach only the pages activated so far. Once started.
    void InitAllPages();

    EOrvSheetMode Mode() const { return m_eMode; }
    const std::string& Title() const { return m_strTitle; }
    size_t PageCount() const { return m_apPages.size(); }
    COrvSheetPage& Page(size_t iPage) const { return *m_apPages.at(iPage); }
    size_t ActivePage() const { return m_iActive; }   // NO_PAGE before Start
    bool IsInitialised(size_t iPage) const { return m_abInitialised.at(iPage); }
    int Result() const { return m_iResult; }          // 0 while open

    DWORD WizardButtons() const { return m_dwWizardButtons; }
    void SetWizardButtons(DWORD dwFlags);
    // A Finish button's text of the page's own ("Done"); empty: the view's own text.
    const std::string& FinishText() const { return m_strFinishText; }
    void SetFinishText(std::string strText);
    // Once nothing can be undone: the Cancel button reads strCloseText (still ending with IDCANCEL);
    // a wizard's view leaves it out while an enabled Finish ends the sheet as well.
    const std::string& CloseText() const { return m_strCloseText; }
    void CancelToClose(std::string strCloseText);

    // What the user does: choose a tab (property sheet), OK, Next, Back, Finish, Cancel.
    void SelectPage(size_t iPage);
    void Ok();
    void Next();
    void Back();
    void Finish();
    void Cancel();
    // OnApply of every page activated so far; false when one refused (it is then active).
    bool Apply();

    // Called after every change (one call per user action); the view redraws from the state.
    void SetChangedCallback(std::function<void()> fnChanged) { m_fnChanged = std::move(fnChanged); }

    static constexpr size_t NO_PAGE = static_cast<size_t>(-1);

private:
    // Holds back the change calls while an action runs, and makes one at its end.
    class CAction {
    public:
        explicit CAction(COrvSheet& sheet) : m_sheet(sheet) { ++m_sheet.m_nActions; }
        ~CAction()
        {
            if (--m_sheet.m_nActions == 0 && m_sheet.m_fnChanged)
                m_sheet.m_fnChanged();
        }
        CAction(const CAction&) = delete;
        CAction& operator=(const CAction&) = delete;

    private:
        COrvSheet& m_sheet;
    };

    bool IsOpen() const { return m_iActive != NO_PAGE && m_iResult == 0; }
    void InitPage(size_t iPage);
    bool TryActivate(size_t iPage, int iStep);
    void MoveTo(int iTarget, int iStep);
    void Changed();

    const EOrvSheetMode m_eMode;
    const std::string m_strTitle;
    std::vector<COrvSheetPage*> m_apPages;
    std::vector<bool> m_abInitialised;   // per page: OnInitPage has run
    std::vector<bool> m_abActivated;     // per page: activated once (or passed over on the way)
    size_t m_iActive = NO_PAGE;
    int m_iResult = 0;
    DWORD m_dwWizardButtons = 0;
    std::string m_strFinishText;
    std::string m_strCloseText;
    int m_nActions = 0;                  // actions running (a notification may start another)
    std::function<void()> m_fnChanged;
};
