// The updater's windows offscreen: the wizard's steps and its outcomes in each language, a whole
// update through the wizard against the simulated appliance with the broker's stand-in around it,
// and the progress dialog as the user sees it. The pictures named "updater-..." are the README's.
#include "updater/ProgDlgView.h"
#include "updater/PropPageView.h"

#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/testing/UiTest.h>

#include "LoggedTest.h"
#include "UpdaterTestSupport.h"
#include "common/HelpFormat.h"
#include "common/Helper.h"
#include "updater/ProgDlg.h"
#include "updater/PropPage.h"
#include "updater/UpdaterApp.h"
#include "updater/UpdaterResource.h"
#include "updater/UpdaterText.h"
#include "updater/WorkerThrd.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <thread>

using namespace appliance;

namespace {

constexpr const char* TITLE = "OV Vellora Appliance Updater";

QString Text(const QWidget* pParent, int iId)
{
    return OrvUiControl<QLabel>(pParent, iId)->text();
}

QPushButton* Button(const QWidget* pParent, int iId)
{
    return OrvUiControl<QPushButton>(pParent, iId);
}

// The progress dialog on screen, once it shows what fnShown looks for.
CProgDlgView* AwaitProgress(const std::function<bool(const CProgDlgView&)>& fnShown)
{
    // dynamic_cast answers null while another modal widget, such as a message box, is active, so
    // the wait goes on; when it times out, the EXPECT fails and the last view seen, or null, is
    // answered.
    CProgDlgView* pView = nullptr;
    EXPECT_TRUE(OrvUiWaitUntil([&] {
        pView = dynamic_cast<CProgDlgView*>(QApplication::activeModalWidget());
        return pView != nullptr && fnShown(*pView);
    }));
    return pView;
}

int Bar(const CProgDlgView& view)
{
    return OrvUiControl<QProgressBar>(&view, IDC_PROGRESS_BAR)->value();
}

} // namespace

class UpdaterViews : public COrvUiTest {
protected:
    void SetUp() override
    {
        COrvUiTest::SetUp();
        // The base class is set up first, before the test log and the status boxes' resources and
        // title.
        LoggedTestSetUpLog();
        ASSERT_EQ(HelpStatusMessageBoxSetup(AfxGetResourceHandle(), IDS_TITLE), S_OK);
        m_strFile = Root() + "update.bin";
    }

