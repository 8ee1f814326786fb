/*
 * Tests the upload session CObxUpldSess end to end against a scripted plug-in and a recording
 * progress view, both supplied by the CUploadTest fixture. Each test makes a session with Begin
 * and feeds it OBEX objects through Send, comparing the HRESULT and the response bytes. It then
 * checks the plug-in's journal of calls, the dialogs the session opened, what they showed and
 * whether they were closed, and the log lines. A parameterized fault table covers failures and
 * cancellations, each ending the session with a given status. Further tests cover declines,
 * response words, the bar's percentages, display names, ignored objects, settings and setup
 * failures.
 */
#include "broker/upload/ObxUpldSess.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/Window.h>

#include "broker/BrokerResource.h"
#include "broker/tests/UploadTestSupport.h"
#include "broker/upload/ConnTerminatedCounter.h"
#include "common/BrokerSettings.h"
#include "common/HelpReg.h"
#include "common/LastHr.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The HRESULT DiskFullOnAPage expects for the page after the plug-in answers AddPage with
// VPI_E_MEDIA_FULL.
constexpr HRESULT HR_DISK_FULL = static_cast<HRESULT>(0x80070070);
const Bytes SMALL_PAGE = {'I', 'I', 42, 0, 7};   // the session does not read a page

// Where the bar stands, in whole percent.
int Percent(const UploadProgress& progress)
{
    // Integer division truncates, so 10.98 percent shows as 10.
    return progress.iPos * 100 / progress.iRange;
}

} // namespace

class ObxUpldSessTest : public CUploadTest {
protected:
    void TearDown() override
    {
        // The session is destroyed first, while the fixture's plug-in and progress recorder still
        // exist for the calls its destructor makes.
        m_pSession.reset();
        CUploadTest::TearDown();
    }

    // A new session, set up.
    void Begin()
    {
        // Every session in a test reports to the same recorder, m_progress, so its dialog list
        // grows across the sessions of a loop.
        m_pSession = std::make_unique<CObxUpldSess>(m_main.Hwnd(), m_progress);
        // An ASSERT in a helper returns only from Begin, so a test that calls it goes on after a
        // failed InitSession.
        ASSERT_EQ(m_pSession->InitSession(), S_OK);
    }

    UploadAnswer Send(const char* pszType, Bytes aby)
    {
        // Prefilled with E_FAIL and a stray 0xEE byte, so an answer the session never writes, or a
        // response it fails to clear, shows up in the comparison.
        UploadAnswer answer{E_FAIL, {0xEE}};
        answer.hr = m_pSession->ProcessOBEXRead(pszType, aby.data(), static_cast<DWORD>(aby.size()),
                                                &answer.abyResponse);
        return answer;
    }

    std::unique_ptr<CObxUpldSess> m_pSession;
};

TEST_F(ObxUpldSessTest, TwoDocumentsOfThreePagesReachThePlugInWholeAndInOrder)
{
    const std::vector<Bytes> aPages = AppliancePages(6);
    Begin();
    EXPECT_EQ(Send(HEADER_TYPE, SessionHeader(2, 6)), (UploadAnswer{S_OK, SESSION_ACCEPTED}));
    Lines aExpected = {"Init size=944 parent=0 language=04B00409 panel=0", "BeginSession size=520 documents=2"};
    for (unsigned uDocument = 1; uDocument <= 2; ++uDocument) {
        const auto itFirst = aPages.begin() + 3 * (uDocument - 1);
        DWORD cbDocument = 0;
        // cbDocument is the sum of the document's three page sizes, so the pages exactly fill the
        // TotalBytes the header announces.
        for (auto it = itFirst; it != itFirst + 3; ++it)
            cbDocument += static_cast<DWORD>(it->size());
        EXPECT_EQ(Send(HEADER_TYPE, DocumentHeader(uDocument, cbDocument, 3)), (UploadAnswer{S_OK, DOCUMENT_ACCEPTED}));
        aExpected.push_back("BeginDocument size=1044 pages=3 bytes=" + std::to_string(cbDocument) + " name=Kesta.TIF");
        for (unsigned uPage = 1; uPage <= 3; ++uPage) {
            const Bytes& abyPage = *(itFirst + uPage - 1);
            EXPECT_EQ(Send(HEADER_TYPE, PageHeader(uPage)), (UploadAnswer{S_OK, PAGE_ACCEPTED}));
            EXPECT_EQ(Send(PAGE_TYPE, abyPage), (UploadAnswer{S_OK, PAGE_ACCEPTED}));
            aExpected.push_back("AddPage size=536 bytes=" + std::to_string(abyPage.size()) + " format=1 data=" +
                                Hex(abyPage));
        }
        aExpected.push_back("EndDocument status=00000000");
        // After the third page of a three-page document, the session expects a document header
        // again.
        EXPECT_EQ(m_pSession->State(), UploadSessState::InSession);
    }

    ASSERT_EQ(m_progress.m_aDialogs.size(), 1u);
    // The first thing shown, at the session header, before any document.
    EXPECT_EQ(m_progress.m_aDialogs[0].aShown.front(), (UploadProgress{"Connecting ...", "", "", 0}));
    // For this six-page session the range is 600, and the last page brings the bar to its end.
    EXPECT_EQ(m_progress.Shown(),
              (UploadProgress{"Receiving ...", "Document 2 of 2; Page 3 of 3", "To: Kesta.TIF", 600, 600}));

    EXPECT_EQ(m_pSession->EndSession(S_OK), S_OK);
    EXPECT_EQ(m_pSession->State(), UploadSessState::Idle);
    aExpected.push_back("EndSession status=00000000");
    aExpected.push_back("Uninit");
    EXPECT_EQ(Journal(), aExpected);
    EXPECT_TRUE(m_progress.m_aDialogs[0].bClosed) << "the session closed its dialog";
    EXPECT_EQ(LogCount("VpiSample1--"), 0u) << "the plug-in refused no call";
}

