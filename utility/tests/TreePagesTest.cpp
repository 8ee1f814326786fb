// The help topics and links pages' logic, without a screen: the contents file read into the tree
// (books, topics, ignored lines, the line that ends the reading), the links read from the registry,
// the button and the images, and what opening a topic or a link starts. The desktop's opener and
// the programs of the links are the probe, which records its arguments.
#include "utility/CommCfgErr.h"
#include "utility/LinksTab.h"
#include "utility/TipsTab.h"

#include <orv/platform/File.h>
#include <orv/platform/Registry.h>
#include <orv/testing/ProbeTest.h>
#include <orv/ui/testing/UiTest.h>

#include "LoggedTest.h"
#include "common/HelpShellExecute.h"
#include "common/LastHr.h"
#include "utility/KPCUtilDlg.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilSettings.h"

#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KUtilTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// The tree as lines: a book's title, or two blanks, a topic's title, "=" and its entry.
template <class TPage, class FnEntry>
Lines TreeLines(const TPage& page, FnEntry fnEntry)
{
    Lines astr;
    for (size_t i = 0; i < page.Items().size(); ++i) {
        const KUtilTreeItem& item = page.Items()[i];
        astr.push_back(item.bBook ? item.strTitle : "  " + item.strTitle + "=" + fnEntry(static_cast<int>(i)));
    }
    return astr;
}

} // namespace

// The pages of a normal sheet that is never shown, and a desktop opener and a program that record
// what they are given.
class KUtilLaunches : public COrvProbeTest {
protected:
    void SetUp() override
    {
        COrvProbeTest::SetUp();
        OrvUiTestApplication();
        LoggedTestSetUpLog();
        HelpShellExecuteSetFirstString(IDS_SHELLEXEC_FIRST);
        std::filesystem::create_directory(Root() + "bin");
        LinkProbe(Root() + "bin/xdg-open");
        LinkProbe(Root() + "bin/program");
        PrependPath(Root() + "bin");
    }

    // Opens the sheet's page of that type, which reads its contents as the page is first shown.
    template <class TPage>
    TPage& Open(CKPCUtilDlg& dlg)
    {
        TPage* pPage = dlg.FindPage<TPage>();
        EXPECT_NE(pPage, nullptr);
        for (size_t i = 0; i < dlg.PageKinds().size(); ++i) {
            if (&dlg.Page(i) == pPage)
                dlg.Sheet().SelectPage(i);
        }
        return *pPage;
    }

    // What the last launch recorded: the arguments after the program's name.
    Lines TakeLaunch()
    {
        Lines astr = AwaitProbeRecord();
        std::filesystem::remove(ProbeOut());
        return astr.size() >= 2 ? Lines(astr.begin() + 2, astr.end()) : astr;
    }

    CRecordingDialogs m_dialogs;
};

TEST(TipsTab, ParsesALineOfTheContentsFile)
{
    struct Case { const char* pszLine; bool bParses; char chType = '\0'; const char* pszTitle = ""; const char* pszTopic = ""; };
    const Case aCases[] = {
        {"1 Getting started", true, '1', "Getting started", ""},
        {"2 Choosing the port=choose_port", true, '2', "Choosing the port", "choose_port"},
        {"2 Equals=in=the topic", true, '2', "Equals", "in=the topic"},
        {":Base guide.html", true, ':', "ase guide.html", ""},   // not a book nor a topic: dropped
        {"3 A deeper level=deeper", true, '3', "A deeper level", "deeper"},
        {"3", true, '3', "", ""},
        {"", false},
        {"1", false},
        {"1 ", false},
        {"2 No topic", false},
        {"2 Empty topic=", false},
        {"2 =topic", false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszLine);
        TIPSITEMINFO info;
        ASSERT_EQ(CTipsTab::ParseEntry(c.pszLine, info), c.bParses);
        if (!c.bParses)
            continue;
        EXPECT_EQ(info.chType, c.chType);
        EXPECT_EQ(info.strTitle, c.pszTitle);
        EXPECT_EQ(info.strTopic, c.pszTopic);
    }
}

