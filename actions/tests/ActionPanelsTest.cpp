// The settings panels of the save and store actions, made by the plug-ins inside a host's page as
// the configuration utility has them make them, and driven through their controls: what the save
// panel lists from the plug-ins' folder and the registry, how the user's changes move its lists,
// what applying writes, and pictures of both panels in English, German and French.
#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>
#include <orv/ui/testing/UiTest.h>

#include "ActionTestSupport.h"
#include "LoggedTest.h"
#include "actions/SaveResource.h"
#include "actions/StoreResource.h"
#include "ocr/OcrJobs.h"
#include "plugin/tests/VpiHostPage.h"
#include "plugin/tests/VpiRecords.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

using namespace fixtures;

namespace {

constexpr const char* SAVE_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave";
constexpr const char* NAME_TEMPLATES_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave\\NameTmpl";
constexpr const char* RECEIVED_DOCUMENTS_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\ReceivedDocuments";
constexpr const char* INTER_PROC_MESSAGES_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKUtil\\InterProcMessages";
constexpr const char* STORE_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKStor";
constexpr const char* ASSISTANT_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSTFA";

QStringList Items(const QComboBox* pCombo)
{
    QStringList astrItems;
    for (int i = 0; i < pCombo->count(); ++i)
        astrItems << pCombo->itemText(i);
    return astrItems;
}

// A choice in a list as the user makes it.
void Choose(QComboBox* pCombo, int iEntry)
{
    pCombo->setCurrentIndex(iEntry);
    emit pCombo->activated(iEntry);
}

// Every label and button the panel shows is as wide as its text: none is cut.
void ExpectTextsFit(QWidget* pPanel)
{
    for (QWidget* pControl : pPanel->findChildren<QWidget*>()) {
        const auto* pLabel = qobject_cast<QLabel*>(pControl);
        if (!pControl->isVisibleTo(pPanel) || (pLabel == nullptr && qobject_cast<QAbstractButton*>(pControl) == nullptr) ||
            (pLabel != nullptr && (pLabel->wordWrap() || !pLabel->pixmap().isNull())))
            continue;
        EXPECT_GE(pControl->width(), pControl->sizeHint().width()) << pControl->objectName().toStdString();
    }
}

class ActionPanels : public CActionTest {
protected:
    void SetUp() override
    {
        CActionTest::SetUp();
        OrvUiTestApplication();
        m_strPlugIns = Root() + "plugins";
        std::filesystem::create_directories(m_strPlugIns);
        for (const char* pszFile : {"OrvKSave.vpi", "OrvKStor.vpi", "OrvK2MTF.vpi", "OrvK2PDF.vpi", "OrvK2TIF.vpi"})
            AddPlugIn(pszFile);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, INTER_PROC_MESSAGES_KEY, "SettingsModifiedMsg", VPI_PANEL_MODIFIED_MSG);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, RECEIVED_DOCUMENTS_KEY, "PathToPlugins", m_strPlugIns);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "PathToHelp", " ");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "SelFilterPlugin", "orvk2pdf.VPI");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "SelNameTmpl", "NameTmpl2");
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, SAVE_KEY, "CreateMultipage", 1);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, NAME_TEMPLATES_KEY, "NameTmpl1", "OV Capture ###");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, NAME_TEMPLATES_KEY, "NameTmpl2", "[Date] ###");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, NAME_TEMPLATES_KEY, "NameTmpl3", "OVCap###");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "MRUSavePath1", "/srv/scans");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "MRUSavePath2", "");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "MRUSavePath3", "/home/ann/Documents");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "MRUSavePath4", "/tmp/in");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, STORE_KEY, "PathToHelp", " ");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, ASSISTANT_KEY, "PathToExe", "/nonexistent/OrvKSTFA");
    }
    void TearDown() override
    {
        ReleasePanels();
        CActionTest::TearDown();
    }

    // Uninitialises and frees the plug-ins that MakePanel loaded, as the utility's page does.
    void ReleasePanels()
    {
        for (size_t i = 0; i < m_nLoaded; ++i) {
            m_avpi[i].Uninit();
            m_avpi[i].FreeLibrary();
        }
        m_nLoaded = 0;
    }

    void AddPlugIn(const std::string& strFile, const std::string& strTarget = {})
    {
        std::filesystem::create_symlink(ActionProgramFolder() + (strTarget.empty() ? strFile : strTarget),
                                        m_strPlugIns + "/" + strFile);
    }

    // The plug-in of the folder initialised as the utility does it, with its panel inside the page;
    // the panel's lists are filled once its queued setup has run.
    QWidget* MakePanel(CHostPage& page, const char* pszPlugIn)
    {
        CVpiImport& vpi = m_avpi[m_nLoaded++];
        EXPECT_EQ(vpi.LoadLibrary((m_strPlugIns + "/" + pszPlugIn).c_str()), S_OK);
        VpiSdkInitInfo init = VpiInitRecord();
        init.in_pParentWnd = page.Hwnd();
        init.in_dwCreatePanel = 1;
        EXPECT_EQ(vpi.Init(&init), S_OK);
        QWidget* pPanel = OrvUiWidget(init.out_pPanel);
        EXPECT_NE(pPanel, nullptr);
        if (pPanel != nullptr)
            page.Place(pPanel);
        QCoreApplication::processEvents();
        return pPanel;
    }
    CVpiImport& SaveAction() { return m_avpi[0]; }

    std::string m_strPlugIns;

