// Room for a window's title. Window managers draw the title in the title bar between the window's
// icon and its buttons and cut what does not fit ("Verbindung beendet - Das Gerät ant..."), so
// every window shown under the layer's application object is kept at least as wide as its title
// needs: an empty item of that width in the window's own layout, below everything else and across
// all of it, makes the layout (and a message box's own sizing, which asks its layout) reckon with
// the title. A window laid out in a column or a grid gets the room; the application object calls
// this whenever a window is shown or its title changes.
#include "UiInternal.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QWidget>

namespace {

// Title bars draw the title in a font of their own, in bold or larger than the programs' texts
// (icewm's is 12 points), beside the window's icon and up to three buttons: the title is measured
// in bold at that size at least, with room of some six lines' height besides.
constexpr double TITLE_BAR_POINTS = 12;
constexpr int TITLE_BAR_ROOM_LINES = 6;

// The item that holds the room, found again by its kind: a message box may make its layout anew.
class CTitleRoom : public QSpacerItem {
public:
    CTitleRoom() : QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed) {}
};

CTitleRoom* FindRoom(const QLayout& layout)
{
    for (int i = 0; i < layout.count(); ++i) {
        if (auto* pRoom = dynamic_cast<CTitleRoom*>(layout.itemAt(i)))
            return pRoom;
    }
    return nullptr;
}

// A new room below the layout's items and across them; nullptr for a layout in a row, where an
// item adds its width to the others' instead of setting the least width of all.
CTitleRoom* AddRoom(QLayout& layout)
{
    if (auto* pGrid = qobject_cast<QGridLayout*>(&layout)) {
        auto* pRoom = new CTitleRoom;
        pGrid->addItem(pRoom, pGrid->rowCount(), 0, 1, -1);   // the layout owns it
        return pRoom;
    }
    auto* pBox = qobject_cast<QBoxLayout*>(&layout);
    const bool bColumn = pBox != nullptr && (pBox->direction() == QBoxLayout::TopToBottom ||
                                             pBox->direction() == QBoxLayout::BottomToTop);
    if (!bColumn)
        return nullptr;
    auto* pRoom = new CTitleRoom;
    pBox->addItem(pRoom);   // an empty item: no spacing is added around it
    return pRoom;
}

// The width the title needs inside the layout's margins.
int TitleRoomWidth(const QWidget& window, const QLayout& layout)
{
    if (window.windowTitle().isEmpty())
        return 0;
    QFont font = window.font();
    font.setBold(true);
    if (font.pointSizeF() > 0 && font.pointSizeF() < TITLE_BAR_POINTS)
        font.setPointSizeF(TITLE_BAR_POINTS);
    const QFontMetrics metrics(font);
    const QMargins margins = layout.contentsMargins();
    return metrics.horizontalAdvance(window.windowTitle()) + TITLE_BAR_ROOM_LINES * metrics.height() -
           margins.left() - margins.right();
}

} // namespace

namespace orv::ui {

void FitTitle(QWidget* pWindow, ETitleFit eWhen) noexcept
{
    try {
        QLayout* const pLayout = pWindow->layout();
        if (pLayout == nullptr)
            return;   // the title comes before the layout: the window is fitted when it is shown
        CTitleRoom* pRoom = FindRoom(*pLayout);
        if (pRoom == nullptr && (pRoom = AddRoom(*pLayout)) == nullptr)
            return;
        pRoom->changeSize(TitleRoomWidth(*pWindow, *pLayout), 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        pLayout->invalidate();
        if (eWhen == ETitleFit::Showing) {
            // Qt has sized the window for its contents already; it shows in the size that fits the
            // title too, unless the program gave it a size of its own.
            const bool bSized = pWindow->testAttribute(Qt::WA_Resized);
            pLayout->activate();
            if (!bSized) {
                pWindow->adjustSize();
                pWindow->setAttribute(Qt::WA_Resized, false);
            }
        } else if (pWindow->isVisible()) {
            pLayout->activate();   // a window narrower than its new least width widens
        }
    } catch (...) {
        // a title cut in a title bar is no reason to fail
    }
}

} // namespace orv::ui
