// Window handles for Qt widgets: what lets the layer's messages, FindWindow, IsWindow and the
// plug-in interface (which hands 32-bit window handles across) reach a widget.
//
// A widget's window is a window of the layer, owned by the GUI thread. A top-level widget's window
// is published with its class name and its window title (kept in step with setWindowTitle), so
// FindWindow finds it from any process; a child widget's window (a host's page, a plug-in's panel)
// is reached by its number only. Whether a window is top-level is decided when it is made.
// Messages to the window run its procedure inside the Qt event loop (Application.h). What the
// procedure does not handle it passes to OrvUiDefWindowProc, as a Win32 procedure passes messages
// to DefWindowProc. The window goes with its widget; WM_DESTROY is not delivered, since the
// widget is gone by then.
//
//     // A hidden main window that other processes find by its class:
//     OrvUiCreateWindow(this, "OVVelloraIOB-Class", [this](HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
//         return m_frame.WindowProc(hwnd, uMsg, wParam, lParam);   // ends in OrvUiDefWindowProc
//     });
//     // A plug-in's settings panel inside the host's page:
//     auto* pPanel = new CPlugInUIView(m_panel, OrvUiWidget(inout_pInit->in_pParentWnd));
//     inout_pInit->out_pPanel = OrvUiWindowHandle(pPanel);
//
// GUI thread only, while the COrvUiApplication lives.
#pragma once

#include <orv/platform/Types.h>

#include <functional>

class QWidget;

using FnOrvUiWindowProc = std::function<LRESULT(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)>;

// Gives the widget a window of the class with the procedure (empty: OrvUiDefWindowProc). 0 with
// the last error: ERROR_INVALID_PARAMETER for no widget or class, ERROR_ALREADY_EXISTS when the
// widget has a window, ERROR_CLASS_ALREADY_EXISTS when RegisterClass gave the class to other code,
// ERROR_INVALID_THREAD_ID off the GUI thread, or what CreateWindow failed with.
HWND OrvUiCreateWindow(QWidget* pWidget, const char* pszClassName, FnOrvUiWindowProc fnProc = nullptr) noexcept;

// The widget's window; a widget without one gets one without a procedure, of the class named
// after its Qt class ("QDialog", "QMessageBox", or its own class when that declares Q_OBJECT).
// 0 with the last error as above.
HWND OrvUiWindowHandle(QWidget* pWidget) noexcept;

// The widget whose window this is, in this process; null for any other window or number.
QWidget* OrvUiWidget(HWND hWnd) noexcept;

// WM_CLOSE closes the widget (QWidget::close: its closeEvent may refuse); WM_ACTIVATE (from
// SetForegroundWindow) restores the widget's window when minimised and raises and activates it, or
// the application's active modal dialog; anything else answers 0.
LRESULT OrvUiDefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept;
