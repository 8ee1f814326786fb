// The serial link over a pseudo-terminal: the test plays the appliance's primary station on the far
// side with its own SIR framing, and the transport server on the host side of Hdlc1.
#include "transport/irlap/Hdlc1.h"

#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Time.h>
#include <orv/testing/OrvPty.h>

#include "Hdlc1TestSupport.h"
#include "LoggedTest.h"
#include "SirLine.h"
#include "common/LastHr.h"
#include "common/Port1.h"
#include "common/LogClient.h"

#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

ORV_LOG_MODULE_TEXT("SERLINKTEST");

namespace {

constexpr const char* PORT = "ttyOrvHdlc1";
constexpr DWORD INSTANCE = 5;
constexpr BYTE XID_FINAL_SLOT = 0xFF;

// The server object's event queue as the test sees it: every event in order. Held, it keeps the
// port thread waiting in Add.
class CEventRecorder final : public IUsdEvent1Sink {
public:
    HRESULT Add(UsdEvent1 in_eEvent) override
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return !m_bHeld; });
        m_aeEvents.push_back(in_eEvent);
        m_cv.notify_all();
        return S_OK;
    }

    // The next event not yet taken; UsdEvent1None when none comes within iTimeoutMs.
    UsdEvent1 Next(int iTimeoutMs = ORV_TEST_WAIT_MS)
    {
        std::unique_lock lock(m_mutex);
        if (!m_cv.wait_for(lock, std::chrono::milliseconds(iTimeoutMs), [this] { return m_iNext < m_aeEvents.size(); }))
            return UsdEvent1None;
        return m_aeEvents[m_iNext++];
    }

    void Hold(bool bHeld)
    {
        const std::lock_guard lock(m_mutex);
        m_bHeld = bHeld;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<UsdEvent1> m_aeEvents;
    size_t m_iNext = 0;
    bool m_bHeld = false;
};

// A child process that does its part, signals, and waits to be let go before it ends.
class CChild {
public:
    explicit CChild(const std::function<int()>& fnPart)
    {
        if (pipe(m_afdReady) != 0 || pipe(m_afdGo) != 0)
            ADD_FAILURE() << "pipe";
        m_pid = OrvRunChild([&] {
            const int iResult = fnPart();
            char ch = 'r';
            if (write(m_afdReady[1], &ch, 1) != 1 || read(m_afdGo[0], &ch, 1) != 1)
                return 90;
            return iResult;
        });
        char ch = 0;
        EXPECT_EQ(read(m_afdReady[0], &ch, 1), 1) << "the child did its part";
    }
    ~CChild()
    {
        for (const int fd : {m_afdReady[0], m_afdReady[1], m_afdGo[0], m_afdGo[1]})
            close(fd);
    }
    // Lets the child end; its exit code.
    int End()
    {
        EXPECT_EQ(write(m_afdGo[1], "g", 1), 1);
        return OrvWaitChild(m_pid);
    }

private:
    int m_afdReady[2] = {-1, -1};
    int m_afdGo[2] = {-1, -1};
    pid_t m_pid = -1;
};

// Bytes of every value, the ones SIR escapes among them.
Bytes Pattern(size_t cb, unsigned uSeed)
{
    Bytes aby(cb);
    for (size_t i = 0; i < cb; ++i)
        aby[i] = static_cast<BYTE>(i * 7 + uSeed);
    return aby;
}

} // namespace

class Hdlc1 : public CLoggedTest {
protected:
    void SetUp() override
    {
        CLoggedTest::SetUp();
        m_pPty = std::make_unique<COrvPty>(PORT);
        m_pPrimary = std::make_unique<CSirPrimary>(*m_pPty);
    }
    void TearDown() override
    {
        m_events.Hold(false);
        Hdlc1Disable();
        Hdlc1Uninit();
        CLoggedTest::TearDown();
    }

    void Enable()
    {
        ASSERT_EQ(Hdlc1Init(INSTANCE), S_OK);
        ASSERT_EQ(Hdlc1Enable(PORT, &m_events), S_OK);
        ASSERT_EQ(m_events.Next(), UsdEvent1Enabled);
    }

    // Whether the port thread logs the text.
    bool AwaitLog(const char* pszText) const
    {
        return OrvEventually([&] { return LogHas(pszText); });
    }

