// The broker's dialogs on the screen (offscreen): their wiring, their pictures in English, German
// and French, and a Cancel pressed on the progress dialog while a page arrives, through the main
// window's handling to the action plug-in and its files.
#include "broker/views/CommInitErrView.h"
#include "broker/views/ConnTerminatedDlgView.h"
#include "broker/views/ProgressDlgView.h"
#include "broker/views/UnrecoverableErrDlgView.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/Module.h>
#include <orv/platform/StringTable.h>
#include <orv/platform/Window.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/testing/UiTest.h>

#include "LoggedTest.h"
#include "broker/BrokerResource.h"
#include "broker/dialogs/CommInitErr.h"
#include "broker/dialogs/ConnTerminatedDlg.h"
#include "broker/dialogs/UnrecoverableErrDlg.h"
#include "broker/tests/BrokerDialogTestSupport.h"
#include "broker/tests/UploadTestSupport.h"
#include "broker/upload/BrokerText.h"
#include "broker/upload/ConnTerminatedCounter.h"
#include "common/BrokerSettings.h"
#include "common/HelpFormat.h"
#include "plugin/VpiSdk.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

// The progress dialogs' views that are up.
std::vector<CProgressDlgView*> ProgressViews()
{
    // Looks only at top-level widgets, so a progress view is found while it is a window of its
    // own. Callers that take element 0 first assert that there is exactly one.
    std::vector<CProgressDlgView*> apViews;
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (auto* pView = dynamic_cast<CProgressDlgView*>(pWidget))
            apViews.push_back(pView);
    }
    return apViews;
}

bool NoProgressView()
{
    // Processes the deletions already queued with deleteLater before looking, so a view that has
    // been closed and scheduled for deletion no longer counts as up; passed to OrvUiWaitUntil as
    // its condition.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ProgressViews().empty();
}

QString Text(const QWidget* pDialog, int iId)
{
    const auto* pLabel = OrvUiControl<QLabel>(pDialog, iId);
    // A missing control gives a text naming its id, rather than a null dereference, so the failed
    // expectation shows which control was absent.
    return pLabel != nullptr ? pLabel->text() : QString("(no control %1)").arg(iId);
}

} // namespace

// Each test gets a fresh UI test environment, a fresh log, and a test window that owns the dialogs
// and records the messages sent to it.
class BrokerViews : public COrvUiTest {
protected:
    void SetUp() override
    {
        COrvUiTest::SetUp();
        // Prepares the log that LoggedTestHas searches in HelpLeavesTheDialogUp.
        LoggedTestSetUpLog();
    }

    // Owner of the progress and terminated dialogs; its Recorder counts what the dialogs send,
    // such as WM_IOB_CANCEL_SESSION.
    orvtest::CTestWindow m_main{"BrokerViewsMain", "main"};
};

