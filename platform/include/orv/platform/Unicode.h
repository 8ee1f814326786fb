// Conversion between UTF-8 (the narrow "ANSI" text of the system) and UTF-16 (its wide text).
// Invalid input is reported, never cut or replaced silently: overlong or truncated UTF-8, encoded
// surrogates, code points above U+10FFFF, and lone UTF-16 surrogates all fail.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Types.h>

#include <string>
#include <string_view>

// 0 on success (out_wstr holds the text), ERROR_NO_UNICODE_TRANSLATION on invalid input or
// ERROR_NOT_ENOUGH_MEMORY; out_wstr is unchanged on failure.
[[nodiscard]] ORV_PLATFORM_API DWORD OrvUtf8ToUtf16(std::string_view in_str, std::u16string& out_wstr) noexcept;
[[nodiscard]] ORV_PLATFORM_API DWORD OrvUtf16ToUtf8(std::u16string_view in_wstr, std::string& out_str) noexcept;

// The Win32 shapes of the same conversions. The narrow code page is UTF-8 whichever of the two is
// named; another code page fails with ERROR_INVALID_PARAMETER. A length of -1 takes the text up to
// its terminator and converts the terminator too; 0 fails with ERROR_INVALID_PARAMETER. With an
// output size of 0 the call answers the size needed and writes nothing; otherwise it answers the
// units written, or 0 with the last error: ERROR_INSUFFICIENT_BUFFER (nothing written),
// ERROR_NO_UNICODE_TRANSLATION for invalid input (never replaced, whatever the flags). The flags,
// the default character and its flag are not used.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

ORV_PLATFORM_API int MultiByteToWideChar(UINT uCodePage, DWORD dwFlags, const char* pszMultiByte, int cbMultiByte,
                                         WCHAR* pwszWideChar, int cchWideChar) noexcept;
ORV_PLATFORM_API int WideCharToMultiByte(UINT uCodePage, DWORD dwFlags, const WCHAR* pwszWideChar, int cchWideChar,
                                         char* pszMultiByte, int cbMultiByte, const char* pszDefaultChar,
                                         BOOL* pbUsedDefaultChar) noexcept;
