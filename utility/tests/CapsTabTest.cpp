// The receiving-documents page: which plug-ins of the folder it lists and keeps initialised, what
// applying shows, forwards and writes, and, in the sheet's view, the save and store actions' panels
// inside the page as the user switches between them (with pictures in each language).
#include "utility/CapsTab.h"

#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>

#include "KUtilTestSupport.h"
#include "actions/SaveResource.h"
#include "plugin/tests/VpiTestPlugIn.h"
#include "utility/KPCUtilDlg.h"
#include "utility/KPCUtilDlgView.h"
#include "utility/KUtilDialogs.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilSettings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

constexpr size_t CAPS_PAGE = 1;   // after the communication page

// Keeps a recording test plug-in beside the program loaded while it lives, so that what a test
// scripts through it holds when the page loads the same module from the plug-ins' folder.
class CScriptedPlugIn {
public:
    explicit CScriptedPlugIn(const char* pszFile) : m_hModule(LoadLibrary((BinFolder() + pszFile).c_str()))
    {
        EXPECT_NE(m_hModule, nullptr);
    }
    ~CScriptedPlugIn() { FreeLibrary(m_hModule); }
    CScriptedPlugIn(const CScriptedPlugIn&) = delete;
    CScriptedPlugIn& operator=(const CScriptedPlugIn&) = delete;

    void Script(const char* pszCall, HRESULT hr, const char* pszText = nullptr) const
    {
        reinterpret_cast<PFNVPITESTSETRESULT>(GetProcAddress(m_hModule, "VpiTestSetResult"))(pszCall, hr);
        if (pszText != nullptr)
            reinterpret_cast<PFNVPITESTSETTEXT>(GetProcAddress(m_hModule, "VpiTestSetText"))(pszCall, pszText);
    }

private:
    HMODULE m_hModule;
};

std::vector<std::string> Descriptions(const CCapsTab& caps)
{
    std::vector<std::string> astr;
    for (const ComboItemInfo& entry : caps.Entries())
        astr.push_back(entry.strDescription);
    return astr;
}

} // namespace

class CapsTab : public CKUtilTest {
protected:
    void SetUp() override
    {
        CKUtilTest::SetUp();
        SetUpPlugIns();
    }

    // The calls the recording test plug-ins noted, by name, since the last look.
    Calls TakeJournal() const
    {
        Calls astrCalls;
        std::ifstream journal(Root() + VPI_TEST_JOURNAL);
        for (std::string strLine; std::getline(journal, strLine);)
            astrCalls.push_back(strLine.substr(0, strLine.find(' ')));
        std::filesystem::remove(Root() + VPI_TEST_JOURNAL);
        return astrCalls;
    }

    // The page of a sheet, initialised as when the user first opens its tab.
    static CCapsTab& OpenPage(CTestSheet& sheet)
    {
        sheet.Dlg().Sheet().SelectPage(CAPS_PAGE);
        return *sheet.Dlg().FindPage<CCapsTab>();
    }
};

// Only action plug-ins are listed, each with its panel where it makes one; a formatter is
// initialised, uninitialised and unloaded at once. The saved choice is found in any letter case,
// an unknown one leaves the first entry chosen. Every listed plug-in is uninitialised once, then
// unloaded, when the page goes.
TEST_F(CapsTab, ListsTheActionPlugInsAndKeepsThemUntilThePageGoes)
{
    AddPlugIn("A-Recording.vpi", "VpiTest.vpi");
    AddPlugIn("Format.vpi", "VpiTestFormatter.vpi");
    AddPlugIn("OrvKSave.vpi");
    AddPlugIn("OrvKStor.vpi");
    struct Case { const char* pszSaved; int iSelected; };
    const Case aCases[] = {{"orvkstor.VPI", 2}, {"Unknown.vpi", 0}, {"A-Recording.vpi", 0}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszSaved);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, "SelActionPlugin", c.pszSaved);
        {
            CInProcessWindows windows;
            CTestSheet sheet(EKUtilMode::eNormal, windows);
            const CCapsTab& caps = OpenPage(sheet);
            EXPECT_EQ(Descriptions(caps), (std::vector<std::string>{"Recording test plug-in", "automatically save to file",
                                                                    "open the Save-to-File Assistant"}));
            ASSERT_EQ(caps.Entries().size(), 3u);
            EXPECT_EQ(caps.Entries()[0].hPanel, 0u) << "the recording plug-in makes no panel";
            EXPECT_NE(caps.Entries()[1].hPanel, 0u);
            EXPECT_NE(caps.Entries()[2].hPanel, 0u);
            EXPECT_EQ(caps.Selected(), c.iSelected);
            EXPECT_EQ(caps.ShownPanel(), caps.Entries()[static_cast<size_t>(c.iSelected)].hPanel);
            EXPECT_EQ(TakeJournal(), (Calls{"InitInstance", "Init", "InitInstance", "Init", "Uninit", "ExitInstance"}))
                << "the formatter goes at once, uninitialised first; the action stays";
        }
        EXPECT_EQ(TakeJournal(), (Calls{"Uninit", "ExitInstance"}));
    }
}

