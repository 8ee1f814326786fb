// Pictures of windows: any widget rendered to a PNG file, shown on screen or not, with any
// platform plug-in (offscreen in tests). Used by the view tests and for the README's pictures.
#pragma once

#include <QString>

class QWidget;

// Lays the widget out as it would be shown and writes what it draws. A widget that is not shown
// is shown off the screen for the picture and hidden again. False when the file cannot be written.
bool OrvUiRenderToPng(QWidget* pWidget, const QString& strPath);
