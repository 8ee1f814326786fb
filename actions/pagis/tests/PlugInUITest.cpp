// The Pagis action's settings panel: its logic (CPlugInUI) without a screen, and its widget inside
// a host's page, made by the plug-in as the configuration utility would have it make it.
#include <orv/platform/Window.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>
#include <orv/ui/testing/UiTest.h>

#include "ActionTestSupport.h"
#include "PagisTestSupport.h"
#include "actions/pagis/PagisInbox.h"
#include "actions/pagis/PlugInUI.h"
#include "common/HelpReg.h"
#include "plugin/tests/VpiHostPage.h"
#include "plugin/tests/VpiRecords.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace fixtures;

namespace {

// Control ids of the panel's widgets, looked up with OrvUiControl.
constexpr int IDC_OPEN_INBOX = 1001;
constexpr int IDC_TEXT = 1004;
constexpr int IDC_PICTURE = 1005;
constexpr int IDC_GROUP = 108;

// Tests of the panel's logic alone, with no application object and no widget.
class PlugInUI : public CPagisTest {};

// The widget needs the application object, which a fixture that starts programs does not make.
class PlugInUIView : public CPagisTest {
protected:
    void SetUp() override
    {
        CPagisTest::SetUp();
        OrvUiTestApplication();
    }
    void TearDown() override
    {
        // The plug-in library is unloaded after each test, including one that stopped early,
        // before the base TearDown restores the environment.
        m_vpi.FreeLibrary();
        CPagisTest::TearDown();
    }

    // The plug-in's panel made inside the page, as the utility asks for it.
    QWidget* MakePanel(CHostPage& page, HRESULT hrInit)
    {
        // in_pParentWnd gives the page as the parent and in_dwCreatePanel asks Init for a panel.
        // hrInit lets a test expect an Init that declines yet still returns a panel.
        EXPECT_EQ(m_vpi.LoadLibrary((ActionProgramFolder() + "OrvPagis.vpi").c_str()), S_OK);
        VpiSdkInitInfo init = VpiInitRecord();
        init.in_pParentWnd = page.Hwnd();
        init.in_dwCreatePanel = 1;
        EXPECT_EQ(m_vpi.Init(&init), hrInit);
        QWidget* pPanel = OrvUiWidget(init.out_pPanel);
        EXPECT_NE(pPanel, nullptr);
        if (pPanel != nullptr) {
            // The page's window handle must have become the panel widget's Qt parent.
            EXPECT_EQ(pPanel->parentWidget(), &page);
            page.Place(pPanel);
        }
        // Kept so that a test can check with IsWindow that Uninit destroyed the panel.
        m_hPanel = init.out_pPanel;
        return pPanel;
    }

    CVpiImport m_vpi;
    HWND m_hPanel = 0;
};

} // namespace

