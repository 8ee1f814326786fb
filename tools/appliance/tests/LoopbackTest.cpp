// Whole sessions of the appliance against recordings of what it expects: over the IrDA stand-in's
// socket and over a pseudo-terminal as the serial cable, with the faults it can inject and the
// wrong answers it must catch.
#include "IrdaLink.h"
#include "IrlapPrimary.h"
#include "Recordings.h"
#include "SerialPort.h"
#include "Transcript.h"
#include "UploadSession.h"

#include <orv/testing/OrvPty.h>
#include <orv/testing/OrvTest.h>

#include <termios.h>

#include <functional>
#include <memory>

using namespace appliance;

namespace {

// Every test starts from these options: one document holding the recorded page, packets of at most
// 48 bytes and a 5000 ms wait for each answer. Cases change only what they test.
SessionOptions RecordedSession()
{
    SessionOptions options;
    options.aaDocuments = {{RecordedPage()}};
    options.cbMaxPacket = 48;
    options.msAnswer = 5000;
    return options;
}

// Copies the exchanges at the given indexes, in the given order. An index may repeat, as CONNECT
// does in the second-CONNECT case, and each one must lie within aExchanges.
std::vector<Exchange> Take(const std::vector<Exchange>& aExchanges, std::initializer_list<size_t> aiTaken)
{
    std::vector<Exchange> aTaken;
    for (const size_t i : aiTaken)
        aTaken.push_back(aExchanges[i]);
    return aTaken;
}

// Matches a fragment anywhere in any problem line, so cases name only the distinctive part of the
// message.
bool HasProblem(const SessionResult& result, const std::string& strPart)
{
    for (const std::string& str : result.aProblems)
        if (str.find(strPart) != std::string::npos)
            return true;
    return false;
}

// Ends every line with a newline; used only to print lists in failure messages.
std::string Joined(const std::vector<std::string>& astr)
{
    std::string str;
    for (const std::string& strLine : astr)
        str += strLine + "\n";
    return str;
}

} // namespace

// Runs sessions over the IrDA service socket. SetUp listens once per test, and each Run builds a
// new replay peer on that listening descriptor, so several cases can run in one test. A failed
// listen stops the test in SetUp.
class IrdaLoopbackTest : public COrvTest {
protected:
    void SetUp() override
    {
        COrvTest::SetUp();
        m_fdListen = ListenOnIrdaService("OBEX:KESTA");
        ASSERT_TRUE(m_fdListen);
    }

    // Runs the session against the recording; the mismatches the peer saw go to *out_pastrMismatches.
    SessionResult Run(const SessionOptions& options, std::vector<ReplayStep> aSteps, EReplayEnd eEnd,
                      const LinkFaults& faults, std::vector<std::string>* out_pastrMismatches)
    {
        // The peer plays the steps as a stream and, at their end, either closes the link or holds
        // it open as eEnd says.
        CReplayPeer peer(m_fdListen.Get(), EReplay::Stream, std::move(aSteps), eEnd);
        CTranscript transcript;
        IrdaOptions irda;
        irda.faults = faults;
        // Faults reach the link through its options, so the same session code runs with or without
        // them.
        CIrdaLink link(irda, transcript);
        SessionResult result = RunUploadSession(link, options, transcript);
        *out_pastrMismatches = peer.Finish();
        return result;
    }

    CUniqueFd m_fdListen;
};

// A full session against the whole recording must produce no mismatch and no problem, and must
// record one answer per object in order. CONNECT and DISCONNECT carry an empty response, hence the
// trailing space in their entries.
TEST_F(IrdaLoopbackTest, ASessionRunsAsRecorded)
{
    std::vector<std::string> astrMismatches;
    const SessionResult result =
        Run(RecordedSession(), StreamSteps(RecordedUpload()), EReplayEnd::Closed, {}, &astrMismatches);
    EXPECT_TRUE(astrMismatches.empty()) << Joined(astrMismatches);
    EXPECT_TRUE(result.Ok()) << Joined(result.aProblems);
    EXPECT_TRUE(result.bCompleted);
    std::vector<std::string> astrObjects;
    for (const ObjectAnswer& answer : result.aAnswers)
        astrObjects.push_back(answer.strObject + " " + Hex(answer.abyResponse));
    EXPECT_EQ(astrObjects, (std::vector<std::string>{"CONNECT ", "session header 80 01 00 01 00 00 00 05",
                                                     "document 1 header 80 02", "document 1 page 1 header 80 03",
                                                     "document 1 page 1 80 03", "DISCONNECT "}));
}

