// The assistant's smaller dialogs on the screen (offscreen): their wiring, the user's long date,
// and their pictures in English, German and French.
#include "assistant/AboutDlgView.h"
#include "assistant/DocInfoDlgView.h"
#include "assistant/ErrorBoxView.h"
#include "assistant/MultiPageWarnDlgView.h"
#include "assistant/SavingDlgView.h"
#include "assistant/UnprocessedDlgView.h"

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/testing/UiTest.h>

#include "LoggedTest.h"
#include "assistant/AboutDlg.h"
#include "assistant/AssistResource.h"
#include "assistant/AssistSettings.h"
#include "assistant/AssistText.h"
#include "assistant/DocInfoDlg.h"
#include "assistant/ErrorBox.h"
#include "assistant/KAssistDialogs.h"
#include "assistant/MultiPageWarnDlg.h"
#include "assistant/SaveAs.h"
#include "assistant/SavingDlg.h"
#include "assistant/UnprocessedDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <functional>
#include <string>

namespace {

// Gives a label's text by control id, or a placeholder naming the id when there is no such label.
// A missing control then fails a comparison readably instead of dereferencing null.
QString Text(const QWidget* pDialog, int iId)
{
    const auto* pLabel = OrvUiControl<QLabel>(pDialog, iId);
    return pLabel != nullptr ? pLabel->text() : QString("(no control %1)").arg(iId);
}

void Click(QWidget* pDialog, int iId)
{
    auto* pButton = OrvUiControl<QAbstractButton>(pDialog, iId);
    // A fatal assertion here returns from Click only; the test carries on with the failure
    // recorded.
    ASSERT_NE(pButton, nullptr) << iId;
    QTest::mouseClick(pButton, Qt::LeftButton, {}, QPoint(8, pButton->height() / 2));
}

} // namespace

