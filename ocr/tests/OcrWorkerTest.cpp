// The worker's way with the user's documents: a document handed over becomes searchable in its
// place; one the user moved, replaced, changed or deleted, before or during recognition, is left
// as the user left it; a page without text and every failure leave the document as it was saved,
// and a failure is told once; one for room or permission is tried again by the next worker, a
// bounded number of times; a worker killed in the middle leaves the document whole, and the next
// one removes what it left and finishes the job. The broker's hold is a lease: a broker killed
// while it holds the worker leaves it to run. The worker takes one thread less than the
// processors it may use.
#include "LoggedTest.h"
#include "OcrTestSupport.h"
#include "PdfTools.h"
#include "TypedPage.h"
#include "ocr/OcrJobs.h"
#include "ocr/OcrWorker.h"

#include <orv/testing/OrvTest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

using namespace fixtures;

namespace {

constexpr DWORD PAGE_WIDTH = 1654;   // A4's width at 200 dpi
constexpr DWORD PAGE_HEIGHT = 500;
constexpr const char* NAME = "OV Capture 042.PDF";
// The worker program runs only when nothing else wants the processor: on a busy machine its work
// takes long.
constexpr DWORD WORKER_PROGRAM_MS = 4 * ORV_TEST_WAIT_MS;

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

std::string ProcessState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string strPid, strName, strState;
    stat >> strPid >> strName >> strState;
    return strState;
}

// The process the worker's lock names; 0 while none.
pid_t LockedBy()
{
    const CUniqueFd fd = OcrWorkerLock();
    char sz[32] = "";
    return fd && pread(fd.Get(), sz, sizeof sz - 1, 0) > 0 ? static_cast<pid_t>(std::atoi(sz)) : 0;
}

// Leaves this process bound by the modes of files as any user is: root writes where a mode forbids
// it only by its right to override them, which goes. False when it cannot be given up.
bool ObeyFileModes()
{
    if (geteuid() != 0)
        return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct aData[2] = {};
    if (syscall(SYS_capget, &header, aData) != 0)
        return false;
    aData[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    return syscall(SYS_capset, &header, aData) == 0;
}

// Keeps this process to the first two of the processors given (at least two).
bool KeepToTwoOf(const cpu_set_t& all)
{
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int iCpu = 0, nSet = 0; nSet < 2; ++iCpu) {
        if (CPU_ISSET(iCpu, &all)) {
            CPU_SET(iCpu, &two);
            ++nSet;
        }
    }
    return sched_setaffinity(0, sizeof two, &two) == 0;
}

} // namespace

class OcrWorker : public CLoggedTest {
protected:
    void SetUp() override
    {
        CLoggedTest::SetUp();
        std::filesystem::create_directory(Folder());
    }

    std::string Folder() const { return Root() + "Documents"; }
    std::string Document() const { return Folder() + "/" + NAME; }
    // Its working file while the worker makes it searchable: hidden, as every working file.
    std::string Working() const { return Folder() + "/." + NAME + ".part"; }

    // The document saved and handed over, as the save action does it.
    void SaveAndHandOver(const std::vector<Page>& aPages, const std::string& strLanguages = "eng",
                         const char* pszName = NAME)
    {
        const std::string strPath = Folder() + "/" + pszName;
        ASSERT_EQ(WritePdf(strPath, aPages), S_OK);
        HandOver(pszName, strLanguages);
    }

