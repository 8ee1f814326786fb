// The broker's main window reached from other processes: every message of its table as the
// configuration utility, the still-image driver, the shell or a stranger sends it, with the
// broker's answer and where the port and the settings are after it; and the close in order while
// the appliance is in the middle of a document.
#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>

#include "BrokerProgramSupport.h"
#include "IrdaLink.h"
#include "ObexClient.h"
#include "ObexPackets.h"
#include "Transcript.h"
#include "UploadObjects.h"
#include "broker/BrokerResource.h"
#include "broker/mainframe/TrayIcon.h"
#include "common/BrokerSettings.h"
#include "common/KUtilMessages.h"
#include "plugin/tests/VpiTestPlugIn.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using appliance::Bytes;

namespace {

// Used as the wParam of a registration and of an unregistration, to see both refused.
constexpr HWND NO_WINDOW = 0x7FFFFFF0;   // a number no window of the layer was given

DWORD ReadTrayIcon(const char* pszValue)
{
    // Read after the rows that show or hide the tray icon, to check what the broker stored.
    return OrvTestReadDword(HKEY_LOCAL_MACHINE, IOB_KEY_TRAY_ICON, pszValue);
}

class CMainFrameProgram : public CBrokerProgramTest {
protected:
    // The broker running and Enabled, the utility registered.
    void StartEnabled()
    {
        // The registration's answer may report a state before Enabled; WaitForNotice keeps pumping
        // until an Enabled notice is among those received.
        StartBroker();
        RegisterUtility();
        ASSERT_TRUE(WaitForNotice(PortNotice(PortState::Enabled)));
    }

    // The arguments the probe (the utility) was started with by the next run.
    std::vector<std::string> UtilityArguments()
    {
        const std::vector<std::string> astrRecord = NextProbeRecord();
        // Only the entries after the record's first two are returned. A record shorter than two
        // entries gives "(not started)", which differs from any expected list, so the comparison
        // fails with a readable value.
        if (astrRecord.size() < 2)
            return {"(not started)"};
        return std::vector<std::string>(astrRecord.begin() + 2, astrRecord.end());
    }

    std::vector<std::string> Journal() const
    {
        std::vector<std::string> astrLines;
        // The plug-in's journal lines, read whole from the file under the test root.
        std::istringstream ss(OrvReadFile(Root() + VPI_TEST_JOURNAL));
        for (std::string strLine; std::getline(ss, strLine);)
            astrLines.push_back(strLine);
        return astrLines;
    }
};

// The appliance's side of a session, one OBEX packet at a time, over the IrDA stand-in.
class CApplianceSteps {
public:
    // m_transcript is declared before m_link and m_client, so it is constructed before both of
    // them take it.
    CApplianceSteps() : m_link(appliance::IrdaOptions{IRDA_SERVICE, 10000, {}}, m_transcript), m_client(m_link, m_transcript, {})
    {
        // The link opens on construction; the test then waits for the broker's Connected notice
        // before sending the OBEX CONNECT.
        m_link.Open();
    }

    // The answer's response code; 0 when none came.
    BYTE Ask(const Bytes& abyPacket)
    {
        m_client.Send(abyPacket, "request");
        // Waits up to ORV_TEST_WAIT_MS for one answer. Its first byte is the response code; a
        // missing or empty answer gives 0.
        const std::optional<Bytes> abyAnswer = m_client.ReadAnswer(appliance::DeadlineIn(ORV_TEST_WAIT_MS));
        return abyAnswer && !abyAnswer->empty() ? (*abyAnswer)[0] : 0;
    }

    // A whole object; the final PUT's response code.
    BYTE Put(const char* pszType, const Bytes& abyObject)
    {
        // The object is split into packets of at most CB_PACKET bytes and asked one by one. Only
        // the last answer is returned; the codes of the earlier packets are not checked.
        const std::vector<Bytes> aPackets = appliance::ObexPutPackets(appliance::ObexType(pszType), abyObject, CB_PACKET);
        BYTE byCode = 0;
        for (const Bytes& abyPacket : aPackets)
            byCode = Ask(abyPacket);
        return byCode;
    }

    void Close() { m_link.Close(); }

