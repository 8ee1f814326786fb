// The view of a tree page (KUtilTreeTab.h), the help topics page's and the links page's: the page's
// picture and text, the tree with its image list, and the button. The tree is redrawn from the page
// after every change; the user's input goes to the page. Nothing here decides anything.
#pragma once

#include <orv/platform/Types.h>

#include <QIcon>
#include <QList>
#include <QWidget>

class CKUtilTreeTab;
class CLinksTab;
class CTipsTab;
class QTreeWidget;
class QTreeWidgetItem;

// The controls of one tree page: their identifiers and texts.
struct KUtilTreeTabLayout {
    int iPictureId;
    UINT uBitmap;
    int iTextId;
    UINT uText;
    int iTreeId;
    int iButtonId;
};

class CKUtilTreeTabView : public QWidget {
public:
    // The page must outlive the view.
    CKUtilTreeTabView(CKUtilTreeTab& page, const KUtilTreeTabLayout& layout, QList<QIcon> aImages, QWidget* pParent);
    ~CKUtilTreeTabView() override;

    QTreeWidget* Tree() const { return m_pTree; }

private:
    void Rebuild();
    void Redraw();
    int IndexOf(const QTreeWidgetItem* pItem) const;

    CKUtilTreeTab& m_page;
    const KUtilTreeTabLayout m_layout;
    const QList<QIcon> m_aImages;
    QTreeWidget* m_pTree;
    std::vector<QTreeWidgetItem*> m_apItems;   // the page's items, in its order
    bool m_bRedrawing = false;                 // the tree's signals come from Redraw, not the user
};

// The view of each tree page.
CKUtilTreeTabView* KUtilMakeTipsTabView(CTipsTab& page, QWidget* pParent);
CKUtilTreeTabView* KUtilMakeLinksTabView(CLinksTab& page, QWidget* pParent);