    // The appliance discovers the station at 9600 and connects; the line goes to 115200.
    void Connect()
    {
        m_pPrimary->Exchange(XidCmd(0), {Final(XidRsp(0))});
        m_pPrimary->Send(XidCmd(XID_FINAL_SLOT));
        m_pPrimary->Exchange(SnrmCmd(), {Final(UaToSnrm())});
        ASSERT_TRUE(AwaitRate(*m_pPty, B115200));
        m_pPrimary->Exchange(RrCmd(0), {Final(RrRsp(0))});
        ASSERT_EQ(m_events.Next(), UsdEvent1Connect);
    }

    // The host's read of a received block, as the OBEX server makes it: its size, then the block
    // unless it is empty.
    static Bytes ReadBlock()
    {
        DWORD cb = 0;
        EXPECT_EQ(Hdlc1Read(nullptr, &cb), S_OK);
        Bytes block(cb);
        if (cb > 0) {
            EXPECT_EQ(Hdlc1Read(block.data(), &cb), S_OK);
            EXPECT_EQ(cb, block.size());
        }
        return block;
    }

    static HRESULT WriteBlock(const Bytes& block, DWORD* out_pcb = nullptr)
    {
        DWORD cb = static_cast<DWORD>(block.size());
        const HRESULT hr = Hdlc1Write(block.data(), &cb);
        if (out_pcb != nullptr)
            *out_pcb = cb;
        return hr;
    }

    // The appliance sends a block in its I-frame N(S) iNs, acknowledged at once; the host reads it.
    void BlockIn(int iNs, const Bytes& data)
    {
        m_pPrimary->Exchange(ICmd(iNs, 0, data), {Final(RrRsp((iNs + 1) % 8))});
        EXPECT_EQ(m_events.Next(), UsdEvent1Receive);
        EXPECT_EQ(ReadBlock(), data);
    }

    std::unique_ptr<COrvPty> m_pPty;
    std::unique_ptr<CSirPrimary> m_pPrimary;
    CEventRecorder m_events;
};

