// The infrared server Orv2001 under the real OBEX server, as the broker runs them, on port "IR": the
// simulated appliance (program and library) and libopenobex2 reach the server over the IrDA
// stand-in.
#include "ChainTestSupport.h"
#include "ObexClientSupport.h"
#include "UsdTestSupport.h"

#include <orv/platform/Window.h>


#include "IrdaLink.h"
#include "PageGenerator.h"
#include "Transcript.h"
#include "UploadSession.h"

#include <gtest/gtest.h>
#include <openobex/obex.h>

#include <future>
#include <thread>

namespace {

class IrdaChainTest : public CChainTest {
protected:
    IrdaChainTest() : CChainTest("IR") {}
};

} // namespace

// The appliance program, a process of its own, sends three documents of two pages; the plug-in
// gets every page byte for byte, in order, and every document and the session end well.
TEST_F(IrdaChainTest, ASessionFromTheApplianceProgramArrivesWhole)
{
    const std::vector<std::vector<Bytes>> aaDocuments = Documents(3, 2);
    std::vector<std::string> astrArgs = {DeliverablesFolder() + "appliance", "--irda", "OBEX:KESTA", "--quiet"};
    const std::vector<std::string> astrDocuments = DocumentArguments(Root(), aaDocuments);
    astrArgs.insert(astrArgs.end(), astrDocuments.begin(), astrDocuments.end());
    {
        CUploadReceiver receiver(m_main.Hwnd());
        std::string strOutput;
        std::future<int> appliance =
            std::async(std::launch::async, [&] { return fixtures::RunTool(astrArgs, &strOutput); });
        EXPECT_TRUE(receiver.WaitFor(ObxEvent1::LinkDisconnected));
        EXPECT_EQ(appliance.get(), 0) << strOutput;
        EXPECT_EQ(receiver.m_ahrSessionEnds, std::vector<HRESULT>{S_OK});
    }
    EXPECT_EQ(PagesAdded(Journal()), Hexes(aaDocuments));
    EXPECT_EQ(Calls(), (Lines{"Init", "BeginSession", "BeginDocument", "AddPage", "AddPage", "EndDocument 00000000",
                              "BeginDocument", "AddPage", "AddPage", "EndDocument 00000000", "BeginDocument", "AddPage",
                              "AddPage", "EndDocument 00000000", "EndSession 00000000", "Uninit"}));
}

