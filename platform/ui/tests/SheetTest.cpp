// The sheet's rules, without a screen: which notification comes when, where Next and Back go, and
// what ends a sheet. Pages record their notifications and answer what the test sets.
#include <orv/ui/Sheet.h>
#include <orv/testing/OrvTest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A page that appends "<name> <event>" to the shared journal for each notification it gets, and
// answers each question with a public field the test sets before acting. The journal is held by
// reference, so it must outlive the page.
class CRecordingPage : public COrvSheetPage {
public:
    // Back and Next by default; the fixture gives its third page Back and Finish, so a wizard ends
    // there.
    CRecordingPage(std::string strName, Lines& journal, DWORD dwButtons = PSWIZB_BACK | PSWIZB_NEXT)
        : COrvSheetPage(strName), m_strName(std::move(strName)), m_journal(journal), m_dwButtons(dwButtons)
    {
    }

    void OnInitPage() override { Note("init"); }
    bool OnSetActive() override
    {
        Note("set");
        // Every activation sets the sheet's wizard buttons to the page's own, so the buttons the
        // sheet holds are those of the page last shown.
        Sheet().SetWizardButtons(m_dwButtons);
        // False refuses the activation; the tests below show the sheet then trying another page in
        // the direction it was going.
        return bAcceptActive;
    }
    // The comma operator notes the call first, then returns the answer the test chose.
    bool OnKillActive() override { return Note("kill"), bAcceptKill; }
    bool OnApply() override { return Note("apply"), bAcceptApply; }
    void OnCancel() override { Note("cancel"); }
    int OnWizardNext() override { return Note("next"), iNext; }
    int OnWizardBack() override { return Note("back"), iBack; }
    bool OnWizardFinish() override { return Note("finish"), bAcceptFinish; }

    bool bAcceptActive = true;
    bool bAcceptKill = true;
    bool bAcceptApply = true;
    bool bAcceptFinish = true;
    // ORV_WIZARD_IN_ORDER goes to the neighbouring page, a page index jumps to that page, and
    // ORV_WIZARD_STAY keeps the current one.
    int iNext = ORV_WIZARD_IN_ORDER;
    int iBack = ORV_WIZARD_IN_ORDER;

private:
    void Note(const char* pszWhat) { m_journal.push_back(m_strName + " " + pszWhat); }

    std::string m_strName;
    Lines& m_journal;
    DWORD m_dwButtons;
};

// A sheet of three recording pages; the last one of a wizard offers Finish.
class CSheetTest : public COrvTest {
protected:
    // Builds a fresh sheet over the same three pages, whose answer fields keep whatever the test
    // set. Start activates page 0, so the journal and the change count are cleared afterwards and
    // each test sees only what its own actions cause. Initialisation belongs to the sheet: a
    // rebuilt sheet initialises its pages again.
    void Make(EOrvSheetMode eMode)
    {
        m_pSheet = std::make_unique<COrvSheet>(eMode, "Sheet");
        for (CRecordingPage* pPage : {&a, &b, &c})
            m_pSheet->AddPage(*pPage);
        // Set before Start, so every change from the first activation on is counted.
        m_pSheet->SetChangedCallback([this] { ++m_nChanges; });
        m_pSheet->Start();
        journal.clear();
        m_nChanges = 0;
    }
    COrvSheet& Sheet() { return *m_pSheet; }

public:
    Lines journal;
    // Declared after journal, because each page binds a reference to it in its constructor and
    // members are built in declaration order.
    CRecordingPage a{"a", journal}, b{"b", journal}, c{"c", journal, PSWIZB_BACK | PSWIZB_FINISH};
    int m_nChanges = 0;

private:
    std::unique_ptr<COrvSheet> m_pSheet;
};

} // namespace

TEST_F(CSheetTest, PagesAreInitialisedOnFirstActivationOnly)
{
    COrvSheet sheet(EOrvSheetMode::ePropertySheet, "Sheet");
    sheet.AddPage(a);
    sheet.AddPage(b);
    // No page is active until Start.
    EXPECT_EQ(sheet.ActivePage(), COrvSheet::NO_PAGE);
    sheet.Start();
    EXPECT_EQ(journal, (Lines{"a init", "a set"}));
    // Start activates only page 0, so page 1 is still uninitialised.
    EXPECT_FALSE(sheet.IsInitialised(1));

    journal.clear();
    sheet.SelectPage(1);
    sheet.SelectPage(0);
    sheet.SelectPage(1);
    // Leaving a page kills it before the next one is touched. Only b's first activation brings "b
    // init"; every later one brings just "set".
    EXPECT_EQ(journal, (Lines{"a kill", "b init", "b set", "b kill", "a set", "a kill", "b set"}));
    EXPECT_EQ(sheet.ActivePage(), 1u);
}

