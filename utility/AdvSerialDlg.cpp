#include "utility/AdvSerialDlg.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr DWORD RATES[CAdvSerialDlg::POSITION_COUNT] = {115200, 38400, 9600};   // by position

} // namespace

void CAdvSerialDlg::SetPosition(int in_iPosition)
{
    m_iPosition = std::clamp(in_iPosition, 0, POSITION_COUNT - 1);
}

int CAdvSerialDlg::PositionOf(DWORD in_dwRate)
{
    const auto* pRate = std::ranges::find(RATES, in_dwRate);
    return pRate != std::end(RATES) ? static_cast<int>(pRate - std::begin(RATES)) : 0;
}

DWORD CAdvSerialDlg::RateAt(int in_iPosition)
{
    return RATES[std::clamp(in_iPosition, 0, POSITION_COUNT - 1)];
}