// Each case may change the options or link faults (nullptr keeps RecordedSession). It also names
// the exchanges the peer plays, how the peer ends, and the expected completion, silence and
// problem. Even the failing cases require no mismatch, so the appliance must still send exactly
// the recorded requests up to the point where it stops.
TEST_F(IrdaLoopbackTest, FaultsAndWrongAnswers)
{
    const std::vector<Exchange> rec = RecordedUpload();
    const Exchange disconnect = rec[DISCONNECT];
    // Keeps the recorded request at index i and replaces only the answer, so the peer still checks
    // the request byte for byte.
    auto answered = [&](size_t i, const Bytes& abyAnswer) { return Exchange{rec[i].abyRequest, abyAnswer}; };
    const Bytes abyConnectAnswerBare = H("A0 00 14 10 00 04 04 01 00 0D 00 4B 00 65 00 73 00 74 00 61");
    struct Case {
        const char* pszName;
        std::function<void(SessionOptions&, LinkFaults&)> fnOptions;
        std::vector<Exchange> aExchanges;
        EReplayEnd eEnd;
        bool bCompleted;
        bool bSilenced;
        const char* pszProblem;    // "": none
    };
    const Case aCases[] = {
        {"ABORT in the middle of the page, then DISCONNECT",
         [](SessionOptions& o, LinkFaults&) { o.iAbortPage = 1; },
         {rec[CONNECT], rec[SESSION_HEADER], rec[DOCUMENT_HEADER], rec[PAGE_HEADER], RecordedHalfPagePut(),
          {H("FF 00 03"), H("A0 00 03")}, disconnect},
         EReplayEnd::Closed, false, false, ""},
        {"the link dropped in the middle of the page",
         [](SessionOptions& o, LinkFaults&) { o.iDropPage = 1; },
         {rec[CONNECT], rec[SESSION_HEADER], rec[DOCUMENT_HEADER], rec[PAGE_HEADER], RecordedHalfPagePut()},
         EReplayEnd::Closed, false, false, ""},
        {"silent in the middle of the page, the link held open",
         [](SessionOptions& o, LinkFaults&) { o.iSilentPage = 1; },
         {rec[CONNECT], rec[SESSION_HEADER], rec[DOCUMENT_HEADER], rec[PAGE_HEADER], RecordedHalfPagePut()},
         EReplayEnd::HeldOpen, false, true, ""},
        {"a second CONNECT", [](SessionOptions& o, LinkFaults&) { o.bSecondConnect = true; },
         Take(rec, {CONNECT, CONNECT, SESSION_HEADER, DOCUMENT_HEADER, PAGE_HEADER, PAGE_FIRST, PAGE_LAST, DISCONNECT}),
         EReplayEnd::Closed, true, false, ""},
        {"the link ended after the last answer, without DISCONNECT",
         [](SessionOptions& o, LinkFaults&) { o.bNoDisconnect = true; },
         Take(rec, {CONNECT, SESSION_HEADER, DOCUMENT_HEADER, PAGE_HEADER, PAGE_FIRST, PAGE_LAST}),
         EReplayEnd::Closed, true, false, ""},
        {"silent after the third block, the link held open",
         [](SessionOptions&, LinkFaults& f) { f.iSilentAfterFrame = 3; },
         Take(rec, {CONNECT, SESSION_HEADER, DOCUMENT_HEADER}), EReplayEnd::HeldOpen, false, true, ""},
        {"a session header declined when it should be taken", nullptr,
         {rec[CONNECT], answered(SESSION_HEADER, H("A0 00 13 C3 00 00 00 08 49 00 0B C0 01 00 01 00 00 00 05")), disconnect},
         EReplayEnd::Closed, false, false, "the session header was declined"},
        {"a session header declined as expected",
         [](SessionOptions& o, LinkFaults&) { o.eSessionAnswer = EUploadAnswer::Declined; },
         {rec[CONNECT], answered(SESSION_HEADER, H("A0 00 13 C3 00 00 00 08 49 00 0B C0 01 00 01 00 00 00 05")), disconnect},
         EReplayEnd::Closed, true, false, ""},
        {"a header object answered with Length 0", nullptr,
         {rec[CONNECT], rec[SESSION_HEADER], answered(DOCUMENT_HEADER, H("A0 00 08 C3 00 00 00 00")), disconnect},
         EReplayEnd::Closed, false, false, "no response object"},
        {"a non-final PUT answered with the cancel", nullptr,
         {rec[CONNECT], rec[SESSION_HEADER], rec[DOCUMENT_HEADER], rec[PAGE_HEADER], answered(PAGE_FIRST, H("FF 00 03")),
          disconnect},
         EReplayEnd::Closed, false, false, "not Continue"},
        {"the page declined", nullptr,
         {rec[CONNECT], rec[SESSION_HEADER], rec[DOCUMENT_HEADER], rec[PAGE_HEADER], rec[PAGE_FIRST],
          answered(PAGE_LAST, H("A0 00 0D C3 00 00 00 02 49 00 05 C0 03")), disconnect},
         EReplayEnd::Closed, false, false, "page 1 declined"},
        {"a Length the End-of-Body does not hold", nullptr,
         {rec[CONNECT], answered(SESSION_HEADER, H("A0 00 13 C3 00 00 00 09 49 00 0B 80 01 00 01 00 00 00 05")), disconnect},
         EReplayEnd::Closed, false, false, "End-of-Body"},
        {"a CONNECT answer without the Who", nullptr, {answered(CONNECT, abyConnectAnswerBare), disconnect},
         EReplayEnd::Closed, false, false, "Who"},
        {"a CONNECT answer with another Name", nullptr,
         {answered(CONNECT, H("A0 00 24 10 00 04 04 01 00 0D 00 4B 00 65 00 73 00 74 00 62 4A 00 10") +
                                BytesOf("PC Vellora SW")),
          disconnect},
         EReplayEnd::Closed, false, false, "Name"},
        {"an answer whose length field lies", nullptr, {answered(CONNECT, H("A0 00 05 10 00 04 00"))},
         EReplayEnd::Closed, false, false, "length field"},
        {"no answer", [](SessionOptions& o, LinkFaults&) { o.msAnswer = 200; },
         {rec[CONNECT], answered(SESSION_HEADER, {})}, EReplayEnd::Closed, false, false, "no answer to session header"},
        {"DISCONNECT refused", nullptr,
         {rec[CONNECT], rec[SESSION_HEADER], rec[DOCUMENT_HEADER], rec[PAGE_HEADER], rec[PAGE_FIRST], rec[PAGE_LAST],
          answered(DISCONNECT, H("D0 00 03"))},
         EReplayEnd::Closed, false, false, "DISCONNECT answered D0"},
    };
    // Options and faults start from their defaults for every case, so one case's changes never
    // carry into the next.
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SessionOptions options = RecordedSession();
        LinkFaults faults;
        if (c.fnOptions)
            c.fnOptions(options, faults);
        std::vector<std::string> astrMismatches;
        // The exchanges become stream steps, as in the full recorded run, with the case's own
        // ending.
        const SessionResult result = Run(options, StreamSteps(c.aExchanges), c.eEnd, faults, &astrMismatches);
        EXPECT_TRUE(astrMismatches.empty()) << Joined(astrMismatches);
        EXPECT_EQ(result.bCompleted, c.bCompleted);
        EXPECT_EQ(result.bSilenced, c.bSilenced);
        // An empty pszProblem means the session must report no problem at all. Otherwise a problem
        // containing the fragment must appear, and other problems may appear with it.
        if (*c.pszProblem) {
            EXPECT_TRUE(HasProblem(result, c.pszProblem)) << Joined(result.aProblems);
        } else {
            EXPECT_TRUE(result.Ok()) << Joined(result.aProblems);
        }
    }
}

