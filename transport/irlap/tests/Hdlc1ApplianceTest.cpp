// The serial link against the simulated appliance's IrLAP primary, which checks every frame of the
// station with its own framing and frame code: the test is the host side of Hdlc1, answering each
// block as the OBEX server would answer a packet.
#include "transport/irlap/Hdlc1.h"

#include <orv/platform/Time.h>
#include <orv/testing/OrvPty.h>

#include "IrlapPrimary.h"
#include "Hdlc1TestSupport.h"
#include "LoggedTest.h"
#include "SerialPort.h"
#include "Transcript.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace appliance;

namespace {

constexpr const char* PORT = "ttyOrvHdlc1A";

// The host: reads every received block and answers it with the block's bytes inverted (at most
// the largest block the link sends), one answer at a time, as the OBEX server writes.
class CHost final : public IUsdEvent1Sink {
public:
    CHost() : m_thread([this] { Answer(); }) {}
    ~CHost()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_bEnd = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

    HRESULT Add(UsdEvent1 in_eEvent) override
    {
        const std::lock_guard lock(m_mutex);
        m_aeEvents.push_back(in_eEvent);
        if (in_eEvent == UsdEvent1Receive)
            ++m_nUnread;
        // The answer is done with when acknowledged, or dropped with the link.
        if (in_eEvent == UsdEvent1TransmitComplete || in_eEvent == UsdEvent1Disconnect)
            m_bAnswerPending = false;
        m_cv.notify_all();
        return S_OK;
    }

    static Bytes AnswerTo(const Bytes& block)
    {
        Bytes answer(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(block.size(), 1024)));
        for (BYTE& by : answer)
            by = static_cast<BYTE>(~by);
        return answer;
    }

    // Whether the event comes; the events before it are passed over.
    bool Await(UsdEvent1 eEvent)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ORV_TEST_WAIT_MS), [&] {
            while (m_iAwaited < m_aeEvents.size()) {
                if (m_aeEvents[m_iAwaited++] == eEvent)
                    return true;
            }
            return false;
        });
    }

    std::vector<Bytes> Blocks()
    {
        const std::lock_guard lock(m_mutex);
        return m_aBlocks;
    }

private:
    void Answer()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [&] { return m_bEnd || (m_nUnread > 0 && !m_bAnswerPending); });
            if (m_bEnd)
                return;
            --m_nUnread;
            m_bAnswerPending = true;
            lock.unlock();
            Bytes block(2048);
            DWORD cb = static_cast<DWORD>(block.size());
            const bool bRead = Hdlc1Read(block.data(), &cb) == S_OK;
            block.resize(bRead ? cb : 0);
            const Bytes answer = AnswerTo(block);
            DWORD cbAnswer = static_cast<DWORD>(answer.size());
            const bool bAnswered = bRead && Hdlc1Write(answer.data(), &cbAnswer) == S_OK;
            lock.lock();
            m_aBlocks.push_back(block);
            if (!bAnswered)
                m_bAnswerPending = false;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<UsdEvent1> m_aeEvents;
    size_t m_iAwaited = 0;
    std::vector<Bytes> m_aBlocks;   // read, in order
    size_t m_nUnread = 0;           // blocks announced, not yet read
    bool m_bAnswerPending = false;  // written, not yet acknowledged
    bool m_bEnd = false;
    std::thread m_thread;           // last: starts once the rest is set up
};

// Blocks of the sizes, their bytes of every value.
std::vector<Bytes> Blocks(std::initializer_list<size_t> acb)
{
    std::vector<Bytes> aBlocks;
    for (const size_t cb : acb) {
        Bytes block(cb);
        for (size_t i = 0; i < cb; ++i)
            block[i] = static_cast<BYTE>(i * 13 + cb);
        aBlocks.push_back(block);
    }
    return aBlocks;
}

} // namespace

class Hdlc1Appliance : public CLoggedTest {
protected:
    void SetUp() override
    {
        CLoggedTest::SetUp();
        m_pPty = std::make_unique<COrvPty>(PORT);
        m_irlap.msSlot = 30;
        m_irlap.msResponse = 5000;   // a slow machine must not make a clean run look lossy
    }
    void TearDown() override
    {
        Hdlc1Disable();
        Hdlc1Uninit();
        CLoggedTest::TearDown();
    }

    void Enable()
    {
        ASSERT_EQ(Hdlc1Init(3), S_OK);
        ASSERT_EQ(Hdlc1Enable(PORT, &m_host), S_OK);
        ASSERT_TRUE(m_host.Await(UsdEvent1Enabled));
    }

