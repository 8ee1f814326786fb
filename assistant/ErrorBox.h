// CErrorBox: the assistant's error box (dialog 143): the stop icon, a message, "Error code: 0x..."
// with the failure's code and, when the system knows it, what the code means, OK, and the stop
// beep. The caption and the message replace the template's only when they are not empty. Its view
// (ErrorBoxView.h) runs it modally.
#pragma once

#include <orv/platform/Types.h>

#include <string>

class CErrorBox {
public:
    CErrorBox(HWND in_hParent, std::string in_strCaption, std::string in_strMessage, DWORD in_dwCode)
        : m_hParent(in_hParent), m_strCaptionIn(std::move(in_strCaption)), m_strMessageIn(std::move(in_strMessage)),
          m_dwCode(in_dwCode)
    {
    }

    // The caption, static 1011 (the message) and static 1003 (string 32801 with the code, and its
    // meaning).
    void OnInitDialog();

    HWND Parent() const { return m_hParent; }
    const std::string& Caption() const { return m_strCaption; }
    const std::string& Message() const { return m_strMessage; }
    const std::string& CodeText() const { return m_strCode; }

private:
    const HWND m_hParent;
    const std::string m_strCaptionIn;
    const std::string m_strMessageIn;
    const DWORD m_dwCode;
    std::string m_strCaption;   // the window's title
    std::string m_strMessage;   // static 1011
    std::string m_strCode;      // static 1003
};