// The contents file is the guide's with ".cnt" for its extension; dots in the folders stay.
TEST(TipsTab, FindsTheContentsFileBesideTheGuide)
{
    struct Case { const char* pszGuide; HRESULT hr; const char* pszCnt; };
    const Case aCases[] = {
        {"/usr/share/orvane/guide/UserGuide.html", S_OK, "/usr/share/orvane/guide/UserGuide.cnt"},
        {"/home/ann/.local/share/orvane/guide/UserGuide.html", S_OK, "/home/ann/.local/share/orvane/guide/UserGuide.cnt"},
        {"/opt/v1.2/guide.hlp", S_OK, "/opt/v1.2/guide.cnt"},
        {"", ORVERR1_HR_FAILED, ""},
        {" ", HR_INVALID_DATA, ""},              // the registered default
        {"/opt/v1.2/guide", HR_INVALID_DATA, ""},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszGuide);
        std::string strCnt;
        EXPECT_EQ(CTipsTab::CntPathOf(c.pszGuide, strCnt), c.hr);
        EXPECT_EQ(strCnt, c.pszCnt);
    }
}

TEST_F(KUtilLaunches, TheContentsFileBecomesTheTree)
{
    struct Case { const char* pszName; const char* pszContents; Lines astrTree; };
    const Case aCases[] = {
        {"books, topics, and the lines that are no book nor topic left out",
         ":Base UserGuide.html\r\n:Title The guide\r\n1 Getting started\r\n2 What it does=overview\r\n"
         "3 A deeper level=deeper\r\n2 First setup=first_setup\r\n:Index Guide=UserGuide.hlp\r\n1 Communication\r\n"
         "2 Choosing the port=choose_port\r\n",
         {"Getting started", "  What it does=overview", "  First setup=first_setup", "Communication",
          "  Choosing the port=choose_port"}},
        {"a topic without its entry ends the reading", "1 Book\n2 Read=read\n2 Not a topic\n2 Never read=never\n",
         {"Book", "  Read=read"}},
        {"so does an empty line", "1 Book\n\n2 Never read=never\n", {"Book"}},
        {"and a book without a title", "1\n2 Never read=never\n", {}},
        {"a topic before any book stays at the root", "2 Alone=alone\n1 Book\n", {"  Alone=alone", "Book"}},
    };
    std::filesystem::create_directory(Root() + "guide");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, KUTIL_KEY_HOW_DO_I, "PathToUserGuide", Root() + "guide/UserGuide.html");
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        OrvWriteFile(Root() + "guide/UserGuide.cnt", c.pszContents);
        CKPCUtilDlg dlg(EKUtilMode::eNormal, m_dialogs);
        dlg.Sheet().Start();
        const CTipsTab& tips = Open<CTipsTab>(dlg);
        EXPECT_EQ(TreeLines(tips, [&](int i) { return tips.Info(i).strTopic; }), c.astrTree);
        for (const KUtilTreeItem& item : tips.Items())
            EXPECT_EQ(item.iImage, item.bBook ? KUTIL_IMAGE_BOOK_CLOSED : KUTIL_IMAGE_TOPIC) << item.strTitle;
    }
}

TEST_F(KUtilLaunches, NoGuideLeavesTheTreeEmpty)
{
    for (const char* pszGuide : {" ", "", "missing/UserGuide.html"}) {
        SCOPED_TRACE(pszGuide);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, KUTIL_KEY_HOW_DO_I, "PathToUserGuide", pszGuide);
        CKPCUtilDlg dlg(EKUtilMode::eNormal, m_dialogs);
        dlg.Sheet().Start();
        EXPECT_TRUE(Open<CTipsTab>(dlg).Items().empty());
    }
}

