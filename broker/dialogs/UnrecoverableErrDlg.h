// CUnrecoverableErrDlg: the "Unrecoverable Error" dialog of the broker's fatal failures (a bad
// command line, a port operation without answer). It shows the failure's code beside the fixed
// text and ends with OK. Its view (UnrecoverableErrDlgView.h) runs it modally.
#pragma once

#include <orv/platform/Types.h>

#include <string>

class CUnrecoverableErrDlg {
public:
    // in_hParent: the window the dialog is shown over, 0 for none.
    CUnrecoverableErrDlg(HWND in_hParent, HRESULT in_hr) : m_hParent(in_hParent), m_hr(in_hr) {}

    // Static 1003 becomes "Error Code (0x...)" and what the code means (BrokerText.h).
    void OnInitDialog();

    HWND Parent() const { return m_hParent; }
    HRESULT Hr() const { return m_hr; }
    const std::string& CodeText() const { return m_strCode; }

private:
    const HWND m_hParent;
    const HRESULT m_hr;
    std::string m_strCode;   // static 1003
};