TEST_F(Hdlc1, ASessionCarriesBlocksBothWaysAndEndsAtTheFirstRate)
{
    Enable();
    const termios t = m_pPty->LineSettings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, true);

    // A discovery of six slots, answered in slot 0 only: an answer to a later slot would come
    // before the UA.
    m_pPrimary->Exchange(XidCmd(0), {Final(XidRsp(0))});
    for (BYTE bySlot = 1; bySlot < 6; ++bySlot)
        m_pPrimary->Send(XidCmd(bySlot));
    m_pPrimary->Send(XidCmd(XID_FINAL_SLOT));
    m_pPrimary->Exchange(SnrmCmd(), {Final(UaToSnrm())});
    EXPECT_TRUE(AwaitRate(*m_pPty, B115200));
    m_pPrimary->Exchange(RrCmd(0), {Final(RrRsp(0))});
    EXPECT_EQ(m_events.Next(), UsdEvent1Connect);
    EXPECT_EQ(Hdlc1GetMaxOutBuf(), 1024u) << "500 ms turnaround at 115200";

    // OBEX CONNECT in; the host's reads that fail keep the block.
    const Bytes connect = {0x80, 0x00, 0x07, 0x10, 0x00, 0x08, 0x00};
    m_pPrimary->Exchange(ICmd(0, 0, connect), {Final(RrRsp(1))});
    EXPECT_EQ(m_events.Next(), UsdEvent1Receive);
    struct Read { const char* pszName; bool bBuffer; DWORD cb; HRESULT hr; DWORD cbAfter; const char* pszLog; };
    const Read aReads[] = {
        {"the size", false, 0, S_OK, 7, nullptr},
        {"the size again: still queued", false, 0, S_OK, 7, nullptr},
        {"a buffer too small", true, 3, ORVERR1_HR_FAILED, 0, "Hdlc_ser_tlap1(5)--SerTlap1Read - Read 7, *inout_pdwBuf = 3 - Failed"},
        {"no buffer", false, 7, ORVERR1_HR_FAILED, 0, "Hdlc_ser_tlap1(5)--SerTlap1Read - Invalid out_pbyBuf"},
    };
    for (const Read& r : aReads) {
        SCOPED_TRACE(r.pszName);
        Bytes buffer(16);
        DWORD cb = r.cb;
        EXPECT_EQ(Hdlc1Read(r.bBuffer ? buffer.data() : nullptr, &cb), r.hr);
        EXPECT_EQ(cb, r.cbAfter);
        if (r.pszLog != nullptr) {
            EXPECT_TRUE(LogHas(r.pszLog)) << r.pszLog;
        }
    }
    EXPECT_EQ(ReadBlock(), connect);

    // Its answer out at the next poll; one block at a time.
    const Bytes answer = {0xA0, 0x00, 0x07, 0x10, 0x00, 0x08, 0x00};
    EXPECT_EQ(WriteBlock(answer), S_OK);
    DWORD cb = 0;
    EXPECT_EQ(WriteBlock(answer, &cb), ORVERR1_HR_FAILED);
    EXPECT_EQ(cb, 0u);
    EXPECT_TRUE(LogHas("Hdlc_ser_tlap1(5)--SerTlap1Write - Empty g_sq_G_sir_outbound_q Buffer - Failed"));
    m_pPrimary->Exchange(RrCmd(0), {Final(IRsp(0, 1, answer))});

    // The appliance's next I-frame acknowledges it: a largest frame, every byte value in it.
    const Bytes put = Pattern(2048, 3);
    m_pPrimary->Exchange(ICmd(1, 1, put), {Final(RrRsp(2))});
    EXPECT_EQ(m_events.Next(), UsdEvent1Receive);
    EXPECT_EQ(m_events.Next(), UsdEvent1TransmitComplete);
    EXPECT_EQ(ReadBlock(), put);

    // A largest block out.
    const Bytes big = Pattern(1024, 5);
    EXPECT_EQ(WriteBlock(Cat({big, {0}}), &cb), ORVERR1_HR_FAILED);
    EXPECT_EQ(cb, 1024u);
    EXPECT_TRUE(LogHas("Hdlc_ser_tlap1(5)--SerTlap1Write - Invalid *inout_pdwBuf = 1025 > max_I_xmit_size = 1024"));
    EXPECT_EQ(WriteBlock(big), S_OK);
    m_pPrimary->Exchange(RrCmd(1), {Final(IRsp(1, 2, big))});
    m_pPrimary->Exchange(RrCmd(2), {Final(RrRsp(2))});
    EXPECT_EQ(m_events.Next(), UsdEvent1TransmitComplete);

    // Mended: an empty block, whose size the host reads and then skips the read, stayed first in
    // line for ever.
    m_pPrimary->Exchange(ICmd(2, 2, {}), {Final(RrRsp(3))});
    EXPECT_EQ(m_events.Next(), UsdEvent1Receive);
    EXPECT_EQ(ReadBlock(), Bytes{});
    m_pPrimary->Exchange(ICmd(3, 2, Text("after")), {Final(RrRsp(4))});
    EXPECT_EQ(m_events.Next(), UsdEvent1Receive);
    EXPECT_EQ(ReadBlock(), Text("after"));

    m_pPrimary->Exchange(DiscCmd(), {Final(UA_TO_DISC)});
    EXPECT_EQ(m_events.Next(), UsdEvent1Disconnect);
    EXPECT_TRUE(AwaitRate(*m_pPty, B9600));

    EXPECT_EQ(Hdlc1Disable(), S_OK);
    EXPECT_EQ(m_events.Next(), UsdEvent1Disabled);
    EXPECT_EQ(m_events.Next(100), UsdEvent1None) << "nothing more";
    EXPECT_EQ(Hdlc1Uninit(), S_OK);
}