private:
    CVpiImport m_avpi[2];
    size_t m_nLoaded = 0;
};

} // namespace

// The formatters of the folder by description, the saved one chosen (in another letter case); the
// templates with its extension; the destinations that are set; the multi-page box as saved. The
// store action, initialised already in the process, is passed over, as is a file that does not load.
TEST_F(ActionPanels, SavePanelListsTheFormattersTemplatesAndDestinations)
{
    AddPlugIn("Broken.vpi", "VpiTestRefuse.vpi");
    CVpiImport store;
    ASSERT_EQ(store.LoadLibrary((m_strPlugIns + "/OrvKStor.vpi").c_str()), S_OK);
    VpiSdkInitInfo init = VpiInitRecord();
    ASSERT_EQ(store.Init(&init), S_OK);

    CHostPage page;
    QWidget* pPanel = MakePanel(page, "OrvKSave.vpi");
    ASSERT_NE(pPanel, nullptr);
    EXPECT_EQ(Items(OrvUiControl<QComboBox>(pPanel, IDC_SAVE_FILE_TYPES)),
              QStringList({"Multi-Page TIFF (*.TIF)", "Adobe Acrobat (*.PDF)", "Single-Page TIFF (*.TIF)"}));
    EXPECT_EQ(OrvUiControl<QComboBox>(pPanel, IDC_SAVE_FILE_TYPES)->currentIndex(), 1);
    EXPECT_EQ(Items(OrvUiControl<QComboBox>(pPanel, IDC_SAVE_NAMES)),
              QStringList({"OV Capture ###.PDF", "[Date] ###.PDF", "OVCap###.PDF"}));
    EXPECT_EQ(OrvUiControl<QComboBox>(pPanel, IDC_SAVE_NAMES)->currentIndex(), 1);
    EXPECT_EQ(Items(OrvUiControl<QComboBox>(pPanel, IDC_SAVE_PATHS)),
              QStringList({"/srv/scans", "/home/ann/Documents", "/tmp/in"}));
    EXPECT_EQ(OrvUiControl<QComboBox>(pPanel, IDC_SAVE_PATHS)->currentIndex(), 0);
    EXPECT_TRUE(OrvUiControl<QCheckBox>(pPanel, IDC_SAVE_MULTIPAGE)->isEnabled());
    EXPECT_TRUE(OrvUiControl<QCheckBox>(pPanel, IDC_SAVE_MULTIPAGE)->isChecked());
    EXPECT_EQ(page.nModified, 0) << "filling the lists changes nothing";
    EXPECT_EQ(store.Uninit(), S_OK) << "the store action is still initialised: the panel left it alone";
}

