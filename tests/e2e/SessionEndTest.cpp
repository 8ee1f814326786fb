// How the broker gets out of a session that does not end by itself: a peer that connects and falls
// silent, and the broker asked to end (a logout, a shutdown, Ctrl+C, its terminal gone) or killed
// in the middle of a document. One row per case over each line, with the real broker and the
// simulated appliance: what the appliance is answered and how soon, what is on the disk, and that
// the next session arrives whole.
#include <orv/platform/Registry.h>

#include "EndToEnd.h"
#include "GeneratedPages.h"
#include "PageGenerator.h"
#include "assistant/KAssistDlg.h"
#include "common/LogClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>
#include <vector>

using namespace e2e;

// The assistant's reader of the queue logs under this program's name.
ORV_LOG_MODULE_TEXT("E2ETESTS");

namespace {

namespace fs = std::filesystem;

// The infrared link's inactivity time in these tests: a silent peer is closed after it.
constexpr DWORD INFRARED_LINK_TIMEOUT_MS = 2000;
// The start of the broker's line for each change of its port's state.
constexpr const char* STATE_LINE = "CIOManager::UpdateState";
// A broker asked to end closes in order within this time.
constexpr DWORD ORDERED_END_MS = 5000;

enum class EStop {
    SilentPeer,   // a peer connects and sends nothing
    Signal,       // the broker gets iSignal in the middle of a document
    Kill,         // the broker is killed in the middle of a document
};

struct Ending {
    const char* pszName;
    ELine eLine;
    EStop eStop;
    int iSignal;
    // What the appliance concerned is told, in its output: the one after the silent peer, or the
    // one whose document was being received; nullptr for none.
    const char* pszAnswered;
};

void PrintTo(const Ending& ending, std::ostream* pOut)
{
    *pOut << ending.pszName;
}

class CSessionEnd : public CEndToEnd, public testing::WithParamInterface<Ending> {
protected:
    // Whether a file below the save folder has begun to fill: a document is being written.
    bool DocumentBeingWritten() const
    {
        for (const auto& entry : fs::recursive_directory_iterator(Saved()))
            if (entry.is_regular_file() && entry.file_size() > 0)
                return true;
        return false;
    }

    // Each answers the concerned appliance's output.
    std::string ExpectSilentPeerDropped();
    std::string ExpectBrokerStoppedMidDocument();
};

// The silent peer holds its link until the test ends it: the broker drops the link and is idle
// again while the peer still holds it. Over infrared a second appliance, which comes after the
// silent one, is answered (an answer that waited for the silent one's end would never come) and
// sends its session whole; over the cable the next appliance comes once the silent one has gone.
// That the silent peer's link is up is known from the peer itself: the broker writes its state
// line for a change when it gets to it, with the state of that moment, so on a busy machine the
// line for the link's coming may already say that it has gone.
std::string CSessionEnd::ExpectSilentPeerDropped()
{
    CApplianceProcess silent(ApplianceCommand({"--silent-connected", "--hold", SILENT_HOLD_S, "--quiet"}),
                             Root() + "silent.out");
    EXPECT_TRUE(silent.Started());
    EXPECT_TRUE(OrvEventually([&] { return silent.Output().find(SILENT_HOLDING) != std::string::npos; }, SAVE_MS))
        << silent.Output();
    const size_t cbLogAtLinkUp = BrokerLog().size();
    std::string strOutput;
    if (m_eLine == ELine::Infrared) {
        EXPECT_EQ(RunAppliance({"--generate", "1x2"}, &strOutput), 0) << strOutput;
        EXPECT_THAT(BrokerLog(), testing::HasSubstr("No Packet Within 2000 ms - Closing Connection"));
        const std::vector<std::string> astrSaved = SavedEntries();
        EXPECT_EQ(astrSaved.size(), 1u);
        if (astrSaved.size() == 1)
            ExpectDocument(astrSaved.front(), 1, 2);
    }
    // Through the link and idle again: a state line since the link came up, the last one idle.
    EXPECT_TRUE(OrvEventually(
        [&] { return BrokerLog().find(STATE_LINE, cbLogAtLinkUp) != std::string::npos && BrokerIdle(); }, SAVE_MS));
    EXPECT_TRUE(silent.Running()) << "the silent peer still holds its link";
    EXPECT_TRUE(SessionDialogs().empty()) << "no session was cut short";
    return strOutput;
}

// The broker stopped while the appliance sends a long document: asked to end, it ends the session
// (the appliance's transfer fails), removes the document's working file and exits 0 within
// ORDERED_END_MS; killed, it leaves the working file, which the next session removes.
std::string CSessionEnd::ExpectBrokerStoppedMidDocument()
{
    std::string strOutput;
    std::future<int> appliance = std::async(std::launch::async, [&] {
        return RunAppliance({"--generate", "1x12", "--answer-timeout", "10"}, &strOutput);
    });
    const bool bWriting = OrvEventually([&] { return DocumentBeingWritten(); }, SAVE_MS);
    if (GetParam().eStop == EStop::Kill) {
        m_pBroker->Kill();
        m_pBroker.reset();   // killed on purpose: no exit status to check
    } else {
        m_pBroker->Signal(GetParam().iSignal);
        EXPECT_TRUE(m_pBroker->WaitForEnd(ORDERED_END_MS)) << "an ordered end, soon";
        StopBroker();
    }
    EXPECT_NE(appliance.get(), 0) << "the transfer was not completed";
    EXPECT_TRUE(bWriting);
    ExpectOnlyWholePdfs();
    EXPECT_TRUE(SavedEntries().empty() || GetParam().eStop == EStop::Kill) << "nothing under a document's name";
    EXPECT_EQ(WorkingFiles().empty(), GetParam().eStop != EStop::Kill) << "the working file goes, but after a kill";
    StartBroker();
    return strOutput;
}

} // namespace

