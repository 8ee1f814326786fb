/*
 * Advances the bar by 5 per tick, reporting full from 95.
 */
#include "assistant/SavingDlg.h"

#include <algorithm>

bool CSavingDlg::OnTimer()
{
    const int iBefore = m_iPos;
    m_iPos = std::min(m_iPos + STEP, 100);
    return iBefore >= FULL_FROM;
}
