// The dialogs the utility's sheet and pages open beyond the sheet itself (IKUtilDialogs), as the
// program shows them: the About box and "Port Configuration Error", modal over the sheet.
#pragma once

#include "utility/KPCUtilDlg.h"

class CKUtilDialogs : public IKUtilDialogs {
public:
    void ShowAbout(HWND in_hOwner, const std::string& in_strHelpFile) override;
    int ShowCommCfgErr(HWND in_hOwner, const OrvIoPort* in_pPort) override;
};