// Faults of the appliance; after each, the next session arrives whole. Nothing of the chain is
// left behind: no thread, no descriptor (and no memory, which the sanitizer checks at exit).
TEST_F(IrdaChainTest, AfterEveryFaultOfTheApplianceTheNextSessionArrivesWhole)
{
    const size_t nThreads = Threads();
    {
        CUploadReceiver warmUp(m_main.Hwnd());   // what stays open for the process
    }
    CoFreeUnusedLibraries();
    // A thread's handle lives until the thread itself is gone, a moment after it ended.
    ASSERT_TRUE(ThreadsBackTo(nThreads));
    const size_t nDescriptors = QuietDescriptors();

    const std::vector<std::vector<Bytes>> aaDocuments = Documents(3, 2);
    struct Case {
        const char* pszName;
        appliance::SessionOptions options;
        appliance::LinkFaults faults;
        HRESULT hrEnd;
        size_t nPages;   // the pages that reach the plug-in
    };
    std::vector<Case> aCases;
    {
        Case abort{"ABORT in the middle of page 3", {}, {}, VPI_E_INCOMPLETE, 2};
        abort.options.iAbortPage = 3;
        aCases.push_back(abort);
        Case drop{"the link dropped in the middle of page 4", {}, {}, VPI_E_FAILED, 3};
        drop.options.iDropPage = 4;
        aCases.push_back(drop);
        Case splits{"packets cut into odd blocks", {}, {}, S_OK, 6};
        splits.options.acbBlocks = {1, 2, 1000, 3, 4095};
        aCases.push_back(splits);
        // Blocks of 1000 bytes: the fifth is the first part of page 1's first PUT.
        Case silent{"the appliance stops in the middle of a packet", {}, {}, VPI_E_FAILED, 0};
        silent.options.acbBlocks = {1000};
        silent.faults.iSilentAfterFrame = 5;
        aCases.push_back(silent);
    }

    {
        CUploadReceiver receiver(m_main.Hwnd());
        size_t nLinks = 0;
        for (Case& c : aCases) {
            SCOPED_TRACE(c.pszName);
            for (const bool bFault : {true, false}) {
                ClearJournal();
                appliance::CTranscript transcript;
                appliance::IrdaOptions irda;
                appliance::SessionOptions options = bFault ? c.options : appliance::SessionOptions{};
                options.aaDocuments = aaDocuments;
                if (bFault)
                    irda.faults = c.faults;
                appliance::CIrdaLink link(irda, transcript);
                const size_t nEnds = receiver.m_ahrSessionEnds.size();
                std::future<appliance::SessionResult> session = std::async(
                    std::launch::async, [&] { return appliance::RunUploadSession(link, options, transcript); });
                EXPECT_TRUE(receiver.WaitFor(ObxEvent1::LinkDisconnected, ++nLinks));
                const appliance::SessionResult result = session.get();
                link.Close();   // a silent appliance held it
                EXPECT_EQ(result.bCompleted, !bFault || c.hrEnd == S_OK);
                ASSERT_EQ(receiver.m_ahrSessionEnds.size(), nEnds + 1);
                EXPECT_EQ(receiver.m_ahrSessionEnds.back(), bFault ? c.hrEnd : S_OK);
                EXPECT_EQ(PagesAdded(Journal()), Hexes(aaDocuments, bFault ? c.nPages : SIZE_MAX))
                    << (bFault ? "the pages before the fault" : "the session after it, whole");
            }
        }
    }
    EXPECT_TRUE(
        TransportLogged("UsdIr   ", "::UsdIr::IrReceiveData: Packet Not Completed Within 1000 ms - Closing Connection"));
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ThreadsBackTo(nThreads)) << "every thread of the chain ended";
    EXPECT_TRUE(DescriptorsBackTo(nDescriptors)) << "every descriptor was closed";
}

// libopenobex2, an OBEX client the system did not build, over the IrDA stand-in: it connects,
// puts a session header and disconnects, and the upload session takes it.
TEST_F(IrdaChainTest, AnIndependentObexClientConnectsPutsAnObjectAndDisconnects)
{
    CUploadReceiver receiver(m_main.Hwnd());
    const Bytes abyName = {0, 'S', 0, '1', 0, 0};   // UTF-16 big-endian, zero-ended
    const Bytes abyType = {'V', 'e', 'l', 'l', 'o', 'r', 'a', 0};
    std::vector<ObexClientAnswer> aAnswers;
    std::thread client([&] {
        const CIrdaPeer peer;
        aAnswers = ObexClientPutObject(peer.Fd(), {abyName, abyType, SessionHeader(1, 1)});
    });
    EXPECT_TRUE(receiver.WaitFor(ObxEvent1::LinkDisconnected));
    client.join();

    ASSERT_EQ(aAnswers.size(), 3u);
    EXPECT_EQ(aAnswers[0].iResponse, OBEX_RSP_SUCCESS) << "CONNECT";
    EXPECT_EQ(aAnswers[0].strWho, "PC Vellora SW");
    EXPECT_EQ(aAnswers[1].iResponse, OBEX_RSP_SUCCESS) << "PUT";
    EXPECT_EQ(aAnswers[1].ulLength, SESSION_ACCEPTED.size());
    EXPECT_EQ(aAnswers[1].abyBody, SESSION_ACCEPTED);
    EXPECT_EQ(aAnswers[2].iResponse, OBEX_RSP_SUCCESS) << "DISCONNECT";
    EXPECT_EQ(receiver.m_ahrSessionEnds, std::vector<HRESULT>{S_OK});
    // The header promised a document that never came: the session says so at its end.
    EXPECT_EQ(Calls(), (Lines{"Init", "BeginSession", "EndSession 8004EFFE", "Uninit"}));
}
