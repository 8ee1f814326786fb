// The logic of the assistant's smaller dialogs, without a screen: what each shows, what its
// buttons answer and which settings they write.
#include "assistant/AboutDlg.h"
#include "assistant/DocInfoDlg.h"
#include "assistant/ErrorBox.h"
#include "assistant/MultiPageWarnDlg.h"
#include "assistant/SavingDlg.h"
#include "assistant/UnprocessedDlg.h"

#include <orv/platform/MessageBox.h>

#include "LoggedTest.h"
#include "assistant/AssistSettings.h"

#include <functional>
#include <optional>

using AssistDialogs = CLoggedTest;

TEST_F(AssistDialogs, AboutBoxTellsTheProductVersion)
{
    CAboutDlg dlg(0);
    dlg.OnInitDialog();
    // The version text breaks its two lines with \r\n; the view shows it with \n.
    EXPECT_EQ(dlg.VersionText(), std::string("OV Vellora Save-to-File Assistant\r\nVersion ") + ORV_PRODUCT_VERSION);
}

TEST_F(AssistDialogs, DocumentInformationTakesTheDateApartByPosition)
{
    // An absent date means ParseDate must answer false.
    struct Case { const char* pszDate; std::optional<DocInfoDate> date; };
    const Case aCases[] = {
        {"1998:07:04 13:05:09", DocInfoDate{1998, 7, 4, 13, 5, 9}},
        {"2024:12:31 23:59:59 and more", DocInfoDate{2024, 12, 31, 23, 59, 59}},
        {"1998-07-04 13:05:09", DocInfoDate{1998, 7, 4, 13, 5, 9}},   // only the digits' places count
        {"1998:07:04 13:05", std::nullopt},                             // cut short
        {"1998:7:4 13:05:09", std::nullopt},                            // a colon where a digit belongs
        {"", std::nullopt},
        {"ABCD:EF:GH IJ:KL:MN", std::nullopt},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszDate);
        // Seeded with values no case parses to, so a failed parse is seen to leave the output as
        // it was.
        DocInfoDate date{1, 2, 3, 4, 5, 6};
        EXPECT_EQ(CDocInfoDlg::ParseDate(c.pszDate, date), c.date.has_value());
        EXPECT_EQ(date, c.date.value_or(DocInfoDate{1, 2, 3, 4, 5, 6}));
    }

    // As the expectations below show, the 3 comes back as the page count. With 5 and 1 the
    // position reads "2 of 5", the 1 shown one higher.
    CDocInfoDlg dlg(0, "1998:07:04 13:05:09", 3, 5, 1);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.PositionText(), "2 of 5");
    EXPECT_EQ(dlg.PagesText(), "3");
    EXPECT_TRUE(dlg.HasDate());
    EXPECT_EQ(dlg.Date().iDay, 4);
}

TEST_F(AssistDialogs, UnprocessedDocumentsKeepOrDeleteAndMayStopAsking)
{
    using EChoice = CUnprocessedDlg::EChoice;
    struct Case {
        const char* pszName;
        std::function<void(CUnprocessedDlg&)> fnAct;
        bool bCheckEnabled;
        bool bChecked;
        int iAnswer;
        DWORD dwPromptOnExit;   // after OK
    };
    // Order decides the outcome. Delete after checking clears the box, checking after Delete is
    // ignored, and Keep after Delete allows checking again. PromptOnExit drops to 0 only where the
    // box is still checked at OK.
    const Case aCases[] = {
        {"keep, as it opens", [](CUnprocessedDlg&) {}, true, false, UNPROCESSED_KEEP, 1},
        {"keep, never ask again", [](CUnprocessedDlg& dlg) { dlg.SetAlwaysKeep(true); }, true, true,
         UNPROCESSED_KEEP, 0},
        {"delete clears the check box",
         [](CUnprocessedDlg& dlg) {
             dlg.SetAlwaysKeep(true);
             dlg.Choose(EChoice::Delete);
         },
         false, false, UNPROCESSED_DELETE, 1},
        {"the check box cannot be checked with delete",
         [](CUnprocessedDlg& dlg) {
             dlg.Choose(EChoice::Delete);
             dlg.SetAlwaysKeep(true);
         },
         false, false, UNPROCESSED_DELETE, 1},
        {"back to keep enables it again",
         [](CUnprocessedDlg& dlg) {
             dlg.Choose(EChoice::Delete);
             dlg.Choose(EChoice::Keep);
             dlg.SetAlwaysKeep(true);
         },
         true, true, UNPROCESSED_KEEP, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Set back to 1 before each case, so a 0 read afterwards can only come from this case's
        // OK.
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PROMPT_ON_EXIT, 1);
        // A fresh dialog for each case, opened as the view opens it, before the scripted actions
        // run.
        CUnprocessedDlg dlg(0);
        dlg.OnInitDialog();
        c.fnAct(dlg);
        EXPECT_EQ(dlg.IsAlwaysKeepEnabled(), c.bCheckEnabled);
        EXPECT_EQ(dlg.AlwaysKeep(), c.bChecked);
        EXPECT_EQ(dlg.OnOk(), c.iAnswer);
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PROMPT_ON_EXIT), c.dwPromptOnExit);
    }
}

