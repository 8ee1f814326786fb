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

// Keeps a top-level window at least as wide as its title needs in a title bar (TitleRoom.cpp):
// when the program shows it (Showing: sized anew unless the program sized it), or when its title
// changed or the window system showed it again (Changed: widened where it is too narrow).
enum class ETitleFit { Showing, Changed };
void FitTitle(QWidget* pWindow, ETitleFit eWhen) noexcept;

// The Qt message box back end (QtMessageBox.cpp).
int QtMessageBox(HWND hWnd, const char* pszText, const char* pszCaption, UINT uType);

} // namespace orv::ui
