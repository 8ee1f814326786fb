// CConnTerminatedDlg: the "Connection Terminated" dialog, shown modally over the main window when a
// session ends abnormally. Its caption and message say why, chosen by the failure's code (an
// HRESULT or a plain Win32 error), with the code itself below. While the dialog exists the upload
// session declines new sessions (CConnTerminatedCounter). Its view (ConnTerminatedDlgView.h) runs
// it modally.
#pragma once

#include <orv/platform/Types.h>

#include "broker/upload/ConnTerminatedCounter.h"

#include <string>

class CConnTerminatedDlg {
public:
    // in_hParent: the window the dialog is shown over, 0 for none.
    CConnTerminatedDlg(HWND in_hParent, HRESULT in_hr) : m_hParent(in_hParent), m_hr(in_hr) {}

    // The string numbers of the caption and the message for a code.
    struct Texts {
        UINT uCaption;
        UINT uMessage;
    };
    static Texts TextsFor(HRESULT hr);

    // The caption, static 1011 (the message) and static 1003 ("Error Code (0x...)" and its meaning).
    void OnInitDialog();

    HWND Parent() const { return m_hParent; }
    const std::string& Caption() const { return m_strCaption; }
    const std::string& Message() const { return m_strMessage; }
    const std::string& CodeText() const { return m_strCode; }

private:
    const HWND m_hParent;
    const HRESULT m_hr;
    const CConnTerminatedCounter m_openDialog;
    std::string m_strCaption = "Connection Terminated -";   // the template's, until OnInitDialog
    std::string m_strMessage;
    std::string m_strCode;
};
