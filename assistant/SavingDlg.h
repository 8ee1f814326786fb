// CSavingDlg: the saving progress dialog (dialog 141), shown after a save has finished: a bar that
// fills in 20 steps of 5, one step per tick of its timer (235, 20 ms), then stays full for 500 ms
// before the dialog ends. Its view (SavingDlgView.h) runs it modally, centred on a point.
//
// States: running (ticks advance the bar) -> full (the tick that found the bar at 95 or more: the
// timer stops and the dialog ends after the pause).
#pragma once

#include <orv/platform/Types.h>

class CSavingDlg {
public:
    static constexpr UINT TIMER_ID = 235;

    explicit CSavingDlg(HWND in_hParent) : m_hParent(in_hParent) {}

    // The bar at 0 of 0 to 100.
    void OnInitDialog() { m_iPos = 0; }
    // One tick: the bar advances one step; true when it was already at 95 or more, so that the
    // timer stops and the dialog ends after CloseDelayMs.
    bool OnTimer();

    HWND Parent() const { return m_hParent; }
    int Pos() const { return m_iPos; }
    UINT TickMs() const { return m_uTickMs; }
    UINT CloseDelayMs() const { return m_uCloseDelayMs; }
    // Shorter times, for tests.
    void SetTimes(UINT in_uTickMs, UINT in_uCloseDelayMs)
    {
        m_uTickMs = in_uTickMs;
        m_uCloseDelayMs = in_uCloseDelayMs;
    }

private:
    static constexpr int STEP = 5;
    static constexpr int FULL_FROM = 95;

    const HWND m_hParent;
    int m_iPos = 0;               // bar 1031, 0 to 100
    UINT m_uTickMs = 20;          // timer 235's period
    UINT m_uCloseDelayMs = 500;   // how long the full bar stays
};
