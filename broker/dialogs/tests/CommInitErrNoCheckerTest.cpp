// The broker's dialogs where the port checker cannot be loaded: this program runs in a folder
// without OrvIo1.so (the registry helpers' library is there). The communication-error dialog still
// shows, with the cause of a port that cannot be found, the port status dialog with an empty tree,
// and neither calls what is not there.
#include "broker/dialogs/CommInitErr.h"
#include "broker/dialogs/IOCheckDlg.h"

#include "LoggedTest.h"
#include "common/BrokerSettings.h"
#include "common/HelpReg.h"

#include <string>
#include <vector>

using CommInitErrNoChecker = CLoggedTest;
using IOCheckDlgNoChecker = CLoggedTest;

TEST_F(CommInitErrNoChecker, ShowsTheGenericCause)
{
    struct Case { const char* pszName; bool bSettings; PortState eState; const char* pszSentence; };
    const Case aCases[] = {
        {"no settings", false, PortState::ErrorCantListen, "The OV Vellora software is unable to open the I/O port ()."},
        {"the port held", true, PortState::ErrorCantListen,
         "The OV Vellora software is unable to open the I/O port (ttyUSB3)."},
        {"the port not available: the cause once", true, PortState::ErrorNotAvailable,
         "The OV Vellora software is unable to open the I/O port (ttyUSB3)."},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        if (c.bSettings) {
            const std::string strPort = "ttyUSB3";
            ASSERT_EQ(HelpRegSet(HKEY_LOCAL_MACHINE, IOB_KEY_COMMUNICATION, "SelPortName",
                                 reinterpret_cast<const BYTE*>(strPort.c_str()), static_cast<DWORD>(strPort.size() + 1),
                                 REG_SZ, TRUE, "", TRUE),
                      S_OK);
        }
        CCommInitErr dlg(0, c.eState);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.Sentence(), c.pszSentence);
        EXPECT_EQ(dlg.CauseTexts(),
                  std::vector<std::string>{"- The port is missing or does not work (is a USB adapter unplugged?)"});
        EXPECT_EQ(dlg.Icon(), IDI_PORT_ERROR);
    }
    EXPECT_TRUE(LogHas("CCommInitErr::OnInitDialog - DynOrvIo1Load Failed = 8007007Eh"));
}

TEST_F(IOCheckDlgNoChecker, ListsNoPort)
{
    CIOCheckDlg dlg;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.Ports(), std::vector<IOCheckItem>{});
    EXPECT_TRUE(LogHas("CIOCheckDlg::OnInitDialog - DynOrvIo1Load Failed = 8007007Eh"));
}