// Runs sessions over a serial line. SetUp creates a pseudo-terminal named ttyS9 and sets short
// discovery slot and response times. m_irlap belongs to the fixture, so a value one case sets
// stays for later cases in the same test; each loop below sets again, every time round, the fields
// it changes.
class SerialLoopbackTest : public COrvTest {
protected:
    void SetUp() override
    {
        COrvTest::SetUp();
        m_pPty = std::make_unique<COrvPty>("ttyS9");
        m_irlap.msSlot = 30;
        m_irlap.msResponse = 500;
    }

    // The appliance opens the port's device, as it opens a USB adapter; the recording plays on the
    // pseudo-terminal's master, which also reads the rate the appliance set.
    SessionResult Run(const SessionOptions& options, std::vector<ReplayStep> aSteps,
                      std::vector<std::string>* out_pastrMismatches)
    {
        // The peer reads and writes whole SIR frames on the master side.
        CReplayPeer peer(m_pPty->Master(), EReplay::SerialFrames, std::move(aSteps), EReplayEnd::Closed,
                         m_pPty->Master());
        CTranscript transcript;
        // The appliance opens ttyS9 by its path under Root(), as it would any serial device.
        CSerialPort port = CSerialPort::Open(Root() + "dev/ttyS9");
        CIrlapPrimary link(port, m_irlap, transcript);
        SessionResult result = RunUploadSession(link, options, transcript);
        *out_pastrMismatches = peer.Finish();
        return result;
    }

