// Formats texts that come from string tables: a translation can move, drop or garble a conversion,
// so each is filled only with a value of its own kind, never read from what was not passed.
#pragma once

#include <orv/platform/Types.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

// A value for a format: "%d" takes an int, "%x" and "%X" a DWORD (in lower- or upper-case
// hexadecimal), "%s" a text.
using SafeFormatArg = std::variant<int, DWORD, std::string_view>;

// The format with its conversions filled in order, each with the next value when that is of its
// kind. Any other conversion, one whose value is of another kind or missing, and anything else
// after a '%' stays as it stands ("%%" is one '%').
std::string SafeFormat(std::string_view svFormat, std::initializer_list<SafeFormatArg> aArgs);
