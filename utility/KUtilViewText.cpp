/*
 * Loads the view's strings as QString from the resource module, and converts the logic's texts
 * with Qt line ends.
 */
#include "utility/KUtilViewText.h"

#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>

QString KUtilViewString(UINT uId)
{
    return OrvUiLoadString(AfxGetResourceHandle(), uId);
}

QString KUtilViewText(const std::string& strText)
{
    return QString::fromStdString(strText).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}
