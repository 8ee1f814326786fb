// Error and status message boxes with texts from the module's string tables.
//
// A module sets the boxes up once, naming the module whose table holds its texts and the caption's
// number; each box then loads its text by number. Boxes go through the layer's message-box back end
// (headless until the user interface installs its own). The set-up is the module's own; any thread
// may show a box.
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

// Keep the module and load the caption (up to 520 characters) for the error or status boxes.
// ORVERR1_HR_API_FAILED when the caption cannot be loaded; the boxes then stay unusable.
HRESULT HelpErrorMessageBoxSetup(HINSTANCE in_hInstance, UINT in_uCaptionId) noexcept;
HRESULT HelpStatusMessageBoxSetup(HINSTANCE in_hInstance, UINT in_uCaptionId) noexcept;

// The string shown with the error caption and icon. ORVERR1_HR_NOT_INITIALIZED without a set-up
// (or with an empty caption); ORVERR1_HR_API_FAILED when the string cannot be loaded or the box
// cannot be shown.
HRESULT HelpErrorMessageBox(HWND in_hWnd, UINT in_uId) noexcept;

// The string (up to 260 characters) is a format with one conversion, filled with the code (an
// integer conversion) or the text (a "%s"). A string that holds another conversion, or more than
// one, is refused (ORVERR1_HR_FAILED): the strings may come from a language library.
HRESULT HelpErrorMessageBoxWithCode(HWND in_hWnd, UINT in_uId, DWORD in_dwCode) noexcept;
HRESULT HelpErrorMessageBoxWithStr(HWND in_hWnd, UINT in_uId, const char* in_pszText) noexcept;

// The string with the status caption and the message-box type given; the button pressed goes to
// *out_piResult when given.
HRESULT HelpStatusMessageBox(HWND in_hWnd, UINT in_uId, UINT in_uType, int* out_piResult) noexcept;
