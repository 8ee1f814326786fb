// The installation as a user makes it: "cmake --install" of this build into a prefix of the test's
// root, which runs "orv-setup register" into the test's registry. Then every program's help must
// open pages of the installed user guide (the desktop's opener is the probe, which records the page
// it is given), the utility's Contacting OV page must list the guide's links, and "orv-setup
// unregister" must take them back. With German or French set for the programs, the help opens the
// same pages of the guide in that language; with a language the guide lacks, the English ones.
// "orv-config language" sets the language, and the links follow it; "orv-config ocr" turns text
// recognition on and off. The programs' help is asked for in this process, through their own
// code: the utility's sheet and the action plug-ins' panels on the screen (offscreen), the
// assistant's and the broker's dialogs through the calls their F1 and Help buttons make.
// "orv-setup unregister" ends a running broker first and leaves no key of any program. Both steps
// complete where DISPLAY names no X server. "orv-config infrared" refuses infrared where the
// utility does not offer it. The guide's command for the firmware updater names the installed
// program. After the undo, a program's first start registers the installation again. "orv-setup
// unregister --files" removes what the install put into the prefix and nothing else; "orv-config
// show" prints the settings; both tools say what they do, and their man pages are installed.
#include <orv/platform/Folders.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Version.h>
#include <orv/platform/Window.h>
#include <orv/testing/OrvPty.h>
#include <orv/testing/ProbeTest.h>
#include <orv/testing/TestEnvironment.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>
#include <orv/ui/testing/UiTest.h>

#include "BrokerProcess.h"
#include "PageGenerator.h"
#include "actions/SaveResource.h"
#include "actions/StoreResource.h"
#include "actions/pagis/PlugInUIView.h"
#include "assistant/KAssistDialogs.h"
#include "assistant/KAssistDlg.h"
#include "common/HelpGuide.h"
#include "common/HelpShellExecute.h"
#include "common/InstallReg.h"
#include "common/LogClient.h"
#include "utility/CapsTab.h"
#include "utility/KPCUtilDlg.h"
#include "utility/KPCUtilDlgView.h"
#include "utility/KUtilDialogs.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilSettings.h"
#include "utility/LinksTab.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

ORV_LOG_MODULE_TEXT("INSTALLTEST");
ORV_VERSION_RECORD(ORV_LANGUAGE_US_ENGLISH, ORV_CODE_PAGE_UNICODE);   // the utility's plug-in language

namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

constexpr const char* TESSEL_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\";
constexpr const char* LANGUAGE_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared";
constexpr size_t CAPS_PAGE = 1;        // the sheet's Receiving Documents page
constexpr int IDC_ASSIST_CLOSE = 1011;   // the assistant's Close (its resources would clash with the utility's)

// The installed programs' help files: the registry value and what it opens.
struct HelpValue {
    const char* pszKey;
    const char* pszValue;
};
constexpr HelpValue HELP_VALUES[] = {
    {"OrvKUtil", "PathToHelp"},
    {"OrvKUtil\\HowDoI", "PathToUserGuide"},
    {"OrvIOB1\\Communication", "PathToUserGuide"},
    {"OrvKSave", "PathToHelp"},
    {"OrvKStor", "PathToHelp"},
    {"OrvKSTFA", "PathToHelp"},
};

// The titles of the Contacting OV page's guide links (the group's first) in each language, and the
// guide's pages they open (the folder of the language's pages before each).
const Lines ENGLISH_LINKS = {"OV Vellora User Guide", "Contents", "When the port cannot be opened",
                             "Sending pages from the appliance", "Updating the appliance's firmware"};
const Lines GERMAN_LINKS = {"OV Vellora Benutzerhandbuch", "Inhalt", "Wenn der Anschluss nicht geöffnet werden kann",
                            "Seiten vom Gerät senden", "Firmware des Geräts aktualisieren"};
const Lines FRENCH_LINKS = {"Guide de l'utilisateur OV Vellora", "Sommaire", "Quand le port ne peut pas être ouvert",
                            "Envoyer des pages depuis l'appareil", "Mettre à jour le micrologiciel de l'appareil"};
const Lines LINKED_PAGES = {"UserGuide.html", "troubleshooting.html", "sending.html", "firmware.html"};

