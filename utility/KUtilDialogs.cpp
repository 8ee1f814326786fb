/*
 * Implements IKUtilDialogs by building each dialog and its view on the stack and running the view
 * modally.
 */
#include "utility/KUtilDialogs.h"

#include "utility/CommCfgErr.h"
#include "utility/CommCfgErrView.h"
#include "utility/KUtilAboutDlg.h"
#include "utility/KUtilAboutDlgView.h"

void CKUtilDialogs::ShowAbout(HWND in_hOwner, const std::string& in_strHelpFile)
{
    CKUtilAboutDlg dlg(in_hOwner, in_strHelpFile);
    CKUtilAboutDlgView(dlg).exec();
}

int CKUtilDialogs::ShowCommCfgErr(HWND in_hOwner, const OrvIoPort* in_pPort)
{
    CCommCfgErr dlg(in_hOwner, in_pPort);
    // The caller gets exec's result, IDOK or IDCANCEL.
    return CCommCfgErrView(dlg).exec();
}