// Every dialog in each language, as the user sees it; each picture is looked at.
TEST_F(BrokerViews, EachDialogInEachLanguage)
{
    // Fixes the selected port in the communication settings before any dialog reads them, so every
    // run sees the same setting.
    SetCommunication("SelPortName", "ttyUSB3");
    struct Language {
        const char* pszName;
        const char* pszUnrecoverable;
        const char* pszDiskFull;
        const char* pszCommInit;
        const char* pszCancel;
    };
    // Expected captions typed out per language rather than loaded from the resources, so a missing
    // or wrong translation fails here instead of matching itself.
    const Language aLanguages[] = {
        {"en", "Unrecoverable Error", "Connection Terminated - Disk Full", "Communication Initialization Error",
         "Cancel"},
        {"de", "Schwerwiegender Fehler", "Verbindung beendet - Datenträger voll",
         "Fehler beim Einrichten der Verbindung", "Abbrechen"},
        {"fr", "Erreur irrécupérable", "Connexion interrompue - Disque plein",
         "Erreur d'initialisation de la communication", "Annuler"},
    };
    for (const Language& language : aLanguages) {
        SCOPED_TRACE(language.pszName);
        // Holds the language's texts for this iteration only; every dialog below is built while it
        // lives, and the next iteration switches language.
        const COrvUiTestLanguage texts("OrvIOB1", language.pszName);
        const std::string strSuffix = std::string("-") + language.pszName;

        // A new set of progress dialogs per language, owned by the test window and shown on the
        // screen.
        CProgressDlgs progressDlgs(m_main.Hwnd(), EProgressViews::Shown);
        UploadProgress progress;
        ASSERT_TRUE(BrokerLoadString(IDS_RECEIVING, progress.strCaption));
        ASSERT_TRUE(BrokerLoadString(IDS_DOCUMENT_PAGE, progress.strDocument));
        // Fills the loaded template's inserts with these four numbers, the way the upload fills
        // them.
        progress.strDocument = HelpFormat(progress.strDocument, {2, 3, 1, 4});
        ASSERT_TRUE(BrokerLoadString(IDS_TO, progress.strDestination));
        progress.strDestination += ".../Scans/Received/OV Capture 042.PDF";
        // Inside the bar's range, so the bar is expected to show exactly 55.
        progress.iPos = 55;
        const HWND hDialog = progressDlgs.OpenProgress(progress);
        ASSERT_NE(hDialog, 0u);
        ASSERT_EQ(ProgressViews().size(), 1u);
        CProgressDlgView* const pProgress = ProgressViews()[0];
        EXPECT_EQ(pProgress->windowTitle().toStdString(), progress.strCaption);
        EXPECT_EQ(Text(pProgress, IDC_PROGRESS_DOCUMENT).toStdString(), progress.strDocument);
        EXPECT_EQ(OrvUiControl<QProgressBar>(pProgress, IDC_PROGRESS_BAR)->value(), 55);
        EXPECT_EQ(OrvUiControl<QPushButton>(pProgress, IDCANCEL)->text(), language.pszCancel);
        EXPECT_EQ(pProgress->pos(), QPoint(40, 40));
        OrvUiTestPng(pProgress, "progress" + strSuffix);
        // The view must be gone before the next language, or ProgressViews would find two and the
        // size assertion would fail.
        progressDlgs.CloseProgress(hDialog);
        EXPECT_TRUE(OrvUiWaitUntil(NoProgressView));

        // Owner 0: the dialog has no parent window; the code text it shows comes from this
        // HRESULT.
        CUnrecoverableErrDlg unrecoverable(0, static_cast<HRESULT>(0x80041005));
        CUnrecoverableErrDlgView unrecoverableView(unrecoverable);
        EXPECT_EQ(unrecoverableView.windowTitle(), language.pszUnrecoverable);
        // The view shows the dialog object's own CodeText unchanged.
        EXPECT_EQ(Text(&unrecoverableView, IDC_ERROR_CODE).toStdString(), unrecoverable.CodeText());
        OrvUiTestPng(&unrecoverableView, "unrecoverable" + strSuffix);

        // Mended: the longer captions were cut off in the title bar.
        struct Reason { const char* pszName; DWORD dwCode; };
        // Six codes, one per reason the session can end with; only the disk-full one is also
        // compared with a literal caption below, and the others are compared with the dialog's own
        // Caption.
        const Reason aReasons[] = {
            {"not-responding", 0x80004004}, {"invalid-data", 0x8007000D}, {"unexpected", 0x80041001},
            {"configuration", 0x80070057},  {"disk-full", 0x80070070},    {"cannot-create", 0x80070005},
        };
        for (const Reason& reason : aReasons) {
            SCOPED_TRACE(reason.pszName);
            CConnTerminatedDlg terminated(m_main.Hwnd(), static_cast<HRESULT>(reason.dwCode));
            CConnTerminatedDlgView terminatedView(terminated);
            EXPECT_EQ(terminatedView.windowTitle().toStdString(), terminated.Caption());
            EXPECT_EQ(Text(&terminatedView, IDC_TERMINATED_MESSAGE).toStdString(), terminated.Message());
            EXPECT_EQ(Text(&terminatedView, IDC_ERROR_CODE).toStdString(), terminated.CodeText());
            OrvUiTestPng(&terminatedView, std::string("terminated-") + reason.pszName + strSuffix);
            // The title bar draws the caption in bold, so the width is measured with a bold copy
            // of the view's font.
            QFont bold = terminatedView.font();
            bold.setBold(true);
            const QFontMetrics metrics(bold);
            // Four line heights leave room for the icon and the close button; e.g. a title 300
            // pixels wide at a line height of 15 needs a view at least 360 wide.
            EXPECT_GE(terminatedView.width(),
                      metrics.horizontalAdvance(terminatedView.windowTitle()) + 4 * metrics.height())
                << "the title, bold, with room for the window's icon and close button";
            if (reason.dwCode == 0x80070070) {
                EXPECT_EQ(terminatedView.windowTitle(), language.pszDiskFull);
            }
        }

        // A port that is not available lists exactly one cause, checked below against CauseTexts.
        CCommInitErr commInit(0, PortState::ErrorNotAvailable);
        CCommInitErrView commInitView(commInit);
        EXPECT_EQ(commInitView.windowTitle(), language.pszCommInit);
        EXPECT_EQ(Text(&commInitView, IDC_COMM_INIT_SENTENCE).toStdString(), commInit.Sentence());
        auto* pCauses = OrvUiControl<QListWidget>(&commInitView, IDC_COMM_INIT_CAUSES);
        ASSERT_EQ(pCauses->count(), 1);
        EXPECT_EQ(pCauses->item(0)->text().toStdString(), commInit.CauseTexts()[0]);
        // The error icon must have been loaded; a null pixmap would leave the icon's place empty.
        EXPECT_FALSE(OrvUiControl<QLabel>(&commInitView, IDC_COMM_INIT_ICON)->pixmap().isNull());
        OrvUiTestPng(&commInitView, "comm-init" + strSuffix);
    }
}