namespace {

// What the appliance sends, what it is answered, and how the session ends.
struct Step {
    const char* pszType;
    Bytes aby;
    UploadAnswer answer;
};

struct Script {
    const char* pszCall;
    HRESULT hr;
};

struct FaultCase {
    const char* pszName;
    std::vector<Script> aScripts;   // the plug-in's answers
    std::vector<Step> aSteps;
    HRESULT hrEnd;                  // the status the session is ended with
    Lines aCalls;                   // the plug-in's calls after Init
    const char* pszLog;             // a line the session writes, or nullptr
};

// Names each parameter by its case name in gtest's failure output.
void PrintTo(const FaultCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

} // namespace

class ObxUpldSessFault : public ObxUpldSessTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ObxUpldSessFault, AnswersAndEndsWhatThePlugInBegan)
{
    const FaultCase& c = GetParam();
    for (const Script& script : c.aScripts)
        m_pPlugIn->Answer(script.pszCall, script.hr);
    Begin();
    for (size_t i = 0; i < c.aSteps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Send(c.aSteps[i].pszType, c.aSteps[i].aby), c.aSteps[i].answer);
    }
    // EndSession answers S_OK in every row; the given status shows only in the plug-in's End
    // calls.
    EXPECT_EQ(m_pSession->EndSession(c.hrEnd), S_OK);
    Lines aCalls = Calls();
    ASSERT_FALSE(aCalls.empty());
    EXPECT_EQ(aCalls.front(), "Init");
    // Init is checked on its own, so each row lists only the calls that follow it.
    aCalls.erase(aCalls.begin());
    EXPECT_EQ(aCalls, c.aCalls);
    if (c.pszLog != nullptr) {
        EXPECT_TRUE(LogHas(c.pszLog)) << c.pszLog;
    }
    ASSERT_EQ(m_progress.m_aDialogs.size(), 1u) << "one dialog per session";
    EXPECT_TRUE(m_progress.m_aDialogs[0].bClosed);
    EXPECT_TRUE(OrvUiLastBoxes().empty()) << "only a declined session shows a message";
}

