// The utility's texts from its string table (the resource module's: the program's own, or its
// language library's).
#pragma once

#include <orv/platform/Types.h>

#include <string>
#include <string_view>

// The string of that number; empty when the table has none.
std::string KUtilLoadString(UINT uId);

// The string of that number with its first "%s" filled with the port's name and "%%" read as one
// '%'. Anything else after a '%' stays as it stands, so that no translation can make the
// formatting read what was not passed.
std::string KUtilFormatPort(UINT uFormatId, std::string_view svPortName);
