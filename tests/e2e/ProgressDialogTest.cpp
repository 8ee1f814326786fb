// The progress dialog of a real session: the broker shows it while a document arrives, another
// process reads its page line from its window, and its Cancel ends the transfer: the appliance is
// answered with the cancel, nothing half is saved, and the next session arrives whole. On a
// desktop with a window manager it shows above the user's windows and leaves the keyboard with
// the window the user types in.
#include <orv/platform/MessageBox.h>
#include <orv/platform/Window.h>
#include <orv/testing/OrvTest.h>

#include "EndToEnd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

using namespace e2e;

namespace {

// The broker's progress dialog: its window's class, and its static with the page line.
constexpr const char* PROGRESS_DLG_CLASS = "OVVelloraIOB-ProgressDlg";
constexpr int IDC_PROGRESS_DOCUMENT = 1000;

using CProgressDialog = CEndToEnd;

} // namespace

// At 38400 bit/s a page takes seconds: the cancel, once the second page's header is in, comes
// while its data arrive, however busy the machine.
TEST_F(CProgressDialog, ShowsThePageLineAndItsCancelEndsTheTransfer)
{
    UseLine(ELine::Serial);
    UseFormat(EFormat::Pdf);
    StartBroker();
    std::string strOutput;
    std::future<int> appliance =
        std::async(std::launch::async, [&] { return RunAppliance({"--generate", "1x3", "--rate", "38400"}, &strOutput); });

    HWND hDialog = 0;
    EXPECT_TRUE(OrvEventually(
        [&] {
            hDialog = FindWindow(PROGRESS_DLG_CLASS, nullptr);
            return WindowText(GetDlgItem(hDialog, IDC_PROGRESS_DOCUMENT)) == "Document 1 of 1; Page 2 of 3";
        },
        SAVE_MS));
    EXPECT_EQ(WindowText(hDialog), "Receiving ...");
    ASSERT_TRUE(PostMessage(hDialog, WM_COMMAND, IDCANCEL, 0)) << "as its Cancel button does";

    EXPECT_EQ(appliance.get(), 1) << strOutput;
    EXPECT_THAT(strOutput, testing::HasSubstr("document 1 page 2 PUT"));
    EXPECT_THAT(strOutput, testing::HasSubstr("answered FF")) << "the transfer was cancelled";
    EXPECT_TRUE(OrvEventually([] { return FindWindow(PROGRESS_DLG_CLASS, nullptr) == 0; }, SAVE_MS));
    ASSERT_TRUE(OrvEventually([&] { return BrokerIdle(); }, SAVE_MS));
    EXPECT_EQ(SavedEntries(), std::vector<std::string>{}) << "nothing of the cancelled document";
    EXPECT_TRUE(SessionDialogs().empty()) << "a cancel is no failure";
    ExpectSessionReceived(1, 2);
    StopBroker();
}

// A session arrives while the user types in a window of their own, under openbox: the dialog
// shows above that window, which stays the active one, so the space and Return typed there reach
// it, not the dialog's Cancel, and every document is saved. (The dialog took the keyboard: keys
// typed in the user's window cancelled the session.) icewm gives every new window the keyboard,
// whatever it asks for: the dialog has it there.
TEST_F(CProgressDialog, LeavesTheKeyboardWithTheUsersWindow)
{
    UseLine(ELine::Serial);
    UseFormat(EFormat::Pdf);
    UseDisplay(EDisplay::Xvfb, "openbox");
    StartBroker();
    fixtures::CXDisplay& display = Desktop().Display();
    const fixtures::XWindowId userWindow = display.OpenUserWindow("The user's work");
    display.Activate(userWindow);
    ASSERT_TRUE(OrvEventually([&] { return display.ActiveWindow() == userWindow; }));
    std::string strOutput;
    std::future<int> appliance = std::async(
        std::launch::async, [&] { return RunAppliance({"--generate", "2x2", "--rate", "38400"}, &strOutput); });

    // Up for a whole page by then: the window manager has long done what it does with a new window.
    fixtures::XWindowId dialogWindow = 0;
    EXPECT_TRUE(OrvEventually(
        [&] {
            dialogWindow = display.ShownWindow("Receiving ...");
            const HWND hDialog = FindWindow(PROGRESS_DLG_CLASS, nullptr);
            return dialogWindow != 0 &&
                   WindowText(GetDlgItem(hDialog, IDC_PROGRESS_DOCUMENT)) == "Document 1 of 2; Page 2 of 2";
        },
        SAVE_MS));
    EXPECT_EQ(display.TopWindow(), dialogWindow) << "above the user's window";
    EXPECT_EQ(display.ActiveWindow(), userWindow);
    display.Type({"space", "Return"});
    const std::vector<std::string> astrTyped = {"space", "Return"};
    EXPECT_TRUE(OrvEventually([&] { return display.TypedIntoUserWindow() == astrTyped; }));

    EXPECT_EQ(appliance.get(), 0) << strOutput;
    ASSERT_TRUE(OrvEventually([&] { return BrokerIdle(); }, SAVE_MS));
    const std::vector<std::string> astrSaved = SavedEntries();
    ASSERT_EQ(astrSaved.size(), 2u) << "every document saved";
    for (DWORD iDocument = 1; iDocument <= 2; ++iDocument)
        ExpectDocument(astrSaved[iDocument - 1], iDocument, 2);
    EXPECT_THAT(BrokerLog(), testing::Not(testing::HasSubstr("User requested cancel")));
    EXPECT_EQ(display.ActiveWindow(), userWindow);
    StopBroker();
}