// A topic opens its page of the guide with the desktop's opener, the page's path its one argument;
// a book only opens and closes, with its image and the button's text.
TEST_F(KUtilLaunches, ATopicOpensItsPageAndABookOpensAndCloses)
{
    const std::string strGuide = Root() + "guide/";
    std::filesystem::create_directory(strGuide);
    OrvWriteFile(strGuide + "UserGuide.cnt", "1 Communication\n2 Choosing the port=choose_port\n2 Odd; name=odd; name\n");
    OrvWriteFile(strGuide + "choose_port.html", "<html></html>");
    OrvWriteFile(strGuide + "odd; name.html", "<html></html>");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, KUTIL_KEY_HOW_DO_I, "PathToUserGuide", strGuide + "UserGuide.html");
    CKPCUtilDlg dlg(EKUtilMode::eNormal, m_dialogs);
    dlg.Sheet().Start();
    CTipsTab& tips = Open<CTipsTab>(dlg);
    ASSERT_EQ(tips.Items().size(), 3u);
    EXPECT_EQ(tips.ButtonText(), IDS_TREE_OPEN);

    tips.OnSelChanged(0);
    EXPECT_EQ(tips.ButtonText(), IDS_OPEN_ITEM);
    tips.OnOpenButton();
    EXPECT_TRUE(tips.Items()[0].bExpanded);
    EXPECT_EQ(tips.Items()[0].iImage, KUTIL_IMAGE_BOOK_OPEN);
    EXPECT_EQ(tips.ButtonText(), IDS_CLOSE_ITEM);
    tips.OnItemExpanded(0, false);   // the tree's own collapsing
    EXPECT_EQ(tips.Items()[0].iImage, KUTIL_IMAGE_BOOK_CLOSED);
    EXPECT_EQ(tips.ButtonText(), IDS_OPEN_ITEM);
    tips.OnDoubleClick(0);
    EXPECT_FALSE(std::filesystem::exists(ProbeOut())) << "a book opens nothing";

    tips.OnDoubleClick(1);
    EXPECT_EQ(TakeLaunch(), Lines{strGuide + "choose_port.html"});
    tips.OnSelChanged(2);
    EXPECT_EQ(tips.ButtonText(), IDS_OPEN_ITEM);
    tips.OnOpenButton();
    EXPECT_EQ(TakeLaunch(), Lines{strGuide + "odd; name.html"});

    // A page that is missing is told by the launcher, and nothing starts.
    std::filesystem::remove(strGuide + "choose_port.html");
    OrvUiWhenModal([](QWidget* pBox) { QTest::keyClick(pBox, Qt::Key_Return); });
    tips.OnDoubleClick(1);
    EXPECT_TRUE(LoggedTestHas(Root(), "CTipsTab::OpenTopic - HelpShellExecute failed"));
    EXPECT_FALSE(std::filesystem::exists(ProbeOut()));
}

// The guide that is installed: every topic of its contents has its page.
TEST_F(KUtilLaunches, TheUserGuideHasAPageForEveryTopic)
{
    const std::string strGuide = KUTIL_GUIDE_DIR "/UserGuide.html";
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, KUTIL_KEY_HOW_DO_I, "PathToUserGuide", strGuide);
    CKPCUtilDlg dlg(EKUtilMode::eNormal, m_dialogs);
    dlg.Sheet().Start();
    const CTipsTab& tips = Open<CTipsTab>(dlg);
    ASSERT_FALSE(tips.Items().empty());
    EXPECT_FALSE(LoggedTestHas(Root(), "ParseEntry failed"));
    EXPECT_TRUE(std::filesystem::exists(strGuide));
    for (size_t i = 0; i < tips.Items().size(); ++i) {
        if (tips.Items()[i].bBook)
            continue;
        const std::string& strTopic = tips.Info(static_cast<int>(i)).strTopic;
        EXPECT_TRUE(std::filesystem::exists(tips.TopicPage(strTopic))) << strTopic;
    }
}

namespace {

void WriteLink(const std::string& strGroup, const std::string& strLink, const std::string& strTitle,
               const std::string& strExe, const std::string& strFile, const std::string& strParms, DWORD dwImage)
{
    const std::string strKey = std::string(KUTIL_KEY_CONTACTING_OV) + "\\" + strGroup + "\\" + strLink;
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strKey, "PathToExe", strExe);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strKey, "FileName", strFile);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strKey, "CmdLineParms", strParms);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, strKey, "Title", strTitle);
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, strKey, "ImageID", dwImage);
}

void WriteGroup(const std::string& strGroup, const std::string& strTitle)
{
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, std::string(KUTIL_KEY_CONTACTING_OV) + "\\" + strGroup, "Title", strTitle);
}

} // namespace

