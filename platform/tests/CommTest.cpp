/*
 * Tests a serial-port layer over a pseudo-terminal. The port is opened by name through CreateFileA
 * and driven with the Win32 comm calls, while the fixture's COrvPty plays the far side: it sends,
 * receives and reports the line's termios. SetUp makes a new pty before each test, so every test
 * opens its port afterwards through OpenPort in overlapped mode. Each outstanding call gets its
 * own COperation and event. ReadAll expects an overlapped ReadFile to complete at once with
 * whatever has arrived, which may be nothing.
 */
#include <orv/platform/Comm.h>

#include <orv/platform/File.h>
#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Time.h>
#include <orv/testing/OrvPty.h>
#include <orv/testing/OrvTest.h>

#include <termios.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Name the pty is created under and the port is opened by; the missing-port case uses another name
// so it cannot match.
constexpr const char* PORT = "ttyOrvTest";

// Copies a string's characters into bytes for COrvPty's Send and Receive; a string made from a C
// string stops at its first NUL, so an empty case text yields no bytes.
std::vector<BYTE> Bytes(const std::string& str)
{
    return {str.begin(), str.end()};
}

// One overlapped operation's record with its own manual-reset event.
struct COperation {
    // Manual reset (TRUE), unsignalled (FALSE): once the operation ends the event stays set, so it
    // can be checked again later, as Signalled(0) does.
    COperation() : hEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr)) { ov.hEvent = hEvent.Get(); }
    bool Signalled(DWORD dwMs) const { return WaitForSingleObject(hEvent.Get(), dwMs) == WAIT_OBJECT_0; }

    CUniqueHandle hEvent;
    OVERLAPPED ov{};
};

} // namespace

class Comm : public COrvTest {
protected:
    void SetUp() override
    {
        COrvTest::SetUp();
        // A new pseudo-terminal for each test, so a closed master or a hang-up in one test does
        // not carry into the next.
        m_pPty = std::make_unique<COrvPty>(PORT);
    }

    static CUniqueHandle OpenPort(const char* pszName = PORT)
    {
        // Share mode 0 makes the handle exclusive, which the tests expect as ERROR_ACCESS_DENIED
        // on a second open; FILE_FLAG_OVERLAPPED lets reads, writes and event waits take an
        // OVERLAPPED.
        return CUniqueHandle(CreateFileA(pszName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OVERLAPPED, nullptr));
    }

    // Everything that has arrived at the port, read at once.
    static std::string ReadAll(HANDLE hPort)
    {
        char ach[256];
        DWORD cb = 0;
        COperation op;
        // The read must return TRUE at once with cb set, 0 when nothing has arrived; 256 bytes
        // caps one call, so callers loop.
        EXPECT_TRUE(ReadFile(hPort, ach, sizeof ach, &cb, &op.ov));
        return std::string(ach, cb);
    }

    std::unique_ptr<COrvPty> m_pPty;
};

