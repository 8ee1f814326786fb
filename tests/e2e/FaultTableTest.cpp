// The broker under faults, one row each: a fault of the appliance, of the line or of the machine;
// what the appliance is answered and how soon; the dialogs that tell the user about it (never more
// than one); what the save folder (or the store action's queue) holds; and that the next session
// arrives whole. Where a row needs a dialog that a person could see, the broker's windows go to a
// display of their own; where it is about what happens when no one can, they go offscreen, as the
// demo and the other tests run them.
#include <orv/platform/Window.h>
#include <orv/testing/OrvTest.h>

#include "EndToEnd.h"
#include "PageGenerator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace e2e;

namespace {

constexpr const char* NAME_TEMPLATE_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave\\NameTmpl";
constexpr const char* STORE_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKStor";
constexpr const char* BIG_PAGE = "big.tif";
constexpr const char* PAGE = "page.tif";
constexpr const char* CUT_PAGE = "cut.tif";   // a page's first half
constexpr const char* QUEUE = "Queue";        // the store action's queue folder, in the root
// Three big pages do not fit the largest file the broker may write; the first does.
constexpr rlim_t FULL_FOLDER_FILE_LIMIT = 1024 * 1024;

// One run of the appliance program in a row.
struct ApplianceRun {
    std::vector<std::string> astrArgs;   // beyond the line's
    int iExit;                           // its exit status
    const char* pszSays;                 // a line of its output, or nullptr
    bool bEveryAnswer = true;            // each request was answered within the appliance's time
};

// A row: how the broker is set up, the appliance's sessions that meet the fault, and what they
// leave: the one dialog up (or none), a line of the broker's log, the documents saved whole. Before
// the next session the user closes the dialog and puts right what fnRepair does.
struct FaultRow {
    const char* pszName;
    ELine eLine;
    EDisplay eDisplay;
    rlim_t cbFileLimit;                                   // the broker's largest file; 0: none
    std::function<void(const std::string& strRoot)> fnArrange;   // before the broker starts; may be empty
    std::vector<ApplianceRun> aRuns;
    const char* pszDialog;                                // the one dialog's title, or nullptr: none
    const char* pszLog;                                   // a line of the broker's log, or nullptr
    size_t nDocumentsSaved;
    std::function<void(const std::string& strRoot)> fnRepair;   // may be empty
    const char* pszDocuments = "Saved";                   // the folder in the root that holds the documents
};

void PrintTo(const FaultRow& row, std::ostream* pOut)
{
    *pOut << row.pszName;
}

class CFaultTable : public CEndToEnd, public testing::WithParamInterface<FaultRow> {
protected:
    // Starts the broker, whose files cannot grow beyond cbFileLimit (0: any size), as on a disk
    // that fills: a write past it fails as on a full disk.
    void StartBrokerWithFileLimit(rlim_t cbFileLimit)
    {
        if (cbFileLimit == 0) {
            StartBroker();
            return;
        }
        // The broker inherits both; the test itself writes no file meanwhile.
        rlimit limitBefore{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limitBefore), 0);
        const rlimit limit{cbFileLimit, limitBefore.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        const sighandler_t pfnBefore = signal(SIGXFSZ, SIG_IGN);
        StartBroker();
        signal(SIGXFSZ, pfnBefore);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limitBefore), 0);
    }
};

// A page of 8-bit grey samples stored as they are, 600 KB, which the PDF holds as it is.
void WriteBigPage(const std::string& strRoot)
{
    const fixtures::Page page = fixtures::MakeSimplePage(fixtures::ECompression::None, 600, 1000, 8);
    OrvWriteFile(strRoot + BIG_PAGE, std::string(page.aby.begin(), page.aby.end()));
}

// A page, and its first half as a page that cannot be read.
void WritePageAndCutPage(const std::string& strRoot)
{
    const fixtures::Page page = fixtures::MakeSimplePage(fixtures::ECompression::Lzw, 200, 100, 8);
    const std::string strPage(page.aby.begin(), page.aby.end());
    OrvWriteFile(strRoot + PAGE, strPage);
    OrvWriteFile(strRoot + CUT_PAGE, strPage.substr(0, strPage.size() / 2));
}

void SetNameTemplate(const std::string& strTemplate)
{
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, NAME_TEMPLATE_KEY, "NameTmpl1", strTemplate);
}

void SetActionPlugIn(const std::string& strPlugIn)
{
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\ReceivedDocuments",
                   "SelActionPlugin", strPlugIn);
}

// The store action keeps the documents in the queue folder in the root.
void UseStoreAction(const std::string& strRoot)
{
    SetActionPlugIn("OrvKStor.vpi");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, STORE_KEY, "SelSavePath", strRoot + QUEUE);
}

