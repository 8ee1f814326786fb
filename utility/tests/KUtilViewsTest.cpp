// The utility's views offscreen: the wiring of the communication page and the Advanced dialog, and
// a picture of every page and dialog in English, German and French (ORV_TEST_PNG_DIR keeps them).
#include "utility/AdvSerialDlg.h"
#include "utility/AdvSerialDlgView.h"
#include "utility/CommTab.h"
#include "utility/KPCUtilDlgView.h"

#include <orv/platform/File.h>
#include <orv/platform/Folders.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/StringTable.h>
#include <orv/ui/DialogText.h>

#include "KUtilTestSupport.h"
#include "LoggedTest.h"
#include "common/KUtilMessages.h"
#include "iocheck/OrvIoPort.h"
#include "utility/KPCUtilDlg.h"
#include "utility/KUtilDialogs.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilSettings.h"
#include "utility/LinksTab.h"
#include "utility/TipsTab.h"
#include "utility/WizardTabs.h"

#include <QComboBox>
#include <QMessageBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

// The page's view inside its sheet's view.
CCommTab& Comm(CKPCUtilDlg& dlg)
{
    return *dlg.FindPage<CCommTab>();
}

QWidget* CommView(CKPCUtilDlgView& view)
{
    return view.PageView(0);
}

// Links as an installer writes them.
void WriteLinks()
{
    const struct { const char* pszKey; const char* pszTitle; const char* pszParms; DWORD dwImage; } aLinks[] = {
        {"1 Support\\1 Web", "Support on the web", "https://support.example/vellora", 2},
        {"1 Support\\2 Updates", "Firmware and software updates", "https://support.example/vellora/updates", 2},
        {"2 Documents\\1 Notes", "Release notes", "", 3},
    };
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, std::string(KUTIL_KEY_CONTACTING_OV) + "\\1 Support", "Title", "OV on the Web");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, std::string(KUTIL_KEY_CONTACTING_OV) + "\\2 Documents", "Title", "Documents");
    for (const auto& link : aLinks) {
        const std::string strKey = std::string(KUTIL_KEY_CONTACTING_OV) + "\\" + link.pszKey;
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, strKey, "PathToExe", "[use default exe]");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, strKey, "FileName", link.dwImage == 3 ? "notes.txt" : "[HTM file]");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, strKey, "CmdLineParms", link.pszParms);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, strKey, "Title", link.pszTitle);
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, strKey, "ImageID", link.dwImage);
    }
}

} // namespace

class KUtilViews : public CKUtilTest {};

TEST_F(KUtilViews, CommunicationPageHandsTheUsersChoiceToThePage)
{
    AddPort("ttyUSB3");
    AddPort("ttyUSB5");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortName", "IR");
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "ComPortMaxBaudRate", 57600);
    StartTestBroker();
    CKUtilDialogs dialogs;
    CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
    CKPCUtilDlgView view(dlg);
    view.show();
    QWidget* pPage = CommView(view);
    auto* pPorts = OrvUiControl<QComboBox>(pPage, IDC_COMM_PORTS);
    ASSERT_TRUE(OrvUiWaitUntil([&] { return OrvUiControl(pPage, IDC_COMM_SERIAL)->isEnabled(); }));
    EXPECT_TRUE(OrvUiControl<QRadioButton>(pPage, IDC_COMM_INFRARED)->isChecked());
    EXPECT_FALSE(pPorts->isEnabled());
    EXPECT_EQ(OrvUiControl<QLabel>(pPage, IDC_COMM_STATE_LINE)->text().toStdString(), "IR ready\nWaiting for connection");

    OrvUiControl<QRadioButton>(pPage, IDC_COMM_SERIAL)->click();
    EXPECT_FALSE(OrvUiControl<QRadioButton>(pPage, IDC_COMM_INFRARED)->isChecked());
    EXPECT_TRUE(pPorts->isEnabled());
    EXPECT_EQ(pPorts->count(), 2);
    pPorts->activated(1);
    EXPECT_EQ(Comm(dlg).PortName(), "ttyUSB5");

    // The Advanced dialog opens at 115K for a rate it does not offer; OK takes the slider's rate,
    // Cancel leaves the page's.
    struct Case { int iPosition; int iButton; DWORD dwRate; int iOpensAt; };
    const Case aCases[] = {{1, IDCANCEL, 57600, 0}, {1, IDOK, 38400, 0}, {2, IDOK, 9600, 1}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.dwRate);
        int iOpenedAt = -1;
        OrvUiWhenModal([&](QWidget* pModal) {
            auto* pSlider = OrvUiControl<QSlider>(pModal, IDC_ADV_RATE);
            iOpenedAt = pSlider->value();
            pSlider->setValue(c.iPosition);
            OrvUiControl<QPushButton>(pModal, c.iButton)->click();
        });
        OrvUiControl<QPushButton>(pPage, IDC_COMM_ADVANCED)->click();
        EXPECT_EQ(iOpenedAt, c.iOpensAt);
        EXPECT_EQ(Comm(dlg).Rate(), c.dwRate);
    }
}

