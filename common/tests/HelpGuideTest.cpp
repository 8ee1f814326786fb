// The guide's pages for help numbers and topics: what the map beside the guide gives, and the
// guide itself where it gives nothing that can be opened.
#include "common/HelpGuide.h"

#include <orv/testing/OrvTest.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// The fixture supplies Root(), the folder the cases build their guide in, and OrvTestWriteSz for
// the language value.
class HelpGuide : public COrvTest {};

TEST_F(HelpGuide, AControlWithoutAHelpNumberAsksForItsWindows)
{
    // Each pair maps a control's number to a topic; the first pair stands for the window itself.
    const HelpTopic aTopics[] = {{10, 100}, {11, 101}};
    EXPECT_EQ(HelpTopicOf(aTopics, 11), 101u);
    // An unlisted control gets the first entry's topic, and an empty table gives 0.
    EXPECT_EQ(HelpTopicOf(aTopics, 12), 100u) << "the window's: the table's first";
    EXPECT_EQ(HelpTopicOf({}, 12), 0u);
}

TEST_F(HelpGuide, TheMapGivesTheNumbersPageElseTheGuide)
{
    const std::string strGuide = Root() + "guide/UserGuide.html";
    std::filesystem::create_directory(Root() + "guide");
    OrvWriteFile(strGuide, "<html></html>");
    for (const char* pszPage : {"status", "crlf", "serial_rate"})
        OrvWriteFile(Root() + "guide/" + pszPage + ".html", "<html></html>");
    OrvWriteFile(Root() + "outside.html", "<html></html>");
    // Each map line is "number=page". The page name has no extension and is relative to the
    // guide's folder. The malformed, duplicate and escaping lines test how strictly the map is
    // read.
    OrvWriteFile(Root() + "guide/UserGuide.map", "; 1=status\n"
                                                "4097=status\n"
                                                "4098=missing\n"
                                                "4099=../outside\n"
                                                "4100 =status\n"
                                                "x4101=status\n"
                                                "4102=crlf\r\n"
                                                "\n"
                                                "4104=serial_rate\n"
                                                "4104=status\n");
    struct Case { const char* pszName; DWORD dwHelpId; std::string strPage; };
    const Case aCases[] = {
        {"a page of the guide", 4097, Root() + "guide/status.html"},
        {"a line ended by CR LF", 4102, Root() + "guide/crlf.html"},
        {"the first line of a number", 4104, Root() + "guide/serial_rate.html"},
        {"a page that is not there", 4098, strGuide},
        {"a topic outside the guide's folder", 4099, strGuide},
        {"a number the map does not give", 4103, strGuide},
        {"a comment", 1, strGuide},
        {"a number with a blank", 4100, strGuide},
        {"a number with a letter", 4101, strGuide},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(HelpGuideContextPage(strGuide, c.dwHelpId), c.strPage);
    }
    // A blank help file name gives no page at all.
    EXPECT_EQ(HelpGuideContextPage(" ", 4097), "") << "no help file";
    // With no map beside the help file, the help file itself is the page for any number.
    EXPECT_EQ(HelpGuideContextPage(Root() + "other.html", 4097), Root() + "other.html") << "a help file without a map";
}

TEST_F(HelpGuide, ATopicsPageLiesBesideTheGuide)
{
    EXPECT_EQ(HelpGuidePage("/usr/share/guide/UserGuide.html", "troubleshooting"),
              "/usr/share/guide/troubleshooting.html");
    // A blank or empty topic gives the main guide page.
    EXPECT_EQ(HelpGuidePage("/usr/share/guide/UserGuide.html", " "), "/usr/share/guide/UserGuide.html");
    EXPECT_EQ(HelpGuidePage("/usr/share/guide/UserGuide.html", ""), "/usr/share/guide/UserGuide.html");
}

// The pages of the language the programs speak where the guide has them: the map's page, the main
// page and a topic's page; the English page where the language's folder lacks it, and English for
// a language that is no plain name.
TEST_F(HelpGuide, ThePagesOfTheProgramsLanguageWhereTheGuideHasThem)
{
    const std::string strGuide = Root() + "guide/UserGuide.html";
    // The German folder has only the main page and status; serial_rate is left for the English
    // fallback.
    std::filesystem::create_directories(Root() + "guide/de");
    for (const char* pszPage : {"UserGuide", "status", "serial_rate", "de/UserGuide", "de/status"})
        OrvWriteFile(Root() + "guide/" + pszPage + ".html", "<html></html>");
    OrvWriteFile(Root() + "guide/UserGuide.map", "4097=status\n4104=serial_rate\n");
    struct Case { const char* pszLanguage; DWORD dwHelpId; std::string strPage; };
    const Case aCases[] = {
        {"de", 4097, Root() + "guide/de/status.html"},
        {"de", 4103, Root() + "guide/de/UserGuide.html"},
        {"de", 4104, Root() + "guide/serial_rate.html"},
        {"fr", 4097, Root() + "guide/status.html"},
        {"", 4097, Root() + "guide/status.html"},
        {"..", 4097, Root() + "guide/status.html"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(std::string(c.pszLanguage) + " " + std::to_string(c.dwHelpId));
        // The language is read from this value on each call, so each case sets its own.
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared", "Language", c.pszLanguage);
        EXPECT_EQ(HelpGuideContextPage(strGuide, c.dwHelpId), c.strPage);
    }
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared", "Language", "de");
    // A topic page missing in both languages still gives the English path, not the German one.
    EXPECT_EQ(HelpGuidePage(strGuide, "troubleshooting"), Root() + "guide/troubleshooting.html");
    // A blank topic gives the language's own main page.
    EXPECT_EQ(HelpGuidePage(strGuide, " "), Root() + "guide/de/UserGuide.html");
}
