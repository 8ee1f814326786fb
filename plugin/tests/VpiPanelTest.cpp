// A host's page and a plug-in's settings panel: the panel that VpiSdkInit makes sits inside the
// page whose window handle the host handed over, tells the page of changes, and goes with
// VpiSdkUninit, before the library is unloaded.
#include <orv/platform/Window.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>
#include <orv/ui/testing/UiTest.h>

#include "VpiHostPage.h"
#include "VpiTestSupport.h"
#include "common/HelpReg.h"

#include <QCheckBox>
#include <QTest>

namespace {

// TearDown frees the library even when an ASSERT ends a test early; with nothing loaded,
// FreeLibrary does nothing.
class CVpiPanel : public COrvUiTest {
protected:
    void TearDown() override
    {
        m_vpi.FreeLibrary();
        COrvUiTest::TearDown();
    }
    CVpiImport m_vpi;
    const std::string m_strPlugIn = VpiBesideProgram("VpiPanelTest.vpi");
};

} // namespace

TEST_F(CVpiPanel, PanelSitsInsideTheHostsPageAndGoesWithUninit)
{
    CHostPage page;
    ASSERT_NE(page.Hwnd(), 0u);
    ASSERT_EQ(m_vpi.LoadLibrary(m_strPlugIn.c_str()), S_OK);
    VpiSdkInitInfo init = VpiInitRecord();
    // The page's own window handle becomes the parent, and in_dwCreatePanel 1 asks for a panel.
    init.in_pParentWnd = page.Hwnd();
    init.in_dwCreatePanel = 1;
    ASSERT_EQ(m_vpi.Init(&init), S_OK);

    ASSERT_NE(init.out_pPanel, 0u);
    QWidget* pPanel = OrvUiWidget(init.out_pPanel);
    ASSERT_NE(pPanel, nullptr);
    EXPECT_EQ(pPanel->parentWidget(), &page);
    // No window of the class "QWidget" is found, so the panel is no top-level window.
    EXPECT_EQ(FindWindow("QWidget", nullptr), 0u) << "a panel is no top-level window";
    page.Place(pPanel);
    auto* pRetain = OrvUiControl<QCheckBox>(pPanel, VPI_PANEL_IDC_RETAIN);
    ASSERT_NE(pRetain, nullptr);
    EXPECT_EQ(pRetain->text(), "&Retain multipage groupings");
    OrvUiTestPng(&page, "plugin-panel-in-page");

    // Two clicks mean two changes and two posted messages. Because they are posted and not sent,
    // the count is awaited rather than read at once.
    pRetain->click();
    pRetain->click();
    ASSERT_TRUE(OrvUiWaitUntil([&] { return page.nModified == 2; })) << "each change posted to the page";

    ASSERT_EQ(m_vpi.Uninit(), S_OK);
    // Uninit destroys the panel's window and its check box while the library is still loaded.
    EXPECT_FALSE(IsWindow(init.out_pPanel));
    EXPECT_EQ(page.findChild<QCheckBox*>(), nullptr);
    EXPECT_EQ(m_vpi.FreeLibrary(), S_OK);
    EXPECT_FALSE(VpiIsMapped(m_strPlugIn));
}

TEST_F(CVpiPanel, PanelWithoutParentIsPlacedByTheHostAndSpeaksTheRegistrysLanguage)
{
    const std::string strLanguage = "de";
    // The registry's language "de", stored with its terminating zero, decides the texts: the check
    // box below shows the German string.
    ASSERT_EQ(HelpRegSet(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared", "Language",
                         reinterpret_cast<const BYTE*>(strLanguage.c_str()), static_cast<DWORD>(strLanguage.size() + 1),
                         REG_SZ, 1, "", 1),
              S_OK);
    ASSERT_EQ(m_vpi.LoadLibrary(m_strPlugIn.c_str()), S_OK);
    VpiSdkInitInfo init = VpiInitRecord(VPI_LANGUAGE_GERMAN);
    init.in_dwCreatePanel = 1;
    ASSERT_EQ(m_vpi.Init(&init), S_OK);

    QWidget* pPanel = OrvUiWidget(init.out_pPanel);
    ASSERT_NE(pPanel, nullptr);
    // The page is made only after Init; Place reparents the parentless panel into it.
    CHostPage page;
    page.Place(pPanel);
    EXPECT_EQ(pPanel->parentWidget(), &page);
    EXPECT_EQ(OrvUiControl<QCheckBox>(pPanel, VPI_PANEL_IDC_RETAIN)->text(), "&Mehrseitige Gruppierungen beibehalten");
    OrvUiTestPng(&page, "plugin-panel-in-page-de");
    ASSERT_EQ(m_vpi.Uninit(), S_OK);
}

TEST_F(CVpiPanel, ParentThatIsNoWidgetOfTheHostIsRefused)
{
    ASSERT_EQ(m_vpi.LoadLibrary(m_strPlugIn.c_str()), S_OK);
    VpiSdkInitInfo init = VpiInitRecord();
    // 77 is no window of this process's widgets, so Init refuses it and out_pPanel stays 0.
    init.in_pParentWnd = 77;
    init.in_dwCreatePanel = 1;
    EXPECT_EQ(m_vpi.Init(&init), VPI_E_INVALID_ARG);
    EXPECT_EQ(init.out_pPanel, 0u);
}