// The transfer cancelled: the packet after the signal is answered FF, the broker's cancel.
constexpr const char* CANCELLED = "<- answer: FF 00 03";
// An object already whole when the cancel came: answered with no response object.
constexpr const char* IGNORED = "no response object";

TEST_P(CSessionEnd, TheBrokerEndsTheSessionAndTheNextArrivesWhole)
{
    UseLine(GetParam().eLine);
    UseFormat(EFormat::Pdf);
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared\\Orv2001.dll", "LinkTimeout",
                      INFRARED_LINK_TIMEOUT_MS);
    StartBroker();
    ASSERT_TRUE(OrvEventually([&] { return BrokerIdle(); }, SAVE_MS)) << "the broker listens";
    const std::string strAnswered =
        GetParam().eStop == EStop::SilentPeer ? ExpectSilentPeerDropped() : ExpectBrokerStoppedMidDocument();
    if (GetParam().pszAnswered == CANCELLED) {
        // An object that was already whole when the cancel came is answered as ignored instead.
        EXPECT_THAT(strAnswered, testing::AnyOf(testing::HasSubstr(CANCELLED), testing::HasSubstr(IGNORED)));
    } else if (GetParam().pszAnswered != nullptr) {
        EXPECT_THAT(strAnswered, testing::HasSubstr(GetParam().pszAnswered));
    }
    ExpectSessionReceived(1, 2);
    EXPECT_TRUE(WorkingFiles().empty()) << "nothing unfinished is left once a session has begun";
    ExpectOnlyWholePdfs();
}

// No answer at all: the link is gone with the broker.
constexpr const char* LINK_LOST = "PROBLEM: the link failed";

INSTANTIATE_TEST_SUITE_P(
    , CSessionEnd,
    testing::Values(Ending{"SerialSilentPeer", ELine::Serial, EStop::SilentPeer, 0, nullptr},
                    Ending{"InfraredSilentPeer", ELine::Infrared, EStop::SilentPeer, 0, "session completed"},
                    Ending{"SerialTerminated", ELine::Serial, EStop::Signal, SIGTERM, CANCELLED},
                    Ending{"InfraredTerminated", ELine::Infrared, EStop::Signal, SIGTERM, CANCELLED},
                    Ending{"SerialInterrupted", ELine::Serial, EStop::Signal, SIGINT, CANCELLED},
                    Ending{"InfraredHungUp", ELine::Infrared, EStop::Signal, SIGHUP, CANCELLED},
                    Ending{"SerialKilled", ELine::Serial, EStop::Kill, 0, LINK_LOST},
                    Ending{"InfraredKilled", ELine::Infrared, EStop::Kill, 0, LINK_LOST}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.pszName); });