// What each button, Escape and the window's close button end the modal dialogs with.
TEST_F(BrokerViews, ModalDialogsEndWithTheirButtons)
{
    // Builds a click on the button with the given id, so one factory serves OK, Cancel and the
    // rest.
    const auto fnClick = [](int iId) {
        return [iId](QWidget* pModal) { QTest::mouseClick(OrvUiControl<QPushButton>(pModal, iId), Qt::LeftButton); };
    };
    const auto fnEscape = [](QWidget* pModal) { QTest::keyClick(pModal, Qt::Key_Escape); };
    const auto fnEnter = [](QWidget* pModal) { QTest::keyClick(pModal, Qt::Key_Return); };
    const auto fnClose = [](QWidget* pModal) { pModal->close(); };
    using FnRun = std::function<int()>;
    // Each run builds the dialog and its view on the stack and returns what exec ended with; both
    // are destroyed before the run returns.
    const FnRun fnUnrecoverable = [] {
        CUnrecoverableErrDlg dlg(0, E_FAIL);
        return CUnrecoverableErrDlgView(dlg).exec();
    };
    const FnRun fnTerminated = [] {
        CConnTerminatedDlg dlg(0, E_FAIL);
        EXPECT_EQ(CConnTerminatedCounter::OpenDialogs(), 1);
        return CConnTerminatedDlgView(dlg).exec();
    };
    const FnRun fnCommInit = [] {
        CCommInitErr dlg(0, PortState::ErrorCantListen);
        return CCommInitErrView(dlg).exec();
    };
    struct Case { const char* pszName; FnRun fnRun; std::function<void(QWidget*)> fnAct; int iResult; };
    const Case aCases[] = {
        {"unrecoverable: OK", fnUnrecoverable, fnClick(IDOK), IDOK},
        {"unrecoverable: Enter", fnUnrecoverable, fnEnter, IDOK},
        {"unrecoverable: Escape", fnUnrecoverable, fnEscape, IDCANCEL},
        {"terminated: OK", fnTerminated, fnClick(IDOK), IDOK},
        {"terminated: closed", fnTerminated, fnClose, IDCANCEL},
        {"communication: OK keeps the setup", fnCommInit, fnClick(IDOK), IDOK},
        {"communication: Cancel opens the utility", fnCommInit, fnClick(IDCANCEL), IDCANCEL},
        {"communication: Escape as Cancel", fnCommInit, fnEscape, IDCANCEL},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // The action is registered before exec is called, since exec does not return until the
        // dialog ends.
        OrvUiWhenModal(c.fnAct);
        EXPECT_EQ(c.fnRun(), c.iResult);
        // Checked after every case, so no kind of dialog may leave the counter raised.
        EXPECT_EQ(CConnTerminatedCounter::OpenDialogs(), 0);
    }
}