// How long the appliance waits for each answer where every answer must come: longer than any
// answer takes on a busy machine, while an answer held by a dialog would never come, since no one
// closes the dialog during the row.
constexpr const char* ANSWER_TIMEOUT_S = "20";
const std::vector<std::string> DROPPED = {"--generate", "1x3", "--drop-page", "2"};
const std::vector<std::string> NO_PLUG_IN = {"--generate", "1x1", "--answer-timeout", "3"};
const std::vector<std::string> EXPECT_DECLINED = {"--generate", "1x1", "--expect-declined"};
// Declined unread while a dialog is up: the answer's version is 0, as the broker never read the
// appliance's, and the appliance takes it as the session declined.
constexpr const char* DECLINED_UNREAD = "session header declined: C0 01 00 00 00 00 00 05";
constexpr const char* SESSION_COMPLETED = "session completed";
// The title of the box with the action's reason for declining a session.
constexpr const char* BROKER_TITLE = "OV Vellora I/O Broker";

const FaultRow ROWS[] = {
    // Once the dialog came first and the appliance waited for someone to close it.
    {"InfraredFolderFullMidDocument", ELine::Infrared, EDisplay::Xvfb, FULL_FOLDER_FILE_LIMIT, WriteBigPage,
     {{{"--document", std::string("{root}") + BIG_PAGE + ",{root}" + BIG_PAGE + ",{root}" + BIG_PAGE,
        "--answer-timeout", ANSWER_TIMEOUT_S},
       1, "document 1 page 2: no response object"}},
     "Connection Terminated - Disk Full", nullptr, 0, {}},
    // Once the store action's full disk was an "Unexpected Error" to the user.
    {"InfraredQueueFullMidDocument", ELine::Infrared, EDisplay::Xvfb, FULL_FOLDER_FILE_LIMIT,
     [](const std::string& strRoot) {
         WriteBigPage(strRoot);
         UseStoreAction(strRoot);
     },
     {{{"--document", std::string("{root}") + BIG_PAGE + ",{root}" + BIG_PAGE + ",{root}" + BIG_PAGE,
        "--answer-timeout", ANSWER_TIMEOUT_S},
       1, "document 1 page 2: no response object"}},
     "Connection Terminated - Disk Full", nullptr, 0, [](const std::string&) { SetActionPlugIn("OrvKSave.vpi"); },
     QUEUE},
    // Once a page that could not be read was an "Unexpected Error" to the user.
    {"SerialUnreadablePage", ELine::Serial, EDisplay::Xvfb, 0, WritePageAndCutPage,
     {{{"--document", std::string("{root}") + PAGE + ",{root}" + CUT_PAGE, "--answer-timeout", ANSWER_TIMEOUT_S}, 1,
       "document 1 page 2: no response object"}},
     "Connection Terminated - Invalid Data", nullptr, 0, {}},
    // The save action declines the session with its reason, which the broker shows in a box.
    {"InfraredUnusableNameTemplate", ELine::Infrared, EDisplay::Xvfb, 0,
     [](const std::string&) { SetNameTemplate("Scan"); },
     {{{"--generate", "1x2", "--expect-declined", "--answer-timeout", ANSWER_TIMEOUT_S}, 0, SESSION_COMPLETED}},
     BROKER_TITLE, "Invalid Name Template", 0, [](const std::string&) { SetNameTemplate("Scan ###"); }},
    // The late answer must not leave the serial link in a state that drops the next session.
    {"SerialUnusableNameTemplate", ELine::Serial, EDisplay::Xvfb, 0,
     [](const std::string&) { SetNameTemplate("Scan"); },
     {{{"--generate", "1x2", "--expect-declined", "--answer-timeout", ANSWER_TIMEOUT_S}, 0, SESSION_COMPLETED}},
     BROKER_TITLE, "Invalid Name Template", 0, [](const std::string&) { SetNameTemplate("Scan ###"); }},
    // Once every failed session stacked another dialog over the first. A CONNECT whose session
    // cannot begin is never answered; the cancel's timeout ends the link.
    {"InfraredFailedSessionsWhileTheDialogIsUp", ELine::Infrared, EDisplay::Xvfb, 0,
     [](const std::string&) { SetActionPlugIn("Missing.vpi"); },
     {{NO_PLUG_IN, 1, nullptr, false}, {NO_PLUG_IN, 1, nullptr, false}, {NO_PLUG_IN, 1, nullptr, false}},
     "Connection Terminated - Configuration Error", nullptr, 0, [](const std::string&) { SetActionPlugIn("OrvKSave.vpi"); }},
    // A person sees the dialog: sessions are declined while it is up.
    {"InfraredDeclinedWhileTheDialogIsUp", ELine::Infrared, EDisplay::Xvfb, 0, {},
     {{DROPPED, 0, nullptr}, {EXPECT_DECLINED, 0, DECLINED_UNREAD}, {EXPECT_DECLINED, 0, DECLINED_UNREAD},
      {EXPECT_DECLINED, 0, DECLINED_UNREAD}},
     "Connection Terminated - Host Not Responding", nullptr, 0, {}},
    // Once a dialog that no one could close declined every session after it.
    {"SerialDroppedWithoutDisplay", ELine::Serial, EDisplay::Offscreen, 0, {}, {{DROPPED, 0, nullptr}}, nullptr,
     "CMainFrameView::ShowConnTerminated - No Display - Not Shown = 80004004h", 0, {}},
    // Once the end of a session that had arrived whole said "Host Not Responding".
    {"SerialUnknownCommand", ELine::Serial, EDisplay::Xvfb, 0, {},
     {{{"--generate", "1x2", "--unknown-command"}, 0, SESSION_COMPLETED},
      {{"--generate", "1x2", "--unknown-command"}, 0, SESSION_COMPLETED}},
     nullptr, "--rec_packet_event - Unknown Event = 1", 2, {}},
    {"InfraredEndedWithoutDisconnect", ELine::Infrared, EDisplay::Xvfb, 0, {},
     {{{"--generate", "1x2", "--no-disconnect"}, 0, SESSION_COMPLETED}}, nullptr, nullptr, 1, {}},
    // Once the action's reason for declining held the answer until someone closed its box, and
    // every such session stacked another box. (The Pagis action declines while there is no Pagis.)
    {"SerialDeclinedByTheAction", ELine::Serial, EDisplay::Xvfb, 0,
     [](const std::string&) { SetActionPlugIn("OrvPagis.vpi"); },
     {{{"--generate", "1x1", "--expect-declined", "--answer-timeout", ANSWER_TIMEOUT_S}, 0, SESSION_COMPLETED},
      {{"--generate", "1x1", "--expect-declined", "--answer-timeout", ANSWER_TIMEOUT_S}, 0, SESSION_COMPLETED}},
     BROKER_TITLE, nullptr, 0, [](const std::string&) { SetActionPlugIn("OrvKSave.vpi"); }},
};

