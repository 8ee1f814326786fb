/*
 * Shows the port status dialog as a parentless view whose tree lists m_dlg's ports, each with its
 * children. Open creates and shows the view and answers its window handle. The view deletes itself
 * on close, and with it the member dialog. AddItem builds each item's children before setting
 * whether it is expanded.
 */
#include "broker/views/IOCheckDlgView.h"

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>

#include "broker/BrokerResource.h"
#include "broker/views/BrokerDialogView.h"

#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int TREE_WIDTH = 380;
constexpr int TREE_HEIGHT = 320;

// Appends the item after its last sibling, with its children, expanded as it says.
void AddItem(QTreeWidgetItem* pParent, const IOCheckItem& item)
{
    auto* pItem = new QTreeWidgetItem(pParent, {QString::fromStdString(item.strText)});
    for (const IOCheckItem& child : item.aChildren)
        AddItem(pItem, child);
    pItem->setExpanded(item.bExpanded);
}

} // namespace

HWND CIOCheckDlgView::Open()
{
    auto* pView = new CIOCheckDlgView;
    pView->show();
    // The view may delete itself at any close, so only the handle is kept, never pView.
    return OrvUiWindowHandle(pView);
}

CIOCheckDlgView::CIOCheckDlgView() : COrvDialogView(0)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(BrokerViewString(IDS_IOCHECK_CAPTION));
    // Runs before Ports is read below.
    m_dlg.OnInitDialog();

    auto* pTree = new QTreeWidget(this);
    OrvUiSetId(pTree, IDC_IOCHECK_TREE);
    pTree->setHeaderHidden(true);
    pTree->setMinimumSize(TREE_WIDTH, TREE_HEIGHT);
    // Items under the invisible root are the tree's top-level rows.
    for (const IOCheckItem& port : m_dlg.Ports())
        AddItem(pTree->invisibleRootItem(), port);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pTree);
    // This view derives from COrvDialogView, not CBrokerDialogView, so the Close text is loaded
    // here and passed as a string.
    pLayout->addLayout(MakeButtonRow({MakeButton(IDOK, BrokerViewString(IDS_BUTTON_CLOSE))}));
}
