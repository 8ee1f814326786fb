// Bitmaps with a transparent colour, as our dialogs draw theirs: every pixel of that colour lets the
// background show (magenta 0xFF00FF for most bitmaps, white for some image lists).
//
//     painter.drawImage(x, y, OrvUiTransparent(bitmap, QColor(255, 0, 255)));
//     const QList<QIcon> aIcons = OrvUiImageList(strip, 16, Qt::white);   // books, topic
//     pItem->setIcon(0, aIcons[BOOK_CLOSED]);
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>

// A copy with an alpha channel, every pixel of the colour fully transparent.
QImage OrvUiTransparent(const QImage& image, QColor crTransparent);

// The images of a strip laid side by side, each cxImage pixels wide, as icons for tree and list
// views; a last image cut short by the strip's width is left out. Needs the application object.
QList<QIcon> OrvUiImageList(const QImage& strip, int cxImage, QColor crTransparent);
