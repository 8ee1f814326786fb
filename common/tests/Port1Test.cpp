// The serial port library over a pseudo-terminal: the test plays the far side of the line.
#include "common/Port1.h"

#include <orv/platform/Time.h>
#include <orv/testing/OrvPty.h>

#include "LoggedTest.h"
#include "common/LastHr.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The pseudo-terminal name that the fixture creates and that Open passes to Port1Init.
constexpr const char* PORT = "ttyOrvPort1";

// The string's bytes, without a terminator.
std::vector<BYTE> Bytes(const std::string& str)
{
    return {str.begin(), str.end()};
}

// Bytes whose pattern does not repeat every 256 bytes, because the i / 256 term shifts each block
// by 1: with seed 1, byte 0 is 1 and byte 256 is 2, so a lost or doubled block changes the data.
// The seed sets the two directions apart.
std::vector<BYTE> Pattern(size_t cb, unsigned uSeed)
{
    std::vector<BYTE> aby(cb);
    for (size_t i = 0; i < cb; ++i)
        aby[i] = static_cast<BYTE>((i * 131 + uSeed + i / 256) & 0xFF);
    return aby;
}

// What has arrived, read at once; empty when the read pends.
std::vector<BYTE> ReadNow()
{
    // cb goes in as the buffer's capacity and comes back as the count read.
    std::vector<BYTE> aby(4096);
    DWORD cb = static_cast<DWORD>(aby.size());
    const HRESULT hr = Port1Read(aby.data(), &cb);
    // Any other answer is reported here, and the function still returns an empty vector.
    EXPECT_TRUE(hr == S_OK || hr == PORT1_HR_IO_PENDING) << std::hex << hr;
    // On a pending read, cb is not used and nothing is returned.
    aby.resize(hr == S_OK ? cb : 0);
    return aby;
}

// The outcome of one read wait, with its measured length so that timer tests can check deadlines.
struct CWait {
    HRESULT hr;
    Port1WaitResult eWait;
    ULONGLONG ullMs;   // how long the wait took
};

CWait ReadWait()
{
    const ULONGLONG ullStart = GetTickCount64();
    Port1WaitResult eWait = Port1WaitNone;
    const HRESULT hr = Port1ReadWait(&eWait);
    return {hr, eWait, GetTickCount64() - ullStart};
}

} // namespace

class Port1 : public CLoggedTest {
protected:
    void SetUp() override
    {
        CLoggedTest::SetUp();
        // A fresh pseudo-terminal for each test, made before any open.
        m_pPty = std::make_unique<COrvPty>(PORT);
    }
    void TearDown() override
    {
        // Runs whatever state the test left behind; on a library already closed or uninitialized,
        // these calls answer ORVERR1_HR_INVALID_STATE, as the state test shows, and the state must
        // end uninitialized.
        Port1Close();
        Port1Uninit();
        EXPECT_EQ(Port1GetState(), Port1StateUninitialized);
        CLoggedTest::TearDown();
    }

    // Port1Init and Port1Open as the serial transport does them.
    static void Open(BOOL bDisableTimers = FALSE)
    {
        // 7 is the id that shows in the log lines as "Port1   (7)".
        ASSERT_EQ(Port1Init(7, PORT, bDisableTimers), S_OK);
        // 0xC1 becomes the event character, and 2056 the default write timeout in ms, as the first
        // test checks.
        ASSERT_EQ(Port1Open(0xC1, 2052, 2056), S_OK);
    }

    std::unique_ptr<COrvPty> m_pPty;
};

TEST_F(Port1, OpenSetsTheDefaultLineThatTheFarSideReads)
{
    Open();
    EXPECT_EQ(Port1GetState(), Port1StateOpen);
    // By default, a read wait wakes only on the event character.
    EXPECT_EQ(Port1GetCommMask(), PORT1_MASK_EVENT_CHAR);
    EXPECT_EQ(Port1GetWriteTimeout(), 2056u) << "the output queue size, in ms";
    // The termios settings as the far side of the line reads them.
    const termios t = m_pPty->LineSettings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), 0u);
    DCB dcb{};
    ASSERT_EQ(Port1GetCommState(&dcb), S_OK);
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    // fParity is set although Parity is NOPARITY.
    EXPECT_TRUE(dcb.fParity);
    EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
    EXPECT_EQ(static_cast<BYTE>(dcb.EvtChar), 0xC1);
}