// The setup wizard's port page: infrared whose service does not answer cannot be chosen, and the
// page says why beside it.
TEST_F(KUtilViews, InfraredThatCannotBeUsedSaysWhy)
{
    AddPort("ttyUSB3");
    for (const bool bAnswers : {true, false}) {
        SCOPED_TRACE(bAnswers ? "the service answers" : "no service");
        SetInfrared(bAnswers);
        CKUtilDialogs dialogs;
        CKPCUtilDlg dlg(EKUtilMode::eUserSetup, dialogs);
        CKPCUtilDlgView view(dlg);
        view.show();
        OrvUiControl<QPushButton>(&view, ID_WIZNEXT)->click();
        QWidget* pPage = view.PageView(1);
        auto* pInfrared = OrvUiControl<QRadioButton>(pPage, IDC_COMM_INFRARED);
        auto* pReason = OrvUiControl<QLabel>(pPage, IDC_COMM_INFRARED_REASON);
        EXPECT_EQ(pInfrared->isEnabled(), bAnswers);
        EXPECT_EQ(pReason->isVisible(), !bAnswers);
        if (!bAnswers) {
            EXPECT_EQ(pReason->text().toStdString(), "Not available: the infrared service is not running");
        }
        pInfrared->click();
        EXPECT_EQ(pInfrared->isChecked(), bAnswers);
    }
}

// The reset wizard's first page: its two choices show the page's, and a click hands the user's to it.
TEST_F(KUtilViews, TheResetWizardsChoiceForACancelGoesToThePage)
{
    CKUtilDialogs dialogs;
    CKPCUtilDlg dlg(EKUtilMode::eReset, dialogs);
    CKPCUtilDlgView view(dlg);
    view.show();
    CResetIntroTab& intro = *dlg.FindPage<CResetIntroTab>();
    auto* pAskAgain = OrvUiControl<QRadioButton>(view.PageView(0), IDC_RESET_ASK_AGAIN);
    auto* pNoAutostart = OrvUiControl<QRadioButton>(view.PageView(0), IDC_RESET_NO_AUTOSTART);
    EXPECT_TRUE(pNoAutostart->isChecked());
    pAskAgain->click();
    EXPECT_EQ(intro.AtNextLogin(), EAtNextLogin::eAskAgain);
    pNoAutostart->click();
    EXPECT_EQ(intro.AtNextLogin(), EAtNextLogin::eDoNotStart);
}

// F1 on a control asks for its topic in the help file, the page's first, then the sheet's (here the
// file fails to open, as none is installed, which the launcher tells in its box).
TEST_F(KUtilViews, HelpOpensTheHelpFileForTheControl)
{
    const std::string strHelp = Root() + "missing.html";
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, KUTIL_KEY, "PathToHelp", strHelp);
    AddPort("ttyUSB3");
    CKUtilDialogs dialogs;
    CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
    CKPCUtilDlgView view(dlg);
    view.show();
    const auto fnAnswerLauncher = [] {
        OrvUiWhenModal([](QWidget* pBox) { QTest::keyClick(pBox, Qt::Key_Return); });
    };
    struct Case { const char* pszName; int iControlId; DWORD dwTopic; };
    const Case aCases[] = {
        {"a control of the page", IDC_COMM_DESCRIPTION, 4098},
        {"a button of the sheet", IDOK, 1},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        fnAnswerLauncher();
        OrvUiControl(&view, c.iControlId)->setFocus();
        QTest::keyClick(&view, Qt::Key_F1);
        EXPECT_TRUE(LoggedTestHas(Root(), "HelpGuide--HelpGuideContextHelp - Topic " + std::to_string(c.dwTopic) + " In " +
                                              strHelp));
    }
    CAdvSerialDlg advanced(38400, strHelp);
    CAdvSerialDlgView advancedView(advanced, 0);
    advancedView.show();
    fnAnswerLauncher();
    OrvUiControl(&advancedView, IDC_ADV_RATE)->setFocus();
    QTest::keyClick(&advancedView, Qt::Key_F1);
    EXPECT_TRUE(LoggedTestHas(Root(), "HelpGuide--HelpGuideContextHelp - Topic 4104 In " + strHelp));
}