// InitAllPages initialises the other pages without activating them; a page is still initialised
// once, and OK and Cancel still reach only the pages activated.
TEST_F(CSheetTest, InitAllPagesLeavesOkAndCancelToTheActivatedPages)
{
    Make(EOrvSheetMode::ePropertySheet);
    Sheet().InitAllPages();
    // Page a was initialised by Start, so only b and c are initialised, and none of them is
    // activated; this counts as one change.
    EXPECT_EQ(journal, (Lines{"b init", "c init"}));
    EXPECT_EQ(Sheet().ActivePage(), 0u);
    EXPECT_EQ(m_nChanges, 1);

    journal.clear();
    Sheet().SelectPage(2);
    Sheet().Ok();
    // SelectPage kills a and activates c without initialising it again. Ok then kills c and
    // applies in page order, only to the pages that were activated.
    EXPECT_EQ(journal, (Lines{"a kill", "c set", "c kill", "a apply", "c apply"})) << "b was never shown: no apply";

    Make(EOrvSheetMode::ePropertySheet);
    Sheet().InitAllPages();
    journal.clear();
    Sheet().Cancel();
    // After InitAllPages, Cancel still reaches only a, the one page activated.
    EXPECT_EQ(journal, (Lines{"a cancel"}));
}

TEST_F(CSheetTest, OkAppliesEveryInitialisedPageAndStopsAtARefusal)
{
    Make(EOrvSheetMode::ePropertySheet);
    Sheet().SelectPage(2);
    Sheet().SelectPage(0);
    c.bAcceptApply = false;
    journal.clear();
    Sheet().Ok();
    // Ok kills a, then applies a and c; c refuses, so the sheet activates c again and stays open.
    // Page a is already killed and is not killed again.
    EXPECT_EQ(journal, (Lines{"a kill", "a apply", "c apply", "c set"})) << "b was never shown: no apply";
    EXPECT_EQ(Sheet().ActivePage(), 2u) << "the page that refused is shown";
    EXPECT_EQ(Sheet().Result(), 0);

    c.bAcceptApply = true;
    journal.clear();
    Sheet().Ok();
    // The second Ok kills c and applies both pages again, a included.
    EXPECT_EQ(journal, (Lines{"c kill", "a apply", "c apply"}));
    EXPECT_EQ(Sheet().Result(), IDOK);

    journal.clear();
    Sheet().Cancel();
    Sheet().SelectPage(1);
    // Once Ok has succeeded, Cancel and SelectPage record nothing.
    EXPECT_TRUE(journal.empty()) << "an ended sheet ignores every action";
}

TEST_F(CSheetTest, AKillActiveRefusalKeepsThePage)
{
    Make(EOrvSheetMode::ePropertySheet);
    a.bAcceptKill = false;
    Sheet().SelectPage(1);
    Sheet().Ok();
    // A refused kill keeps page a both for SelectPage and for Ok, which starts with a kill and
    // stops there, before any apply.
    EXPECT_EQ(journal, (Lines{"a kill", "a kill"}));
    EXPECT_EQ(Sheet().ActivePage(), 0u);
    EXPECT_EQ(Sheet().Result(), 0);
    EXPECT_EQ(m_nChanges, 2) << "one change call per action, so that the view redraws";
}

TEST_F(CSheetTest, CancelTellsInitialisedPagesOnly)
{
    Make(EOrvSheetMode::eWizard);
    Sheet().Next();
    journal.clear();
    Sheet().Cancel();
    // Only a and b were initialised (c was never shown); each gets cancel, in page order.
    EXPECT_EQ(journal, (Lines{"a cancel", "b cancel"}));
    EXPECT_EQ(Sheet().Result(), IDCANCEL);
}

