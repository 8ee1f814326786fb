// The table of widget windows: which widget each window stands for and the procedure its
// messages run. Every entry is made, used and removed on the GUI thread.
#include <orv/ui/WidgetWindow.h>

#include <orv/platform/LastError.h>
#include <orv/platform/Window.h>

#include "UiInternal.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <map>
#include <set>
#include <string>

namespace {

struct CWidgetWindow {
    QPointer<QWidget> pWidget;
    FnOrvUiWindowProc fnProc;   // empty: OrvUiDefWindowProc
};

// GUI thread only, as the widgets are.
std::map<HWND, CWidgetWindow> g_windows;
std::map<const QWidget*, HWND> g_handles;
std::set<std::string> g_ourClasses;   // the classes registered here, with WidgetWindowProc

LRESULT WidgetWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept
{
    try {
        const auto it = g_windows.find(hWnd);
        if (it == g_windows.end())
            return DefWindowProc(hWnd, uMsg, wParam, lParam);   // its widget is being destroyed
        // A copy: the procedure may destroy its widget, and the entry with it.
        const FnOrvUiWindowProc fnProc = it->second.fnProc;
        return fnProc ? fnProc(hWnd, uMsg, wParam, lParam) : OrvUiDefWindowProc(hWnd, uMsg, wParam, lParam);
    } catch (...) {
        return 0;   // a procedure's exception must not cross the layer's dispatch
    }
}

DWORD EnsureClass(const char* pszClassName)
{
    if (g_ourClasses.contains(pszClassName))
        return ERROR_SUCCESS;
    WNDCLASS wc;
    wc.lpfnWndProc = WidgetWindowProc;
    wc.lpszClassName = pszClassName;
    if (RegisterClass(&wc) == 0)
        return GetLastError();
    g_ourClasses.insert(pszClassName);
    return ERROR_SUCCESS;
}

// The window goes when its widget does: the entry first, so that nothing reaches the widget's
// procedure any more.
void Forget(HWND hwnd, const QWidget* pWidget)
{
    g_handles.erase(pWidget);
    g_windows.erase(hwnd);
    DestroyWindow(hwnd);
}

DWORD CreateWidgetWindow(QWidget* pWidget, const char* pszClassName, FnOrvUiWindowProc fnProc, HWND& out_hwnd)
{
    if (pWidget == nullptr || pszClassName == nullptr || *pszClassName == '\0')
        return ERROR_INVALID_PARAMETER;
    if (!orv::ui::IsGuiThread())
        return ERROR_INVALID_THREAD_ID;
    if (g_handles.contains(pWidget))
        return ERROR_ALREADY_EXISTS;
    if (const DWORD dwError = EnsureClass(pszClassName))
        return dwError;
    const HWND hwnd = CreateWindow(pszClassName, pWidget->windowTitle().toUtf8().constData(),
                                   pWidget->isWindow() ? 0 : HWND_MESSAGE);
    if (hwnd == 0)
        return GetLastError();
    g_windows[hwnd] = CWidgetWindow{pWidget, std::move(fnProc)};
    g_handles[pWidget] = hwnd;
    QObject::connect(pWidget, &QObject::destroyed, [hwnd, pWidget] { Forget(hwnd, pWidget); });
    out_hwnd = hwnd;
    return ERROR_SUCCESS;
}

} // namespace

namespace orv::ui {

void OnWidgetShown(QWidget* pWidget) noexcept
{
    const Qt::WindowType eType = pWidget->windowType();
    if ((eType == Qt::Window || eType == Qt::Dialog) && !g_handles.contains(pWidget))
        OrvUiWindowHandle(pWidget);
}

void OnWidgetTitleChanged(QWidget* pWidget) noexcept
{
    try {
        const auto it = g_handles.find(pWidget);
        if (it != g_handles.end())
            SetWindowText(it->second, pWidget->windowTitle().toUtf8().constData());
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace orv::ui

HWND OrvUiCreateWindow(QWidget* pWidget, const char* pszClassName, FnOrvUiWindowProc fnProc) noexcept
{
    try {
        HWND hwnd = 0;
        if (const DWORD dwError = CreateWidgetWindow(pWidget, pszClassName, std::move(fnProc), hwnd)) {
            SetLastError(dwError);
            return 0;
        }
        return hwnd;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

HWND OrvUiWindowHandle(QWidget* pWidget) noexcept
{
    try {
        if (pWidget != nullptr && orv::ui::IsGuiThread()) {
            const auto it = g_handles.find(pWidget);
            if (it != g_handles.end())
                return it->second;
        }
        return OrvUiCreateWindow(pWidget, pWidget != nullptr ? pWidget->metaObject()->className() : nullptr);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

QWidget* OrvUiWidget(HWND hWnd) noexcept
{
    if (!orv::ui::IsGuiThread())
        return nullptr;
    const auto it = g_windows.find(hWnd);
    return it == g_windows.end() ? nullptr : it->second.pWidget.data();
}

LRESULT OrvUiDefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept
{
    if (uMsg != WM_CLOSE && uMsg != WM_ACTIVATE)
        return DefWindowProc(hWnd, uMsg, wParam, lParam);
    QWidget* const pWidget = OrvUiWidget(hWnd);
    if (pWidget == nullptr)
        return 0;
    if (uMsg == WM_CLOSE) {
        pWidget->close();
        return 0;
    }
    QWidget* const pWindow = pWidget->window();
    if (pWindow->isMinimized())
        pWindow->showNormal();
    // A modal dialog of the window stays in front of it: it is what comes to the user.
    QWidget* const pModal = QApplication::activeModalWidget();
    QWidget* const pForward = pModal != nullptr ? pModal : pWindow;
    pForward->raise();
    pForward->activateWindow();
    return 0;
}
