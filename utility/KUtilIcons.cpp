#include "utility/KUtilIcons.h"

#include "utility/KUtilResource.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double GRID = 32.0;   // every icon is drawn on a grid of 32
const QColor MAGENTA(255, 0, 255);
const QColor INK(40, 44, 52);

// The program: the appliance, a page coming out of it, and a small wrench.
void DrawProgram(QPainter& painter)
{
    painter.setPen(QPen(INK, 1.2));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(9, 3, 14, 15));
    painter.setPen(QPen(QColor(120, 120, 130), 1.2));
    for (double y = 7; y < 16; y += 3)
        painter.drawLine(QPointF(12, y), QPointF(20, y));
    painter.setPen(QPen(INK, 1.2));
    painter.setBrush(QColor(30, 90, 160));
    painter.drawRoundedRect(QRectF(3, 14, 26, 12), 3, 3);
    painter.setBrush(QColor(120, 220, 120));
    painter.drawEllipse(QPointF(8, 20), 1.8, 1.8);
    painter.setPen(QPen(QColor(230, 170, 30), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(19, 24), QPointF(27, 30));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 170, 30));
    painter.drawEllipse(QPointF(18.5, 23.5), 3.2, 3.2);
}

// Infrared: a lens sending waves to the right.
void DrawInfrared(QPainter& painter)
{
    painter.setPen(QPen(INK, 1.2));
    painter.setBrush(QColor(120, 20, 30));
    painter.drawRoundedRect(QRectF(3, 10, 9, 12), 2, 2);
    painter.setPen(QPen(QColor(200, 30, 40), 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        const double r = 6 + 5 * i;
        painter.drawArc(QRectF(8 - r, 16 - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
}

// Serial: a connector at the end of its cable.
void DrawSerial(QPainter& painter)
{
    painter.setPen(QPen(INK, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    QPainterPath cable;
    cable.moveTo(2, 28);
    cable.cubicTo(8, 28, 6, 16, 11, 16);
    painter.drawPath(cable);
    painter.setPen(QPen(INK, 1.2));
    painter.setBrush(QColor(150, 156, 170));
    QPainterPath shell;
    shell.moveTo(11, 9);
    shell.lineTo(30, 9);
    shell.lineTo(27, 23);
    shell.lineTo(14, 23);
    shell.closeSubpath();
    painter.drawPath(shell);
    painter.setPen(Qt::NoPen);
    painter.setBrush(INK);
    for (int i = 0; i < 4; ++i)
        painter.drawEllipse(QPointF(15.5 + 3.2 * i, 13.5), 1.1, 1.1);
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QPointF(17.1 + 3.2 * i, 18), 1.1, 1.1);
}

// No kind chosen: the outline of a port, dashed.
void DrawNoPort(QPainter& painter)
{
    painter.setPen(QPen(QColor(130, 130, 140), 1.5, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(4, 8, 24, 16), 3, 3);
}

// A state: a disc of its colour with a white mark.
void DrawStateDisc(QPainter& painter, QColor crDisc)
{
    painter.setPen(QPen(crDisc.darker(140), 1.2));
    painter.setBrush(crDisc);
    painter.drawEllipse(QPointF(16, 16), 13.5, 13.5);
    painter.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
}

void DrawStateMark(QPainter& painter, UINT uId)
{
    switch (uId) {
    case IDI_STATE_READY: {
        const QPointF aCheck[] = {{9.5, 16.5}, {14, 21}, {22.5, 11.5}};
        painter.drawPolyline(aCheck, 3);
        break;
    }
    case IDI_STATE_ACTIVE: {   // two arrows, one each way
        painter.drawLine(QPointF(9, 12.5), QPointF(22, 12.5));
        painter.drawLine(QPointF(18.5, 9), QPointF(22, 12.5));
        painter.drawLine(QPointF(23, 19.5), QPointF(10, 19.5));
        painter.drawLine(QPointF(13.5, 23), QPointF(10, 19.5));
        break;
    }
    case IDI_STATE_ERROR:
        painter.drawLine(QPointF(11, 11), QPointF(21, 21));
        painter.drawLine(QPointF(21, 11), QPointF(11, 21));
        break;
    case IDI_STATE_DISABLED:
        painter.drawLine(QPointF(10, 16), QPointF(22, 16));
        break;
    default: {   // unavailable: a question mark
        QFont font = painter.font();
        font.setPixelSize(20);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, "?");
        break;
    }
    }
}

// Sharing conflict, or infrared off: a warning triangle.
void DrawConflict(QPainter& painter)
{
    painter.setPen(QPen(QColor(110, 75, 0), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(245, 185, 25));
    const QPointF aCorners[] = {{16, 3}, {30, 28}, {2, 28}};
    painter.drawPolygon(aCorners, 3);
    painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(16, 11), QPointF(16, 19));
    painter.drawPoint(QPointF(16, 24));
}

QColor StateColour(UINT uId)
{
    switch (uId) {
    case IDI_STATE_READY: return QColor(40, 150, 60);
    case IDI_STATE_ACTIVE: return QColor(30, 100, 200);
    case IDI_STATE_ERROR: return QColor(200, 35, 35);
    default: return QColor(135, 135, 145);
    }
}

// A bitmap's ground: magenta, where the background shows.
QImage MagentaImage(int cx, int cy)
{
    QImage image(cx, cy, QImage::Format_RGB32);
    image.fill(MAGENTA);
    return image;
}

// The sheet's bitmap: the product's name on a band.
QImage SheetBitmap()
{
    QImage image = MagentaImage(96, 28);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 90, 160));
    painter.drawRoundedRect(QRectF(1, 3, 26, 22), 5, 5);
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(1, 3, 26, 22), Qt::AlignCenter, "OV");
    painter.setPen(QColor(30, 90, 160));
    painter.drawText(QRectF(31, 0, 65, 28), Qt::AlignVCenter | Qt::AlignLeft, "Vellora");
    return image;
}

// The communication page's bitmap: the appliance sending to a computer.
QImage CommBitmap()
{
    QImage image = MagentaImage(64, 48);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(INK, 1.2));
    painter.setBrush(QColor(210, 215, 225));
    painter.drawRect(QRectF(36, 8, 25, 19));           // the screen
    painter.setBrush(QColor(90, 150, 210));
    painter.drawRect(QRectF(39, 11, 19, 13));
    painter.setBrush(QColor(210, 215, 225));
    painter.drawRect(QRectF(33, 31, 31, 7));           // the computer
    painter.setBrush(QColor(30, 90, 160));
    painter.drawRoundedRect(QRectF(2, 24, 20, 14), 3, 3);   // the appliance
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(6, 15, 12, 10));
    painter.setPen(QPen(QColor(200, 30, 40), 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        const double r = 5 + 4 * i;
        painter.drawArc(QRectF(22 - r, 31 - r, 2 * r, 2 * r), -35 * 16, 70 * 16);
    }
    return image;
}

} // namespace