// What the registry holds from strKey down: every key, and every value as "key: value".
Lines RegistryBelow(HKEY hRoot, const std::string& strKey)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(hRoot, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return {};
    Lines astrBelow = {strKey};
    char szName[MAX_PATH] = "";
    DWORD cchName = sizeof szName;
    for (DWORD i = 0; RegEnumValue(hKey, i, szName, &cchName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, cchName = sizeof szName)
        astrBelow.push_back(strKey + ": " + szName);
    Lines astrSubKeys;
    for (DWORD i = 0; RegEnumKeyEx(hKey, i, szName, &cchName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, cchName = sizeof szName)
        astrSubKeys.push_back(strKey + "\\" + szName);
    RegCloseKey(hKey);
    for (const std::string& strSubKey : astrSubKeys) {
        const Lines astrSub = RegistryBelow(hRoot, strSubKey);
        astrBelow.insert(astrBelow.end(), astrSub.begin(), astrSub.end());
    }
    return astrBelow;
}

// The lines of a text, each without its end.
Lines LinesOf(const std::string& strText)
{
    Lines astrLines;
    for (size_t iStart = 0; iStart < strText.size();) {
        const size_t iEnd = std::min(strText.find('\n', iStart), strText.size());
        astrLines.push_back(strText.substr(iStart, iEnd - iStart));
        iStart = iEnd + 1;
    }
    return astrLines;
}

} // namespace

// The broker's Communication Initialization Error: its Help button (InstallBrokerHelp.cpp, as the
// broker's resources would clash with the utility's).
void InstallPressCommInitErrHelp();

class Install : public COrvProbeTest {
protected:
    void SetUp() override
    {
        COrvProbeTest::SetUp();
        OrvUiTestApplication();
        m_environment.Set("QT_QPA_PLATFORM", "offscreen");
        m_environment.Set("XDG_DATA_HOME", Root() + "share");
        m_environment.Set("XDG_CONFIG_HOME", Root() + "config");
        // The registration's programs without the leak checker: the end-to-end tests check them
        // (EndToEndTest.cpp), with the slow unwinder that telling Qt's start-up allocations apart
        // needs, which would make this test's registration and its undo several times slower.
        const char* const pszAsan = std::getenv("ASAN_OPTIONS");
        m_environment.Set("ASAN_OPTIONS", std::string(pszAsan != nullptr ? pszAsan : "") + ":detect_leaks=0");
        std::string strOutput;
        ASSERT_EQ(fixtures::RunTool({ORV_CMAKE_COMMAND, "--install", ORV_BUILD_DIR, "--prefix", Prefix()}, &strOutput), 0)
            << strOutput;
        HelpShellExecuteSetFirstString(IDS_SHELLEXEC_FIRST);   // as the utility's start-up does
        fs::create_directory(Root() + "bin");
        LinkProbe(Root() + "bin/xdg-open");
        PrependPath(Root() + "bin");
    }

    void TearDown() override
    {
        m_environment.Restore();
        COrvProbeTest::TearDown();
    }

    std::string Prefix() const { return Root() + "prefix"; }
    std::string Installed(const std::string& strProgram) const { return Prefix() + "/lib/orvane/" + strProgram; }
    std::string Guide(const std::string& strPage) const { return Prefix() + "/share/orvane/guide/" + strPage; }

    // The page the desktop's opener was given by fnAsk.
    std::string PageOpenedBy(const std::function<void()>& fnAsk)
    {
        fs::remove(ProbeOut());
        fnAsk();
        const Lines astrRecord = AwaitProbeRecord();   // its folder, its name, the page
        return astrRecord.size() == 3 ? astrRecord[2] : "(not opened)";
    }

    // The utility's Contacting OV page as the user sees it: the titles of its tree, then the page
    // each link opens.
    std::pair<Lines, Lines> LinksPage()
    {
        CKUtilDialogs dialogs;
        CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
        CKPCUtilDlgView view(dlg);
        view.show();
        CLinksTab& links = *dlg.FindPage<CLinksTab>();
        for (size_t i = 0; i < dlg.PageKinds().size(); ++i) {
            if (&dlg.Page(i) == &links)
                dlg.Sheet().SelectPage(i);
        }
        Lines astrTitles;
        for (const KUtilTreeItem& item : links.Items())
            astrTitles.push_back(item.strTitle);
        Lines astrPages;
        for (int i = 1; i < static_cast<int>(links.Items().size()); ++i)
            astrPages.push_back(PageOpenedBy([&] { links.OnDoubleClick(i); }));
        return {astrTitles, astrPages};
    }

    // The guide's pages in its folder strFolder ("de/", or "" for the English ones), each a file.
    Lines GuidePages(const std::string& strFolder) const
    {
        Lines astrPages;
        for (const std::string& strPage : LINKED_PAGES) {
            astrPages.push_back(Guide(strFolder + strPage));
            EXPECT_TRUE(fs::is_regular_file(astrPages.back())) << astrPages.back();
        }
        return astrPages;
    }

    COrvTestEnvironment m_environment;
};

// F1 on a control as the user presses it: the key goes to the control and on to the windows that
// hold it.
static void PressF1On(QWidget* pControl)
{
    pControl->setFocus();
    QTest::keyClick(pControl, Qt::Key_F1);
}

// A right click on a control that takes no focus (What's This).
static void RightClickOn(QWidget* pControl)
{
    const QPoint ptCentre = pControl->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, ptCentre, pControl->mapToGlobal(ptCentre));
    QApplication::sendEvent(pControl, &event);
}

