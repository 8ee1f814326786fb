// The worker's way with the user's documents: a document handed over becomes searchable in its
// place; one the user moved, replaced or changed meanwhile is left alone; a page without text and
// every failure leave the document as it was saved; a worker killed in the middle leaves the
// document whole, and the next one removes what it left and finishes the job.
#include "OcrTestSupport.h"
#include "PdfTools.h"
#include "TypedPage.h"
#include "ocr/OcrJobs.h"
#include "ocr/OcrWorker.h"

#include <orv/testing/OrvTest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

using namespace fixtures;

namespace {

constexpr DWORD PAGE_WIDTH = 1654;   // A4's width at 200 dpi
constexpr DWORD PAGE_HEIGHT = 500;

Page TypedDocumentPage(DWORD dwSeed)
{
    const TypedPage typed = MakeTypedPage({ETypedLanguage::English, EInk::Bilevel, dwSeed, PAGE_WIDTH, PAGE_HEIGHT});
    return MakePage({false, {TypedPageImage(typed)}});
}

Page BlankPage()
{
    Image image;
    image.picture = {PAGE_WIDTH, PAGE_HEIGHT, 1, Bytes((PAGE_WIDTH + 7) / 8 * PAGE_HEIGHT, 0)};
    image.eCompression = ECompression::G4;
    return MakePage({false, {image}});
}

} // namespace

class OcrWorker : public COrvTest {
protected:
    void SetUp() override
    {
        COrvTest::SetUp();
        std::filesystem::create_directory(Folder());
    }

    std::string Folder() const { return Root() + "Documents"; }
    std::string Document() const { return Folder() + "/OV Capture 042.PDF"; }
    // Its working file while the worker makes it searchable: hidden, as every working file.
    std::string Working() const { return Folder() + "/.OV Capture 042.PDF.part"; }