    void HandOver(const char* pszName, const std::string& strLanguages = "eng")
    {
        const int fd = open((Folder() + "/" + pszName).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(OcrJobAdd(Folder(), pszName, fd, strLanguages));
        close(fd);
    }

    // The worker's run; the outcomes it told the user.
    std::vector<EOcrOutcome> RunWorker(const OcrWorkerProgress& fnProgress = {})
    {
        std::vector<EOcrOutcome> aTold;
        OcrRunWorker(2, fnProgress, [&](EOcrOutcome eOutcome) { aTold.push_back(eOutcome); });
        return aTold;
    }

    // The working file the worker has in the folder: a file recorded as the system's own; "" while
    // there is none.
    std::string WorkingFile() const
    {
        for (const std::string& strName : OrvTestListing(Folder())) {
            if (OrvTestIsRecordedWorkingFile(Folder() + "/" + strName))
                return Folder() + "/" + strName;
        }
        return "";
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

    void EmptyTheFolder()
    {
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directory(Folder());
        for (const OcrNotice& notice : OcrNoticesWaiting())
            OcrNoticeDone(notice);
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
    EXPECT_EQ(OrvTestListing(Folder()), std::set<std::string>{NAME}) << "nothing left beside it";
    EXPECT_TRUE(OcrJobsWaiting().empty());
    EXPECT_TRUE(OcrNoticesWaiting().empty());
}

// The progress says which document of how many the run is at, and which page of how many, from
// each document's start to its last page's end.
TEST_F(OcrWorker, TheProgressCountsDocumentsAndPages)
{
    SaveAndHandOver({TypedDocumentPage(11), TypedDocumentPage(12), TypedDocumentPage(13)});
    SaveAndHandOver({TypedDocumentPage(14), TypedDocumentPage(15)}, "eng", "second.PDF");
    std::vector<OcrPosition> aPositions;
    EXPECT_TRUE(RunWorker([&](const OcrPosition& position) { aPositions.push_back(position); }).empty());
    ASSERT_FALSE(aPositions.empty());
    EXPECT_EQ(aPositions.front(), (OcrPosition{1, 2, 1, 3})) << "told at the first document's start";
    EXPECT_NE(std::ranges::find(aPositions, OcrPosition{2, 2, 1, 2}), aPositions.end())
        << "told at the second document's start";
    EXPECT_EQ(aPositions.back(), (OcrPosition{2, 2, 2, 2}));
    for (size_t i = 1; i < aPositions.size(); ++i) {
        const OcrPosition& before = aPositions[i - 1];
        const OcrPosition& now = aPositions[i];
        EXPECT_TRUE(now.dwDocument > before.dwDocument ||
                    (now.dwDocument == before.dwDocument && now.dwPage >= before.dwPage))
            << i;
    }
    EXPECT_TRUE(IsSearchable(Document()));
    EXPECT_TRUE(IsSearchable(Folder() + "/second.PDF"));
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
         {NAME, "moved.PDF"}},
        {"the document changed", [&] { OrvWriteFile(Document(), OrvReadFile(Document()) + "%% a note\n"); }, {NAME}},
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
        EmptyTheFolder();
    }
}

// The user deletes, renames, replaces or edits the document while it is recognised, at its first
// page or at its last: what the user did stands, whatever the moment. The deleted one stays away,
// the renamed one is not doubled under its old name, nothing of the worker's is left, the job is
// forgotten, nothing is told, and one log line says why.
TEST_F(OcrWorker, TheUserActingDuringRecognitionIsLeftAlone)
{
    const std::string strRenamed = Folder() + "/renamed.PDF";
    struct Action { const char* pszName; std::function<void()> fnAct; std::set<std::string> astrLeft; };
    const Action aActions[] = {
        {"deleted", [&] { std::filesystem::remove(Document()); }, {}},
        {"renamed", [&] { std::filesystem::rename(Document(), strRenamed); }, {"renamed.PDF"}},
        {"replaced",
         [&] {
             OrvWriteFile(Root() + "theirs.PDF", "the user's");
             std::filesystem::rename(Root() + "theirs.PDF", Document());
         },
         {NAME}},
        {"edited", [&] { OrvWriteFile(Document(), OrvReadFile(Document()) + "%% a note\n"); }, {NAME}},
    };
    constexpr DWORD PAGES = 2;
    for (const DWORD dwAtPage : {DWORD{1}, PAGES}) {
        for (const Action& action : aActions) {
            SCOPED_TRACE(std::string(action.pszName) + " at page " + std::to_string(dwAtPage));
            SaveAndHandOver({TypedDocumentPage(16), TypedDocumentPage(17)});
            const size_t nWhyBefore = LogCount("During Recognition - Left As The User Left It");
            std::string strAfter;   // what the user left at the name it acted on
            bool bActed = false;
            const std::vector<EOcrOutcome> aTold = RunWorker([&](const OcrPosition& position) {
                if (bActed || position.dwPage != dwAtPage)
                    return;
                bActed = true;
                action.fnAct();
                strAfter = OrvTestWhatIsAt(action.astrLeft.contains("renamed.PDF") ? strRenamed : Document());
            });
            ASSERT_TRUE(bActed);
            EXPECT_TRUE(aTold.empty());
            EXPECT_EQ(OrvTestListing(Folder()), action.astrLeft) << "nothing doubled, nothing left over";
            EXPECT_EQ(OrvTestWhatIsAt(action.astrLeft.contains("renamed.PDF") ? strRenamed : Document()), strAfter);
            if (!action.astrLeft.empty()) {
                EXPECT_FALSE(IsSearchable(action.astrLeft.contains("renamed.PDF") ? strRenamed : Document()));
            }
            EXPECT_TRUE(OcrJobsWaiting().empty()) << "the job is forgotten";
            EXPECT_TRUE(OcrNoticesWaiting().empty());
            EXPECT_EQ(LogCount("During Recognition - Left As The User Left It"), nWhyBefore + 1);
            EmptyTheFolder();
        }
    }
}

// A page without text stays as it was saved, untold; every failure leaves the document so too,
// and is told once, naming the document, its folder and its languages.
TEST_F(OcrWorker, WhatCannotBeRecognisedStaysAsItWasSavedAndIsTold)
{
    struct Case { const char* pszName; std::function<void()> fnSave; const char* pszLanguages; std::vector<EOcrOutcome> aTold; };
    const Case aCases[] = {
        {"a blank page", [&] { ASSERT_EQ(WritePdf(Document(), {BlankPage()}), S_OK); }, "eng", {}},
        {"a language without data", [&] { ASSERT_EQ(WritePdf(Document(), {TypedDocumentPage(4)}), S_OK); },
         "eng+xyz", {EOcrOutcome::NoLanguageData}},
        {"a file that is no PDF of ours", [&] { OrvWriteFile(Document(), "%PDF-1.4\nnot one of ours\n"); }, "eng",
         {EOcrOutcome::Unreadable}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        c.fnSave();
        HandOver(NAME, c.pszLanguages);
        const std::string strSaved = OrvReadFile(Document());
        EXPECT_EQ(RunWorker(), c.aTold);
        EXPECT_TRUE(OrvReadFile(Document()) == strSaved) << "byte for byte";
        EXPECT_EQ(OrvTestListing(Folder()), std::set<std::string>{NAME});
        EXPECT_TRUE(OcrJobsWaiting().empty()) << "not tried again";
        const std::vector<OcrNotice> aNotices = OcrNoticesWaiting();
        ASSERT_EQ(aNotices.size(), c.aTold.size());
        for (const OcrNotice& notice : aNotices) {
            EXPECT_EQ(notice.strFolder, Folder());
            EXPECT_EQ(notice.strName, NAME);
            EXPECT_EQ(notice.eOutcome, c.aTold.front());
            EXPECT_EQ(notice.strLanguages, c.pszLanguages);
        }
        EmptyTheFolder();
    }
}

// No room for the searchable document, or a folder that takes no new file: the document stays as
// it was saved, the user is told once, and the job waits. The next worker tries it again, and once
// the room is freed or writing allowed, the document becomes searchable.
TEST_F(OcrWorker, AFailureForRoomOrPermissionIsTriedAgain)
{
    struct Case { const char* pszName; std::function<pid_t()> fnFailingRun; EOcrOutcome eOutcome; };
    const Case aCases[] = {
        {"a full disk",
         [&] {
             const auto cbSaved = std::filesystem::file_size(Document());
             return OrvRunChildOnAFullDisk(cbSaved, [&] { return static_cast<int>(RunWorker().size()); });
         },
         EOcrOutcome::DiskFull},
        {"a folder that takes no new file",
         [&] {
             return OrvRunChild([&] {
                 if (!ObeyFileModes() || chmod(Folder().c_str(), 0555) != 0)
                     return 10;
                 const int nTold = static_cast<int>(RunWorker().size());
                 chmod(Folder().c_str(), 0755);
                 return nTold;
             });
         },
         EOcrOutcome::FolderNotWritable},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SaveAndHandOver({TypedDocumentPage(18)});
        const std::string strSaved = OrvReadFile(Document());
        for (unsigned nRun = 1; nRun <= 2; ++nRun) {
            SCOPED_TRACE("run " + std::to_string(nRun));
            EXPECT_EQ(OrvWaitChild(c.fnFailingRun()), nRun == 1 ? 1 : 0) << "told once";
            EXPECT_TRUE(OrvReadFile(Document()) == strSaved) << "as saved";
            EXPECT_EQ(OrvTestListing(Folder()), std::set<std::string>{NAME}) << "the working file went";
            const std::vector<OcrJob> aJobs = OcrJobsWaiting();
            ASSERT_EQ(aJobs.size(), 1u);
            EXPECT_EQ(aJobs[0].nTries, nRun);
            EXPECT_EQ(aJobs[0].eTold, c.eOutcome);
            const std::vector<OcrNotice> aNotices = OcrNoticesWaiting();
            ASSERT_EQ(aNotices.size(), nRun == 1 ? 1u : 0u);
            for (const OcrNotice& notice : aNotices) {
                EXPECT_EQ(notice.eOutcome, c.eOutcome);
                EXPECT_EQ(notice.strName, NAME);
                OcrNoticeDone(notice);   // as the broker does once it told it
            }
        }
        EXPECT_TRUE(RunWorker().empty()) << "room freed, writing allowed";
        EXPECT_TRUE(IsSearchable(Document()));
        EXPECT_TRUE(OcrJobsWaiting().empty());
        EXPECT_TRUE(OcrNoticesWaiting().empty());
        EmptyTheFolder();
    }
}

// A document that keeps failing for room is tried OCR_TRIES times in all, then given up.
TEST_F(OcrWorker, TriesAreBounded)
{
    SaveAndHandOver({BlankPage()});
    const auto cbSaved = std::filesystem::file_size(Document());
    for (unsigned nRun = 1; nRun <= OCR_TRIES; ++nRun) {
        SCOPED_TRACE(nRun);
        ASSERT_EQ(OcrJobsWaiting().size(), 1u);
        const pid_t pid = OrvRunChildOnAFullDisk(cbSaved / 2, [&] { return static_cast<int>(RunWorker().size()); });
        EXPECT_EQ(OrvWaitChild(pid), nRun == 1 ? 1 : 0);
    }
    EXPECT_TRUE(OcrJobsWaiting().empty()) << "given up";
    EXPECT_EQ(OcrNoticesWaiting().size(), 1u) << "told once";
    EXPECT_EQ(OrvTestListing(Folder()), std::set<std::string>{NAME});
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
    EXPECT_EQ(OrvTestListing(Folder()), std::set<std::string>{NAME}) << "the leftover removed";
    EXPECT_TRUE(OcrJobsWaiting().empty());
}

// While the broker receives, the worker is held. The hold is a lease: a broker killed while it
// holds the worker leaves it to run again, and a new broker holds it again; let go, it finishes.
TEST_F(OcrWorker, TheBrokerHoldsTheWorkerOnALease)
{
    SaveAndHandOver({TypedDocumentPage(8), TypedDocumentPage(9)});
    ASSERT_EQ(OcrStartWorker(), ERROR_SUCCESS);
    ASSERT_TRUE(OrvEventually([&] { return !WorkingFile().empty(); }, WORKER_PROGRAM_MS)) << "the worker at work";
    const pid_t pidWorker = LockedBy();
    ASSERT_GT(pidWorker, 0);

    const pid_t pidBroker = OrvRunChild([] {
        const COcrWorkerHold hold;
        pause();
        return 0;
    });
    EXPECT_TRUE(OrvEventually([&] { return ProcessState(pidWorker) == "T"; })) << "held";
    kill(pidBroker, SIGKILL);
    EXPECT_EQ(OrvWaitChild(pidBroker), 128 + SIGKILL);
    EXPECT_TRUE(OrvEventually([&] { return ProcessState(pidWorker) != "T"; })) << "runs again";
    {
        const COcrWorkerHold hold;
        EXPECT_TRUE(OrvEventually([&] { return ProcessState(pidWorker) == "T"; })) << "held by a new broker";
        EXPECT_EQ(OcrJobsWaiting().size(), 1u);
    }
    EXPECT_TRUE(OrvEventually(
        [&] { return OcrJobsWaiting().empty() && !std::filesystem::exists("/proc/" + std::to_string(pidWorker)); },
        WORKER_PROGRAM_MS))
        << "let go, it finished and ended";
    EXPECT_TRUE(IsSearchable(Document()));
}

// A worker started while the broker holds recognition begins only once the hold ends: a session
// never competes with recognition.
TEST_F(OcrWorker, AWorkerStartedDuringAHoldWaitsForItsEnd)
{
    SaveAndHandOver({TypedDocumentPage(22)});
    {
        const COcrWorkerHold hold;
        ASSERT_EQ(OcrStartWorker(), ERROR_SUCCESS);
        ASSERT_TRUE(OrvEventually([] { return LockedBy() > 0 && OrvTestWaitsForLock(LockedBy()); },
                                  WORKER_PROGRAM_MS))
            << "the worker started, and waits for the hold's end";
        EXPECT_EQ(WorkingFile(), "") << "before its first document";
        EXPECT_EQ(OcrJobsWaiting().size(), 1u);
    }
    EXPECT_TRUE(OrvEventually([] { return OcrJobsWaiting().empty(); }, WORKER_PROGRAM_MS)) << "let go, it finished";
    EXPECT_TRUE(IsSearchable(Document()));
}

// A process the lock names that is not the worker program is never signalled, whatever it wrote.
TEST_F(OcrWorker, OnlyTheWorkerProgramIsHeld)
{
    const pid_t pidOther = OrvRunChild([] { return execlp("sleep", "sleep", "60", nullptr); });
    ASSERT_TRUE(OrvEventually([&] { return ProcessState(pidOther) == "S"; })) << "sleeping";
    const CUniqueFd fdLock = OcrWorkerLock();
    ASSERT_TRUE(fdLock);
    ASSERT_EQ(flock(fdLock.Get(), LOCK_EX | LOCK_NB), 0);
    const std::string strPid = std::to_string(pidOther);
    ASSERT_EQ(ftruncate(fdLock.Get(), 0), 0);
    ASSERT_EQ(pwrite(fdLock.Get(), strPid.data(), strPid.size(), 0), static_cast<ssize_t>(strPid.size()));
    {
        const COcrWorkerHold hold;
        EXPECT_EQ(ProcessState(pidOther), "S") << "not the worker: not held";
    }
    kill(pidOther, SIGKILL);
    OrvWaitChild(pidOther);
}

// The processors the worker may use: its affinity, and its control group's quota where there is
// one (the lowest on the way up), read from files a test lays out as the system has them.
TEST_F(OcrWorker, ThreadsFollowTheProcessorsItMayUse)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 3)
        GTEST_SKIP() << "fewer than 3 processors here";
    const std::string strRoot = Root() + "system/";
    const auto fnLayOut = [&](const std::string& strGroup, std::vector<std::pair<std::string, std::string>> aMax) {
        std::filesystem::remove_all(strRoot);
        std::filesystem::create_directories(strRoot + "proc/self");
        OrvWriteFile(strRoot + "proc/self/cgroup", "0::" + strGroup + "\n");
        for (const auto& [strPath, strMax] : aMax) {
            std::filesystem::create_directories(strRoot + "sys/fs/cgroup" + strPath);
            OrvWriteFile(strRoot + "sys/fs/cgroup" + strPath + "/cpu.max", strMax + "\n");
        }
    };
    struct Case { const char* pszName; const char* pszGroup; std::vector<std::pair<std::string, std::string>> aMax; unsigned nAllowed; };
    const Case aCases[] = {
        {"no quota", "/user.slice/app", {{"/user.slice/app", "max 100000"}}, 2},
        {"a quota of one and a half", "/app", {{"/app", "150000 100000"}}, 2},
        {"a quota of one above", "/user.slice/app", {{"/user.slice", "100000 100000"}, {"/user.slice/app", "max 100000"}}, 1},
        {"a quota above the affinity", "/app", {{"/app", "800000 100000"}}, 2},
        {"no control group of version 2", "", {}, 2},
    };
    const pid_t pid = OrvRunChild([&] {
        if (!KeepToTwoOf(all))
            return 10;
        if (OcrProcessorsAllowed() > 2 || OcrWorkerThreads() != 1)
            return 11;
        for (const Case& c : aCases) {
            fnLayOut(c.pszGroup, c.aMax);
            if (OcrProcessorsAllowed(strRoot) != c.nAllowed)
                return 20 + static_cast<int>(&c - aCases);
        }
        return 0;
    });
    EXPECT_EQ(OrvWaitChild(pid), 0);
}

