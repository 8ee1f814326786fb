#include "utility/KUtilText.h"

#include <orv/platform/StringTable.h>

std::string KUtilLoadString(UINT uId)
{
    char szText[1024];
    return LoadString(AfxGetResourceHandle(), uId, szText, sizeof szText) > 0 ? szText : "";
}

std::string KUtilFormatPort(UINT uFormatId, std::string_view svPortName)
{
    const std::string strFormat = KUtilLoadString(uFormatId);
    std::string strText;
    bool bFilled = false;
    for (size_t i = 0; i < strFormat.size(); ++i) {
        const char chNext = i + 1 < strFormat.size() ? strFormat[i + 1] : '\0';
        if (strFormat[i] == '%' && chNext == '%') {
            strText += '%';
            ++i;
        } else if (strFormat[i] == '%' && chNext == 's' && !bFilled) {
            strText += svPortName;
            bFilled = true;
            ++i;
        } else {
            strText += strFormat[i];
        }
    }
    return strText;
}
