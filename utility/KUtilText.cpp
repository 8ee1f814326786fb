/*
 * Loads the utility's texts from the current resource module's string table and fills a port's
 * name into a loaded format.
 */
#include "utility/KUtilText.h"

#include <orv/platform/StringTable.h>

#include "common/HelpFormat.h"

std::string KUtilLoadString(UINT uId)
{
    char szText[1024];
    return LoadString(AfxGetResourceHandle(), uId, szText, sizeof szText) > 0 ? szText : "";
}

std::string KUtilFormatPort(UINT uFormatId, std::string_view svPortName)
{
    return HelpFormat(KUtilLoadString(uFormatId), {svPortName});
}