// Each fault arrives on a connected link, is dropped or answered as IrLAP says, and the next
// block still comes through, taken once. As the appliance does, the next frame goes out only once
// the fault has been answered or seen to be dropped: what follows a frame in the same read is not
// taken.
TEST_F(Hdlc1, ALinkGoesOnAfterFaultsOnTheLine)
{
    Enable();
    Connect();
    int iNs = 0;
    auto flipped = [](Bytes line) {
        line[6] ^= 0x01;   // inside the information field
        return line;
    };
    const Bytes data = Text("PUT body");
    auto none = [](int) { return std::vector<Bytes>{}; };
    struct Case {
        const char* pszName;
        std::function<Bytes(int)> fnLine;                   // what the appliance sends, given the N(S) due
        std::function<std::vector<Bytes>(int)> fnAnswers;   // the station's answer, given its V(R)
        const char* pszLog;
    };
    const Case aCases[] = {
        {"a byte changed on the way: dropped unanswered, the retransmission is taken",
         [&](int i) { return flipped(SirLineWrap(ICmd(i, 0, data))); }, none,
         "Hdlc_ser_tlap1(5)--verify_and_parse_packet - Rejecting frame due to bad CRC"},
        {"a frame longer than the largest one", [&](int i) { return SirLineWrap(ICmd(i, 0, Pattern(2100, 1))); },
         none, "Hdlc_ser_tlap1(5)--INSIDE - Exceeded Buffer Length - Aborting"},
        {"an escape followed by the frame end", [](int) { return Bytes{0xC0, 0x6B, 0x11, 0x7D, 0xC1}; }, none,
         "Hdlc_ser_tlap1(5)--ESCAPING - EOF After Escape - Aborting"},
        {"a frame for another connection", [](int) { return SirLineWrap({0x0B, 0x11}); },
         none, "Hdlc_ser_tlap1(5)--verify_and_parse_packet - Rejecting frame due to bad address"},
        {"an unknown frame type: FRMR, and the link goes on", [](int) { return SirLineWrap({0x6B, 0x9F}); },
         [](int i) { return std::vector<Bytes>{{0x6A, 0x97, 0x9F, static_cast<BYTE>(i << 5), 0x00}}; },
         "Hdlc_ser_tlap1(5)--rec_packet_event - Unknown Event = 1"},
        {"two frames in one read: the second is not taken",
         [&](int i) { return Cat({SirLineWrap(RrCmd(0)), SirLineWrap(ICmd(i, 0, data))}); },
         [](int i) { return std::vector<Bytes>{Final(RrRsp(i))}; }, nullptr},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        m_pPrimary->SendLine(c.fnLine(iNs));
        for (const Bytes& answer : c.fnAnswers(iNs)) {
            const std::optional<Bytes> frame = m_pPrimary->Receive();
            ASSERT_TRUE(frame.has_value());
            EXPECT_EQ(*frame, answer);
        }
        if (c.pszLog != nullptr) {
            EXPECT_TRUE(AwaitLog(c.pszLog)) << c.pszLog;
        }
        BlockIn(iNs, data);
        iNs = (iNs + 1) % 8;
    }
    EXPECT_EQ(m_events.Next(100), UsdEvent1None) << "each block once, nothing else";
}

// The appliance falls silent: after N2 = 3 watchdog periods without a frame the link is down, the
// line back at 9600, and a new discovery is answered.
TEST_F(Hdlc1, ASilentApplianceIsDisconnectedAfterItsDisconnectTime)
{
    SetOrv3001Value("WatchdogTimeout", 100);
    Enable();
    EXPECT_TRUE(LogHas("Hdlc1   (5)--GetInitRegistry - g_dwWatchdogTimeout = 100"));
    Connect();
    const ULONGLONG ullStart = GetTickCount64();   // before the appliance's last frame
    BlockIn(0, Text("half a page"));
    EXPECT_EQ(m_events.Next(), UsdEvent1Disconnect);
    EXPECT_GE(GetTickCount64() - ullStart, 250u);
    EXPECT_TRUE(AwaitRate(*m_pPty, B9600));
    m_pPrimary->Exchange(XidCmd(0), {Final(XidRsp(0))});
}

// The appliance restarts mid-session and discovers again at 9600 while the station is still
// connected: its broadcasts are refused until the link times out, then answered; the new
// connection starts clean, with the host's unsent block of the old one dropped.
TEST_F(Hdlc1, AnApplianceRestartedMidSessionConnectsAgainAfterTheDisconnectTime)
{
    SetOrv3001Value("WatchdogTimeout", 100);
    Enable();
    Connect();
    BlockIn(0, Text("first page"));
    EXPECT_EQ(WriteBlock(Text("answer never polled")), S_OK);

    std::optional<Bytes> answer;
    int nXids = 0;
    for (; !answer && nXids < 100; ++nXids) {
        m_pPrimary->Send(XidCmd(0));
        answer = m_pPrimary->Receive(50);
    }
    ASSERT_TRUE(answer.has_value()) << "no answer to the discovery";
    EXPECT_EQ(*answer, Final(XidRsp(0)));
    EXPECT_GT(nXids, 1) << "the first broadcast came while connected";
    EXPECT_TRUE(LogHas("Hdlc_ser_tlap1(5)--verify_and_parse_packet - Rejecting frame due to bad address"));
    EXPECT_EQ(m_events.Next(), UsdEvent1Disconnect);
    EXPECT_TRUE(AwaitRate(*m_pPty, B9600));

    m_pPrimary->Send(XidCmd(XID_FINAL_SLOT));
    m_pPrimary->Exchange(SnrmCmd(), {Final(UaToSnrm())});
    EXPECT_TRUE(AwaitRate(*m_pPty, B115200));
    m_pPrimary->Exchange(RrCmd(0), {Final(RrRsp(0))});
    EXPECT_EQ(m_events.Next(), UsdEvent1Connect);
    BlockIn(0, Text("first page again"));
    EXPECT_EQ(WriteBlock(Text("answer")), S_OK) << "the old block no longer holds the data packet";
    m_pPrimary->Exchange(RrCmd(0), {Final(IRsp(0, 1, Text("answer")))});
    EXPECT_EQ(m_events.Next(100), UsdEvent1None) << "no TransmitComplete for the dropped block";
}