class AssistViews : public COrvUiTest {
protected:
    void SetUp() override
    {
        COrvUiTest::SetUp();
        LoggedTestSetUpLog();
        // Each test starts in the US English locale, since the long date shown depends on the
        // default locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

// Every dialog in each language, as the user sees it; each picture is looked at.
TEST_F(AssistViews, EachDialogInEachLanguage)
{
    // One language's expected texts: pszDate is the long date of 4 July 1998, and pszErrorCode is
    // the disk-full code line.
    struct Language {
        const char* pszName;
        const char* pszInfoCaption;
        const char* pszDate;
        const char* pszPosition;
        const char* pszUnprocessedKeep;
        const char* pszErrorCode;
        std::vector<std::string> astrTypes;   // the formatters' descriptions: PDF, multi-page, single-page TIFF
    };
    const Language aLanguages[] = {
        {"en", "Document Information", "Saturday, July 4, 1998", "2 of 5", "Keep documents to be processed later.",
         "Error code: 0x80070070 - The disk is full",
         {"Adobe Acrobat (*.PDF)", "Multi-Page TIFF (*.TIF)", "Single-Page TIFF (*.TIF)"}},
        {"de", "Dokumentinformationen", "Samstag, 4. Juli 1998", "2 von 5",
         "Dokumente zur späteren Bearbeitung behalten.", "Fehlercode: 0x80070070 - Der Datenträger ist voll",
         {"Adobe Acrobat (*.PDF)", "Mehrseitiges TIFF (*.TIF)", "Einseitiges TIFF (*.TIF)"}},
        {"fr", "Informations sur le document", "samedi 4 juillet 1998", "2 sur 5",
         "Conserver les documents pour les traiter plus tard.", "Code d'erreur : 0x80070070 - Le disque est plein",
         {"Adobe Acrobat (*.PDF)", "TIFF multipage (*.TIF)", "TIFF monopage (*.TIF)"}},
    };
    for (const Language& language : aLanguages) {
        SCOPED_TRACE(language.pszName);
        // Held for one pass of the loop; each dialog below is built while it is held.
        const COrvUiTestLanguage texts("OrvKSTFA", language.pszName);
        const std::string strSuffix = std::string("-") + language.pszName;

        CAboutDlg about(0);
        CAboutDlgView aboutView(about);
        // The about box's label shows the version text with its \r\n turned into \n.
        EXPECT_EQ(Text(&aboutView, IDC_ABOUT_VERSION).toStdString(),
                  QString::fromStdString(about.VersionText()).replace("\r\n", "\n").toStdString());
        EXPECT_TRUE(Text(&aboutView, IDC_ABOUT_VERSION).endsWith(ORV_PRODUCT_VERSION));
        OrvUiTestPng(&aboutView, "about" + strSuffix);

        // The stored date 1998:07:04 13:05:09 is expected as the language's long date, and 1 with
        // 5 as the position text.
        CDocInfoDlg info(0, "1998:07:04 13:05:09", 3, 5, 1);
        CDocInfoDlgView infoView(info);
        EXPECT_EQ(infoView.windowTitle(), language.pszInfoCaption);
        EXPECT_EQ(Text(&infoView, IDC_INFO_POSITION), language.pszPosition);
        EXPECT_EQ(Text(&infoView, IDC_INFO_DATE), language.pszDate);
        EXPECT_EQ(Text(&infoView, IDC_INFO_PAGES), "3");
        OrvUiTestPng(&infoView, "document-information" + strSuffix);

        CUnprocessedDlg unprocessed(0);
        CUnprocessedDlgView unprocessedView(unprocessed);
        EXPECT_EQ(OrvUiControl<QRadioButton>(&unprocessedView, IDC_UNPROCESSED_KEEP)->text(),
                  language.pszUnprocessedKeep);
        EXPECT_TRUE(OrvUiControl<QRadioButton>(&unprocessedView, IDC_UNPROCESSED_KEEP)->isChecked());
        OrvUiTestPng(&unprocessedView, "unprocessed" + strSuffix);

        CSavingDlg saving(0);
        // Centred on the point given, as a later test checks.
        CSavingDlgView savingView(saving, QPoint(300, 200));
        OrvUiTestPng(&savingView, "saving" + strSuffix);

        // Caption and text come from AssistString, so they are in the language of the pass. The
        // code line must carry that language's meaning of the disk-full code.
        CErrorBox error(0, AssistString(IDS_DISK_FULL_CAPTION), AssistString(IDS_DISK_FULL_TEXT), 0x80070070);
        CErrorBoxView errorView(error);
        EXPECT_EQ(errorView.windowTitle().toStdString(), error.Caption());
        // Only the first 20 characters of the message are compared.
        EXPECT_TRUE(Text(&errorView, IDC_ERROR_MESSAGE).startsWith(QString::fromStdString(error.Message()).left(20)));
        EXPECT_EQ(Text(&errorView, IDC_ERROR_CODE), language.pszErrorCode);
        OrvUiTestPng(&errorView, "error-box" + strSuffix);

        // A page the chosen file type cannot hold: which, why, and the types that hold the document.
        CErrorBox pageError(0, AssistString(IDS_PAGE_REFUSED_CAPTION),
                            SaveAsPageRefusedText(2, EImageFault::Form, language.astrTypes[0],
                                                  {language.astrTypes[1], language.astrTypes[2]}),
                            0x8007000D);
        CErrorBoxView pageErrorView(pageError);
        EXPECT_EQ(pageErrorView.windowTitle().toStdString(), pageError.Caption());
        // Here the whole message is compared, with \r\n as \n, as the label shows it.
        EXPECT_EQ(Text(&pageErrorView, IDC_ERROR_MESSAGE).toStdString(),
                  QString::fromStdString(pageError.Message()).replace("\r\n", "\n").toStdString());
        OrvUiTestPng(&pageErrorView, "error-box-page" + strSuffix);

        CMultiPageWarnDlg warning(0);
        CMultiPageWarnDlgView warningView(warning);
        EXPECT_EQ(Text(&warningView, IDC_MULTI_PAGE_TEXT).toStdString(),
                  QString::fromStdString(warning.Text()).replace("\r\n", "\n").toStdString());
        OrvUiTestPng(&warningView, "multi-page-warning" + strSuffix);
    }
}

// The message about queued documents that cannot be read, as the user sees it.
TEST_F(AssistViews, TheUnreadableDocumentsMessageInEachLanguage)
{
    struct Language { const char* pszName; const char* pszTitle; const char* pszStart; };
    const Language aLanguages[] = {
        {"en", "OV Vellora Save-to-File Assistant", "2 queued documents cannot be read"},
        {"de", "OV Vellora Speicherassistent", "2 Dokumente des Speicherassistenten können nicht gelesen werden"},
        {"fr", "Assistant d'enregistrement OV Vellora",
         "2 documents de l'Assistant d'enregistrement ne peuvent pas être lus"},
    };
    // The message must end with this folder, as given.
    const std::string strQueue = "/home/user/.local/share/orvane/STFADocs";
    for (const Language& language : aLanguages) {
        SCOPED_TRACE(language.pszName);
        const COrvUiTestLanguage texts("OrvKSTFA", language.pszName);
        QString strTitle;
        QString strText;
        // Armed before the call that shows the box. The callback reads the box's title and text,
        // takes its picture and presses Return so that TellUnreadable returns.
        OrvUiWhenModal([&](QWidget* pBox) {
            strTitle = pBox->windowTitle();
            strText = static_cast<QMessageBox*>(pBox)->text();
            OrvUiTestPng(pBox, std::string("unreadable-") + language.pszName);
            QTest::keyClick(pBox, Qt::Key_Return);
        });
        // Two unreadable documents, so the count 2 opens each expected text.
        CKAssistDialogs().TellUnreadable(0, KAssistUnreadableText(2, strQueue));
        EXPECT_EQ(strTitle, language.pszTitle);
        EXPECT_TRUE(strText.startsWith(language.pszStart)) << strText.toStdString();
        EXPECT_TRUE(strText.endsWith(QString::fromStdString(strQueue))) << strText.toStdString();
    }
}

TEST_F(AssistViews, DateThatCannotBeReadIsShownAsStored)
{
    // Neither can be shown as a long date. The first has digits in every place, but 13 is no month
    // and 40 no day; the second has no digits at all. Both must appear exactly as stored.
    for (const char* pszDate : {"1998:13:40 13:05:09", "yesterday"}) {
        SCOPED_TRACE(pszDate);
        CDocInfoDlg info(0, pszDate, 1, 1, 0);
        CDocInfoDlgView infoView(info);
        EXPECT_EQ(Text(&infoView, IDC_INFO_DATE), pszDate);
    }
}

// What each button, Escape and the window's close button end the modal dialogs with, and what
// the choices on the way write.
TEST_F(AssistViews, ModalDialogsEndWithTheirButtons)
{
    using FnAct = std::function<void(QWidget*)>;
    // The ids are copied into a vector because the array behind an initializer_list ends with the
    // call, while the returned action runs later.
    const auto fnClicks = [](std::initializer_list<int> aiIds) {
        const std::vector<int> aIds(aiIds);
        return FnAct([aIds](QWidget* pModal) {
            for (const int iId : aIds)
                Click(pModal, iId);
        });
    };
    const FnAct fnEscape = [](QWidget* pModal) { QTest::keyClick(pModal, Qt::Key_Escape); };
    const FnAct fnEnter = [](QWidget* pModal) { QTest::keyClick(pModal, Qt::Key_Return); };
    const FnAct fnClose = [](QWidget* pModal) { pModal->close(); };
    using FnRun = std::function<int()>;
    // Each run builds its dialog and view afresh, so no case sees another's state.
    const FnRun fnAbout = [] {
        CAboutDlg dlg(0);
        return CAboutDlgView(dlg).exec();
    };
    const FnRun fnInfo = [] {
        CDocInfoDlg dlg(0, "1998:07:04 13:05:09", 3, 5, 1);
        return CDocInfoDlgView(dlg).exec();
    };
    const FnRun fnUnprocessed = [] {
        CUnprocessedDlg dlg(0);
        return CUnprocessedDlgView(dlg).exec();
    };
    const FnRun fnError = [] {
        CErrorBox box(0, "", "", 5);
        return CErrorBoxView(box).exec();
    };
    const FnRun fnWarning = [] {
        CMultiPageWarnDlg dlg(0);
        return CMultiPageWarnDlgView(dlg).exec();
    };
    struct Case {
        const char* pszName;
        FnRun fnRun;
        FnAct fnAct;
        int iResult;
        DWORD dwPromptOnExit;
        DWORD dwPromptOnMulti2Single;
    };
    // Each case checks the answer exec() ends with and the two settings afterwards. PromptOnExit
    // drops to 0 only with Keep and the box checked at OK, and PromptOnMulti2Single only with the
    // warning's box checked at OK; Cancel writes neither.
    const Case aCases[] = {
        {"about: OK", fnAbout, fnClicks({IDOK}), IDOK, 1, 1},
        {"about: Enter", fnAbout, fnEnter, IDOK, 1, 1},
        {"information: Escape", fnInfo, fnEscape, IDCANCEL, 1, 1},
        {"unprocessed: keep", fnUnprocessed, fnClicks({IDOK}), UNPROCESSED_KEEP, 1, 1},
        {"unprocessed: keep, never ask again", fnUnprocessed, fnClicks({IDC_UNPROCESSED_ALWAYS_KEEP, IDOK}),
         UNPROCESSED_KEEP, 0, 1},
        {"unprocessed: delete clears the check box", fnUnprocessed,
         fnClicks({IDC_UNPROCESSED_ALWAYS_KEEP, IDC_UNPROCESSED_DELETE, IDOK}), UNPROCESSED_DELETE, 1, 1},
        {"unprocessed: Cancel does not close", fnUnprocessed, fnClicks({IDC_UNPROCESSED_DELETE, IDCANCEL}), IDCANCEL,
         1, 1},
        {"unprocessed: closed", fnUnprocessed, fnClose, IDCANCEL, 1, 1},
        {"error: OK", fnError, fnClicks({IDOK}), IDOK, 1, 1},
        {"warning: OK", fnWarning, fnClicks({IDOK}), IDOK, 1, 1},
        {"warning: OK, never warn again", fnWarning, fnClicks({IDC_MULTI_PAGE_DONT_SHOW, IDOK}), IDOK, 1, 0},
        {"warning: Cancel writes nothing", fnWarning, fnClicks({IDC_MULTI_PAGE_DONT_SHOW, IDCANCEL}), IDCANCEL, 1, 1},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Both settings are set back to 1 before each case, so any 0 comes from this case.
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PROMPT_ON_EXIT, 1);
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PROMPT_ON_MULTI2SINGLE, 1);
        // Armed before fnRun, whose exec() brings up the modal dialog the action is run on.
        OrvUiWhenModal(c.fnAct);
        EXPECT_EQ(c.fnRun(), c.iResult);
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PROMPT_ON_EXIT), c.dwPromptOnExit);
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PROMPT_ON_MULTI2SINGLE),
                  c.dwPromptOnMulti2Single);
    }
}

