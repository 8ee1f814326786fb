// CKUtilTreeTab: what the help topics page and the links page share, without any widget: a tree of
// two levels, books (or link groups) at the root with their entries below, the images of each item
// and the button beside the tree that opens an entry or opens and closes a book. The view
// (KUtilTreeTabView.h) shows the tree and hands the user's input here; a page says what opening
// one of its entries does.
//
// The button reads "Open" until an item is selected; then "Close Item" on an open book, "Open
// Item" on a closed book or an entry. A book's image is the closed or the open book as it is
// collapsed or expanded, by any means.
//
// User-interface thread only.
#pragma once

#include <orv/platform/Types.h>

#include "utility/KUtilPage.h"
#include "utility/KUtilResource.h"

#include <string>
#include <vector>

// The images of the tree's image list, in its order.
constexpr int KUTIL_IMAGE_BOOK_CLOSED = 0;
constexpr int KUTIL_IMAGE_BOOK_OPEN = 1;

struct KUtilTreeItem {
    std::string strTitle;
    int iParent;          // the book's index; CKUtilTreeTab::NO_ITEM for an item at the root
    bool bBook;           // a book (or a group of links), else an entry
    int iImage;           // in the page's image list
    bool bExpanded;
};

class CKUtilTreeTab : public CKUtilPage {
public:
    static constexpr int NO_ITEM = -1;

    using CKUtilPage::CKUtilPage;

    const std::vector<KUtilTreeItem>& Items() const { return m_aItems; }
    int Selected() const { return m_iSelected; }
    UINT ButtonText() const { return m_uButtonText; }

    // The user's input: a selection, the tree's own expanding or collapsing of a book (a click on
    // its mark, a double-click), a double-click on an item, the button.
    void OnSelChanged(int in_iItem);
    void OnItemExpanded(int in_iItem, bool in_bExpanded);
    void OnDoubleClick(int in_iItem);
    void OnOpenButton();

protected:
    // A closed book at the end of the root; answers its index.
    int AddBook(std::string strTitle);
    // An entry at the end of the book's entries (of the root for NO_ITEM).
    void AddEntry(int iBook, std::string strTitle, int iImage);
    void Expand(int iItem, bool bExpanded);
    // Opens the entry (an item without children).
    virtual void OpenItem(int iItem) = 0;

private:
    bool IsItem(int iItem) const { return iItem >= 0 && static_cast<size_t>(iItem) < m_aItems.size(); }
    void UpdateButtonText();

    std::vector<KUtilTreeItem> m_aItems;
    int m_iSelected = NO_ITEM;
    UINT m_uButtonText = IDS_TREE_OPEN;
};