TEST_F(Install, EveryProgramsHelpOpensTheInstalledGuideAndItsLinksGoWithTheUndo)
{
    for (const HelpValue& value : HELP_VALUES) {
        SCOPED_TRACE(value.pszKey);
        const std::string strFile = OrvTestReadSz(HKEY_LOCAL_MACHINE, TESSEL_KEY + std::string(value.pszKey), value.pszValue);
        EXPECT_EQ(strFile, Guide("UserGuide.html"));
        EXPECT_TRUE(fs::is_regular_file(strFile));
    }
    const std::string strTroubleshooting = HelpGuidePage(
        Guide("UserGuide.html"), OrvTestReadSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "IoTroubleShooterIndex"));
    EXPECT_EQ(strTroubleshooting, Guide("troubleshooting.html"));
    EXPECT_TRUE(fs::is_regular_file(strTroubleshooting));

    {
        SCOPED_TRACE("the utility, and the action plug-ins' panels in its Receiving Documents page");
        CKUtilDialogs dialogs;
        CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
        CKPCUtilDlgView view(dlg);
        view.show();
        EXPECT_EQ(PageOpenedBy([&] { PressF1On(OrvUiControl(&view, IDC_COMM_DESCRIPTION)); }), Guide("status.html"));
        EXPECT_EQ(PageOpenedBy([&] { PressF1On(OrvUiControl(&view, IDOK)); }), Guide("utility.html"));

        dlg.Sheet().SelectPage(CAPS_PAGE);
        CCapsTab& caps = *dlg.FindPage<CCapsTab>();
        auto* pPlugIns = OrvUiControl<QComboBox>(view.PageView(CAPS_PAGE), IDC_CAPS_PLUGINS);
        struct Panel { const char* pszPlugIn; int iControl; bool bFocus; std::string strPage; };
        const Panel aPanels[] = {
            {"OrvKSave.vpi", IDC_SAVE_NAMES, true, Guide("save_files.html")},
            {"OrvKStor.vpi", IDC_STORE_OPEN_NOW, true, Guide("assistant.html")},
            // No help of its own: the page's.
            {"OrvPagis.vpi", pagis::IDC_TEXT, false, Guide("handling.html")},
        };
        for (const Panel& panel : aPanels) {
            SCOPED_TRACE(panel.pszPlugIn);
            const auto it = std::ranges::find(caps.Entries(), std::string(panel.pszPlugIn), &ComboItemInfo::strFileName);
            ASSERT_NE(it, caps.Entries().end());
            const int iEntry = static_cast<int>(it - caps.Entries().begin());
            pPlugIns->setCurrentIndex(iEntry);
            emit pPlugIns->activated(iEntry);
            QWidget* pControl = OrvUiControl(OrvUiWidget(it->hPanel), panel.iControl);
            ASSERT_NE(pControl, nullptr);
            EXPECT_EQ(PageOpenedBy([&] { panel.bFocus ? PressF1On(pControl) : RightClickOn(pControl); }), panel.strPage);
        }

    }
    EXPECT_EQ(LinksPage(), std::make_pair(ENGLISH_LINKS, GuidePages("")));
    {
        SCOPED_TRACE("the assistant");
        CKAssistDialogs dialogs;
        const CKAssistDlg assistant(dialogs, false);
        EXPECT_EQ(PageOpenedBy([&] { assistant.OnHelp(IDC_ASSIST_CLOSE); }), Guide("assistant.html"));
    }
    EXPECT_EQ(PageOpenedBy(InstallPressCommInitErrHelp), Guide("troubleshooting.html")) << "the broker";

    // The guide in the language the programs speak, with the same pages for the same controls.
    for (const char* pszLanguage : {"de", "fr", "it"}) {
        SCOPED_TRACE(pszLanguage);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, LANGUAGE_KEY, "Language", pszLanguage);
        const std::string strFolder = std::string(pszLanguage) == "it" ? "" : pszLanguage + std::string("/");
        CKUtilDialogs dialogs;
        CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
        CKPCUtilDlgView view(dlg);
        view.show();
        CKAssistDialogs assistDialogs;
        const CKAssistDlg assistant(assistDialogs, false);
        const std::pair<std::function<void()>, std::string> aAsks[] = {
            {[&] { PressF1On(OrvUiControl(&view, IDC_COMM_DESCRIPTION)); }, "status.html"},
            {[&] { assistant.OnHelp(IDC_ASSIST_CLOSE); }, "assistant.html"},
            {InstallPressCommInitErrHelp, "troubleshooting.html"},
        };
        for (const auto& [fnAsk, strPage] : aAsks) {
            const std::string strOpened = PageOpenedBy(fnAsk);
            EXPECT_EQ(strOpened, Guide(strFolder + strPage));
            EXPECT_TRUE(fs::is_regular_file(strOpened));
        }
    }
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, LANGUAGE_KEY, "Language", "");

    const std::string strLinksKey = std::string(KUTIL_KEY_CONTACTING_OV) + "\\UserGuide";
    ASSERT_TRUE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, strLinksKey));
    std::string strOutput;
    ASSERT_EQ(fixtures::RunTool({Prefix() + "/lib/orvane/orv-setup", "unregister"}, &strOutput), 0) << strOutput;
    EXPECT_FALSE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, strLinksKey));
    for (const HelpValue& value : HELP_VALUES)
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, TESSEL_KEY + std::string(value.pszKey), value.pszValue), "");
}

