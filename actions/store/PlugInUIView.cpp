/*
 * Builds the store action's settings panel. The constructor first initialises its CPlugInUI, then
 * lays out the info panel with a drawn picture, loads the control texts from resources, sends the
 * "Open Now" button's clicks to the CPlugInUI and registers the controls' help topics.
 */
#include "actions/store/PlugInUIView.h"

#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>

#include "actions/ActionPanel.h"
#include "actions/StoreResource.h"

#include <QPainter>
#include <QPushButton>

#include <iterator>

namespace store {

namespace {

// Bitmap 182: a stack of queued pages with the assistant's arrow.
void DrawQueue(QPainter& painter)
{
    painter.setBrush(Qt::white);
    // Drawn from the back (offset 8 at i = 2) to the front (offset 0), so each nearer page covers
    // the one behind it.
    for (int i = 2; i >= 0; --i)
        painter.drawRect(6 + 4 * i, 4 + 4 * i, 22, 28);   // the pages, the front one last
    // Four text lines, at y = 20, 24, 28 and 32, all inside the front page.
    for (int y = 20; y < 36; y += 4)
        painter.drawLine(10, y, 24, y);
    painter.setBrush(QColor(0x2a, 0x8a, 0x3a));
    const QPoint aArrow[] = {{30, 32}, {38, 32}, {38, 26}, {46, 36}, {38, 46}, {38, 40}, {30, 40}};
    painter.drawPolygon(aArrow, static_cast<int>(std::size(aArrow)));
}

// The three descriptive controls share one topic; the button has its own.
constexpr HelpTopic HELP_TOPICS[] = {
    {IDC_STORE_GROUP, 49153}, {IDC_STORE_TEXT, 49153}, {IDC_STORE_PICTURE, 49153}, {IDC_STORE_OPEN_NOW, 49154}};

} // namespace

CPlugInUIView::CPlugInUIView(QWidget* pParent) : QWidget(pParent)
{
    m_ui.OnInitDialog();

    QPushButton* pOpenNow = ActionMakeInfoPanel(
        this, {IDC_STORE_GROUP, IDC_STORE_PICTURE, IDC_STORE_TEXT, IDC_STORE_OPEN_NOW}, ActionPicture(DrawQueue));

    static const OrvUiText TEXTS[] = {
        {IDC_STORE_GROUP, IDS_STORE_GROUP}, {IDC_STORE_TEXT, IDS_STORE_TEXT}, {IDC_STORE_OPEN_NOW, IDS_STORE_OPEN_NOW}};
    OrvUiLoadTexts(this, AfxGetResourceHandle(), TEXTS);

    // The lambda captures this; m_ui is a member, so it lives as long as the widget that owns the
    // connection.
    connect(pOpenNow, &QPushButton::clicked, this, [this] { m_ui.OnOpenNow(); });
    ActionSetContextHelp(this, m_ui.HelpFile(), HELP_TOPICS);
}

} // namespace store
