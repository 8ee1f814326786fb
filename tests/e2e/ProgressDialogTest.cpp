// The progress dialog of a real session: the broker shows it while a document arrives, another
// process reads its page line from its window, and its Cancel ends the transfer: the appliance is
// answered with the cancel, nothing half is saved, and the next session arrives whole. On a
// desktop under each window manager the windows that come by themselves at the broker's start or
// during a session (the "Communication Initialization Error" dialog, the progress dialog, the
// "Connection Terminated" dialog) leave the keyboard with the window the user types in, while a
// click still reaches their buttons; the session's show above the user's windows.
#include <orv/platform/Folders.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Window.h>
#include <orv/testing/OrvTest.h>

#include "EndToEnd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

using namespace e2e;

namespace {

// The broker's progress dialog: its window's class, and its static with the page line.
constexpr const char* PROGRESS_DLG_CLASS = "OVVelloraIOB-ProgressDlg";
constexpr int IDC_PROGRESS_DOCUMENT = 1000;

// Where the dialogs' buttons lie in their client area: in a row at the bottom right (the last one
// Cancel of the progress dialog, OK of the others), some 80 by 24 pixels apart by 6, inside margins
// of about 10.
constexpr int BUTTON_FROM_RIGHT = 30;
constexpr int BUTTON_FROM_BOTTOM = 18;
constexpr int BUTTON_PITCH = 86;

using CProgressDialog = CEndToEnd;

// A desktop under the window manager named by the parameter, with a window of the user's own that
// is active and takes what is typed, before the broker starts.
class CUsersDesktop : public CEndToEnd, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        CEndToEnd::SetUp();
        UseFormat(EFormat::Pdf);
        UseDisplay(EDisplay::Xvfb, GetParam());
        if (HasFatalFailure())
            return;
        m_pDisplay = &Desktop().Display();
        m_userWindow = m_pDisplay->OpenUserWindow("The user's work");
        m_pDisplay->Activate(m_userWindow);
        ASSERT_TRUE(OrvEventually([&] { return m_pDisplay->ActiveWindow() == m_userWindow; }));
    }

    // The keys that would press a dialog's button or end it, were it to have the keyboard, reach
    // the user's window, which stays the active one.
    void ExpectTheUserKeepsTheKeyboard()
    {
        EXPECT_EQ(m_pDisplay->ActiveWindow(), m_userWindow);
        m_pDisplay->Type({"space", "Return", "Escape"});
        const std::vector<std::string> astrTyped = {"space", "Return", "Escape"};
        EXPECT_TRUE(OrvEventually([&] { return m_pDisplay->TypedIntoUserWindow() == astrTyped; }));
        EXPECT_EQ(m_pDisplay->ActiveWindow(), m_userWindow);
    }

    // Clicks a button of the dialog's row, as the user does: the last one, or the one iBefore
    // places before it.
    void ClickTheButton(fixtures::XWindowId dialogWindow, int iBefore = 0)
    {
        const auto [cx, cy] = m_pDisplay->ClientSize(dialogWindow);
        m_pDisplay->Click(dialogWindow, cx - BUTTON_FROM_RIGHT - iBefore * BUTTON_PITCH, cy - BUTTON_FROM_BOTTOM);
    }

    fixtures::CXDisplay* m_pDisplay = nullptr;
    fixtures::XWindowId m_userWindow = 0;
};

// The broker, started while the user works, receiving over a serial line.
class CSessionWindows : public CUsersDesktop {
protected:
    void SetUp() override
    {
        CUsersDesktop::SetUp();
        if (HasFatalFailure())
            return;
        UseLine(ELine::Serial);
        StartBroker();
    }
};

using CStartWindows = CUsersDesktop;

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

