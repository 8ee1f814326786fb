// CAdvSerialDlg: the "Advanced Serial Options" dialog's logic: the highest serial rate as the
// position of a three-way slider, 0 (115200) to 2 (9600). Its view is AdvSerialDlgView.h; OK ends
// the dialog with the rate of the position, Cancel leaves the caller's rate as it was.
#pragma once

#include <orv/platform/Types.h>

#include <string>
#include <utility>

class CAdvSerialDlg {
public:
    static constexpr int POSITION_COUNT = 3;

    // Opens at the rate's position; a rate the slider does not offer opens at 115200.
    // in_strHelpFile: the file of the context help.
    CAdvSerialDlg(DWORD in_dwRate, std::string in_strHelpFile)
        : m_iPosition(PositionOf(in_dwRate)), m_strHelpFile(std::move(in_strHelpFile))
    {
    }

    int Position() const { return m_iPosition; }
    void SetPosition(int in_iPosition);
    DWORD Rate() const { return RateAt(m_iPosition); }
    // Context help on a control of the dialog.
    void OnHelp(HWND in_hOwner, int in_iControlId) const;

    static int PositionOf(DWORD in_dwRate);
    static DWORD RateAt(int in_iPosition);

private:
    int m_iPosition;
    std::string m_strHelpFile;
};