    std::unique_ptr<COrvPty> m_pPty;
    IrlapOptions m_irlap;
};

// Both cases must finish with six answers and no timeout or retransmission. The first sends each
// request in one I-frame that is answered at once. The second cuts requests into 7-byte blocks and
// has the peer answer only on the next poll.
TEST_F(SerialLoopbackTest, ASessionRunsAsRecordedAndTheRateFollowsTheLink)
{
    struct Case { const char* pszName; size_t cbBlock; bool bAnswerOnPoll; };
    const Case aCases[] = {
        {"one I-frame a request, answered at once", 1024, false},
        {"requests cut into 7-byte I-frames, answers on the next poll", 7, true},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        SessionOptions options = RecordedSession();
        // Only the 7-byte case sets acbBlocks, so that the appliance's frames match the steps
        // LinkSteps builds for that block size.
        if (c.cbBlock < 1024)
            options.acbBlocks = {static_cast<DWORD>(c.cbBlock)};
        m_irlap.msResponse = 5000;   // a slow machine must not make a perfect run look lossy
        std::vector<std::string> astrMismatches;
        const SessionResult result = Run(options, LinkSteps(RecordedUpload(), c.cbBlock, c.bAnswerOnPoll), &astrMismatches);
        EXPECT_TRUE(astrMismatches.empty()) << Joined(astrMismatches);
        EXPECT_TRUE(result.Ok()) << Joined(result.aProblems);
        EXPECT_TRUE(result.bCompleted);
        EXPECT_EQ(result.aAnswers.size(), 6u);
        EXPECT_EQ(result.stats.nTimeouts, 0u);
        EXPECT_EQ(result.stats.nRetransmissions, 0u);
        const termios tio = m_pPty->LineSettings();
        // Read from the master after the session, so it is the rate the appliance left on the
        // line.
        EXPECT_EQ(cfgetospeed(&tio), B9600) << "back to 9600 after DISC";
    }
}

