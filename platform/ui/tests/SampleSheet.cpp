/*
 * Each page copies its fields from the shared CSampleSettings in OnInitPage, the views edit those
 * copies, and OnApply writes them back. So the settings change only when the sheet applies. The
 * General page refuses both leaving and applying while its name lacks "###". The wizard pages set
 * the sheet's Back/Next/Finish buttons when they become active, and the choice page also does so
 * whenever the choice changes. The two holders add their pages to the COrvSheet in the order the
 * sheet shows them.
 */
#include "tests/SampleSheet.h"

#include <orv/platform/StringTable.h>

#include "tests/SampleStrings.h"

std::string SampleString(UINT uId)
{
    char szText[1024];
    // An identifier with no text in the current resource module gives an empty string.
    return LoadString(AfxGetResourceHandle(), uId, szText, sizeof szText) > 0 ? szText : "";
}

CSampleGeneralPage::CSampleGeneralPage(CSampleSettings& settings)
    : COrvSheetPage(SampleString(IDS_SAMPLE_GENERAL)), m_settings(settings)
{
}

void CSampleGeneralPage::OnInitPage()
{
    m_strName = m_settings.strName;
    m_bRetain = m_settings.bRetain;
}

bool CSampleGeneralPage::OnKillActive()
{
    return IsNameValid();
}

bool CSampleGeneralPage::OnApply()
{
    if (!IsNameValid())
        return false;
    m_settings.strName = m_strName;
    m_settings.bRetain = m_bRetain;
    return true;
}

bool CSampleGeneralPage::IsNameValid() const
{
    // "###" may appear anywhere: "Scan" fails and "Scan ###" passes.
    return m_strName.find("###") != std::string::npos;
}

CSampleItemsPage::CSampleItemsPage() : COrvSheetPage(SampleString(IDS_SAMPLE_ITEMS)) {}

bool CSampleIntroPage::OnSetActive()
{
    Sheet().SetWizardButtons(PSWIZB_NEXT);
    return true;
}

void CSampleChoicePage::OnInitPage()
{
    m_eConnection = m_settings.eConnection;
}

bool CSampleChoicePage::OnSetActive()
{
    UpdateButtons();
    return true;
}

bool CSampleChoicePage::OnApply()
{
    m_settings.eConnection = m_eConnection;
    return true;
}

void CSampleChoicePage::Choose(ESampleConnection eConnection)
{
    m_eConnection = eConnection;
    UpdateButtons();
}

void CSampleChoicePage::UpdateButtons()
{
    // With eNone the mask is PSWIZB_BACK alone. With eSerial or eInfrared it is PSWIZB_BACK |
    // PSWIZB_NEXT.
    Sheet().SetWizardButtons(PSWIZB_BACK | (m_eConnection != ESampleConnection::eNone ? PSWIZB_NEXT : 0));
}

CSampleConfirmPage::CSampleConfirmPage() : COrvSheetPage(SampleString(IDS_SAMPLE_CONFIRM_TITLE)) {}

bool CSampleConfirmPage::OnSetActive()
{
    Sheet().SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return true;
}

bool CSampleConfirmPage::OnWizardFinish()
{
    return Sheet().Apply();
}

// The pages are declared before sheet, so they are built before it and destroyed after it.
CSamplePropertySheet::CSamplePropertySheet(CSampleSettings& settings)
    : general(settings), sheet(EOrvSheetMode::ePropertySheet, SampleString(IDS_SAMPLE_SHEET))
{
    sheet.AddPage(general);
    sheet.AddPage(items);
}

CSampleWizard::CSampleWizard(CSampleSettings& settings)
    : choice(settings), sheet(EOrvSheetMode::eWizard, SampleString(IDS_SAMPLE_WIZARD))
{
    sheet.AddPage(intro);
    sheet.AddPage(choice);
    sheet.AddPage(confirm);
}
