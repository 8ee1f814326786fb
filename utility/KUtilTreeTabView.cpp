/*
 * Builds the widget of a tree page and keeps it a mirror of the page's CKUtilTreeTab. The tree's
 * signals become calls on the page, and the page's changed callback calls Redraw. Redraw rebuilds
 * the tree items only when the page's item count differs; otherwise it just sets the icons, the
 * expansion, the current item and the button text. m_apItems maps page indexes to tree items, and
 * IndexOf maps them back. The destructor removes the callback so that the page cannot call a
 * destroyed view.
 */
#include "utility/KUtilTreeTabView.h"

#include <orv/ui/DialogText.h>
#include <orv/ui/Image.h>

#include "utility/KUtilIcons.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilTreeTab.h"
#include "utility/KUtilViewText.h"
#include "utility/LinksTab.h"
#include "utility/TipsTab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int IMAGE_SIZE = 16;
constexpr int PAGE_WIDTH = 480;    // at least, as the communication page
constexpr int TREE_HEIGHT = 260;

} // namespace

CKUtilTreeTabView::CKUtilTreeTabView(CKUtilTreeTab& page, const KUtilTreeTabLayout& layout, QList<QIcon> aImages,
                                     QWidget* pParent)
    : QWidget(pParent), m_page(page), m_layout(layout), m_aImages(std::move(aImages)), m_pTree(new QTreeWidget(this))
{
    auto* pPicture = new QLabel(this);
    OrvUiSetId(pPicture, layout.iPictureId);
    // The bitmap's magenta pixels, RGB (255, 0, 255), become transparent.
    pPicture->setPixmap(QPixmap::fromImage(OrvUiTransparent(KUtilBitmap(layout.uBitmap), QColor(255, 0, 255))));
    auto* pText = new QLabel(KUtilViewString(layout.uText), this);
    OrvUiSetId(pText, layout.iTextId);
    pText->setWordWrap(true);
    OrvUiSetId(m_pTree, layout.iTreeId);
    m_pTree->header()->hide();
    m_pTree->setIconSize(QSize(IMAGE_SIZE, IMAGE_SIZE));
    m_pTree->setMinimumHeight(TREE_HEIGHT);
    auto* pButton = new QPushButton(this);
    OrvUiSetId(pButton, layout.iButtonId);
    pButton->setAutoDefault(false);

    auto* pTop = new QHBoxLayout;
    pTop->addWidget(pPicture, 0, Qt::AlignTop);
    pTop->addWidget(pText, 1);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(pButton);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pTop);
    pLayout->addWidget(m_pTree, 1);
    pLayout->addLayout(pButtons);
    setMinimumWidth(PAGE_WIDTH);

    connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* pItem) {
        if (!m_bRedrawing)
            m_page.OnSelChanged(IndexOf(pItem));
    });
    connect(m_pTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* pItem) {
        if (!m_bRedrawing)
            m_page.OnDoubleClick(IndexOf(pItem));
    });
    connect(m_pTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* pItem) {
        if (!m_bRedrawing)
            m_page.OnItemExpanded(IndexOf(pItem), true);
    });
    connect(m_pTree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* pItem) {
        if (!m_bRedrawing)
            m_page.OnItemExpanded(IndexOf(pItem), false);
    });
    connect(pButton, &QPushButton::clicked, this, [this] { m_page.OnOpenButton(); });
    // From here on every change of the page redraws the view; the first Redraw below fills the
    // tree before any such change.
    m_page.SetChangedCallback([this] { Redraw(); });
    Redraw();
}

CKUtilTreeTabView::~CKUtilTreeTabView()
{
    m_page.SetChangedCallback(nullptr);
}

