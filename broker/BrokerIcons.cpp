#include "broker/BrokerIcons.h"

#include "broker/BrokerResource.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The port: a connector shell with its pins, in the icon's upper left.
void DrawPort(QPainter& painter)
{
    painter.setPen(QPen(QColor(40, 40, 48), 1.5));
    painter.setBrush(QColor(150, 156, 170));
    QPainterPath shell;
    shell.moveTo(2, 6);
    shell.lineTo(24, 6);
    shell.lineTo(21, 19);
    shell.lineTo(5, 19);
    shell.closeSubpath();
    painter.drawPath(shell);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 48));
    for (int i = 0; i < 4; ++i)
        painter.drawEllipse(QPointF(7.5 + 3.7 * i, 10.5), 1.3, 1.3);
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QPointF(9.3 + 3.7 * i, 14.8), 1.3, 1.3);
}

// A red disc with a white cross, in the lower right.
void DrawErrorBadge(QPainter& painter)
{
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(QColor(200, 30, 30));
    painter.drawEllipse(QPointF(23, 23), 8, 8);
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(19.5, 19.5), QPointF(26.5, 26.5));
    painter.drawLine(QPointF(26.5, 19.5), QPointF(19.5, 26.5));
}

// An amber triangle with an exclamation mark, in the lower right.
void DrawConflictBadge(QPainter& painter)
{
    painter.setPen(QPen(QColor(90, 60, 0), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(250, 190, 20));
    const QPointF aCorners[] = {{23, 14}, {31.5, 30.5}, {14.5, 30.5}};
    painter.drawPolygon(aCorners, 3);
    painter.setPen(QPen(Qt::black, 2.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(23, 19.5), QPointF(23, 25));
    painter.drawPoint(QPointF(23, 28));
}

} // namespace

QPixmap BrokerIcon(UINT uId, int iSize)
{
    if (uId != IDI_PORT_ERROR && uId != IDI_PORT_CONFLICT)
        return {};
    QPixmap pixmap(iSize, iSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(iSize / 32.0, iSize / 32.0);   // drawn on a grid of 32
    DrawPort(painter);
    if (uId == IDI_PORT_ERROR)
        DrawErrorBadge(painter);
    else
        DrawConflictBadge(painter);
    return pixmap;
}
