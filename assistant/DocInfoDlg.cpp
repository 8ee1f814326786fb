/*
 * Prepares the information dialog's texts before the view reads them: the position formatted from
 * string IDS_POSITION, the page count, and the stored date split into numbers. It also maps each
 * control to a help topic.
 */
#include "assistant/DocInfoDlg.h"

#include <orv/platform/MessageBox.h>

#include "assistant/AssistHelp.h"
#include "assistant/AssistResource.h"
#include "assistant/AssistText.h"
#include "common/HelpFormat.h"

#include <charconv>

namespace {

// Each label shares its value's topic, so help on either control opens the same page.
const HelpTopic HELP_IDS[] = {
    {IDC_INFO_NUMBER_LABEL, 0xA006}, {IDC_INFO_POSITION, 0xA006}, {IDC_INFO_DATE_LABEL, 0xA007},
    {IDC_INFO_DATE, 0xA007},         {IDC_INFO_PAGES_LABEL, 0xA008}, {IDC_INFO_PAGES, 0xA008},
    {IDOK, 0xA009},
};

// The decimal number of the characters [iFirst, iFirst + cch) of the text, all of them digits.
bool ReadPart(std::string_view sv, size_t iFirst, size_t cch, int& out_iValue)
{
    if (iFirst + cch > sv.size())
        return false;
    const char* const pszFirst = sv.data() + iFirst;
    const auto [pEnd, ec] = std::from_chars(pszFirst, pszFirst + cch, out_iValue);
    // from_chars stops at the first non-digit, so "2O24" would yield 2 with pEnd short of the end.
    // It does accept a minus sign, so a month of "-1" parses here and is rejected later by QDate
    // in the view.
    return ec == std::errc() && pEnd == pszFirst + cch;
}

} // namespace

bool CDocInfoDlg::ParseDate(std::string_view svDateStored, DocInfoDate& out_date)
{
    DocInfoDate date;
    // The separators are not checked, so "2024-03-05T08:15:30" splits like "2024:03:05 08:15:30"
    // into 2024, 3, 5, 8, 15, 30. Ranges are not checked either.
    if (!ReadPart(svDateStored, 0, 4, date.iYear) || !ReadPart(svDateStored, 5, 2, date.iMonth) ||
        !ReadPart(svDateStored, 8, 2, date.iDay) || !ReadPart(svDateStored, 11, 2, date.iHour) ||
        !ReadPart(svDateStored, 14, 2, date.iMinute) || !ReadPart(svDateStored, 17, 2, date.iSecond))
        return false;
    out_date = date;
    return true;
}

void CDocInfoDlg::OnInitDialog()
{
    // m_iPosition counts from 0, so position 1 of 5 documents shows as "2 of 5".
    m_strPosition = HelpFormat(AssistString(IDS_POSITION), {m_iPosition + 1, m_iCount});
    m_bHasDate = ParseDate(m_strDateStored, m_date);
    m_strPages = std::to_string(m_dwPageCount);
}

void CDocInfoDlg::OnHelp(int in_iControlId) const
{
    AssistContextHelp(m_hParent, HELP_IDS, in_iControlId);
}
