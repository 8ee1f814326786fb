// The infrared server under the real OBEX server, as the broker runs them: the test program is the
// registered broker, so the OBEX server's device, one of the generic driver's on port "IR", reaches
// Orv2001 through the still-image emulation and the generic driver in its broker mode; the broker's
// part is played by its own upload session with the recording plug-in. The simulated appliance
// (program and library) and libopenobex2 reach the server over the IrDA stand-in.
#include "ObexClientSupport.h"
#include "UploadTestSupport.h"
#include "UsdTestSupport.h"

#include <orv/platform/Window.h>

#include "StiTestDevice.h"
#include "broker/OrvObx1.h"
#include "broker/ProgressDlg.h"
#include "common/HelpCo.h"
#include "obex/ObxEvent1.h"

#include "IrdaLink.h"
#include "PageGenerator.h"
#include "Transcript.h"
#include "UploadSession.h"

#include <gtest/gtest.h>
#include <openobex/obex.h>

#include <algorithm>
#include <future>
#include <memory>
#include <thread>

namespace {

constexpr DWORD SESSION_MS = 60000;

// The broker's part, as small as the test needs: the OBEX server's events come as its registered
// message; a CONNECT opens an upload session with the recording plug-in, every object is answered
// with the session's response, and the session ends with DISCONNECT (0), a cancel (incomplete) or
// the lost link (failed), as the broker ends it.
class CUploadReceiver {
public:
    explicit CUploadReceiver(HWND hMain)
        : m_hMain(hMain), m_uMessage(RegisterWindowMessage("OVVelloraIOB-OBEXEventMsg"))
    {
        m_window.Recorder().fnHandler = [this](HWND, UINT uMsg, WPARAM, LPARAM) -> LRESULT {
            if (uMsg == m_uMessage)
                OnEvent();
            return 0;
        };
        EXPECT_EQ(m_obx.CreateInstance(), S_OK);
        EXPECT_EQ(m_obx.Initialize(1, u"Image\\0000", nullptr, m_uMessage, 0), S_OK);
        EXPECT_EQ(m_obx.Enable(), S_OK);
        EXPECT_TRUE(WaitFor(ObxEvent1::OBEXEnabled));
    }
    ~CUploadReceiver()
    {
        EXPECT_EQ(m_obx.Disable(), S_OK);
        EndSession(VPI_E_INCOMPLETE);
    }
    CUploadReceiver(const CUploadReceiver&) = delete;
    CUploadReceiver& operator=(const CUploadReceiver&) = delete;

    // Handles the events until eEvent has come nTimes in all.
    bool WaitFor(ObxEvent1 eEvent, size_t nTimes = 1)
    {
        return orvtest::PumpUntil(
            [&] { return static_cast<size_t>(std::count(m_aeEvents.begin(), m_aeEvents.end(), eEvent)) >= nTimes; },
            SESSION_MS);
    }

    std::vector<ObxEvent1> m_aeEvents;
    std::vector<HRESULT> m_ahrSessionEnds;   // the status each upload session ended with

private:
    void OnEvent()
    {
        DWORD dwEvent = 0;
        EXPECT_EQ(m_obx.GetEvent(&dwEvent), S_OK);
        const auto eEvent = static_cast<ObxEvent1>(dwEvent);
        m_aeEvents.push_back(eEvent);
        if (eEvent == ObxEvent1::OBEXConnect) {
            WCHAR awszName[64] = {};
            WCHAR awszWho[64] = {};
            DWORD cbName = sizeof awszName;
            DWORD cbWho = sizeof awszWho;
            EXPECT_EQ(m_obx.GetConnectHeaders(awszName, &cbName, awszWho, &cbWho), S_OK);
            m_pSession = std::make_unique<CObxUpldSess>(m_hMain);
            EXPECT_EQ(m_pSession->InitSession(), S_OK);
            SetupObject();
            EXPECT_EQ(UploadAnswerConnect(m_obx, awszName), S_OK);
        } else if (eEvent == ObxEvent1::OBEXRead) {
            std::vector<BYTE> abyResponse;
            std::string strType;
            for (const WCHAR* pwsz = m_awszType; *pwsz != 0; ++pwsz)
                strType += static_cast<char>(*pwsz);
            ASSERT_TRUE(m_pSession);
            EXPECT_EQ(m_pSession->ProcessOBEXRead(strType.c_str(), m_pbyReceived, m_cbReceived, &abyResponse), S_OK);
            EXPECT_EQ(m_obx.DeleteClientBuffer(m_pbyReceived), S_OK);
            SetupObject();
            EXPECT_EQ(UploadAnswerObject(m_obx, abyResponse), S_OK);
        } else if (eEvent == ObxEvent1::OBEXDisconnect) {
            EndSession(S_OK);
        } else if (eEvent == ObxEvent1::OBEXCanceled) {
            EndSession(VPI_E_INCOMPLETE);
        } else if (eEvent == ObxEvent1::LinkDisconnected || eEvent == ObxEvent1::OBEXFailed) {
            EndSession(VPI_E_FAILED);
        }
    }

