// Searchable PDF documents with the real programs: the simulated appliance sends typed pages, the
// broker saves them as PDF exactly as without text recognition, and afterwards, in the background,
// the worker lays the text over every page, and shows the pages fed in turned upright; a worker
// killed in the middle leaves the saved document whole, and the broker's next start has it
// finished. What the user does to a document during recognition stands; a broker killed while it
// holds the worker leaves it to run; what recognition could not do is told once, naming the
// document.
#include <orv/platform/Registry.h>
#include <orv/platform/UniqueFd.h>

#include "EndToEnd.h"
#include "PageGenerator.h"
#include "PdfTools.h"
#include "RecognitionWorker.h"
#include "TesseractProgram.h"
#include "TypedPage.h"
#include "ocr/OcrJobs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace e2e;
using namespace fixtures;

namespace {

namespace fs = std::filesystem;

constexpr DWORD PAGE_HEIGHT = 1100;   // half of A4 at 200 dpi: two hundred words or so

struct TypedDocument {
    TypedPage typed;
    Image image;
    Page page;
};

TypedDocument MakeTypedDocument(ETypedLanguage eLanguage, EInk eInk, DWORD dwSeed, DWORD dwHeight = PAGE_HEIGHT)
{
    TypedDocument document;
    document.typed = MakeTypedPage({eLanguage, eInk, dwSeed, 1654, dwHeight});
    document.image = TypedPageImage(document.typed);
    document.page = MakePage({false, {document.image}});
    return document;
}

// A 200 dpi page in black and white: blank, or specks everywhere (one pixel in dwPerTwenty twenty).
Image BilevelImage(DWORD dwPerTwenty)
{
    Image image;
    image.picture = {1654, 400, 1, Bytes((1654 + 7) / 8 * 400, 0)};
    DWORD dwState = 5;
    for (BYTE& by : image.picture.abyRows) {
        for (int iBit = 0; iBit < 8; ++iBit) {
            if (NextRandom(dwState) % 20 < dwPerTwenty)
                by |= static_cast<BYTE>(0x80 >> iBit);
        }
    }
    image.eCompression = ECompression::G4;
    return image;
}

bool HasText(const std::string& strPath)
{
    return PdfText(strPath).find_first_not_of(" \n\f") != std::string::npos;
}

// The worker: the process its lock names; 0 while none.
pid_t WorkerAtWork()
{
    const CUniqueFd fd = OcrWorkerLock();
    char sz[32] = "";
    return fd && pread(fd.Get(), sz, sizeof sz - 1, 0) > 0 ? static_cast<pid_t>(std::atoi(sz)) : 0;
}

// The turn (its /Rotate) that pdfinfo reads of page iPage (from 1), or -1.
int PageRotation(const std::string& strPath, int iPage)
{
    const std::string strPage = std::to_string(iPage);
    std::string strOutput;
    if (RunTool({"pdfinfo", "-f", strPage, "-l", strPage, strPath}, &strOutput) != 0)
        return -1;
    const std::string strField = "rot:";
    const size_t i = strOutput.find(strField);
    return i == std::string::npos ? -1 : std::atoi(strOutput.c_str() + i + strField.size());
}

} // namespace

class CSearchable : public CEndToEnd {
protected:
    void SetUp() override
    {
        CEndToEnd::SetUp();
        UseLine(ELine::Serial);
        UseFormat(EFormat::Pdf);
    }

    void TearDown() override
    {
        EXPECT_TRUE(OrvEventually([] { return RecognitionWorkers().empty(); })) << "the worker ended";
        CEndToEnd::TearDown();
    }

