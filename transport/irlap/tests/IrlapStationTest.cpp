/*
 * Drives a CIrlapStation through scripted conversations with a fake link and checks, after every
 * step, what the station did. Run builds a fresh station for each script. For each step it first
 * advances the fake clock with PassTime, which wakes the station at every timer deadline on the
 * way, then does the host write, the host read and the incoming frame, in that order. It then
 * compares the queued frames, the rate returned by OutboundSent, the events, the purges and the
 * state. The remaining tests call the station directly to check timer waits, log lines, rate caps
 * and information sizes.
 */
#include "transport/irlap/IrlapStation.h"

#include "IrlapTestSupport.h"
#include "LoggedTest.h"
#include "common/LogClient.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

ORV_LOG_MODULE_TEXT("IRLAPTESTS");

namespace {

// Gives the tests full control of the station's clock and records, in order, every event and purge
// the station asks of the link, so a step can check exactly what it raised.
class CFakeLink : public IIrlapLink {
public:
    // The station reads time only from here, so it moves only when PassTime or a test adds to
    // m_qwNow.
    ULONGLONG GetTime() override { return m_qwNow; }
    void AddEvent(UsdEvent1 in_eEvent) override { m_aeEvents.push_back(in_eEvent); }
    void PurgePort() override { ++m_nPurges; }

    // The tests only ever add offsets to this, so every deadline they check is relative to
    // whatever the station read when it armed it.
    ULONGLONG m_qwNow = 5000;
    std::vector<UsdEvent1> m_aeEvents;
    int m_nPurges = 0;
};

// One step of a conversation: time passes (the engine waking for each timer on the way), the
// host writes or reads a block, a frame arrives; then what the station sent and raised.
struct Step {
    // Passed to PassTime before anything else in the step, so any timer that falls due inside this
    // span fires before the step's write, read or frame.
    ULONGLONG msLater = 0;
    // An empty vector means the step writes nothing, so a zero-length host write cannot be
    // scripted.
    Bytes write = {};
    // Optional so that "no read" differs from reading an empty block; when set, the block must
    // exist and equal this before it is released.
    std::optional<Bytes> read = {};   // the block the host reads
    // Empty means no frame arrives in this step.
    Bytes in = {};
    // Checked only when the step delivers a frame; the default expects the station to have taken
    // it.
    EIrlapReceive eReceive = EIrlapReceive::Dispatched;
    // Compared with every frame queued during the step, in order; an empty list requires that the
    // station sent nothing.
    std::vector<Bytes> out = {};
    std::vector<UsdEvent1> events = {};
    // Number of PurgePort calls expected in this step alone; Run resets the counter after checking
    // it.
    int nPurges = 0;
    // A step that sets no rate expects OutboundSent to return 0.
    DWORD dwRate = 0;                 // the line rate set after the frames were sent
    // Defaults to the disconnected state, so steps of a station that stays disconnected can leave
    // it out.
    EIrlapState eState = EIrlapState::Ndm;
};

struct Script {
    const char* pszName;
    std::vector<Step> steps;
    // Copied into the station's config by Run; the Disabled case shows a silent link never timing
    // out.
    EIrlapTimers eTimers = EIrlapTimers::Enabled;
};

// Joins step lists in order, so a script can begin with Connected(), add its own steps, and even
// reconnect part way through, as the earlier-connection script does.
std::vector<Step> Steps(std::initializer_list<std::vector<Step>> aParts)
{
    std::vector<Step> result;
    for (const std::vector<Step>& part : aParts)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}

// SNRM answered by the UA, the line switched to 115200 after it, the first RR poll answered and
// the link reported up.
std::vector<Step> Connected(BYTE byDisconnect = 0x01)
{
    // byDisconnect is placed in both the SNRM and the expected UA, so the answer must echo the
    // peer's disconnect-time parameter; the Disconnects scripts use 0x01 and 0x07 to get their 3 s
    // and 12 s silences.
    return {
        {.in = SnrmCmd(byDisconnect), .out = {UaToSnrm(byDisconnect)}, .dwRate = 115200, .eState = EIrlapState::NrmRecv},
        {.in = RrCmd(0), .out = {RrRsp(0)}, .events = {UsdEvent1Connect}, .eState = EIrlapState::NrmRecv},
    };
}

// Every line the station logs starts with this name, which LogsWhatItDropsAndRefuses matches in
// full.
constexpr const char* LOG_NAME = "Hdlc_ser_tlap1(1)";

class CIrlapStationTest : public CLoggedTest {
protected:
    // Wakes the station at each deadline within msLater, re-reading the wait after every
    // CheckTimer because a firing may arm another timer. Example: after the UA the wait is 774;
    // with msLater 773 the loop is not entered and the clock gains 773; the next step's msLater of
    // 1 meets the remaining wait of 1, so the clock gains 1 and the timer fires. A deadline
    // exactly at msLater fires, since the test is <=.
    static void PassTime(CFakeLink& link, CIrlapStation& station, ULONGLONG msLater)
    {
        for (DWORD dwWait = station.GetTimerWait(); dwWait != INFINITE && dwWait <= msLater;
             dwWait = station.GetTimerWait()) {
            link.m_qwNow += dwWait;
            msLater -= dwWait;
            station.CheckTimer();
        }
        // Whatever is left after the last deadline passes without a wake-up, so a deadline beyond
        // this step stays armed for a later one.
        link.m_qwNow += msLater;
    }

