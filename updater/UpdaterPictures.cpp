/*
 * Draws the updater's pictures with QPainter at run time instead of loading bitmaps: the wizard's
 * tall picture, the square program icon, and single frames of the progress animation. Three
 * helpers in the unnamed namespace paint the appliance, the chip and an arrow inside any
 * rectangle, and take every size from that rectangle, so one drawing serves every scale. The
 * public functions place these shapes and add their own details. UpdaterPaintFrame paints onto the
 * caller's painter, one frame per call, and leaves that painter's settings as it found them.
 */
#include "updater/UpdaterPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Frames below this count show the chip travelling; from 56 on, the install phase runs. With
// UPDATER_ANIMATION_FRAMES at 80, that leaves 24 install frames.
constexpr int COPY_FRAMES = 56;   // frames 0 to 55

// The palette shared by the helpers and the public functions. GLOW lights both the wizard
// picture's bar and the animation's lit bars.
const QColor BODY(214, 218, 226);
const QColor EDGE(62, 66, 78);
const QColor SCREEN(36, 70, 58);
const QColor GLOW(120, 220, 150);
const QColor CHIP(60, 60, 72);
const QColor GOLD(222, 182, 80);

// The appliance: a slim body with its display and its Send and Delete buttons, in rect.
void PaintAppliance(QPainter& painter, const QRectF& rect)
{
    const qreal w = rect.width(), h = rect.height();
    // The pen width follows the body's width but never drops below 1, so small icons keep a
    // visible edge. For a 32-pixel icon the body is 17.92 wide, w/40 is 0.45, and the pen is 1.0.
    painter.setPen(QPen(EDGE, std::max<qreal>(1.0, w / 40)));
    painter.setBrush(BODY);
    painter.drawRoundedRect(rect, w / 7, w / 7);
    painter.setBrush(QColor(40, 40, 48));
    painter.setPen(Qt::NoPen);
    painter.drawRect(QRectF(rect.left() + w * 0.12, rect.top() + h * 0.06, w * 0.76, h * 0.05));   // the page slot
    painter.setBrush(SCREEN);
    // The display uses the fractions 0.16, 0.2, 0.68 and 0.36. UpdaterPaintFrame repeats them for
    // its `display` rectangle, so changing one without the other moves the lit bars off the
    // screen.
    painter.drawRoundedRect(QRectF(rect.left() + w * 0.16, rect.top() + h * 0.2, w * 0.68, h * 0.36), w / 20, w / 20);
    painter.setBrush(QColor(90, 96, 110));
    // The two buttons sit at 22% and 58% across. Both sides of each circle are 0.2 of the width,
    // so the buttons stay round in a body of any height.
    for (const qreal x : {0.22, 0.58})
        painter.drawEllipse(QRectF(rect.left() + w * x, rect.top() + h * 0.68, w * 0.2, w * 0.2));
}

// A chip: the new operating system.
void PaintChip(QPainter& painter, const QRectF& rect)
{
    painter.setPen(QPen(GOLD, std::max<qreal>(1.0, rect.width() / 14)));
    const int nPins = 4;
    for (int i = 0; i < nPins; ++i) {
        // Each pin is centred in its quarter of the height: 12.5%, 37.5%, 62.5% and 87.5%. The
        // pins reach 18% of the width outward on both sides.
        const qreal y = rect.top() + rect.height() * (i + 0.5) / nPins;
        painter.drawLine(QPointF(rect.left() - rect.width() * 0.18, y), QPointF(rect.left(), y));
        painter.drawLine(QPointF(rect.right(), y), QPointF(rect.right() + rect.width() * 0.18, y));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(CHIP);
    painter.drawRoundedRect(rect, rect.width() / 10, rect.width() / 10);
    painter.setBrush(GOLD);
    // A gold dot near the top-left corner, sized from the width alone so it stays round.
    painter.drawEllipse(QRectF(rect.left() + rect.width() * 0.12, rect.top() + rect.height() * 0.12,
                               rect.width() * 0.16, rect.width() * 0.16));
}

// A downward arrow in rect.
void PaintArrowDown(QPainter& painter, const QRectF& rect, const QColor& color)
{
    QPainterPath arrow;
    const qreal cx = rect.center().x(), w = rect.width();
    // The shaft is 0.36 of the width and runs down to 55% of the height. The head spans the full
    // width and narrows to a point at the bottom.
    arrow.moveTo(cx - w * 0.18, rect.top());
    arrow.lineTo(cx + w * 0.18, rect.top());
    arrow.lineTo(cx + w * 0.18, rect.top() + rect.height() * 0.55);
    arrow.lineTo(rect.right(), rect.top() + rect.height() * 0.55);
    arrow.lineTo(cx, rect.bottom());
    arrow.lineTo(rect.left(), rect.top() + rect.height() * 0.55);
    arrow.lineTo(cx - w * 0.18, rect.top() + rect.height() * 0.55);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    // The colour may carry alpha; the wizard picture passes 220 so the gradient shows through.
    painter.setBrush(color);
    painter.drawPath(arrow);
}

} // namespace