namespace {

// A session of two documents and four pages, then document 1 of 10 bytes and 2 pages; PAGE_DATA's
// 5 bytes fit within those 10.
const Step SESSION = {HEADER_TYPE, SessionHeader(2, 4), {S_OK, SESSION_ACCEPTED}};
const Step DOCUMENT = {HEADER_TYPE, DocumentHeader(1, 10, 2), {S_OK, DOCUMENT_ACCEPTED}};
const Step PAGE_HEADER = {HEADER_TYPE, PageHeader(1), {S_OK, PAGE_ACCEPTED}};
const Step PAGE_DATA = {PAGE_TYPE, SMALL_PAGE, {S_OK, PAGE_ACCEPTED}};

Step Failing(Step step, HRESULT hr)
{
    // The object fails with hr and gets NO_RESPONSE.
    step.answer = {hr, NO_RESPONSE};
    return step;
}

Step PageHeaderNumbered(unsigned uPageNumber)
{
    return {HEADER_TYPE, PageHeader(uPageNumber), {S_OK, PAGE_ACCEPTED}};
}

// In every row, a document or session whose Begin call failed gets no End call, while every one
// the plug-in began is ended, even when an object inside it failed. The state numbers in the log
// lines are the session's state at the wrong object: 2 is InSession and 3 is InDocument. In
// PageLargerThanItsDocumentAnnounced the 5-byte page exceeds TotalBytes 4. In
// MalformedDocumentHeader the three bytes run out at DocumentNumber.
const FaultCase FAULT_CASES[] = {
    {"PlugInDeclinesADocument", {{"BeginDocument", VPI_E_DECLINED}},
     {SESSION, Failing(DOCUMENT, ORVERR1_HR_FAILED)}, VPI_E_INCOMPLETE,
     {"BeginSession", "BeginDocument", "EndSession 8004EFFE", "Uninit"}, nullptr},
    {"PlugInRefusesADocumentForLackOfAccess", {{"BeginDocument", VPI_E_ACCESS_DENIED}},
     {SESSION, Failing(DOCUMENT, E_ACCESSDENIED)}, VPI_E_INCOMPLETE,
     {"BeginSession", "BeginDocument", "EndSession 8004EFFE", "Uninit"}, nullptr},
    {"PlugInDeclinesAPage", {{"AddPage", VPI_E_DECLINED}},
     {SESSION, DOCUMENT, PAGE_HEADER, Failing(PAGE_DATA, ORVERR1_HR_FAILED)}, VPI_E_INCOMPLETE,
     {"BeginSession", "BeginDocument", "AddPage", "EndDocument 8004EFFE", "EndSession 8004EFFE", "Uninit"},
     "CObxUpldSess::ProcessOBEXRead - ProcessPageData Failed = 80041001h"},
    {"DiskFullOnAPage", {{"AddPage", VPI_E_MEDIA_FULL}},
     {SESSION, DOCUMENT, PAGE_HEADER, Failing(PAGE_DATA, HR_DISK_FULL)}, VPI_E_INCOMPLETE,
     {"BeginSession", "BeginDocument", "AddPage", "EndDocument 8004EFFE", "EndSession 8004EFFE", "Uninit"}, nullptr},
    {"PlugInFailsToBeginTheSession", {{"BeginSession", VPI_E_FAILED}},
     {Failing(SESSION, ORVERR1_HR_FAILED)}, VPI_E_INCOMPLETE, {"BeginSession", "Uninit"},
     "CObxUpldSess::ProcessOBEXRead - ProcessSessionHeader Failed = 80041001h"},
    {"LinkLostInTheMiddleOfAPage", {}, {SESSION, DOCUMENT, PAGE_HEADER}, VPI_E_FAILED,
     {"BeginSession", "BeginDocument", "EndDocument 8004EFFF", "EndSession 8004EFFF", "Uninit"}, nullptr},
    {"CancelBetweenPages", {}, {SESSION, DOCUMENT, PAGE_HEADER, PAGE_DATA}, VPI_E_INCOMPLETE,
     {"BeginSession", "BeginDocument", "AddPage", "EndDocument 8004EFFE", "EndSession 8004EFFE", "Uninit"}, nullptr},
    {"CancelBetweenDocuments", {}, {SESSION}, VPI_E_INCOMPLETE, {"BeginSession", "EndSession 8004EFFE", "Uninit"},
     nullptr},
    // The plug-in's skeleton makes an unfinished document's normal end a failure, which the
    // session then passes on.
    {"ApplianceDisconnectsWithinADocument", {}, {SESSION, DOCUMENT, PAGE_HEADER, PAGE_DATA}, S_OK,
     {"BeginSession", "BeginDocument", "AddPage", "EndDocument 8004EFFE", "EndSession 8004EFFE", "Uninit"}, nullptr},
    {"SecondSessionHeaderInADocument", {}, {SESSION, DOCUMENT, Failing(SESSION, ORVERR1_HR_INVALID_STATE)},
     VPI_E_INCOMPLETE, {"BeginSession", "BeginDocument", "EndDocument 8004EFFE", "EndSession 8004EFFE", "Uninit"},
     "BROKERTESTS--UploadSessionHeader - Invalid State = 3"},
    {"SecondSessionHeaderAtOnce", {}, {SESSION, Failing(SESSION, ORVERR1_HR_INVALID_STATE)}, VPI_E_INCOMPLETE,
     {"BeginSession", "EndSession 8004EFFE", "Uninit"}, "BROKERTESTS--UploadSessionHeader - Invalid State = 2"},
    {"PageHeaderBeforeItsDocumentHeader", {}, {SESSION, Failing(PAGE_HEADER, ORVERR1_HR_INVALID_STATE)},
     VPI_E_INCOMPLETE, {"BeginSession", "EndSession 8004EFFE", "Uninit"},
     "BROKERTESTS--UploadPageHeader - Invalid State = 2"},
    {"PageBytesBeforeADocumentHeader", {}, {SESSION, Failing(PAGE_DATA, ORVERR1_HR_INVALID_STATE)},
     VPI_E_INCOMPLETE, {"BeginSession", "EndSession 8004EFFE", "Uninit"},
     "BROKERTESTS--UploadPage - Invalid State = 2"},
    {"PageBytesWithoutTheirPageHeader", {}, {SESSION, DOCUMENT, Failing(PAGE_DATA, ORVERR1_HR_INVALID_STATE)},
     VPI_E_INCOMPLETE, {"BeginSession", "BeginDocument", "EndDocument 8004EFFE", "EndSession 8004EFFE", "Uninit"},
     "BROKERTESTS--UploadPage - Invalid State = 3"},
    {"PageLargerThanItsDocumentAnnounced", {},
     {SESSION, {HEADER_TYPE, DocumentHeader(1, 4, 2), {S_OK, DOCUMENT_ACCEPTED}}, PAGE_HEADER,
      Failing(PAGE_DATA, HR_INVALID_DATA)},
     VPI_E_INCOMPLETE, {"BeginSession", "BeginDocument", "EndDocument 8004EFFE", "EndSession 8004EFFE", "Uninit"},
     "CObxUpldSess::ProcessPage - More Bytes Than TotalBytes = 4 - Failed"},
    // Pages numbered past TotalPages never end their document; a third page is one too many.
    {"MorePagesThanTheDocumentAnnounced", {},
     {SESSION, DOCUMENT, PageHeaderNumbered(5), PAGE_DATA, PageHeaderNumbered(6), PAGE_DATA,
      Failing(PageHeaderNumbered(7), HR_INVALID_DATA)},
     VPI_E_INCOMPLETE,
     {"BeginSession", "BeginDocument", "AddPage", "AddPage", "EndDocument 8004EFFE", "EndSession 8004EFFE", "Uninit"},
     "CObxUpldSess::ProcessPageHeader - More Pages Than TotalPages = 2 - Failed"},
    {"DocumentHeaderWhileADocumentIsOpen", {},
     {SESSION, DOCUMENT, PageHeaderNumbered(5), PAGE_DATA, PageHeaderNumbered(6), PAGE_DATA,
      Failing(DOCUMENT, ORVERR1_HR_INVALID_STATE)},
     VPI_E_INCOMPLETE,
     {"BeginSession", "BeginDocument", "AddPage", "AddPage", "EndDocument 8004EFFE", "EndSession 8004EFFE", "Uninit"},
     "BROKERTESTS--UploadDocumentHeader - Invalid State = 3"},
    {"MalformedDocumentHeader", {}, {SESSION, Failing({HEADER_TYPE, {0x00, 0x02, 0x00}, {}}, HR_INVALID_DATA)},
     VPI_E_INCOMPLETE, {"BeginSession", "EndSession 8004EFFE", "Uninit"},
     "CObxUpldSess::ProcessDocumentHeader - ParseDocumentHeader Failed = 8007000Dh"},
};

} // namespace