// A plug-in that declines at its Init stays listed; applying with it chosen shows its message (as
// long as the record holds, in any script) with the exclamation icon, then forwards the apply.
TEST_F(CapsTab, ApplyShowsADeclinedPlugInsMessageThenForwardsTheApply)
{
    AddPlugIn("A-Recording.vpi", "VpiTest.vpi");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, "SelActionPlugin", "A-Recording.vpi");
    const CScriptedPlugIn recording("VpiTest.vpi");
    std::string strMessage;
    for (size_t i = 0; i < VPI_MESSAGE_CCH - 1; ++i)
        strMessage += "é";   // two bytes each in UTF-8: twice what the record's characters hold
    recording.Script("Init", VPI_E_DECLINED, strMessage.c_str());
    CInProcessWindows windows;
    CTestSheet sheet(EKUtilMode::eNormal, windows);
    CCapsTab& caps = OpenPage(sheet);
    ASSERT_EQ(caps.Entries().size(), 1u);
    TakeJournal();

    std::string strText, strCaption;
    QMessageBox::Icon eIcon = QMessageBox::NoIcon;
    OrvUiWhenModal([&](QWidget* pModal) {
        auto* pBox = qobject_cast<QMessageBox*>(pModal);
        ASSERT_NE(pBox, nullptr);
        strText = pBox->text().toStdString();
        strCaption = pBox->windowTitle().toStdString();
        eIcon = pBox->icon();
        pBox->done(QMessageBox::Ok);
    });
    ASSERT_TRUE(caps.OnApply());
    EXPECT_EQ(strText, strMessage);
    EXPECT_EQ(strCaption, "OV Vellora Utility");
    EXPECT_EQ(eIcon, QMessageBox::Warning);
    EXPECT_EQ(TakeJournal(), Calls{"OnApply"});
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, "SelActionPlugin"), "A-Recording.vpi");
}

// A plug-in whose Init fails ends the listing: it is freed at once, without an Uninit it is not
// owed, and the page keeps what it listed before it, with nothing chosen (the steps after the
// listing are not taken), so that applying writes nothing.
TEST_F(CapsTab, AnInitFailureEndsTheListingKeepingWhatWasListed)
{
    AddPlugIn("A-Recording.vpi", "VpiTest.vpi");
    AddPlugIn("B-Failing.vpi", "VpiTestFormatter.vpi");
    AddPlugIn("OrvKStor.vpi");
    const CScriptedPlugIn failing("VpiTestFormatter.vpi");
    failing.Script("Init", VPI_E_FAILED);
    TakeJournal();
    {
        CInProcessWindows windows;
        CTestSheet sheet(EKUtilMode::eNormal, windows);
        const CCapsTab& caps = OpenPage(sheet);
        EXPECT_EQ(Descriptions(caps), std::vector<std::string>{"Recording test plug-in"});
        EXPECT_EQ(caps.Selected(), -1);
        EXPECT_TRUE(sheet.Dlg().Sheet().Apply());
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, "SelActionPlugin"), "OrvKSave.vpi");
        EXPECT_EQ(TakeJournal(), (Calls{"InitInstance", "Init", "Init"}));
    }
    EXPECT_EQ(TakeJournal(), (Calls{"Uninit", "ExitInstance"}));
}

// The choice goes to the broker's key, and the apply to the chosen plug-in only. With no plug-ins'
// folder the page opens with an empty list and writes nothing.
TEST_F(CapsTab, ApplyWritesTheChoiceAndForwardsTheApplyToIt)
{
    AddPlugIn("A-Recording.vpi", "VpiTest.vpi");
    AddPlugIn("OrvKStor.vpi");
    struct Case { int iEntry; const char* pszWritten; Calls astrForwarded; };
    const Case aCases[] = {{1, "OrvKStor.vpi", {}}, {0, "A-Recording.vpi", {"OnApply"}}};
    CInProcessWindows windows;
    CTestSheet sheet(EKUtilMode::eNormal, windows);
    CCapsTab& caps = OpenPage(sheet);
    ASSERT_EQ(caps.Entries().size(), 2u);
    TakeJournal();
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszWritten);
        caps.OnSelChange(c.iEntry);
        EXPECT_TRUE(caps.IsModified());
        EXPECT_EQ(caps.ShownPanel(), caps.Entries()[static_cast<size_t>(c.iEntry)].hPanel);
        ASSERT_TRUE(sheet.Dlg().Sheet().Apply());
        EXPECT_FALSE(caps.IsModified());
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, "SelActionPlugin"), c.pszWritten);
        EXPECT_EQ(TakeJournal(), c.astrForwarded);
    }

    OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, "PathToPlugins", "");
    CTestSheet empty(EKUtilMode::eNormal, windows);
    EXPECT_TRUE(OpenPage(empty).Entries().empty());
    ASSERT_TRUE(empty.Dlg().Sheet().Apply());
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, "SelActionPlugin"), "A-Recording.vpi");
}