QImage UpdaterWizardPicture()
{
    constexpr int WIDTH = 140, HEIGHT = 260;
    // An RGB32 image starts with undefined pixels, so the gradient fill must cover the whole image
    // before anything else is drawn.
    QImage image(WIDTH, HEIGHT, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, HEIGHT);
    gradient.setColorAt(0, QColor(22, 52, 104));
    gradient.setColorAt(1, QColor(66, 128, 196));
    painter.fillRect(image.rect(), gradient);
    // Chip, arrow and appliance are stacked from top to bottom, telling the picture's story
    // downward.
    PaintChip(painter, QRectF(48, 26, 44, 36));
    PaintArrowDown(painter, QRectF(54, 72, 32, 34), QColor(255, 255, 255, 220));
    // 34 + 72 + 34 = 140, which centres the body in the picture's width.
    const QRectF body(34, 116, 72, 124);
    PaintAppliance(painter, body);
    // The display shows the download graphic: a bar that fills.
    painter.setBrush(GLOW);
    // The pen is still NoPen from PaintAppliance. This fills 24 of the bar's 36 pixels, so the bar
    // shows two thirds full.
    painter.drawRect(QRectF(body.left() + 18, body.top() + 40, 24, 6));
    painter.setPen(QPen(GLOW, 1));
    // With no brush, the 36-pixel outline frames the whole bar without covering the fill beneath
    // it.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(body.left() + 18, body.top() + 40, 36, 6));
    return image;
}

QPixmap UpdaterIcon(int iSize)
{
    QPixmap pixmap(iSize, iSize);
    // A new QPixmap holds undefined pixels; a transparent fill keeps the corners outside the
    // shapes see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = iSize;
    // The appliance fills the left 56% and nearly the full height. The disc below overlaps its
    // lower right.
    PaintAppliance(painter, QRectF(s * 0.06, s * 0.02, s * 0.56, s * 0.94));
    // A check mark on a green disc: the appliance is up to date.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(46, 150, 70));
    // The disc starts at 42% and is 56% across, reaching 98% of the icon. For iSize 32 it starts
    // at 13.44 and is 17.92 wide.
    const QRectF disc(s * 0.42, s * 0.42, s * 0.56, s * 0.56);
    painter.drawEllipse(disc);
    painter.setPen(QPen(Qt::white, s / 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The check's three points are fractions of the disc: a short stroke down to the right, then a
    // long stroke up to the upper right.
    const QPointF aCheck[] = {{disc.left() + disc.width() * 0.24, disc.top() + disc.height() * 0.52},
                              {disc.left() + disc.width() * 0.43, disc.top() + disc.height() * 0.7},
                              {disc.left() + disc.width() * 0.76, disc.top() + disc.height() * 0.32}};
    painter.drawPolyline(aCheck, 3);
    return pixmap;
}

void UpdaterPaintFrame(QPainter& painter, const QRect& rect, int iFrame)
{
    // Saving here and restoring at the end hands the caller's pen, brush and render hints back
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything scales with the height alone. The width only decides where the appliance sits,
    // anchored 4 pixels from the right edge.
    const qreal h = rect.height();
    // The computer on the left.
    const QRectF screen(rect.left() + 4, rect.top() + h * 0.1, h * 0.9, h * 0.62);
    painter.setPen(QPen(EDGE, 1.5));
    painter.setBrush(BODY);
    painter.drawRoundedRect(screen, 3, 3);
    painter.drawRect(QRectF(screen.center().x() - h * 0.1, screen.bottom(), h * 0.2, h * 0.14));
    painter.drawRect(QRectF(screen.center().x() - h * 0.25, screen.bottom() + h * 0.14, h * 0.5, h * 0.06));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(70, 120, 190));
    painter.drawRect(screen.adjusted(4, 4, -4, -4));
    // The appliance on the right.
    const QRectF body(rect.right() - h * 0.6 - 4, rect.top() + 2, h * 0.6, h - 4);
    PaintAppliance(painter, body);
    const QRectF display(body.left() + body.width() * 0.16, body.top() + body.height() * 0.2, body.width() * 0.68,
                         body.height() * 0.36);
    if (iFrame < COPY_FRAMES) {
        // The new system on its way, with its trail.
        const qreal xFrom = screen.right() + 6, xTo = body.left() - h * 0.42;
        // The chip moves linearly. Frame 0 puts it at xFrom and frame 55 at xTo, because the step
        // divides by COPY_FRAMES − 1.
        const qreal x = xFrom + (xTo - xFrom) * iFrame / (COPY_FRAMES - 1);
        painter.setBrush(QColor(120, 150, 200));
        // Trail dots sit every 9 pixels and stop 6 pixels before the chip. On frame 0, xFrom <
        // xFrom − 6 is false, so no dots are drawn.
        for (qreal xDot = xFrom; xDot < x - 6; xDot += 9)
            painter.drawEllipse(QPointF(xDot, rect.top() + h * 0.45), 1.6, 1.6);
        PaintChip(painter, QRectF(x, rect.top() + h * 0.3, h * 0.34, h * 0.3));
    } else {
        // The appliance installs it: its display's bars light up one after the other.
        const int nLit = 1 + (iFrame - COPY_FRAMES) / 6;
        for (int i = 0; i < 4; ++i) {
            painter.setBrush(i < nLit ? GLOW : QColor(60, 100, 80));
            // Each bar takes a quarter of the display width less a 3-pixel margin on each side,
            // minus 2 pixels for the gap between bars.
            painter.drawRect(QRectF(display.left() + 3 + i * (display.width() - 6) / 4, display.top() + 3,
                                    (display.width() - 6) / 4 - 2, display.height() - 6));
        }
    }
    painter.restore();
}