// Every formatter the panel initialised is uninitialised before it is freed; one whose Init fails
// is freed at once, and ends the list.
TEST_F(ActionPanels, SavePanelUninitialisesEveryFormatterItInitialised)
{
    AddPlugIn("Recording.vpi", "VpiTestFormatter.vpi");
    {
        CHostPage page;
        QWidget* pPanel = MakePanel(page, "OrvKSave.vpi");
        ASSERT_NE(pPanel, nullptr);
        EXPECT_EQ(OrvUiControl<QComboBox>(pPanel, IDC_SAVE_FILE_TYPES)->count(), 4);
    }
    ReleasePanels();
    std::ifstream journal(Root() + VPI_TEST_JOURNAL);
    std::vector<std::string> astrCalls;
    for (std::string strLine; std::getline(journal, strLine);)
        astrCalls.push_back(strLine.substr(0, strLine.find(' ')));
    EXPECT_EQ(astrCalls, (std::vector<std::string>{"InitInstance", "Init", "Uninit", "ExitInstance"}));

    const CRecordingFormatter recording("VpiTestFormatter.vpi");
    recording.Script("Init", VPI_E_FAILED);
    std::filesystem::remove(Root() + VPI_TEST_JOURNAL);
    CHostPage page;
    QWidget* pPanel = MakePanel(page, "OrvKSave.vpi");
    ASSERT_NE(pPanel, nullptr);
    EXPECT_EQ(Items(OrvUiControl<QComboBox>(pPanel, IDC_SAVE_FILE_TYPES)),
              QStringList({"Multi-Page TIFF (*.TIF)", "Adobe Acrobat (*.PDF)", "Single-Page TIFF (*.TIF)"}))
        << "the setup ends at the failing formatter, keeping what it listed";
    std::ifstream journalFailed(Root() + VPI_TEST_JOURNAL);
    std::string strLine;
    std::getline(journalFailed, strLine);
    EXPECT_TRUE(strLine.starts_with("Init")) << strLine;
    EXPECT_FALSE(std::getline(journalFailed, strLine)) << "no Uninit for a failed Init: " << strLine;
}

// The user's changes: each one posts one settings-modified message to the page. A file type of
// one page per file rewrites the names and clears the multi-page box; browsing to a listed folder
// moves it to the top; leaving the list with another entry chosen moves that one up. Applying
// writes the choices and the destinations in list order.
TEST_F(ActionPanels, SavePanelChangesMoveTheListsAndApplyWritesThem)
{
    CHostPage page;
    QWidget* pPanel = MakePanel(page, "OrvKSave.vpi");
    ASSERT_NE(pPanel, nullptr);
    auto* pTypes = OrvUiControl<QComboBox>(pPanel, IDC_SAVE_FILE_TYPES);
    auto* pNames = OrvUiControl<QComboBox>(pPanel, IDC_SAVE_NAMES);
    auto* pPaths = OrvUiControl<QComboBox>(pPanel, IDC_SAVE_PATHS);
    auto* pMultiPage = OrvUiControl<QCheckBox>(pPanel, IDC_SAVE_MULTIPAGE);

    Choose(pTypes, 2);
    EXPECT_EQ(Items(pNames), QStringList({"OV Capture ###.TIF", "[Date] ###.TIF", "OVCap###.TIF"}));
    EXPECT_EQ(pNames->currentIndex(), 1) << "the name stays chosen";
    EXPECT_FALSE(pMultiPage->isEnabled());
    EXPECT_FALSE(pMultiPage->isChecked());
    Choose(pNames, 2);
    Choose(pPaths, 2);
    QFocusEvent focusOut(QEvent::FocusOut);
    QCoreApplication::sendEvent(pPaths, &focusOut);
    EXPECT_EQ(Items(pPaths), QStringList({"/tmp/in", "/srv/scans", "/home/ann/Documents"}));
    EXPECT_EQ(pPaths->currentIndex(), 0);
    ASSERT_TRUE(OrvUiWaitUntil([&] { return page.nModified == 3; })) << "one message for each change";

    ASSERT_EQ(SaveAction().OnApply(), S_OK);
    struct Case { const char* pszValue; std::string strData; };
    const Case aCases[] = {
        {"SelFilterPlugin", "OrvK2TIF.vpi"}, {"SelNameTmpl", "NameTmpl3"},      {"MRUSavePath1", "/tmp/in"},
        {"MRUSavePath2", "/srv/scans"},      {"MRUSavePath3", "/home/ann/Documents"}, {"MRUSavePath4", "/tmp/in"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszValue);
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, SAVE_KEY, c.pszValue), c.strData);
    }
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, SAVE_KEY, "CreateMultipage"), 0u)
        << "a formatter of one page per file keeps no groupings; MRUSavePath4 had no entry to replace it";

    Choose(pTypes, 0);
    EXPECT_TRUE(pMultiPage->isChecked()) << "a multi-page formatter checks the box";
    pMultiPage->click();
    ASSERT_EQ(SaveAction().OnApply(), S_OK);
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "SelFilterPlugin"), "OrvK2MTF.vpi");
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, SAVE_KEY, "CreateMultipage"), 0u);
}

