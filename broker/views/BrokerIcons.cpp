#include "broker/views/BrokerIcons.h"

#include "broker/BrokerResource.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The port: a connector shell with its pins, in the icon's upper left; faded when it is off or
// missing.
void DrawPort(QPainter& painter, bool bFaded)
{
    const QColor crLine = bFaded ? QColor(130, 130, 138) : QColor(40, 40, 48);
    painter.setPen(QPen(crLine, 1.5, bFaded ? Qt::DashLine : Qt::SolidLine));
    painter.setBrush(bFaded ? QColor(222, 224, 230) : QColor(150, 156, 170));
    QPainterPath shell;
    shell.moveTo(2, 6);
    shell.lineTo(24, 6);
    shell.lineTo(21, 19);
    shell.lineTo(5, 19);
    shell.closeSubpath();
    painter.drawPath(shell);
    painter.setPen(Qt::NoPen);
    painter.setBrush(crLine);
    for (int i = 0; i < 4; ++i)
        painter.drawEllipse(QPointF(7.5 + 3.7 * i, 10.5), 1.3, 1.3);
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QPointF(9.3 + 3.7 * i, 14.8), 1.3, 1.3);
}

// A disc of the colour in the lower right, ready for its white sign.
void DrawBadgeDisc(QPainter& painter, QColor crDisc)
{
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(crDisc);
    painter.drawEllipse(QPointF(23, 23), 8, 8);
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
}

// Waiting: a blue disc with three dots.
void DrawWaitingBadge(QPainter& painter)
{
    DrawBadgeDisc(painter, QColor(30, 110, 210));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (int i = -1; i <= 1; ++i)
        painter.drawEllipse(QPointF(23 + 4.2 * i, 23), 1.5, 1.5);
}

// Connected: a green disc with a tick.
void DrawConnectedBadge(QPainter& painter)
{
    DrawBadgeDisc(painter, QColor(30, 150, 60));
    const QPointF aTick[] = {{19, 23.5}, {22, 26.5}, {27.5, 19.5}};
    painter.drawPolyline(aTick, 3);
}

// Switched off: a grey disc with a bar.
void DrawDisabledBadge(QPainter& painter)
{
    DrawBadgeDisc(painter, QColor(110, 110, 118));
    painter.drawLine(QPointF(19, 23), QPointF(27, 23));
}

// No port set up: a grey disc with a question mark.
void DrawNoPortBadge(QPainter& painter)
{
    DrawBadgeDisc(painter, QColor(110, 110, 118));
    QPainterPath hook;
    hook.moveTo(20.2, 20.5);
    hook.cubicTo(20.2, 16.8, 25.8, 16.8, 25.8, 20.3);
    hook.cubicTo(25.8, 22.4, 23, 22.6, 23, 24.8);
    painter.drawPath(hook);
    painter.drawPoint(QPointF(23, 28));
}

// The port cannot be used: a red disc with a cross.
void DrawErrorBadge(QPainter& painter)
{
    DrawBadgeDisc(painter, QColor(200, 30, 30));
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
    using FnBadge = void (*)(QPainter&);
    FnBadge pfnBadge = nullptr;
    switch (uId) {
    case IDI_WAITING: pfnBadge = DrawWaitingBadge; break;
    case IDI_DISABLED: pfnBadge = DrawDisabledBadge; break;
    case IDI_PORT_ERROR: pfnBadge = DrawErrorBadge; break;
    case IDI_CONNECTED: pfnBadge = DrawConnectedBadge; break;
    case IDI_NO_PORT: pfnBadge = DrawNoPortBadge; break;
    case IDI_PORT_CONFLICT: pfnBadge = DrawConflictBadge; break;
    default: return {};
    }
    QPixmap pixmap(iSize, iSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(iSize / 32.0, iSize / 32.0);   // drawn on a grid of 32
    DrawPort(painter, uId == IDI_DISABLED || uId == IDI_NO_PORT);
    pfnBadge(painter);
    return pixmap;
}
