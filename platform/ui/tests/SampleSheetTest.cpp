// The worked example: the sample pages' logic without a screen, then their views offscreen (the
// wiring, the pictures, and the German language library in place of the English texts).
#include <orv/platform/Folders.h>
#include <orv/platform/Module.h>
#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/testing/UiTest.h>

#include "tests/SampleSheet.h"
#include "tests/SampleSheetView.h"
#include "tests/SampleStrings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

using CSampleLogic = COrvTest;
using CSampleView = COrvUiTest;

} // namespace

TEST_F(CSampleLogic, PropertySheetSavesOnOkOnlyAndKeepsAnInvalidPage)
{
    CSampleSettings settings;
    CSamplePropertySheet sample(settings);
    // Start comes first, because the page copies the settings only when it is first activated.
    // Before that, Name() has not been read from them.
    sample.sheet.Start();
    EXPECT_EQ(sample.general.Name(), "OV Capture ###") << "read when first shown";
    EXPECT_EQ(sample.general.Title(), "General");

    sample.general.SetName("Scan");
    // Both the tab change and Ok are refused because OnKillActive and OnApply call IsNameValid on
    // "Scan". The page stays at 0 and Result stays 0.
    sample.sheet.SelectPage(1);
    sample.sheet.Ok();
    EXPECT_EQ(sample.sheet.ActivePage(), 0u) << "a name without ### cannot be left";
    EXPECT_EQ(sample.sheet.Result(), 0);
    EXPECT_EQ(settings.strName, "OV Capture ###");

    sample.general.SetName("Scan ###");
    sample.general.SetRetain(false);
    // Now every page applies: OnApply copies "Scan ###" and false into the settings.
    sample.sheet.Ok();
    EXPECT_EQ(sample.sheet.Result(), IDOK);
    EXPECT_EQ(settings.strName, "Scan ###");
    EXPECT_FALSE(settings.bRetain);
}

TEST_F(CSampleLogic, PropertySheetCancelSavesNothing)
{
    CSampleSettings settings;
    CSamplePropertySheet sample(settings);
    sample.sheet.Start();
    sample.general.SetRetain(false);
    // Cancel does not call OnApply, so bRetain keeps its default of true in the settings.
    sample.sheet.Cancel();
    EXPECT_EQ(sample.sheet.Result(), IDCANCEL);
    EXPECT_TRUE(settings.bRetain);
}

TEST_F(CSampleLogic, ItemsPageShowsTheOpenBookForAnExpandedOne)
{
    CSampleItemsPage page;
    // The page starts with two books, the first collapsed and the second expanded.
    ASSERT_EQ(page.BookCount(), 2u);
    EXPECT_EQ(page.BookImage(0), CSampleItemsPage::eBookClosed);
    EXPECT_EQ(page.BookImage(1), CSampleItemsPage::eBookOpen);
    page.SetExpanded(0, true);
    EXPECT_EQ(page.BookImage(0), CSampleItemsPage::eBookOpen);
}

TEST_F(CSampleLogic, WizardButtonsFollowThePageAndTheChoice)
{
    CSampleSettings settings;
    CSampleWizard wizard(settings);
    wizard.sheet.Start();
    struct Step { const char* pszName; std::function<void()> fnAct; size_t iPage; DWORD dwButtons; };
    // Each step acts, then checks the active page and the button mask the pages set.
    const Step aSteps[] = {
        {"intro", [] {}, 0, PSWIZB_NEXT},
        {"choice, nothing chosen", [&] { wizard.sheet.Next(); }, 1, PSWIZB_BACK},
        {"Next refused until a choice", [&] { wizard.sheet.Next(); }, 1, PSWIZB_BACK},
        {"serial chosen", [&] { wizard.choice.Choose(ESampleConnection::eSerial); }, 1, PSWIZB_BACK | PSWIZB_NEXT},
        {"confirmation", [&] { wizard.sheet.Next(); }, 2, PSWIZB_BACK | PSWIZB_FINISH},
        {"back to the choice, kept", [&] { wizard.sheet.Back(); }, 1, PSWIZB_BACK | PSWIZB_NEXT},
        {"confirmation again", [&] { wizard.sheet.Next(); }, 2, PSWIZB_BACK | PSWIZB_FINISH},
    };
    for (const Step& step : aSteps) {
        SCOPED_TRACE(step.pszName);
        step.fnAct();
        EXPECT_EQ(wizard.sheet.ActivePage(), step.iPage);
        EXPECT_EQ(wizard.sheet.WizardButtons(), step.dwButtons);
    }
    // eConnection is written only by CSampleChoicePage::OnApply, which runs when Finish calls
    // Sheet().Apply().
    EXPECT_EQ(settings.eConnection, ESampleConnection::eNone) << "nothing saved before Finish";
    wizard.sheet.Finish();
    EXPECT_EQ(wizard.sheet.Result(), ID_WIZFINISH);
    EXPECT_EQ(settings.eConnection, ESampleConnection::eSerial) << "Finish applied every page";
}