    // The document saved and handed over, as the save action does it.
    void SaveAndHandOver(const std::vector<Page>& aPages, const std::string& strLanguages = "eng")
    {
        ASSERT_EQ(WritePdf(Document(), aPages), S_OK);
        const int fd = open(Document().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(OcrJobAdd(Folder(), "OV Capture 042.PDF", fd, strLanguages));
        close(fd);
    }

    // The worker's run; the outcomes it would tell the user.
    std::vector<EOcrOutcome> RunWorker()
    {
        std::vector<EOcrOutcome> aTold;
        OcrRunWorker(2, {}, [&](EOcrOutcome eOutcome) { aTold.push_back(eOutcome); });
        return aTold;
    }

    static bool IsSearchable(const std::string& strPath)
    {
        return PdfText(strPath).find_first_not_of(" \n\f") != std::string::npos;
    }

    // Whether the file shows, page for page, what the saved bytes showed.
    bool LooksAsSaved(const std::string& strPath, const std::string& strSaved) const
    {
        const std::string strCopy = Root() + "saved.pdf";
        OrvWriteFile(strCopy, strSaved);
        const int nPages = PdfPageCount(strCopy);
        for (int i = 1; i <= nPages; ++i) {
            if (RenderPdfPageAt(strPath, i, 100) != RenderPdfPageAt(strCopy, i, 100))
                return false;
        }
        return nPages > 0 && PdfPageCount(strPath) == nPages;
    }
};

TEST_F(OcrWorker, AHandedOverDocumentBecomesSearchableInItsPlace)
{
    SaveAndHandOver({TypedDocumentPage(1), TypedDocumentPage(2)});
    const std::string strSaved = OrvReadFile(Document());
    ASSERT_FALSE(IsSearchable(Document()));
    struct stat stBefore{};
    ASSERT_EQ(chmod(Document().c_str(), 0640), 0);
    ASSERT_EQ(stat(Document().c_str(), &stBefore), 0);

    EXPECT_TRUE(RunWorker().empty());
    EXPECT_TRUE(IsSearchable(Document()));
    EXPECT_TRUE(LooksAsSaved(Document(), strSaved)) << "every page looks as before";
    EXPECT_TRUE(PdfPassesQpdf(Document(), nullptr));
    struct stat stAfter{};
    ASSERT_EQ(stat(Document().c_str(), &stAfter), 0);
    EXPECT_EQ(stAfter.st_mode & 07777, 0640u) << "the user's permissions";
    EXPECT_EQ(OrvTestListing(Folder()), std::set<std::string>{"OV Capture 042.PDF"}) << "nothing left beside it";
    EXPECT_TRUE(OcrJobsWaiting().empty());
}

// The user's own doing between the save and the recognition is the user's: it stays as it is.
TEST_F(OcrWorker, WhatTheUserDidMeanwhileIsLeftAlone)
{
    struct Case { const char* pszName; std::function<void()> fnMeanwhile; std::set<std::string> astrLeft; };
    const Case aCases[] = {
        {"a file of the user's put under its name",
         [&] {
             std::filesystem::rename(Document(), Folder() + "/moved.PDF");
             OrvWriteFile(Document(), "the user's");
         },
         {"OV Capture 042.PDF", "moved.PDF"}},
        {"the document changed", [&] { OrvWriteFile(Document(), OrvReadFile(Document()) + "%% a note\n"); },
         {"OV Capture 042.PDF"}},
        {"the document removed", [&] { std::filesystem::remove(Document()); }, {}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SaveAndHandOver({TypedDocumentPage(3)});
        c.fnMeanwhile();
        const std::string strBefore = OrvTestWhatIsAt(Document());
        EXPECT_TRUE(RunWorker().empty());
        EXPECT_EQ(OrvTestWhatIsAt(Document()), strBefore);
        EXPECT_EQ(OrvTestListing(Folder()), c.astrLeft);
        EXPECT_TRUE(OcrJobsWaiting().empty());
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directory(Folder());
    }
}

// A page without text, a language without data: the document stays as it was saved, and only what
// the user can mend is told.
TEST_F(OcrWorker, WhatCannotBeRecognisedStaysAsItWasSaved)
{
    struct Case { const char* pszName; std::vector<Page> aPages; const char* pszLanguages; std::vector<EOcrOutcome> aTold; };
    const Case aCases[] = {
        {"a blank page", {BlankPage()}, "eng", {}},
        {"a language without data", {TypedDocumentPage(4)}, "xyz", {EOcrOutcome::NoLanguageData}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SaveAndHandOver(c.aPages, c.pszLanguages);
        const std::string strSaved = OrvReadFile(Document());
        EXPECT_EQ(RunWorker(), c.aTold);
        EXPECT_TRUE(OrvReadFile(Document()) == strSaved) << "byte for byte";
        EXPECT_EQ(OrvTestListing(Folder()), std::set<std::string>{"OV Capture 042.PDF"});
        EXPECT_TRUE(OcrJobsWaiting().empty());
        std::filesystem::remove(Document());
    }
}

// Killed while it recognises: the document is whole under its name, as it was saved; the next
// worker removes the working file the killed one left, and makes the document searchable.
TEST_F(OcrWorker, AWorkerKilledInTheMiddleLosesNothing)
{
    SaveAndHandOver({TypedDocumentPage(5), TypedDocumentPage(6), TypedDocumentPage(7)});
    const std::string strSaved = OrvReadFile(Document());
    const pid_t pid = OrvRunChild([&] {
        RunWorker();
        return 0;
    });
    EXPECT_TRUE(OrvEventually([&] { return OrvTestIsRecordedWorkingFile(Working()); }));
    kill(pid, SIGKILL);
    EXPECT_EQ(OrvWaitChild(pid), 128 + SIGKILL);
    EXPECT_TRUE(OrvReadFile(Document()) == strSaved) << "whole, as saved";
    EXPECT_EQ(OcrJobsWaiting().size(), 1u) << "the job waits for the next worker";

    EXPECT_TRUE(RunWorker().empty());
    EXPECT_TRUE(IsSearchable(Document()));
    EXPECT_EQ(OrvTestListing(Folder()), std::set<std::string>{"OV Capture 042.PDF"}) << "the leftover removed";
    EXPECT_TRUE(OcrJobsWaiting().empty());
}

// While the broker receives, the worker is held, and let go after; a process that is not the
// worker program is never signalled, whatever it wrote in the lock.
TEST_F(OcrWorker, TheBrokerHoldsTheWorkerWhileItReceives)
{
    const auto fnState = [](pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string strPid, strName, strState;
        stat >> strPid >> strName >> strState;
        return strState;
    };
    const auto fnLockedBy = [] {
        const CUniqueFd fd = OcrWorkerLock();
        char sz[32] = "";
        return fd && pread(fd.Get(), sz, sizeof sz - 1, 0) > 0 ? static_cast<pid_t>(std::atoi(sz)) : 0;
    };
    SaveAndHandOver({TypedDocumentPage(8), TypedDocumentPage(9), TypedDocumentPage(10)});
    ASSERT_EQ(OcrStartWorker(), ERROR_SUCCESS);
    ASSERT_TRUE(OrvEventually([&] { return OrvTestIsRecordedWorkingFile(Working()); }))
        << "the worker at work";
    const pid_t pidWorker = fnLockedBy();
    ASSERT_GT(pidWorker, 0);
    OcrHoldWorker(true);
    EXPECT_TRUE(OrvEventually([&] { return fnState(pidWorker) == "T"; })) << "held";
    OcrHoldWorker(false);
    EXPECT_TRUE(OrvEventually(
        [&] { return OcrJobsWaiting().empty() && !std::filesystem::exists("/proc/" + std::to_string(pidWorker)); }))
        << "let go, it finished and ended";
    EXPECT_TRUE(IsSearchable(Document()));

    // The lock held by another, naming a process that is not the worker program.
    const pid_t pidOther = OrvRunChild([] { return execlp("sleep", "sleep", "60", nullptr); });
    ASSERT_TRUE(OrvEventually([&] { return fnState(pidOther) == "S"; })) << "sleeping";
    const CUniqueFd fdLock = OcrWorkerLock();
    ASSERT_TRUE(fdLock);
    ASSERT_EQ(flock(fdLock.Get(), LOCK_EX | LOCK_NB), 0);
    const std::string strPid = std::to_string(pidOther);
    ASSERT_EQ(ftruncate(fdLock.Get(), 0), 0);
    ASSERT_EQ(pwrite(fdLock.Get(), strPid.data(), strPid.size(), 0), static_cast<ssize_t>(strPid.size()));
    OcrHoldWorker(true);
    EXPECT_EQ(fnState(pidOther), "S") << "not the worker: not held";
    kill(pidOther, SIGKILL);
    OrvWaitChild(pidOther);
}