// The check box mirrors CUnprocessedDlg through real clicks on the view.
TEST_F(AssistViews, UnprocessedCheckBoxFollowsTheChoice)
{
    CUnprocessedDlg dlg(0);
    CUnprocessedDlgView view(dlg);
    // Shown but not run modally, so the test clicks it directly.
    view.show();
    auto* pCheck = OrvUiControl<QCheckBox>(&view, IDC_UNPROCESSED_ALWAYS_KEEP);
    Click(&view, IDC_UNPROCESSED_ALWAYS_KEEP);
    EXPECT_TRUE(pCheck->isChecked());
    Click(&view, IDC_UNPROCESSED_DELETE);
    EXPECT_FALSE(pCheck->isEnabled());
    EXPECT_FALSE(pCheck->isChecked());
    // Back on Keep, the box is enabled again but stays clear, since Delete cleared it.
    Click(&view, IDC_UNPROCESSED_KEEP);
    EXPECT_TRUE(pCheck->isEnabled());
    EXPECT_FALSE(pCheck->isChecked());
}

TEST_F(AssistViews, SavingDialogFillsCentredOnThePointAndEndsItself)
{
    CSavingDlg dlg(0);
    dlg.SetTimes(1, 10);
    const QPoint ptCentre(320, 240);
    CSavingDlgView view(dlg, ptCentre);
    OrvUiWhenModal([&](QWidget* pModal) {
        // The dialog's centre lies within 2 pixels, counted along both axes, of the point it was
        // given.
        EXPECT_LE((pModal->geometry().center() - ptCentre).manhattanLength(), 2);
        QTest::keyClick(pModal, Qt::Key_Escape);   // ignored: it ends only by itself
    });
    EXPECT_EQ(view.exec(), IDOK);
    // Ending by itself, the dialog leaves the bar at 100.
    EXPECT_EQ(OrvUiControl<QProgressBar>(&view, IDC_SAVING_PROGRESS)->value(), 100);
}

