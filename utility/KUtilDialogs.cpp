#include "utility/KUtilDialogs.h"

#include <orv/platform/MessageBox.h>

#include "iocheck/OrvIoPort.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilText.h"

#include <cstring>
#include <string_view>

void CKUtilDialogs::ShowAbout(HWND in_hOwner)
{
    MessageBox(in_hOwner, KUtilLoadString(IDS_ABOUT_TEXT).c_str(), KUtilLoadString(IDS_ABOUT_CAPTION).c_str(),
               MB_OK | MB_ICONINFORMATION);
}

int CKUtilDialogs::ShowCommCfgErr(HWND in_hOwner, const OrvIoPort* in_pPort)
{
    const std::string_view svPort =
        in_pPort != nullptr ? std::string_view(in_pPort->szHwName, strnlen(in_pPort->szHwName, sizeof in_pPort->szHwName))
                            : std::string_view();
    return MessageBox(in_hOwner, KUtilFormatPort(IDS_CANNOT_OPEN_PORT, svPort).c_str(),
                      KUtilLoadString(IDS_COMM_CFG_ERR_CAPTION).c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION);
}
