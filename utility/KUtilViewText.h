// Texts as the utility's views show them: Qt's line ends ("\n") for the string table's Windows
// ones ("\r\n").
#pragma once

#include <orv/platform/Types.h>

#include <QString>

#include <string>

// The string of that number from the utility's resource module; empty when there is none.
QString KUtilViewString(UINT uId);

// A text of the logic (UTF-8) as a view shows it.
QString KUtilViewText(const std::string& strText);