// The guide's firmware page gives, in each language, the updater's command by its path under the
// default install prefix; under the test's prefix that path is the installed updater. Before, the
// page named "OrvKUpdt" alone, which no PATH finds after the install.
TEST_F(Install, TheGuidesUpdaterCommandNamesTheInstalledProgram)
{
    const std::string strCommandStart = "<code>~/.local/";   // the default prefix
    const std::pair<const char*, const char*> aPages[] = {{"", "FILE"}, {"de/", "DATEI"}, {"fr/", "FICHIER"}};
    for (const auto& [pszFolder, pszFile] : aPages) {
        SCOPED_TRACE(pszFolder);
        const std::string strPage = OrvReadFile(Guide(std::string(pszFolder) + "firmware.html"));
        const size_t iStart = strPage.find(strCommandStart);
        ASSERT_NE(iStart, std::string::npos);
        const size_t iPath = iStart + strCommandStart.size();
        const std::string strCommand = strPage.substr(iPath, strPage.find("</code>", iPath) - iPath);
        const std::string strInstalled = Prefix() + "/" + strCommand.substr(0, strCommand.find(' '));
        EXPECT_EQ(strInstalled, Installed("OrvKUpdt"));
        EXPECT_EQ(fs::status(strInstalled).permissions() & fs::perms::owner_exec, fs::perms::owner_exec) << strInstalled;
        EXPECT_EQ(strCommand.substr(strCommand.find(' ') + 1), pszFile);
    }
}

// "orv-config language" sets the programs' language, and the Contacting OV page's guide links
// follow it at once; a language the programs do not speak is refused and changes nothing.
TEST_F(Install, TheLanguageCommandSetsTheLanguageAndTheGuidesLinksFollow)
{
    struct Case {
        const char* pszLanguage;
        int iExit;
        const char* pszSays;
        const char* pszValue;   // the "Language" after it
        const Lines& astrTitles;
        const char* pszFolder;  // the guide's pages the links open
    };
    const Case aCases[] = {
        {"de", 0, "language de", "de", GERMAN_LINKS, "de/"},
        {"xx", 1, "orv-config: no language xx: the programs speak en, de or fr", "de", GERMAN_LINKS, "de/"},
        {"fr", 0, "language fr", "fr", FRENCH_LINKS, "fr/"},
        {"en", 0, "language en", "", ENGLISH_LINKS, ""},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszLanguage);
        std::string strOutput;
        EXPECT_EQ(fixtures::RunTool({Prefix() + "/bin/orv-config", "language", c.pszLanguage}, &strOutput), c.iExit);
        EXPECT_THAT(strOutput, testing::HasSubstr(c.pszSays));
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, LANGUAGE_KEY, "Language"), c.pszValue);
        EXPECT_EQ(LinksPage(), std::make_pair(c.astrTitles, GuidePages(c.pszFolder)));
    }
}

