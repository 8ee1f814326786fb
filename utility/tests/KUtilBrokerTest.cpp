// The utility against the broker program OrvIOB1 in a process of its own, with the whole chain
// behind it: the OBEX server, the still-image emulation, the generic driver and the serial
// transport on pseudo-terminals that the port checker lists as serial ports, one of them the
// simulated appliance's line.
#include <orv/platform/Handle.h>
#include <orv/platform/Process.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Window.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>

#include "KUtilTestSupport.h"
#include "common/DynOrvIo1.h"
#include "iocheck/OrvIoPort.h"
#include "actions/SaveResource.h"
#include "utility/CapsTab.h"
#include "utility/CommTab.h"
#include "utility/KPCUtilDlgView.h"
#include "utility/KUtilDialogs.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilSettings.h"

#include <QComboBox>

#include <termios.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int SESSION_WAIT_MS = 120000;   // the appliance's whole session at 9600 baud and up
constexpr const char* SAVE_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave";
constexpr const char* NAME_TEMPLATES_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave\\NameTmpl";

// The port checker lists the machine's ports once, writing their device entries, as at the
// installation.
void ListPorts()
{
    PFNORVIOENUMPORTS pfnEnumPorts = nullptr;
    ASSERT_EQ(DynOrvIo1Load(nullptr, &pfnEnumPorts, nullptr, nullptr), S_OK);
    const CDynOrvIo1Loaded io1;
    OrvIoPort port{};
    port.dwSize = sizeof port;
    for (DWORD dwIndex = 0; pfnEnumPorts(dwIndex, &port) == S_OK; ++dwIndex)
        port.dwSize = sizeof port;
}

// The output rate of a pseudo-terminal's line, as the program on its other side set it.
speed_t LineRate(const COrvPty& pty)
{
    const termios line = pty.LineSettings();
    return cfgetospeed(&line);
}

// A choice in a list as the user makes it.
void Choose(QComboBox* pCombo, const QString& strItem)
{
    const int iEntry = pCombo->findText(strItem);
    ASSERT_GE(iEntry, 0) << strItem.toStdString();
    pCombo->setCurrentIndex(iEntry);
    emit pCombo->activated(iEntry);
}

} // namespace

class KUtilBroker : public CKUtilTest {
protected:
    void SetUp() override
    {
        CKUtilTest::SetUp();
        // The installation: the broker's defaults (its description names the broker program) and
        // the modules it creates.
        ASSERT_EQ(RunToEnd(BinFolder() + "OrvIOB1", {"/RegServer"}), 0);
        for (const char* pszServer : {"OrvObx1.so", "Orv0001.so", "Orv3001.so"})
            ASSERT_EQ(RunToEnd(BinFolder() + "OrvRegSvr", {BinFolder() + pszServer}), 0) << pszServer;
        const COrvPty& port3 = AddPort("ttyUSB3");
        m_pPort5 = &AddPort("ttyUSB5");
        ListPorts();
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortName", "ttyUSB3");
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortType", 2);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortSTIMoniker", "Image\\0000");
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortEnabled", 1);
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "ComPortMaxBaudRate", 9600);
        m_hBroker.Reset(OrvCreateProcess(BinFolder() + "OrvIOB1", {"/BusServer"}, nullptr, nullptr));
        ASSERT_TRUE(m_hBroker);
        ASSERT_TRUE(OrvUiWaitUntil([] { return FindWindow("OVVelloraIOB-Class", nullptr) != 0; }, ORV_TEST_WAIT_MS));
        // The port checker opens every port for a moment, and a port is one program's at a time:
        // the test lists ports and opens the utility only once the broker holds its port, which it
        // has when it has set the line up.
        ASSERT_TRUE(OrvUiWaitUntil([&] { return LineRate(port3) == B9600; }, ORV_TEST_WAIT_MS));
    }

    void TearDown() override
    {
        if (m_hBroker && WaitForSingleObject(m_hBroker.Get(), 0) != WAIT_OBJECT_0) {
            PostMessage(FindWindow("OVVelloraIOB-Class", nullptr), WM_CLOSE, 0, 0);
            if (!OrvUiWaitUntil([&] { return WaitForSingleObject(m_hBroker.Get(), 0) == WAIT_OBJECT_0; }, ORV_TEST_WAIT_MS))
                TerminateProcess(m_hBroker.Get(), 1);
        }
        CKUtilTest::TearDown();
    }

    // Waits until the page shows the state line; the line it shows instead when it does not.
    ::testing::AssertionResult AwaitStateLine(const CCommTab& comm, const std::string& strLine) const
    {
        if (OrvUiWaitUntil([&] { return comm.StateLine() == strLine; }, ORV_TEST_WAIT_MS))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the page shows \"" << comm.StateLine() << '"';
    }

    COrvPty* m_pPort5 = nullptr;

