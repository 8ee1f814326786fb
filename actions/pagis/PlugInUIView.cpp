/*
 * Builds the widget of the Pagis settings panel. The constructor first runs the CPlugInUI check.
 * It then lays out the group, picture, text and button through ActionMakeInfoPanel, and enables
 * the button from the check's result. Next it loads the fixed labels and the status text that the
 * check chose. Button presses go back to the CPlugInUI, and DrawInbox paints the picture in code.
 */
#include "actions/pagis/PlugInUIView.h"

#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>

#include "actions/ActionPanel.h"
#include "actions/pagis/PagisInbox.h"
#include "common/LogClient.h"

#include <QPainter>
#include <QPushButton>

#include <iterator>

namespace pagis {

namespace {

// Bitmap 1004: an inbox tray taking in a page.
void DrawInbox(QPainter& painter)
{
    painter.setBrush(Qt::white);
    painter.drawRect(14, 4, 20, 26);                       // the page
    for (int y = 10; y < 26; y += 4)
        painter.drawLine(18, y, 30, y);
    painter.setBrush(QColor(0x2a, 0x6e, 0xb4));
    // The tray's rim runs along y = 26 and dips to y = 32 between x = 16 and 32. This makes the
    // slot the page (x 14–34, bottom at y 30) sinks into.
    const QPoint aTray[] = {{4, 26}, {12, 26}, {16, 32}, {32, 32}, {36, 26}, {44, 26}, {44, 44}, {4, 44}};
    painter.drawPolygon(aTray, static_cast<int>(std::size(aTray)));
}

} // namespace

CPlugInUIView::CPlugInUIView(QWidget* pParent) : QWidget(pParent)
{
    // This must come first: the button state and the status text below both read its outcome.
    m_ui.OnInitDialog();

    QPushButton* pOpenInbox =
        ActionMakeInfoPanel(this, {IDC_GROUP, IDC_PICTURE, IDC_TEXT, IDC_OPEN_INBOX}, ActionPicture(DrawInbox));
    pOpenInbox->setEnabled(m_ui.IsOpenInboxEnabled());

    static const OrvUiText TEXTS[] = {{IDC_GROUP, IDS_SAVE_TO_PAGIS}, {IDC_OPEN_INBOX, IDS_PANEL_OPEN_INBOX}};
    OrvUiLoadTexts(this, AfxGetResourceHandle(), TEXTS);
    const OrvUiText text[] = {{IDC_TEXT, m_ui.TextId()}};
    // A status text that fails to load is only logged, and the panel is still built.
    if (!OrvUiLoadTexts(this, AfxGetResourceHandle(), text))
        LogErrorApi("CPlugInUI::OnInitDialog - LoadString %i Failed", static_cast<int>(m_ui.TextId()));

    connect(pOpenInbox, &QPushButton::clicked, this, [this]() noexcept { m_ui.OnOpenInbox(); });
}

} // namespace pagis
