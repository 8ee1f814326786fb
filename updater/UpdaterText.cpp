#include "updater/UpdaterText.h"

#include <orv/platform/StringTable.h>

namespace {

constexpr int STRING_CCH = 512;   // the longest text of the table, with room to spare

} // namespace

std::string UpdaterString(UINT uId)
{
    char szText[STRING_CCH] = "";
    LoadString(AfxGetResourceHandle(), uId, szText, sizeof szText);
    return szText;
}