    // Text recognition on, in these languages, as the settings command stores it.
    static void RecogniseIn(const char* pszLanguages)
    {
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_ON_VALUE, 1);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, OCR_SETTINGS_KEY, OCR_LANGUAGES_VALUE, pszLanguages);
    }

    // A session of documents of these pages, sent whole; their saved files, in their order.
    std::vector<std::string> SendSession(const std::vector<std::vector<Page>>& aDocuments)
    {
        std::vector<std::string> astrArgs;
        for (const std::vector<Page>& aPages : aDocuments) {
            std::string strFiles;
            for (const Page& page : aPages) {
                const std::string strFile = Root() + "page" + std::to_string(m_nPageFiles++) + ".tif";
                OrvWriteFile(strFile, std::string(page.aby.begin(), page.aby.end()));
                strFiles += (strFiles.empty() ? "" : ",") + strFile;
            }
            astrArgs.insert(astrArgs.end(), {"--document", strFiles});
        }
        EXPECT_TRUE(OrvEventually([&] { return BrokerIdle(); }, SAVE_MS));
        const std::vector<std::string> astrBefore = SavedEntries();
        std::string strOutput;
        EXPECT_EQ(RunAppliance(astrArgs, &strOutput), 0) << strOutput;
        EXPECT_TRUE(OrvEventually([&] { return BrokerIdle(); }, SAVE_MS));
        std::vector<std::string> astrSaved;   // the names count up, and Entries sorts them
        for (const std::string& strEntry : SavedEntries()) {
            if (std::ranges::find(astrBefore, strEntry) == astrBefore.end() && !strEntry.ends_with(".part"))
                astrSaved.push_back(strEntry);
        }
        EXPECT_EQ(astrSaved.size(), aDocuments.size()) << "documents saved";
        return astrSaved;
    }

    // A session of one document of these pages; its saved file.
    std::string SendDocument(const std::vector<Page>& aPages)
    {
        const std::vector<std::string> astrSaved = SendSession({aPages});
        return astrSaved.empty() ? "" : astrSaved.front();
    }

    // The worker has begun writing a searchable document.
    bool RecognitionAtWork() const
    {
        const std::vector<std::string> astrWorking = WorkingFiles();
        return !astrWorking.empty() && OrvTestIsRecordedWorkingFile(astrWorking.front());
    }

    // Pages of English lines, a fifth of A4 each: little for the worker, which has only the
    // processor time no other program wants.
    static std::vector<Page> ShortTypedPages(DWORD dwFirstSeed, DWORD nPages)
    {
        std::vector<Page> aPages;
        for (DWORD dwSeed = dwFirstSeed; dwSeed < dwFirstSeed + nPages; ++dwSeed) {
            const TypedPage typed = MakeTypedPage({ETypedLanguage::English, EInk::Bilevel, dwSeed, 1654, 470});
            aPages.push_back(MakePage({false, {TypedPageImage(typed)}}));
        }
        return aPages;
    }

private:
    size_t m_nPageFiles = 0;
};