// "orv-config ocr" turns text recognition of the PDF documents on, in the languages named, else in
// those set before, else in the programs' language (left unset, so that it keeps following it);
// "off" keeps the languages. A language not offered, or named twice, is refused with the reason,
// exit 1, and nothing changes.
TEST_F(Install, TheTextRecognitionCommandTurnsSearchablePdfDocumentsOnAndOff)
{
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, LANGUAGE_KEY, "Language", "de");
    struct Step {
        Lines astrArgs;
        int iExit;
        const char* pszSays;
        DWORD dwOn;               // SearchablePDF after it
        const char* pszStored;    // SearchableLanguages after it
    };
    const Step aSteps[] = {
        {{"on"}, 0, "searchable PDF documents, text recognition in deu", 1, ""},
        {{"on", "eng"}, 0, "text recognition in eng", 1, "eng"},
        {{"on", "deu+fra"}, 0, "text recognition in deu+fra", 1, "deu+fra"},
        {{"off"}, 0, "PDF documents without text recognition", 0, "deu+fra"},
        {{"on", "xyz"}, 1, "orv-config: \"xyz\" is not a language of text recognition (eng, deu, fra, several joined by '+')",
         0, "deu+fra"},
        {{"on", "eng+eng"}, 1, "orv-config: \"eng\" is named twice in \"eng+eng\"", 0, "deu+fra"},
        {{"on", "eng+"}, 1, "orv-config: \"\" is not a language of text recognition", 0, "deu+fra"},
        {{"on"}, 0, "text recognition in deu+fra", 1, "deu+fra"},
        {{"off", "eng"}, 2, "usage:", 1, "deu+fra"},
    };
    for (const Step& step : aSteps) {
        Lines astrCommand = {Prefix() + "/bin/orv-config", "ocr"};
        astrCommand.insert(astrCommand.end(), step.astrArgs.begin(), step.astrArgs.end());
        SCOPED_TRACE(testing::PrintToString(step.astrArgs));
        std::string strOutput;
        EXPECT_EQ(fixtures::RunTool(astrCommand, &strOutput), step.iExit);
        EXPECT_THAT(strOutput, testing::HasSubstr(step.pszSays));
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, std::string(TESSEL_KEY) + "OrvKSave", "SearchablePDF"), step.dwOn);
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, std::string(TESSEL_KEY) + "OrvKSave", "SearchableLanguages"),
                  step.pszStored);
    }
}

// "orv-config ocr upright" turns the showing of turned pages upright on and off, only while text
// recognition is on: refused with the reason while it is off, exit 1, nothing changed.
TEST_F(Install, TheUprightCommandIsAChoiceWithinTextRecognition)
{
    struct Step {
        Lines astrArgs;
        int iExit;
        const char* pszSays;
        DWORD dwUpright;   // SearchableUpright after it; 0xDEADBEEF: none
    };
    const Step aSteps[] = {
        {{"upright", "off"}, 1,
         "orv-config: text recognition is off: pages are turned upright only in searchable PDF documents "
         "(orv-config ocr on)",
         0xDEADBEEF},
        {{"on"}, 0, "searchable PDF documents", 0xDEADBEEF},
        {{"upright", "off"}, 0, "pages stay as they were fed in", 0},
        {{"upright", "on"}, 0, "pages fed in turned are shown upright in searchable PDF documents", 1},
        {{"upright"}, 2, "usage:", 1},
        {{"upright", "sideways"}, 2, "usage:", 1},
        {{"upright", "off"}, 0, "pages stay as they were fed in", 0},
        {{"off"}, 0, "PDF documents without text recognition", 0},
        {{"upright", "on"}, 1, "orv-config: text recognition is off", 0},
    };
    for (const Step& step : aSteps) {
        Lines astrCommand = {Prefix() + "/bin/orv-config", "ocr"};
        astrCommand.insert(astrCommand.end(), step.astrArgs.begin(), step.astrArgs.end());
        SCOPED_TRACE(testing::PrintToString(step.astrArgs));
        std::string strOutput;
        EXPECT_EQ(fixtures::RunTool(astrCommand, &strOutput), step.iExit);
        EXPECT_THAT(strOutput, testing::HasSubstr(step.pszSays));
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, std::string(TESSEL_KEY) + "OrvKSave", "SearchableUpright"),
                  step.dwUpright);
    }
}

// "orv-config infrared" sets infrared up only where the utility's communication page offers it,
// and otherwise refuses with the reason the page shows, changing nothing. Before, it set up
// infrared without its service, and the broker's infrared error then offered to switch
// communication off.
TEST_F(Install, TheInfraredCommandRefusesWhereTheUtilityDoesNotOfferInfrared)
{
    struct Case {
        const char* pszName;
        const char* pszFamily;
        DWORD dwStack;    // the infrared stand-in installed
        DWORD dwSwitch;   // the user's infrared switch
        int iExit;
        const char* pszSays;
    };
    const Case aCases[] = {
        {"no infrared service", "nt5", 0, 1, 1, "orv-config: infrared is not available: the infrared service is not running"},
        {"switched off (earlier family)", "9x", 1, 0, 1, "orv-config: infrared is not available: infrared is switched off"},
        {"no infrared port at all", "nt4", 1, 1, 1, "orv-config: infrared is not available on this computer"},
        {"the stand-in's service answers", "nt5", 1, 1, 0, "receiving on IR"},
    };
    const DWORD dwTypeBefore = OrvTestReadDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortType");
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_environment.Set("ORV_WINDOWS_FAMILY", c.pszFamily);
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, "Hardware\\IrDA", "Present", c.dwStack);
        OrvTestWriteDword(HKEY_CURRENT_USER, "Control Panel\\Infrared", "IrEnabled", c.dwSwitch);
        std::string strOutput;
        EXPECT_EQ(fixtures::RunTool({Prefix() + "/bin/orv-config", "infrared"}, &strOutput), c.iExit);
        EXPECT_THAT(strOutput, testing::HasSubstr(c.pszSays));
        EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortType"), c.iExit == 0 ? 1 : dwTypeBefore);
    }
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortName"), "IR");
}

