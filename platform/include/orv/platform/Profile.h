// Reading settings from an INI file ("ORVLANG.INI"): lines "[Section]" and "Key=Value"; section and
// key names compare without regard to case; blanks around names and values are dropped, and so are
// quotes that enclose a whole value; lines starting with ';' are comments. The first section and
// the first key of a name count.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

// Copies the value of in_pszKey in in_pszSection of the file into the buffer of nSize characters,
// or the default (NULL: empty) when the file, the section or the key is missing (last error
// ERROR_FILE_NOT_FOUND). A value ends at a NUL byte; a longer one is cut to nSize - 1 characters.
// Returns the characters copied without the terminator; 0 with ERROR_INVALID_PARAMETER when the
// section, the key, the file name or the buffer is missing.
ORV_PLATFORM_API DWORD GetPrivateProfileString(const char* pszSection, const char* pszKey, const char* pszDefault,
                                               char* pszReturnedString, DWORD nSize,
                                               const char* pszFileName) noexcept;