// Pages typed in English, German (group 4) and French (JPEG grey) become searchable: poppler reads
// their words as well as the `tesseract` program reads the same pages, umlauts and accents
// included, and finds each on its ink; every page shows exactly what was sent, and qpdf finds no
// fault. A blank page and a page of noise are saved as they came, without text and without a
// failure. Recognition begins only once the session has ended: the appliance's session is the one
// it has without it.
TEST_F(CSearchable, TypedPagesBecomeSearchableAfterTheSession)
{
    struct Case { const char* pszLanguages; ETypedLanguage eLanguage; EInk eInk; };
    const Case aCases[] = {
        {"eng", ETypedLanguage::English, EInk::Bilevel},
        {"deu", ETypedLanguage::German, EInk::Bilevel},
        {"fra", ETypedLanguage::French, EInk::Grey},
    };
    StartBroker();
    std::vector<std::pair<std::string, TypedDocument>> aSaved;
    for (const Case& c : aCases) {
        RecogniseIn(c.pszLanguages);
        TypedDocument document = MakeTypedDocument(c.eLanguage, c.eInk, 11);
        aSaved.emplace_back(SendDocument({document.page}), std::move(document));
    }
    const std::vector<Image> aNoText = {BilevelImage(0), BilevelImage(1)};
    const std::string strNoText =
        SendDocument({MakePage({false, {aNoText[0]}}), MakePage({false, {aNoText[1]}})});
    ASSERT_TRUE(OrvEventually([] { return RecognitionDone(); }, 4 * SAVE_MS));

    for (size_t i = 0; i < aSaved.size(); ++i) {
        const auto& [strPath, document] = aSaved[i];
        SCOPED_TRACE(strPath);
        ExpectPdfShowsImages(strPath, {document.image});
        const std::vector<std::string> aExpected = SplitWords(document.typed.Text());
        const std::string strInput = WriteTesseractInput(document.page, document.image, Root() + "program");
        ASSERT_EQ(RunTesseractProgram(strInput, TYPED_PAGE_DPI, aCases[i].pszLanguages, Root() + "program"), 0);
        const std::string strRead = PdfText(strPath);
        const double dAccuracy = WordAccuracy(aExpected, SplitWords(strRead));
        EXPECT_GE(dAccuracy, WordAccuracy(aExpected, SplitWords(PdfText(Root() + "program.pdf"))));
        EXPECT_GE(dAccuracy, 0.95);
        for (const char* pszLetter : {"ä", "ö", "ü", "ß", "é", "è", "ç", "à"}) {
            if (document.typed.Text().find(pszLetter) != std::string::npos) {
                EXPECT_NE(strRead.find(pszLetter), std::string::npos) << pszLetter;
            }
        }
        const Picture& picture = document.image.picture;
        ExpectWordsOnTheirInk(document.typed, PdfWords(strPath, 1), 596.0 / picture.dwWidth,
                              (picture.dwHeight * 72 / TYPED_PAGE_DPI + 1.0) / picture.dwHeight);
    }
    ExpectPdfShowsImages(strNoText, aNoText);
    EXPECT_FALSE(HasText(strNoText));
    EXPECT_TRUE(WorkingFiles().empty());

    // Each session started the worker at its end, once its last page had been taken.
    const std::string strLog = BrokerLog();
    size_t iConnected = strLog.find("CIOManager::UpdateStateConnected");
    for (size_t iSession = 0; iSession < std::size(aCases) + 1; ++iSession) {
        SCOPED_TRACE("session " + std::to_string(iSession + 1));
        ASSERT_NE(iConnected, std::string::npos);
        const size_t iNext = strLog.find("CIOManager::UpdateStateConnected", iConnected + 1);
        const std::string strSession = strLog.substr(iConnected, iNext - iConnected);
        const size_t iStarted = strSession.find("VpiCustom--VpiCustomEndSession - Text Recognition Started");
        ASSERT_NE(iStarted, std::string::npos);
        EXPECT_LT(strSession.rfind("szOBEXObjectType = image/tiff"), iStarted);
        iConnected = iNext;
    }
}

