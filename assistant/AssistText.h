// The assistant's texts from its string table (the resource module's: the program's own, or its
// language library's).
#pragma once

#include <orv/platform/Types.h>

#include <string>

// The string of that number; empty when the table has none (the failure is logged).
std::string AssistString(UINT uId);