// Mended: the port's input queue held 2052 bytes, less than a largest frame on the line, so its
// frame end could not arrive to wake the link; only a timer did. Without timers it never came.
TEST_F(Hdlc1, ALargestFrameWakesTheLinkWithItsEnd)
{
    SetOrv3001Value("DisableTimers", 1);
    Enable();
    Connect();
    BlockIn(0, Bytes(2048, 0x7D));
}

// The appliance's side of the line goes away: the port fails, and the session ends by itself.
TEST_F(Hdlc1, ALineThatGoesAwayAbortsTheSession)
{
    Enable();
    m_pPty->CloseMaster();
    EXPECT_EQ(m_events.Next(), UsdEvent1Aborted);
    EXPECT_EQ(m_events.Next(), UsdEvent1Disabled);
    EXPECT_TRUE(LogHas("Hdlc_ser_tlap1(5)--SerTlap1Session - Aborted"));
    EXPECT_EQ(Hdlc1Disable(), S_OK);
    EXPECT_EQ(Hdlc1Uninit(), S_OK);
}

// Bytes without a frame end fill the port's input queue and raise no event: the link still reads
// them away within a watchdog period, and the discovery behind them is answered.
TEST_F(Hdlc1, ALineFloodedWithoutFrameEndsDoesNotHoldUpTheFramesBehind)
{
    SetOrv3001Value("WatchdogTimeout", 100);
    Enable();
    m_pPrimary->SendLine(Bytes(3 * 4096, 0x00));
    m_pPrimary->Exchange(XidCmd(0), {Final(XidRsp(0))});
}