// The install step with a DISPLAY that no X server answers (left from an SSH or desktop session):
// both steps need no display, so the undo leaves no key behind and the registration completes with
// its menu entries and autostart. Before, the utility's registration aborted on the display and
// each step stopped short with exit 1.
TEST_F(Install, TheStepsCompleteWithADisplayNoServerAnswers)
{
    ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X987")) << "a server answers :987";
    m_environment.Set("DISPLAY", ":987");
    m_environment.Unset("QT_QPA_PLATFORM");
    m_environment.Unset("WAYLAND_DISPLAY");
    const std::string astrEntries[] = {Root() + "share/applications/orvane-OrvKUtil.desktop",
                                       Root() + "share/applications/orvane-OrvKSTFA.desktop",
                                       Root() + "config/autostart/orvane-OrvIOB1.desktop"};
    std::string strOutput;
    ASSERT_EQ(fixtures::RunTool({Prefix() + "/bin/orv-setup", "unregister"}, &strOutput), 0) << strOutput;
    EXPECT_EQ(RegistryBelow(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Tessel\\470"),
              Lines{"SOFTWARE\\Orvane\\Vellora\\Tessel\\470"});
    for (const std::string& strEntry : astrEntries)
        EXPECT_FALSE(fs::exists(strEntry)) << strEntry;

    ASSERT_EQ(fixtures::RunTool({Prefix() + "/bin/orv-setup", "register"}, &strOutput), 0) << strOutput;
    EXPECT_THAT(strOutput, testing::HasSubstr("registered " + Prefix() + "/lib/orvane"));
    for (const std::string& strEntry : astrEntries)
        EXPECT_TRUE(fs::is_regular_file(strEntry)) << strEntry;
    EXPECT_TRUE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, std::string(TESSEL_KEY) + "OrvKUtil"));
}

// Before, "orv-setup unregister" left a running broker holding the port with its settings gone (its
// next session failed), and the firmware updater's port choice behind.
TEST_F(Install, UnregisterEndsTheRunningBrokerAndLeavesNoKeyOfAnyProgram)
{
    const COrvPty port("ttyUSB0");
    std::string strOutput;
    ASSERT_EQ(fixtures::RunTool({Installed("orv-config"), "serial", "ttyUSB0"}, &strOutput), 0) << strOutput;
    OrvTestWriteSz(HKEY_CURRENT_USER, "SOFTWARE\\Orvane\\Vellora\\Shared\\OrvKUpdt", "SelComPort", "ttyUSB0");
    fixtures::CBrokerProcess broker(Prefix() + "/lib/orvane");
    ASSERT_TRUE(broker.Started());

    ASSERT_EQ(fixtures::RunTool({Installed("orv-setup"), "unregister"}, &strOutput), 0) << strOutput;
    EXPECT_TRUE(broker.WaitForEnd(0)) << "the broker has ended before the keys went";
    EXPECT_EQ(broker.Stop(), 0) << "the broker ended in order";
    // Only the empty keys that held the programs' keys are left.
    EXPECT_EQ(RegistryBelow(HKEY_LOCAL_MACHINE, "SOFTWARE"),
              (Lines{"SOFTWARE", "SOFTWARE\\Classes", "SOFTWARE\\Classes\\CLSID", "SOFTWARE\\Orvane",
                     "SOFTWARE\\Orvane\\Vellora", "SOFTWARE\\Orvane\\Vellora\\Shared", "SOFTWARE\\Orvane\\Vellora\\Tessel",
                     "SOFTWARE\\Orvane\\Vellora\\Tessel\\470"}));
    EXPECT_EQ(RegistryBelow(HKEY_CURRENT_USER, "SOFTWARE"),
              (Lines{"SOFTWARE", "SOFTWARE\\Orvane", "SOFTWARE\\Orvane\\Vellora", "SOFTWARE\\Orvane\\Vellora\\Shared"}));
}