private:
    CUniqueHandle m_hBroker;
};

// The user chooses the other port at 115200 and applies (what OK does before the sheet closes; here
// the sheet stays open to watch); the page follows the broker's port through its activation to
// listening; then the user switches communication off and on again.
TEST_F(KUtilBroker, ThePageFollowsTheBrokersPortThroughApplyAndTheEnableBox)
{
    CKUtilDialogs dialogs;
    CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
    CKPCUtilDlgView view(dlg);
    view.show();
    CCommTab& comm = *dlg.FindPage<CCommTab>();
    ASSERT_TRUE(AwaitStateLine(comm, "ttyUSB3 ready\nWaiting for connection"));

    comm.OnSerialSelected(1);
    comm.OnAdvancedChosen(115200);
    ASSERT_TRUE(dlg.Sheet().Apply());
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortName"), "ttyUSB5");
    EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortSTIMoniker"), "Image\\0001");
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "ComPortMaxBaudRate"), 115200u);
    ASSERT_TRUE(AwaitStateLine(comm, "ttyUSB5 ready\nWaiting for connection"));
    EXPECT_EQ(comm.StateIcon(), IDI_STATE_READY);
    EXPECT_TRUE(comm.IsEnableChecked());
    // The state arrives from the broker's port thread, which may set the line up a moment later.
    EXPECT_TRUE(OrvUiWaitUntil([&] { return LineRate(*m_pPort5) == B9600; }, ORV_TEST_WAIT_MS))
        << "the serial transport listens there at the rate every link starts with, not " << LineRate(*m_pPort5);

    comm.OnEnableClicked(false);
    ASSERT_TRUE(dlg.Sheet().Apply());
    ASSERT_TRUE(AwaitStateLine(comm, "ttyUSB5 disabled"));
    EXPECT_EQ(comm.StateIcon(), IDI_STATE_DISABLED);
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortEnabled"), 0u);

    comm.OnEnableClicked(true);
    ASSERT_TRUE(dlg.Sheet().Apply());
    ASSERT_TRUE(AwaitStateLine(comm, "ttyUSB5 ready\nWaiting for connection"));
    EXPECT_TRUE(comm.IsEnabled(IDC_COMM_PORTS));
}