TEST_F(Hdlc1, CallsCheckTheStateAndTheirArguments)
{
    // A known log name from here on.
    ASSERT_EQ(Hdlc1Init(INSTANCE), S_OK);
    ASSERT_EQ(Hdlc1Uninit(), S_OK);
    BYTE aby[2048] = {};
    DWORD cb = 0;
    const std::string strLongName(260, 'n');
    struct Case {
        const char* pszName;
        std::function<HRESULT()> fnCall;
        HRESULT hr;
        const char* pszLog;   // nullptr: none
    };
    // In order: each row starts in the state that the rows before left.
    const Case aCases[] = {
        {"the largest block before init", [] { return static_cast<HRESULT>(Hdlc1GetMaxOutBuf()); }, 0,
         "Hdlc1   (5)--Hdlc1GetMaxOutBuf - Not Initialized - Failed"},
        {"the rate before init", [] { return static_cast<HRESULT>(Hdlc1GetCommRate()); }, 0,
         "Hdlc1   (5)--Hdlc1GetCommRate - Not Initialized - Failed"},
        {"read before init", [&] { return Hdlc1Read(aby, &cb); }, ORVERR1_HR_NOT_INITIALIZED,
         "Hdlc1   (5)--Hdlc1Read - Not Initialized - Failed"},
        {"uninit before init", [] { return Hdlc1Uninit(); }, ORVERR1_HR_NOT_INITIALIZED,
         "Hdlc1   (5)--Hdlc1Uninit - Not Initialized - Failed"},
        {"init", [] { return Hdlc1Init(INSTANCE); }, S_OK, nullptr},
        {"init again", [] { return Hdlc1Init(INSTANCE); }, ORVERR1_HR_INVALID_STATE,
         "Hdlc1   (5)--Hdlc1Init - Invalid State = 2"},
        {"read while disabled", [&] { return Hdlc1Read(aby, &cb); }, ORVERR1_HR_INVALID_STATE,
         "Hdlc1   (5)--Hdlc1Read - Invalid State = 2"},
        {"write while disabled", [&] { return Hdlc1Write(aby, &cb); }, ORVERR1_HR_INVALID_STATE,
         "Hdlc1   (5)--Hdlc1Write - Invalid State = 2"},
        {"a rate while disabled", [] { return Hdlc1SetCommRate(9600); }, ORVERR1_HR_INVALID_STATE,
         "Hdlc1   (5)--Hdlc1SetCommRate - Invalid State = 2"},
        {"disable while disabled", [] { return Hdlc1Disable(); }, ORVERR1_HR_INVALID_STATE,
         "Hdlc1   (5)--Hdlc1Disable - Invalid State = 2"},
        {"the largest block while disabled", [] { return static_cast<HRESULT>(Hdlc1GetMaxOutBuf()); }, 1024, nullptr},
        {"the rate while disabled", [] { return static_cast<HRESULT>(Hdlc1GetCommRate()); }, 115200, nullptr},
        {"no port name", [&] { return Hdlc1Enable(nullptr, &m_events); }, E_INVALIDARG,
         "Hdlc1   (5)--Hdlc1Enable - Invalid in_pszDeviceName"},
        {"a port name too long", [&] { return Hdlc1Enable(strLongName.c_str(), &m_events); }, E_INVALIDARG,
         "Hdlc1   (5)--Hdlc1Enable - Invalid in_pszDeviceName Length"},
        {"no event queue", [] { return Hdlc1Enable(PORT, nullptr); }, ORVERR1_HR_FAILED,
         "Hdlc_ser_tlap1(5)--SerTlap1Init - Invalid in_pUsdEventQueue Length"},
        {"a port that is missing", [&] { return Hdlc1Enable("ttyOrvMissing", &m_events); }, ORVERR1_HR_API_FAILED,
         "Port1   (5)--Port1Open - CreateFile Failed = 2"},
        {"still disabled", [&] { return Hdlc1Read(aby, &cb); }, ORVERR1_HR_INVALID_STATE, nullptr},
        {"enable", [&] { return Hdlc1Enable(PORT, &m_events); }, S_OK, nullptr},
        {"enable again", [&] { return Hdlc1Enable(PORT, &m_events); }, ORVERR1_HR_INVALID_STATE,
         "Hdlc1   (5)--Hdlc1Enable - Invalid State = 3"},
        {"uninit while enabled", [] { return Hdlc1Uninit(); }, ORVERR1_HR_INVALID_STATE,
         "Hdlc1   (5)--Hdlc1Uninit - Invalid State = 3"},
        {"a rate IrLAP lacks", [] { return Hdlc1SetCommRate(12345); }, E_UNEXPECTED,
         "Hdlc_ser_tlap1(5)--SerTlap1SetMaxBaudRate - Invalid Baud Rate = 12345 - Failed"},
        {"38400", [] { return Hdlc1SetCommRate(38400); }, S_OK, nullptr},
        {"is offered", [] { return static_cast<HRESULT>(Hdlc1GetCommRate()); }, 38400, nullptr},
        {"read with nothing received", [&] { return cb = 5, Hdlc1Read(aby, &cb); }, ORVERR1_HR_FAILED,
         "Hdlc_ser_tlap1(5)--SerTlap1Read - Empty g_sqrpReadPending Buffer - Failed"},
        {"read without a size", [&] { return Hdlc1Read(aby, nullptr); }, ORVERR1_HR_FAILED,
         "Hdlc_ser_tlap1(5)--SerTlap1Read - Invalid inout_pdwBuf"},
        {"write without a block", [&] { return Hdlc1Write(nullptr, &cb); }, ORVERR1_HR_FAILED,
         "Hdlc_ser_tlap1(5)--SerTlap1Write - Invalid in_pbyBuf"},
        {"write without a size", [&] { return Hdlc1Write(aby, nullptr); }, ORVERR1_HR_FAILED,
         "Hdlc_ser_tlap1(5)--SerTlap1Write - Invalid inout_pdwBuf"},
        {"disable", [] { return Hdlc1Disable(); }, S_OK, nullptr},
        {"enable once more", [&] { return Hdlc1Enable(PORT, &m_events); }, S_OK, nullptr},
        {"starts with every rate again", [] { return static_cast<HRESULT>(Hdlc1GetCommRate()); }, 115200, nullptr},
        {"disable once more", [] { return Hdlc1Disable(); }, S_OK, nullptr},
        {"uninit", [] { return Hdlc1Uninit(); }, S_OK, nullptr},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(c.fnCall(), c.hr);
        if (c.pszLog != nullptr) {
            EXPECT_TRUE(LogHas(c.pszLog)) << c.pszLog;
        }
    }
    EXPECT_EQ(cb, 0u) << "the failed read said it read nothing";
    for (const UsdEvent1 eEvent : {UsdEvent1Enabled, UsdEvent1Disabled, UsdEvent1Enabled, UsdEvent1Disabled})
        EXPECT_EQ(m_events.Next(), eEvent);
}

