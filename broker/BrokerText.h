// The broker's texts from its string table (the resource module's: the program's own, or its
// language library's), and the filling of the formats among them.
#pragma once

#include <orv/platform/Types.h>

#include "common/SafeFormat.h"

#include <initializer_list>
#include <string>
#include <string_view>

// The string of that number; false (the text emptied) when the table has none.
bool BrokerLoadString(UINT uId, std::string& strText);

// A format of the table filled as SafeFormat fills it, so that no translation can make the
// formatting read what was not passed.
using BrokerFormatArg = SafeFormatArg;
inline std::string BrokerFormat(std::string_view svFormat, std::initializer_list<BrokerFormatArg> aArgs)
{
    return SafeFormat(svFormat, aArgs);
}

// "Error Code (0x80070070)": string 136 filled with the code; empty when the string is missing.
std::string BrokerErrorCodeText(HRESULT hr);