TEST_F(CSheetTest, WizardGoesWhereThePageSays)
{
    // fnArrange sets the pages' answers before the sheet is built, and pfnAction is the member
    // function the case runs.
    struct Case {
        const char* pszName;
        std::function<void(CSheetTest&)> fnArrange;
        void (COrvSheet::*pfnAction)();
        size_t iActiveAfter;
        Lines journalAfter;
    };
    // Example: with a.iNext set to 2, Next records "a next", kills a and activates c, passing b by
    // without initialising it.
    const Case aCases[] = {
        {"Next in order", [](CSheetTest&) {}, &COrvSheet::Next, 1, {"a next", "a kill", "b init", "b set"}},
        {"Next stays", [](CSheetTest& t) { t.a.iNext = ORV_WIZARD_STAY; }, &COrvSheet::Next, 0, {"a next"}},
        {"Next jumps to a page", [](CSheetTest& t) { t.a.iNext = 2; }, &COrvSheet::Next, 2,
         {"a next", "a kill", "c init", "c set"}},
        {"Next passes over a page that refuses",
         [](CSheetTest& t) { t.b.bAcceptActive = false; }, &COrvSheet::Next, 2,
         {"a next", "a kill", "b init", "b set", "c init", "c set"}},
        {"Next to a page that does not exist stays", [](CSheetTest& t) { t.a.iNext = 7; }, &COrvSheet::Next, 0,
         {"a next"}},
        {"Next with no page accepting comes back",
         [](CSheetTest& t) { t.b.bAcceptActive = t.c.bAcceptActive = false; }, &COrvSheet::Next, 0,
         {"a next", "a kill", "b init", "b set", "c init", "c set", "a set"}},
        {"Next refused by the page's kill", [](CSheetTest& t) { t.a.bAcceptKill = false; }, &COrvSheet::Next, 0,
         {"a next", "a kill"}},
        {"Back from the first page does nothing", [](CSheetTest&) {}, &COrvSheet::Back, 0, {"a back"}},
    };
    // The pages outlive each case, so the fields any case changes are reset first. Make then
    // rebuilds the sheet, so each case starts on page 0.
    for (const Case& tc : aCases) {
        SCOPED_TRACE(tc.pszName);
        a.iNext = ORV_WIZARD_IN_ORDER;
        a.bAcceptKill = b.bAcceptActive = c.bAcceptActive = true;
        tc.fnArrange(*this);
        Make(EOrvSheetMode::eWizard);
        (Sheet().*tc.pfnAction)();
        EXPECT_EQ(Sheet().ActivePage(), tc.iActiveAfter);
        EXPECT_EQ(journal, tc.journalAfter);
    }
}

TEST_F(CSheetTest, WizardButtonsGateNextBackAndFinish)
{
    Make(EOrvSheetMode::eWizard);
    // With only Back enabled, Next and Finish reach no page at all, not even its OnWizardNext or
    // OnWizardFinish.
    Sheet().SetWizardButtons(PSWIZB_BACK);
    Sheet().Next();
    Sheet().Finish();
    EXPECT_TRUE(journal.empty()) << "Next and Finish are not enabled";
    Sheet().SetWizardButtons(PSWIZB_NEXT);
    Sheet().Back();
    EXPECT_TRUE(journal.empty()) << "Back is not enabled";
    // Only the two SetWizardButtons calls count; actions of disabled buttons make no change call,
    // unlike refused ones.
    EXPECT_EQ(m_nChanges, 2) << "each change of buttons outside an action redraws";

    // Next is enabled since the call above; each page then sets its own buttons, so the second
    // Next also works.
    Sheet().Next();
    Sheet().Next();
    ASSERT_EQ(Sheet().ActivePage(), 2u);
    EXPECT_EQ(Sheet().WizardButtons(), PSWIZB_BACK | PSWIZB_FINISH) << "set by the page shown";
    // Page c shows Back and Finish, so Next is disabled there.
    Sheet().Next();
    EXPECT_EQ(Sheet().ActivePage(), 2u) << "Finish stands in place of Next";

    c.bAcceptFinish = false;
    journal.clear();
    // A refused Finish leaves the result 0 and the sheet open; the second, accepted Finish ends it
    // with ID_WIZFINISH.
    Sheet().Finish();
    EXPECT_EQ(Sheet().Result(), 0);
    c.bAcceptFinish = true;
    Sheet().Finish();
    EXPECT_EQ(journal, (Lines{"c finish", "c finish"}));
    EXPECT_EQ(Sheet().Result(), ID_WIZFINISH);
}

TEST_F(CSheetTest, BackGoesToThePreviousPageThatAccepts)
{
    Make(EOrvSheetMode::eWizard);
    Sheet().Next();
    Sheet().Next();
    b.bAcceptActive = false;
    journal.clear();
    Sheet().Back();
    EXPECT_EQ(Sheet().ActivePage(), 0u);
    // Back asks c, kills it, tries b, which refuses, and goes on to a. No page is initialised
    // again, because all three have been shown.
    EXPECT_EQ(journal, (Lines{"c back", "c kill", "b set", "a set"}));
}