// Mended: a repeated init on the initialised thread took the mutex once more and kept it.
TEST_F(Hdlc1, OneLinkIsInitialisedPerSystem)
{
    ASSERT_EQ(Hdlc1Init(9), S_OK);
    ASSERT_EQ(Hdlc1Uninit(), S_OK);
    auto initInChild = [] {
        CChild child([] {
            const HRESULT hr = Hdlc1Init(9);
            if (hr == S_OK)
                Hdlc1Uninit();
            return hr == S_OK ? 0 : hr == ORVERR1_HR_API_FAILED ? 1 : 2;
        });
        return child.End();
    };
    ASSERT_EQ(Hdlc1Init(9), S_OK);
    EXPECT_EQ(Hdlc1Init(9), ORVERR1_HR_INVALID_STATE);
    EXPECT_EQ(initInChild(), 1) << "another process is refused";
    EXPECT_TRUE(LogHas("Hdlc1   (9)--Hdlc1Init - Already Initialized - Failed"));
    EXPECT_TRUE(LogHas("Hdlc1   (9)--GetInitMutex - WaitForSingleObject Failed = 258"));
    ASSERT_EQ(Hdlc1Uninit(), S_OK);
    EXPECT_EQ(initInChild(), 0) << "free again after one uninit";
}

// What another program holds: the port's in-use mutex or the port itself. Refused, the link stays
// disabled with nothing left open, and enables once the other program has gone.
// Mended: an in-use mutex whose holder died (abandoned) was refused as if held; it is the link's.
TEST_F(Hdlc1, APortInUseElsewhereIsRefused)
{
    const std::string strPortMutex = std::string("ORVIOHW_MUTEXPORT_") + PORT;
    struct Case { const char* pszName; std::function<int()> fnHold; bool bEndFirst; HRESULT hr; const char* pszLog; };
    const Case aCases[] = {
        {"its in-use mutex held",
         [&] {
             const HANDLE h = CreateMutex(nullptr, TRUE, strPortMutex.c_str());
             return h != nullptr && GetLastError() == 0 ? 0 : 1;
         },
         false, ORVERR1_HR_API_FAILED, "Hdlc1   (5)--Hdlc1Enable - WaitForSingleObject Failed = 258"},
        {"the port open", [] { return CreateFileA(PORT, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                                  nullptr) != INVALID_HANDLE_VALUE ? 0 : 1; },
         false, PORT1_HR_PORT_IN_USE, "Port1   (5)--Port1Open - CreateFile Failed = 5"},
        {"its in-use mutex left by a program that died",
         [&] { return WaitForSingleObject(CreateMutex(nullptr, FALSE, strPortMutex.c_str()), 0) == WAIT_OBJECT_0 ? 0 : 1; },
         true, S_OK, nullptr},
    };
    ASSERT_EQ(Hdlc1Init(INSTANCE), S_OK);
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CChild child(c.fnHold);
        // Kept open here, a mutex whose holder dies is left abandoned rather than gone.
        const CUniqueHandle hPortMutex(CreateMutex(nullptr, FALSE, strPortMutex.c_str()));
        int iChild = -1;
        if (c.bEndFirst)
            iChild = child.End();
        EXPECT_EQ(Hdlc1Enable(PORT, &m_events), c.hr);
        if (c.pszLog != nullptr) {
            EXPECT_TRUE(LogHas(c.pszLog)) << c.pszLog;
        }
        if (!c.bEndFirst)
            iChild = child.End();
        EXPECT_EQ(iChild, 0);
        if (FAILED(c.hr)) {
            DWORD cb = 0;
            EXPECT_EQ(Hdlc1Read(nullptr, &cb), ORVERR1_HR_INVALID_STATE) << "still disabled";
            EXPECT_EQ(Hdlc1Enable(PORT, &m_events), S_OK) << "nothing was left open";
        }
        EXPECT_EQ(Hdlc1Disable(), S_OK);
    }
}