    // Each block over the link and its answer back.
    void Exchange(CIrlapPrimary& primary, const std::vector<Bytes>& aBlocks)
    {
        for (const Bytes& block : aBlocks) {
            primary.SendBlock(block);
            EXPECT_EQ(primary.Receive(DeadlineIn(ORV_TEST_WAIT_MS)), CHost::AnswerTo(block)) << block.size() << " bytes";
        }
    }

    std::unique_ptr<COrvPty> m_pPty;
    IrlapOptions m_irlap;
    CTranscript m_transcript;
    CHost m_host;
};

TEST_F(Hdlc1Appliance, TheAppliancesPrimaryFindsEveryFrameAsIrlapHasIt)
{
    Enable();
    CSerialPort port = CSerialPort::Adopt(m_pPty->Master());
    CIrlapPrimary primary(port, m_irlap, m_transcript);
    primary.Open();
    EXPECT_TRUE(m_host.Await(UsdEvent1Connect));
    EXPECT_EQ(primary.Link().dwRate, 115200u);
    EXPECT_EQ(primary.MaxBlock(), 1024u) << "500 ms turnaround at 115200";
    const std::vector<Bytes> aBlocks = Blocks({1, 7, 255, 1024, 3});
    Exchange(primary, aBlocks);
    primary.Close();
    EXPECT_TRUE(m_host.Await(UsdEvent1Disconnect));
    EXPECT_EQ(m_host.Blocks(), aBlocks);
    EXPECT_THAT(m_transcript.Problems(), testing::IsEmpty());
    EXPECT_EQ(primary.Stats().nBadFrames, 0u);
    EXPECT_EQ(primary.Stats().nTimeouts, 0u);
    EXPECT_EQ(primary.Stats().nRetransmissions, 0u);
    EXPECT_TRUE(AwaitRate(*m_pPty, B9600));
}

// A frame damaged on the way is dropped; the appliance polls again and sends it again, and the
// host reads every block once.
TEST_F(Hdlc1Appliance, AFrameDamagedOnTheWayIsSentAgainAndTakenOnce)
{
    Enable();
    m_irlap.msResponse = 300;
    m_irlap.faults.iFlipByteInFrame = 11;   // after discovery (7), SNRM and the first poll: a block
    CSerialPort port = CSerialPort::Adopt(m_pPty->Master());
    CIrlapPrimary primary(port, m_irlap, m_transcript);
    primary.Open();
    const std::vector<Bytes> aBlocks = Blocks({300, 300, 300});
    Exchange(primary, aBlocks);
    primary.Close();
    EXPECT_TRUE(m_host.Await(UsdEvent1Disconnect));
    EXPECT_EQ(m_host.Blocks(), aBlocks);
    EXPECT_THAT(m_transcript.Problems(), testing::IsEmpty());
    EXPECT_GE(primary.Stats().nTimeouts + primary.Stats().nRetransmissions, 1u);
    EXPECT_TRUE(LogHas("Hdlc_ser_tlap1(3)--verify_and_parse_packet - Rejecting frame due to bad CRC"));
}

// The appliance falls silent mid-session: the link goes down after its disconnect time. It
// restarts: its new discovery is answered once the old link has timed out, and a new session runs.
TEST_F(Hdlc1Appliance, AnApplianceSilentOrRestartedIsDisconnectedAndConnectsAgain)
{
    SetOrv3001Value("WatchdogTimeout", 100);
    Enable();
    CSerialPort port = CSerialPort::Adopt(m_pPty->Master());
    {
        IrlapOptions silent = m_irlap;
        silent.faults.iSilentAfterFrame = 12;
        CIrlapPrimary primary(port, silent, m_transcript);
        primary.Open();
        EXPECT_THROW(Exchange(primary, Blocks({500, 500, 500})), CLinkSilenced);
    }
    EXPECT_TRUE(m_host.Await(UsdEvent1Disconnect));
    EXPECT_TRUE(AwaitRate(*m_pPty, B9600));
    tcflush(m_pPty->Master(), TCIFLUSH);   // what the station said to a silent appliance is lost

    CIrlapPrimary first(port, m_irlap, m_transcript);
    first.Open();
    Exchange(first, Blocks({40}));
    // Restarted without a word: the new primary's discovery meets a connected station.
    CIrlapPrimary restarted(port, m_irlap, m_transcript);
    restarted.Open();
    EXPECT_TRUE(m_host.Await(UsdEvent1Disconnect));
    EXPECT_TRUE(m_host.Await(UsdEvent1Connect));
    Exchange(restarted, Blocks({41, 42}));
    restarted.Close();
    EXPECT_THAT(m_transcript.Problems(), testing::IsEmpty());
}
