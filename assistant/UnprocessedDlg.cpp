/*
 * Keeps the unprocessed-documents dialog's choice between keeping and deleting and its always-keep
 * flag, and maps its controls to help topics. OnInitDialog resets to Keep without always-keep;
 * OnOk turns the choice into UNPROCESSED_DELETE or UNPROCESSED_KEEP.
 */
#include "assistant/UnprocessedDlg.h"

#include <orv/platform/MessageBox.h>

#include "assistant/AssistHelp.h"
#include "assistant/AssistResource.h"
#include "assistant/AssistSettings.h"
#include "common/HelpReg.h"

namespace {

const HelpTopic HELP_IDS[] = {
    {IDC_UNPROCESSED_ICON, 0xA00A}, {IDC_UNPROCESSED_TEXT, 0xA00A},        {IDC_UNPROCESSED_GROUP, 0xA00A},
    {IDC_UNPROCESSED_KEEP, 0xA00B}, {IDC_UNPROCESSED_ALWAYS_KEEP, 0xA00C}, {IDC_UNPROCESSED_DELETE, 0xA00D},
    {IDOK, 0xA00E},                 {IDCANCEL, 0xA00F},
};

} // namespace

void CUnprocessedDlg::OnInitDialog()
{
    m_eChoice = EChoice::Keep;
    m_bAlwaysKeep = false;
}

void CUnprocessedDlg::Choose(EChoice in_eChoice)
{
    m_eChoice = in_eChoice;
    // Delete and always-keep exclude each other, so choosing Delete clears the flag.
    if (m_eChoice == EChoice::Delete)
        m_bAlwaysKeep = false;
}

void CUnprocessedDlg::SetAlwaysKeep(bool in_bAlwaysKeep)
{
    if (IsAlwaysKeepEnabled())
        m_bAlwaysKeep = in_bAlwaysKeep;
}

int CUnprocessedDlg::OnOk()
{
    // Always-keep stores ASSIST_PROMPT_ON_EXIT as 0 under the machine-wide assistant key before
    // answering.
    if (m_bAlwaysKeep) {
        const DWORD dwPrompt = 0;
        HelpRegSet(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PROMPT_ON_EXIT, reinterpret_cast<const BYTE*>(&dwPrompt),
                   sizeof dwPrompt, REG_DWORD, FALSE, "", TRUE);
    }
    return m_eChoice == EChoice::Delete ? UNPROCESSED_DELETE : UNPROCESSED_KEEP;
}

void CUnprocessedDlg::OnHelp(int in_iControlId) const
{
    AssistContextHelp(m_hParent, HELP_IDS, in_iControlId);
}