// In the sheet's view: the chosen plug-in's panel shows inside the page, at the panel's place,
// the other one hidden; a change in a panel marks the page modified. Pictures of the page with
// each panel in each language (the utility's and the actions' language libraries).
TEST_F(CapsTab, SwitchingShowsEachPanelInsideThePage)
{
    AddPicturedPlugIns();
    for (const char* pszLanguage : {"en", "de", "fr"}) {
        SCOPED_TRACE(pszLanguage);
        const COrvUiTestLanguage texts("OrvKUtil", pszLanguage);
        CKUtilDialogs dialogs;
        CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
        CKPCUtilDlgView view(dlg);
        view.show();
        dlg.Sheet().SelectPage(CAPS_PAGE);
        CCapsTab& caps = *dlg.FindPage<CCapsTab>();
        ASSERT_EQ(caps.Entries().size(), 2u);
        QWidget* pPage = view.PageView(CAPS_PAGE);
        QWidget* pSave = OrvUiWidget(caps.Entries()[0].hPanel);
        QWidget* pStore = OrvUiWidget(caps.Entries()[1].hPanel);
        ASSERT_NE(pSave, nullptr);
        ASSERT_NE(pStore, nullptr);
        auto* pNames = OrvUiControl<QComboBox>(pSave, IDC_SAVE_NAMES);
        ASSERT_TRUE(OrvUiWaitUntil([&] { return pNames->count() == 2; })) << "the save panel's lists are filled";
        EXPECT_EQ(pSave->parentWidget(), pPage);
        EXPECT_EQ(pStore->parentWidget(), pPage);
        EXPECT_TRUE(pSave->isVisible());
        EXPECT_FALSE(pStore->isVisible());
        EXPECT_EQ(pSave->pos(), OrvUiControl(pPage, IDC_CAPS_PANEL_PLACE)->pos());
        EXPECT_TRUE(pPage->rect().contains(pSave->geometry()));
        EXPECT_GE(pSave->width(), pSave->minimumSizeHint().width()) << "no text of the panel is cut";
        auto* pPlugIns = OrvUiControl<QComboBox>(pPage, IDC_CAPS_PLUGINS);
        EXPECT_GE(pPlugIns->width(), pPlugIns->sizeHint().width()) << "each description is read whole";
        EXPECT_TRUE(pPage->rect().contains(pPlugIns->geometry()));
        OrvUiTestPng(&view, std::string("utility-receiving-save-") + pszLanguage);

        pPlugIns->setCurrentIndex(1);
        emit pPlugIns->activated(1);
        EXPECT_FALSE(pSave->isVisible());
        EXPECT_TRUE(pStore->isVisible());
        EXPECT_EQ(pStore->pos(), pSave->pos());
        OrvUiTestPng(&view, std::string("utility-receiving-store-") + pszLanguage);

        pPlugIns->setCurrentIndex(0);
        emit pPlugIns->activated(0);
        ASSERT_TRUE(dlg.Sheet().Apply());
        ASSERT_FALSE(caps.IsModified());
        pNames->setCurrentIndex(1);
        emit pNames->activated(1);
        EXPECT_TRUE(OrvUiWaitUntil([&] { return caps.IsModified(); })) << "the panel's message reached the page";
    }
}

// The sheet opens as large as its largest page, in each language: choosing a tab never resizes
// or moves it (the receiving page, wider and taller with the action plug-ins' panels, made the
// sheet grow and jump when it was first shown, in German and French).
TEST_F(CapsTab, TheSheetKeepsItsSizeAndPlaceFromPageToPage)
{
    for (const char* pszFile : {"OrvKSave.vpi", "OrvKStor.vpi", "OrvPagis.vpi", "OrvK2MTF.vpi", "OrvK2PDF.vpi",
                                "OrvK2TIF.vpi"})
        AddPlugIn(pszFile);
    for (const char* pszLanguage : {"en", "de", "fr"}) {
        SCOPED_TRACE(pszLanguage);
        const COrvUiTestLanguage texts("OrvKUtil", pszLanguage);
        CKUtilDialogs dialogs;
        CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
        CKPCUtilDlgView view(dlg);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        const QRect rcOpened = view.frameGeometry();
        QTabBar* pTabs = view.findChild<QTabWidget*>()->tabBar();
        for (const int iPage : {1, 2, 3, 0, 1}) {
            SCOPED_TRACE(iPage);
            QTest::mouseClick(pTabs, Qt::LeftButton, {}, pTabs->tabRect(iPage).center());
            QCoreApplication::sendPostedEvents();   // the layouts' requests
            ASSERT_EQ(dlg.Sheet().ActivePage(), static_cast<size_t>(iPage));
            EXPECT_EQ(view.frameGeometry(), rcOpened);
        }
    }
}