// Each case is named by pszName, giving test names such as
// Table/ObxUpldSessFault.AnswersAndEndsWhatThePlugInBegan/CancelBetweenPages.
INSTANTIATE_TEST_SUITE_P(Table, ObxUpldSessFault, ::testing::ValuesIn(FAULT_CASES),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.pszName); });

TEST_F(ObxUpldSessTest, ADeclinedSessionIsAnsweredAndNeverEnded)
{
    m_pPlugIn->Answer("BeginSession", VPI_E_DECLINED);
    m_pPlugIn->Write("BeginSession", "The queue is full.");
    Begin();
    EXPECT_EQ(Send(HEADER_TYPE, SessionHeader(2, 4)), (UploadAnswer{S_OK, SESSION_DECLINED}));
    EXPECT_EQ(m_pSession->State(), UploadSessState::InSession) << "a declined header still moves on";
    EXPECT_TRUE(OrvUiLastBoxes().empty()) << "the answer waits on no box";
    EXPECT_EQ(m_pSession->TakeDeclinedMessage(), "The queue is full.") << "for the user once it is answered";
    EXPECT_EQ(m_pSession->TakeDeclinedMessage(), "");

    // An appliance that goes on regardless has no session to put a document in.
    EXPECT_EQ(Send(HEADER_TYPE, DocumentHeader(1, 10, 2)), (UploadAnswer{ORVERR1_HR_INVALID_STATE, NO_RESPONSE}));
    // The declined header moved the state to InSession, yet the document is refused as being in
    // the wrong state.
    EXPECT_TRUE(LogHas("CObxUpldSess::ProcessDocumentHeader - Invalid State - Failed"));
    EXPECT_EQ(m_pSession->EndSession(S_OK), S_OK);
    EXPECT_EQ(Calls(), (Lines{"Init", "BeginSession", "Uninit"})) << "no end for a session the plug-in refused";

    // The second session of the test: with the plug-in scripted under "Unterminated", the declined
    // message read back is VPI_MESSAGE_CCH - 1 'x' characters.
    m_pPlugIn->Answer("Unterminated", E_FAIL);
    Begin();
    EXPECT_EQ(Send(HEADER_TYPE, SessionHeader(1, 1)), (UploadAnswer{S_OK, SESSION_DECLINED}));
    EXPECT_EQ(m_pSession->TakeDeclinedMessage(), std::string(VPI_MESSAGE_CCH - 1, 'x')) << "ended within its array";
    m_pSession->EndSession(S_OK);
}