    // Also used by the test itself to split a page, so that packet sizes match those of Put.
    static constexpr DWORD CB_PACKET = 1024;

private:
    appliance::CTranscript m_transcript;
    appliance::CIrdaLink m_link;
    appliance::CObexClient m_client;
};

} // namespace

TEST_F(CMainFrameProgram, AnswersEveryMessageOfItsTableFromAnotherProcess)
{
    StartEnabled();
    // The same strings give the same numbers the broker registered. The stray name is one the
    // broker does not handle.
    const UINT uObexEventMsg = RegisterWindowMessage("OVVelloraIOB-OBEXEventMsg");
    const UINT uUsdStartupMsg = RegisterWindowMessage("OVVelloraIOB-USDStartupMsg");
    const UINT uUsdCommandMsg = RegisterWindowMessage("OVVelloraIOB-USDCommandMsg");
    const UINT uUsdShutdownMsg = RegisterWindowMessage("OVVelloraIOB-USDShutdownMsg");
    const UINT uStrayMsg = RegisterWindowMessage("BrokerTest-SomebodyElsesBroadcast");
    const UINT uRegister = RegisterMsg();
    const UINT uConfig = ConfigUpdateMsg();
    const HWND hUtility = Utility();

    // POST goes to the broker's window and SEND waits for its return value. BROADCAST goes to
    // every top-level window, as the driver and other programs send.
    enum EHow { POST, SEND, BROADCAST };
    // The defaulted fields let a row stop after what it needs. An empty aNotices asserts that no
    // notice at all followed.
    struct Row {
        const char* pszName;
        EHow eHow;
        UINT uMsg;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT lAnswer = 0;                       // what a sent message answers
        std::vector<Notice> aNotices = {};         // the notices that follow, none else
        std::optional<PortState> eSettlesIn = {};  // instead: the port leaves its state and settles here
        std::string strLogged = {};                // a line the broker writes
        std::function<void()> fnCheck = {};        // settings and programs afterwards
    };
    // Each factory makes a check that runs after its row has settled.
    const auto fnIconInTray = [](DWORD dwExpected) {
        return [dwExpected] { EXPECT_EQ(ReadTrayIcon("IconInTray"), dwExpected); };
    };
    const auto fnSelPortEnabled = [](DWORD dwExpected) {
        return [dwExpected] { EXPECT_EQ(ReadCommunication("SelPortEnabled"), dwExpected); };
    };
    const auto fnUtilityStarted = [this](std::vector<std::string> astrArgs) {
        return [this, astrArgs] { EXPECT_EQ(UtilityArguments(), astrArgs); };
    };
    // The rows run in this order and build on each other. "TRAY_STATUS 3" expects the icon shown
    // because the row before showed it. The right click follows the row that disabled
    // communication, and the enable row comes after it.
    const std::vector<Row> aRows = {
        {"a registration of a number that is no window is refused", POST, uRegister, NO_WINDOW, KUTIL_REGISTER, 0, {},
         {}, "CMainFrame::OnKUtilRegisterRequest - Invalid Window Hhandle - Failed"},
        {"a registration without a window is refused", POST, uRegister, 0, KUTIL_REGISTER, 0, {}, {},
         "CMainFrame::OnKUtilRegisterRequest - Invalid wParam = 0- Failed"},
        {"a registration with an unknown lParam is refused", POST, uRegister, hUtility, 3, 0, {}, {},
         "CMainFrame::OnKUtilRegisterRequest - Invalid lParam = 3 - Failed"},
        {"an unregistration of another window is refused", POST, uRegister, NO_WINDOW, KUTIL_UNREGISTER, 0, {}, {},
         "CMainFrame::OnKUtilRegisterRequest - Not The Registered Window - Failed"},
        {"a registration while Enabled: the port state, then the icon", POST, uRegister, hUtility, KUTIL_REGISTER, 0,
         {PortNotice(PortState::Enabled), {TRAY_STATUS, TRAY_SHOW}}},
        {"TRAY_STATUS hide", SEND, uConfig, TRAY_STATUS, TRAY_HIDE, 1, {{TRAY_STATUS, TRAY_HIDE}}, {}, "",
         fnIconInTray(0)},
        {"TRAY_STATUS show", SEND, uConfig, TRAY_STATUS, TRAY_SHOW, 1, {{TRAY_STATUS, TRAY_SHOW}}, {}, "",
         fnIconInTray(1)},
        {"TRAY_STATUS 3 changes nothing", SEND, uConfig, TRAY_STATUS, 3, 0, {}, {},
         "CMainFrame::OnKUtilConfigUpdateRequest - Invalid TRAY_STATUS = 3 - Failed", fnIconInTray(1)},
        {"PORT_STATUS 3 is refused", SEND, uConfig, PORT_STATUS, 3, 0, {}, {},
         "CMainFrame::OnKUtilConfigUpdateRequest - Invalid PORT_STATUS = 3 - Failed"},
        {"PORT_CONFIG 0 is refused", SEND, uConfig, PORT_CONFIG, 0, 0, {}, {},
         "CMainFrame::OnKUtilConfigUpdateRequest - Invalid PORT_CONFIG = 0 - Failed"},
        {"a request of another code is refused", SEND, uConfig, 4, 1, 0, {}, {},
         "CMainFrame::OnKUtilConfigUpdateRequest - Invalid wParam = 4"},
        {"PORT_STATUS disable", SEND, uConfig, PORT_STATUS, PORT_DISABLE, 1, {}, PortState::Disabled, "",
         fnSelPortEnabled(0)},
        {"PORT_STATUS enable", SEND, uConfig, PORT_STATUS, PORT_ENABLE, 1, {}, PortState::Enabled, "",
         fnSelPortEnabled(1)},
        {"PORT_CONFIG new port: the port is disabled and enabled anew, the user's choice kept", SEND, uConfig,
         PORT_CONFIG, PORT_NEW_PORT, 1, {}, PortState::Enabled, "", fnSelPortEnabled(1)},
        {"PORT_CONFIG new rate", SEND, uConfig, PORT_CONFIG, PORT_NEW_RATE, 1, {}},
        {"waking from sleep sets the infrared port up anew", POST, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0, 0, {},
         PortState::Enabled, "CMainFrame::DefWindowProc - IR Enabled, Resetting Port"},
        {"going to sleep changes nothing", POST, WM_POWERBROADCAST, PBT_APMSUSPEND, 0, 0, {}},
        {"a cancel while nothing is received is refused", POST, WM_IOB_CANCEL_SESSION, 0, 0, 0, {}, {},
         "CIOManager::CancelXferInProgress - Invalid m_eCurrentPortState = 10 - Failed"},
        {"an enable timeout after the port is Enabled does nothing", POST, WM_TIMER, 255, 0, 0, {}},
        {"a second start-up message is ignored", POST, WM_IOB_INIT_STACK, 0, 0, 0, {}, {},
         "CMainFrame::OnInitStack - Already Initialized - Ignored"},
        {"the driver's start-up for the port's device", BROADCAST, uUsdStartupMsg, 3, 0, 0, {}, {}, "",
         [] { EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, BROKER_IMAGE_ENTRY, "OnlineState"), 1u); }},
        {"the driver's start-up for an index out of range", BROADCAST, uUsdStartupMsg, 300, 0, 0, {}, {},
         "CIOManager::ProcessUSDRequest - Invalid wParam = 300 - Ignored"},
        {"the driver's shutdown for an entry the broker does not know", BROADCAST, uUsdShutdownMsg, 7, 0, 0, {}, {},
         "CIOManager::ProcessUSDRequest - Unknown Image Entry = 7 - Ignored"},
        {"the driver's command opens the utility", BROADCAST, uUsdCommandMsg, 3, 0, 0, {}, {}, "",
         fnUtilityStarted({})},
        {"WM_USER+151 with 3 opens the utility with /Reset", POST, WM_IOB_OPEN_KUTIL, 3, 0, 0, {}, {}, "",
         fnUtilityStarted({"/Reset"})},
        {"a left click on the tray icon opens the utility", POST, WM_IOB_TRAY_CALLBACK, TRAY_ICON_ID, WM_LBUTTONUP, 0,
         {}, {}, "", fnUtilityStarted({})},
        {"command 32775 hides the tray icon", POST, WM_COMMAND, ID_ICON_TOGGLE_VISIBLE, 0, 0,
         {{TRAY_STATUS, TRAY_HIDE}}, {}, "", fnIconInTray(0)},
        {"command 32775 shows it again", POST, WM_COMMAND, ID_ICON_TOGGLE_VISIBLE, 0, 0, {{TRAY_STATUS, TRAY_SHOW}},
         {}, "", fnIconInTray(1)},
        {"command 40002 disables communication", POST, WM_COMMAND, ID_COMM_TOGGLE_ACTIVE, 0, 0, {},
         PortState::Disabled, "", fnSelPortEnabled(0)},
        {"a right click (the context menu offers Enable)", POST, WM_IOB_TRAY_CALLBACK, TRAY_ICON_ID, WM_RBUTTONUP, 0,
         {}},
        {"command 40002 then enables it", POST, WM_COMMAND, ID_COMM_TOGGLE_ACTIVE, 0, 0, {}, PortState::Enabled, "",
         fnSelPortEnabled(1)},
        {"an OBEX event announcement with no event waiting", BROADCAST, uObexEventMsg, 0, 0, 0, {}},
        {"a broadcast of another program", BROADCAST, uStrayMsg, 1, 2, 0, {}},
    };
    for (const Row& row : aRows) {
        // Names the row in any failure inside this pass of the loop.
        SCOPED_TRACE(row.pszName);
        // Cleared so that Settle answers only what this row caused.
        ClearNotices();
        if (row.eHow == SEND) {
            DWORD_PTR dwAnswer = 0;
            // A fatal assertion if the broker does not return within ORV_TEST_WAIT_MS. The
            // returned LRESULT must equal the row's lAnswer, 0 when a request is refused.
            ASSERT_TRUE(SendMessageTimeout(Broker(), row.uMsg, row.wParam, row.lParam, SMTO_NORMAL, ORV_TEST_WAIT_MS,
                                           &dwAnswer));
            EXPECT_EQ(static_cast<LRESULT>(dwAnswer), row.lAnswer);
        } else {
            ASSERT_TRUE(PostMessage(row.eHow == POST ? Broker() : HWND_BROADCAST, row.uMsg, row.wParam, row.lParam));
        }
        // A row that changes the port waits for its final state, then settles. The first notice
        // must differ from that final state, which shows the port went through other states first.
        if (row.eSettlesIn) {
            ASSERT_TRUE(WaitForNotice(PortNotice(*row.eSettlesIn)));
            const std::vector<Notice> aNotices = Settle();
            EXPECT_NE(aNotices.front(), PortNotice(*row.eSettlesIn)) << "the port went through other states first";
        } else {
            // Otherwise the notices must match exactly, in order.
            EXPECT_EQ(Settle(), row.aNotices);
        }
        if (!row.strLogged.empty()) {
            // The log is a file written by another process, so the line is polled for rather than
            // read once.
            EXPECT_TRUE(WaitUntilLogged(row.strLogged));
        }
        if (row.fnCheck)
            row.fnCheck();
    }
    // Checked once after every row has run.
    EXPECT_FALSE(BrokerLogged("CMainFrame::IOBFail - hresult = 80041005h")) << "nothing ended the broker";

    // Unregistered, the utility hears no more: neither the port's changes nor the close.
    ClearNotices();
    // After the unregistration no notice reaches the utility, so the disable is seen through
    // SelPortEnabled in the registry.
    ASSERT_TRUE(PostMessage(Broker(), uRegister, hUtility, KUTIL_UNREGISTER));
    ASSERT_TRUE(PostMessage(Broker(), uConfig, PORT_STATUS, PORT_DISABLE));
    ASSERT_TRUE(PumpUntil([] { return ReadCommunication("SelPortEnabled") == 0; }));
    ASSERT_TRUE(PostMessage(Broker(), WM_CLOSE, 0, 0));
    EXPECT_EQ(WaitForBrokerExit(), 0);
    // Pumps 100 ms more after the exit, so that any notice posted late would be recorded before
    // the list is checked for being empty.
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(Notices(), std::vector<Notice>{});
}

