// The broker's texts from its string table (the resource module's: the program's own, or its
// language library's), and the filling of the formats among them.
#pragma once

#include <orv/platform/Types.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

// The string of that number; false (the text emptied) when the table has none.
bool BrokerLoadString(UINT uId, std::string& strText);

// A value for a format: "%d" takes an int, "%x" a DWORD (in lower-case hexadecimal), "%s" a text.
using BrokerFormatArg = std::variant<int, DWORD, std::string_view>;

// The format with its conversions filled in order, each with the next value when that is of its
// kind. Any other conversion, one whose value is of another kind or missing, and anything else
// after a '%' stays as it stands ("%%" is one '%'), so that no translation can make the formatting
// read what was not passed.
std::string BrokerFormat(std::string_view svFormat, std::initializer_list<BrokerFormatArg> aArgs);

// "Error Code (0x80070070)": string 136 filled with the code; empty when the string is missing.
std::string BrokerErrorCodeText(HRESULT hr);
