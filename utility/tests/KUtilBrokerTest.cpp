// The utility against the broker program OrvIOB1 in a process of its own, with the whole chain
// behind it: the OBEX server, the still-image emulation, the generic driver and the serial
// transport on two pseudo-terminals that the port checker lists as serial ports.
#include <orv/platform/Handle.h>
#include <orv/platform/Process.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Window.h>

#include "KUtilTestSupport.h"
#include "common/DynOrvIo1.h"
#include "iocheck/OrvIoPort.h"
#include "utility/CommTab.h"
#include "utility/KPCUtilDlgView.h"
#include "utility/KUtilDialogs.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilSettings.h"

#include <string>
#include <vector>

namespace {

constexpr int BROKER_WAIT_MS = 20000;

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
        AddPort("ttyUSB3");
        m_pPort5 = &AddPort("ttyUSB5");
        ListPorts();
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortName", "ttyUSB3");
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortType", 2);
        OrvTestWriteSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortSTIMoniker", "Image\\0000");
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortEnabled", 1);
        OrvTestWriteDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "ComPortMaxBaudRate", 9600);
        m_hBroker.Reset(OrvCreateProcess(BinFolder() + "OrvIOB1", {"/BusServer"}, nullptr, nullptr));
        ASSERT_TRUE(m_hBroker);
        ASSERT_TRUE(OrvUiWaitUntil([] { return FindWindow("OVVelloraIOB-Class", nullptr) != 0; }, BROKER_WAIT_MS));
    }

    void TearDown() override
    {
        if (m_hBroker && WaitForSingleObject(m_hBroker.Get(), 0) != WAIT_OBJECT_0) {
            PostMessage(FindWindow("OVVelloraIOB-Class", nullptr), WM_CLOSE, 0, 0);
            if (!OrvUiWaitUntil([&] { return WaitForSingleObject(m_hBroker.Get(), 0) == WAIT_OBJECT_0; }, BROKER_WAIT_MS))
                TerminateProcess(m_hBroker.Get(), 1);
        }
        CKUtilTest::TearDown();
    }

    // Waits until the page shows the state line.
    static bool AwaitStateLine(const CCommTab& comm, const std::string& strLine)
    {
        return OrvUiWaitUntil([&] { return comm.StateLine() == strLine; }, BROKER_WAIT_MS);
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
    const termios line = m_pPort5->LineSettings();
    EXPECT_EQ(cfgetospeed(&line), B9600) << "the serial transport listens there at the rate every link starts with";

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
