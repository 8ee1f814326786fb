/*
 * Helpers shared by the assistant's dialog views: texts from the assistant's string table and from
 * its logic, the program's icon drawn as vector paths, message-box icons from the current style,
 * and buttons labelled from the string table.
 */
#include "assistant/AssistDialogView.h"

#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int ICON_SIZE = 32;

} // namespace

QString AssistViewString(UINT uId)
{
    return OrvUiLoadString(AfxGetResourceHandle(), uId);
}

QString AssistViewText(const std::string& strText)
{
    // Each "\r\n" pair becomes "\n", so "a\r\nb" turns into "a\nb"; a lone "\r" is left as it is.
    return QString::fromStdString(strText).replace("\r\n", "\n");
}

// A page with its corner folded and lines of text, and a blue arrow that takes it down into a
// tray: a document going into a file.
QPixmap AssistProgramIcon(int iSize)
{
    QPixmap pixmap(iSize, iSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Every coordinate below is in a 32-unit square. At iSize 48 the factor is 1.5, so the page's
    // corner (22, 24) lands at (33, 36).
    painter.scale(iSize / 32.0, iSize / 32.0);
    QPainterPath page;
    page.moveTo(5, 2);
    page.lineTo(17, 2);
    page.lineTo(22, 7);
    page.lineTo(22, 24);
    page.lineTo(5, 24);
    page.closeSubpath();
    painter.setPen(QPen(QColor(70, 70, 80), 1.2));
    painter.setBrush(Qt::white);
    painter.drawPath(page);
    painter.setBrush(QColor(215, 215, 222));
    const QPointF aCorner[] = {{17, 2}, {17, 7}, {22, 7}};
    painter.drawPolygon(aCorner, 3);
    painter.setPen(QPen(QColor(130, 130, 140), 1.2));
    for (int i = 0; i < 4; ++i)
        painter.drawLine(QPointF(8, 10 + 3.5 * i), QPointF(i == 3 ? 14 : 19, 10 + 3.5 * i));
    painter.setPen(QPen(QColor(40, 50, 70), 1.2));
    painter.setBrush(QColor(120, 130, 150));
    painter.drawRoundedRect(QRectF(12, 25, 18, 5), 1.5, 1.5);   // the tray
    painter.setPen(QPen(QColor(20, 70, 150), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(50, 120, 220));
    // The arrow is drawn last, so it lies over both the page and the tray. Its shaft runs from y
    // 12 to 18, its head widens to x 15 to 27, and its tip at (21, 25) meets the tray's top edge.
    const QPointF aArrow[] = {{19, 12}, {23, 12}, {23, 18}, {27, 18}, {21, 25}, {15, 18}, {19, 18}};
    painter.drawPolygon(aArrow, 7);
    return pixmap;
}

QLabel* CAssistDialogView::MakeIcon(QStyle::StandardPixmap eIcon, int iControlId)
{
    auto* pIcon = new QLabel(this);
    OrvUiSetId(pIcon, iControlId);
    pIcon->setPixmap(style()->standardIcon(eIcon, nullptr, this).pixmap(ICON_SIZE, ICON_SIZE));
    pIcon->setAlignment(Qt::AlignTop);
    return pIcon;
}

QPushButton* CAssistDialogView::MakeButton(int iId, UINT uText, bool bEnds)
{
    // Loads the text from the string table, then hands it to the base class's button maker.
    return MakeButton(iId, AssistViewString(uText), bEnds);
}