// After "orv-setup unregister" nothing of the installation is left in the registry, not its mark
// either: the next use of a program, "orv-config save" here, registers all that "orv-setup
// register" does (the same keys and values), then sets what it was asked to. The first start
// writes no menu entry of the user's: "orv-setup register" does that.
TEST_F(Install, AProgramsFirstStartRegistersTheInstallation)
{
    const Lines astrRegistered = RegistryBelow(HKEY_LOCAL_MACHINE, "SOFTWARE");
    const std::string strMenuEntry = Root() + "share/applications/orvane-OrvKUtil.desktop";
    std::string strOutput;
    ASSERT_EQ(fixtures::RunTool({Installed("orv-setup"), "unregister"}, &strOutput), 0) << strOutput;
    ASSERT_FALSE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, INSTALLREG_KEY));
    ASSERT_FALSE(fs::exists(strMenuEntry));

    fs::create_directory(Root() + "Scans");
    ASSERT_EQ(fixtures::RunTool({Prefix() + "/bin/orv-config", "save", "pdf", Root() + "Scans"}, &strOutput), 0)
        << strOutput;
    EXPECT_EQ(RegistryBelow(HKEY_LOCAL_MACHINE, "SOFTWARE"), astrRegistered);
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, INSTALLREG_KEY, INSTALLREG_VALUE_FOLDER), Prefix() + "/lib/orvane");
    for (const HelpValue& value : HELP_VALUES)
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, TESSEL_KEY + std::string(value.pszKey), value.pszValue),
                  Guide("UserGuide.html"))
            << value.pszKey;
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, std::string(TESSEL_KEY) + "OrvKSave", "MRUSavePath1"), Root() + "Scans");
    EXPECT_FALSE(fs::exists(strMenuEntry));
}

// The list the install leaves (each file's SHA-256 and its path from the prefix): what "orv-setup
// unregister --files" removes, where it is still as installed. A file of the user's in those
// folders, and an installed one the user changed, stay; so do the folders that then hold them and
// those shared with other software (bin, share/man). A file that an earlier install listed and a
// later install no longer makes stays listed, and goes too. Before, nothing removed the files.
TEST_F(Install, RemovingTheFilesTakesWhatTheInstallPutThereAndNothingElse)
{
    const std::string strManifest = Installed("install_manifest.txt");
    std::string strOutput;
    // Without its list there is nothing to remove by: said, and nothing is done.
    fs::rename(strManifest, strManifest + ".away");
    EXPECT_EQ(fixtures::RunTool({Prefix() + "/bin/orv-setup", "unregister", "--files"}, &strOutput), 1);
    EXPECT_THAT(strOutput, testing::HasSubstr("orv-setup: " + Prefix() + "/lib/orvane holds no list of the files"));
    EXPECT_TRUE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, INSTALLREG_KEY)) << "still registered";
    fs::rename(strManifest + ".away", strManifest);

    Lines astrListed;
    for (const std::string& strLine : LinesOf(OrvReadFile(strManifest))) {
        ASSERT_THAT(strLine, testing::MatchesRegex("[0-9a-f]{64}  [^/].*")) << "a checksum and a path from the prefix";
        astrListed.push_back(strLine.substr(66));
    }
    for (const char* pszExpected : {"bin/orv-config", "bin/orv-setup", "lib/orvane/OrvIOB1", "lib/orvane/de/OrvIOB1_de.so",
                                    "share/orvane/guide/UserGuide.html", "share/man/man1/orv-config.1.gz"})
        EXPECT_THAT(astrListed, testing::Contains(pszExpected));
    // An earlier install's file that this one does not make, unchanged: an install keeps it listed.
    OrvWriteFile(Installed("OrvOld.vpi"), "an earlier version's plug-in");
    std::string strHash;
    ASSERT_EQ(fixtures::RunTool({"sha256sum", Installed("OrvOld.vpi")}, &strHash), 0);
    OrvWriteFile(strManifest, OrvReadFile(strManifest) + strHash.substr(0, 64) + "  lib/orvane/OrvOld.vpi\n");
    ASSERT_EQ(fixtures::RunTool({ORV_CMAKE_COMMAND, "--install", ORV_BUILD_DIR, "--prefix", Prefix()}, &strOutput), 0)
        << strOutput;

    const std::string astrUsers[] = {Prefix() + "/bin/my-tool", Installed("my-notes.txt"), Guide("my-page.html")};
    for (const std::string& strFile : astrUsers)
        OrvWriteFile(strFile, "the user's");
    const std::string strChanged = Guide("sending.html");
    OrvWriteFile(strChanged, OrvReadFile(strChanged) + "<p>the user's note</p>");
    ASSERT_EQ(fixtures::RunTool({Prefix() + "/bin/orv-setup", "unregister", "--files"}, &strOutput), 0) << strOutput;
    EXPECT_THAT(strOutput, testing::HasSubstr("orv-setup: kept " + strChanged + ": it changed since the install"));

    for (const std::string& strPath : astrListed) {
        if (Prefix() + "/" + strPath != strChanged) {
            EXPECT_FALSE(OrvTestExists(Prefix() + "/" + strPath)) << strPath;
        }
    }
    EXPECT_FALSE(OrvTestExists(Installed("OrvOld.vpi")));
    EXPECT_FALSE(OrvTestExists(strManifest));
    for (const std::string& strFile : astrUsers)
        EXPECT_EQ(OrvReadFile(strFile), "the user's") << strFile;
    EXPECT_THAT(OrvReadFile(strChanged), testing::HasSubstr("the user's note"));
    EXPECT_EQ(OrvTestListing(Installed("")), (std::set<std::string>{"my-notes.txt"}));
    EXPECT_EQ(OrvTestListing(Prefix() + "/share/orvane/guide"), (std::set<std::string>{"my-page.html", "sending.html"}));
    EXPECT_EQ(OrvTestListing(Prefix() + "/share/man/man1"), std::set<std::string>{});
    EXPECT_FALSE(fs::exists(Root() + "share/applications/orvane-OrvKUtil.desktop")) << "unregistered as well";
    EXPECT_FALSE(OrvTestKeyExists(HKEY_LOCAL_MACHINE, INSTALLREG_KEY));
}