QPixmap KUtilIcon(UINT uId, int iSize)
{
    switch (uId) {
    case IDI_KUTIL: case IDI_STATE_READY: case IDI_STATE_ACTIVE: case IDI_STATE_ERROR: case IDI_STATE_DISABLED:
    case IDI_PORT_INFRARED: case IDI_PORT_SERIAL: case IDI_PORT_NONE: case IDI_STATE_UNAVAILABLE:
    case IDI_STATE_CONFLICT:
        break;
    default:
        return {};
    }
    QPixmap pixmap(iSize, iSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(iSize / GRID, iSize / GRID);
    switch (uId) {
    case IDI_KUTIL: DrawProgram(painter); break;
    case IDI_PORT_INFRARED: DrawInfrared(painter); break;
    case IDI_PORT_SERIAL: DrawSerial(painter); break;
    case IDI_PORT_NONE: DrawNoPort(painter); break;
    case IDI_STATE_CONFLICT: DrawConflict(painter); break;
    default:
        DrawStateDisc(painter, StateColour(uId));
        DrawStateMark(painter, uId);
        break;
    }
    return pixmap;
}

QImage KUtilBitmap(UINT uId)
{
    switch (uId) {
    case IDB_SHEET: return SheetBitmap();
    case IDB_COMM: return CommBitmap();
    default: return {};
    }
}
