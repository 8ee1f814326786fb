/*
 * Sets the error box's texts: the caller's caption or the generic one, the message, and the code
 * line with its meaning.
 */
#include "assistant/ErrorBox.h"

#include "assistant/AssistResource.h"
#include "assistant/AssistText.h"
#include "common/HelpCodeMeaning.h"
#include "common/HelpFormat.h"

void CErrorBox::OnInitDialog()
{
    m_strCaption = m_strCaptionIn.empty() ? AssistString(IDS_ERROR_BOX_CAPTION) : m_strCaptionIn;
    m_strMessage = m_strMessageIn;
    m_strCode = HelpCodeLineWithMeaning(HelpFormat(AssistString(IDS_ERROR_CODE), {m_dwCode}), m_dwCode);
}