// The install step's links to the user guide, titled in the language the programs speak when it
// runs, as the Contacting OV page shows them.
TEST_F(KUtilViews, TheGuidesLinksInEachLanguage)
{
    struct Language { const char* pszName; const char* pszGroup; const char* pszFirstLink; };
    const Language aLanguages[] = {
        {"en", "OV Vellora User Guide", "Contents"},
        {"de", "OV Vellora Benutzerhandbuch", "Inhalt"},
        {"fr", "Guide de l'utilisateur OV Vellora", "Sommaire"},
    };
    for (const Language& language : aLanguages) {
        SCOPED_TRACE(language.pszName);
        const COrvUiTestLanguage texts("OrvKUtil", language.pszName);
        ASSERT_EQ(RunToEnd(BinFolder() + "orv-config", {"guide", KUTIL_GUIDE_DIR "/UserGuide.html"}), 0);
        CKUtilDialogs dialogs;
        CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
        CKPCUtilDlgView view(dlg);
        dlg.Sheet().SelectPage(3);
        auto& links = static_cast<CLinksTab&>(dlg.Page(3));
        ASSERT_EQ(links.Items().size(), 5u);
        EXPECT_EQ(links.Items()[0].strTitle, language.pszGroup);
        EXPECT_EQ(links.Items()[1].strTitle, language.pszFirstLink);
        links.OnSelChanged(1);
        OrvUiTestPng(&view, std::string("utility-links-guide-") + language.pszName);
    }
}

// The tree of a tree page follows the page, and the user's selection, expanding and button go to
// the page.
TEST_F(KUtilViews, TreePageHandsTheUsersInputToThePage)
{
    OrvWriteFile(Root() + "UserGuide.cnt", "1 Book\n2 Topic=topic\n");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, KUTIL_KEY_HOW_DO_I, "PathToUserGuide", Root() + "UserGuide.html");
    CKUtilDialogs dialogs;
    CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
    CKPCUtilDlgView view(dlg);
    view.show();
    dlg.Sheet().SelectPage(2);
    const auto& tips = static_cast<const CTipsTab&>(dlg.Page(2));
    auto* pTree = OrvUiControl<QTreeWidget>(view.PageView(2), IDC_TIPS_TREE);
    auto* pButton = OrvUiControl<QPushButton>(view.PageView(2), IDC_TIPS_OPEN);
    ASSERT_EQ(pTree->topLevelItemCount(), 1);
    QTreeWidgetItem* pBook = pTree->topLevelItem(0);
    EXPECT_EQ(pButton->text(), "Open");

    pTree->setCurrentItem(pBook);
    EXPECT_EQ(tips.Selected(), 0);
    EXPECT_EQ(pButton->text(), "Open Item");
    pButton->click();
    EXPECT_TRUE(pBook->isExpanded());
    EXPECT_EQ(pButton->text(), "Close Item");
    pTree->collapseItem(pBook);
    EXPECT_FALSE(tips.Items()[0].bExpanded);
    EXPECT_EQ(pButton->text(), "Open Item");
    pTree->setCurrentItem(pBook->child(0));
    EXPECT_EQ(tips.Selected(), 1);
}

TEST(AdvSerialDlg, RatesAndPositions)
{
    struct Case { DWORD dwRate; int iPosition; DWORD dwRateAtPosition; };
    const Case aCases[] = {
        {115200, 0, 115200}, {38400, 1, 38400}, {9600, 2, 9600}, {57600, 0, 115200}, {0, 0, 115200},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.dwRate);
        const CAdvSerialDlg dlg(c.dwRate, "");
        EXPECT_EQ(dlg.Position(), c.iPosition);
        EXPECT_EQ(dlg.Rate(), c.dwRateAtPosition);
    }
}