TEST_F(ObxUpldSessTest, SessionAnswersFollowTheHeaderThePlugInAndOpenDialogs)
{
    struct Case {
        const char* pszName;
        HRESULT hrInit;
        HRESULT hrSession;
        DWORD dwSessionOption;
        unsigned uVers;
        bool bConnTerminatedOpen;
        Bytes abyResponse;
        Lines aCalls;
    };
    const Case aCases[] = {
        // The session's document never comes: the plug-in's skeleton ends the session as incomplete.
        {"accepted", S_OK, S_OK, 0, 1, false, SESSION_ACCEPTED, {"Init", "BeginSession", "EndSession 8004EFFE", "Uninit"}},
        {"the store action's option", S_OK, S_OK, 1, 1, false, {0x80, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x05},
         {"Init", "BeginSession", "EndSession 8004EFFE", "Uninit"}},
        {"a later version is answered with 2", S_OK, S_OK, 0, 7, false, {0x80, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05},
         {"Init", "BeginSession", "EndSession 8004EFFE", "Uninit"}},
        {"declined at Init and at the session, without a message", VPI_E_DECLINED, VPI_E_DECLINED, 0, 1, false,
         SESSION_DECLINED, {"Init", "BeginSession", "Uninit"}},
        // The header is not read while the dialog is up: the version word is the broker's 0.
        {"a Connection Terminated dialog is still open", S_OK, S_OK, 0, 1, true,
         {0xC0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05}, {"Init", "Uninit"}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ClearJournal();
        m_pPlugIn->Answer("Init", c.hrInit);
        m_pPlugIn->Answer("BeginSession", c.hrSession);
        // The session option is scripted through the same Answer call, with its value cast to an
        // HRESULT.
        m_pPlugIn->Answer("SessionOption", static_cast<HRESULT>(c.dwSessionOption));
        Begin();
        {
            // The Connection Terminated counter exists only for the Send, so OpenDialogs is 0
            // again after the block.
            std::unique_ptr<CConnTerminatedCounter> pDialog;
            if (c.bConnTerminatedOpen)
                pDialog = std::make_unique<CConnTerminatedCounter>();
            EXPECT_EQ(Send(HEADER_TYPE, SessionHeader(1, 1, c.uVers)), (UploadAnswer{S_OK, c.abyResponse}));
        }
        EXPECT_EQ(CConnTerminatedCounter::OpenDialogs(), 0);
        EXPECT_EQ(m_pSession->EndSession(S_OK), S_OK);
        // back() is used because the dialogs of earlier cases stay in the recorder's list.
        EXPECT_TRUE(m_progress.m_aDialogs.back().bClosed);
        EXPECT_EQ(Calls(), c.aCalls);
        EXPECT_TRUE(OrvUiLastBoxes().empty());
    }
}

// Mended: past 90 pages a page moved the bar by 90 div pages, that is not at all, so that page 50
// of 150 still showed 10 % and the broker looked hung.
TEST_F(ObxUpldSessTest, TheBarMovesWithEveryPageAndEndsWithTheLast)
{
    // The expected values follow 10 + 90 * page / pages, truncated: page 1 of 3 is 10 + 30 = 40,
    // page 1 of 7 is 10 + 12.86 = 22, and page 50 of 150 is 10 + 30 = 40.
    struct Case { unsigned nPages; unsigned uPage; int iPercent; };   // after that page, in whole percent
    const Case aCases[] = {
        {1, 1, 100}, {3, 1, 40}, {3, 2, 70}, {7, 1, 22}, {7, 2, 35}, {90, 45, 55},
        {91, 1, 10},   // a little less than 11: the bar moves, the percent not yet
        {150, 50, 40}, {300, 150, 55},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << "page " << c.uPage << " of " << c.nPages);
        Begin();
        ASSERT_EQ(Send(HEADER_TYPE, SessionHeader(1, c.nPages)).hr, S_OK);
        std::vector<UploadProgress> aShown = {m_progress.Shown()};
        // Five bytes announced per page, matching SMALL_PAGE's five bytes, so every page fits
        // TotalBytes.
        ASSERT_EQ(Send(HEADER_TYPE, DocumentHeader(1, 5 * c.nPages, c.nPages)).hr, S_OK);
        for (unsigned uPage = 1; uPage <= c.nPages; ++uPage) {
            ASSERT_EQ(Send(HEADER_TYPE, PageHeader(uPage)).hr, S_OK);
            ASSERT_EQ(Send(PAGE_TYPE, SMALL_PAGE).hr, S_OK);
            aShown.push_back(m_progress.Shown());
            EXPECT_GT(aShown[uPage].iPos, aShown[uPage - 1].iPos) << "page " << uPage;
        }
        EXPECT_EQ(Percent(aShown.front()), 10) << "at the session header";
        EXPECT_EQ(Percent(aShown[c.uPage]), c.iPercent);
        // Whatever the page count, the last page leaves the bar exactly at its range.
        EXPECT_EQ(aShown.back().iPos, aShown.back().iRange);
        m_pSession->EndSession(S_OK);
    }
}

