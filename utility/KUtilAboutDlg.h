// CKUtilAboutDlg: the utility's About box (template 100), without any widget (its view is
// KUtilAboutDlgView.h): the program's icon and title, the product version that the program's
// version record carries, a notice line and OK. Reached from the sheet's system menu.
#pragma once

#include <orv/platform/Types.h>

#include <string>

class CKUtilAboutDlg {
public:
    // in_hParent: the window the box is shown over; in_strHelpFile: the file of the context help.
    CKUtilAboutDlg(HWND in_hParent, std::string in_strHelpFile)
        : m_hParent(in_hParent), m_strHelpFile(std::move(in_strHelpFile))
    {
    }

    // Control 1092 shows the product version; empty for a program without a version record.
    void OnInitDialog();
    // Context help on a control of the box.
    void OnHelp(int in_iControlId) const;

    HWND Parent() const { return m_hParent; }
    const std::string& Version() const { return m_strVersion; }

private:
    const HWND m_hParent;
    const std::string m_strHelpFile;
    std::string m_strVersion;   // control 1092
};
