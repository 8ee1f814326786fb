/*
 * Drives the first and last pages of the wizards. Each intro page offers only Next when it becomes
 * active, and the confirmation page offers Back and Finish; Finish applies the whole sheet. When
 * the reset wizard is cancelled, its intro page turns off the broker's start at login, but only if
 * the user kept eDoNotStart and the broker did not go away.
 */
#include "utility/WizardTabs.h"

#include "common/Autostart.h"
#include "common/LogClient.h"
#include "utility/KPCUtilDlg.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilText.h"

CWizardIntroTab::CWizardIntroTab(UINT uTitle, int iTextId, UINT uText, UINT uPicture)
    : CKUtilPage(KUtilLoadString(uTitle)), m_iTextId(iTextId), m_uText(uText), m_uPicture(uPicture)
{
}

bool CWizardIntroTab::OnSetActive()
{
    Sheet().SetWizardButtons(PSWIZB_NEXT);
    return true;
}

CInitIntroTab::CInitIntroTab() : CWizardIntroTab(IDS_INIT_INTRO_TITLE, IDC_INIT_INTRO_TEXT, IDS_INIT_INTRO, IDB_INIT_INTRO) {}

CResetIntroTab::CResetIntroTab(const CKPCUtilDlg& in_dlg)
    : CWizardIntroTab(IDS_RESET_INTRO_TITLE, IDC_RESET_INTRO_TEXT, IDS_RESET_INTRO, IDB_WIZARD), m_dlg(in_dlg)
{
}

void CResetIntroTab::OnCancel()
{
    // Asking again needs nothing done now, and a broker that went away closed the wizard without
    // the user cancelling.
    if (m_eAtNextLogin != EAtNextLogin::eDoNotStart || m_dlg.IOBWentAway())
        return;
    // A nonzero result is the failure's error code; it is only logged, and the cancel goes on
    // either way.
    if (const DWORD dwError = AutostartSet(false))
        LogErrorApi("CResetIntroTab::OnCancel - AutostartSet Failed = %lu", UL(dwError));
    else
        LogStatusDev("CResetIntroTab::OnCancel - The Broker Does Not Start At Login");
}

CInitConfirmTab::CInitConfirmTab() : CKUtilPage(KUtilLoadString(IDS_CONFIRM_TITLE)) {}

bool CInitConfirmTab::OnSetActive()
{
    Sheet().SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return true;
}

// The pages write their settings and ask the broker before the wizard, and with it the program,
// ends.
bool CInitConfirmTab::OnWizardFinish()
{
    return Sheet().Apply();
}