namespace {

// The store action's queue in the test's root; the assistant is not started after each document.
class CStoreSessionEnd : public CEndToEnd {
protected:
    std::string Queue() const { return Root() + "Queue"; }

    void UseStoreAction() const
    {
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvIOB1\\ReceivedDocuments",
                       "SelActionPlugin", "OrvKStor.vpi");
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, STORE_KEY, "SelSavePath", Queue());
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, STORE_KEY, "AutoLaunchSTFA", 0);
    }

    // The names in the queue that end so.
    std::vector<std::string> QueueEntries(std::string_view svEnd) const
    {
        std::vector<std::string> astrNames;
        for (const auto& entry : fs::directory_iterator(Queue())) {
            const std::string strName = entry.path().filename().string();
            if (strName.ends_with(svEnd))
                astrNames.push_back(strName);
        }
        return astrNames;
    }

    static constexpr const char* STORE_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKStor";
};

// Whether a file in the folder has begun to fill.
bool AnyFileFilled(const std::string& strFolder)
{
    for (const auto& entry : fs::directory_iterator(strFolder))
        if (entry.is_regular_file() && entry.file_size() > 0)
            return true;
    return false;
}

} // namespace

// Before: the store action wrote a queued document under its own name from its first page: a
// broker killed in the middle left a document cut short in the queue for good, which the assistant
// said it could not read at every refresh. Now the cut document is under its working name, the
// next session removes it, and the queue holds only whole documents.
TEST_F(CStoreSessionEnd, ABrokerKilledMidDocumentLeavesNoCutDocumentInTheQueue)
{
    UseLine(ELine::Serial);
    UseStoreAction();
    fs::create_directories(Queue());
    StartBroker();
    std::string strOutput;
    std::future<int> appliance = std::async(std::launch::async, [&] {
        return RunAppliance({"--generate", "1x12", "--answer-timeout", "10"}, &strOutput);
    });
    EXPECT_TRUE(OrvEventually([&] { return AnyFileFilled(Queue()); }, SAVE_MS));
    m_pBroker->Kill();
    m_pBroker.reset();   // killed on purpose: no exit status to check
    EXPECT_NE(appliance.get(), 0) << "the transfer was not completed";
    EXPECT_TRUE(QueueEntries(".KTF").empty()) << "nothing under a document's name";
    EXPECT_EQ(QueueEntries(".part").size(), 1u);

    StartBroker();
    ASSERT_TRUE(OrvEventually([&] { return BrokerIdle(); }, SAVE_MS));
    EXPECT_EQ(RunAppliance({"--generate", "2x3"}, &strOutput), 0) << strOutput;
    ASSERT_TRUE(OrvEventually([&] { return BrokerIdle(); }, SAVE_MS));
    EXPECT_TRUE(QueueEntries(".part").empty()) << "the next session removed what the killed one left";
    const KAssistQueue queue = CKAssistDlg::ReadQueue(Queue(), "KTF", [](size_t, size_t) { return true; });
    EXPECT_EQ(queue.nUnreadable, 0u) << "no unreadable-document warning";
    ASSERT_EQ(queue.aDocs.size(), 2u);
    for (DWORD iDocument = 1; iDocument <= 2; ++iDocument) {
        const CKTFDoc& doc = queue.aDocs[iDocument - 1];
        SCOPED_TRACE(doc.GetFileName());
        EXPECT_EQ(doc.GetPageCount(), 3u);
        // Its pages as the appliance sent them, as libtiff decodes them.
        const std::string strFile = OrvReadFile(Queue() + '/' + doc.GetFileName());
        const std::vector<fixtures::DecodedImage> aDecoded =
            fixtures::DecodeWithLibtiff(fixtures::Bytes(strFile.begin(), strFile.end()));
        ASSERT_EQ(aDecoded.size(), 3u);
        for (DWORD iPage = 1; iPage <= 3; ++iPage)
            EXPECT_TRUE(aDecoded[iPage - 1].abyRows == appliance::GeneratedImage(iDocument, iPage).picture.abyRows);
    }
}
