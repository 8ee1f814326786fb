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

// Three arcs about the centre, iSpan degrees wide from iStart (counterclockwise from the right),
// each dStep further out than the one before.
void DrawWaves(QPainter& painter, QPointF ptCentre, double dFirst, double dStep, int iStart, int iSpan)
{
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        const double r = dFirst + dStep * i;
        painter.drawArc(QRectF(ptCentre.x() - r, ptCentre.y() - r, 2 * r, 2 * r), iStart * 16, iSpan * 16);
    }
}

// Infrared: a lens sending waves to the right.
void DrawInfrared(QPainter& painter)
{
    painter.setPen(QPen(INK, 1.2));
    painter.setBrush(QColor(120, 20, 30));
    painter.drawRoundedRect(QRectF(3, 10, 9, 12), 2, 2);
    painter.setPen(QPen(QColor(200, 30, 40), 2, Qt::SolidLine, Qt::RoundCap));
    DrawWaves(painter, QPointF(8, 16), 6, 5, -45, 90);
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
    DrawWaves(painter, QPointF(22, 31), 5, 4, -35, 70);
    return image;
}

// A page of a document in the rectangle, with a few lines of text.
void DrawPage(QPainter& painter, QRectF rc)
{
    painter.setPen(QPen(INK, 1));
    painter.setBrush(Qt::white);
    painter.drawRect(rc);
    painter.setPen(QPen(QColor(120, 120, 130), 1));
    for (double y = rc.top() + 3; y < rc.bottom() - 1.5; y += 2.5)
        painter.drawLine(QPointF(rc.left() + 2, y), QPointF(rc.right() - 2, y));
}

// The wizards' pictures: the appliance with a page, sending (the setup wizard), or with a check
// mark for a finished setup (the reset wizard and the confirmation page).
QImage WizardBitmap(bool bCheck)
{
    QImage image = MagentaImage(96, 120);
    QPainter painter(&image);
    // The ground's edge is drawn sharp: a pixel blended with the magenta would not turn transparent.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 230, 245));
    painter.drawRect(QRect(2, 2, 92, 116));
    painter.setRenderHint(QPainter::Antialiasing);
    DrawPage(painter, QRectF(30, 14, 36, 46));
    painter.setPen(QPen(INK, 1.5));
    painter.setBrush(QColor(30, 90, 160));
    painter.drawRoundedRect(QRectF(14, 54, 68, 30), 6, 6);
    painter.setBrush(QColor(120, 220, 120));
    painter.drawEllipse(QPointF(26, 69), 3.5, 3.5);
    if (bCheck) {
        painter.setPen(QPen(QColor(40, 150, 60), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(30, 98), QPointF(44, 110), QPointF(70, 88)}));
    } else {
        painter.setPen(QPen(QColor(200, 30, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
        DrawWaves(painter, QPointF(48, 88), 6, 6, -120, 60);
    }
    return image;
}

// The help topics page's bitmap: an open book with a question mark; the links page's: a globe.
QImage TreePageBitmap(bool bLinks)
{
    QImage image = MagentaImage(48, 48);
    QPainter painter(&image);
    painter.setPen(QPen(INK, 1.5));
    if (bLinks) {
        // The globe's rim is drawn sharp: a pixel blended with the magenta would not turn
        // transparent.
        painter.setBrush(QColor(90, 150, 210));
        painter.drawEllipse(QRectF(6, 6, 36, 36));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(16, 6, 16, 36));
        painter.drawLine(QPointF(6, 24), QPointF(42, 24));
        painter.drawLine(QPointF(24, 6), QPointF(24, 42));
        return image;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(30, 90, 160));
    painter.drawRect(QRectF(6, 10, 36, 30));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(9, 12, 14, 25));
    painter.drawRect(QRectF(25, 12, 14, 25));
    QFont font = painter.font();
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(200, 30, 40));
    painter.drawText(QRectF(25, 12, 14, 25), Qt::AlignCenter, "?");
    return image;
}

// One 16 by 16 image of the tree pages' image lists on white.
void DrawTreeImage(QPainter& painter, UINT uId)
{
    painter.setPen(QPen(INK, 1));
    switch (uId) {
    case IDB_BOOK_CLOSED:
        painter.setBrush(QColor(30, 90, 160));
        painter.drawRect(QRectF(3.5, 2.5, 9, 11));
        painter.setBrush(QColor(230, 170, 30));
        painter.drawRect(QRectF(3.5, 2.5, 2, 11));
        break;
    case IDB_BOOK_OPEN:
        painter.setBrush(QColor(250, 250, 240));
        painter.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 5), QPointF(8, 13.5), QPointF(1.5, 12)}));
        painter.drawPolygon(QPolygonF({QPointF(14.5, 3.5), QPointF(8, 5), QPointF(8, 13.5), QPointF(14.5, 12)}));
        break;
    case IDB_TOPIC:
    case IDB_DOCUMENT:
        DrawPage(painter, QRectF(3.5, 1.5, 9, 13));
        if (uId == IDB_TOPIC) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(200, 30, 40));
            painter.drawEllipse(QPointF(11.5, 12.5), 2.5, 2.5);
        }
        break;
    case IDB_LINK:
        painter.setBrush(QColor(90, 150, 210));
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(5.5, 1.5, 5, 13));
        painter.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        break;
    default:
        break;
    }
}

} // namespace

QImage KUtilTreeImages(std::initializer_list<UINT> auIds)
{
    constexpr int CX_IMAGE = 16;
    QImage strip(CX_IMAGE * static_cast<int>(auIds.size()), CX_IMAGE, QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing);
    int x = 0;
    for (const UINT uId : auIds) {
        painter.save();
        painter.translate(x, 0);
        DrawTreeImage(painter, uId);
        painter.restore();
        x += CX_IMAGE;
    }
    return strip;
}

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
    case IDB_INIT_INTRO: return WizardBitmap(false);
    case IDB_WIZARD: return WizardBitmap(true);
    case IDB_TIPS: return TreePageBitmap(false);
    case IDB_LINKS: return TreePageBitmap(true);
    default: return {};
    }
}