// Searchable PDF documents: offered while the file type is PDF, the languages and turning pages
// upright while it is on; each change marks the settings modified, and applying writes the choice.
// Another file type keeps it.
TEST_F(ActionPanels, SavePanelMakesPdfDocumentsSearchable)
{
    CHostPage page;
    QWidget* pPanel = MakePanel(page, "OrvKSave.vpi");
    ASSERT_NE(pPanel, nullptr);
    auto* pSearchable = OrvUiControl<QCheckBox>(pPanel, IDC_SAVE_SEARCHABLE);
    auto* pEnglish = OrvUiControl<QCheckBox>(pPanel, IDC_SAVE_LANGUAGE_FIRST);
    auto* pGerman = OrvUiControl<QCheckBox>(pPanel, IDC_SAVE_LANGUAGE_FIRST + 1);
    auto* pUpright = OrvUiControl<QCheckBox>(pPanel, IDC_SAVE_UPRIGHT);
    EXPECT_EQ(pSearchable->text(), "&Make PDF documents searchable (text recognition)");
    EXPECT_EQ(pUpright->text(), "Turn pages &upright");
    EXPECT_EQ(pGerman->text(), "German");
    EXPECT_TRUE(pSearchable->isEnabled());
    EXPECT_FALSE(pSearchable->isChecked()) << "off until the user turns it on";
    EXPECT_FALSE(pGerman->isEnabled());
    EXPECT_TRUE(pEnglish->isChecked()) << "the language the programs speak";
    EXPECT_FALSE(pUpright->isEnabled());
    EXPECT_TRUE(pUpright->isChecked()) << "on with recognition";

    pSearchable->click();
    EXPECT_TRUE(pGerman->isEnabled());
    EXPECT_TRUE(pUpright->isEnabled());
    pGerman->click();
    pEnglish->click();
    EXPECT_FALSE(pEnglish->isChecked());
    pGerman->click();
    EXPECT_TRUE(pGerman->isChecked()) << "the last language stays";
    pUpright->click();
    EXPECT_FALSE(pUpright->isChecked());
    ASSERT_TRUE(OrvUiWaitUntil([&] { return page.nModified == 4; })) << "one message for each change";
    ASSERT_EQ(SaveAction().OnApply(), S_OK);
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_ON_VALUE), 1u);
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_LANGUAGES_VALUE), "deu");
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_UPRIGHT_VALUE), 0u);

    Choose(OrvUiControl<QComboBox>(pPanel, IDC_SAVE_FILE_TYPES), 0);
    EXPECT_FALSE(pSearchable->isEnabled()) << "multi-page TIFF";
    EXPECT_TRUE(pSearchable->isChecked());
    EXPECT_FALSE(pGerman->isEnabled());
    EXPECT_FALSE(pUpright->isEnabled());
    pSearchable->click();
    pUpright->click();
    ASSERT_EQ(SaveAction().OnApply(), S_OK);
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_UPRIGHT_VALUE), 0u);
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_ON_VALUE), 1u);
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_LANGUAGES_VALUE), "deu");
}

// "Browse...": a folder already listed moves to the top, a new one goes on top; each is chosen and
// marks the settings modified, and applying writes it first.
TEST_F(ActionPanels, SavePanelBrowsePutsTheChosenFolderFirst)
{
    for (const char* pszFolder : {"a", "b", "c", "d"})
        std::filesystem::create_directories(Root() + pszFolder);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "MRUSavePath1", Root() + "a");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "MRUSavePath2", Root() + "b");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "MRUSavePath3", Root() + "c");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "MRUSavePath4", "");
    CHostPage page;
    QWidget* pPanel = MakePanel(page, "OrvKSave.vpi");
    ASSERT_NE(pPanel, nullptr);
    auto* pPaths = OrvUiControl<QComboBox>(pPanel, IDC_SAVE_PATHS);
    const QString strRoot = QString::fromStdString(Root());
    struct Case { const char* pszChosen; QStringList astrAfter; };
    const Case aCases[] = {
        {"c", {strRoot + "c", strRoot + "a", strRoot + "b"}},
        {"d", {strRoot + "d", strRoot + "c", strRoot + "a", strRoot + "b"}},
    };
    int nModified = 0;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszChosen);
        const QString strFolder = strRoot + c.pszChosen;
        OrvUiWhenModal([&](QWidget* pModal) {
            auto* pDialog = qobject_cast<QFileDialog*>(pModal);
            ASSERT_NE(pDialog, nullptr);
            pDialog->setDirectory(strFolder);
            static_cast<QDialog*>(pDialog)->accept();   // QFileDialog makes its accept protected
        });
        OrvUiControl<QPushButton>(pPanel, IDC_SAVE_BROWSE)->click();
        EXPECT_EQ(Items(pPaths), c.astrAfter);
        EXPECT_EQ(pPaths->currentIndex(), 0);
        ++nModified;
        EXPECT_TRUE(OrvUiWaitUntil([&] { return page.nModified == nModified; }));
    }
    ASSERT_EQ(SaveAction().OnApply(), S_OK);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, SAVE_KEY, ("MRUSavePath" + std::to_string(i + 1)).c_str()),
                  aCases[1].astrAfter[static_cast<int>(i)].toStdString());
}

