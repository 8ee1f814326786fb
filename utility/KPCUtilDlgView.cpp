/*
 * Builds the Qt view of the utility's sheet and connects it to CKPCUtilDlg. Each page gets a view
 * maker bound to the sheet's own page object. The constructor adds the bitmap and the menu button
 * to the button row, loads the button texts and creates the window of class KUTIL_SHEET_CLASS,
 * whose messages go to the sheet's OnWindowMessage. Only then does it call OnInitDialog with that
 * window. The menu is rebuilt from the sheet's SystemMenu each time it opens, and OnSheetEnded
 * runs once, either from done or from the destructor.
 */
#include "utility/KPCUtilDlgView.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/DialogView.h>
#include <orv/ui/Image.h>
#include <orv/ui/WidgetWindow.h>

#include "utility/CapsTab.h"
#include "utility/CapsTabView.h"
#include "utility/CommTab.h"
#include "utility/CommTabView.h"
#include "utility/KPCUtilDlg.h"
#include "utility/KUtilIcons.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilTreeTabView.h"
#include "utility/KUtilViewText.h"
#include "utility/LinksTab.h"
#include "utility/TipsTab.h"
#include "utility/WizardTabs.h"
#include "utility/WizardTabsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <utility>

namespace {

constexpr int MENU_ICON_SIZE = 16;

// The view of each page, by its kind.
std::vector<COrvSheetView::FnMakePageView> PageViewMakers(CKPCUtilDlg& dlg)
{
    // Makers are pushed in PageKinds order, so maker i builds the view of page i; each lambda
    // keeps dlg by reference and i by value, so dlg must outlive the makers, and page i must be of
    // the class its kind is cast to.
    std::vector<COrvSheetView::FnMakePageView> afnMakers;
    for (size_t i = 0; i < dlg.PageKinds().size(); ++i) {
        switch (dlg.PageKinds()[i]) {
        case EKUtilPage::eComm:
            afnMakers.emplace_back([&dlg, i](QWidget* pParent) {
                return new CCommTabView(static_cast<CCommTab&>(dlg.Page(i)), pParent);
            });
            break;
        case EKUtilPage::eCaps:
            afnMakers.emplace_back([&dlg, i](QWidget* pParent) {
                return new CCapsTabView(static_cast<CCapsTab&>(dlg.Page(i)), pParent);
            });
            break;
        case EKUtilPage::eTips:
            afnMakers.emplace_back([&dlg, i](QWidget* pParent) {
                return KUtilMakeTipsTabView(static_cast<CTipsTab&>(dlg.Page(i)), pParent);
            });
            break;
        case EKUtilPage::eLinks:
            afnMakers.emplace_back([&dlg, i](QWidget* pParent) {
                return KUtilMakeLinksTabView(static_cast<CLinksTab&>(dlg.Page(i)), pParent);
            });
            break;
        case EKUtilPage::eInitIntro:
            afnMakers.emplace_back([&dlg, i](QWidget* pParent) {
                return new CWizardIntroTabView(static_cast<CWizardIntroTab&>(dlg.Page(i)), pParent);
            });
            break;
        case EKUtilPage::eResetIntro:
            afnMakers.emplace_back([&dlg, i](QWidget* pParent) {
                return new CResetIntroTabView(static_cast<CResetIntroTab&>(dlg.Page(i)), pParent);
            });
            break;
        case EKUtilPage::eInitConfirm:
            // The confirmation page's view is built without any page object.
            afnMakers.emplace_back([](QWidget* pParent) { return new CInitConfirmTabView(pParent); });
            break;
        }
    }
    return afnMakers;
}

} // namespace