// Typed pages fed in upright and turned by 90, 180 and 270 degrees, in group 4 and JPEG grey: the
// broker saves them as they came; the worker shows each upright through its /Rotate, its image as
// sent, and poppler reads its words as well as those of the page fed in upright, each on its ink.
TEST_F(CSearchable, PagesFedInTurnedAreShownUpright)
{
    RecogniseIn("eng");
    StartBroker();
    constexpr int TURNS[] = {0, 90, 180, 270};
    struct Case { const char* pszName; EInk eInk; };
    for (const Case& c : {Case{"group 4", EInk::Bilevel}, Case{"JPEG grey", EInk::Grey}}) {
        SCOPED_TRACE(c.pszName);
        const TypedDocument upright = MakeTypedDocument(ETypedLanguage::English, c.eInk, 31, 600);
        std::vector<Page> aPages;
        std::vector<Image> aImages;
        for (const int iTurn : TURNS) {
            aImages.push_back(TypedPageImage(TurnTypedPage(upright.typed, iTurn)));
            aPages.push_back(MakePage({false, {aImages.back()}}));
        }
        const std::string strPath = SendDocument(aPages);
        ASSERT_TRUE(OrvEventually([&] { return RecognitionDone(); }, 4 * SAVE_MS));
        const std::string strUnturned = Root() + "unturned.pdf";
        std::string strOutput;
        ASSERT_EQ(RunTool({"qpdf", "--rotate=0", strPath, strUnturned}, &strOutput), 0) << strOutput;
        ExpectPdfShowsImages(strUnturned, aImages);   // every page as it was sent, but for its /Rotate
        const std::vector<std::string> aExpected = SplitWords(upright.typed.Text());
        const double dUpright = WordAccuracy(aExpected, SplitWords(PdfText(strPath, 1)));
        EXPECT_GE(dUpright, 0.95);
        const Picture& picture = upright.image.picture;
        for (int iPage = 1; iPage <= 4; ++iPage) {
            SCOPED_TRACE("turned " + std::to_string(TURNS[iPage - 1]));
            EXPECT_EQ(PageRotation(strPath, iPage), (360 - TURNS[iPage - 1]) % 360);
            EXPECT_GE(WordAccuracy(aExpected, SplitWords(PdfText(strPath, iPage))), dUpright - 0.02);
            ExpectWordsOnTheirInk(upright.typed, PdfWords(strPath, iPage), 596.0 / picture.dwWidth,
                                  (picture.dwHeight * 72 / TYPED_PAGE_DPI + 1.0) / picture.dwHeight);
        }
    }
}

// The worker killed while it recognises: the document is whole under its name as it was saved,
// without text; the broker's next start removes what the worker left and has the document made
// searchable.
TEST_F(CSearchable, AWorkerKilledInTheMiddleIsFinishedAtTheNextStart)
{
    RecogniseIn("eng");
    StartBroker();
    std::vector<Page> aPages;
    std::vector<Image> aImages;
    for (DWORD dwSeed = 21; dwSeed < 24; ++dwSeed) {
        TypedDocument document = MakeTypedDocument(ETypedLanguage::English, EInk::Bilevel, dwSeed);
        aPages.push_back(document.page);
        aImages.push_back(document.image);
    }
    const std::string strPath = SendDocument(aPages);
    ASSERT_TRUE(OrvEventually(
        [&] {
            const std::vector<std::string> astrWorking = WorkingFiles();
            return !astrWorking.empty() && OrvTestIsRecordedWorkingFile(astrWorking.front());
        },
        SAVE_MS))
        << "the worker at work";
    for (const pid_t pid : RecognitionWorkers())
        kill(pid, SIGKILL);
    ASSERT_TRUE(OrvEventually([] { return RecognitionWorkers().empty(); }));
    ExpectPdfShowsImages(strPath, aImages);
    EXPECT_FALSE(HasText(strPath)) << "as it was saved";
    EXPECT_EQ(OcrJobsWaiting().size(), 1u);

    StopBroker();
    StartBroker();
    ASSERT_TRUE(OrvEventually([] { return RecognitionDone(); }, 4 * SAVE_MS));
    EXPECT_TRUE(HasText(strPath));
    ExpectPdfShowsImages(strPath, aImages);
    EXPECT_TRUE(WorkingFiles().empty()) << "nothing left over";
}

