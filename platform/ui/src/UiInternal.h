// What the pieces of the Qt layer share inside the library.
#pragma once

#include <orv/platform/Types.h>

class QWidget;

namespace orv::ui {

// Whether the caller runs on the thread of the application object.
bool IsGuiThread() noexcept;

// The application object's hooks into the widget windows: a top-level widget was shown, a
// widget's title changed.
void OnWidgetShown(QWidget* pWidget) noexcept;
void OnWidgetTitleChanged(QWidget* pWidget) noexcept;

// The Qt message box back end (QtMessageBox.cpp).
int QtMessageBox(HWND hWnd, const char* pszText, const char* pszCaption, UINT uType);

} // namespace orv::ui