// On a plain window manager without xdg-open, a help page and the links say which package opens
// them, in the utility's language, with a picture of each box. Before, the help said "File not
// found:" and the path of a page that is there, a web link "File not found:xdg-open", and a link
// to a page nothing at all.
TEST_F(KUtilViews, WithoutTheDesktopsOpenerHelpAndLinksSayWhatToInstall)
{
    // PATH without xdg-open while the test runs.
    struct CPathWithoutOpener {
        const std::string strBefore = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        explicit CPathWithoutOpener(const std::string& strFolder)
        {
            std::filesystem::create_directory(strFolder);
            setenv("PATH", strFolder.c_str(), 1);
        }
        ~CPathWithoutOpener() { setenv("PATH", strBefore.c_str(), 1); }
    };
    const CPathWithoutOpener path(Root() + "bin");
    const std::string strGuide = KUTIL_GUIDE_DIR "/UserGuide.html";
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, KUTIL_KEY_HOW_DO_I, "PathToUserGuide", strGuide);
    WriteLinks();
    const std::string strGuideLink = std::string(KUTIL_KEY_CONTACTING_OV) + "\\3 Guide\\1 Guide";
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, std::string(KUTIL_KEY_CONTACTING_OV) + "\\3 Guide", "Title", "User guide");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strGuideLink, "PathToExe", "[use default exe]");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strGuideLink, "FileName", strGuide);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strGuideLink, "CmdLineParms", "");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strGuideLink, "Title", "The user guide");
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, strGuideLink, "ImageID", 3);

    struct Language { const char* pszName; const char* pszStart; const char* pszFileNotFound; };
    const Language aLanguages[] = {
        {"en", "No program was found that opens\r\n", "File not found"},
        {"de", "Es wurde kein Programm zum Öffnen gefunden:\r\n", "Datei nicht gefunden"},
        {"fr", "Aucun programme n'a été trouvé pour ouvrir\r\n", "Fichier introuvable"},
    };
    for (const Language& language : aLanguages) {
        SCOPED_TRACE(language.pszName);
        const COrvUiTestLanguage texts("OrvKUtil", language.pszName);
        CKUtilDialogs dialogs;
        CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
        CKPCUtilDlgView view(dlg);
        view.show();
        // Opens with fnOpen and answers the box's text, its picture kept under strPicture.
        const auto fnBox = [&](const std::string& strPicture, const std::function<void()>& fnOpen) {
            QString strText;
            OrvUiWhenModal([&](QWidget* pBox) {
                strText = static_cast<QMessageBox*>(pBox)->text();
                OrvUiTestPng(pBox, strPicture + "-" + language.pszName);
                QTest::keyClick(pBox, Qt::Key_Return);
            });
            fnOpen();
            return strText.toStdString();
        };
        dlg.Sheet().SelectPage(2);
        auto& tips = static_cast<CTipsTab&>(dlg.Page(2));
        tips.OnSelChanged(0);
        tips.OnOpenButton();   // the first book
        tips.OnSelChanged(1);
        const std::string strTopicPage = tips.TopicPage(tips.Info(1).strTopic);
        dlg.Sheet().SelectPage(3);
        auto& links = static_cast<CLinksTab&>(dlg.Page(3));
        const auto fnLink = [&](const std::string& strTitle) {
            const std::vector<KUtilTreeItem>& aItems = links.Items();
            for (size_t i = 0; i < aItems.size(); ++i) {
                if (aItems[i].strTitle == strTitle)
                    return static_cast<int>(i);
            }
            ADD_FAILURE() << strTitle;
            return 0;
        };
        struct Open { const char* pszPicture; std::function<void()> fnOpen; std::string strTarget; };
        const Open aOpens[] = {
            {"utility-no-opener-help", [&] { tips.OnOpenButton(); }, strTopicPage},
            {"utility-no-opener-web-link", [&] { links.OnDoubleClick(fnLink("Support on the web")); },
             "https://support.example/vellora"},
            {"utility-no-opener-guide-link", [&] { links.OnDoubleClick(fnLink("The user guide")); }, strGuide},
        };
        for (const Open& open : aOpens) {
            SCOPED_TRACE(open.pszPicture);
            const std::string strText = fnBox(open.pszPicture, open.fnOpen);
            EXPECT_EQ(strText.rfind(language.pszStart + open.strTarget + "\r\n\r\n", 0), 0u) << strText;
            EXPECT_NE(strText.find("xdg-utils"), std::string::npos) << strText;
            EXPECT_EQ(strText.find(language.pszFileNotFound), std::string::npos) << strText;
        }
    }
}

