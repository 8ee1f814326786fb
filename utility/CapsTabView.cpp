/*
 * Builds the Qt view of the receiving-documents page from the page's state. It shows a picture and
 * intro text, a label with the combo box of plug-in descriptions, and a place below them for the
 * plug-ins' settings panels. The panels are moved into the view and laid over that place on every
 * resize and show. Redraw brings the combo box and the visible panel into line with the page's
 * selection, and the page calls it through its changed callback. The view's native window passes
 * the page's settings-modified message on, and destroying the view detaches the callback before
 * the page unloads its plug-ins.
 */
#include "utility/CapsTabView.h"

#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/Image.h>
#include <orv/ui/WidgetWindow.h>

#include "utility/CapsTab.h"
#include "utility/KUtilIcons.h"
#include "utility/KUtilResource.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr const char* CAPS_TAB_CLASS = "OVVelloraKUtil-CapsTab";
constexpr int PAGE_WIDTH = 480;   // at least, as the communication page

} // namespace

CCapsTabView::CCapsTabView(CCapsTab& page, QWidget* pParent)
    : QWidget(pParent), m_page(page), m_pPanelPlace(new QWidget(this))
{
    auto* pPicture = new QLabel(this);
    OrvUiSetId(pPicture, IDC_CAPS_PICTURE);
    pPicture->setPixmap(QPixmap::fromImage(OrvUiTransparent(KUtilBitmap(IDB_CAPS), QColor(255, 0, 255))));
    auto* pIntro = new QLabel(this);
    OrvUiSetId(pIntro, IDC_CAPS_INTRO);
    pIntro->setWordWrap(true);
    auto* pLabel = new QLabel(this);
    OrvUiSetId(pLabel, IDC_CAPS_LABEL);
    auto* pPlugIns = new QComboBox(this);
    OrvUiSetId(pPlugIns, IDC_CAPS_PLUGINS);
    pLabel->setBuddy(pPlugIns);
    // Entries are added in the page's order, so a combo index equals the page's entry index, which
    // OnSelChange and Redraw rely on.
    for (const ComboItemInfo& entry : page.Entries())
        pPlugIns->addItem(QString::fromStdString(entry.strDescription));
    // Each description is read whole: the page widens for the longest (a translated one may be).
    pPlugIns->setMinimumWidth(pPlugIns->sizeHint().width());
    OrvUiSetId(m_pPanelPlace, IDC_CAPS_PANEL_PLACE);

    // The panels become the page's children, hidden until chosen; the place keeps the room of the
    // tallest, as wide as the page.
    QSize sizePanels(0, 0);
    for (const ComboItemInfo& entry : page.Entries()) {
        // Entries whose handle maps to no widget are skipped here and in every later loop over the
        // panels.
        if (QWidget* pPanel = OrvUiWidget(entry.hPanel)) {
            pPanel->setParent(this);
            pPanel->hide();
            sizePanels = sizePanels.expandedTo(pPanel->sizeHint());
        }
    }
    // The place only reserves room and never shows a panel itself: its minimum height is the
    // tallest panel's, e.g. panels 120 and 200 high give 200, and the panels are siblings laid
    // over it.
    m_pPanelPlace->setMinimumHeight(sizePanels.height());
    QSizePolicy policy = m_pPanelPlace->sizePolicy();
    // Keeping its size while hidden makes the layout reserve the place's room although the place
    // widget is never shown.
    policy.setRetainSizeWhenHidden(true);
    m_pPanelPlace->setSizePolicy(policy);
    m_pPanelPlace->hide();

    auto* pTop = new QHBoxLayout;
    pTop->addWidget(pPicture, 0, Qt::AlignTop);
    pTop->addWidget(pIntro, 1);
    auto* pChoice = new QHBoxLayout;
    pChoice->addWidget(pLabel);
    pChoice->addWidget(pPlugIns, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pTop);
    pLayout->addLayout(pChoice);
    pLayout->addWidget(m_pPanelPlace);
    pLayout->addStretch();

    static const OrvUiText TEXTS[] = {{IDC_CAPS_INTRO, IDS_CAPS_INTRO}, {IDC_CAPS_LABEL, IDS_CAPS_LABEL}};
    OrvUiLoadTexts(this, AfxGetResourceHandle(), TEXTS);
    setMinimumWidth(std::max(PAGE_WIDTH, minimumSizeHint().width()));   // with its texts

    // The message number is asked of the page on each message because it stays 0 until the page
    // reads it; the uMsg != 0 test keeps message 0 from reaching the page before then.
    OrvUiCreateWindow(this, CAPS_TAB_CLASS, [this](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        if (uMsg == m_page.SettingsModifiedMsg() && uMsg != 0) {
            m_page.OnSettingsModified();
            return LRESULT{0};
        }
        return OrvUiDefWindowProc(hWnd, uMsg, wParam, lParam);
    });
    connect(pPlugIns, &QComboBox::activated, this, [this](int iEntry) { m_page.OnSelChange(iEntry); });
    // Selection and shown-panel changes come back through this callback, so the view redraws from
    // the page instead of keeping its own copy of that state.
    m_page.SetChangedCallback([this] { Redraw(); });
    Redraw();
}

CCapsTabView::~CCapsTabView()
{
    // Cleared first so that the page's teardown cannot call Redraw on a view that is being
    // destroyed.
    m_page.SetChangedCallback(nullptr);
    m_page.OnDestroy();   // the plug-ins take their panels with them while their code is loaded
}

void CCapsTabView::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    PlacePanels();
}

void CCapsTabView::showEvent(QShowEvent* pEvent)
{
    QWidget::showEvent(pEvent);
    PlacePanels();
}

// Every panel at the top-left corner of its place, as wide as the place.
void CCapsTabView::PlacePanels()
{
    for (const ComboItemInfo& entry : m_page.Entries()) {
        // Set by hand rather than through a layout, so each panel keeps its own preferred height
        // while all share the place's position and width.
        if (QWidget* pPanel = OrvUiWidget(entry.hPanel))
            pPanel->setGeometry(QRect(m_pPanelPlace->pos(), QSize(m_pPanelPlace->width(), pPanel->sizeHint().height())));
    }
}

void CCapsTabView::Redraw()
{
    // An index of -1 (no selection) leaves the combo box showing no item.
    OrvUiControl<QComboBox>(this, IDC_CAPS_PLUGINS)->setCurrentIndex(m_page.Selected());
    for (const ComboItemInfo& entry : m_page.Entries()) {
        // Only the panel whose handle equals ShownPanel is visible; when ShownPanel is 0, every
        // panel is hidden.
        if (QWidget* pPanel = OrvUiWidget(entry.hPanel))
            pPanel->setVisible(entry.hPanel == m_page.ShownPanel());
    }
}
