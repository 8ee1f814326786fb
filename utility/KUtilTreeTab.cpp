/*
 * Turns the user's input into changes of the tree page's state. Each handler first drops an index
 * that names no item and any input that would change nothing. It then updates the items, the
 * selection or the button text, and calls Changed, which the view answers with a redraw. Expand is
 * where a book's open state and its image are changed together, so the two stay matched.
 */
#include "utility/KUtilTreeTab.h"

#include <utility>

void CKUtilTreeTab::OnSelChanged(int in_iItem)
{
    // Re-selecting the current item changes nothing, so it calls no Changed.
    if (!IsItem(in_iItem) || in_iItem == m_iSelected)
        return;
    m_iSelected = in_iItem;
    UpdateButtonText();
    Changed();
}

void CKUtilTreeTab::OnItemExpanded(int in_iItem, bool in_bExpanded)
{
    // Only a book whose state really changes is expanded; an entry, or a book already in that
    // state, calls no Changed.
    if (!IsItem(in_iItem) || !m_aItems[static_cast<size_t>(in_iItem)].bBook ||
        m_aItems[static_cast<size_t>(in_iItem)].bExpanded == in_bExpanded)
        return;
    Expand(in_iItem, in_bExpanded);
    Changed();
}

// A book is left to the tree's own expanding.
void CKUtilTreeTab::OnDoubleClick(int in_iItem)
{
    // The selection comes first so that the button text follows the double-clicked item.
    OnSelChanged(in_iItem);
    if (IsItem(in_iItem) && !m_aItems[static_cast<size_t>(in_iItem)].bBook)
        OpenItem(in_iItem);
}

void CKUtilTreeTab::OnOpenButton()
{
    if (!IsItem(m_iSelected))
        return;
    const KUtilTreeItem& item = m_aItems[static_cast<size_t>(m_iSelected)];
    if (!item.bBook) {
        OpenItem(m_iSelected);
        return;
    }
    // Toggles the selected book: an open book closes and a closed one opens, and the button text
    // follows through Expand.
    Expand(m_iSelected, !item.bExpanded);
    Changed();
}

int CKUtilTreeTab::AddBook(std::string strTitle)
{
    m_aItems.push_back({std::move(strTitle), NO_ITEM, true, KUTIL_IMAGE_BOOK_CLOSED, false});
    return static_cast<int>(m_aItems.size()) - 1;
}

void CKUtilTreeTab::AddEntry(int iBook, std::string strTitle, int iImage)
{
    m_aItems.push_back({std::move(strTitle), iBook, false, iImage, false});
}

void CKUtilTreeTab::Expand(int iItem, bool bExpanded)
{
    KUtilTreeItem& item = m_aItems[static_cast<size_t>(iItem)];
    item.bExpanded = bExpanded;
    item.iImage = bExpanded ? KUTIL_IMAGE_BOOK_OPEN : KUTIL_IMAGE_BOOK_CLOSED;
    if (iItem == m_iSelected)
        UpdateButtonText();
}

void CKUtilTreeTab::UpdateButtonText()
{
    const KUtilTreeItem& item = m_aItems[static_cast<size_t>(m_iSelected)];
    // Needs a valid selection, which both callers ensure: OnSelChanged after its check, and Expand
    // only when the expanded item is the selected one.
    m_uButtonText = item.bBook && item.bExpanded ? IDS_CLOSE_ITEM : IDS_OPEN_ITEM;
}
