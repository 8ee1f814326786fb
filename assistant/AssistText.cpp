#include "assistant/AssistText.h"

#include <orv/platform/LastError.h>
#include <orv/platform/StringTable.h>

#include "common/LogClient.h"

namespace {

constexpr int STRING_CCH = 1024;   // the longest text of the table, with room to spare

} // namespace

std::string AssistString(UINT uId)
{
    char szText[STRING_CCH] = "";
    if (LoadString(AfxGetResourceHandle(), uId, szText, sizeof szText) == 0)
        LogErrorApi("Assist  --AssistString - LoadString %u Failed = %lu", uId, UL(GetLastError()));
    return szText;
}
