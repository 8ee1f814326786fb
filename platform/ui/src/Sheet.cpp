#include <orv/ui/Sheet.h>

COrvSheet::COrvSheet(EOrvSheetMode eMode, std::string strTitle) : m_eMode(eMode), m_strTitle(std::move(strTitle)) {}

void COrvSheet::AddPage(COrvSheetPage& page)
{
    page.m_pSheet = this;
    m_apPages.push_back(&page);
    m_abInitialised.push_back(false);
    m_abActivated.push_back(false);
}

void COrvSheet::Start(size_t iStartPage)
{
    if (m_iActive != NO_PAGE)
        return;
    CAction action(*this);
    TryActivate(iStartPage, +1);
}

void COrvSheet::InitAllPages()
{
    if (!IsOpen())
        return;
    CAction action(*this);
    for (size_t i = 0; i < m_apPages.size(); ++i)
        InitPage(i);
}

void COrvSheet::SetWizardButtons(DWORD dwFlags)
{
    m_dwWizardButtons = dwFlags;
    Changed();
}

void COrvSheet::SetFinishText(std::string strText)
{
    m_strFinishText = std::move(strText);
    Changed();
}

void COrvSheet::CancelToClose(std::string strCloseText)
{
    m_strCloseText = std::move(strCloseText);
    Changed();
}

void COrvSheet::SelectPage(size_t iPage)
{
    if (!IsOpen() || m_eMode != EOrvSheetMode::ePropertySheet || iPage == m_iActive || iPage >= m_apPages.size())
        return;
    CAction action(*this);
    MoveTo(static_cast<int>(iPage), 0);
}

void COrvSheet::Ok()
{
    if (!IsOpen() || m_eMode != EOrvSheetMode::ePropertySheet)
        return;
    CAction action(*this);
    if (m_apPages[m_iActive]->OnKillActive() && Apply())
        m_iResult = IDOK;
}

void COrvSheet::Next()
{
    if (!IsOpen() || m_eMode != EOrvSheetMode::eWizard || (m_dwWizardButtons & PSWIZB_NEXT) == 0 ||
        (m_dwWizardButtons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0)
        return;
    CAction action(*this);
    const int iTarget = m_apPages[m_iActive]->OnWizardNext();
    MoveTo(iTarget == ORV_WIZARD_IN_ORDER ? static_cast<int>(m_iActive) + 1 : iTarget, +1);
}

void COrvSheet::Back()
{
    if (!IsOpen() || m_eMode != EOrvSheetMode::eWizard || (m_dwWizardButtons & PSWIZB_BACK) == 0)
        return;
    CAction action(*this);
    const int iTarget = m_apPages[m_iActive]->OnWizardBack();
    MoveTo(iTarget == ORV_WIZARD_IN_ORDER ? static_cast<int>(m_iActive) - 1 : iTarget, -1);
}

void COrvSheet::Finish()
{
    if (!IsOpen() || m_eMode != EOrvSheetMode::eWizard || (m_dwWizardButtons & PSWIZB_FINISH) == 0)
        return;
    CAction action(*this);
    if (m_apPages[m_iActive]->OnWizardFinish())
        m_iResult = ID_WIZFINISH;
}

void COrvSheet::Cancel()
{
    if (!IsOpen())
        return;
    CAction action(*this);
    for (size_t i = 0; i < m_apPages.size(); ++i) {
        if (m_abActivated[i])
            m_apPages[i]->OnCancel();
    }
    m_iResult = IDCANCEL;
}

bool COrvSheet::Apply()
{
    if (!IsOpen())
        return false;
    CAction action(*this);
    for (size_t i = 0; i < m_apPages.size(); ++i) {
        if (m_abActivated[i] && !m_apPages[i]->OnApply()) {
            if (i != m_iActive)
                TryActivate(i, 0);
            return false;
        }
    }
    return true;
}

// Activates the page, or the first after it in the direction of iStep that accepts; false when
// none does (the active page stays).
bool COrvSheet::TryActivate(size_t iPage, int iStep)
{
    const size_t iPrevious = m_iActive;
    while (iPage < m_apPages.size()) {
        m_iActive = iPage;   // the page may set the sheet's buttons from its notifications
        m_abActivated[iPage] = true;
        InitPage(iPage);
        if (m_apPages[iPage]->OnSetActive())
            return true;
        if (iStep == 0)
            break;
        iPage += static_cast<size_t>(iStep);   // past the first page wraps beyond the last
    }
    m_iActive = iPrevious;
    return false;
}

// Leaves the active page for the target (a page's index, or ORV_WIZARD_STAY), or for the first
// page after it that accepts. When none does, the page that was active is activated again, so
// that it sets its buttons anew.
void COrvSheet::MoveTo(int iTarget, int iStep)
{
    if (iTarget < 0 || static_cast<size_t>(iTarget) >= m_apPages.size() || !m_apPages[m_iActive]->OnKillActive())
        return;
    const size_t iFrom = m_iActive;
    if (!TryActivate(static_cast<size_t>(iTarget), iStep))
        TryActivate(iFrom, 0);
}

void COrvSheet::InitPage(size_t iPage)
{
    if (!m_abInitialised[iPage]) {
        m_abInitialised[iPage] = true;
        m_apPages[iPage]->OnInitPage();
    }
}

void COrvSheet::Changed()
{
    if (m_nActions == 0 && m_fnChanged)
        m_fnChanged();
}