TEST_F(Port1, LineSettingsSetThroughTheDcbAreWhatTheFarSideReads)
{
    Open();
    // A pseudo-terminal drops PARENB and the byte size; rate, stop bits, odd, mark and space
    // parity and the parity check are what it keeps.
    struct Case { const char* pszName; DWORD dwRate; speed_t speed; BYTE byParity; BYTE byStop; tcflag_t cflagParity; };
    const Case aCases[] = {
        {"the updater's 115200 8N2", 115200, B115200, NOPARITY, TWOSTOPBITS, 0},
        {"19200 odd, 1 stop bit", 19200, B19200, ODDPARITY, ONESTOPBIT, PARODD},
        {"38400 mark, 2 stop bits", 38400, B38400, MARKPARITY, TWOSTOPBITS, PARODD | CMSPAR},
        {"57600 space", 57600, B57600, SPACEPARITY, ONESTOPBIT, CMSPAR},
    };
    // The rows run in order, each starting from the block that the row before set.
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        DCB dcb{};
        ASSERT_EQ(Port1GetCommState(&dcb), S_OK);
        dcb.BaudRate = c.dwRate;
        dcb.Parity = c.byParity;
        dcb.StopBits = c.byStop;
        ASSERT_EQ(Port1SetCommState(&dcb), S_OK);
        const termios t = m_pPty->LineSettings();
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.byStop == TWOSTOPBITS);
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.cflagParity);
        // Input parity checking is on exactly when the row asks for a parity.
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.byParity != NOPARITY) << "checked, as fParity asks";
        DCB dcbBack{};
        ASSERT_EQ(Port1GetCommState(&dcbBack), S_OK);
        // The block handed back is, byte for byte, the one last set.
        EXPECT_EQ(std::memcmp(&dcbBack, &dcb, sizeof dcb), 0) << "exactly the block set";
    }
    DCB dcbBad{};
    ASSERT_EQ(Port1GetCommState(&dcbBad), S_OK);
    // A rate with no matching line speed is refused, and the system error is logged.
    dcbBad.BaudRate = 12345;
    EXPECT_EQ(Port1SetCommState(&dcbBad), ORVERR1_HR_API_FAILED);
    EXPECT_TRUE(LogHas("Port1   (7)--Port1SetCommState - SetCommState Failed = 87"));
    DCB dcbKept{};
    ASSERT_EQ(Port1GetCommState(&dcbKept), S_OK);
    // The rate that the last row set stays in force.
    EXPECT_EQ(dcbKept.BaudRate, 57600u) << "a refused block is not kept";
}

