// Texts from string tables filled with values: the formats may come from a language library, so
// the filling reads nothing that was not passed, whatever a translation holds.
#pragma once

#include <orv/platform/Types.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

// A value for a format: "%d" takes an int; "%x", "%X" (hexadecimal, lower or upper case) and "%lu"
// a DWORD; "%s" a text.
using HelpFormatArg = std::variant<int, DWORD, std::string_view>;

// The format with its conversions filled in order, each with the next value when that is of its
// kind. Any other conversion, one whose value is of another kind or missing, and anything else
// after a '%' stays as it stands ("%%" is one '%').
std::string HelpFormat(std::string_view svFormat, std::initializer_list<HelpFormatArg> aArgs);