// Mended: a disable that gave up waiting for the port thread freed the link and closed the port
// under it. Now it fails and frees nothing; the next disable ends the thread.
TEST_F(Hdlc1, ADisableWhosePortThreadDoesNotEndInTimeFreesNothing)
{
    SetOrv3001Value("ComThreadMutexTimeout", 100);
    m_events.Hold(true);   // the port thread stays in its first event
    ASSERT_EQ(Hdlc1Init(INSTANCE), S_OK);
    ASSERT_EQ(Hdlc1Enable(PORT, &m_events), S_OK);
    EXPECT_EQ(Hdlc1Disable(), ORVERR1_HR_API_FAILED);
    EXPECT_TRUE(LogHas("Hdlc1   (5)--Hdlc1Disable - WaitForSingleObject Failed = 258"));
    DWORD cb = 0;
    EXPECT_EQ(Hdlc1Read(nullptr, &cb), ORVERR1_HR_FAILED) << "still enabled: the link answers";
    m_events.Hold(false);
    EXPECT_EQ(Hdlc1Disable(), S_OK);
    EXPECT_EQ(m_events.Next(), UsdEvent1Enabled);
    EXPECT_EQ(m_events.Next(), UsdEvent1Disabled);
    EXPECT_EQ(Hdlc1Uninit(), S_OK);
}

TEST_F(Hdlc1, SettingsComeFromTheRegistry)
{
    struct Value { const char* pszName; DWORD dw; };
    struct Case {
        const char* pszName;
        std::vector<Value> values;
        std::vector<const char*> aszLogs;
        DWORD cbMaxOutBuf;
        BOOL bCallbackWhileEnabled;
    };
    const Case aCases[] = {
        {"thread timeouts", {{"ComThreadEventTimeout", 5000}, {"ComThreadMutexTimeout", 7000}},
         {"Hdlc1   (5)--GetInitRegistry - g_dwComThreadEventTimeout = 5000",
          "Hdlc1   (5)--GetInitRegistry - g_dwComThreadMutexTimeout = 7000"},
         1024, TRUE},
        {"flags out of range are ignored", {{"DisableTimers", 2}, {"ZazodTesting", 3}, {"WatchdogTimeout", 0}},
         {"Hdlc1   (5)--GetInitRegistry - Invalid dwDisableTimers", "Hdlc1   (5)--GetInitRegistry - Invalid dwZazodTesting",
          "Hdlc1   (5)--GetInitRegistry - Invalid dwWatchdogTimeout"},
         1024, TRUE},
        {"no timers, larger buffers, no log callback while enabled", {{"DisableTimers", 1}, {"ZazodTesting", 1}},
         {"Hdlc1   (5)--GetInitRegistry - g_bDisableTimers = 1", "Hdlc1   (5)--GetInitRegistry - g_bZazodTesting = 1",
          "Hdlc1   (5)--Hdlc1Init - Timers Disabled", "Hdlc1   (5)--Hdlc1Enable - Disabling LogProc For Zazod Testing",
          "Hdlc_ser_tlap1(5)--SerTlap1Init - Timers Disabled", "Hdlc_ser_tlap1(5)--SerTlap1Init - Zazod Testing Enabled",
          "Port1   (5)--Port1Init - Timers Disabled", "Hdlc1   (5)--Hdlc1Disable - Enabling LogProc After Zazod Testing"},
         2048, FALSE},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        for (const Value& v : c.values)
            SetOrv3001Value(v.pszName, v.dw);
        ASSERT_EQ(LogSetOutputCallbackEnable(TRUE), S_OK);
        ASSERT_EQ(Hdlc1Init(INSTANCE), S_OK);
        ASSERT_EQ(Hdlc1Enable(PORT, &m_events), S_OK);
        EXPECT_EQ(Hdlc1GetMaxOutBuf(), c.cbMaxOutBuf);
        EXPECT_EQ(LogGetOutputCallbackEnable(), c.bCallbackWhileEnabled);
        EXPECT_EQ(Hdlc1Disable(), S_OK);
        EXPECT_EQ(LogGetOutputCallbackEnable(), TRUE);
        EXPECT_EQ(Hdlc1Uninit(), S_OK);
        for (const char* pszLog : c.aszLogs)
            EXPECT_TRUE(LogHas(pszLog)) << pszLog;
        for (const Value& v : c.values)
            SetOrv3001Value(v.pszName, v.pszName[0] == 'C' ? 10000 : v.pszName[0] == 'W' ? 1000 : 0);
    }
    LogSetOutputCallbackEnable(FALSE);
}