// Help opens the guide (here: fails to, as none is installed) and leaves the dialog up.
TEST_F(BrokerViews, HelpLeavesTheDialogUp)
{
    SetCommunication("SelPortName", "ttyS0");
    SetCommunication("SelPortSTIMoniker", "Image\\0000");
    // A guide path under the test root that does not exist, so opening help fails and the launcher
    // shows a message box.
    SetCommunication("PathToUserGuide", Root() + "missing.html");
    OrvUiWhenModal([](QWidget* pModal) {
        // Registered before the Help click, since the click does not return while the launcher's
        // box is up; Return dismisses that box.
        OrvUiWhenModal([](QWidget* pBox) { QTest::keyClick(pBox, Qt::Key_Return); });   // the launcher's box
        QTest::mouseClick(OrvUiControl<QPushButton>(pModal, IDC_COMM_INIT_HELP), Qt::LeftButton);
        // Help must not end the dialog; only the following OK does, which is why exec returns
        // IDOK.
        EXPECT_TRUE(pModal->isVisible());
        QTest::mouseClick(OrvUiControl<QPushButton>(pModal, IDOK), Qt::LeftButton);
    });
    CCommInitErr dlg(0, PortState::ErrorCantListen);
    EXPECT_EQ(CCommInitErrView(dlg).exec(), IDOK);
    // Shows that the failure path of the help call ran.
    EXPECT_TRUE(LoggedTestHas(Root(), "CCommInitErr::OnHelp - HelpShellExecute failed"));
}

// The main window's progress dialogs: what the session reports shows, and another process reads
// it from the dialog's window; Cancel and the like tell the main window once; what a session
// reports for a dialog that has gone is ignored.
TEST_F(BrokerViews, ProgressDialogsShowWhatTheSessionReportsAndCancelOnce)
{
    // nCancels is how many WM_IOB_CANCEL_SESSION messages the main window must get: one when the
    // user ends the dialog in any way, none when the session closes it.
    struct Case { const char* pszName; std::function<void(CProgressDlgView*, HWND)> fnEnd; size_t nCancels; };
    const Case aCases[] = {
        {"Cancel", [](CProgressDlgView* pView, HWND) {
             QTest::mouseClick(OrvUiControl<QPushButton>(pView, IDCANCEL), Qt::LeftButton);
         }, 1},
        {"Escape", [](CProgressDlgView* pView, HWND) { QTest::keyClick(pView, Qt::Key_Escape); }, 1},
        {"closed by the user", [](CProgressDlgView* pView, HWND) { pView->close(); }, 1},
        {"closed by the session", [](CProgressDlgView*, HWND hDialog) { PostMessage(hDialog, WM_CLOSE, 0, 0); }, 0},
    };
    CProgressDlgs progressDlgs(m_main.Hwnd(), EProgressViews::Shown);
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Cleared per case, so each count covers only this case's dialog.
        m_main.Recorder().aReceived.clear();
        // Opened with a caption, empty texts and position 0; the texts arrive with ShowProgress
        // below.
        const HWND hDialog = progressDlgs.OpenProgress({"Connecting ...", "", "", 0});
        ASSERT_NE(hDialog, 0u);
        ASSERT_EQ(ProgressViews().size(), 1u);
        CProgressDlgView* const pView = ProgressViews()[0];
        EXPECT_TRUE(pView->isVisible());
        EXPECT_TRUE(pView->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            << "a window the session's document opens must not hide Cancel";
        // Position 130 is above the bar's maximum; the view is expected to show 100.
        const UploadProgress progress{"Receiving ...", "Document 1 of 1; Page 2 of 3", "To: Kesta.TIF", 130};
        progressDlgs.ShowProgress(hDialog, progress);
        EXPECT_EQ(pView->windowTitle(), "Receiving ...");
        EXPECT_EQ(Text(pView, IDC_PROGRESS_DESTINATION), "To: Kesta.TIF");
        EXPECT_EQ(OrvUiControl<QProgressBar>(pView, IDC_PROGRESS_BAR)->value(), 100) << "within the bar's range";
        // Reads through the window handle with GetWindowText, as another process would, so the
        // texts must reach the native window as well as the view.
        char szText[64] = "";
        EXPECT_GT(GetWindowText(hDialog, szText, sizeof szText), 0);
        EXPECT_STREQ(szText, "Receiving ...");
        EXPECT_GT(GetWindowText(GetDlgItem(hDialog, IDC_PROGRESS_DOCUMENT), szText, sizeof szText), 0);
        EXPECT_STREQ(szText, "Document 1 of 1; Page 2 of 3");
        c.fnEnd(pView, hDialog);
        // Both the native window and the view must go; the view's deletion is flushed by
        // NoProgressView.
        EXPECT_TRUE(OrvUiWaitUntil([&] { return !IsWindow(hDialog) && NoProgressView(); }));
        // Leaves time for a duplicate cancel message to arrive, so a count of 2 would be caught.
        QTest::qWait(50);   // a second cancel would have arrived by now
        EXPECT_EQ(m_main.Recorder().Count(WM_IOB_CANCEL_SESSION), c.nCancels);
        // Both calls use the handle of a dialog that has gone; neither may bring a view back.
        progressDlgs.ShowProgress(hDialog, progress);
        progressDlgs.CloseProgress(hDialog);
        EXPECT_TRUE(NoProgressView()) << "a dialog that has gone stays gone";
    }
}

