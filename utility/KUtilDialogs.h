// The dialogs the utility's sheet and pages open beyond the sheet itself (IKUtilDialogs), as the
// program shows them. The About box and the "Port Configuration Error" dialog are plain message
// boxes with their first lines for now.
#pragma once

#include "utility/KPCUtilDlg.h"

class CKUtilDialogs : public IKUtilDialogs {
public:
    void ShowAbout(HWND in_hOwner) override;
    int ShowCommCfgErr(HWND in_hOwner, const OrvIoPort* in_pPort) override;
};