// Every page and dialog as the user sees it: the property sheet with the broker listening on a
// serial port, with another program holding it, without a broker, during a transfer on infrared; each page of the setup and reset
// wizards; the help topics and links pages; the Advanced dialog; the system menu; the About box
// and the port error dialog. Infrared answers only in the transfer and the reset wizard: the other
// pictures show a user's machine, where it cannot be chosen.
TEST_F(KUtilViews, PicturesInEachLanguage)
{
    AddPort("ttyUSB3");
    AddPort("ttyUSB5");
    AddPicturedPlugIns();   // the sheet as large as with its receiving page's panels
    for (const std::string strName : {"en", "de", "fr"}) {
        const COrvUiTestLanguage texts("OrvKUtil", strName);
        const std::string strLanguage = "-" + strName;
        const auto fnSheet = [&](EKUtilMode eMode, const char* pszPort, LPARAM lState, const std::string& strName) {
            SetInfrared(lState == 11);
            OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortName", pszPort);
            CKUtilDialogs dialogs;
            CKPCUtilDlg dlg(eMode, dialogs);
            CKPCUtilDlgView view(dlg);
            if (lState != 0)
                dlg.OnNotifyConfigUpdate(PORT_STATUS, lState);
            OrvUiTestPng(&view, "utility-" + strName + strLanguage);
        };
        {
            SCOPED_TRACE("with a broker");
            CInProcessWindows windows;   // its window, so that the page enables its controls
            fnSheet(EKUtilMode::eNormal, "ttyUSB3", 10, "communication");
            fnSheet(EKUtilMode::eNormal, "ttyUSB3", 8, "communication-conflict");
            fnSheet(EKUtilMode::eNormal, "IR", 11, "communication-transfer");
        }
        fnSheet(EKUtilMode::eNormal, "ttyUSB3", 0, "communication-no-broker");
        for (const EKUtilMode eMode : {EKUtilMode::eUserSetup, EKUtilMode::eReset}) {
            const std::string strWizard = eMode == EKUtilMode::eReset ? "reset-wizard" : "setup-wizard";
            SetInfrared(eMode == EKUtilMode::eReset);
            CKUtilDialogs dialogs;
            CKPCUtilDlg dlg(eMode, dialogs);
            CKPCUtilDlgView view(dlg);
            OrvUiTestPng(&view, "utility-" + strWizard + strLanguage);
            OrvUiControl<QPushButton>(&view, ID_WIZNEXT)->click();
            OrvUiControl<QRadioButton>(view.PageView(1), IDC_COMM_SERIAL)->click();
            OrvUiTestPng(&view, "utility-" + strWizard + "-port" + strLanguage);
            OrvUiControl<QPushButton>(&view, ID_WIZNEXT)->click();
            OrvUiTestPng(&view, "utility-" + strWizard + "-receiving" + strLanguage);
            OrvUiControl<QPushButton>(&view, ID_WIZNEXT)->click();
            OrvUiTestPng(&view, "utility-" + strWizard + "-confirm" + strLanguage);
        }
        {
            // The guide that is installed, its first book open; two groups of links.
            OrvTestWriteSz(HKEY_LOCAL_MACHINE, KUTIL_KEY_HOW_DO_I, "PathToUserGuide", KUTIL_GUIDE_DIR "/UserGuide.html");
            WriteLinks();
            CKUtilDialogs dialogs;
            CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
            CKPCUtilDlgView view(dlg);
            dlg.Sheet().SelectPage(2);
            auto& tips = static_cast<CTipsTab&>(dlg.Page(2));
            tips.OnSelChanged(0);
            tips.OnOpenButton();
            tips.OnSelChanged(2);
            OrvUiTestPng(&view, "utility-help-topics" + strLanguage);
            dlg.Sheet().SelectPage(3);
            static_cast<CLinksTab&>(dlg.Page(3)).OnSelChanged(1);
            OrvUiTestPng(&view, "utility-links" + strLanguage);
        }

        CAdvSerialDlg advanced(38400, "");
        CAdvSerialDlgView advancedView(advanced, 0);
        OrvUiTestPng(&advancedView, "utility-advanced-serial" + strLanguage);

        CKUtilDialogs dialogs;
        CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
        CKPCUtilDlgView view(dlg);
        dlg.OnNotifyConfigUpdate(TRAY_STATUS, TRAY_SHOW);
        emit view.SystemMenu()->aboutToShow();
        OrvUiTestPng(view.SystemMenu(), "utility-menu" + strLanguage);
        OrvIoPort heldPort{};   // held by another program, without a still-image entry
        heldPort.dwType = OrvIoPortTypeSerial;
        heldPort.HwStatus = OrvIoHwSerOpenByOther;
        heldPort.StiStatus = OrvIoStiNoStiPort;
        std::snprintf(heldPort.szHwName, sizeof heldPort.szHwName, "ttyUSB3");
        for (const char* pszDialog : {"about", "port-error"}) {
            OrvUiWhenModal([&](QWidget* pModal) {
                OrvUiTestPng(pModal, std::string("utility-") + pszDialog + strLanguage);
                if (auto* pVersion = OrvUiControl<QLabel>(pModal, IDC_ABOUT_VERSION)) {
                    EXPECT_EQ(pVersion->text().toStdString(), ORV_PRODUCT_VERSION);
                }
                pModal->close();
            });
            if (std::string(pszDialog) == "about")
                dialogs.ShowAbout(0, "");
            else
                dialogs.ShowCommCfgErr(0, &heldPort);
        }
    }
}