// A template that the save action would refuse at its next session is refused when applied: the
// panel says why, showing the template as it can be shown, and the saved template stays. Before: a
// template with a line break, a direction override or mark, bytes that are no UTF-8, or names too long for
// a file name (with the chosen PDF's ".PDF" and the working ".part") was applied, and failed only
// later.
TEST_F(ActionPanels, SavePanelRefusesATemplateTheActionCannotUse)
{
    struct Case { const char* pszName; std::string strTemplate, strShown; };
    const Case aCases[] = {
        {"no number field", "no number field", "no number field"},
        {"a way up", "../up ###", "../up ###"},
        {"a folder below", "sub/dir ###", "sub/dir ###"},
        {"a line break", "OV\nCapture ###", "OV\uFFFDCapture ###"},
        {"a line separator", "OV\u2028Capture ###", "OV\uFFFDCapture ###"},
        {"a right-to-left override", "OV\u202EfdP ###", "OV\uFFFDfdP ###"},
        {"a right-to-left mark", "OV\u200F ###", "OV\uFFFD ###"},
        {"a byte that is no UTF-8", "Scan\xE9 ###", "Scan\uFFFD ###"},
        {"64 characters whose working file's name has 256 bytes", Repeat(EMOJI, 61) + "###", Repeat(EMOJI, 61) + "###"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, NAME_TEMPLATES_KEY, "NameTmpl4", c.strTemplate);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "SelNameTmpl", "NameTmpl1");
        CHostPage page;
        QWidget* pPanel = MakePanel(page, "OrvKSave.vpi");
        ASSERT_NE(pPanel, nullptr);
        auto* pNames = OrvUiControl<QComboBox>(pPanel, IDC_SAVE_NAMES);
        ASSERT_EQ(pNames->count(), 4) << "a template added by hand is offered";
        EXPECT_EQ(pNames->itemText(3), QString::fromStdString(c.strShown) + ".PDF") << "on one line";
        Choose(pNames, 3);
        EXPECT_EQ(SaveAction().OnApply(), VPI_E_INVALID_ARG);
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "SelNameTmpl"), "NameTmpl1");
        auto* pError = OrvUiControl<QLabel>(pPanel, IDC_SAVE_ERROR);
        EXPECT_TRUE(pError->isVisibleTo(pPanel));
        EXPECT_TRUE(pError->text().startsWith("The name \"" + QString::fromStdString(c.strShown) + "\""))
            << pError->text().toStdString();

        Choose(pNames, 0);
        EXPECT_FALSE(pError->isVisibleTo(pPanel)) << "a new choice clears the error";
        EXPECT_EQ(SaveAction().OnApply(), S_OK);
        ReleasePanels();
    }
}