TEST_F(ObxUpldSessTest, ReceiveEventsMoveTheBarWithinTheCurrentPage)
{
    Begin();
    EXPECT_EQ(m_pSession->ProcessOBEXFeedback(35), S_OK) << "before any session header nothing moves";
    ASSERT_EQ(Send(HEADER_TYPE, SessionHeader(1, 3)).hr, S_OK);
    ASSERT_EQ(Send(HEADER_TYPE, DocumentHeader(1, 15, 3)).hr, S_OK);
    ASSERT_EQ(Send(HEADER_TYPE, PageHeader(1)).hr, S_OK);
    ASSERT_EQ(Send(PAGE_TYPE, SMALL_PAGE).hr, S_OK);
    ASSERT_EQ(Send(HEADER_TYPE, PageHeader(2)).hr, S_OK);
    // Page 2 of 3 spans 40 to 70 percent, and events 30 to 39 move within it in tenths: 30 gives
    // 40, 35 gives 40 + 15 = 55, and 39 gives 40 + 27 = 67. Events 29 and 40 are refused and leave
    // the bar where event 30 put it, at 40.
    struct Case { DWORD dwEvent; HRESULT hr; int iPercent; };
    const Case aCases[] = {
        {35, S_OK, 55},   // half of the second page's 30 after 40
        {39, S_OK, 67},
        {30, S_OK, 40},
        {29, E_INVALIDARG, 40},
        {40, E_INVALIDARG, 40},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.dwEvent);
        EXPECT_EQ(m_pSession->ProcessOBEXFeedback(c.dwEvent), c.hr);
        EXPECT_EQ(Percent(m_progress.Shown()), c.iPercent);
    }
    EXPECT_TRUE(LogHas("CObxUpldSess::ProcessOBEXFeedback - Invalid - in_dwEvent"));
    ASSERT_EQ(Send(PAGE_TYPE, SMALL_PAGE).hr, S_OK);
    // The page's data brings the bar to the end of page 2, at 70.
    EXPECT_EQ(Percent(m_progress.Shown()), 70);
    // Ended as incomplete, because page 3 never came.
    m_pSession->EndSession(VPI_E_INCOMPLETE);
}

// Mended: a name that did not fit 127 bytes failed the whole document after the plug-in had
// begun it; the name is only shortened for display.
TEST_F(ObxUpldSessTest, TheDocumentsNameIsShortenedOnlyForDisplay)
{
    // 139 bytes. The shown name keeps ".../" and the first 123 bytes after the cut, 127 bytes in
    // all.
    const std::string strLongFile = "/srv/" + std::string(130, 'f') + ".tif";
    std::string strUmlauts;
    for (int i = 0; i < 70; ++i)
        strUmlauts += "\xC3\xBC";   // 140 bytes
    struct Case { const char* pszName; std::string strName; std::string strShown; };
    // "41 characters" becomes 32 by dropping its first two folders behind "...". The 140-byte
    // string of two-byte characters is cut to 126 bytes, because 127 would split a character.
    const Case aCases[] = {
        {"a short name", "Kesta0001.tif", "Kesta0001.tif"},
        {"41 characters lose two folders", "/u/Documents/Scans/Received/Kesta0001.tif",
         ".../Scans/Received/Kesta0001.tif"},
        {"40 characters stay", "/Documents/Scans/Received/Kesta00001.tif", "/Documents/Scans/Received/Kesta00001.tif"},
        {"long without a folder is cut at 127 bytes", std::string(128, 'k'), std::string(127, 'k')},
        {"259 characters", std::string(259, 'k'), std::string(127, 'k')},
        {"a long file name keeps the cut and its start", strLongFile, ".../" + std::string(123, 'f')},
        {"cut at the start of a character", strUmlauts, strUmlauts.substr(0, 126)},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_pPlugIn->Write("BeginDocument", c.strName.c_str());
        Begin();
        ASSERT_EQ(Send(HEADER_TYPE, SessionHeader(1, 1)).hr, S_OK);
        EXPECT_EQ(Send(HEADER_TYPE, DocumentHeader(1, 5, 1)), (UploadAnswer{S_OK, DOCUMENT_ACCEPTED}));
        EXPECT_EQ(m_progress.Shown().strDestination, "To: " + c.strShown);
        // The document line shows page 1 as soon as the document header is accepted.
        EXPECT_EQ(m_progress.Shown().strDocument, "Document 1 of 1; Page 1 of 1");
        m_pSession->EndSession(VPI_E_INCOMPLETE);
    }
}

