// The title of a file: its name without the folder, as the Win32 file-title function gives it.
// The layer never hides an extension.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

// 0 with the title in pszTitle; the size needed (terminator included) when cchSize is too small or
// pszTitle is NULL; -1 when the path names no file (NULL, empty, or ending in '/').
ORV_PLATFORM_API short GetFileTitle(const char* pszFile, char* pszTitle, WORD cchSize) noexcept;