TEST_F(PlugInUI, TheTextAndTheButtonFollowTheInboxCheck)
{
    // The two 2.0 installs differ in build number (2.0.118 against 2.0.118jx) and in the Send To
    // entry. Only the jx install gives the other-user text, and DisableWrongUser 1 turns that into
    // the ready text with Open Inbox enabled.
    struct Case { const char* pszName; PagisSetup setup; DWORD dwDisableWrongUser; UINT uTextId; bool bOpenInbox; };
    const Case aCases[] = {
        {"ready", {}, 0, pagis::IDS_PANEL_READY, true},
        {"not installed", {.bInboxClass = false}, 0, pagis::IDS_PANEL_NOT_INSTALLED, false},
        {"incompatible", {.strVersion = "2.0", .strBuildNumber = "2.0.118", .bSendToEntry = true}, 0,
         pagis::IDS_PANEL_NOT_INSTALLED, false},
        {"installed by another user", {.strVersion = "2.0", .strBuildNumber = "2.0.118jx"}, 0,
         pagis::IDS_PANEL_WRONG_USER, false},
        {"installed by another user, let pass", {.strVersion = "2.0", .strBuildNumber = "2.0.118jx"}, 1,
         pagis::IDS_PANEL_READY, true},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Install clears what the previous case wrote, and each case sets DisableWrongUser again,
        // so no case depends on the one before it.
        Install(c.setup);
        SetSetting("DisableWrongUser", c.dwDisableWrongUser);
        pagis::CPlugInUI ui;
        ui.OnInitDialog();
        EXPECT_EQ(ui.TextId(), c.uTextId);
        EXPECT_EQ(ui.IsOpenInboxEnabled(), c.bOpenInbox);
    }
    // The log gathers every case, so this shows only that some case logged a location it rejected.
    EXPECT_TRUE(LogHas("CPlugInUI::OnInitDialog - Invalid Registered PagisInboxLocation"));

    // Before: settings that cannot be read left the panel promising to save.
    HelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, pagis::SETTINGS_KEY, FALSE);
    pagis::CPlugInUI ui;
    ui.OnInitDialog();
    EXPECT_EQ(ui.TextId(), pagis::IDS_PANEL_NOT_INSTALLED);
    EXPECT_FALSE(ui.IsOpenInboxEnabled());
    // With nothing found to open, OnOpenInbox refuses rather than trying.
    EXPECT_EQ(ui.OnOpenInbox(), VPI_E_INVALID_STATE);
}

TEST_F(PlugInUI, OpenInboxShowsTheInboxFolder)
{
    Install({});
    // The opener is started only for an existing folder, and Install writes just the location.
    std::filesystem::create_directory(Inbox());
    pagis::CPlugInUI ui;
    ui.OnInitDialog();
    ASSERT_EQ(ui.OnOpenInbox(), S_OK);
    // Index 1 of the probe's record is the path the probe ran as, and index 2 is its argument,
    // here the inbox folder.
    const std::vector<std::string> astrRecord = AwaitProbeRecord();
    ASSERT_EQ(astrRecord.size(), 3u);
    EXPECT_EQ(astrRecord[1], Root() + "bin/xdg-open");
    EXPECT_EQ(astrRecord[2], Inbox());
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomLaunchPagisInbox - Launching Pagis Inbox"));

    // An inbox that is not there yet cannot be shown.
    std::filesystem::remove(Inbox());
    // Code 2 in the log is the file-not-found error the launch reported for the missing folder.
    EXPECT_EQ(ui.OnOpenInbox(), VPI_E_FAILED);
    EXPECT_TRUE(LogHas("VpiCustom--VpiCustomLaunchPagisInbox - CreateProcess " + Inbox() + " Failed - Code = 2"));
}

TEST_F(PlugInUIView, ThePanelInTheHostsPageShowsPagisIsReadyAndOpensTheInbox)
{
    Install({});
    std::filesystem::create_directory(Inbox());
    CHostPage page;
    QWidget* pPanel = MakePanel(page, S_OK);
    ASSERT_NE(pPanel, nullptr);
    EXPECT_EQ(OrvUiControl<QGroupBox>(pPanel, IDC_GROUP)->title(), "Save To Pagis Inbox");
    EXPECT_EQ(OrvUiControl<QLabel>(pPanel, IDC_TEXT)->text(),
              "Automatically save captured documents as multi-page XIF files in the Pagis Inbox.");
    // The picture control must carry a loaded image.
    EXPECT_FALSE(OrvUiControl<QLabel>(pPanel, IDC_PICTURE)->pixmap().isNull());
    auto* pOpenInbox = OrvUiControl<QPushButton>(pPanel, IDC_OPEN_INBOX);
    ASSERT_NE(pOpenInbox, nullptr);
    EXPECT_EQ(pOpenInbox->text(), "Open Inbox");
    EXPECT_TRUE(pOpenInbox->isEnabled());

    // A real mouse click on the button must start the opener with the inbox, just as OnOpenInbox
    // does.
    QTest::mouseClick(pOpenInbox, Qt::LeftButton);
    EXPECT_EQ(AwaitProbeRecord().at(2), Inbox());

    ASSERT_EQ(m_vpi.Uninit(), S_OK);
    EXPECT_FALSE(IsWindow(m_hPanel)) << "the panel goes with Uninit, before the library";
    // Once the panel is gone, no button of it is left in the page.
    EXPECT_EQ(page.findChild<QPushButton*>(), nullptr);
}