// F1 on a control asks for its topic in the help file; the file is opened without one (here:
// fails to be, as none is installed, which the launcher tells in its box).
TEST_F(AssistViews, HelpOpensTheHelpFileForTheControl)
{
    // Points the help at a file that does not exist, so opening it fails and the launcher shows
    // its box.
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PATH_TO_HELP, Root() + "missing.html");
    OrvUiWhenModal([](QWidget* pModal) {
        // Armed inside the first callback, before F1, for the box the failed launch brings up;
        // Return closes it.
        OrvUiWhenModal([](QWidget* pBox) { QTest::keyClick(pBox, Qt::Key_Return); });   // the launcher's box
        // F1 asks for the topic of the control with focus, here the Delete choice.
        OrvUiControl<QRadioButton>(pModal, IDC_UNPROCESSED_DELETE)->setFocus();
        QTest::keyClick(pModal, Qt::Key_F1);
        // Help leaves the question up; Cancel then ends it with IDCANCEL.
        EXPECT_TRUE(pModal->isVisible());
        Click(pModal, IDCANCEL);
    });
    CUnprocessedDlg dlg(0);
    EXPECT_EQ(CUnprocessedDlgView(dlg).exec(), IDCANCEL);
    // The log names the topic asked for and the help file.
    EXPECT_TRUE(LoggedTestHas(Root(), "HelpGuide--HelpGuideContextHelp - Topic 40973 In " + Root() + "missing.html"));
}
