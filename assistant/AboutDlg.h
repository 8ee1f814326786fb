// CAboutDlg: the assistant's about box (dialog 100): the program's icon, its title and the version
// of the product that the program's version record carries, and OK. Its view (AboutDlgView.h) runs
// it modally.
#pragma once

#include <orv/platform/Types.h>

#include <string>

class CAboutDlg {
public:
    // in_hParent: the window the box is shown over, 0 for none.
    explicit CAboutDlg(HWND in_hParent) : m_hParent(in_hParent) {}

    // Static 1034 becomes string 32812 with the product version; it stays empty when the program
    // has no version to tell (logged).
    void OnInitDialog();

    HWND Parent() const { return m_hParent; }
    const std::string& VersionText() const { return m_strVersion; }

private:
    const HWND m_hParent;
    std::string m_strVersion;   // static 1034
};