// The user deletes one document of a session while it is recognised, and renames the other, which
// waits its turn: the deleted one stays away, the renamed one keeps its new name alone, image-only,
// and nothing of the worker's is left.
TEST_F(CSearchable, WhatTheUserDoesDuringRecognitionStands)
{
    RecogniseIn("eng");
    StartBroker();
    const std::vector<std::string> astrSaved = SendSession({ShortTypedPages(41, 2), ShortTypedPages(43, 1)});
    ASSERT_EQ(astrSaved.size(), 2u);
    const std::string strNewName = Saved() + "/mine.pdf";
    ASSERT_TRUE(OrvEventually([&] { return RecognitionAtWork(); }, SAVE_MS)) << "the worker at work";
    fs::remove(astrSaved[0]);
    fs::rename(astrSaved[1], strNewName);
    ASSERT_TRUE(OrvEventually([&] { return RecognitionDone(); }, 4 * SAVE_MS));
    EXPECT_FALSE(fs::exists(astrSaved[0])) << "deleted stays deleted";
    EXPECT_FALSE(fs::exists(astrSaved[1])) << "not doubled under its old name";
    EXPECT_FALSE(HasText(strNewName)) << "as the user left it";
    EXPECT_EQ(SavedEntries(), std::vector<std::string>{strNewName});
    EXPECT_TRUE(WorkingFiles().empty());
}

// While a session is received the broker holds recognition: a worker started meanwhile (as the
// assistant starts it for a document it saved) waits. The broker killed then leaves the worker to
// run, and it finishes.
TEST_F(CSearchable, ABrokerKilledWhileItHoldsTheWorkerLeavesItToRun)
{
    StartBroker();
    const std::string strPath = SendDocument(ShortTypedPages(51, 1));   // recognition off
    // A session at the lowest rate, long enough to outlast what follows; the broker is killed in it.
    CApplianceProcess session(ApplianceCommand({"--rate", "9600", "--generate", "1x20", "--quiet"}),
                              Root() + "session.out");
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(OrvEventually([&] { return !BrokerIdle() && RecognitionHeld(); }, SAVE_MS))
        << "the session began, recognition held";
    {
        const CUniqueFd fd(open(strPath.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(OcrJobAdd(Saved(), fs::path(strPath).filename().string(), fd.Get(), "eng"));
    }
    ASSERT_EQ(OcrStartWorker(), ERROR_SUCCESS);
    ASSERT_TRUE(OrvEventually([&] { return WorkerAtWork() > 0 && OrvTestWaitsForLock(WorkerAtWork()); }, 4 * SAVE_MS))
        << "the worker started, and waits while the broker holds recognition";
    EXPECT_EQ(OcrJobsWaiting().size(), 1u) << "its job waits";

    m_pBroker->Kill();
    m_pBroker.reset();   // killed on purpose: no exit status to check
    ASSERT_TRUE(OrvEventually([&] { return RecognitionDone(); }, 4 * SAVE_MS)) << "it ran";
    EXPECT_TRUE(HasText(strPath));
    StartBroker();   // removes what the killed one left of its session
    EXPECT_TRUE(OrvEventually([&] { return WorkingFiles().empty(); }, SAVE_MS));
}

// A document that stays without text for a reason the user can mend is told, once, naming the
// document and its folder; the broker's next start does not tell it again.
TEST_F(CSearchable, WhatRecognitionCouldNotDoIsToldOnce)
{
    RecogniseIn("eng+ita");   // Italian is no language recognition offers
    StartBroker();
    const std::string strPath = SendDocument(ShortTypedPages(61, 1));
    ASSERT_TRUE(OrvEventually([&] { return RecognitionDone(); }, 4 * SAVE_MS));
    const std::string strTold = "“" + fs::path(strPath).filename().string() + "” in ";
    EXPECT_TRUE(OrvEventually([&] { return BrokerLog().find(strTold) != std::string::npos; }))
        << "told, naming the document";
    EXPECT_NE(BrokerLog().find(Saved()), std::string::npos) << "and its folder";
    EXPECT_FALSE(HasText(strPath));
    EXPECT_TRUE(OcrJobsWaiting().empty()) << "not tried again";
    CloseSessionDialogs();

    StopBroker();
    StartBroker();
    ASSERT_TRUE(OrvEventually([&] { return BrokerIdle(); }, SAVE_MS));
    EXPECT_EQ(BrokerLog().find(strTold), std::string::npos) << "told once";
}