// The names measured are those the action will form with the chosen file type: a document's file
// while it is written ("<name>.PDF.part"), or, for page files, a document's folder.
TEST_F(ActionPanels, SavePanelMeasuresTheNamesOfTheChosenFileType)
{
    const std::string strEmoji = Repeat(EMOJI, 61) + "###";
    struct Case { const char* pszName; std::string strTemplate; int iFileType; bool bMultiPage; HRESULT hr; };
    const Case aCases[] = {
        {"61 emoji, PDF, documents kept together: 256 bytes", strEmoji, 1, true, VPI_E_INVALID_ARG},
        {"61 emoji, PDF, a page a file: a folder of 247 bytes", strEmoji, 1, false, S_OK},
        {"61 emoji, single-page TIFF: a folder of 247 bytes", strEmoji, 2, false, S_OK},
        {"58 letters of three bytes, PDF, documents kept together", Repeat(KANA, 58) + "###", 1, true, S_OK},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, NAME_TEMPLATES_KEY, "NameTmpl4", c.strTemplate);
        CHostPage page;
        QWidget* pPanel = MakePanel(page, "OrvKSave.vpi");
        ASSERT_NE(pPanel, nullptr);
        Choose(OrvUiControl<QComboBox>(pPanel, IDC_SAVE_FILE_TYPES), c.iFileType);
        auto* pMultiPage = OrvUiControl<QCheckBox>(pPanel, IDC_SAVE_MULTIPAGE);
        if (pMultiPage->isChecked() != c.bMultiPage)
            pMultiPage->click();
        Choose(OrvUiControl<QComboBox>(pPanel, IDC_SAVE_NAMES), 3);
        EXPECT_EQ(SaveAction().OnApply(), c.hr);
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "SelNameTmpl"), c.hr == S_OK ? "NameTmpl4" : "NameTmpl2");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "SelNameTmpl", "NameTmpl2");
        ReleasePanels();
    }
}

// "Open Now" starts the assistant's program as registered, without arguments.
TEST_F(ActionPanels, StorePanelOpenNowStartsTheAssistant)
{
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, ASSISTANT_KEY, "PathToExe", Probe());
    CHostPage page;
    QWidget* pPanel = MakePanel(page, "OrvKStor.vpi");
    ASSERT_NE(pPanel, nullptr);
    OrvUiControl<QPushButton>(pPanel, IDC_STORE_OPEN_NOW)->click();
    const std::vector<std::string> astrRecord = AwaitProbeRecord();
    ASSERT_EQ(astrRecord.size(), 2u) << "its folder and its name, nothing more";
    EXPECT_EQ(astrRecord[1], Probe());
}

// F1 on a control of either panel opens the panel's help file, logging the control's topic; a
// control without a topic asks for the panel's.
TEST_F(ActionPanels, HelpOpensTheHelpFileForTheControl)
{
    std::filesystem::create_directory(Root() + "bin");
    LinkProbe(Root() + "bin/xdg-open");
    PrependPath(Root() + "bin");
    const std::string strHelp = Root() + "panels.html";
    std::ofstream(strHelp) << "<html></html>\n";
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "PathToHelp", strHelp);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, STORE_KEY, "PathToHelp", strHelp);
    CHostPage page;
    QWidget* pSave = MakePanel(page, "OrvKSave.vpi");
    QWidget* pStore = MakePanel(page, "OrvKStor.vpi");
    ASSERT_NE(pSave, nullptr);
    ASSERT_NE(pStore, nullptr);
    page.show();
    struct Case { QWidget* pPanel; int iControlId; DWORD dwTopic; };
    const Case aCases[] = {{pSave, IDC_SAVE_NAMES, 45058},
                           {pSave, IDC_SAVE_BROWSE, 45061},
                           {pSave, IDC_SAVE_MULTIPAGE, 45057},
                           {pStore, IDC_STORE_OPEN_NOW, 49154}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.iControlId);
        std::filesystem::remove(ProbeOut());
        OrvUiControl(c.pPanel, c.iControlId)->setFocus();
        QTest::keyClick(c.pPanel, Qt::Key_F1);
        EXPECT_TRUE(LoggedTestHas(Root(), "CPlugInUI::OnHelp - Topic " + std::to_string(c.dwTopic) + " In " + strHelp));
        const std::vector<std::string> astrRecord = AwaitProbeRecord();
        ASSERT_EQ(astrRecord.size(), 3u);
        EXPECT_EQ(astrRecord[2], strHelp);
    }
}