TEST_F(Comm, APortIsFoundInTheDeviceFolderAndHeldByOneHandle)
{
    CUniqueHandle hPort = OpenPort();
    ASSERT_TRUE(hPort) << GetLastError();

    struct Case { const char* pszName; const char* pszPort; DWORD dwError; };
    const Case aCases[] = {
        {"a second handle of this process", PORT, ERROR_ACCESS_DENIED},
        {"a port that does not exist", "ttyOrvMissing", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_FALSE(OpenPort(c.pszPort));
        EXPECT_EQ(GetLastError(), c.dwError);
    }
    // The child returns 0 if it got the port or the error code otherwise, and OrvWaitChild hands
    // that back as its exit status, so the hold is checked across processes too.
    const pid_t pid = OrvRunChild([] {
        const CUniqueHandle hOther = OpenPort();
        return hOther ? 0 : static_cast<int>(GetLastError());
    });
    EXPECT_EQ(OrvWaitChild(pid), static_cast<int>(ERROR_ACCESS_DENIED)) << "another process";

    // Closing the handle releases the hold, so the next OpenPort succeeds.
    hPort.Reset();
    EXPECT_TRUE(OpenPort()) << "closed, it opens again: " << GetLastError();

    // /dev/null opens as a plain file; comm calls on it fail with ERROR_INVALID_HANDLE instead of
    // treating it as a port.
    const CUniqueHandle hNull = OpenPort("/dev/null");
    ASSERT_TRUE(hNull) << "a device that is no terminal stays a file";
    DCB dcb{};
    EXPECT_FALSE(GetCommState(hNull.Get(), &dcb));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Comm, LineSettingsReachTheFarSide)
{
    const CUniqueHandle hPort = OpenPort();
    ASSERT_TRUE(hPort);
    // A pseudo-terminal always reads 8 bits and clears PARENB: what parity leaves is PARODD,
    // CMSPAR and the check (INPCK).
    struct Case { const char* pszName; DWORD dwRate; speed_t speed; BYTE byParity; BOOL fParity; BYTE byStop;
                  tcflag_t cflagParity; bool bCheck; };
    // EVENPARITY and NOPARITY both expect a cflagParity of 0, and fParity FALSE expects no INPCK.
    // MARKPARITY maps to PARODD | CMSPAR, and SPACEPARITY to CMSPAR alone.
    const Case aCases[] = {
        {"115200 8N2", 115200, B115200, NOPARITY, TRUE, TWOSTOPBITS, 0, false},
        {"9600 odd, checked, 1 stop bit", 9600, B9600, ODDPARITY, TRUE, ONESTOPBIT, PARODD, true},
        {"57600 even, unchecked", 57600, B57600, EVENPARITY, FALSE, TWOSTOPBITS, 0, false},
        {"38400 mark", 38400, B38400, MARKPARITY, TRUE, ONESTOPBIT, PARODD | CMSPAR, true},
        {"4000000 space", 4000000, B4000000, SPACEPARITY, TRUE, ONESTOPBIT, CMSPAR, true},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        DCB dcb{};
        // Starting from GetCommState keeps every field the case does not set, so each case also
        // carries over what the previous one left.
        ASSERT_TRUE(GetCommState(hPort.Get(), &dcb));
        dcb.BaudRate = c.dwRate;
        dcb.ByteSize = 8;
        dcb.Parity = c.byParity;
        dcb.fParity = c.fParity;
        dcb.StopBits = c.byStop;
        dcb.EvtChar = 'X';
        ASSERT_TRUE(SetCommState(hPort.Get(), &dcb)) << GetLastError();

        // LineSettings reads termios from the far side, so these checks see what the device was
        // set to, not what the port remembers.
        const termios t = m_pPty->LineSettings();
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.byStop == TWOSTOPBITS);
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.cflagParity);
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.bCheck);
        // SetCommState also makes the line raw: no echo, no line editing, no signal characters.
        EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u) << "raw";

        DCB dcbRead{};
        ASSERT_TRUE(GetCommState(hPort.Get(), &dcbRead));
        EXPECT_EQ(dcbRead.BaudRate, c.dwRate);
        EXPECT_EQ(dcbRead.StopBits, c.byStop);
        EXPECT_EQ(dcbRead.EvtChar, 'X');
    }

    struct Bad { const char* pszName; DWORD dwRate; BYTE bySize; BYTE byParity; BYTE byStop; };
    const Bad aBad[] = {
        {"a rate terminals do not have", 12345, 8, NOPARITY, ONESTOPBIT},
        {"9 data bits", 9600, 9, NOPARITY, ONESTOPBIT},
        {"4 data bits", 9600, 4, NOPARITY, ONESTOPBIT},
        {"parity 5", 9600, 8, 5, ONESTOPBIT},
        {"1.5 stop bits", 9600, 8, NOPARITY, 1},
    };
    // Each bad value fails with ERROR_INVALID_PARAMETER; 12345 has no termios speed, and StopBits
    // 1 is ONE5STOPBITS.
    for (const Bad& c : aBad) {
        SCOPED_TRACE(c.pszName);
        DCB dcb{sizeof(DCB), c.dwRate, TRUE, FALSE, c.bySize, c.byParity, c.byStop, 0};
        EXPECT_FALSE(SetCommState(hPort.Get(), &dcb));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // The third field is ReadTotalTimeoutConstant, so this asks reads to wait 100 ms; the port
    // refuses that with ERROR_NOT_SUPPORTED.
    const COMMTIMEOUTS timeoutsWaiting{0, 0, 100, 0, 0};
    EXPECT_FALSE(SetCommTimeouts(hPort.Get(), &timeoutsWaiting));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST_F(Comm, BytesPassUnchangedWithoutEcho)
{
    const CUniqueHandle hPort = OpenPort();
    ASSERT_TRUE(hPort);
    // The length 11 keeps the embedded NUL and the z after it; the text holds CR, LF, interrupt,
    // end-of-file, DEL, XON and XOFF, which a cooked terminal would act on.
    const std::string strIn("a\r\nb\x03\x04\x7f\x11\x13\0z", 11);
    m_pPty->Send(Bytes(strIn));
    // Nothing coming back within 200 ms shows the slave does not echo input to the master.
    EXPECT_EQ(m_pPty->Receive(1, 200).size(), 0u) << "no echo";
    std::string strRead;
    // Each read returns only what has arrived so far, so loop up to 100 times, 5 ms apart, until
    // all 11 bytes are in.
    for (int i = 0; i < 100 && strRead.size() < strIn.size(); ++i) {
        strRead += ReadAll(hPort.Get());
        Sleep(5);
    }
    EXPECT_EQ(strRead, strIn);

    const std::string strOut("x\ny\r\x03", 5);
    COperation op;
    DWORD cb = 0;
    // A short write completes at once (TRUE) with the full count rather than going pending.
    ASSERT_TRUE(WriteFile(hPort.Get(), strOut.data(), 5, &cb, &op.ov));
    EXPECT_EQ(cb, 5u);
    // A cooked line would turn LF into CR LF; exactly the 5 bytes sent show output processing is
    // off.
    EXPECT_EQ(m_pPty->Receive(5), Bytes(strOut)) << "no CR added";
    EXPECT_FALSE(m_pPty->Readable(100)) << "nothing more";
}

TEST_F(Comm, EventWaitsReportWhatTheirMaskAsksFor)
{
    const CUniqueHandle hPort = OpenPort();
    ASSERT_TRUE(hPort);
    DCB dcb{};
    ASSERT_TRUE(GetCommState(hPort.Get(), &dcb));
    dcb.EvtChar = '\xC1';
    ASSERT_TRUE(SetCommState(hPort.Get(), &dcb));

    struct Case { const char* pszName; DWORD dwMask; const char* pszIgnored; const char* pszRaising; DWORD dwRaised; };
    // In the first case only the 0xC1 byte raises EV_RXFLAG, so "ab" leaves the wait pending; in
    // the second the empty text sends nothing and any byte ends the wait. Nothing is written, so
    // EV_TXEMPTY must not appear in dwEvents.
    const Case aCases[] = {
        {"the event character, not other bytes", EV_RXFLAG | EV_TXEMPTY, "ab", "c\xC1", EV_RXFLAG},
        {"any byte", EV_RXCHAR | EV_TXEMPTY, "", "d", EV_RXCHAR},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_TRUE(SetCommMask(hPort.Get(), c.dwMask));
        COperation op;
        DWORD dwEvents = 0;
        // With a mask set the wait starts pending, and a non-waiting GetOverlappedResult then
        // reports ERROR_IO_INCOMPLETE.
        ASSERT_FALSE(WaitCommEvent(hPort.Get(), &dwEvents, &op.ov));
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
        DWORD cb = 0;
        EXPECT_FALSE(GetOverlappedResult(hPort.Get(), &op.ov, &cb, FALSE));
        EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
        m_pPty->Send(Bytes(c.pszIgnored));
        EXPECT_FALSE(op.Signalled(100));
        m_pPty->Send(Bytes(c.pszRaising));
        ASSERT_TRUE(op.Signalled(5000));
        EXPECT_TRUE(GetOverlappedResult(hPort.Get(), &op.ov, &cb, FALSE));
        EXPECT_EQ(dwEvents, c.dwRaised);
        // A wait only observes: the bytes that raised it are still queued for reading.
        EXPECT_EQ(ReadAll(hPort.Get()), std::string(c.pszIgnored) + c.pszRaising) << "the bytes are still there";
    }

    COperation opWrite;
    DWORD cb = 0;
    ASSERT_TRUE(WriteFile(hPort.Get(), "out", 3, &cb, &opWrite.ov));
    COperation opWait;
    DWORD dwEvents = 0;
    // The mask still holds EV_TXEMPTY from the last case. The 3 bytes may already have left before
    // the wait starts, so it may complete at once; only a failure has to be ERROR_IO_PENDING.
    if (!WaitCommEvent(hPort.Get(), &dwEvents, &opWait.ov)) {
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    }
    ASSERT_TRUE(opWait.Signalled(5000));
    EXPECT_EQ(dwEvents, static_cast<DWORD>(EV_TXEMPTY)) << "the write has left";

    // Nothing is written or sent, so this new wait on the same OVERLAPPED pends; changing the mask
    // then completes it with dwEvents 0.
    ASSERT_FALSE(WaitCommEvent(hPort.Get(), &dwEvents, &opWait.ov));
    ASSERT_TRUE(SetCommMask(hPort.Get(), EV_RXCHAR));
    ASSERT_TRUE(opWait.Signalled(0)) << "a new mask ends the pending wait";
    EXPECT_EQ(dwEvents, 0u);
}

TEST_F(Comm, ClosingThePortWakesWhoWaits)
{
    CUniqueHandle hPort = OpenPort();
    ASSERT_TRUE(hPort);
    ASSERT_TRUE(SetCommMask(hPort.Get(), EV_RXCHAR));
    COperation op;
    DWORD dwEvents = 0;
    ASSERT_FALSE(WaitCommEvent(hPort.Get(), &dwEvents, &op.ov));
    DWORD dwWaited = WAIT_FAILED;
    // The thread blocks on the event while the main thread closes the port 50 ms later; if closing
    // did not signal the event, the wait would run out its 10 s limit.
    std::thread waiter([&] { dwWaited = WaitForSingleObject(op.hEvent.Get(), 10000); });
    Sleep(50);
    hPort.Reset();
    waiter.join();
    EXPECT_EQ(dwWaited, WAIT_OBJECT_0);
    DWORD cb = 0;
    // The port handle is closed, so nullptr is passed and the status comes from the OVERLAPPED,
    // ERROR_OPERATION_ABORTED.
    EXPECT_FALSE(GetOverlappedResult(nullptr, &op.ov, &cb, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
}

TEST_F(Comm, AFarSideThatHangsUpFailsWhatIsPendingAndWhatFollows)
{
    const CUniqueHandle hPort = OpenPort();
    ASSERT_TRUE(hPort);
    ASSERT_TRUE(SetCommMask(hPort.Get(), EV_RXFLAG));
    COperation op;
    DWORD dwEvents = 0;
    ASSERT_FALSE(WaitCommEvent(hPort.Get(), &dwEvents, &op.ov));
    m_pPty->Send(Bytes("last"));
    // A hang-up drops what the terminal holds; bytes the port has taken stay readable.
    COMSTAT stat{};
    // Poll the input count until the port holds all 4 bytes (at most 500 polls, 2 ms apart), so
    // the hang-up cannot drop them.
    for (int i = 0; i < 500 && stat.cbInQue < 4; ++i) {
        Sleep(2);
        ASSERT_TRUE(ClearCommError(hPort.Get(), nullptr, &stat));
    }
    // Closing the master is the hang-up the port sees.
    m_pPty->CloseMaster();
    ASSERT_TRUE(op.Signalled(5000));
    DWORD cb = 0;
    EXPECT_FALSE(GetOverlappedResult(hPort.Get(), &op.ov, &cb, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);

    // Bytes queued before the hang-up are still handed out; after that, reads, writes and new
    // waits fail with ERROR_DEVICE_NOT_CONNECTED.
    EXPECT_EQ(ReadAll(hPort.Get()), "last") << "what came before the hang-up";
    char ach[8];
    COperation opRead;
    EXPECT_FALSE(ReadFile(hPort.Get(), ach, sizeof ach, &cb, &opRead.ov));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    COperation opWrite;
    EXPECT_FALSE(WriteFile(hPort.Get(), "x", 1, &cb, &opWrite.ov));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_FALSE(WaitCommEvent(hPort.Get(), &dwEvents, &op.ov));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(Comm, AStalledWriteIsAbortedAndItsBytesPurged)
{
    const CUniqueHandle hPort = OpenPort();
    ASSERT_TRUE(hPort);
    // Far more than the line accepts while nothing reads it, so the write cannot finish and stays
    // pending.
    const std::vector<BYTE> aby(256 * 1024, 'w');   // far more than the line holds: the far side reads nothing
    COperation op;
    // cb starts at 1 so the check below shows the pending write set it to 0.
    DWORD cb = 1;
    ASSERT_FALSE(WriteFile(hPort.Get(), aby.data(), static_cast<DWORD>(aby.size()), &cb, &op.ov));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_EQ(cb, 0u);
    COperation opSecond;
    // A second write while one is pending fails at once with ERROR_BUSY instead of queuing.
    EXPECT_FALSE(WriteFile(hPort.Get(), "x", 1, &cb, &opSecond.ov));
    EXPECT_EQ(GetLastError(), ERROR_BUSY) << "one write at a time";
    COMSTAT stat{};
    ASSERT_TRUE(ClearCommError(hPort.Get(), nullptr, &stat));
    EXPECT_GT(stat.cbOutQue, 0u);
    EXPECT_FALSE(op.Signalled(100));

    // TXABORT completes the pending write with ERROR_OPERATION_ABORTED and TXCLEAR drops what the
    // port still holds; cb then counts only the bytes the line had taken.
    ASSERT_TRUE(PurgeComm(hPort.Get(), PURGE_TXABORT | PURGE_TXCLEAR));
    ASSERT_TRUE(op.Signalled(0));
    EXPECT_FALSE(GetOverlappedResult(hPort.Get(), &op.ov, &cb, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    const DWORD cbTaken = cb;
    EXPECT_LT(cbTaken, aby.size()) << "the bytes the line took before the abort";

    // The far side gets at most what the line took (a pseudo-terminal has passed it on already,
    // a serial port drops what it still holds), then the next write.
    ASSERT_TRUE(WriteFile(hPort.Get(), "ok", 2, &cb, &opSecond.ov)) << GetLastError();
    // Take up to cbTaken + 2 bytes within 500 ms: the last two must be "ok", and all before them
    // 'w' bytes from the aborted write, at most cbTaken of them.
    const std::vector<BYTE> abyFar = m_pPty->Receive(cbTaken + 2, 500);
    ASSERT_GE(abyFar.size(), 2u);
    EXPECT_LE(abyFar.size() - 2, cbTaken);
    EXPECT_EQ(std::vector<BYTE>(abyFar.end() - 2, abyFar.end()), Bytes("ok"));
    EXPECT_EQ(std::count(abyFar.begin(), abyFar.end() - 2, 'w'), static_cast<std::ptrdiff_t>(abyFar.size() - 2));
}

TEST_F(Comm, AFullInputBufferLeavesTheRestInTheDevice)
{
    const CUniqueHandle hPort = OpenPort();
    ASSERT_TRUE(hPort);
    // With 16-byte buffers the port holds at most 16 of the 3000 bytes sent; the rest waits in the
    // pty rather than being lost.
    ASSERT_TRUE(SetupComm(hPort.Get(), 16, 16));
    std::vector<BYTE> aby(3000);
    for (size_t i = 0; i < aby.size(); ++i)
        aby[i] = static_cast<BYTE>(i * 7);
    m_pPty->Send(aby);
    Sleep(100);
    COMSTAT stat{};
    ASSERT_TRUE(ClearCommError(hPort.Get(), nullptr, &stat));
    EXPECT_LE(stat.cbInQue, 16u);

    std::vector<BYTE> abyRead;
    // Without an OVERLAPPED each 10-byte read returns at once, with 0 bytes while the device
    // refills the buffer (then sleep 2 ms); up to 1000 rounds must bring all 3000 bytes back in
    // order.
    for (int i = 0; i < 1000 && abyRead.size() < aby.size(); ++i) {
        BYTE abyChunk[10];
        DWORD cb = 0;
        ASSERT_TRUE(ReadFile(hPort.Get(), abyChunk, sizeof abyChunk, &cb, nullptr));
        abyRead.insert(abyRead.end(), abyChunk, abyChunk + cb);
        if (cb == 0)
            Sleep(2);
    }
    EXPECT_EQ(abyRead, aby);
}