TEST_F(PlugInUIView, ThePanelWarnsWhenPagisIsOfAnotherUser)
{
    // The same version and jx build number that the logic test reports as another user's
    // installation.
    Install({.strVersion = "2.0", .strBuildNumber = "2.0.118jx"});
    CHostPage page;
    QWidget* pPanel = MakePanel(page, VPI_E_DECLINED);   // declined, yet the panel says why
    ASSERT_NE(pPanel, nullptr);
    EXPECT_EQ(OrvUiControl<QLabel>(pPanel, IDC_TEXT)->text(),
              "WARNING:\nYou cannot transfer documents to Pagis until you  log on as the user-name that installed "
              "Pagis.");
    EXPECT_FALSE(OrvUiControl<QPushButton>(pPanel, IDC_OPEN_INBOX)->isEnabled());
    // The whole page, not only the panel, is saved as an image to show the warning's layout.
    OrvUiTestPng(&page, "pagis-panel-wrong-user");
    ASSERT_EQ(m_vpi.Uninit(), S_OK);
}

TEST_F(PlugInUIView, AFailedInitLeavesNoPanel)
{
    Install({});
    // With AutoLaunchPagis set to 2, Init is expected to fail, return no panel handle and leave no
    // widget in the page.
    SetSetting("AutoLaunchPagis", 2);
    CHostPage page;
    ASSERT_EQ(m_vpi.LoadLibrary((ActionProgramFolder() + "OrvPagis.vpi").c_str()), S_OK);
    VpiSdkInitInfo init = VpiInitRecord();
    init.in_pParentWnd = page.Hwnd();
    init.in_dwCreatePanel = 1;
    EXPECT_EQ(m_vpi.Init(&init), VPI_E_FAILED);
    EXPECT_EQ(init.out_pPanel, 0u);
    // Before: the panel stayed in the page while the host unloaded the library under it.
    EXPECT_EQ(page.findChild<QPushButton*>(), nullptr);
}

// The panel as the user sees it in each language (the plug-in's language libraries).
TEST_F(PlugInUIView, PicturesInEachLanguage)
{
    Install({});
    std::filesystem::create_directory(Inbox());
    struct Language { const char* pszName; const char* pszGroup; };
    const Language aLanguages[] = {
        {"en", "Save To Pagis Inbox"},
        {"de", "Im Pagis-Posteingang speichern"},
        {"fr", "Enregistrer dans la boîte de réception Pagis"},
    };
    for (const Language& language : aLanguages) {
        SCOPED_TRACE(language.pszName);
        // The Language value stays in the registry across passes, so English comes first, before
        // any other language has been written.
        if (std::string(language.pszName) != "en")   // English: the plug-in's own texts
            OrvTestWriteSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared", "Language", language.pszName);
        CHostPage page;
        QWidget* pPanel = MakePanel(page, S_OK);
        ASSERT_NE(pPanel, nullptr);
        EXPECT_EQ(OrvUiControl<QGroupBox>(pPanel, IDC_GROUP)->title(), language.pszGroup);
        OrvUiTestPng(pPanel, std::string("pagis-panel-ready-") + language.pszName);
        // Each pass ends with Uninit and FreeLibrary, so the next MakePanel loads and initialises
        // the plug-in again under the new Language value.
        ASSERT_EQ(m_vpi.Uninit(), S_OK);
        m_vpi.FreeLibrary();
    }
}