// The Cancel button pressed while a page arrives: the main window, told by the dialog, ends the
// session with the cancel status, as the broker's main window does (here the test's window does
// that one thing); the plug-in's open document ends with that status and leaves no file.
class CancelDuringPage : public CUploadTest {
protected:
    void SetUp() override
    {
        CUploadTest::SetUp();
        OrvUiTestApplication();
        // Stands in for the broker's main window in this one respect; a cancel that arrives before
        // a session exists only goes to DefWindowProc.
        m_main.Recorder().fnHandler = [this](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
            if (uMsg == WM_IOB_CANCEL_SESSION && m_pSession)
                m_pSession->EndSession(VPI_E_INCOMPLETE);
            return DefWindowProc(hWnd, uMsg, wParam, lParam);
        };
    }

    void TearDown() override
    {
        // The session, built over *m_pProgressDlgs, is destroyed first, so the progress dialogs
        // outlive it.
        m_pSession.reset();
        m_pProgressDlgs.reset();
        CUploadTest::TearDown();
        // Flushes deferred deletions, so no view left by a test survives into the next one.
        NoProgressView();
    }

    UploadAnswer Send(const char* pszType, Bytes aby)
    {
        // Preset to E_FAIL; the session's answer replaces it.
        UploadAnswer answer{E_FAIL, {}};
        answer.hr = m_pSession->ProcessOBEXRead(pszType, aby.data(), static_cast<DWORD>(aby.size()),
                                                &answer.abyResponse);
        return answer;
    }

    // A document of two pages: the first arrives whole, the second part way. Answers the progress
    // dialog's view.
    CProgressDlgView* ReceiveIntoTheSecondPage()
    {
        // Two pages from the test support; the document header announces their combined size and a
        // count of 2.
        const std::vector<Bytes> aPages = AppliancePages(2);
        m_pProgressDlgs = std::make_unique<CProgressDlgs>(m_main.Hwnd(), EProgressViews::Shown);
        m_pSession = std::make_unique<CObxUpldSess>(m_main.Hwnd(), *m_pProgressDlgs);
        EXPECT_EQ(m_pSession->InitSession(), S_OK);
        // Each header and the first page's data must be accepted before the second page begins.
        EXPECT_EQ(Send(HEADER_TYPE, SessionHeader(1, 2)), (UploadAnswer{S_OK, SESSION_ACCEPTED}));
        EXPECT_EQ(Send(HEADER_TYPE, DocumentHeader(1, static_cast<DWORD>(aPages[0].size() + aPages[1].size()), 2)),
                  (UploadAnswer{S_OK, DOCUMENT_ACCEPTED}));
        EXPECT_EQ(Send(HEADER_TYPE, PageHeader(1)), (UploadAnswer{S_OK, PAGE_ACCEPTED}));
        EXPECT_EQ(Send(PAGE_TYPE, aPages[0]), (UploadAnswer{S_OK, PAGE_ACCEPTED}));
        EXPECT_EQ(Send(HEADER_TYPE, PageHeader(2)), (UploadAnswer{S_OK, PAGE_ACCEPTED}));
        // Reports progress within the second page; the view is then expected to show 77 percent,
        // checked below.
        EXPECT_EQ(m_pSession->ProcessOBEXFeedback(35), S_OK);
        const std::vector<CProgressDlgView*> apViews = ProgressViews();
        // Returns nullptr instead of asserting, since ASSERT cannot be used in a function that
        // returns a value; callers check with ASSERT_NE.
        if (apViews.size() != 1) {
            ADD_FAILURE() << apViews.size() << " progress views";
            return nullptr;
        }
        EXPECT_EQ(Text(apViews[0], IDC_PROGRESS_DOCUMENT), "Document 1 of 1; Page 2 of 2");
        const QProgressBar* pBar = OrvUiControl<QProgressBar>(apViews[0], IDC_PROGRESS_BAR);
        // Percent of the bar's own maximum, so the check does not depend on the range the view
        // chose.
        EXPECT_EQ(pBar->value() * 100 / pBar->maximum(), 77) << "percent";
        return apViews[0];
    }

