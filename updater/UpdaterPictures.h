// The updater's pictures, drawn at run time: the wizard's picture (bitmap 136), the program's own
// icon (132, the outcome of an update that worked) and the frames of the progress animation
// (clip 1006: 0 to 55 the new system travels to the appliance, 56 to 79 the appliance installs
// it). Need the application object.
#pragma once

#include <QImage>
#include <QPixmap>

class QPainter;
class QRect;

constexpr int UPDATER_ANIMATION_FRAMES = 80;

QImage UpdaterWizardPicture();
QPixmap UpdaterIcon(int iSize);
void UpdaterPaintFrame(QPainter& painter, const QRect& rect, int iFrame);
