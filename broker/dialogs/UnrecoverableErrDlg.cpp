/*
 * Fills only the code line; an empty result means its string did not load and is logged.
 */
#include "broker/dialogs/UnrecoverableErrDlg.h"

#include "broker/BrokerResource.h"
#include "broker/upload/BrokerText.h"
#include "common/LogClient.h"

void CUnrecoverableErrDlg::OnInitDialog()
{
    m_strCode = BrokerErrorCodeText(m_hr);
    if (m_strCode.empty())
        LogErrorApi("CUnrecoverableErrDlg::OnInitDialog - LoadString %u Failed", IDS_ERROR_CODE);
}
