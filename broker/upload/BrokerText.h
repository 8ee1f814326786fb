// The broker's texts from its string table (the resource module's: the program's own, or its
// language library's); common/HelpFormat.h fills the formats among them.
#pragma once

#include <orv/platform/Types.h>

#include <string>

// The string of that number; false (the text emptied) when the table has none.
bool BrokerLoadString(UINT uId, std::string& strText);

// "Error Code (0x80070070) - The disk is full": string 136 filled with the code, and what the code
// means when the system knows it (common/HelpCodeMeaning.h); empty when string 136 is missing.
std::string BrokerErrorCodeText(HRESULT hr);