// The user switches from the store action to the save action and, in its panel, to PDF files named
// "OVCap###", then applies (together with the communication page's move to the appliance's line).
// The broker's next session, from the simulated appliance on that line, is saved so.
TEST_F(KUtilBroker, TheBrokersNextSessionSavesWithTheChosenActionTemplateAndType)
{
    const std::string strPlugIns = Root() + "plugins";
    std::filesystem::create_directories(strPlugIns);
    for (const char* pszFile : {"OrvKSave.vpi", "OrvKStor.vpi", "OrvK2MTF.vpi", "OrvK2PDF.vpi", "OrvK2TIF.vpi"})
        std::filesystem::create_symlink(BinFolder() + pszFile, strPlugIns + "/" + pszFile);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, KUTIL_KEY_INTER_PROC_MESSAGES, "SettingsModifiedMsg",
                   "OVVelloraKUtil-SettingsModifiedMsg");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, "PathToPlugins", strPlugIns);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_RECEIVED_DOCUMENTS, "SelActionPlugin", "OrvKStor.vpi");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "PathToHelp", " ");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "SelFilterPlugin", "OrvK2MTF.vpi");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "SelNameTmpl", "NameTmpl1");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, SAVE_KEY, "MRUSavePath1", Root() + "Saved");
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, SAVE_KEY, "AutoLaunchExplorer", 0);
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, SAVE_KEY, "CreateMultipage", 1);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, NAME_TEMPLATES_KEY, "NameTmpl1", "OV Capture ###");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, NAME_TEMPLATES_KEY, "NameTmpl2", "[Date] ###");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, NAME_TEMPLATES_KEY, "NameTmpl3", "OVCap###");

    // The appliance looks for the system on a line of its own, which the port checker lists.
    CUniqueHandle hAppliance(OrvCreateProcess(
        BinFolder() + "appliance", {"--pty", Root() + "dev/ttyUSB7", "--generate", "1x2", "--wait", "100", "--quiet"},
        nullptr, nullptr));
    ASSERT_TRUE(hAppliance);
    ASSERT_TRUE(OrvUiWaitUntil([&] { return std::filesystem::exists(Root() + "dev/ttyUSB7"); }, ORV_TEST_WAIT_MS));
    ListPorts();

    CKUtilDialogs dialogs;
    CKPCUtilDlg dlg(EKUtilMode::eNormal, dialogs);
    CKPCUtilDlgView view(dlg);
    view.show();
    CCommTab& comm = *dlg.FindPage<CCommTab>();
    ASSERT_TRUE(AwaitStateLine(comm, "ttyUSB3 ready\nWaiting for connection"));
    for (size_t i = 0; i < comm.SerialCount(); ++i) {
        if (comm.SerialName(i) == "ttyUSB7")
            comm.OnSerialSelected(static_cast<int>(i));
    }
    ASSERT_EQ(comm.PortName(), "ttyUSB7");

    dlg.Sheet().SelectPage(1);
    CCapsTab& caps = *dlg.FindPage<CCapsTab>();
    QWidget* pPage = view.PageView(1);
    ASSERT_EQ(caps.Selected(), 1) << "the store action, as saved";
    Choose(OrvUiControl<QComboBox>(pPage, IDC_CAPS_PLUGINS), "automatically save to file");
    QWidget* pSave = OrvUiWidget(caps.ShownPanel());
    ASSERT_NE(pSave, nullptr);
    auto* pTypes = OrvUiControl<QComboBox>(pSave, IDC_SAVE_FILE_TYPES);
    ASSERT_TRUE(OrvUiWaitUntil([&] { return pTypes->count() == 3; }));
    Choose(pTypes, "Adobe Acrobat (*.PDF)");
    Choose(OrvUiControl<QComboBox>(pSave, IDC_SAVE_NAMES), "OVCap###.PDF");
    ASSERT_TRUE(dlg.Sheet().Apply());

    struct Case { const char* pszKey; const char* pszValue; std::string strData; };
    const Case aCases[] = {
        {IOB_KEY_RECEIVED_DOCUMENTS, "SelActionPlugin", "OrvKSave.vpi"},
        {SAVE_KEY, "SelFilterPlugin", "OrvK2PDF.vpi"},
        {SAVE_KEY, "SelNameTmpl", "NameTmpl3"},
        {SAVE_KEY, "MRUSavePath1", Root() + "Saved"},
        {IOB_KEY_COMM, "SelPortName", "ttyUSB7"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszValue);
        EXPECT_EQ(OrvTestReadSz(HKEY_LOCAL_MACHINE, c.pszKey, c.pszValue), c.strData);
    }
    EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, SAVE_KEY, "CreateMultipage"), 1u);

    ASSERT_TRUE(OrvUiWaitUntil([&] { return WaitForSingleObject(hAppliance.Get(), 0) == WAIT_OBJECT_0; },
                               SESSION_WAIT_MS));
    DWORD dwExitCode = 1;
    ASSERT_TRUE(GetExitCodeProcess(hAppliance.Get(), &dwExitCode));
    EXPECT_EQ(dwExitCode, 0u) << "every answer was as the protocol requires";
    std::vector<std::string> astrSaved;
    for (const auto& entry : std::filesystem::directory_iterator(Root() + "Saved"))
        astrSaved.push_back(entry.path().filename().string());
    ASSERT_EQ(astrSaved, std::vector<std::string>{"OVCap001.PDF"});
    std::ifstream file(Root() + "Saved/OVCap001.PDF", std::ios::binary);
    std::string strHead(5, '\0');
    file.read(strHead.data(), 5);
    EXPECT_EQ(strHead, "%PDF-");
}