    // The user's click, and what follows from it.
    void PressCancel(CProgressDlgView* pView)
    {
        QTest::mouseClick(OrvUiControl<QPushButton>(pView, IDCANCEL), Qt::LeftButton);
        // The cancel goes through the main window's handler asynchronously, so the test waits for
        // the session to reach Idle and for the view to go.
        EXPECT_TRUE(OrvUiWaitUntil([&] { return m_pSession->State() == UploadSessState::Idle; }));
        EXPECT_TRUE(OrvUiWaitUntil(NoProgressView));
        // Exactly one cancel message, even though the session also closes the dialog.
        EXPECT_EQ(m_main.Recorder().Count(WM_IOB_CANCEL_SESSION), 1u);
        EXPECT_TRUE(LogHas("CProgressDlg::OnCancelSession - User requested cancel"));
    }

    std::unique_ptr<CProgressDlgs> m_pProgressDlgs;
    std::unique_ptr<CObxUpldSess> m_pSession;
};

TEST_F(CancelDuringPage, EndsThePlugInsDocumentWithTheCancelStatus)
{
    CProgressDlgView* const pView = ReceiveIntoTheSecondPage();
    ASSERT_NE(pView, nullptr);
    OrvUiTestPng(pView, "progress-receiving");
    PressCancel(pView);
    // AddPage appears once, so only the first page reached the plug-in; the document and the
    // session both end with the status the handler passed to EndSession.
    EXPECT_EQ(Calls(), (Lines{"Init", "BeginSession", "BeginDocument", "AddPage", "EndDocument 8004EFFE",
                              "EndSession 8004EFFE", "Uninit"}));
}

TEST_F(CancelDuringPage, LeavesNoPartOfTheDocumentSaved)
{
    // Configures the save plug-in through the registry so that its output goes to a folder under
    // the test root.
    constexpr const char* SAVE_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave";
    const std::string strDestination = Root() + "Saved";
    SetSetting(IOB_VALUE_SEL_ACTION_PLUGIN, "OrvKSave.vpi");
    SetRegDword(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, "NumRecvDocs", 41);
    SetRegSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "SelFilterPlugin", "OrvK2MTF.vpi");
    SetRegSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "SelNameTmpl", "NameTmpl1");
    SetRegSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave\\NameTmpl", "NameTmpl1", "OV Capture ###");
    SetRegSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "MRUSavePath1", strDestination);
    SetRegDword(HKEY_LOCAL_MACHINE, SAVE_KEY, "AutoLaunchExplorer", 0);
    SetRegDword(HKEY_LOCAL_MACHINE, SAVE_KEY, "CreateMultipage", 1);

    // The error_code overload leaves the set empty when the folder does not exist, instead of
    // throwing.
    const auto fnListing = [&strDestination] {
        std::set<std::string> astrNames;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(strDestination, error))
            astrNames.insert(entry.path().filename().string());
        return astrNames;
    };
    CProgressDlgView* const pView = ReceiveIntoTheSecondPage();
    ASSERT_NE(pView, nullptr);
    // The first page is already written while the second is arriving.
    EXPECT_EQ(fnListing().size(), 1u) << "the first page is written";
    PressCancel(pView);
    // After the cancel not even the first page's file may remain.
    EXPECT_EQ(fnListing(), std::set<std::string>{});
}
