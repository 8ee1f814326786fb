// Conversion between UTF-8 (the narrow "ANSI" text of the system) and UTF-16 (its wide text).
// Invalid input is reported, never cut or replaced silently: overlong or truncated UTF-8, encoded
// surrogates, code points above U+10FFFF, and lone UTF-16 surrogates all fail.
#pragma once

#include <orv/platform/Types.h>

#include <string>
#include <string_view>

// 0 on success (out_wstr holds the text), ERROR_NO_UNICODE_TRANSLATION on invalid input or
// ERROR_NOT_ENOUGH_MEMORY; out_wstr is unchanged on failure.
[[nodiscard]] DWORD OrvUtf8ToUtf16(std::string_view in_str, std::u16string& out_wstr) noexcept;
[[nodiscard]] DWORD OrvUtf16ToUtf8(std::u16string_view in_wstr, std::string& out_str) noexcept;
