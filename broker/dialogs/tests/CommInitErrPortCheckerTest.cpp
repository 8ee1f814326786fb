// The communication-error dialog with the port checker: this program runs in a folder with links
// to OrvIo1.so and the still-image emulation the checker's own tests use, and to the registry
// helpers' library. Pseudo-terminals are the machine's serial ports.
#include "broker/dialogs/CommInitErr.h"
#include "broker/views/CommInitErrView.h"

#include <orv/testing/OrvPty.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/testing/UiTest.h>

#include "LoggedTest.h"
#include "PortCheckerMachine.h"
#include "broker/BrokerResource.h"
#include "broker/tests/BrokerDialogTestSupport.h"

#include <QLabel>
#include <QListWidget>

#include <memory>
#include <string>
#include <vector>

// Runs the real checker and the real view: the UI test base provides the root and the screen, and
// logging is set up on top so each case can search the log.
class CommInitErrPortChecker : public COrvUiTest {
protected:
    void SetUp() override
    {
        COrvUiTest::SetUp();
        LoggedTestSetUpLog();
    }

    // Searches the log the dialog writes under this test's root.
    bool LogHas(const std::string& strText) const { return LoggedTestHas(Root(), strText); }
};

TEST_F(CommInitErrPortChecker, ListsTheCausesTheCheckerFinds)
{
    constexpr const char* IN_USE = "- Port in use by another program, or your user may not open it (dialout group)";
    constexpr const char* MODEM = "- A modem program may be using the port";
    constexpr const char* INCOMPLETE = "- OV Vellora software installation is incomplete";
    constexpr const char* GENERIC = "- The port is missing or does not work (is a USB adapter unplugged?)";
    constexpr const char* IR_OFF = "- Infrared is switched off";
    constexpr const char* NO_DRIVERS = "- Infrared (IrDA) support is not installed";
    constexpr const char* NO_SERVICE = "- The infrared service is not running";
    struct Case {
        const char* pszName;
        EMachine eMachine;
        const char* pszPort;
        PortState eState;
        std::vector<std::string> astrCauses;
        UINT uIcon;
        const char* pszLog;
    };
    // Each case also names the log line that shows which way the dialog's port search went: found,
    // not found, or a failed enumeration.
    const Case aCases[] = {
        {"a serial port another program holds", EMachine::eHeld, "ttyUSB3", PortState::ErrorCantListen, {IN_USE},
         IDI_PORT_CONFLICT, "CCommInitErr::EnumIOPorts() - port found"},
        {"a free serial port that could not be used", EMachine::eFree, "ttyUSB3", PortState::ErrorNotAvailable,
         {MODEM, INCOMPLETE, GENERIC}, IDI_PORT_ERROR, "CCommInitErr::EnumIOPorts() - port found"},
        {"a port the machine does not have", EMachine::eFree, "ttyUSB9", PortState::ErrorCantListen, {GENERIC},
         IDI_PORT_ERROR, "CCommInitErr::EnumIOPorts() - port not found"},
        {"the checker busy elsewhere: the generic cause once", EMachine::eCheckerBusy, "ttyUSB3",
         PortState::ErrorNotAvailable, {GENERIC}, IDI_PORT_ERROR, "CCommInitErr::EnumIOPorts() - IoEnumPorts Failed"},
        {"infrared switched off, no infrared port", EMachine::eInfraredOff, "NONE_IRSOCK", PortState::SelfDisabled,
         {IR_OFF, NO_DRIVERS}, IDI_PORT_ERROR, "CCommInitErr::EnumIOPorts() - port found"},
        {"infrared whose service answers, yet could not be used", EMachine::eFree, "IR", PortState::ErrorNotAvailable,
         {INCOMPLETE, GENERIC}, IDI_PORT_ERROR, "CCommInitErr::EnumIOPorts() - port found"},
        {"infrared whose service does not answer: no unplugged adapter", EMachine::eNoInfraredService, "IR",
         PortState::ErrorNotAvailable, {NO_DRIVERS, NO_SERVICE}, IDI_PORT_ERROR,
         "CCommInitErr::EnumIOPorts() - port found"},
    };
    // One pseudo-terminal named ttyUSB3 serves as the machine's serial port for all cases; ttyUSB9
    // is absent, giving the not-found path.
    const COrvPty pty("ttyUSB3");
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // The settings are rewritten for each case, so each dialog reads its own port name.
        SetCommunication("SelPortName", c.pszPort);
        SetCommunication("SelPortSTIMoniker", "Image\\0000");
        // The machine state is set before the dialog is built and lasts until the end of the
        // iteration, covering OnInitDialog's enumeration.
        const CMachine machine(c.eMachine);
        CCommInitErr dlg(0, c.eState);
        dlg.OnInitDialog();
        // The sentence names the port from the settings even when the checker has no such port.
        EXPECT_EQ(dlg.Sentence(), std::string("The OV Vellora software is unable to open the I/O port (") + c.pszPort + ").");
        EXPECT_EQ(dlg.CauseTexts(), c.astrCauses);
        // Only the held port gets a single cause with the conflict icon; every other case ends on
        // the error icon.
        EXPECT_EQ(dlg.Icon(), c.uIcon);
        EXPECT_TRUE(LogHas(c.pszLog)) << c.pszLog;
    }
}

// The dialog as the user sees it when another program holds the port, when infrared is off, and
// when its service does not answer.
TEST_F(CommInitErrPortChecker, PicturesInEachLanguage)
{
    // nCauses matches the lengths of the corresponding lists in the previous test.
    struct Case { const char* pszName; EMachine eMachine; const char* pszPort; PortState eState; int nCauses; };
    const Case aCases[] = {
        {"port-in-use", EMachine::eHeld, "ttyUSB3", PortState::ErrorCantListen, 1},
        {"infrared-off", EMachine::eInfraredOff, "NONE_IRSOCK", PortState::SelfDisabled, 2},
        {"infrared-no-service", EMachine::eNoInfraredService, "IR", PortState::ErrorNotAvailable, 2},
    };
    const COrvPty pty("ttyUSB3");
    // Each language's strings are loaded in turn, and every case is drawn in all three.
    for (const std::string strLanguage : {"en", "de", "fr"}) {
        const COrvUiTestLanguage texts("OrvIOB1", strLanguage);
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pszName);
            SetCommunication("SelPortName", c.pszPort);
            const CMachine machine(c.eMachine);
            // No OnInitDialog call here: building the view is what fills the list and the sentence
            // checked below.
            CCommInitErr dlg(0, c.eState);
            CCommInitErrView view(dlg);
            auto* pCauses = OrvUiControl<QListWidget>(&view, IDC_COMM_INIT_CAUSES);
            EXPECT_EQ(pCauses->count(), c.nCauses);
            EXPECT_EQ(OrvUiControl<QLabel>(&view, IDC_COMM_INIT_SENTENCE)->text().toStdString(), dlg.Sentence());
            // Each picture is keyed by case and language, for example comm-init-port-in-use-de.
            OrvUiTestPng(&view, std::string("comm-init-") + c.pszName + "-" + strLanguage);
            // Each cause must fit the list's visible width, so no translation is clipped.
            for (int i = 0; i < pCauses->count(); ++i)   // laid out as shown
                EXPECT_LE(pCauses->visualItemRect(pCauses->item(i)).width(), pCauses->viewport()->width()) << "not cut";
        }
    }
}