    void SetupObject()
    {
        m_dwNameSize = 64;
        m_dwTypeSize = 64;
        EXPECT_EQ(m_obx.SetupObjectBuffer(&m_pbyReceived, &m_cbReceived, m_awszName, &m_dwNameSize, m_awszType,
                                          &m_dwTypeSize, &m_dwLength),
                  S_OK);
    }

    void EndSession(HRESULT hrStatus)
    {
        if (!m_pSession)
            return;
        m_pSession->EndSession(hrStatus);
        m_pSession.reset();
        m_ahrSessionEnds.push_back(hrStatus);
    }

    const HWND m_hMain;
    const UINT m_uMessage;
    orvtest::CTestWindow m_window{"IrdaChainBroker", "broker"};
    COrvObx1 m_obx;
    std::unique_ptr<CObxUpldSess> m_pSession;

    // The client's variables of the current object.
    BYTE* m_pbyReceived = nullptr;
    DWORD m_cbReceived = 0;
    WCHAR m_awszName[64] = {};
    DWORD m_dwNameSize = 64;
    WCHAR m_awszType[64] = {};
    DWORD m_dwTypeSize = 64;
    DWORD m_dwLength = 0;
};

// The documents of a session: nDocuments of nPages pages, each page different.
std::vector<std::vector<Bytes>> Documents(size_t nDocuments, size_t nPages)
{
    const std::vector<Bytes> aPages = AppliancePages(nDocuments * nPages);
    std::vector<std::vector<Bytes>> aaDocuments(nDocuments);
    for (size_t i = 0; i < aPages.size(); ++i)
        aaDocuments[i / nPages].push_back(aPages[i]);
    return aaDocuments;
}

// The pages as the recording plug-in wrote them down, in order.
Lines PagesAdded(const Lines& aJournal)
{
    Lines aPages;
    for (const std::string& strLine : aJournal) {
        if (strLine.rfind("AddPage ", 0) == 0)
            aPages.push_back(strLine.substr(strLine.find("data=") + 5));
    }
    return aPages;
}

Lines Hexes(const std::vector<std::vector<Bytes>>& aaDocuments, size_t nPages = SIZE_MAX)
{
    Lines aPages;
    for (const std::vector<Bytes>& aDocument : aaDocuments) {
        for (const Bytes& abyPage : aDocument) {
            if (aPages.size() < nPages)
                aPages.push_back(Hex(abyPage));
        }
    }
    return aPages;
}

class IrdaChainTest : public CUploadTest {
protected:
    void SetUp() override
    {
        CUploadTest::SetUp();
        RegisterServer("OrvObx1.so");
        RegisterServer("Orv0001.so");
        RegisterOrv2001();
        StiTestWriteBusServer(StiTestProgramName(), STI_TEST_HARMLESS_COMMAND_LINE);
        StiTestWriteDevice("0000", "IR", STI_GENERIC_DRIVER_CLASS);
        ASSERT_EQ(HelpCoInitialize(), S_OK);
    }
    void TearDown() override
    {
        CoFreeUnusedLibraries();
        for (const char* pszModule : {"OrvObx1.so", "OrvSti1.so", "Orv0001.so", "Orv2001.so"})
            EXPECT_FALSE(IsModuleMapped(pszModule)) << pszModule;
        EXPECT_EQ(HelpCoUninitialize(FALSE, FALSE), S_OK);
        CUploadTest::TearDown();
    }
};

} // namespace

// The appliance program, a process of its own, sends three documents of two pages; the plug-in
// gets every page byte for byte, in order, and every document and the session end well.
TEST_F(IrdaChainTest, ASessionFromTheApplianceProgramArrivesWhole)
{
    const std::vector<std::vector<Bytes>> aaDocuments = Documents(3, 2);
    std::vector<std::string> astrArgs = {DeliverablesFolder() + "appliance", "--irda", "OBEX:KESTA", "--quiet"};
    int iPage = 0;
    for (const std::vector<Bytes>& aDocument : aaDocuments) {
        std::string strFiles;
        for (const Bytes& abyPage : aDocument) {
            const std::string strFile = Root() + "page" + std::to_string(++iPage) + ".tif";
            OrvWriteFile(strFile, std::string(abyPage.begin(), abyPage.end()));
            strFiles += (strFiles.empty() ? "" : ",") + strFile;
        }
        astrArgs.insert(astrArgs.end(), {"--document", strFiles});
    }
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
    // The transport's log name carries the generic driver's instance number.
    EXPECT_EQ(LogCount(")::UsdIr::IrReceiveData: Packet Not Completed Within 1000 ms - Closing Connection"), 1u);
    CoFreeUnusedLibraries();
    // The progress dialog of the last session closes as its window's messages come in.
    EXPECT_TRUE(orvtest::PumpUntil([] { return FindWindow(PROGRESS_DLG_CLASS, nullptr) == 0; }, PUMP_MS));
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