// Each case inserts into the perfect run the steps that a lossy or busy station causes. It then
// states how many timeouts and retransmissions the appliance must count while still completing
// without problems. The response time stays at SetUp's 500 ms here, so an unanswered frame times
// out quickly.
TEST_F(SerialLoopbackTest, RecoversWhatTheLinkLoses)
{
    const std::vector<ReplayStep> aPerfect = LinkSteps(RecordedUpload());
    const size_t iConnect = LINK_SETUP_STEPS;   // the I-frame carrying CONNECT
    // An RR poll with N(R) 0, answered with N(R) 0: the station has taken no I-frame, so the
    // appliance must send it again.
    const ReplayStep notTaken = {H("55 11"), H("54 11")};
    struct Case {
        const char* pszName;
        DWORD iFlipFrame;
        std::function<std::vector<ReplayStep>()> fnSteps;
        DWORD nTimeouts, nRetransmissions;
    };
    const Case aCases[] = {
        {"a damaged I-frame goes unanswered: a poll, then the frame again", iConnect + 1,
         [&] {
             std::vector<ReplayStep> a = aPerfect;
             // The inserted steps come before the perfect run's CONNECT frame, which therefore
             // plays as the resend after the poll.
             a.insert(a.begin() + iConnect, {{{}, {}, true}, notTaken});
             return a;
         },
         1, 1},
        {"a busy station: RNR, a poll, then the frame again", 0,
         [&] {
             std::vector<ReplayStep> a = aPerfect;
             // The station answers the CONNECT frame with 0x15, an RNR with N(R) 0. The appliance
             // polls, hears that nothing was taken, and resends without a timeout.
             a.insert(a.begin() + iConnect, {{a[iConnect].abyExpected, H("54 15")}, notTaken});
             return a;
         },
         0, 1},
        {"a discovery nobody answers is tried again", 0,
         [&] {
             // Seven unanswered discovery frames, slots 0 to 5 and then XidFrame(0xFF), precede
             // the perfect run, which starts a second discovery. The expected counts show that
             // this costs neither a timeout nor a retransmission.
             std::vector<ReplayStep> a = aPerfect;
             std::vector<ReplayStep> aUnheard;
             for (BYTE bySlot = 0; bySlot < 6; ++bySlot)
                 aUnheard.push_back({XidFrame(bySlot), {}});
             aUnheard.push_back({XidFrame(0xFF), {}});
             a.insert(a.begin(), aUnheard.begin(), aUnheard.end());
             return a;
         },
         0, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Set for every case so that a flip from one case does not carry into the next.
        m_irlap.faults.iFlipByteInFrame = c.iFlipFrame;
        std::vector<std::string> astrMismatches;
        const SessionResult result = Run(RecordedSession(), c.fnSteps(), &astrMismatches);
        EXPECT_TRUE(astrMismatches.empty()) << Joined(astrMismatches);
        EXPECT_TRUE(result.Ok()) << Joined(result.aProblems);
        EXPECT_TRUE(result.bCompleted);
        EXPECT_EQ(result.stats.nTimeouts, c.nTimeouts);
        EXPECT_EQ(result.stats.nRetransmissions, c.nRetransmissions);
    }
}

// After discovery, SNRM and UA, each case supplies its own answer to the appliance's first RR
// poll, 55 11, and possibly to the CONNECT I-frame that follows. It then expects the session to
// stop with the named problem.
TEST_F(SerialLoopbackTest, CatchesAStationThatBreaksTheProtocol)
{
    std::vector<ReplayStep> aSetup = LinkSteps({});
    aSetup.resize(LINK_SETUP_STEPS - 1);   // discovery, SNRM and UA
    // The CONNECT request behind I-frame control 0x10: N(R) 0 and N(S) 0 with the poll bit.
    const Bytes abyConnectFrame = H("55 10") + RecordedUpload()[CONNECT].abyRequest;
    struct Case {
        const char* pszName;
        std::vector<ReplayStep> aAfterSetup;
        bool bCompleted;
        const char* pszProblem;
    };
    // 54 B1 is an RR with N(R) 5, though no I-frame has gone out; 54 1F is a DM. Address 0x56 is
    // 0x2B shifted, not this connection's 0x54.
    const Case aCases[] = {
        {"an RR that acknowledges no frame", {{H("55 11"), H("54 B1")}}, false, "acknowledges no frame"},
        {"DM in the middle of the link", {{H("55 11"), H("54 11")}, {abyConnectFrame, H("54 1F")}}, false,
         "left the connection"},
        {"an answer for another connection", {{H("55 11"), H("56 11")}, {abyConnectFrame, H("54 1F")}}, false,
         "connection address"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::vector<ReplayStep> aSteps = aSetup;
        aSteps.insert(aSteps.end(), c.aAfterSetup.begin(), c.aAfterSetup.end());
        std::vector<std::string> astrMismatches;
        const SessionResult result = Run(RecordedSession(), aSteps, &astrMismatches);
        EXPECT_TRUE(astrMismatches.empty()) << Joined(astrMismatches);
        EXPECT_EQ(result.bCompleted, c.bCompleted);
        EXPECT_TRUE(HasProblem(result, c.pszProblem)) << Joined(result.aProblems);
    }
}

// Asked to, the appliance sends a command of no IrLAP kind right after the connection: the station
// must reject it with FRMR, giving its control byte back, and the session goes on either way.
TEST_F(SerialLoopbackTest, ACommandOfNoKindMustBeRejected)
{
    // A correct FRMR returns the rejected control byte 0x9F as its first information byte. A
    // control byte of 0x93, or a plain RR, must be reported while the session still completes.
    struct Case { const char* pszName; Bytes abyAnswer; const char* pszProblem; };
    const Case aCases[] = {
        {"FRMR with the rejected control byte", H("54 97 9F 00 00"), ""},
        {"an RR as if nothing had come", H("54 11"), "not with the FRMR that rejects it"},
        {"FRMR for another control byte", H("54 97 93 00 00"), "not with the FRMR that rejects it"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_irlap.bUnknownCommand = true;
        std::vector<ReplayStep> aSteps = LinkSteps(RecordedUpload());
        // The unknown command 55 9F goes in right after link setup, so the station's answer to it
        // is the only thing that differs between cases.
        aSteps.insert(aSteps.begin() + LINK_SETUP_STEPS, {H("55 9F"), c.abyAnswer});
        std::vector<std::string> astrMismatches;
        const SessionResult result = Run(RecordedSession(), aSteps, &astrMismatches);
        EXPECT_TRUE(astrMismatches.empty()) << Joined(astrMismatches);
        // Every case completes, since a wrong answer to the unknown command is only reported.
        EXPECT_TRUE(result.bCompleted);
        if (*c.pszProblem) {
            EXPECT_TRUE(HasProblem(result, c.pszProblem)) << Joined(result.aProblems);
        } else {
            EXPECT_TRUE(result.Ok()) << Joined(result.aProblems);
        }
    }
}

// The master is first set to 38400 with one stop bit. SetLine(115200, two stop bits) must then
// change the line only when the port opened the device, while Rate reports 115200 in both cases.
TEST_F(SerialLoopbackTest, OnAPseudoTerminalsMasterTheSystemsLineSettingsStay)
{
    struct Case { const char* pszName; bool bMaster; speed_t speedAfter; bool bTwoStopBitsAfter; };
    const Case aCases[] = {
        {"the port's own device takes the appliance's settings", false, B115200, true},
        {"the master side leaves them to the system", true, B38400, false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        termios tio = m_pPty->LineSettings();
        // A baseline that differs from what SetLine asks for, so each setting read back shows
        // whether SetLine reached the line.
        cfsetspeed(&tio, B38400);
        tio.c_cflag &= ~CSTOPB;
        ASSERT_EQ(tcsetattr(m_pPty->Master(), TCSANOW, &tio), 0);
        CSerialPort port = c.bMaster ? CSerialPort::Adopt(m_pPty->Master()) : CSerialPort::Open(Root() + "dev/ttyS9");
        port.SetLine(115200, EStopBits::Two);
        EXPECT_EQ(port.Rate(), 115200u);
        tio = m_pPty->LineSettings();
        EXPECT_EQ(cfgetospeed(&tio), c.speedAfter);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.bTwoStopBitsAfter);
    }
}