TEST_F(Port1, Transfers256KiBEachWayIntactAt115200)
{
    Open();
    DCB dcb{};
    ASSERT_EQ(Port1GetCommState(&dcb), S_OK);
    dcb.BaudRate = 115200;
    ASSERT_EQ(Port1SetCommState(&dcb), S_OK);
    // Any arriving byte wakes a read wait; with only the event character, the patterned data could
    // leave a wait asleep.
    ASSERT_EQ(Port1SetCommMask(PORT1_MASK_ANY_CHAR), S_OK);

    constexpr size_t CB = 256 * 1024;
    const std::vector<BYTE> abyToPort = Pattern(CB, 1);
    const std::vector<BYTE> abyFromPort = Pattern(CB, 2);
    std::vector<BYTE> abyFarReceived;
    // The far side sends and receives on its own threads, while the loop below writes and reads,
    // so that both directions flow at the same time.
    std::thread farSender([&] { m_pPty->Send(abyToPort); });
    std::thread farReceiver([&] { abyFarReceived = m_pPty->Receive(CB, 30000); });

    std::vector<BYTE> abyReceived;
    size_t ibSent = 0;
    const ULONGLONG ullEnd = GetTickCount64() + 30000;
    while ((ibSent < CB || abyReceived.size() < CB) && GetTickCount64() < ullEnd) {
        if (ibSent < CB) {
            // At most 2056 bytes, the output queue size given to Port1Open, per write; cb comes
            // back as the count taken.
            DWORD cb = static_cast<DWORD>(std::min<size_t>(2056, CB - ibSent));
            const HRESULT hr = Port1Write(abyFromPort.data() + ibSent, &cb);
            // A pending write is waited for until it is done before the next chunk.
            if (hr == PORT1_HR_IO_PENDING) {
                Port1WaitResult eWait = Port1WaitNone;
                ASSERT_EQ(Port1WriteWait(&eWait), S_OK);
                ASSERT_EQ(eWait, Port1WaitWriteDone);
            } else {
                ASSERT_EQ(hr, S_OK);
            }
            ibSent += cb;
        }
        // Drains every byte that has arrived until a read pends.
        for (std::vector<BYTE> aby = ReadNow(); !aby.empty(); aby = ReadNow())
            abyReceived.insert(abyReceived.end(), aby.begin(), aby.end());
        // Only once all is sent does the loop block on input; until then, the writes keep it
        // moving.
        if (ibSent == CB && abyReceived.size() < CB) {
            const CWait wait = ReadWait();
            ASSERT_EQ(wait.hr, S_OK);
            ASSERT_EQ(wait.eWait, Port1WaitReadEvent);
        }
    }
    farSender.join();
    farReceiver.join();
    EXPECT_TRUE(abyReceived == abyToPort) << abyReceived.size() << " bytes received";
    EXPECT_TRUE(abyFarReceived == abyFromPort) << abyFarReceived.size() << " bytes reached the far side";
}

TEST_F(Port1, ASecondOpenFromAnotherProcessIsRefused)
{
    // The other process starts before this one opens the port, as a program of its own would.
    int afdGo[2];
    // The pipe holds the child back until the parent has opened the port, so that the child's open
    // comes second.
    ASSERT_EQ(pipe(afdGo), 0);
    const pid_t pid = OrvRunChild([&] {
        char ch = 0;
        if (read(afdGo[0], &ch, 1) != 1 || Port1Init(8, PORT, FALSE) != S_OK)
            return 2;
        // Exit 0 only when the open is refused with PORT1_HR_PORT_IN_USE and the child's library
        // stays initialized, not open; 2 means the go signal or Port1Init failed.
        return Port1Open(0x58, 1024, 1024) == PORT1_HR_PORT_IN_USE && Port1GetState() == Port1StateInitialized ? 0 : 1;
    });
    // The parent needs only the write end; the child keeps its own copy of the read end.
    close(afdGo[0]);
    Open();
    ASSERT_EQ(write(afdGo[1], "g", 1), 1);
    close(afdGo[1]);
    EXPECT_EQ(OrvWaitChild(pid), 0);
    // The child's refused open is logged under its id 8, in the log this test reads.
    EXPECT_TRUE(LogHas("Port1   (8)--Port1Open - CreateFile Failed = 5"));
}

