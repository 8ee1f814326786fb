/*
 * Tests CProgressDlg as a dialog owned by a test main window. The tests cover its caption and text
 * fields, how its bar clamps positions, and how it deletes itself when closed or cancelled. The
 * recording main window counts each WM_IOB_CANCEL_SESSION, which should arrive once on cancel and
 * never on close.
 */
#include "broker/ProgressDlg.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/Window.h>

#include "LoggedTest.h"
#include "broker/BrokerResource.h"
#include "platform/tests/WindowTestSupport.h"

namespace {

constexpr const char* MAIN_CLASS = "ProgressDlgTestMain";

} // namespace

class ProgressDlg : public CLoggedTest {
protected:
    orvtest::CTestWindow m_main{MAIN_CLASS, "main"};
};

TEST_F(ProgressDlg, KeepsWhatItShowsAndTheBarWithinItsRange)
{
    CProgressDlg* const pDlg = CProgressDlg::Create(m_main.Hwnd());
    ASSERT_NE(pDlg, nullptr);
    const HWND hDlg = pDlg->GetSafeHwnd();
    EXPECT_TRUE(IsWindow(hDlg));
    EXPECT_EQ(pDlg->Caption(), "Receiving ...");
    pDlg->SetWindowText("Connecting ...");
    pDlg->SetDlgItemText(IDC_PROGRESS_DOCUMENT, "Document 1 of 2; Page 1 of 3");
    pDlg->SetDlgItemText(IDC_PROGRESS_DESTINATION, "To: Kesta.TIF");
    // The bar is no static control, so text set on it reads back empty.
    pDlg->SetDlgItemText(IDC_PROGRESS_BAR, "not a static");
    EXPECT_EQ(pDlg->Caption(), "Connecting ...");
    EXPECT_EQ(pDlg->DlgItemText(IDC_PROGRESS_DOCUMENT), "Document 1 of 2; Page 1 of 3");
    EXPECT_EQ(pDlg->DlgItemText(IDC_PROGRESS_DESTINATION), "To: Kesta.TIF");
    EXPECT_EQ(pDlg->DlgItemText(IDC_PROGRESS_BAR), "");

    struct Case { int iPos; int iBefore; int iAfter; };
    // SetPos answers the previous position and Pos reads the clamped one: 130 becomes 100 and -4
    // becomes 0, so the range is 0 to 100.
    const Case aCases[] = {
        {10, 0, 10},
        {100, 10, 100},
        {130, 100, 100},   // beyond the range: its end
        {-4, 100, 0},
        {55, 0, 55},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.iPos);
        EXPECT_EQ(pDlg->SetPos(c.iPos), c.iBefore);
        EXPECT_EQ(pDlg->Pos(), c.iAfter);
    }

    // Closing is posted and then pumped until the window is gone; the dialog deletes itself, so
    // pDlg must not be used after this point.
    ASSERT_TRUE(PostMessage(hDlg, WM_CLOSE, 0, 0));
    EXPECT_TRUE(orvtest::PumpUntil([&] { return !IsWindow(hDlg); }, ORV_TEST_WAIT_MS));
    EXPECT_TRUE(LogHas("CProgressDlg::PostNcDestroy - Deleting object"));
    EXPECT_EQ(m_main.Recorder().Count(WM_IOB_CANCEL_SESSION), 0u) << "closing is no cancel";
}

TEST_F(ProgressDlg, CancelTellsTheMainWindowOnceAndRemovesTheDialog)
{
    CProgressDlg* const pDlg = CProgressDlg::Create(m_main.Hwnd());
    ASSERT_NE(pDlg, nullptr);
    const HWND hDlg = pDlg->GetSafeHwnd();
    // Sent rather than posted, so the window is already destroyed when the call returns, while the
    // notice to the main window is seen only after pumping.
    SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(hDlg));
    EXPECT_TRUE(LogHas("CProgressDlg::OnCancelSession - User requested cancel"));
    EXPECT_TRUE(LogHas("CProgressDlg::PostNcDestroy - Deleting object"));
    EXPECT_TRUE(orvtest::PumpUntil([&] { return m_main.Recorder().Count(WM_IOB_CANCEL_SESSION) > 0; }, ORV_TEST_WAIT_MS));
    // A further 100 ms of pumping shows that no second cancel notice arrives.
    EXPECT_FALSE(orvtest::PumpUntil([&] { return m_main.Recorder().Count(WM_IOB_CANCEL_SESSION) > 1; }, 100));
}