// The row's arguments with "{root}" made the test's root.
std::vector<std::string> InRoot(std::vector<std::string> astrArgs, const std::string& strRoot)
{
    for (std::string& strArg : astrArgs) {
        for (size_t i; (i = strArg.find("{root}")) != std::string::npos;)
            strArg.replace(i, 6, strRoot);
    }
    return astrArgs;
}

size_t Occurrences(const std::string& strText, const std::string& strPart)
{
    size_t n = 0;
    for (size_t i = strText.find(strPart); i != std::string::npos; i = strText.find(strPart, i + 1))
        ++n;
    return n;
}

} // namespace

TEST_P(CFaultTable, TheBrokerAnswersLeavesNothingHalfAndTakesTheNextSession)
{
    const FaultRow& row = GetParam();
    UseLine(row.eLine);
    UseFormat(EFormat::Pdf);
    UseDisplay(row.eDisplay);
    if (row.fnArrange)
        row.fnArrange(Root());
    StartBrokerWithFileLimit(row.cbFileLimit);
    if (HasFatalFailure())
        return;
    for (const ApplianceRun& run : row.aRuns) {
        ASSERT_TRUE(OrvEventually([&] { return BrokerIdle(); }, SAVE_MS));
        std::string strOutput;
        EXPECT_EQ(RunAppliance(InRoot(run.astrArgs, Root()), &strOutput), run.iExit) << strOutput;
        if (run.bEveryAnswer) {
            EXPECT_THAT(strOutput, testing::Not(testing::HasSubstr("no answer to"))) << "every answer came in time";
        }
        if (run.pszSays != nullptr) {
            EXPECT_THAT(strOutput, testing::HasSubstr(run.pszSays));
        }
        EXPECT_LE(SessionDialogs().size(), 1u);
    }
    ASSERT_TRUE(OrvEventually([&] { return BrokerIdle(); }, SAVE_MS));

    // The dialog comes as the handler that tells the user returns: by the broker's idle state.
    std::vector<std::string> astrDialogs;
    for (const HWND hDialog : SessionDialogs())
        astrDialogs.push_back(WindowText(hDialog));
    EXPECT_EQ(astrDialogs, row.pszDialog != nullptr ? std::vector<std::string>{row.pszDialog} : std::vector<std::string>{});
    if (row.pszLog != nullptr) {
        EXPECT_THAT(BrokerLog(), testing::HasSubstr(row.pszLog));
    }
    EXPECT_LE(Occurrences(BrokerLog(), "Shell_NotifyIcon Modify Failed"), 1u) << "no notification area: said once";
    const std::vector<std::string> astrSaved = Entries(Root() + row.pszDocuments);
    EXPECT_EQ(astrSaved.size(), row.nDocumentsSaved) << testing::PrintToString(astrSaved);
    for (const std::string& strEntry : astrSaved)
        EXPECT_THAT(strEntry, testing::EndsWith(".PDF"));
    ExpectOnlyWholePdfs();

    CloseSessionDialogs();
    if (row.fnRepair)
        row.fnRepair(Root());
    ExpectSessionReceived(1, 2);
    StopBroker();
}

INSTANTIATE_TEST_SUITE_P(, CFaultTable, testing::ValuesIn(ROWS),
                         [](const testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.pszName); });