// PageViewMakers takes dlg directly because it runs in the base initialiser, before m_dlg is set.
CKPCUtilDlgView::CKPCUtilDlgView(CKPCUtilDlg& dlg)
    : COrvSheetView(dlg.Sheet(), PageViewMakers(dlg)), m_dlg(dlg), m_pMenu(new QMenu(this))
{
    setWindowIcon(KUtilIcon(IDI_KUTIL, 32));
    if (dlg.IsTopmost())
        setWindowFlag(Qt::WindowStaysOnTopHint);

    auto* pPicture = new QLabel(this);
    OrvUiSetId(pPicture, IDC_SHEET_PICTURE);
    pPicture->setPixmap(QPixmap::fromImage(OrvUiTransparent(KUtilBitmap(IDB_SHEET), QColor(255, 0, 255))));
    auto* pMenuButton = new QToolButton(this);
    OrvUiSetId(pMenuButton, IDC_SHEET_MENU);
    pMenuButton->setIcon(KUtilIcon(IDI_KUTIL, MENU_ICON_SIZE));
    pMenuButton->setToolTip(KUtilViewString(IDS_MENU_BUTTON));
    pMenuButton->setPopupMode(QToolButton::InstantPopup);
    pMenuButton->setMenu(m_pMenu);
    // Positions 0 and 1 put the bitmap leftmost and the menu button next to it, ahead of the
    // sheet's own buttons.
    ButtonRow()->insertWidget(0, pPicture);
    ButtonRow()->insertWidget(1, pMenuButton);
    // Refilling on each opening makes Start, Stop and the tray item match what the sheet knows at
    // that moment.
    connect(m_pMenu, &QMenu::aboutToShow, this, [this] { FillSystemMenu(); });

    static const OrvUiText TEXTS[] = {
        {IDOK, IDS_BUTTON_OK},
        {IDCANCEL, IDS_BUTTON_CANCEL},
        {ID_WIZBACK, IDS_BUTTON_BACK},
        {ID_WIZNEXT, IDS_BUTTON_NEXT},
        {ID_WIZFINISH, IDS_BUTTON_FINISH},
    };
    OrvUiLoadTexts(this, AfxGetResourceHandle(), TEXTS);

    // A message the sheet handles answers 0; any other goes to the default procedure. The window
    // must exist before OnInitDialog, which needs its handle to register with the broker.
    const HWND hwnd = OrvUiCreateWindow(this, KUTIL_SHEET_CLASS, [this](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        return m_dlg.OnWindowMessage(uMsg, wParam, lParam) ? LRESULT{0} : OrvUiDefWindowProc(hWnd, uMsg, wParam, lParam);
    });
    m_dlg.OnInitDialog(hwnd);
    OrvUiSetContextHelp(this, [this](int iControlId) { m_dlg.OnHelp(iControlId); });
}

CKPCUtilDlgView::~CKPCUtilDlgView()
{
    // Covers a view destroyed without done having run, so the broker is still told.
    if (!m_bEnded)
        m_dlg.OnSheetEnded();
}

void CKPCUtilDlgView::done(int iResult)
{
    // std::exchange sets the flag and returns its old value, so a second done does not unregister
    // again; it runs before the base done, so the broker is told before exec returns.
    if (!std::exchange(m_bEnded, true))
        m_dlg.OnSheetEnded();
    COrvSheetView::done(iResult);
}

void CKPCUtilDlgView::FillSystemMenu()
{
    // Clearing drops the actions of the last opening, so they do not pile up.
    m_pMenu->clear();
    for (const KUtilMenuItem& item : m_dlg.SystemMenu()) {
        if (item.uCommand == 0) {
            m_pMenu->addSeparator();
            continue;
        }
        QAction* pAction = m_pMenu->addAction(QString::fromStdString(item.strText));
        pAction->setEnabled(item.bEnabled);
        // The command is copied because OnSysCommand can rebuild the sheet's menu vector, which
        // would leave a reference to item dangling.
        const UINT uCommand = item.uCommand;
        connect(pAction, &QAction::triggered, this, [this, uCommand] { m_dlg.OnSysCommand(uCommand); });
    }
}
