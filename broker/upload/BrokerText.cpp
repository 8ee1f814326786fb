/*
 * Loads texts from the string table of the current resource module and builds the error-code line
 * from one of them.
 */
#include "broker/upload/BrokerText.h"

#include <orv/platform/StringTable.h>

#include "broker/BrokerResource.h"
#include "common/HelpCodeMeaning.h"
#include "common/HelpFormat.h"

namespace {

constexpr int STRING_CCH = 512;   // the longest text of the table, with room to spare

} // namespace

bool BrokerLoadString(UINT uId, std::string& strText)
{
    char szText[STRING_CCH] = "";
    // LoadString gives the copied length, or 0 when the number has no string; the buffer starts
    // empty, so a miss leaves the text empty.
    const bool bLoaded = LoadString(AfxGetResourceHandle(), uId, szText, sizeof szText) != 0;
    strText = szText;
    return bLoaded;
}

std::string BrokerErrorCodeText(HRESULT hr)
{
    std::string strFormat;
    if (!BrokerLoadString(IDS_ERROR_CODE, strFormat))
        return "";
    return HelpCodeLineWithMeaning(HelpFormat(strFormat, {static_cast<DWORD>(hr)}), static_cast<DWORD>(hr));
}