// "orv-config show" prints the settings the other commands make, as they are; "--help" prints what
// every command does, on the standard output, and succeeds, as "orv-setup --help" does, which also
// says that the Debian package needs no setup command. Both man pages are installed. Before, there
// was no way to see the settings, and "--help" was an unknown command (exit 2).
TEST_F(Install, TheToolsShowTheSettingsAndSayWhatTheyDo)
{
    const COrvPty port("ttyUSB0");
    fs::create_directory(Root() + "Scans");
    const std::string strGuideLine = "user guide:          " + Guide("UserGuide.html") + "\n";
    struct Step {
        Lines astrCommand;   // before "show"; none for the settings as registered
        std::string strShown;
    };
    const Step aSteps[] = {
        {{},
         "port:                none chosen yet\n"
         "communication:       on\n"
         "received documents:  nothing chosen yet\n"
         "searchable PDF:      off\n"
         "language:            en\n"},
        {{"serial", "ttyUSB0", "57600"}, "port:                ttyUSB0 (serial, at most 57600 bit/s)\n"},
        {{"save", "mtiff", Root() + "Scans"},
         "received documents:  saved into " + std::string(Root()) + "Scans, mtiff (one multi-page TIFF file a document)\n"},
        {{"ocr", "on", "deu+eng"},
         "searchable PDF:      on, text recognition in deu+eng, pages fed in turned shown upright\n"},
        {{"ocr", "upright", "off"},
         "searchable PDF:      on, text recognition in deu+eng, pages left as they were fed in\n"},
        {{"language", "fr"}, "language:            fr\n"},
    };
    for (const Step& step : aSteps) {
        SCOPED_TRACE(testing::PrintToString(step.astrCommand));
        std::string strOutput;
        if (!step.astrCommand.empty()) {
            Lines astrCommand = {Prefix() + "/bin/orv-config"};
            astrCommand.insert(astrCommand.end(), step.astrCommand.begin(), step.astrCommand.end());
            ASSERT_EQ(fixtures::RunTool(astrCommand, &strOutput), 0) << strOutput;
        }
        EXPECT_EQ(fixtures::RunTool({Prefix() + "/bin/orv-config", "show"}, &strOutput), 0);
        EXPECT_THAT(strOutput, testing::HasSubstr(step.strShown));
        EXPECT_THAT(strOutput, testing::EndsWith(strGuideLine));
    }

    struct Help {
        Lines astrCommand;
        int iExit;
        const char* pszSays;
    };
    const Help aHelps[] = {
        {{"orv-config", "--help"}, 0, "  show                the settings as they are now\n"},
        {{"orv-config", "-h"}, 0, "usage: orv-config serial PORT [RATE]\n"},
        {{"orv-config", "show", "all"}, 2, "usage: orv-config"},
        {{"orv-config", "--version"}, 2, "usage: orv-config"},
        {{"orv-setup", "--help"}, 0, "The Debian package needs none of\nit"},
        {{"orv-setup", "--help"}, 0, "  unregister --files  the same, then removes the files the install put into its prefix"},
        {{"orv-setup", "register", "again"}, 2, "usage: orv-setup register"},
        {{"orv-setup"}, 2, "usage: orv-setup register"},
    };
    for (const Help& help : aHelps) {
        SCOPED_TRACE(testing::PrintToString(help.astrCommand));
        Lines astrCommand = help.astrCommand;
        astrCommand[0] = Prefix() + "/bin/" + astrCommand[0];
        std::string strOutput;
        EXPECT_EQ(fixtures::RunTool(astrCommand, &strOutput), help.iExit);
        EXPECT_THAT(strOutput, testing::HasSubstr(help.pszSays));
    }

    for (const auto& [pszPage, pszTitle] :
         {std::pair{"orv-config", ".TH ORV-CONFIG 1"}, std::pair{"orv-setup", ".TH ORV-SETUP 1"}}) {
        std::string strPage;
        EXPECT_EQ(fixtures::RunTool({"gzip", "-dc", Prefix() + "/share/man/man1/" + pszPage + ".1.gz"}, &strPage), 0);
        EXPECT_THAT(strPage, testing::StartsWith(pszTitle));
    }
}