// On a plain window manager without xdg-open, F1 on either panel says in a box over it which page
// could not be opened and which package opens it, in the panel's language. Before, nothing showed.
TEST_F(ActionPanels, HelpWithoutTheDesktopsOpenerSaysWhatToInstall)
{
    std::filesystem::create_directory(Root() + "bin");
    PrependPath(Root() + "bin", true);   // no xdg-open anywhere
    const std::string strHelp = Root() + "panels.html";
    std::ofstream(strHelp) << "<html></html>\n";
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "PathToHelp", strHelp);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, STORE_KEY, "PathToHelp", strHelp);
    struct Language { const char* pszName; const char* pszStart; };
    const Language aLanguages[] = {
        {"en", "No program was found that opens\r\n"},
        {"de", "Es wurde kein Programm zum Öffnen gefunden:\r\n"},
        {"fr", "Aucun programme n'a été trouvé pour ouvrir\r\n"},
    };
    for (const Language& language : aLanguages) {
        SCOPED_TRACE(language.pszName);
        if (std::string(language.pszName) != "en")   // English: the plug-ins' own texts
            OrvTestWriteSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared", "Language", language.pszName);
        CHostPage page;
        QWidget* pSave = MakePanel(page, "OrvKSave.vpi");
        QWidget* pStore = MakePanel(page, "OrvKStor.vpi");
        ASSERT_NE(pSave, nullptr);
        ASSERT_NE(pStore, nullptr);
        page.show();
        struct Case { QWidget* pPanel; int iControlId; const char* pszPicture; };
        const Case aCases[] = {{pSave, IDC_SAVE_NAMES, "action-save-panel-no-opener-"},
                               {pStore, IDC_STORE_OPEN_NOW, "action-store-panel-no-opener-"}};
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pszPicture);
            QString strText;
            OrvUiWhenModal([&](QWidget* pBox) {
                strText = static_cast<QMessageBox*>(pBox)->text();
                EXPECT_EQ(pBox->parentWidget()->window(), page.window()) << "over the panel's page";
                OrvUiTestPng(pBox, c.pszPicture + std::string(language.pszName));
                QTest::keyClick(pBox, Qt::Key_Return);
            });
            OrvUiControl(c.pPanel, c.iControlId)->setFocus();
            QTest::keyClick(c.pPanel, Qt::Key_F1);
            EXPECT_TRUE(strText.startsWith(QString::fromUtf8(language.pszStart) + QString::fromStdString(strHelp) +
                                           "\r\n\r\n"))
                << strText.toStdString();
            EXPECT_TRUE(strText.contains("xdg-utils")) << strText.toStdString();
        }
        ReleasePanels();
    }
    EXPECT_TRUE(LoggedTestHas(Root(), "HelpShellExecute - ShellExecute failed, 1Fx"));
}

// Both panels as the user sees them, and the save panel refusing a template, in English, German
// and French (the plug-ins' language libraries). The save panel makes PDF documents searchable in
// two languages, pages turned upright; every text fits.
TEST_F(ActionPanels, PicturesInEachLanguage)
{
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, NAME_TEMPLATES_KEY, "NameTmpl4", "OV\nCapture ###");
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_ON_VALUE, 1);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_LANGUAGES_VALUE, "eng+deu");
    struct Case { const char* pszLanguage; const char* pszOpenNow; const char* pszRefusal; };
    const Case aCases[] = {
        {"en", "Open Now", "The name \"OV\uFFFDCapture ###\" cannot be used"},
        {"de", "Jetzt öffnen", "Der Name „OV\uFFFDCapture ###“ ist nicht verwendbar"},
        {"fr", "Ouvrir", "Le nom « OV\uFFFDCapture ### » ne peut pas servir"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszLanguage);
        if (std::string(c.pszLanguage) != "en")   // English: the plug-ins' own texts
            OrvTestWriteSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared", "Language", c.pszLanguage);
        CHostPage page;
        QWidget* pSave = MakePanel(page, "OrvKSave.vpi");
        QWidget* pStore = MakePanel(page, "OrvKStor.vpi");
        ASSERT_NE(pSave, nullptr);
        ASSERT_NE(pStore, nullptr);
        EXPECT_EQ(OrvUiControl<QPushButton>(pStore, IDC_STORE_OPEN_NOW)->text().toStdString(), c.pszOpenNow);
        OrvUiTestPng(pSave, std::string("action-save-panel-") + c.pszLanguage);
        ExpectTextsFit(pSave);
        OrvUiTestPng(pStore, std::string("action-store-panel-") + c.pszLanguage);

        Choose(OrvUiControl<QComboBox>(pSave, IDC_SAVE_NAMES), 3);
        EXPECT_EQ(SaveAction().OnApply(), VPI_E_INVALID_ARG);
        const QString strError = OrvUiControl<QLabel>(pSave, IDC_SAVE_ERROR)->text();
        EXPECT_TRUE(strError.startsWith(QString::fromUtf8(c.pszRefusal))) << strError.toStdString();
        OrvUiTestPng(pSave, std::string("action-save-panel-bad-template-") + c.pszLanguage);
        ReleasePanels();
    }
}