// The close while a document arrives: the transfer is cancelled first, the plug-in's document and
// session end with a failure, the port is shut down and released, then the utility hears that the
// broker closes, and the program ends normally.
TEST_F(CMainFrameProgram, ClosesInOrderWhileADocumentArrives)
{
    StartEnabled();
    // Sent at CB_PACKET bytes per PUT, the page takes three packets.
    const Bytes abyPage(3000, 0x5A);   // three PUTs of up to 1024 bytes
    CApplianceSteps appliance;
    ASSERT_TRUE(WaitForNotice(PortNotice(PortState::Connected)));
    ASSERT_EQ(appliance.Ask(appliance::ObexConnect(1024, appliance::ObexText("Kesta"))), appliance::OBEX_SUCCESS);
    appliance::SessionHeader session;
    // The session declares two pages of 3000 bytes, 6000 in all, so the one page sent never
    // completes the document or the session.
    session.dwDataSizeThisSess = 2 * static_cast<DWORD>(abyPage.size());
    session.wNumDocumentsThisSess = 1;
    session.wNumPagesThisSess = 2;
    ASSERT_EQ(appliance.Put(appliance::UPLOAD_HEADER_TYPE, appliance::UploadSessionHeader(session)),
              appliance::OBEX_SUCCESS);
    ASSERT_EQ(appliance.Put(appliance::UPLOAD_HEADER_TYPE,
                            appliance::UploadDocumentHeader({1, session.dwDataSizeThisSess, 2})),
              appliance::OBEX_SUCCESS);
    appliance::PageHeader page;
    page.wPageNumber = 1;
    page.dwValue1 = static_cast<DWORD>(abyPage.size());
    ASSERT_EQ(appliance.Put(appliance::UPLOAD_HEADER_TYPE, appliance::UploadPageHeader(page)), appliance::OBEX_SUCCESS);
    const std::vector<Bytes> aPagePuts =
        appliance::ObexPutPackets(appliance::ObexType(appliance::UPLOAD_PAGE_TYPE), abyPage, CApplianceSteps::CB_PACKET);
    // Only the first of the page's PUTs is sent: OBEX_CONTINUE shows the page is in the middle of
    // its transfer when the close comes.
    ASSERT_EQ(appliance.Ask(aPagePuts[0]), appliance::OBEX_CONTINUE);

    // Cleared so that the notices checked below are those of the close alone.
    ClearNotices();
    ASSERT_TRUE(PostMessage(Broker(), WM_CLOSE, 0, 0));
    // The close first cancels the transfer. The appliance's next PUT then gets the cancel as its
    // answer, and the port returns to Connected before the link is closed.
    ASSERT_TRUE(WaitForNotice(PortNotice(PortState::CancelPending)));
    EXPECT_NE(appliance.Ask(aPagePuts[1]), appliance::OBEX_CONTINUE) << "the next PUT is answered with the cancel";
    ASSERT_TRUE(WaitForNotice(PortNotice(PortState::Connected))) << "the broker heard that the cancel was answered";
    appliance.Close();

    // Waited for before the exit, then required to be the very last notice the utility received.
    ASSERT_TRUE(WaitForNotice({IOB_CLOSING, 0}));
    EXPECT_EQ(WaitForBrokerExit(), 0);
    const std::vector<Notice> aNotices = Notices();
    EXPECT_EQ(aNotices.back(), (Notice{IOB_CLOSING, 0}));
    EXPECT_TRUE(LoggedInOrder({"CIOManager::UpdateStateCancelPending", "CIOManager::UpdateStateInitialized",
                               "CIOManager::UpdateStateActivated", "CIOManager::UpdateStateUninitialized"}))
        << "the port was disabled, released and shut down after the cancel";
    const std::vector<std::string> astrJournal = Journal();
    // Guards the four-line slice below against a shorter journal.
    ASSERT_GE(astrJournal.size(), 4u);
    const std::vector<std::string> astrEnd(astrJournal.end() - 4, astrJournal.end());
    EXPECT_EQ(astrEnd, (std::vector<std::string>{"EndDocument status=8004EFFE", "EndSession status=8004EFFE",
                                                 "Uninit", "ExitInstance"}))
        << "the plug-in's document ended as incomplete";
    // Compare the OnlineState of 1 after the driver's start-up in the other test.
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, BROKER_IMAGE_ENTRY, "OnlineState"), 2u)
        << "the device was announced going offline: the port was released";
}