TEST_F(Port1, AReadWaitWakesForWhatTheMaskAsksForAndTheBytesStayReadable)
{
    Open();
    struct Case { const char* pszName; DWORD dwMask; std::string strIgnored; std::string strWaking; };
    const Case aCases[] = {
        {"the event character, not the bytes before it", PORT1_MASK_EVENT_CHAR, "\xC0\x01\x02", "\x03\xC1"},
        {"any byte", PORT1_MASK_ANY_CHAR, "", "a"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_EQ(Port1SetCommMask(c.dwMask), S_OK);
        std::vector<BYTE> aby(16);
        DWORD cb = static_cast<DWORD>(aby.size());
        // Nothing has been sent yet, so the read pends with cb = 0.
        ASSERT_EQ(Port1Read(aby.data(), &cb), PORT1_HR_IO_PENDING) << "nothing has arrived";
        EXPECT_EQ(cb, 0u);
        m_pPty->Send(Bytes(c.strIgnored));
        // Timer 3 bounds the wait, so a wait that the ignored bytes do not wake ends with the
        // timer's result.
        ASSERT_EQ(Port1SetTimer(3, 100), S_OK);
        EXPECT_EQ(ReadWait().eWait, Port1WaitTimer3) << "not woken by the bytes before";
        // Disarmed so that only the waking bytes can end the next wait.
        ASSERT_EQ(Port1KillTimer(3), S_OK);
        m_pPty->Send(Bytes(c.strWaking));
        const CWait wait = ReadWait();
        EXPECT_EQ(wait.hr, S_OK);
        EXPECT_EQ(wait.eWait, Port1WaitReadEvent);
        // The read after the wake returns the ignored bytes and the waking bytes together, in
        // order.
        EXPECT_EQ(ReadNow(), Bytes(c.strIgnored + c.strWaking)) << "nothing read before, nothing lost";
    }
}

TEST_F(Port1, ACancelFromAnotherThreadEndsTheWaitAtOnce)
{
    Open();
    // With no write timeout, a write wait on the stalled line ends only by a cancel.
    ASSERT_EQ(Port1SetWriteTimeout(INFINITE), S_OK);
    const std::vector<BYTE> abyBlocking(256 * 1024, 'b');   // the far side reads nothing: the write stalls
    struct Case { const char* pszName; bool bWrite; bool bCancelFirst; };
    const Case aCases[] = {
        {"a read wait without a timer", false, false},
        {"a write wait on a stalled line, without a write timeout", true, false},
        {"a cancel before the wait is kept for it", false, true},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        if (c.bWrite) {
            DWORD cb = static_cast<DWORD>(abyBlocking.size());
            ASSERT_EQ(Port1Write(abyBlocking.data(), &cb), PORT1_HR_IO_PENDING);
        }
        if (c.bCancelFirst) {
            // A cancel made before any wait is kept and ends the next wait.
            ASSERT_EQ(Port1CancelWait(), S_OK);
        }
        // The sleep lets the main thread enter its wait before the cancel arrives.
        std::thread canceller([&] {
            if (!c.bCancelFirst) {
                Sleep(50);
                EXPECT_EQ(Port1CancelWait(), S_OK);
            }
        });
        Port1WaitResult eWait = Port1WaitNone;
        // Both kinds of wait answer S_OK with Port1WaitCancelled; a cancel is not reported as a
        // failure.
        EXPECT_EQ(c.bWrite ? Port1WriteWait(&eWait) : Port1ReadWait(&eWait), S_OK);
        EXPECT_EQ(eWait, Port1WaitCancelled);
        canceller.join();
        if (c.bWrite) {
            // Purges the stalled output so that the next row does not start behind it.
            EXPECT_EQ(Port1Purge(PURGE_TXABORT | PURGE_TXCLEAR), S_OK);
        }
    }
}

TEST_F(Port1, TheTimerFiresOnceAtItsDeadlineAndAgainAPeriodLater)
{
    Open();
    // Armed with a 150 ms period; the 140 ms floor below allows for timing slack.
    ASSERT_EQ(Port1SetTimer(3, 150), S_OK);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "first expiry" : "one period later, not at once");
        const CWait wait = ReadWait();
        EXPECT_EQ(wait.hr, S_OK);
        EXPECT_EQ(wait.eWait, Port1WaitTimer3);
        EXPECT_GE(wait.ullMs, 140u);
    }
    // While timer 3 is armed, arming timer 2 answers PORT1_HR_TIMER_ARMED, and killing the unarmed
    // timer 2 answers ORVERR1_HR_NOT_INITIALIZED.
    EXPECT_EQ(Port1SetTimer(2, 100), PORT1_HR_TIMER_ARMED);
    EXPECT_EQ(Port1KillTimer(2), ORVERR1_HR_NOT_INITIALIZED);

    // The deadline is set when the timer is armed, not when a wait starts: one that passed while
    // nobody waited is reported at once.
    ASSERT_EQ(Port1SetTimer(3, 300), S_OK);
    // 320 ms passes the 300 ms deadline before any wait starts.
    Sleep(320);
    const CWait wait = ReadWait();
    EXPECT_EQ(wait.eWait, Port1WaitTimer3);
    EXPECT_LT(wait.ullMs, 300u);

    ASSERT_EQ(Port1KillTimer(3), S_OK);
    ASSERT_EQ(Port1SetTimer(4, 100), S_OK) << "disarmed, another id may be armed";
    EXPECT_EQ(ReadWait().eWait, Port1WaitTimer4);
}

