/*
 * Drives the upload progress dialog under a test main window. Each UploadProgress passed to Show
 * should appear in the dialog's caption and its two statics, with the bar position held inside its
 * range. The tests then check that closing and cancelling both destroy the dialog and let it
 * delete itself, and that only cancelling posts WM_IOB_CANCEL_SESSION to the main window, exactly
 * once.
 */
#include "broker/upload/ProgressDlg.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/Window.h>

#include "LoggedTest.h"
#include "broker/BrokerResource.h"
#include "platform/tests/WindowTestSupport.h"

#include <string>

namespace {

constexpr const char* MAIN_CLASS = "ProgressDlgTestMain";

// Reads at most 255 characters plus the terminator, so longer text would come back truncated;
// every text checked here is shorter.
std::string WindowText(HWND hWnd)
{
    char szText[256] = "";
    GetWindowText(hWnd, szText, sizeof szText);
    return szText;
}

} // namespace

class ProgressDlg : public CLoggedTest {
protected:
    // Parent of the dialog; its Recorder counts the messages the dialog sends or posts to it.
    orvtest::CTestWindow m_main{MAIN_CLASS, "main"};
};

// What the dialog shows is its window's text and its statics' texts, for any process to read.
TEST_F(ProgressDlg, ShowsWhatItIsGivenInItsWindowsAndKeepsTheBarInRange)
{
    CProgressDlg* const pDlg = CProgressDlg::Create(m_main.Hwnd(), {"Connecting ...", "", "", 0});
    ASSERT_NE(pDlg, nullptr);
    const HWND hDlg = pDlg->GetSafeHwnd();
    EXPECT_EQ(WindowText(hDlg), "Connecting ...");
    // iShown is the position the bar must end at: 130 becomes 100 and -4 becomes 0 when no fifth
    // value is given, and with a fifth value of 600 the position 650 becomes 600.
    struct Case { UploadProgress progress; int iShown; };
    const Case aCases[] = {
        {{"Receiving ...", "Document 1 of 2; Page 1 of 3", "To: Kesta.TIF", 10}, 10},
        {{"Receiving ...", "Document 1 of 2; Page 2 of 3", "To: Kesta.TIF", 130}, 100},
        {{"Receiving ...", "Document 2 of 2; Page 1 of 3", "To: Kesta0002.TIF", -4}, 0},
        {{"Receiving ...", "Document 2 of 2; Page 3 of 3", "To: Kesta0002.TIF", 650, 600}, 600},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.progress.strDocument);
        pDlg->Show(c.progress);
        EXPECT_EQ(pDlg->Progress().iPos, c.iShown);
        EXPECT_EQ(WindowText(hDlg), c.progress.strCaption);
        EXPECT_EQ(WindowText(GetDlgItem(hDlg, IDC_PROGRESS_DOCUMENT)), c.progress.strDocument);
        EXPECT_EQ(WindowText(GetDlgItem(hDlg, IDC_PROGRESS_DESTINATION)), c.progress.strDestination);
    }
    // Taken before closing, because GetDlgItem cannot find the static once the dialog is gone.
    const HWND hDocument = GetDlgItem(hDlg, IDC_PROGRESS_DOCUMENT);

    // WM_CLOSE is posted, so the dialog only closes when the queue is pumped.
    ASSERT_TRUE(PostMessage(hDlg, WM_CLOSE, 0, 0));
    EXPECT_TRUE(orvtest::PumpUntil([&] { return !IsWindow(hDlg); }, ORV_TEST_WAIT_MS));
    EXPECT_FALSE(IsWindow(hDocument)) << "the statics go with the dialog";
    // The dialog frees itself in PostNcDestroy, which is why neither test deletes pDlg.
    EXPECT_TRUE(LogHas("CProgressDlg::PostNcDestroy - Deleting object"));
    EXPECT_EQ(m_main.Recorder().Count(WM_IOB_CANCEL_SESSION), 0u) << "closing is no cancel";
}

TEST_F(ProgressDlg, CancelTellsTheMainWindowOnceAndRemovesTheDialog)
{
    CProgressDlg* const pDlg = CProgressDlg::Create(m_main.Hwnd(), {});
    ASSERT_NE(pDlg, nullptr);
    const HWND hDlg = pDlg->GetSafeHwnd();
    // SendMessage runs the cancel handler synchronously, so the window is already destroyed when
    // it returns.
    SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(hDlg));
    EXPECT_TRUE(LogHas("CProgressDlg::OnCancelSession - User requested cancel"));
    EXPECT_TRUE(LogHas("CProgressDlg::PostNcDestroy - Deleting object"));
    // The main window learns of the cancel only through its message queue, so the count is polled
    // while pumping.
    EXPECT_TRUE(orvtest::PumpUntil([&] { return m_main.Recorder().Count(WM_IOB_CANCEL_SESSION) > 0; }, ORV_TEST_WAIT_MS));
    // PumpUntil returns false on timeout, so waiting 100 ms without a second message shows the
    // cancel is reported once.
    EXPECT_FALSE(orvtest::PumpUntil([&] { return m_main.Recorder().Count(WM_IOB_CANCEL_SESSION) > 1; }, 100));
}
