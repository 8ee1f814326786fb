/*
 * Fills the warning's text from the assistant's strings and, when OK is pressed with the check box
 * checked, turns the multi-page prompt off.
 */
#include "assistant/MultiPageWarnDlg.h"

#include "assistant/AssistResource.h"
#include "assistant/AssistSettings.h"
#include "assistant/AssistText.h"
#include "common/HelpReg.h"

void CMultiPageWarnDlg::OnInitDialog()
{
    m_strText = AssistString(IDS_MULTI_PAGE_TEXT);
}

void CMultiPageWarnDlg::OnOk()
{
    // Unchecked, OK leaves the setting as it is.
    if (!m_bDontShow)
        return;
    const DWORD dwPrompt = 0;
    HelpRegSet(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PROMPT_ON_MULTI2SINGLE, reinterpret_cast<const BYTE*>(&dwPrompt),
               sizeof dwPrompt, REG_DWORD, FALSE, "", TRUE);
}