TEST_F(Port1, WithTimersDisabledThereIsNoTimerAndNoWriteTimeout)
{
    Open(TRUE);
    EXPECT_TRUE(LogHas("Port1   (7)--Port1Init - Timers Disabled"));
    // With timers disabled, the timer calls answer ORVERR1_HR_BUSY.
    EXPECT_EQ(Port1SetTimer(2, 100), ORVERR1_HR_BUSY);
    EXPECT_EQ(Port1KillTimer(2), ORVERR1_HR_BUSY);
    // The write timeout is INFINITE instead of the 2056 ms that Open gives otherwise.
    EXPECT_EQ(Port1GetWriteTimeout(), INFINITE);
}

// Mended: a write that timed out and was purged answered S_OK with the "write finished" result,
// so a caller counted bytes the far side never got as sent.
TEST_F(Port1, AWriteThatTimesOutIsPurgedAndFails)
{
    Open();
    ASSERT_EQ(Port1SetWriteTimeout(200), S_OK);
    // A block larger than the line can take, so the write pends and then times out.
    const std::vector<BYTE> aby(256 * 1024, 't');   // the far side reads nothing
    DWORD cb = static_cast<DWORD>(aby.size());
    ASSERT_EQ(Port1Write(aby.data(), &cb), PORT1_HR_IO_PENDING);
    const ULONGLONG ullStart = GetTickCount64();
    Port1WaitResult eWait = Port1WaitNone;
    // The wait still reports Port1WaitWriteDone; only the HRESULT tells that the write failed, so
    // a caller has to check it.
    EXPECT_EQ(Port1WriteWait(&eWait), ORVERR1_HR_TIMEOUT);
    EXPECT_EQ(eWait, Port1WaitWriteDone);
    EXPECT_GE(GetTickCount64() - ullStart, 190u);
    EXPECT_TRUE(LogHas("Port1   (7)--Port1WriteWait - Timeout Event - 200 ms"));

    // The purge took the rest: the next write goes out whole and alone after what had left.
    std::vector<BYTE> abyFar = m_pPty->Receive(aby.size(), 300);
    DWORD cbNext = 2;
    ASSERT_EQ(Port1Write(reinterpret_cast<const BYTE*>("ok"), &cbNext), S_OK);
    // The far side gets exactly "ok", so nothing of the purged rest was left queued ahead of it.
    EXPECT_EQ(m_pPty->Receive(2), Bytes("ok"));
    EXPECT_LT(abyFar.size(), aby.size());
}

