/*
 * Registering a hot key always fails, with an error saying why.
 */
#include <orv/ui/HotKey.h>

#include <orv/platform/LastError.h>
#include <orv/platform/Window.h>

BOOL RegisterHotKey(HWND hWnd, int, UINT, UINT) noexcept
{
    SetLastError(IsWindow(hWnd) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}