TEST_F(CSampleView, PropertySheetShowsEachPageWhenChosenAndEndsOnOk)
{
    CSampleSettings settings;
    CSamplePropertySheet sample(settings);
    const auto pView = SampleSheetView(sample);
    pView->show();
    EXPECT_EQ(pView->windowTitle(), "Sample Settings");
    ASSERT_NE(pView->PageView(1), nullptr) << "every page's view is made at once";
    // The size is taken before switching tabs. A page that grew the window would then fail the
    // check at 466.
    const QRect rcOpened = pView->geometry();
    OrvUiTestPng(pView.get(), "sample-sheet-general");

    auto* pName = OrvUiControl<QLineEdit>(pView.get(), IDC_SAMPLE_NAME);
    ASSERT_NE(pName, nullptr);
    // keyClicks emits textEdited, so the page's name becomes "Scan".
    pName->clear();
    QTest::keyClicks(pName, "Scan");
    auto* pTabs = pView->findChild<QTabWidget*>();
    pTabs->setCurrentIndex(1);
    EXPECT_EQ(pTabs->currentIndex(), 0) << "the page refused to be left";
    // Appending gives "Scan ###", which lets the tab change below succeed.
    QTest::keyClicks(pName, " ###");
    pTabs->setCurrentIndex(1);
    // Pending layout requests are handled before the geometry is compared.
    QCoreApplication::sendPostedEvents();   // the layouts' requests
    EXPECT_EQ(pView->geometry(), rcOpened) << "as large as its largest page from the start";
    auto* pTree = OrvUiControl<QTreeWidget>(pView.get(), IDC_SAMPLE_TREE);
    ASSERT_NE(pTree, nullptr);
    EXPECT_EQ(pTree->topLevelItemCount(), 2);
    EXPECT_EQ(OrvUiControl<QListWidget>(pView.get(), IDC_SAMPLE_THUMBNAILS)->count(), 3);
    EXPECT_EQ(OrvUiControl<QProgressBar>(pView.get(), IDC_SAMPLE_PROGRESS)->value(), 40);
    OrvUiTestPng(pView.get(), "sample-sheet-items");
    // setExpanded emits itemExpanded, whose handler calls page.SetExpanded(0, true).
    pTree->topLevelItem(0)->setExpanded(true);
    EXPECT_TRUE(sample.items.IsExpanded(0)) << "the view hands the change to its page";

    QTest::mouseClick(OrvUiControl<QPushButton>(pView.get(), IDOK), Qt::LeftButton);
    EXPECT_EQ(pView->result(), IDOK);
    EXPECT_FALSE(pView->isVisible());
    EXPECT_EQ(settings.strName, "Scan ###");
}