TEST_F(ObxUpldSessTest, ObjectsOfNoKindOrTooShortAreIgnoredOrRefused)
{
    Begin();
    Bytes abySingle = {0x00};
    struct Case { const char* pszType; Bytes aby; UploadAnswer answer; const char* pszLog; };
    // Type comparisons are exact, an ID byte of 4 is ignored with S_OK, and a one-byte object is
    // refused before its Type is looked at.
    const Case aCases[] = {
        {"text/plain", {'h', 'i'}, {S_OK, NO_RESPONSE}, "CObxUpldSess::ProcessOBEXRead - Unknown object type = text/plain"},
        {"IMAGE/TIFF", SMALL_PAGE, {S_OK, NO_RESPONSE}, "CObxUpldSess::ProcessOBEXRead - Unknown object type = IMAGE/TIFF"},
        {HEADER_TYPE, {0x00, 0x04, 0x00}, {S_OK, NO_RESPONSE}, "CObxUpldSess::ProcessOBEXRead - Unrecognized ObjHdr = 4h"},
        {HEADER_TYPE, {0x00}, {HR_INVALID_DATA, NO_RESPONSE}, "CObxUpldSess::ProcessOBEXRead - Read Failed, insufficient data size"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszLog);
        EXPECT_EQ(Send(c.pszType, c.aby), c.answer);
        EXPECT_TRUE(LogHas(c.pszLog));
        // None of these moves the session out of Idle or opens a dialog.
        EXPECT_EQ(m_pSession->State(), UploadSessState::Idle);
        EXPECT_TRUE(m_progress.m_aDialogs.empty());
    }
    std::vector<BYTE> abyResponse = {0xEE};
    // A null buffer with a claimed 16 bytes fails, and the prefilled response is cleared.
    EXPECT_EQ(m_pSession->ProcessOBEXRead(HEADER_TYPE, nullptr, 16, &abyResponse), ORVERR1_HR_FAILED);
    EXPECT_TRUE(abyResponse.empty());
    EXPECT_TRUE(LogHas("CObxUpldSess::ProcessOBEXRead - Unexpected NULL Buffer - Failed"));
    // The ignored and refused objects before it leave the session able to accept its header.
    EXPECT_EQ(Send(HEADER_TYPE, SessionHeader(1, 1)), (UploadAnswer{S_OK, SESSION_ACCEPTED})) << "the session goes on";
    EXPECT_TRUE(LogHas("CObxUpldSess::ProcessOBEXRead - Read 16 Bytes"));
    EXPECT_TRUE(LogHas("CObxUpldSess::ProcessOBEXRead - szOBEXObjectType = Vellora"));
    m_pSession->EndSession(S_OK);
}

// The dialog is part of the session: a header that cannot have one fails, and the plug-in is
// never asked.
TEST_F(ObxUpldSessTest, ASessionHeaderWhoseDialogCannotBeMadeFails)
{
    // The recorder refuses to open a dialog, so OpenProgress yields none.
    m_progress.m_bRefuse = true;
    Begin();
    EXPECT_EQ(Send(HEADER_TYPE, SessionHeader(1, 1)), (UploadAnswer{ORVERR1_HR_OUT_OF_MEMORY, NO_RESPONSE}));
    EXPECT_TRUE(LogHas("CObxUpldSess::ProcessOBEXRead - New Progress Dialog Failed"));
    EXPECT_EQ(m_pSession->State(), UploadSessState::Idle);
    EXPECT_EQ(m_pSession->EndSession(VPI_E_INCOMPLETE), S_OK);
    // No BeginSession: the header failed before the plug-in was asked.
    EXPECT_EQ(Calls(), (Lines{"Init", "Uninit"}));
}

// What a lost link cuts off: the session waits for its header, then for every page it announced;
// a declined session waits for nothing.
TEST_F(ObxUpldSessTest, ASessionAwaitsMoreUntilItsLastPageOrItsDecline)
{
    Begin();
    EXPECT_TRUE(m_pSession->AwaitsMore()) << "before the session header";
    struct Step { const char* pszType; Bytes aby; bool bAwaitsMore; };
    const Step aSteps[] = {
        {HEADER_TYPE, SessionHeader(1, 2), true},
        {HEADER_TYPE, DocumentHeader(1, 10, 2), true},
        {HEADER_TYPE, PageHeader(1), true},
        {PAGE_TYPE, SMALL_PAGE, true},
        {HEADER_TYPE, PageHeader(2), true},
        {PAGE_TYPE, SMALL_PAGE, false},
    };
    for (const Step& step : aSteps) {
        ASSERT_EQ(Send(step.pszType, step.aby).hr, S_OK);
        // AwaitsMore turns false only after the last announced page's data.
        EXPECT_EQ(m_pSession->AwaitsMore(), step.bAwaitsMore) << static_cast<int>(m_pSession->State());
    }
    m_pSession->EndSession(S_OK);

    m_pPlugIn->Answer("BeginSession", VPI_E_DECLINED);
    Begin();
    ASSERT_EQ(Send(HEADER_TYPE, SessionHeader(1, 2)), (UploadAnswer{S_OK, SESSION_DECLINED}));
    // A declined session awaits nothing, even though its header announced two pages.
    EXPECT_FALSE(m_pSession->AwaitsMore());
    m_pSession->EndSession(S_OK);
}

// The broker going away with a session open.
TEST_F(ObxUpldSessTest, DestroyingAnOpenSessionDiscardsWhatThePlugInHasOpen)
{
    Begin();
    ASSERT_EQ(Send(HEADER_TYPE, SessionHeader(1, 2)).hr, S_OK);
    ASSERT_EQ(Send(HEADER_TYPE, DocumentHeader(1, 10, 2)).hr, S_OK);
    m_pSession.reset();
    // The destructor ends the open document and session with the plug-in, with the status that
    // EndSession's incomplete cases also show.
    EXPECT_EQ(Calls(), (Lines{"Init", "BeginSession", "BeginDocument", "EndDocument 8004EFFE", "EndSession 8004EFFE",
                              "Uninit"}));
    ASSERT_EQ(m_progress.m_aDialogs.size(), 1u);
    EXPECT_FALSE(m_progress.m_aDialogs[0].bClosed) << "the destructor leaves the dialog to its owner";
}

