// CAdvSerialDlg: the "Advanced Serial Options" dialog's logic: the highest serial rate as the
// position of a three-way slider, 0 (115200) to 2 (9600). Its view is AdvSerialDlgView.h; OK ends
// the dialog with the rate of the position, Cancel leaves the caller's rate as it was.
#pragma once

#include <orv/platform/Types.h>

class CAdvSerialDlg {
public:
    static constexpr int POSITION_COUNT = 3;

    // Opens at the rate's position; a rate the slider does not offer opens at 115200.
    explicit CAdvSerialDlg(DWORD in_dwRate) : m_iPosition(PositionOf(in_dwRate)) {}

    int Position() const { return m_iPosition; }
    void SetPosition(int in_iPosition);
    DWORD Rate() const { return RateAt(m_iPosition); }

    static int PositionOf(DWORD in_dwRate);
    static DWORD RateAt(int in_iPosition);

private:
    int m_iPosition;
};