TEST_F(Port1, TheFarSideGoingAwayMidReadIsAnErrorNeitherDataNorAHang)
{
    struct Case { const char* pszName; bool bKillProcess; };
    const Case aCases[] = {
        {"the far side closes the line", false},
        {"the far side's process dies", true},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // A pseudo-terminal of its own for each row, with "k" or "c" appended, and the same name
        // passed to Port1Init.
        m_pPty = std::make_unique<COrvPty>(std::string(PORT) + (c.bKillProcess ? "k" : "c"));
        ASSERT_EQ(Port1Init(7, (std::string(PORT) + (c.bKillProcess ? "k" : "c")).c_str(), FALSE), S_OK);
        ASSERT_EQ(Port1Open(0xC1, 2052, 2056), S_OK);
        pid_t pidHolder = -1;
        if (c.bKillProcess) {
            // The child holds the master end open by pausing until it is killed.
            pidHolder = OrvRunChild([] {
                pause();
                return 0;
            });
            m_pPty->CloseMaster();   // the child holds the only master now
        }
        // The far side goes away 50 ms later, so that the read wait below is already pending.
        std::thread farSide([&] {
            Sleep(50);
            if (c.bKillProcess) {
                kill(pidHolder, SIGKILL);
                OrvWaitChild(pidHolder);
            } else {
                m_pPty->CloseMaster();
            }
        });
        std::vector<BYTE> aby(16);
        DWORD cb = static_cast<DWORD>(aby.size());
        ASSERT_EQ(Port1Read(aby.data(), &cb), PORT1_HR_IO_PENDING);
        ASSERT_EQ(Port1SetTimer(2, 10000), S_OK);   // a hang shows as a timer instead
        const CWait wait = ReadWait();
        farSide.join();
        // The end of the line answers ORVERR1_HR_API_FAILED with no wait result, and the system
        // error is logged.
        EXPECT_EQ(wait.hr, ORVERR1_HR_API_FAILED);
        EXPECT_EQ(wait.eWait, Port1WaitNone);
        EXPECT_TRUE(LogHas("Port1   (7)--Port1ReadWait - GetOverlappedResult Failed = 1167"));

        // The link engine's loop: read, and after a failure wait anyway; the sixth wait gives up.
        int nRounds = 0;
        Port1WaitResult eWait = Port1WaitNone;
        // The cap of 10 rounds keeps a library that never gives up from looping forever; once
        // eWait is Aborted, the && skips nRounds++, so nRounds counts loop bodies.
        while (eWait != Port1WaitAborted && nRounds++ < 10) {
            cb = static_cast<DWORD>(aby.size());
            EXPECT_EQ(Port1Read(aby.data(), &cb), ORVERR1_HR_API_FAILED);
            const HRESULT hr = Port1ReadWait(&eWait);
            // Each failed wait answers ORVERR1_HR_API_FAILED; the wait that gives up answers S_OK
            // with Port1WaitAborted.
            EXPECT_EQ(hr, eWait == Port1WaitAborted ? S_OK : ORVERR1_HR_API_FAILED);
        }
        EXPECT_EQ(nRounds, 5) << "the first wait and four more failed; the next gave up";
        EXPECT_TRUE(LogHas("Port1   (7)--Port1Read - ReadFile Failed = 1167"));
        EXPECT_TRUE(LogHas("Port1   (7)--Port1ReadWait - Exceeded Read Error Limit - Aborting"));
        // Each row opened its own port, so it closes and uninitializes it here before the next
        // row.
        EXPECT_EQ(Port1KillTimer(2), S_OK);
        EXPECT_EQ(Port1Close(), S_OK);
        EXPECT_EQ(Port1Uninit(), S_OK);
    }
}

