// The serial server Orv3001 under the real OBEX server, as the broker runs them: its port is a
// pseudo-terminal, and the simulated appliance (program and library) plays the IrLAP primary on
// the far side of the line.
#include "ChainTestSupport.h"
#include "UsdTestSupport.h"
#include "transport/irlap/tests/Hdlc1TestSupport.h"

#include <orv/platform/Window.h>
#include <orv/testing/OrvPty.h>


#include "IrlapPrimary.h"
#include "NullModem.h"
#include "PageGenerator.h"
#include "SerialPort.h"
#include "Transcript.h"
#include "UploadSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <termios.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

constexpr const char* PORT = "ttyOrvSerial";
constexpr DWORD WATCHDOG_MS = 100;
// Link disconnect times the library's appliance offers, as watchdog periods without a frame: a
// long one, so that a busy machine never loses a link, and a shorter one for the faults that wait
// for it.
constexpr BYTE LINK_DISCONNECT_40 = 0x80;
constexpr BYTE LINK_DISCONNECT_12 = 0x04;
constexpr DWORD SILENCE_DISCONNECT_MS = 12 * WATCHDOG_MS;

using Clock = std::chrono::steady_clock;

// The appliance's link, noting when each call began: the last call's start comes before the last
// frame the appliance sent, however late the session returns on a busy machine.
class CNotedLink final : public appliance::IObexLink {
public:
    explicit CNotedLink(appliance::IObexLink& link) : m_link(link) {}

    void Open() override { Note(); m_link.Open(); }
    DWORD MaxBlock() const override { return m_link.MaxBlock(); }
    void SendBlock(std::span<const BYTE> abyBlock) override { Note(); m_link.SendBlock(abyBlock); }
    appliance::Bytes Receive(appliance::Deadline deadline) override { Note(); return m_link.Receive(deadline); }
    void Close() override { Note(); m_link.Close(); }
    const appliance::LinkStats& Stats() const override { return m_link.Stats(); }

    Clock::time_point LastCall() const { return m_lastCall; }

private:
    void Note() { m_lastCall = Clock::now(); }

    appliance::IObexLink& m_link;
    Clock::time_point m_lastCall;
};

speed_t RateOf(const COrvPty& pty)
{
    const termios tio = pty.LineSettings();
    return cfgetospeed(&tio);
}

class SerialChainTest : public CChainTest {
protected:
    SerialChainTest() : CChainTest(PORT) {}
    void SetUp() override
    {
        CChainTest::SetUp();
        m_pPort = std::make_unique<COrvPty>(PORT);
    }

    std::unique_ptr<COrvPty> m_pPort;   // the system's port
};

} // namespace

// The appliance program, a process of its own on a terminal of its own, finds the system at
// 9600 bit/s, connects, and both ends change to 115200 for the session: three documents of two
// pages reach the plug-in byte for byte. After the disconnect both lines are back at 9600.
TEST_F(SerialChainTest, ASessionFromTheApplianceProgramArrivesWholeAtTheAgreedRate)
{
    const std::vector<std::vector<Bytes>> aaDocuments = Documents(3, 2);
    const COrvPty applianceLine("ttyOrvAppliance");
    const fixtures::CNullModem cable(m_pPort->Master(), applianceLine.Master());
    std::vector<std::string> astrArgs = {DeliverablesFolder() + "appliance", "--serial", Root() + "dev/ttyOrvAppliance",
                                         "--verbose"};
    const std::vector<std::string> astrDocuments = DocumentArguments(Root(), aaDocuments);
    astrArgs.insert(astrArgs.end(), astrDocuments.begin(), astrDocuments.end());
    std::string strOutput;
    {
        CUploadReceiver receiver(m_main.Hwnd());
        EXPECT_EQ(RateOf(*m_pPort), B9600) << "the system listens at 9600";
        std::vector<speed_t> aConnectedRates;   // the system's, the appliance's
        receiver.m_fnObserve = [&](ObxEvent1 eEvent) {
            if (eEvent == ObxEvent1::LinkConnected)
                aConnectedRates = {RateOf(*m_pPort), RateOf(applianceLine)};
        };
        std::future<int> appliance =
            std::async(std::launch::async, [&] { return fixtures::RunTool(astrArgs, &strOutput); });
        EXPECT_TRUE(receiver.WaitFor(ObxEvent1::LinkDisconnected));
        EXPECT_EQ(appliance.get(), 0) << strOutput;
        EXPECT_EQ(receiver.m_ahrSessionEnds, std::vector<HRESULT>{S_OK});
        EXPECT_EQ(aConnectedRates, (std::vector<speed_t>{B115200, B115200}));
        EXPECT_TRUE(AwaitRate(*m_pPort, B9600));
        EXPECT_EQ(RateOf(applianceLine), B9600);
    }
    EXPECT_THAT(strOutput, testing::HasSubstr("link: -> XID slot 0: "));
    EXPECT_THAT(strOutput, testing::HasSubstr("link: connected at 115200 bit/s"));
    EXPECT_THAT(strOutput, testing::HasSubstr("link: disconnected, back to 9600 bit/s"));
    EXPECT_TRUE(TransportLogged("Hdlc_ser_tlap1", "--SerTlap1Session - Line Rate = 115200"));
    EXPECT_TRUE(TransportLogged("Hdlc_ser_tlap1", "--SerTlap1Session - Line Rate = 9600"));
    EXPECT_EQ(PagesAdded(Journal()), Hexes(aaDocuments));
    EXPECT_EQ(Calls(), (Lines{"Init", "BeginSession", "BeginDocument", "AddPage", "AddPage", "EndDocument 00000000",
                              "BeginDocument", "AddPage", "AddPage", "EndDocument 00000000", "BeginDocument", "AddPage",
                              "AddPage", "EndDocument 00000000", "EndSession 00000000", "Uninit"}));
}