// The groups and links an installer wrote, and what each link starts: the desktop's web browser
// with the address alone, no file made for it; a program with the file followed by the parameters;
// the program that opens a document.
TEST_F(KUtilLaunches, LinksStartTheirProgramWithTheirFileAndParameters)
{
    const std::string strReadme = Root() + "Read me.txt";
    OrvWriteFile(strReadme, "text");
    WriteGroup("1 Support", "Support");
    WriteLink("1 Support", "1 Web", "Support on the web", "[use default exe]", "[HTM file]",
              "https://support.example/vellora?a=1&b=2", 2);
    WriteLink("1 Support", "2 Program", "A program", Root() + "bin/program", "notes.txt", " -x \"two words\"", 2);
    WriteLink("1 Support", "3 Readme", "Read me", "[use default exe]", strReadme, "", 3);
    WriteGroup("2 Empty", "No links yet");
    CKPCUtilDlg dlg(EKUtilMode::eNormal, m_dialogs);
    dlg.Sheet().Start();
    CLinksTab& links = Open<CLinksTab>(dlg);
    ASSERT_EQ(TreeLines(links, [&](int i) { return links.Info(i).strPathToExe; }),
              (Lines{"Support", "  Support on the web=[use default exe]", "  A program=" + Root() + "bin/program",
                     "  Read me=[use default exe]", "No links yet"}));
    const std::vector<KUtilTreeItem>& aItems = links.Items();
    EXPECT_TRUE(aItems[0].bExpanded);
    EXPECT_TRUE(aItems[4].bExpanded) << "a group without links is shown expanded";
    EXPECT_EQ(aItems[1].iImage, KUTIL_IMAGE_LINK);
    EXPECT_EQ(aItems[3].iImage, KUTIL_IMAGE_DOCUMENT);

    struct Case { const char* pszName; int iItem; Lines astrArgs; };
    const Case aCases[] = {
        {"the web browser gets the address alone", 1, {"https://support.example/vellora?a=1&b=2"}},
        {"the program gets the file, then the parameters", 2, {"notes.txt", "-x", "two words"}},
        {"the opener of a document gets the document", 3, {strReadme}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        links.OnDoubleClick(c.iItem);
        EXPECT_EQ(TakeLaunch(), c.astrArgs);
    }
    EXPECT_FALSE(std::filesystem::exists("KUtil.HTM"));

    links.OnDoubleClick(0);
    EXPECT_TRUE(aItems[0].bExpanded) << "the tree's own expanding, not the page's";
    EXPECT_FALSE(std::filesystem::exists(ProbeOut())) << "a group starts nothing";
}

TEST_F(KUtilLaunches, NoLinksKeyLeavesTheTreeEmpty)
{
    CKPCUtilDlg dlg(EKUtilMode::eNormal, m_dialogs);
    dlg.Sheet().Start();
    EXPECT_TRUE(Open<CLinksTab>(dlg).Items().empty());
    EXPECT_TRUE(LoggedTestHas(Root(), "CLinksTab::OnInitDialog - procUtilRegOpenKeyEx failed"));
}

// Help in "Port Configuration Error" opens the guide's troubleshooting page, or the guide itself
// when no troubleshooting topic is set (the registered default is a blank).
TEST_F(KUtilLaunches, PortErrorHelpOpensTheTroubleshootingPage)
{
    const std::string strGuide = Root() + "guide/";
    std::filesystem::create_directory(strGuide);
    OrvWriteFile(strGuide + "UserGuide.html", "<html></html>");
    OrvWriteFile(strGuide + "troubleshooting.html", "<html></html>");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "PathToUserGuide", strGuide + "UserGuide.html");
    struct Case { const char* pszIndex; std::string strPage; };
    const Case aCases[] = {{"troubleshooting", strGuide + "troubleshooting.html"}, {" ", strGuide + "UserGuide.html"}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszIndex);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "IoTroubleShooterIndex", c.pszIndex);
        CCommCfgErr dlg(0, nullptr);
        dlg.OnInitDialog();
        dlg.OnHelp();
        EXPECT_EQ(TakeLaunch(), Lines{c.strPage});
    }
}
