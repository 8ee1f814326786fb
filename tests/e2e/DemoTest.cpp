// The demo's driver (OrvDemo, as ./build.sh demo runs it) on this test's installation: the session
// of shapes and typed pages arrives whole, text recognition makes the typed document searchable
// with the words of its pages, and the demo says so of every PDF; a step that cannot be taken
// stops it with its reason.
#include <orv/platform/UniqueFd.h>

#include "EndToEnd.h"
#include "GeneratedPages.h"
#include "PdfTools.h"
#include "TypedPage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace e2e;
using namespace fixtures;
using testing::HasSubstr;

namespace fs = std::filesystem;

class CDemo : public CEndToEnd {
protected:
    // OrvDemo with one document of one page of shapes before the typed one: its exit code, its
    // output in *out_pstrOutput.
    int RunDemo(std::string* out_pstrOutput) const
    {
        return RunTool({m_strBin + "OrvDemo", "--programs", m_strBin, "--generate", "1x1"}, out_pstrOutput);
    }
};

// The typed document is searchable with the words typed on its pages, and its pages show what was
// sent; the page of shapes has no text, and the demo says why. For each PDF the demo gives its path,
// pages and words, then how long the session and the recognition took.
TEST_F(CDemo, ShowsTheTypedPagesSearchable)
{
    std::string strOutput;
    ASSERT_EQ(RunDemo(&strOutput), 0) << strOutput;
    const std::vector<std::string> astrSaved = SavedEntries();
    ASSERT_EQ(astrSaved.size(), 2u) << strOutput;
    const std::string& strShapes = astrSaved[0];
    const std::string& strTyped = astrSaved[1];

    std::vector<Image> aTypedImages;
    std::vector<std::string> aTypedWords;
    for (DWORD iPage = 1; iPage <= 2; ++iPage) {
        const TypedPage typed = appliance::TypedDocumentPage(iPage);
        aTypedImages.push_back(TypedPageImage(typed));
        const std::vector<std::string> aWords = SplitWords(typed.Text());
        aTypedWords.insert(aTypedWords.end(), aWords.begin(), aWords.end());
    }
    EXPECT_EQ(aTypedImages[0].eCompression, ECompression::G4);
    EXPECT_EQ(aTypedImages[1].eCompression, ECompression::Jpeg);
    ExpectPdfShowsImages(strTyped, aTypedImages);
    const std::vector<std::string> aRead = SplitWords(PdfText(strTyped));
    EXPECT_GE(WordAccuracy(aTypedWords, aRead), 0.95);
    ExpectPdfShowsImages(strShapes, {appliance::GeneratedImage(1, 1)});

    EXPECT_THAT(strOutput, HasSubstr(strShapes + "\n  1 page; qpdf --check: no faults; every pixel as sent\n"
                                                 "  searchable: no, text recognition found no words on its pages ("));
    EXPECT_THAT(strOutput, HasSubstr(strTyped + "\n  2 pages; qpdf --check: no faults\n  searchable: " +
                                     std::to_string(aRead.size()) + " words, "));
    EXPECT_THAT(strOutput, testing::ContainsRegex("The session took [0-9]+\\.[0-9] s, text recognition after it "
                                                  "[0-9]+\\.[0-9] s"));
    EXPECT_THAT(strOutput, HasSubstr("demo: every document arrived whole, the typed one searchable"));
}

// A checker that is not installed, or a port the broker cannot open: the demo stops there, says why,
// and ends with exit status 1.
TEST_F(CDemo, StopsAtAStepThatFailsWithItsReason)
{
    // Every program of the system's own path but qpdf.
    const std::string strTools = Root() + "tools";
    fs::create_directories(strTools);
    for (const char* pszTool : {"pdfinfo", "pdftoppm", "pdftotext"})
        fs::create_symlink(fs::path("/usr/bin") / pszTool, fs::path(strTools) / pszTool);
    {
        COrvTestEnvironment environment;
        environment.Set("PATH", strTools);
        std::string strOutput;
        EXPECT_EQ(RunDemo(&strOutput), 1) << strOutput;
        EXPECT_THAT(strOutput, HasSubstr("demo: no qpdf, which checks the documents: install the package qpdf\n"));
        EXPECT_THAT(strOutput, testing::Not(HasSubstr("starting the broker")));
    }

    // The port's name taken by a terminal that another program holds: the broker cannot open it.
    const COrvPty held("ttyOrvDemo");
    const CUniqueFd fdHeld(open((Root() + "dev/ttyOrvDemo").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_EQ(flock(fdHeld.Get(), LOCK_EX | LOCK_NB), 0);
    std::string strOutput;
    EXPECT_EQ(RunDemo(&strOutput), 1) << strOutput;
    EXPECT_THAT(strOutput, HasSubstr("demo: the broker could not open its port ttyOrvDemo"));
    EXPECT_THAT(strOutput, HasSubstr("Port1Open - CreateFile Failed = 5")) << "its log shown";
    EXPECT_THAT(strOutput, testing::Not(HasSubstr("the appliance sends")));
    EXPECT_TRUE(SavedEntries().empty());
}