// Faults of the appliance, each followed by a session that arrives whole, all on one enabled
// transport. Nothing of the chain is left behind: no thread, no descriptor (and no memory, which
// the sanitizer checks at exit).
TEST_F(SerialChainTest, AfterEveryFaultOfTheApplianceTheNextSessionArrivesWhole)
{
    SetOrv3001Value("WatchdogTimeout", WATCHDOG_MS);
    const size_t nThreads = Threads();
    {
        CUploadReceiver warmUp(m_main.Hwnd());   // what stays open for the process
    }
    CoFreeUnusedLibraries();
    ASSERT_TRUE(ThreadsBackTo(nThreads));
    const size_t nDescriptors = QuietDescriptors();

    appliance::IrlapOptions clean;
    clean.msSlot = 30;
    clean.msResponse = 5000;   // a slow machine must not make a clean run look lossy
    clean.byLinkDisconnect = LINK_DISCONNECT_40;
    const std::vector<std::vector<Bytes>> aaDocuments = Documents(3, 2);
    struct Case {
        const char* pszName;
        appliance::IrlapOptions irlap;
        appliance::SessionOptions options;
        bool bSilent;       // the appliance falls silent: the station ends the link in its own time
        bool bRestart;      // the next session starts at once, as the restarted appliance's does
        HRESULT hrEnd;      // how the upload session ends
        size_t nPages;      // the pages that reach the plug-in
        const char* pszEndDocument;   // how the last document ends
        const char* pszLog;           // the station's note of the fault, if any, after its log name
    };
    std::vector<Case> aCases;
    {
        Case flip{"a byte flipped in one frame: dropped and sent again", clean, {}, false, false, S_OK, 6,
                  "EndDocument 00000000",
                  "--verify_and_parse_packet - Rejecting frame due to bad CRC"};
        flip.irlap.msResponse = 300;
        flip.irlap.faults.iFlipByteInFrame = 20;
        aCases.push_back(flip);
        Case silent{"silence in the middle of page 3", clean, {}, true, false, VPI_E_FAILED, 2,
                    "EndDocument 8004EFFF", nullptr};
        silent.irlap.byLinkDisconnect = LINK_DISCONNECT_12;
        silent.options.iSilentPage = 3;
        aCases.push_back(silent);
        // The restarted appliance's discovery meets a station still connected, which drops it.
        Case restart{"a restart in the middle of page 4", clean, {}, true, true, VPI_E_FAILED, 3,
                     "EndDocument 8004EFFF",
                     "--verify_and_parse_packet - Rejecting frame due to bad address"};
        restart.irlap.byLinkDisconnect = LINK_DISCONNECT_12;
        restart.options.iSilentPage = 4;
        aCases.push_back(restart);
        Case unknown{"a frame of an unknown type: rejected, and the link goes on", clean, {}, false, false, S_OK, 6,
                     "EndDocument 00000000", "--rec_packet_event - Unknown Event = 1"};
        unknown.irlap.bUnknownCommand = true;
        aCases.push_back(unknown);
    }

    {
        CUploadReceiver receiver(m_main.Hwnd());
        Clock::time_point disconnected;
        receiver.m_fnObserve = [&](ObxEvent1 eEvent) {
            if (eEvent == ObxEvent1::LinkDisconnected)
                disconnected = Clock::now();
        };
        size_t nLinks = 0;
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pszName);
            for (const bool bFault : {true, false}) {
                // A restarted appliance's session begins before the old link has ended, and ends it.
                const bool bRestarting = bFault && c.bRestart;
                const bool bRestarted = !bFault && c.bRestart;
                ClearJournal();
                appliance::CTranscript transcript;
                appliance::SessionOptions options = bFault ? c.options : appliance::SessionOptions{};
                options.aaDocuments = aaDocuments;
                appliance::CSerialPort port = appliance::CSerialPort::Adopt(m_pPort->Master());
                appliance::CIrlapPrimary primary(port, bFault ? c.irlap : clean, transcript);
                CNotedLink link(primary);
                const size_t nEnds = receiver.m_ahrSessionEnds.size();
                std::atomic<bool> bReturned = false;
                std::future<appliance::SessionResult> session = std::async(std::launch::async, [&] {
                    appliance::SessionResult result = appliance::RunUploadSession(link, options, transcript);
                    bReturned = true;
                    PostMessage(m_main.Hwnd(), WM_NULL, 0, 0);   // the pump below looks again
                    return result;
                });
                EXPECT_TRUE(orvtest::PumpUntil([&] { return bReturned.load(); }, ORV_TEST_WAIT_MS));
                const appliance::SessionResult result = session.get();
                EXPECT_THAT(result.aProblems, testing::IsEmpty());
                EXPECT_EQ(result.bCompleted, !bFault || c.hrEnd == S_OK);
                if (bFault && c.irlap.faults.iFlipByteInFrame != 0) {
                    EXPECT_GE(result.stats.nTimeouts + result.stats.nRetransmissions, 1u) << "sent again";
                }
                EXPECT_EQ(PagesAdded(Journal()), Hexes(aaDocuments, bFault ? c.nPages : SIZE_MAX))
                    << (bFault ? "the pages before the fault" : "the session after it, whole");
                if (bRestarting)
                    continue;

                nLinks += bRestarted ? 2 : 1;
                EXPECT_TRUE(receiver.WaitFor(ObxEvent1::LinkDisconnected, nLinks));
                if (bFault && c.bSilent) {
                    // Half the disconnect time, counted from before the appliance's last frame,
                    // tells a station that waits it from one that gives up early.
                    EXPECT_GE(disconnected - link.LastCall(), std::chrono::milliseconds(SILENCE_DISCONNECT_MS / 2))
                        << "the station waited its disconnect time";
                }
                std::vector<HRESULT> ahrEnds = {bFault ? c.hrEnd : S_OK};
                if (bRestarted)
                    ahrEnds.insert(ahrEnds.begin(), c.hrEnd);
                EXPECT_EQ(std::vector<HRESULT>(receiver.m_ahrSessionEnds.begin() + static_cast<std::ptrdiff_t>(nEnds),
                                               receiver.m_ahrSessionEnds.end()),
                          ahrEnds);
                if (bFault || bRestarted) {
                    EXPECT_THAT(Calls(), testing::Contains(c.pszEndDocument)) << "the session of the fault";
                }
                if (!bFault) {
                    EXPECT_THAT(Calls(), testing::Contains("EndDocument 00000000")) << "the session after it";
                }
            }
            if (c.pszLog != nullptr) {
                EXPECT_TRUE(TransportLogged("Hdlc_ser_tlap1", c.pszLog)) << c.pszLog;
            }
        }
    }
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ThreadsBackTo(nThreads)) << "every thread of the chain ended";
    EXPECT_TRUE(DescriptorsBackTo(nDescriptors)) << "every descriptor was closed";
}