    // Copies each queued frame by index into owned vectors, so the comparison does not depend on
    // the station's buffers after it moves on.
    static std::vector<Bytes> TakeOutbound(CIrlapStation& station)
    {
        std::vector<Bytes> aFrames;
        for (size_t i = 0; i < station.GetOutboundCount(); ++i) {
            const std::span<const BYTE> frame = station.GetOutboundFrame(i);
            aFrames.emplace_back(frame.begin(), frame.end());
        }
        return aFrames;
    }

    static void Run(const Script& script)
    {
        SCOPED_TRACE(script.pszName);
        CFakeLink link;
        IrlapStationConfig config;
        config.eTimers = script.eTimers;
        // A new link and station per script, so no state, clock or unread block carries from one
        // script to the next.
        CIrlapStation station(link, LOG_NAME, config);
        for (size_t iStep = 0; iStep < script.steps.size(); ++iStep) {
            SCOPED_TRACE("step " + std::to_string(iStep + 1));
            const Step& step = script.steps[iStep];
            PassTime(link, station, step.msLater);
            if (!step.write.empty()) {
                // Every scripted write must be accepted; refusals are tested directly in
                // TakesHostBlocksUpToTheMaximumInformationSize.
                EXPECT_EQ(station.Write(step.write), EIrlapWrite::Queued);
            }
            if (step.read) {
                const std::vector<BYTE>* pBlock = station.GetReadBlock();
                // ASSERT rather than EXPECT: without a block the dereference below cannot be done,
                // so the script stops here.
                ASSERT_NE(pBlock, nullptr);
                EXPECT_EQ(*pBlock, *step.read);
                // Released only after the comparison, which frees the station's slot; in the busy
                // scripts this is what lets RR follow RNR.
                station.ReleaseReadBlock();
            }
            if (!step.in.empty()) {
                EXPECT_EQ(station.ReceiveFrame(step.in), step.eReceive);
            }
            // Frames are taken before OutboundSent is called, because the rate change it reports
            // applies after those frames have gone, as with UA at 9600 then 115200.
            EXPECT_EQ(TakeOutbound(station), step.out);
            EXPECT_EQ(station.OutboundSent(), step.dwRate);
            // std::exchange empties the recorded events so the next step sees only what it caused
            // itself.
            EXPECT_EQ(std::exchange(link.m_aeEvents, {}), step.events);
            EXPECT_EQ(std::exchange(link.m_nPurges, 0), step.nPurges);
            EXPECT_EQ(station.GetState(), step.eState);
        }
    }
};

using S = EIrlapState;

TEST_F(CIrlapStationTest, AnswersDiscoveryWhileDisconnected)
{
    // Each script starts from a fresh disconnected station; a step with only a frame expects no
    // answer and the Ndm state, as the defaults give. Slot 0xFF is the final slot that ends a
    // discovery.
    const Script aScripts[] = {
        {"six slots: answered in slot 0 only; the final slot ends the discovery",
         {{.in = XidCmd(0), .out = {XidRsp(0)}, .eState = S::NdmReply},
          {.in = XidCmd(1), .eState = S::NdmReply},
          {.in = XidCmd(5), .eState = S::NdmReply},
          {.in = XidCmd(0xFF), .eState = S::Ndm},
          {.msLater = 5000, .eState = S::Ndm}}},
        {"joined after slot 0: answered in the next slot seen",
         {{.in = XidCmd(2), .eState = S::NdmReply},
          {.in = XidCmd(3), .out = {XidRsp(3)}, .eState = S::NdmReply},
          {.in = XidCmd(4), .eState = S::NdmReply},
          {.in = XidCmd(0xFF), .eState = S::Ndm}}},
        {"a discovery that never ends lets go after 2000 ms; the next one is answered",
         {{.in = XidCmd(0), .out = {XidRsp(0)}, .eState = S::NdmReply},
          {.msLater = 1999, .eState = S::NdmReply},
          {.msLater = 1, .eState = S::Ndm},
          {.in = XidCmd(0), .out = {XidRsp(0)}, .eState = S::NdmReply}}},
        {"discovery addressed to this station is answered",
         {{.in = XidCmd(0, 0x01, APPLIANCE, {0x00, 0x00, 0x00, 0x01}), .out = {XidRsp(0)}, .eState = S::NdmReply}}},
        {"discovery that is not for this station, or is malformed, gets no answer",
         {{.in = XidCmd(0, 0x01, APPLIANCE, {0x00, 0x00, 0x00, 0x02})},
          {.in = XidCmd(0, 0x09)},
          {.in = XidCmd(0, 0x01, {0x00, 0x00, 0x00, 0x00})},
          {.in = XidCmd(0, 0x01, BROADCAST)}}},
        {"an XID of another format with the poll bit: DM", {{.in = {0xFF, 0x3F, 0x02}, .out = {DM}}}},
        {"a broadcast TEST with the poll bit is echoed",
         {{.in = Cat({{0xFF, 0xF3}, APPLIANCE, BROADCAST, Text("hi")}),
           .out = {Cat({{0xFE, 0xE3, 0x00, 0x00, 0x00, 0x01}, APPLIANCE, Text("hi")})}}}},
        {"commands of a connection: DM when polled, else nothing",
         {{.in = {0xFF, 0x11}, .out = {DM}}, {.in = {0xFF, 0x01}}, {.in = {0xFF, 0x53}, .out = {DM}}}},
        {"an unknown command with the poll bit: DM, and the station stays in service",
         {{.in = {0xFF, 0x73}, .out = {DM}},
          {.in = XidCmd(0), .out = {XidRsp(0)}, .eState = S::NdmReply}}},
        {"a frame for a connection address is not taken while disconnected",
         {{.in = RrCmd(0), .eReceive = EIrlapReceive::BadAddress}}},
        {"an SNRM that gives connection address 0x7F or 0 is ignored (the link resets to 9600)",
         {{.in = SnrmCmd(0x01, 0xFE), .dwRate = 9600}, {.in = SnrmCmd(0x01, 0x00), .dwRate = 9600}}},
    };
    for (const Script& script : aScripts)
        Run(script);
}

TEST_F(CIrlapStationTest, ConnectsAndCarriesData)
{
    // Every script that carries data starts with Connected(); RR and I-frame N(R) values in the
    // steps show what the station acknowledges. Two unread blocks put the station in NrmBusyWait,
    // and one host read returns it to NrmRecv at the next poll.
    const Script aScripts[] = {
        {"SNRM, UA, the rate after the UA, the link up at the first RR", Connected()},
        {"no command within 774 ms of the UA: disconnected again without an event",
         {{.in = SnrmCmd(), .out = {UaToSnrm()}, .dwRate = 115200, .eState = S::NrmRecv},
          {.msLater = 773, .eState = S::NrmRecv},
          {.msLater = 1, .dwRate = 9600, .eState = S::Ndm}}},
        {"an I-frame with the poll bit: RR and the block for the host",
         Steps({Connected(),
                {{.in = ICmd(0, 0, Text("abc")), .out = {RrRsp(1)}, .events = {UsdEvent1Receive}, .eState = S::NrmRecv},
                 {.read = Text("abc"), .eState = S::NrmRecv}}})},
        {"a host block goes out at the next poll; the RR acknowledging it completes it",
         Steps({Connected(),
                {{.write = Text("xyz"), .eState = S::NrmRecv},
                 {.in = RrCmd(0), .out = {IRsp(0, 0, Text("xyz"))}, .eState = S::NrmRecv},
                 {.in = RrCmd(1), .out = {RrRsp(0)}, .events = {UsdEvent1TransmitComplete}, .eState = S::NrmRecv}}})},
        {"a host block answers an I-frame poll; the next I-frame acknowledges it",
         Steps({Connected(),
                {{.write = Text("resp"), .eState = S::NrmRecv},
                 {.in = ICmd(0, 0, Text("req")), .out = {IRsp(0, 1, Text("resp"))}, .events = {UsdEvent1Receive},
                  .eState = S::NrmRecv},
                 {.read = Text("req"),
                  .in = ICmd(1, 1, Text("next")),
                  .out = {RrRsp(2)},
                  .events = {UsdEvent1Receive, UsdEvent1TransmitComplete},
                  .eState = S::NrmRecv},
                 {.read = Text("next"), .eState = S::NrmRecv}}})},
        {"the station's I-frame lost: sent again until acknowledged",
         Steps({Connected(),
                {{.write = Text("xyz"), .eState = S::NrmRecv},
                 {.in = RrCmd(0), .out = {IRsp(0, 0, Text("xyz"))}, .eState = S::NrmRecv},
                 {.in = RrCmd(0), .out = {IRsp(0, 0, Text("xyz"))}, .eState = S::NrmRecv},
                 {.in = RrCmd(1), .out = {RrRsp(0)}, .events = {UsdEvent1TransmitComplete}, .eState = S::NrmRecv}}})},
        {"the appliance's I-frame lost: the next one is answered with the N(R) still expected",
         Steps({Connected(),
                {{.in = ICmd(1, 0, Text("second")), .out = {RrRsp(0)}, .eState = S::NrmRecv},
                 {.in = ICmd(0, 0, Text("first")), .out = {RrRsp(1)}, .events = {UsdEvent1Receive}, .eState = S::NrmRecv},
                 {.read = Text("first"), .eState = S::NrmRecv}}})},
        // Mended: a retransmitted frame kept the N(R) of its first sending.
        {"a frame sent again acknowledges what arrived since its first sending",
         Steps({Connected(),
                {{.write = Text("out"), .eState = S::NrmRecv},
                 {.in = RrCmd(0), .out = {IRsp(0, 0, Text("out"))}, .eState = S::NrmRecv},
                 {.in = ICmd(0, 0, Text("in")), .out = {IRsp(0, 1, Text("out"))}, .events = {UsdEvent1Receive},
                  .eState = S::NrmRecv}}})},
        {"two blocks unread: the next poll gets RNR; one host read lets RR through",
         Steps({Connected(),
                {{.in = ICmd(0, 0, Text("a")), .out = {RrRsp(1)}, .events = {UsdEvent1Receive}, .eState = S::NrmRecv},
                 {.in = ICmd(1, 0, Text("b")), .out = {RrRsp(2)}, .events = {UsdEvent1Receive},
                  .eState = S::NrmBusyWait},
                 {.in = RrCmd(0), .out = {RnrRsp(2)}, .eState = S::NrmBusyWait},
                 {.in = ICmd(2, 0, Text("c")), .out = {RnrRsp(2)}, .eState = S::NrmBusyWait},
                 {.read = Text("a"), .eState = S::NrmBusyWait},
                 {.in = RrCmd(0), .out = {RrRsp(2)}, .eState = S::NrmRecv},
                 {.read = Text("b"), .eState = S::NrmRecv}}})},
        {"the appliance busy: the host block waits for its RR",
         Steps({Connected(),
                {{.write = Text("x"), .eState = S::NrmRecv},
                 {.in = RnrCmd(0), .out = {RrRsp(0)}, .eState = S::NrmRecv},
                 {.in = ICmd(0, 0, Text("q")), .out = {RrRsp(1)}, .events = {UsdEvent1Receive}, .eState = S::NrmRecv},
                 {.in = RrCmd(0), .out = {IRsp(0, 1, Text("x"))}, .eState = S::NrmRecv}}})},
        {"a TEST while busy is echoed; once the host has read, the RR follows it",
         Steps({Connected(),
                {{.in = ICmd(0, 0, Text("a")), .out = {RrRsp(1)}, .events = {UsdEvent1Receive}, .eState = S::NrmRecv},
                 {.in = ICmd(1, 0, Text("b")), .out = {RrRsp(2)}, .events = {UsdEvent1Receive},
                  .eState = S::NrmBusyWait},
                 {.in = TestCmd(Text("ping")), .out = {TestRsp(Text("ping"))}, .eState = S::NrmBusyWait},
                 {.read = Text("a"), .in = TestCmd(Text("p")), .out = {TestRsp(Text("p")), RrRsp(2)},
                  .eState = S::NrmRecv}}})},
    };
    for (const Script& script : aScripts)
        Run(script);
}

TEST_F(CIrlapStationTest, Disconnects)
{
    // The silence that ends a link follows the SNRM's disconnect parameter: 0x01 gives 3000 ms and
    // 0x07 gives 12000 ms in these scripts, each checked one millisecond short and then at the
    // deadline. On timeout the station raises the disconnect event, purges once and returns to
    // 9600.
    const Script aScripts[] = {
        {"DISC without the poll bit is ignored; with it: UA, link down, 9600 after the UA",
         Steps({Connected(),
                {{.in = DiscCmd(0), .eState = S::NrmRecv},
                 {.in = DiscCmd(), .out = {UA_TO_DISC}, .events = {UsdEvent1Disconnect}, .nPurges = 1, .dwRate = 9600,
                  .eState = S::Ndm},
                 {.in = RrCmd(0), .eReceive = EIrlapReceive::BadAddress}}})},
        {"a silent appliance: link down after the 3 s disconnect time",
         Steps({Connected(0x01),
                {{.msLater = 2999, .eState = S::NrmRecv},
                 {.msLater = 1, .events = {UsdEvent1Disconnect}, .nPurges = 1, .dwRate = 9600}}})},
        {"a silent appliance: link down after the 12 s disconnect time",
         Steps({Connected(0x07),
                {{.msLater = 11999, .eState = S::NrmRecv},
                 {.msLater = 1, .events = {UsdEvent1Disconnect}, .nPurges = 1, .dwRate = 9600}}})},
        {"a command starts the disconnect time again",
         Steps({Connected(0x01),
                {{.msLater = 2500, .eState = S::NrmRecv},
                 {.in = RrCmd(0), .out = {RrRsp(0)}, .eState = S::NrmRecv},
                 {.msLater = 2999, .eState = S::NrmRecv},
                 {.msLater = 1, .events = {UsdEvent1Disconnect}, .nPurges = 1, .dwRate = 9600}}})},
        {"frames for another address do not keep a silent link up",
         Steps({Connected(0x01),
                {{.msLater = 999, .in = SnrmCmd(), .eReceive = EIrlapReceive::BadAddress, .eState = S::NrmRecv},
                 {.msLater = 999, .in = SnrmCmd(), .eReceive = EIrlapReceive::BadAddress, .eState = S::NrmRecv},
                 {.msLater = 1001, .eState = S::NrmRecv},
                 {.msLater = 1, .events = {UsdEvent1Disconnect}, .nPurges = 1, .dwRate = 9600}}})},
        // Mended: rows that only stopped the confirmation timer left the link without any timer.
        {"a DISC without the poll bit right after the UA: the silence still ends the link",
         {{.in = SnrmCmd(), .out = {UaToSnrm()}, .dwRate = 115200, .eState = S::NrmRecv},
          {.in = DiscCmd(0), .eState = S::NrmRecv},
          {.msLater = 2999, .eState = S::NrmRecv},
          {.msLater = 1, .events = {UsdEvent1Disconnect}, .nPurges = 1, .dwRate = 9600}}},
        {"timers disabled: a silent appliance never ends the link",
         {{.in = SnrmCmd(), .out = {UaToSnrm()}, .dwRate = 115200, .eState = S::NrmRecv},
          {.msLater = 60000, .eState = S::NrmRecv},
          {.in = RrCmd(0), .out = {RrRsp(0)}, .events = {UsdEvent1Connect}, .eState = S::NrmRecv},
          {.msLater = 600000, .eState = S::NrmRecv}},
         EIrlapTimers::Disabled},
    };
    for (const Script& script : aScripts)
        Run(script);
}

TEST_F(CIrlapStationTest, StaysInServiceWhateverThePeerSends)
{
    // 2048 bytes of information is accepted, matching the 2048-byte frames the SNRM offers;
    // tooLong is that plus one byte, so the script brackets the limit exactly.
    const Bytes maxInfo(2048, 0x5A);
    Bytes tooLong = maxInfo;
    tooLong.push_back(0x5A);
    // Each script checks that the station keeps answering after an odd or unaccepted frame, with
    // the link still in NrmRecv or NrmBusyWait.
    const Script aScripts[] = {
        // Mended: an unknown command ended the link session.
        {"an unknown command while connected: FRMR, and the link goes on",
         Steps({Connected(),
                {{.in = {0x6B, 0x73}, .out = {{0x6A, 0x87, 0x73, 0x00, 0x00}}, .eState = S::NrmRecv},
                 {.in = RrCmd(0), .out = {RrRsp(0)}, .eState = S::NrmRecv}}})},
        {"frames too short or too long, and responses the station does not take, are dropped",
         Steps({Connected(),
                {{.in = {0x6B}, .eReceive = EIrlapReceive::Dropped, .eState = S::NrmRecv},
                 {.in = ICmd(0, 0, tooLong), .eReceive = EIrlapReceive::Dropped, .eState = S::NrmRecv},
                 {.in = {0x6A, 0x63}, .eReceive = EIrlapReceive::Dropped, .eState = S::NrmRecv},
                 {.in = ICmd(0, 0, maxInfo), .out = {RrRsp(1)}, .events = {UsdEvent1Receive}, .eState = S::NrmRecv},
                 {.read = maxInfo, .eState = S::NrmRecv}}})},
        // Mended: the busy event reached the sending state, which had no row for it, and the
        // link session ended.
        {"the last free slot filled by the poll that is to carry a host block: the block, then RNR",
         Steps({Connected(),
                {{.in = ICmd(0, 0, Text("a")), .out = {RrRsp(1)}, .events = {UsdEvent1Receive}, .eState = S::NrmRecv},
                 {.write = Text("w"), .eState = S::NrmRecv},
                 {.in = ICmd(1, 0, Text("b")), .out = {IRsp(0, 2, Text("w")), RnrRsp(2)}, .events = {UsdEvent1Receive},
                  .eState = S::NrmBusyWait},
                 {.read = Text("a"), .eState = S::NrmBusyWait},
                 {.in = RrCmd(1), .out = {RrRsp(2)}, .events = {UsdEvent1TransmitComplete}, .eState = S::NrmRecv}}})},
        // Mended: blocks left unread from an earlier connection made the slot count wrap.
        {"blocks of an earlier connection still unread: RNR until the host reads",
         Steps({Connected(),
                {{.in = ICmd(0, 0, Text("a")), .out = {RrRsp(1)}, .events = {UsdEvent1Receive}, .eState = S::NrmRecv},
                 {.in = ICmd(1, 0, Text("b")), .out = {RrRsp(2)}, .events = {UsdEvent1Receive},
                  .eState = S::NrmBusyWait},
                 {.in = DiscCmd(), .out = {UA_TO_DISC}, .events = {UsdEvent1Disconnect}, .nPurges = 1, .dwRate = 9600}},
                Connected(),
                {{.in = ICmd(0, 0, Text("c")), .out = {RnrRsp(0)}, .eState = S::NrmBusyWait},
                 {.read = Text("a"), .eState = S::NrmBusyWait},
                 {.in = RrCmd(0), .out = {RrRsp(0)}, .eState = S::NrmRecv},
                 {.in = ICmd(0, 0, Text("c")), .out = {RrRsp(1)}, .events = {UsdEvent1Receive},
                  .eState = S::NrmBusyWait},
                 {.read = Text("b"), .eState = S::NrmBusyWait},
                 {.read = Text("c"), .eState = S::NrmBusyWait}}})},
    };
    for (const Script& script : aScripts)
        Run(script);
}

// The engine wakes whenever bytes arrive: a timer fires only once its deadline has passed, and
// only once.
TEST_F(CIrlapStationTest, TimersAreOneShotDeadlinesOnTheEnginesClock)
{
    // Calls the station directly, without PassTime, to show how the wait counts down and what
    // happens once it reaches zero.
    CFakeLink link;
    CIrlapStation station(link, LOG_NAME);
    EXPECT_EQ(station.GetTimerWait(), INFINITE);
    station.ReceiveFrame(SnrmCmd());
    // Called as Run does after each step, so the UA counts as sent before the wait is read.
    station.OutboundSent();
    EXPECT_EQ(station.GetTimerWait(), 774u);
    link.m_qwNow += 500;
    station.CheckTimer();
    EXPECT_EQ(station.GetState(), EIrlapState::NrmRecv);
    // 774 minus the 500 ms that passed; a CheckTimer before the deadline changes nothing.
    EXPECT_EQ(station.GetTimerWait(), 274u);
    link.m_qwNow += 300;
    // 800 ms have passed against a 774 ms deadline, and the wait reads 0 rather than a negative
    // amount.
    EXPECT_EQ(station.GetTimerWait(), 0u);
    station.CheckTimer();
    EXPECT_EQ(station.GetState(), EIrlapState::Ndm);
    EXPECT_EQ(station.GetTimerWait(), INFINITE);
    // A second CheckTimer after the firing leaves the state as it is, so the timer fires once
    // only.
    station.CheckTimer();
    EXPECT_EQ(station.GetState(), EIrlapState::Ndm);
    EXPECT_EQ(station.OutboundSent(), 9600u);
    EXPECT_TRUE(link.m_aeEvents.empty());
}

TEST_F(CIrlapStationTest, LogsWhatItDropsAndRefuses)
{
    CFakeLink link;
    CIrlapStation station(link, LOG_NAME);
    // Mirrors a Run step: the frame is delivered, then the outbound frames are taken as sent.
    const auto Receive = [&](const Bytes& frame) {
        station.ReceiveFrame(frame);
        station.OutboundSent();
    };
    Receive(SnrmCmd());
    // An unknown command with the poll bit while connected, which produces both log lines checked
    // below.
    Receive({0x6B, 0x73});
    EXPECT_TRUE(LogHas("Hdlc_ser_tlap1(1)--rec_packet_event - Unknown Event = 1"));
    EXPECT_TRUE(LogHas("Hdlc_ser_tlap1(1)--NRM_S_RECV_STATE - Warning: returning rp with inappropriate event"));

    // 4800 is refused and logged; OffersRatesUpToTheMaximumSet shows the cap is left unchanged.
    EXPECT_EQ(station.SetMaxBaudRate(4800), FALSE);
    EXPECT_TRUE(LogHas("Hdlc_ser_tlap1(1)--SerTlap1SetMaxBaudRate - Invalid Baud Rate = 4800 - Failed"));

    // Two unread blocks make the station busy, so the TEST that follows is handled in the
    // busy-wait state named in the log line.
    Receive(ICmd(0, 0, Text("a")));
    Receive(ICmd(1, 0, Text("b")));
    Receive(TestCmd(Text("ping")));
    EXPECT_TRUE(LogHas("Hdlc_ser_tlap1(1)--NRM_S_BUSY_WAIT_STATE - eREC_TEST - Setting next state to BUSY_WAIT_STATE"));
}

TEST_F(CIrlapStationTest, OffersRatesUpToTheMaximumSet)
{
    CFakeLink link;
    CIrlapStation station(link, LOG_NAME);
    // Without a cap, the station's rate is 115200, the same rate Connected reaches.
    EXPECT_EQ(station.GetCommRate(), 115200u);
    EXPECT_EQ(station.SetMaxBaudRate(38400), TRUE);
    EXPECT_EQ(station.GetCommRate(), 38400u);
    // A refused value leaves the earlier cap of 38400 in place.
    EXPECT_EQ(station.SetMaxBaudRate(4800), FALSE);
    EXPECT_EQ(station.GetCommRate(), 38400u);

    // The SNRM offers every rate, so what the UA returns and the rate after it come from the 38400
    // cap alone.
    ASSERT_EQ(station.ReceiveFrame(SnrmCmd()), EIrlapReceive::Dispatched);
    ASSERT_EQ(station.GetOutboundCount(), 1u);
    const std::span<const BYTE> ua = station.GetOutboundFrame(0);
    EXPECT_EQ(ua[12], 0x0E);   // the rate parameter's value
    EXPECT_EQ(station.OutboundSent(), 38400u);
}

TEST_F(CIrlapStationTest, TakesHostBlocksUpToTheMaximumInformationSize)
{
    CFakeLink link;
    CIrlapStation station(link, LOG_NAME);
    // Mended: the size first offered (1028) did not fit the packet with its header and FCS.
    EXPECT_EQ(station.GetMaxInfoSize(), 1024u);
    EXPECT_EQ(station.Write(Bytes(1025, 1)), EIrlapWrite::TooLarge);
    EXPECT_EQ(station.Write(Bytes(1024, 1)), EIrlapWrite::Queued);
    // While one block is queued, any further write gets InUse, whatever its size.
    EXPECT_EQ(station.Write(Bytes(1, 1)), EIrlapWrite::InUse);

    // 9600 with 500 ms turnaround: 256 bytes. The block that waited is dropped by the connection.
    Bytes snrm = SnrmCmd();
    // Changes one parameter byte of the SNRM, so the connection comes up at 9600 with the smaller
    // size named above.
    snrm[13] = 0x02;
    station.ReceiveFrame(snrm);
    EXPECT_EQ(station.OutboundSent(), 9600u);
    // The limit now comes from the connection, not from the 1024 default.
    EXPECT_EQ(station.GetMaxInfoSize(), 256u);
    EXPECT_EQ(station.Write(Bytes(257, 1)), EIrlapWrite::TooLarge);
    // Queued rather than InUse, which shows the 1024-byte block written before the connection no
    // longer holds the slot.
    EXPECT_EQ(station.Write(Bytes(256, 1)), EIrlapWrite::Queued);

    // No I-frame has arrived, so there is no block; releasing with none leaves the station still
    // without one.
    EXPECT_EQ(station.GetReadBlock(), nullptr);
    station.ReleaseReadBlock();
    EXPECT_EQ(station.GetReadBlock(), nullptr);
}

} // namespace
