/*
 * Fills the About box's version from the running program's version record and maps the box's
 * controls to help topics.
 */
#include "utility/KUtilAboutDlg.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/Module.h>
#include <orv/platform/Version.h>

#include "common/HelpGuide.h"
#include "utility/KUtilResource.h"

#include <vector>

namespace {

constexpr int IDC_ABOUT_GROUP = 1079;   // topic 3 as the box's other controls

} // namespace

void CKUtilAboutDlg::OnInitDialog()
{
    char szProgram[MAX_PATH] = "";
    const DWORD cchProgram = GetModuleFileName(nullptr, szProgram, sizeof szProgram);
    // A count equal to the buffer size means the path was cut short; the version then stays empty.
    if (cchProgram == 0 || cchProgram == sizeof szProgram)
        return;
    DWORD dwHandle = 0;
    const DWORD cbBlock = GetFileVersionInfoSize(szProgram, &dwHandle);
    // Zero means the program has no version record.
    if (cbBlock == 0)
        return;
    std::vector<BYTE> abyBlock(cbBlock);
    void* pVersion = nullptr;
    UINT cchVersion = 0;
    // If either call fails, m_strVersion keeps its empty value.
    if (GetFileVersionInfo(szProgram, dwHandle, cbBlock, abyBlock.data()) &&
        VerQueryValue(abyBlock.data(), "\\StringFileInfo\\040904b0\\ProductVersion", &pVersion, &cchVersion))
        m_strVersion = static_cast<const char*>(pVersion);
}

void CKUtilAboutDlg::OnHelp(int in_iControlId) const
{
    static constexpr HelpTopic TOPICS[] = {
        {IDC_ABOUT_ICON, 3}, {IDC_ABOUT_TEXT, 3}, {IDC_ABOUT_NOTICE, 3}, {IDC_ABOUT_GROUP, 3}, {IDOK, 6},
    };
    HelpGuideContextHelp(m_hParent, m_strHelpFile, TOPICS, in_iControlId);
}