// A session of two documents arrives while the user types in a window of their own: the progress
// dialog shows above that window, which stays the active one, so the space, Return and Escape
// typed there reach it, not the dialog, and the first document is saved; a click on Cancel during
// the second ends the session. (The dialog took the keyboard when it appeared: under icewm, which
// gives every new window the keyboard whatever it asks for, keys typed in the user's window
// cancelled the session.)
TEST_P(CSessionWindows, TheProgressDialogLeavesTheKeyboardAndCancelsOnAClick)
{
    std::string strOutput;
    std::future<int> appliance = std::async(
        std::launch::async, [&] { return RunAppliance({"--generate", "2x2", "--rate", "38400"}, &strOutput); });

    // Up for a whole page by then: the window manager has long done what it does with a new window.
    const auto fnShownAt = [&](const std::string& strPageLine) {
        fixtures::XWindowId dialogWindow = 0;
        EXPECT_TRUE(OrvEventually(
            [&] {
                dialogWindow = m_pDisplay->ShownWindow("Receiving ...");
                const HWND hDialog = FindWindow(PROGRESS_DLG_CLASS, nullptr);
                return dialogWindow != 0 && WindowText(GetDlgItem(hDialog, IDC_PROGRESS_DOCUMENT)) == strPageLine;
            },
            SAVE_MS))
            << strPageLine;
        return dialogWindow;
    };
    const fixtures::XWindowId dialogWindow = fnShownAt("Document 1 of 2; Page 2 of 2");
    EXPECT_EQ(m_pDisplay->TopWindow(), dialogWindow) << "above the user's window";
    ExpectTheUserKeepsTheKeyboard();

    ClickTheButton(fnShownAt("Document 2 of 2; Page 2 of 2"));
    EXPECT_EQ(appliance.get(), 1) << strOutput;
    EXPECT_THAT(strOutput, testing::HasSubstr("answered FF")) << "the transfer was cancelled";
    EXPECT_TRUE(OrvEventually([] { return FindWindow(PROGRESS_DLG_CLASS, nullptr) == 0; }, SAVE_MS));
    ASSERT_TRUE(OrvEventually([&] { return BrokerIdle(); }, SAVE_MS));
    const std::vector<std::string> astrSaved = SavedEntries();
    ASSERT_EQ(astrSaved.size(), 1u) << "the document before the cancel is saved, the cancelled one is not";
    ExpectDocument(astrSaved[0], 1, 2);
    EXPECT_THAT(BrokerLog(), testing::HasSubstr("User requested cancel"));
    EXPECT_TRUE(SessionDialogs().empty()) << "a cancel is no failure";
    EXPECT_EQ(m_pDisplay->ActiveWindow(), m_userWindow);
    StopBroker();
}

// A session cut short while the user types: the "Connection Terminated" dialog comes by itself and
// leaves the keyboard with the user's window, so keys typed there do not close it unread; a click
// on OK closes it.
TEST_P(CSessionWindows, TheConnectionTerminatedDialogLeavesTheKeyboardAndClosesOnAClick)
{
    std::string strOutput;
    EXPECT_EQ(RunAppliance({"--generate", "1x3", "--drop-page", "2"}, &strOutput), 0) << strOutput;
    constexpr const char* TITLE = "Connection Terminated - Host Not Responding";
    fixtures::XWindowId dialogWindow = 0;
    ASSERT_TRUE(OrvEventually([&] { return (dialogWindow = m_pDisplay->ShownWindow(TITLE)) != 0; }, SAVE_MS));
    ExpectTheUserKeepsTheKeyboard();
    EXPECT_EQ(m_pDisplay->ShownWindow(TITLE), dialogWindow) << "still up, unread";

    ClickTheButton(dialogWindow);
    EXPECT_TRUE(
        OrvEventually([&] { return m_pDisplay->ShownWindow(TITLE) == 0 && SessionDialogs().empty(); }, SAVE_MS));
    ExpectSessionReceived(1, 2);
    StopBroker();
}

// The broker starts while the user types in a window of their own and cannot open its port (a USB
// adapter unplugged since it was chosen): the "Communication Initialization Error" dialog comes by
// itself, so it leaves the keyboard with the user's window and stays up unread; a click on OK closes
// it, and the broker runs on without its port. (The dialog took the keyboard as it came: a word
// typed then went into it, and the space after the word answered it.)
TEST_P(CStartWindows, ThePortErrorLeavesTheKeyboardAndClosesOnAClick)
{
    constexpr const char* PORT = "ttyOrvE2EUnplugged";
    {
        const COrvPty port(PORT);
        Tool({"orv-config", "serial", PORT});
    }
    std::string strDevices;
    ASSERT_EQ(OrvDeviceFolder(strDevices), ERROR_SUCCESS);
    std::filesystem::remove(strDevices + PORT);
    StartBroker();
    constexpr const char* TITLE = "Communication Initialization Error";
    fixtures::XWindowId dialogWindow = 0;
    ASSERT_TRUE(OrvEventually([&] { return (dialogWindow = m_pDisplay->ShownWindow(TITLE)) != 0; }, SAVE_MS));
    ExpectTheUserKeepsTheKeyboard();
    EXPECT_EQ(m_pDisplay->ShownWindow(TITLE), dialogWindow) << "still up, unread";

    ClickTheButton(dialogWindow, 2);   // OK, before Cancel and Help
    EXPECT_TRUE(OrvEventually([&] { return m_pDisplay->ShownWindow(TITLE) == 0; }, SAVE_MS));
    EXPECT_EQ(m_pDisplay->ActiveWindow(), m_userWindow);
    StopBroker();
}

INSTANTIATE_TEST_SUITE_P(, CSessionWindows, testing::Values("icewm", "openbox"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(, CStartWindows, testing::Values("icewm", "openbox"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