TEST_F(Port1, StateAndArgumentChecksFailWithTheirTexts)
{
    // Buffers and results shared by the lambdas below through [&].
    BYTE aby[4];
    DWORD cb = sizeof aby;
    Port1WaitResult eWait = Port1WaitNone;
    DCB dcb{};
    // 260 characters, which Port1Init refuses as too long.
    const std::string strLongName(260, 'n');
    struct Case {
        const char* pszName;
        std::function<HRESULT()> fnCall;
        HRESULT hr;
        const char* pszLog;   // nullptr: none
        Port1State eAfter;
    };
    // In order: each row starts in the state that the rows before left.
    const Case aCases[] = {
        {"no name", [] { return Port1Init(3, nullptr, FALSE); }, E_INVALIDARG,
         "Port1   (3)--Port1Init - Invalid in_pszDeviceName", Port1StateUninitialized},
        {"open before init", [] { return Port1Open(0, 16, 16); }, ORVERR1_HR_INVALID_STATE,
         "Port1   (3)--Port1Open - Invalid State = 1", Port1StateUninitialized},
        {"uninit before init", [] { return Port1Uninit(); }, ORVERR1_HR_INVALID_STATE,
         "Port1   (3)--Port1Uninit - Invalid State = 1", Port1StateUninitialized},
        {"a name too long", [&] { return Port1Init(3, strLongName.c_str(), FALSE); }, E_INVALIDARG,
         "Port1   (3)--Port1Init - Invalid in_pszDeviceName Length", Port1StateUninitialized},
        {"a timers flag of 2", [] { return Port1Init(3, PORT, 2); }, E_INVALIDARG,
         "Port1   (3)--Port1Init - Invalid in_bDisableTimers", Port1StateUninitialized},
        // Mended: a close before any init made the library "initialised" without its events.
        {"close before init", [] { return Port1Close(); }, ORVERR1_HR_INVALID_STATE,
         "Port1   (3)--Port1Close - Invalid State = 1", Port1StateUninitialized},
        {"init on a port that is missing", [] { return Port1Init(4, "ttyOrvMissing", FALSE); }, S_OK, nullptr,
         Port1StateInitialized},
        {"its open", [] { return Port1Open(0, 16, 16); }, ORVERR1_HR_API_FAILED,
         "Port1   (4)--Port1Open - CreateFile Failed = 2", Port1StateInitialized},
        {"read before open", [&] { return Port1Read(aby, &cb); }, ORVERR1_HR_INVALID_STATE,
         "Port1   (4)--Port1Read - Invalid State = 2", Port1StateInitialized},
        {"a read without a buffer", [&] { return Port1Read(nullptr, &cb); }, E_INVALIDARG,
         "Port1   (4)--Port1Read - Invalid out_pbyBuf", Port1StateInitialized},
        {"a read without a length", [&] { return Port1Read(aby, nullptr); }, E_INVALIDARG,
         "Port1   (4)--Port1Read - Invalid inout_pdwBuf", Port1StateInitialized},
        {"a write without a buffer", [&] { return Port1Write(nullptr, &cb); }, E_INVALIDARG,
         "Port1   (4)--Port1Write - Invalid in_pbyBuf", Port1StateInitialized},
        {"a write without a length", [&] { return Port1Write(aby, nullptr); }, E_INVALIDARG,
         "Port1   (4)--Port1Write - Invalid inout_pdwBuf", Port1StateInitialized},
        {"a read wait without a result", [] { return Port1ReadWait(nullptr); }, E_INVALIDARG,
         "Port1   (4)--Port1ReadWait - Invalid out_peWait", Port1StateInitialized},
        {"a write wait without a result", [] { return Port1WriteWait(nullptr); }, E_INVALIDARG,
         "Port1   (4)--Port1WriteWait - Invalid out_peWait", Port1StateInitialized},
        {"a write wait before open", [&] { return Port1WriteWait(&eWait); }, ORVERR1_HR_INVALID_STATE,
         "Port1   (4)--Port1WriteWait - Invalid State = 2", Port1StateInitialized},
        {"line settings without a block", [] { return Port1GetCommState(nullptr); }, E_INVALIDARG,
         "Port1   (4)--Port1GetCommState - Invalid out_pdcb", Port1StateInitialized},
        {"line settings before open", [&] { return Port1GetCommState(&dcb); }, ORVERR1_HR_INVALID_STATE,
         "Port1   (4)--Port1GetCommState - Invalid State = 2", Port1StateInitialized},
        {"a comm mask of 3", [] { return Port1SetCommMask(3); }, E_INVALIDARG,
         "Port1   (4)--Port1SetCommMask - Invalid in_dwCommMask = 3", Port1StateInitialized},
        {"a cancel before open", [] { return Port1CancelWait(); }, ORVERR1_HR_INVALID_STATE,
         "Port1   (4)--Port1CancelWait - Invalid State = 2", Port1StateInitialized},
        {"a second init", [] { return Port1Init(4, PORT, FALSE); }, ORVERR1_HR_INVALID_STATE,
         "Port1   (4)--Port1Init - Invalid State = 2", Port1StateInitialized},
        {"a close before open", [] { return Port1Close(); }, ORVERR1_HR_INVALID_STATE,
         "Port1   (4)--Port1Close - Invalid State = 2", Port1StateInitialized},
    };
    // The log text of an invalid state shows the state number: 1 before Port1Init, 2 once
    // initialized.
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(c.fnCall(), c.hr);
        if (c.pszLog != nullptr) {
            EXPECT_TRUE(LogHas(c.pszLog)) << c.pszLog;
        }
        // Only a successful Port1Init changes the state; the failing Port1Open on the missing port
        // leaves it initialized.
        EXPECT_EQ(Port1GetState(), c.eAfter);
    }
}