// Mended: the settings name the library the broker runs; only a plain file name "*.vpi" in an
// absolute folder is loaded, anything else refused before any load.
TEST_F(ObxUpldSessTest, SettingsMustNameAPlugInFilePlainly)
{
    const std::string strFolder = ProgramFolder();
    // The parent folder and the folder's own name let the cases reach the same plug-in through a
    // folder inside its name or through a climbing path.
    const std::string strParent = std::filesystem::path(strFolder).parent_path().string();
    const std::string strBin = std::filesystem::path(strFolder).filename().string();
    struct Case { const char* pszName; std::string strPath; std::string strPlugIn; HRESULT hr; };
    const Case aCases[] = {
        {"the plug-in beside the broker", strFolder, "VpiTest.vpi", S_OK},
        {"a folder ending in its separator", strFolder + "/", "VpiTest.vpi", S_OK},
        {"no plug-in chosen", strFolder, "", E_INVALIDARG},
        {"a name with a folder", strParent, strBin + "/VpiTest.vpi", E_INVALIDARG},
        {"a name leaving its folder", strFolder + "/plugins", "../VpiTest.vpi", E_INVALIDARG},
        {"a name with a backslash", strFolder, "x\\VpiTest.vpi", E_INVALIDARG},
        {"a relative folder", ".", "VpiTest.vpi", E_INVALIDARG},
        {"a folder that climbs", strFolder + "/../" + strBin, "VpiTest.vpi", E_INVALIDARG},
        {"another kind of library", strFolder, "OrvReg1.so", E_INVALIDARG},
        {"no such file", strFolder, "Missing.vpi", E_INVALIDARG},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ClearJournal();
        SetSetting(IOB_VALUE_PATH_TO_PLUGINS, c.strPath);
        SetSetting(IOB_VALUE_SEL_ACTION_PLUGIN, c.strPlugIn);
        CObxUpldSess session(m_main.Hwnd(), m_progress);
        EXPECT_EQ(session.InitSession(), c.hr);
        // A refused setting loads nothing, so no plug-in call, not even Init, appears.
        EXPECT_EQ(Calls().empty(), c.hr != S_OK) << "nothing is loaded from a refused setting";
        EXPECT_EQ(session.EndSession(S_OK), S_OK);
    }
    EXPECT_TRUE(LogHas("CObxUpldSess::InitSession - Invalid registry settings"));
}

TEST_F(ObxUpldSessTest, InitSessionFailsWhenThePlugInCannotBeSetUp)
{
    {
        SCOPED_TRACE("the settings are missing");
        // Deletes the settings key. The block restores both settings before it ends, so the blocks
        // after it find them again.
        ASSERT_EQ(HelpRegRecursiveDelete(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, TRUE), S_OK);
        CObxUpldSess session(m_main.Hwnd(), m_progress);
        EXPECT_EQ(session.InitSession(), ORVERR1_HR_API_FAILED);
        EXPECT_TRUE(LogHas("CObxUpldSess::GetRegSettings - procHelpRegGetSz failed"));
        EXPECT_TRUE(LogHas("CObxUpldSess::InitSession - GetRegSettings Failed"));
        SetSetting(IOB_VALUE_PATH_TO_PLUGINS, ProgramFolder());
        SetSetting(IOB_VALUE_SEL_ACTION_PLUGIN, "VpiTest.vpi");
    }
    {
        SCOPED_TRACE("the plug-in fails its Init");
        m_pPlugIn->Answer("Init", VPI_E_FAILED);
        CObxUpldSess session(m_main.Hwnd(), m_progress);
        EXPECT_EQ(session.InitSession(), ORVERR1_HR_FAILED);
        // A failed Init is not balanced by Uninit.
        EXPECT_EQ(Calls(), (Lines{"Init"})) << "no Uninit for a plug-in that never initialised";
    }
    {
        SCOPED_TRACE("the settings are logged on demand");
        m_pPlugIn->Answer("Init", S_OK);
        // Turned on only around InitSession and reset at once, so the settings are logged only for
        // this session.
        g_dwDebugSetup = 1;
        CObxUpldSess session(m_main.Hwnd(), m_progress);
        EXPECT_EQ(session.InitSession(), S_OK);
        g_dwDebugSetup = 0;
        EXPECT_TRUE(LogHas("CObxUpldSess::GetRegSettings - m_szPathToPlugins = " + ProgramFolder()));
        EXPECT_TRUE(LogHas("CObxUpldSess::GetRegSettings - m_szSelActionPlugin = VpiTest.vpi"));
        EXPECT_TRUE(LogHas("CObxUpldSess::InitSession - Loading Plug-In " + ProgramFolder() + "/VpiTest.vpi"));
        EXPECT_EQ(session.EndSession(S_OK), S_OK);
    }
}