// The page's items once it has read them; it adds none later.
void CKUtilTreeTabView::Rebuild()
{
    // Clearing the tree deletes its items, so m_apItems must be emptied with it or it would hold
    // dangling pointers.
    m_pTree->clear();
    m_apItems.clear();
    for (const KUtilTreeItem& item : m_page.Items()) {
        // Relies on each entry's book coming earlier in the page's items, as AddBook before
        // AddEntry gives, so the parent's tree item is already in m_apItems.
        QTreeWidgetItem* pItem = item.iParent == CKUtilTreeTab::NO_ITEM
                                     ? new QTreeWidgetItem(m_pTree)
                                     : new QTreeWidgetItem(m_apItems[static_cast<size_t>(item.iParent)]);
        pItem->setText(0, QString::fromStdString(item.strTitle));
        m_apItems.push_back(pItem);
    }
}

void CKUtilTreeTabView::Redraw()
{
    // The blocker silences the tree for the whole redraw, so clearing, expanding and setting the
    // current item reach no handler; m_bRedrawing guards the handlers as well.
    const QSignalBlocker blocker(m_pTree);
    m_bRedrawing = true;
    // A different count means the page has read its items; with the same count the existing tree
    // items are kept and only updated.
    if (m_apItems.size() != m_page.Items().size())
        Rebuild();
    for (size_t i = 0; i < m_apItems.size(); ++i) {
        const KUtilTreeItem& item = m_page.Items()[i];
        // An image the list does not hold (a link's "ImageID" is the installer's) shows none.
        m_apItems[i]->setIcon(0, item.iImage >= 0 && item.iImage < m_aImages.size() ? m_aImages[item.iImage] : QIcon());
        m_apItems[i]->setExpanded(item.bExpanded);
    }
    const int iSelected = m_page.Selected();
    // NO_ITEM clears the current item; any other index picks its tree item through m_apItems.
    m_pTree->setCurrentItem(iSelected == CKUtilTreeTab::NO_ITEM ? nullptr : m_apItems[static_cast<size_t>(iSelected)]);
    // The button is found by its id on each redraw and takes the text that the page chose.
    OrvUiControl<QPushButton>(this, m_layout.iButtonId)->setText(KUtilViewString(m_page.ButtonText()));
    m_bRedrawing = false;
}

int CKUtilTreeTabView::IndexOf(const QTreeWidgetItem* pItem) const
{
    const auto it = std::ranges::find(m_apItems, pItem);
    // A pointer that is not one of the page's items, such as a null current item after a clear,
    // gives NO_ITEM, which every handler of the page ignores.
    return it == m_apItems.end() ? CKUtilTreeTab::NO_ITEM : static_cast<int>(it - m_apItems.begin());
}

CKUtilTreeTabView* KUtilMakeTipsTabView(CTipsTab& page, QWidget* pParent)
{
    // The image list follows the page's image indexes: closed book 0, open book 1, then the topic.
    return new CKUtilTreeTabView(
        page, {IDC_TIPS_PICTURE, IDB_TIPS, IDC_TIPS_TEXT, IDS_TIPS_TEXT, IDC_TIPS_TREE, IDC_TIPS_OPEN},
        OrvUiImageList(KUtilTreeImages({IDB_BOOK_CLOSED, IDB_BOOK_OPEN, IDB_TOPIC}), IMAGE_SIZE, Qt::white), pParent);
}

CKUtilTreeTabView* KUtilMakeLinksTabView(CLinksTab& page, QWidget* pParent)
{
    // The links add two images after the books, link 2 and document 3, matching KUTIL_IMAGE_LINK
    // and KUTIL_IMAGE_DOCUMENT.
    return new CKUtilTreeTabView(
        page, {IDC_LINKS_PICTURE, IDB_LINKS, IDC_LINKS_TEXT, IDS_LINKS_TEXT, IDC_LINKS_TREE, IDC_LINKS_OPEN},
        OrvUiImageList(KUtilTreeImages({IDB_BOOK_CLOSED, IDB_BOOK_OPEN, IDB_LINK, IDB_DOCUMENT}), IMAGE_SIZE, Qt::white),
        pParent);
}
