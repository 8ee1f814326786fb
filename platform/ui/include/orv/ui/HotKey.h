// System-wide hot keys: a key combination that reaches a window (WM_HOTKEY, wParam the hot key's
// identifier) wherever the user presses it on the desktop.
//
// The layer grabs no keys of the desktop: registering fails with ERROR_NOT_SUPPORTED, and callers
// go on without the hot key, as when another program holds the combination. GUI thread only.
#pragma once

#include <orv/platform/Types.h>

constexpr UINT MOD_ALT = 0x0001;
constexpr UINT MOD_CONTROL = 0x0002;
constexpr UINT MOD_SHIFT = 0x0004;

// FALSE with the last error: ERROR_INVALID_WINDOW_HANDLE for no window, else ERROR_NOT_SUPPORTED.
BOOL RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk) noexcept;
