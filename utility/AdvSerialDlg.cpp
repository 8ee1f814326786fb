/*
 * Converts between the advanced dialog's slider positions and serial rates, keeps the position
 * within range, and routes context help for its controls. RATES is indexed by position, so
 * PositionOf and RateAt undo each other for the three offered rates.
 */
#include "utility/AdvSerialDlg.h"

#include <orv/platform/MessageBox.h>

#include "common/HelpGuide.h"
#include "utility/KUtilResource.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr DWORD RATES[CAdvSerialDlg::POSITION_COUNT] = {115200, 38400, 9600};   // by position

} // namespace

void CAdvSerialDlg::SetPosition(int in_iPosition)
{
    // Out-of-range positions are pinned: 5 becomes 2 (9600) and −1 becomes 0.
    m_iPosition = std::clamp(in_iPosition, 0, POSITION_COUNT - 1);
}

int CAdvSerialDlg::PositionOf(DWORD in_dwRate)
{
    const auto* pRate = std::ranges::find(RATES, in_dwRate);
    // A rate that is not offered, for example 57600, maps to position 0, which is 115200.
    return pRate != std::end(RATES) ? static_cast<int>(pRate - std::begin(RATES)) : 0;
}

DWORD CAdvSerialDlg::RateAt(int in_iPosition)
{
    return RATES[std::clamp(in_iPosition, 0, POSITION_COUNT - 1)];
}

void CAdvSerialDlg::OnHelp(HWND in_hOwner, int in_iControlId) const
{
    static constexpr HelpTopic TOPICS[] = {
        {IDC_ADV_RATE, 4104},   {IDC_ADV_HINT, 4104}, {IDC_ADV_GROUP, 4104}, {IDC_ADV_FASTER, 4104},
        {IDC_ADV_COMPATIBLE, 4104}, {IDC_ADV_115K, 4104}, {IDC_ADV_38K, 4104}, {IDC_ADV_9600, 4104},
        {IDOK, 4105},           {IDCANCEL, 4112},
    };
    HelpGuideContextHelp(in_hOwner, m_strHelpFile, TOPICS, in_iControlId);
}