// The worker program on 2 processors recognises on one thread: its process never has more than
// that one and its own.
TEST_F(OcrWorker, TheWorkerOnTwoProcessorsRecognisesOnOneThread)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 3)
        GTEST_SKIP() << "fewer than 3 processors here";
    SaveAndHandOver({TypedDocumentPage(19), TypedDocumentPage(20)});
    const pid_t pidStarter = OrvRunChild([&] {
        return KeepToTwoOf(all) && OcrStartWorker() == ERROR_SUCCESS ? 0 : 1;
    });
    ASSERT_EQ(OrvWaitChild(pidStarter), 0);
    ASSERT_TRUE(OrvEventually([&] { return !WorkingFile().empty(); }, WORKER_PROGRAM_MS)) << "at work";
    const pid_t pidWorker = LockedBy();
    size_t nMost = 0;
    OrvEventually(
        [&] {
            std::error_code error;
            const auto itTasks =
                std::filesystem::directory_iterator("/proc/" + std::to_string(pidWorker) + "/task", error);
            if (error)
                return true;   // ended
            nMost = std::max<size_t>(nMost, std::distance(itTasks, std::filesystem::directory_iterator()));
            return false;
        },
        WORKER_PROGRAM_MS);
    EXPECT_GE(nMost, 1u);
    EXPECT_LE(nMost, 2u) << "one thread recognises";
    EXPECT_TRUE(OrvEventually([] { return OcrJobsWaiting().empty(); }, WORKER_PROGRAM_MS));
    EXPECT_TRUE(IsSearchable(Document()));
}