TEST_F(AssistDialogs, SavingBarFillsInTwentyTicksThenTheDialogEnds)
{
    CSavingDlg dlg(0);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.TickMs(), 20u);
    EXPECT_EQ(dlg.CloseDelayMs(), 500u);
    // Each of the first 19 ticks adds 5 and answers false: after tick n the bar stands at 5n, so
    // tick 19 leaves it at 95.
    for (int iTick = 1; iTick < 20; ++iTick) {
        EXPECT_FALSE(dlg.OnTimer()) << iTick;
        EXPECT_EQ(dlg.Pos(), iTick * 5);
    }
    EXPECT_TRUE(dlg.OnTimer()) << "the tick that finds the bar at 95 ends it";
    EXPECT_EQ(dlg.Pos(), 100);
}

// Mended: the code line showed only the number; it says what a code the system knows means.
TEST_F(AssistDialogs, ErrorBoxKeepsTheTemplatesCaptionUnlessGivenOneAndSaysWhatTheCodeMeans)
{
    struct Case {
        const char* pszCaption;
        const char* pszMessage;
        DWORD dwCode;
        const char* pszShown;
        const char* pszCode;
    };
    // An empty caption keeps the template's own caption. The code is printed in hex without
    // leading zeros, as 5 gives 0x5, and is followed by the system's meaning only when one is
    // known.
    const Case aCases[] = {
        {"Unable to Complete Operation - Disk Full", "No room.", 0x80070070, "Unable to Complete Operation - Disk Full",
         "Error code: 0x80070070 - The disk is full"},
        {"", "", 5, "Unable to Complete Operation -", "Error code: 0x5 - Access denied"},
        {"", "", 0x80041001, "Unable to Complete Operation -", "Error code: 0x80041001"},   // no meaning known
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszShown);
        // The message is passed through unchanged in every case, the empty one included.
        CErrorBox box(0, c.pszCaption, c.pszMessage, c.dwCode);
        box.OnInitDialog();
        EXPECT_EQ(box.Caption(), c.pszShown);
        EXPECT_EQ(box.Message(), c.pszMessage);
        EXPECT_EQ(box.CodeText(), c.pszCode);
    }
}

TEST_F(AssistDialogs, MultiPageWarningStopsAskingOnlyWhenChecked)
{
    for (const bool bDontShow : {false, true}) {
        SCOPED_TRACE(bDontShow);
        // Both answers start from PromptOnMulti2Single set to 1, so only a checked box can leave 0
        // behind.
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PROMPT_ON_MULTI2SINGLE, 1);
        CMultiPageWarnDlg dlg(0);
        dlg.OnInitDialog();
        // The warning's text carries a sample file name.
        EXPECT_NE(dlg.Text().find("For example, \"OV Capture 032_1.TIF\"."), std::string::npos);
        dlg.SetDontShowAgain(bDontShow);
        dlg.OnOk();
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PROMPT_ON_MULTI2SINGLE), bDontShow ? 0u : 1u);
    }
}
