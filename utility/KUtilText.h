// The utility's texts from its string table (the resource module's: the program's own, or its
// language library's).
#pragma once

#include <orv/platform/Types.h>

#include <string>
#include <string_view>

// The string of that number; empty when the table has none.
std::string KUtilLoadString(UINT uId);

// The string of that number with its "%s" filled with the port's name (HelpFormat).
std::string KUtilFormatPort(UINT uFormatId, std::string_view svPortName);