TEST_F(CSampleView, WizardButtonsFollowTheSheetAndFinishEnds)
{
    CSampleSettings settings;
    CSampleWizard wizard(settings);
    const auto pView = SampleWizardView(wizard);
    pView->show();
    // The wizard's buttons are found by their Win32 identifiers.
    auto* pBack = OrvUiControl<QPushButton>(pView.get(), ID_WIZBACK);
    auto* pNext = OrvUiControl<QPushButton>(pView.get(), ID_WIZNEXT);
    auto* pFinish = OrvUiControl<QPushButton>(pView.get(), ID_WIZFINISH);
    EXPECT_EQ(pView->windowTitle(), "OV Vellora Setup");
    EXPECT_FALSE(pBack->isEnabled());
    EXPECT_TRUE(pNext->isEnabled());
    // The intro page's mask has no PSWIZB_FINISH, so Finish is hidden rather than disabled.
    EXPECT_TRUE(pFinish->isHidden());
    OrvUiTestPng(pView.get(), "sample-wizard-intro");

    QTest::mouseClick(pNext, Qt::LeftButton);
    EXPECT_TRUE(pBack->isEnabled());
    EXPECT_FALSE(pNext->isEnabled());
    auto* pSerial = OrvUiControl<QRadioButton>(pView.get(), IDC_SAMPLE_SERIAL);
    QTest::mouseClick(pSerial, Qt::LeftButton, {}, QPoint(6, pSerial->height() / 2));   // on its circle
    // The radio button's clicked signal calls Choose, which runs UpdateButtons.
    EXPECT_TRUE(pNext->isEnabled()) << "the choice enabled Next";
    OrvUiTestPng(pView.get(), "sample-wizard-choice");

    QTest::mouseClick(pNext, Qt::LeftButton);
    // The window title follows the active page, here the title loaded from
    // IDS_SAMPLE_CONFIRM_TITLE.
    EXPECT_EQ(pView->windowTitle(), "To Change Settings Later ...") << "a wizard page's title";
    // PSWIZB_FINISH in the mask shows Finish in place of Next.
    EXPECT_TRUE(pNext->isHidden());
    EXPECT_TRUE(pFinish->isVisible());
    OrvUiTestPng(pView.get(), "sample-wizard-confirm");
    QTest::mouseClick(pFinish, Qt::LeftButton);
    EXPECT_EQ(pView->result(), ID_WIZFINISH);
    EXPECT_EQ(settings.eConnection, ESampleConnection::eSerial);
}

TEST_F(CSampleView, ModalWizardEndsWithCancelOnEscape)
{
    CSampleSettings settings;
    CSampleWizard wizard(settings);
    const auto pView = SampleWizardView(wizard);
    // The callback is registered before exec blocks. Escape ends the wizard, and both the view and
    // the sheet record IDCANCEL.
    OrvUiWhenModal([](QWidget* pModal) { QTest::keyClick(pModal, Qt::Key_Escape); });
    EXPECT_EQ(pView->exec(), IDCANCEL);
    EXPECT_EQ(wizard.sheet.Result(), IDCANCEL);
}

// The texts come from the resource module: a language library changes every one of them.
TEST_F(CSampleView, GermanLanguageLibraryChangesWhatTheUserSees)
{
    std::string strFolder;
    ASSERT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    // The German library is looked for in the de folder under the program folder.
    const HMODULE hGerman = LoadLibrary((strFolder + "de/UiTests_de.so").c_str());
    ASSERT_NE(hGerman, nullptr);
    // The resource handle is set before anything is built. SampleString and OrvUiLoadTexts both
    // read their texts through it.
    AfxSetResourceHandle(hGerman);
    {
        CSampleSettings settings;
        CSamplePropertySheet sample(settings);
        const auto pSheetView = SampleSheetView(sample);
        CSampleWizard wizard(settings);
        const auto pWizardView = SampleWizardView(wizard);
        EXPECT_EQ(pSheetView->windowTitle(), "Beispieleinstellungen");
        EXPECT_EQ(pSheetView->findChild<QTabWidget*>()->tabText(0), "Allgemein");
        EXPECT_EQ(OrvUiControl<QCheckBox>(pSheetView.get(), IDC_SAMPLE_RETAIN)->text(),
                  "&Mehrseitige Gruppierungen beibehalten");
        EXPECT_EQ(OrvUiControl<QPushButton>(pWizardView.get(), ID_WIZNEXT)->text(), "&Weiter >");
        EXPECT_EQ(OrvUiControl<QLabel>(pWizardView.get(), IDC_SAMPLE_INTRO)->text(),
                  "Dieser Assistent richtet die Verbindung zu Ihrem OV Vellora-Gerät ein.\n\nKlicken Sie auf Weiter.");
        OrvUiTestPng(pSheetView.get(), "sample-sheet-general-de");
        OrvUiTestPng(pWizardView.get(), "sample-wizard-intro-de");
    }
    AfxSetResourceHandle(nullptr);
    FreeLibrary(hGerman);
}