    void TearDown() override
    {
        // Workers the progress dialog started are awaited while Qt events are pumped 10 ms at a
        // time, so a worker that is waiting on the event loop can end before the base class tears
        // down.
        CProgDlg::AwaitWorkers([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
        COrvUiTest::TearDown();
    }

    std::string m_strFile;
};

// Each step in each language, with a picture of it.
TEST_F(UpdaterViews, TheWizardsStepsAsTheUserSeesThem)
{
    // The two pseudo-terminals give the port list its two entries; index 1, picked below, is
    // ttyUSB0 as the check at the end expects.
    const COrvPty pty0("ttyS0"), pty1("ttyUSB0");
    WriteFirmwareFile(m_strFile, 10);
    struct Language { const char* pszName; const char* pszNext; };
    const Language aLanguages[] = {{"en", "&Next >"}, {"de", "&Weiter >"}, {"fr", "&Suivant >"}};
    for (const Language& language : aLanguages) {
        SCOPED_TRACE(language.pszName);
        // The title and the Next label are read after the texts are switched, so each iteration
        // checks that language's strings.
        const COrvUiTestLanguage texts("OrvKUpdt", language.pszName);
        const std::string strTitle = UpdaterString(IDS_TITLE);
        // An empty port makes the wizard form; the tests that pass a port get the direct form,
        // where the update runs as the page is made.
        CKUpdateDlg dlg(strTitle, m_strFile, "", &CProgDlgView::Run);
        const auto pView = KUpdateDlgView(dlg);
        pView->show();
        EXPECT_EQ(pView->windowTitle().toStdString(), strTitle);
        auto* pBack = Button(pView.get(), ID_WIZBACK);
        auto* pNext = Button(pView.get(), ID_WIZNEXT);
        auto* pPorts = OrvUiControl<QComboBox>(pView.get(), IDC_PORT_COMBO);
        ASSERT_NE(pPorts, nullptr);
        EXPECT_EQ(pPorts->count(), 2);
        EXPECT_EQ(pNext->text(), language.pszNext);

        struct Step { const char* pszPicture; UINT uText; bool bBack, bPorts; };
        const Step aSteps[] = {
            {"updater-welcome-", IDS_STEP_WELCOME, false, false},
            {"updater-send-pages-", IDS_STEP_SEND_PAGES, true, false},
            {"updater-port-", IDS_STEP_CHOOSE_PORT, true, true},
            {"updater-download-mode-", IDS_STEP_DOWNLOAD_MODE, true, false},
            {"updater-ready-", IDS_STEP_READY, true, false},
        };
        for (size_t i = 0; i < std::size(aSteps); ++i) {
            const Step& s = aSteps[i];
            SCOPED_TRACE(s.pszPicture);
            // Each step after the first is one Next click away, so five steps take four clicks and
            // stop at the ready step without starting the update.
            if (i > 0)
                QTest::mouseClick(pNext, Qt::LeftButton);
            EXPECT_EQ(Text(pView.get(), IDC_STEP_TEXT), OrvUiLoadString(AfxGetResourceHandle(), s.uText));
            EXPECT_EQ(pBack->isEnabled(), s.bBack);
            EXPECT_TRUE(pNext->isEnabled());
            EXPECT_EQ(pPorts->isVisible(), s.bPorts);
            EXPECT_EQ(OrvUiControl<QLabel>(pView.get(), IDC_PORT_LABEL)->isVisible(), s.bPorts);
            EXPECT_FALSE(OrvUiControl<QLabel>(pView.get(), IDC_OUTCOME_TEXT)->isVisible());
            if (s.bPorts) {
                // Emitting activated(1) acts as the user's pick without opening the list, so
                // SelectedPort must then answer 1.
                pPorts->activated(1);   // the user picks the second port
                EXPECT_EQ(dlg.Page().SelectedPort(), 1);
            }
            OrvUiTestPng(pView.get(), s.pszPicture + std::string(language.pszName));
        }
        // Two Back clicks from the ready step pass the download-mode step and return to the port
        // step, where the pick must still show.
        QTest::mouseClick(pBack, Qt::LeftButton);
        QTest::mouseClick(pBack, Qt::LeftButton);
        EXPECT_TRUE(pPorts->isVisible()) << "back at the port";
        EXPECT_EQ(pPorts->currentText(), "ttyUSB0");
    }
}

// The outcome of an update that went well, was cancelled or failed (the progress dialog's final
// status given), in each language: its text and icon, and Done alone to leave.
TEST_F(UpdaterViews, OutcomesInEachLanguage)
{
    WriteFirmwareFile(m_strFile, 10);
    struct Outcome { const char* pszPicture; DWORD dwStatus; };
    const Outcome aOutcomes[] = {
        {"updater-done-", UpdateStatusComplete},
        {"updater-cancelled-", UpdateStatusCancelled},
        {"updater-failed-", 0xF5},   // the appliance's CRC error
    };
    for (const char* pszLanguage : {"en", "de", "fr"}) {
        const COrvUiTestLanguage texts("OrvKUpdt", pszLanguage);
        for (const Outcome& outcome : aOutcomes) {
            SCOPED_TRACE(outcome.pszPicture + std::string(pszLanguage));
            // The direct form: the update runs as the page is made.
            CKUpdateDlg dlg(UpdaterString(IDS_TITLE), m_strFile, "ttyS0", [&](CProgDlg&) { return outcome.dwStatus; });
            const auto pView = KUpdateDlgView(dlg);
            pView->show();
            const CPropPage::Outcome shown = CPropPage::OutcomeOf(outcome.dwStatus);
            // The label holds line feeds only, so the expected text has each CRLF turned into LF.
            EXPECT_EQ(Text(pView.get(), IDC_OUTCOME_TEXT).toStdString(),
                      QString::fromStdString(shown.strText).replace("\r\n", "\n").toStdString());
            EXPECT_FALSE(OrvUiControl<QLabel>(pView.get(), IDC_OUTCOME_ICON)->pixmap().isNull());
            EXPECT_EQ(Button(pView.get(), ID_WIZFINISH)->text().toStdString(), UpdaterString(IDS_DONE));
            EXPECT_FALSE(Button(pView.get(), IDCANCEL)->isVisible()) << "no Close that does what Done does";
            OrvUiTestPng(pView.get(), outcome.pszPicture + std::string(pszLanguage));
        }
    }
}

// Started without a file (a double-click), the updater's box says how to start it, in each language,
// with commands that name the program by its path (here where the install puts it by default).
TEST_F(UpdaterViews, TheBoxOfAStartWithoutAFileInEachLanguage)
{
    // The path is only text for the box; nothing is started from it.
    const QString strProgram = "/home/ann/.local/lib/orvane/OrvKUpdt";
    struct Language { const char* pszName; const char* pszStart; const char* pszWizard; const char* pszDirect; };
    const Language aLanguages[] = {
        {"en", "To update the operating system", " FILE\r\n", " /pt FILE PORT"},
        {"de", "Um das Betriebssystem", " DATEI\r\n", " /pt DATEI ANSCHLUSS"},
        {"fr", "Pour mettre à jour le système", " FICHIER\r\n", " /pt FICHIER PORT"},
    };
    for (const Language& language : aLanguages) {
        SCOPED_TRACE(language.pszName);
        const COrvUiTestLanguage texts("OrvKUpdt", language.pszName);
        QString strTitle;
        QString strText;
        // The handler is registered before UpdaterShowUsage, which blocks in its box until Return
        // closes it; what it captures is checked after the call.
        OrvUiWhenModal([&](QWidget* pBox) {
            strTitle = pBox->windowTitle();
            strText = static_cast<QMessageBox*>(pBox)->text();
            OrvUiTestPng(pBox, std::string("updater-usage-") + language.pszName);
            QTest::keyClick(pBox, Qt::Key_Return);
        });
        UpdaterShowUsage(strProgram.toStdString());
        EXPECT_EQ(strTitle.toStdString(), UpdaterString(IDS_TITLE));
        EXPECT_TRUE(strText.startsWith(QString::fromUtf8(language.pszStart))) << strText.toStdString();
        // The wizard's command is followed by a line break, and the direct command ends the text.
        EXPECT_TRUE(strText.contains("\n" + strProgram + QString::fromUtf8(language.pszWizard))) << strText.toStdString();
        EXPECT_TRUE(strText.endsWith("\n" + strProgram + QString::fromUtf8(language.pszDirect))) << strText.toStdString();
    }
}

// What is wrong with a file that cannot be sent, as the updater's start-up tells it, in each
// language.
TEST_F(UpdaterViews, TheBoxesOfAFileThatCannotBeSentInEachLanguage)
{
    struct Box { const char* pszPicture; CStartFailure failure; };
    const Box aBoxes[] = {
        {"updater-file-too-short-", {IDS_FILE_HEADER_CUT, 27}},
        {"updater-file-no-image-", {IDS_FILE_NO_IMAGE}},
        {"updater-file-too-large-", {IDS_FILE_TOO_LARGE}},
        {"updater-file-not-a-file-", {IDS_FILE_NOT_A_FILE}},
        {"updater-file-not-allowed-", {IDS_FILE_ACCESS_DENIED}},
        {"updater-file-unreadable-", {IDS_FILE_UNREADABLE}},
    };
    for (const char* pszLanguage : {"en", "de", "fr"}) {
        const COrvUiTestLanguage texts("OrvKUpdt", pszLanguage);
        // Set up inside the language loop, once that language's texts are switched.
        ASSERT_EQ(HelpErrorMessageBoxSetup(AfxGetResourceHandle(), IDS_TITLE), S_OK);
        for (const Box& box : aBoxes) {
            SCOPED_TRACE(box.pszPicture + std::string(pszLanguage));
            QString strTitle;
            QString strText;
            OrvUiWhenModal([&](QWidget* pBox) {
                strTitle = pBox->windowTitle();
                strText = static_cast<QMessageBox*>(pBox)->text();
                OrvUiTestPng(pBox, box.pszPicture + std::string(pszLanguage));
                QTest::keyClick(pBox, Qt::Key_Return);
            });
            UpdaterShowStartFailure(box.failure);
            EXPECT_EQ(strTitle.toStdString(), UpdaterString(IDS_TITLE));
            const std::string strFormat = UpdaterString(box.failure.uStringId);
            EXPECT_EQ(strText.toStdString(),
                      box.failure.dwValue ? HelpFormat(strFormat, {*box.failure.dwValue}) : strFormat);
            EXPECT_EQ(strText.contains("27 "), box.failure.dwValue.has_value()) << strText.toStdString();
        }
    }
}

// The update through the wizard: a 300 KiB image, the broker closed while it goes out and started
// again after it.
TEST_F(UpdaterViews, AnUpdateThroughTheWizardWithTheBrokerAround)
{
    CStandInBroker broker(Root());
    // A broker runs before the update, so the updater has to close it; its pid is compared with
    // the one running afterwards.
    const DWORD dwBroker = broker.Start();
    const Bytes abyFile = WriteFirmwareFile(m_strFile, 300 * 1024, {2, 10, 7});
    FirmwareOptions options;
    options.cbImage = 300 * 1024;
    // A long install keeps the progress bar at its install value long enough to be seen.
    options.msUpdate = 1000;   // the appliance takes its time to install
    CApplianceOnPty appliance("ttyS0", options);
    CKUpdateDlg dlg(TITLE, m_strFile, "", &CProgDlgView::Run);
    const auto pView = KUpdateDlgView(dlg);
    pView->show();
    auto* pNext = Button(pView.get(), ID_WIZNEXT);
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(pNext, Qt::LeftButton);

    DWORD dwDuring = 1;
    // The handler must be registered before the click that opens the progress dialog, because that
    // click returns only once the update has ended.
    OrvUiWhenModal([&](QWidget*) {
        CProgDlgView* const pProgress =
            AwaitProgress([](const CProgDlgView& view) { return Bar(view) == 85; });   // installing
        ASSERT_NE(pProgress, nullptr);
        // Read while installing; the check after the update expects 0.
        dwDuring = CStandInBroker::RunningPid();
        EXPECT_EQ(pProgress->windowTitle(), "Installing the new operating system into appliance memory ...");
        EXPECT_EQ(Text(pProgress, IDC_PROGRESS_VERSION), "New version 2.10.7");
        EXPECT_FALSE(Button(pProgress, IDCANCEL) == nullptr);
        OrvUiTestPng(pProgress, "updater-installing");
    });
    QTest::mouseClick(pNext, Qt::LeftButton);   // returns once the update has ended

    EXPECT_EQ(dwDuring, 0u) << "no broker while the appliance was being updated";
    const FirmwareResult& result = appliance.Result();
    EXPECT_TRUE(result.bCompleted);
    // The appliance's copy is the file without its 44-byte header.
    EXPECT_EQ(result.abyImage, Bytes(abyFile.begin() + 44, abyFile.end())) << "the appliance's copy";
    const DWORD dwAfter = CStandInBroker::AwaitRunning();
    EXPECT_NE(dwAfter, 0u);
    EXPECT_NE(dwAfter, dwBroker);
    // One start from Start() above and one by the updater after the update, each with /BusServer.
    EXPECT_EQ(broker.Starts(), (std::vector<std::string>{"/BusServer", "/BusServer"}));

    // The results page.
    EXPECT_FALSE(OrvUiControl<QLabel>(pView.get(), IDC_STEP_TEXT)->isVisible());
    EXPECT_EQ(Text(pView.get(), IDC_OUTCOME_TEXT), "Update successful.\n\nClick Done to exit the updater.");
    EXPECT_FALSE(OrvUiControl<QLabel>(pView.get(), IDC_OUTCOME_ICON)->pixmap().isNull());
    auto* pFinish = Button(pView.get(), ID_WIZFINISH);
    EXPECT_TRUE(pFinish->isVisible());
    EXPECT_EQ(pFinish->text(), "Done");
    EXPECT_FALSE(Button(pView.get(), IDCANCEL)->isVisible()) << "no Close that does what Done does";
    EXPECT_FALSE(pNext->isVisible());
    // On the results page Back is disabled and only Done leads out.
    EXPECT_FALSE(Button(pView.get(), ID_WIZBACK)->isEnabled());
    QTest::mouseClick(pFinish, Qt::LeftButton);
    EXPECT_EQ(pView->result(), ID_WIZFINISH);
}

// The progress dialog while the image goes out, its Cancel, and an update the appliance refuses,
// as the user sees them.
TEST_F(UpdaterViews, CancelledAndFailedUpdates)
{
    struct Case {
        const char* pszName;
        bool bCancel;            // else the appliance reports a CRC error
        const char* pszOutcome;
    };
    const Case aCases[] = {
        {"cancelled while the image goes out", true,
         "The update process has been cancelled.  Please turn off the OV Vellora appliance."},
        {"a CRC error", false, "Update failed.\n\n(CRC Error)"},
    };
    for (size_t iCase = 0; iCase < std::size(aCases); ++iCase) {
        const Case& c = aCases[iCase];
        SCOPED_TRACE(c.pszName);
        // Each case gets its own port name, ttyS0 then ttyS1, so the second pseudo-terminal never
        // reuses the first's.
        const std::string strPort = "ttyS" + std::to_string(iCase);
        WriteFirmwareFile(m_strFile, 300 * 1024);
        std::unique_ptr<COrvPty> pPty;
        std::future<size_t> device;
        std::unique_ptr<CApplianceOnPty> pAppliance;
        if (c.bCancel) {
            // An appliance that takes the image slowly, a block every few milliseconds.
            pPty = std::make_unique<COrvPty>(strPort);
            // At 4 ms a block the 300 KiB take at least 1.2 s, time for the bar to reach 40 and
            // for Cancel. The reference to pPty holds: device is destroyed before pPty, and a
            // future from std::async blocks in its destructor until its task ends.
            device = std::async(std::launch::async, [&] {
                return PlayImageByHand(*pPty, {}, 4);
            });
            // Registered before the view is made, since the direct form runs the update while
            // KUpdateDlgView builds the page.
            OrvUiWhenModal([&](QWidget*) {
                CProgDlgView* const pProgress = AwaitProgress([](const CProgDlgView& view) { return Bar(view) >= 40; });
                ASSERT_NE(pProgress, nullptr);
                EXPECT_EQ(pProgress->windowTitle(), "Copying the new operating system to the appliance ...");
                EXPECT_EQ(Text(pProgress, IDC_PROGRESS_TEXT), "Updating the OV Vellora appliance operating system.");
                OrvUiTestPng(pProgress, "updater-progress");
                QTest::mouseClick(Button(pProgress, IDCANCEL), Qt::LeftButton);
                // After one click Cancel must be disabled, so a second can't be sent.
                EXPECT_FALSE(Button(pProgress, IDCANCEL)->isEnabled()) << "one cancel";
            });
        } else {
            FirmwareOptions options;
            // The appliance gives a different first answer, and the outcome expected for this case
            // is the CRC error.
            options.aAnswers[0] = 0x85;
            pAppliance = std::make_unique<CApplianceOnPty>(strPort, options);
        }
        CKUpdateDlg dlg(TITLE, m_strFile, strPort, &CProgDlgView::Run);
        const auto pView = KUpdateDlgView(dlg);   // the direct form: the update runs at once
        pView->show();
        EXPECT_EQ(Text(pView.get(), IDC_OUTCOME_TEXT), c.pszOutcome);
        EXPECT_EQ(Button(pView.get(), ID_WIZFINISH)->text(), "Done");
        if (device.valid()) {
            // The count is of the bytes the device took, so less than the whole image shows that
            // the cancel stopped the transfer.
            EXPECT_LT(device.get(), 300u * 1024) << "the image stopped";
        }
    }
}
