// CMultiPageWarnDlg: the warning before a document of several pages is saved one page per file
// (dialog 144): what the split does, "Don't show this dialog again.", OK to go on and Cancel to go
// back to the save dialog; the question beep. Its view (MultiPageWarnDlgView.h) runs it modally.
#pragma once

#include <orv/platform/Types.h>

#include <string>

class CMultiPageWarnDlg {
public:
    explicit CMultiPageWarnDlg(HWND in_hParent) : m_hParent(in_hParent) {}

    // Static 1037 becomes string 32813.
    void OnInitDialog();
    void SetDontShowAgain(bool in_bDontShow) { m_bDontShow = in_bDontShow; }
    // With the check box checked, PromptOnMulti2Single becomes 0 (a failure to write it is passed
    // over), so that later splits go on without asking.
    void OnOk();

    HWND Parent() const { return m_hParent; }
    const std::string& Text() const { return m_strText; }
    bool DontShowAgain() const { return m_bDontShow; }

private:
    const HWND m_hParent;
    std::string m_strText;      // static 1037
    bool m_bDontShow = false;   // check box 1035
};
