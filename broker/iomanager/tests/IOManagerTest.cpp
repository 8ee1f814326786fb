// The port state machine against the tests' emulation of the OBEX server: every handler of
// UpdateState by state and wanted state, the requests that arrive while a transition runs, the port
// change, the settings it reads and the timers it runs on the main window.
#include "broker/iomanager/IOManager.h"

#include <orv/platform/Com.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>

#include "broker/BrokerResource.h"
#include "broker/tests/IOManagerTestSupport.h"
#include "broker/tests/ObxScript.h"
#include "common/BrokerSettings.h"
#include "common/LastHr.h"
#include "obex/ObxEvent1.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// The message the main window receives when a handler has moved the port and wants the next
// UpdateState; the typical runs below take one Update() for each such post.
const Posted POST = {WM_IOB_STATE_CHANGED};
// Expected when an action leaves nothing for the main window to do, either because the port stays
// put or because it now waits for the server's event.
const Posted NO_POST = {};
// The server call expected when the port creates and initialises the server with the test's
// moniker; rows compare it as text with what ObxScript::Calls() recorded.
const std::string INITIALIZE = "Initialize(1,Image\\0003,,message,0)";

} // namespace

// One table drives every case: each row reaches its starting state by its path, runs one action,
// and then checks all that the action can change: result, HowToOpenKutil, state, wanted and queued
// states, posts, server calls and both registry values.
TEST_F(CIOManagerEmulationTest, EveryHandlerMovesThePortAsItsStateAndWantedStateSay)
{
    // Row names use the state numbers of the section comments below; "4 wanted 3" is Activated
    // with Enabled wanted, and the text after the colon names the state reached.
    struct Row {
        const char* pszName;
        Path path;          // from a new state machine with communication on
        // The single step under test; its HRESULT and HowToOpenKutil are compared with hr and
        // eHow.
        Step action;
        HRESULT hr;
        PortState eState;
        // eWanted is Wanted() after the action; eNext is NextDesiredState(), the request queued
        // behind a running transition, None when nothing waits.
        PortDesiredState eWanted, eNext;
        HowToOpenKutil eHow;
        Posted auPosted;    // to the main window, by the action
        ServerCalls astrCalls;   // on the server, by the action
        // Compared with ReadCommunication("SelPortEnabled") and OnlineState() once the action has
        // run.
        DWORD dwSelPortEnabled, dwOnlineState;
    };
    // Example: INITIALIZED followed by Update() makes the one "Enable" call and stops in
    // EnablePending without a post, because only the server's OBEXEnabled moves that state on;
    // with Enable failing as HR_PORT_IN_USE the same step lands in ErrorCantListen and keeps the
    // server.
    const Row aRows[] = {
        // Start-up.
        {"start with communication on: 1 wanted 3 goes to 4", {}, Init(),
         S_OK, P::Activated, W::Enabled, W::None, H::Nothing, POST, {}, 1, MISSING},
        {"start with communication off: 1 wanted 2 goes to 4", {SelPortEnabled(0)}, Init(),
         S_OK, P::Activated, W::Disabled, W::None, H::Nothing, POST, {}, 0, MISSING},
        {"start without a still-image device: 2, the utility with /Reset", {Moniker(" ")}, Init(),
         S_OK, P::ErrorNotSetup, W::None, W::None, H::Reset, NO_POST, {}, 1, MISSING},
        // 1 Uninitialized.
        {"1 wanted 1: shut down, the main window closes", UNINITIALIZED_W1, Update(),
         S_OK, P::ShutDown, W::None, W::None, H::Nothing, {WM_CLOSE}, {}, 1, 2},
        // 2 ErrorNotSetup, 3 ErrorNotAvailable.
        {"2 wanted 0: no transition to run", NOT_SETUP, Update(),
         ORVERR1_HR_INVALID_STATE, P::ErrorNotSetup, W::None, W::None, H::Nothing, NO_POST, {}, 1, MISSING},
        {"2 wanted 3 goes to 4", NOT_SETUP_W3, Update(),
         S_OK, P::Activated, W::Enabled, W::None, H::Nothing, POST, {}, 1, MISSING},
        {"2 asked for 1 goes to 1", NOT_SETUP, Want(W::Uninitialized),
         S_OK, P::Uninitialized, W::Uninitialized, W::None, H::Nothing, POST, {}, 1, MISSING},
        {"2 asked for 2 goes to 4 and switches communication off", NOT_SETUP, Want(W::Disabled),
         S_OK, P::Activated, W::Disabled, W::None, H::Nothing, POST, {}, 0, MISSING},
        {"3 wanted 3 tries again: 4", NOT_AVAILABLE, Update(),
         S_OK, P::Activated, W::Enabled, W::None, H::Nothing, POST, {}, 1, 2},
        {"3 asked for 1: the request takes over at once", NOT_AVAILABLE, Want(W::Uninitialized),
         S_OK, P::Uninitialized, W::Uninitialized, W::None, H::Nothing, POST, {}, 1, 2},
        // 4 Activated.
        {"4 wanted 1 releases the server: 1", ACTIVATED_W1, Update(),
         S_OK, P::Uninitialized, W::Uninitialized, W::None, H::Nothing, POST, {"Released"}, 1, 2},
        {"4 wanted 2 releases the server and reads the settings: 5", ACTIVATED_W2, Update(),
         S_OK, P::Disabled, W::Disabled, W::None, H::Nothing, POST, {"Released"}, 0, 2},
        {"4 wanted 3 creates and initialises the server: 7", INIT, Update(),
         S_OK, P::Initialized, W::Enabled, W::None, H::Nothing, POST, {INITIALIZE}, 1, 2},
        {"4 wanted 3 with settings gone insufficient: 2, no server", Then(INIT, {Moniker("Image\\")}), Update(),
         S_OK, P::ErrorNotSetup, W::Enabled, W::None, H::Reset, NO_POST, {}, 1, MISSING},
        {"4 wanted 3, the server's class fails: 3, the broker goes on",
         {Fail("CreateInstance", REGDB_E_CLASSNOTREG), Init()}, Update(),
         S_OK, P::ErrorNotAvailable, W::Enabled, W::None, H::CommInitError, NO_POST, {}, 1, MISSING},
        {"4 wanted 3, Initialize fails: the server is released, 3", {Fail("Initialize", E_FAIL), Init()}, Update(),
         S_OK, P::ErrorNotAvailable, W::Enabled, W::None, H::CommInitError, NO_POST, {INITIALIZE, "Released"}, 1, 2},
        // 5 Disabled.
        {"5 wanted 0: nothing", DISABLED, Update(),
         S_OK, P::Disabled, W::None, W::None, H::Nothing, NO_POST, {}, 0, 2},
        {"5 wanted 2: the transition is complete", DISABLED_W2, Update(),
         S_OK, P::Disabled, W::None, W::None, H::Nothing, NO_POST, {}, 0, 2},
        {"5 wanted 2 with 3 queued meanwhile: 3 is the next transition",
         Then(DISABLE_PENDING, {Want(W::Enabled), On(E::OBEXDisabled), Update(), Update()}), Update(),
         S_OK, P::Disabled, W::Enabled, W::None, H::Nothing, POST, {}, 0, 2},
        {"5 asked for 3 goes to 4", DISABLED, Want(W::Enabled),
         S_OK, P::Activated, W::Enabled, W::None, H::Nothing, POST, {}, 1, 2},
        {"5 asked for 1 goes to 4", DISABLED, Want(W::Uninitialized),
         S_OK, P::Activated, W::Uninitialized, W::None, H::Nothing, POST, {}, 0, 2},
        {"5 asked for 2: nested disable, nothing", DISABLED, Want(W::Disabled),
         S_OK, P::Disabled, W::None, W::None, H::Nothing, NO_POST, {}, 0, 2},
        // 6 DisablePending, 9 EnablePending: only the server's event moves them. A step posted
        // before a request moved the port on directly once failed there, ending the broker.
        {"6 with a step posted by the lost link before the disable: it waits",
         Then(CONNECTED, {On(E::LinkDisconnected), Want(W::Disabled)}), Update(),
         S_OK, P::DisablePending, W::Disabled, W::None, H::Nothing, NO_POST, {}, 0, 2},
        {"9 with a stray step: it waits", ENABLE_PENDING, Update(),
         S_OK, P::EnablePending, W::Enabled, W::None, H::Nothing, NO_POST, {}, 1, 2},
        // 7 Initialized.
        {"7 wanted 3 enables: 9", INITIALIZED, Update(),
         S_OK, P::EnablePending, W::Enabled, W::None, H::Nothing, NO_POST, {"Enable"}, 1, 2},
        {"7 wanted 3, the port is in use: 8, the server kept", Then({Fail("Enable", HR_PORT_IN_USE)}, {Init(), Update()}),
         Update(), S_OK, P::ErrorCantListen, W::Enabled, W::None, H::CommInitError, NO_POST, {"Enable"}, 1, 2},
        {"7 wanted 3, the enable fails: the server is released, 3", Then({Fail("Enable", E_FAIL)}, {Init(), Update()}),
         Update(), S_OK, P::ErrorNotAvailable, W::Enabled, W::None, H::CommInitError, NO_POST, {"Enable", "Released"},
         1, 2},
        {"7 wanted 2 goes to 4", INITIALIZED_W2, Update(),
         S_OK, P::Activated, W::Disabled, W::None, H::Nothing, POST, {}, 0, 2},
        {"7 wanted 1 goes to 4", INITIALIZED_W1, Update(),
         S_OK, P::Activated, W::Uninitialized, W::None, H::Nothing, POST, {}, 1, 2},
        // 8 ErrorCantListen.
        {"8 wanted 3 tries again: 7", CANT_LISTEN, Update(),
         S_OK, P::Initialized, W::Enabled, W::None, H::Nothing, POST, {}, 1, 2},
        {"8 asked for 2 goes to 7", CANT_LISTEN, Want(W::Disabled),
         S_OK, P::Initialized, W::Disabled, W::None, H::Nothing, POST, {}, 1, 2},
        {"8 asked for 1 goes to 1", CANT_LISTEN, Want(W::Uninitialized),
         S_OK, P::Uninitialized, W::Uninitialized, W::None, H::Nothing, POST, {}, 1, 2},
        // 10 Enabled.
        {"10 wanted 3 completes: the rate is set, the device operational", ENABLED_W3, Update(),
         S_OK, P::Enabled, W::None, W::None, H::Nothing, NO_POST, {"SetCommRate(115200)"}, 1, 1},
        {"10 wanted 3 with 1 queued: the shut-down follows",
         Then(ENABLE_PENDING, {Want(W::Uninitialized), On(E::OBEXEnabled)}), Update(),
         S_OK, P::Enabled, W::Uninitialized, W::None, H::Nothing, POST, {"SetCommRate(115200)"}, 1, 1},
        {"10 wanted 3, a transport without rates: success", Then({Fail("SetCommRate", E_NOTIMPL)}, ENABLED_W3), Update(),
         S_OK, P::Enabled, W::None, W::None, H::Nothing, NO_POST, {"SetCommRate(115200)"}, 1, 1},
        {"10 wanted 0: nothing", ENABLED, Update(),
         S_OK, P::Enabled, W::None, W::None, H::Nothing, NO_POST, {}, 1, 1},
        {"10 asked for 2 disables: 6", ENABLED, Want(W::Disabled),
         S_OK, P::DisablePending, W::Disabled, W::None, H::Nothing, NO_POST, {"Disable"}, 0, 2},
        {"10 asked for 1 disables: 6", ENABLED, Want(W::Uninitialized),
         S_OK, P::DisablePending, W::Uninitialized, W::None, H::Nothing, NO_POST, {"Disable"}, 1, 2},
        {"10 asked for 3: nested enable, nothing", ENABLED, Want(W::Enabled),
         S_OK, P::Enabled, W::None, W::None, H::Nothing, NO_POST, {}, 1, 1},
        // 11 Connected, 12 SelfDisabled.
        {"11: nothing", CONNECTED, Update(),
         S_OK, P::Connected, W::None, W::None, H::Nothing, NO_POST, {}, 1, 1},
        {"11 asked for 2 waits for the link to drop", CONNECTED, Want(W::Disabled),
         S_OK, P::Connected, W::Disabled, W::None, H::Nothing, NO_POST, {}, 0, 1},
        {"12 wanted 0: nothing", SELF_DISABLED, Update(),
         S_OK, P::SelfDisabled, W::None, W::None, H::Nothing, NO_POST, {}, 1, 1},
        {"12 wanted 3: nothing until infrared is back", Then(ENABLED_W3, {On(E::SelfDisabled)}), Update(),
         S_OK, P::SelfDisabled, W::Enabled, W::None, H::Nothing, NO_POST, {}, 1, 2},
        {"12 asked for 2 disables: 6", SELF_DISABLED, Want(W::Disabled),
         S_OK, P::DisablePending, W::Disabled, W::None, H::Nothing, NO_POST, {"Disable"}, 0, 2},
        // 0: shut down.
        {"0: no handler", SHUT_DOWN, Update(),
         ORVERR1_HR_INVALID_STATE, P::ShutDown, W::None, W::None, H::Nothing, NO_POST, {}, 1, 2},
        {"0: no request", SHUT_DOWN, Want(W::Enabled),
         ORVERR1_HR_INVALID_STATE, P::ShutDown, W::None, W::None, H::Nothing, NO_POST, {}, 1, 2},
        // Requests while a transition runs.
        {"9 asked for 2: queued", ENABLE_PENDING, Want(W::Disabled),
         S_OK, P::EnablePending, W::Enabled, W::Disabled, H::Nothing, NO_POST, {}, 1, 2},
        {"9 asked for 3 again: the queued request is dropped", Then(ENABLE_PENDING, {Want(W::Disabled)}), Want(W::Enabled),
         S_OK, P::EnablePending, W::Enabled, W::None, H::Nothing, NO_POST, {}, 1, 2},
        {"9 asked for 0: refused", ENABLE_PENDING, Want(W::None),
         ORVERR1_HR_INVALID_STATE, P::EnablePending, W::Enabled, W::None, H::Nothing, NO_POST, {}, 1, 2},
        // A port change.
        {"10, port changed: disabled first, the user's choice kept", ENABLED, NewPort(),
         S_OK, P::DisablePending, W::Disabled, W::None, H::Nothing, NO_POST, {"Disable"}, 1, 2},
        {"10, port changed, now 5: enabled again with the new settings",
         Then(ENABLED, {NewPort(), On(E::OBEXDisabled), Update(), Update()}), Update(),
         S_OK, P::Disabled, W::Enabled, W::None, H::Nothing, POST, {}, 1, 2},
        {"5, port changed with communication on: 4", Then(DISABLED, {SelPortEnabled(1)}), NewPort(),
         S_OK, P::Activated, W::Enabled, W::None, H::Nothing, POST, {}, 1, 2},
        {"5, port changed with communication off: wanted 2", DISABLED, NewPort(),
         S_OK, P::Disabled, W::Disabled, W::None, H::Nothing, POST, {}, 0, 2},
        {"9, port changed: the disable is queued", ENABLE_PENDING, NewPort(),
         S_OK, P::EnablePending, W::Enabled, W::Disabled, H::Nothing, NO_POST, {}, 1, 2},
        {"11, port changed: nothing", CONNECTED, NewPort(),
         S_OK, P::Connected, W::None, W::None, H::Nothing, NO_POST, {}, 1, 1},
        {"2 wanted 3, port changed to a device: 4 reads it", Then(NOT_SETUP_W3, {Moniker(TEST_MONIKER)}), NewPort(),
         S_OK, P::Activated, W::Disabled, W::None, H::Nothing, POST, {}, 1, MISSING},
    };
    // Each row starts from scratch: the script is reset and both communication values are
    // rewritten, so failures scripted or settings changed by an earlier row cannot carry over.
    for (const Row& row : aRows) {
        SCOPED_TRACE(row.pszName);
        ObxScript::Reset();
        SetCommunication("SelPortEnabled", 1);
        SetCommunication("SelPortSTIMoniker", std::string(TEST_MONIKER));
        // A fatal failure while following the path ends the whole test, so no row is checked
        // against a machine that never reached its starting point.
        Follow(row.path);
        if (HasFatalFailure())
            return;
        const Outcome outcome = Run(row.action);
        EXPECT_EQ(outcome.hr, row.hr);
        EXPECT_EQ(outcome.eHow, row.eHow);
        EXPECT_EQ(State(), row.eState);
        EXPECT_EQ(Wanted(), row.eWanted);
        // Shows the queueing rule, e.g. "9 asked for 2: queued" leaves Wanted() at Enabled and
        // NextDesiredState() at Disabled, and asking for 3 again then clears it to None.
        EXPECT_EQ(m_pManager->NextDesiredState(), row.eNext);
        // TakePosted drains the posts, so each comparison sees only what is left after the path;
        // auPosted holds the action's posts.
        EXPECT_EQ(TakePosted(), row.auPosted);
        // The server calls attributed to the action, e.g. {"Enable", "Released"} when a failed
        // enable drops the server and the port falls back to ErrorNotAvailable.
        EXPECT_EQ(ObxScript::Calls(), row.astrCalls);
        EXPECT_EQ(ReadCommunication("SelPortEnabled"), row.dwSelPortEnabled);
        EXPECT_EQ(OnlineState(), row.dwOnlineState);
        // Destroying the machine here ends the row; the next row's path begins with a new one.
        m_pManager.reset();
    }
}

// Typical runs, each arrow one UpdateState as the main window runs it for each post.
TEST_F(CIOManagerEmulationTest, TypicalRunsGoThroughTheirStatesInOrder)
{
    // One scripted run and the state read after each of its steps.
    struct TypicalRun {
        const char* pszName;
        // Each step of the path, the shared prefix from Then included, adds exactly one entry to
        // the states compared.
        Path path;
        std::vector<PortState> aeStates;   // after each step
    };
    // Trace of "switch off while enabled": its first five states are the first run's;
    // Want(Disabled) gives DisablePending, OBEXDisabled gives Initialized, two Updates step down
    // to Activated and Disabled, and the last Update in Disabled only completes the transition,
    // giving ten states.
    const TypicalRun aRuns[] = {
        {"start with communication on", {Init(), Update(), Update(), On(E::OBEXEnabled), Update()},
         {P::Activated, P::Initialized, P::EnablePending, P::Enabled, P::Enabled}},
        {"switch off while enabled",
         Then(ENABLED, {Want(W::Disabled), On(E::OBEXDisabled), Update(), Update(), Update()}),
         {P::Activated, P::Initialized, P::EnablePending, P::Enabled, P::Enabled, P::DisablePending, P::Initialized,
          P::Activated, P::Disabled, P::Disabled}},
        {"shut down while enabled", Then(ENABLED, {Want(W::Uninitialized), On(E::OBEXDisabled), Update(), Update(), Update()}),
         {P::Activated, P::Initialized, P::EnablePending, P::Enabled, P::Enabled, P::DisablePending, P::Initialized,
          P::Activated, P::Uninitialized, P::ShutDown}},
        {"port change while enabled",
         Then(ENABLED, {NewPort(), On(E::OBEXDisabled), Update(), Update(), Update(), Update(), Update(), Update(),
                        On(E::OBEXEnabled), Update()}),
         {P::Activated, P::Initialized, P::EnablePending, P::Enabled, P::Enabled, P::DisablePending, P::Initialized,
          P::Activated, P::Disabled, P::Disabled, P::Activated, P::Initialized, P::EnablePending, P::Enabled,
          P::Enabled}},
    };
    for (const TypicalRun& run : aRuns) {
        SCOPED_TRACE(run.pszName);
        ObxScript::Reset();
        SetCommunicationDefaults();
        // Create makes the machine without initialising it, which is why every path begins with
        // Init().
        Create();
        std::vector<PortState> aeStates;
        for (const Step& step : run.path) {
            // A failing step still records its state, so the list shows where the run went astray.
            EXPECT_TRUE(SUCCEEDED(Run(step).hr));
            aeStates.push_back(State());
        }
        EXPECT_EQ(aeStates, run.aeStates);
        // The last step of each run must finish its transition; in Disabled that is the final
        // Update clearing the wanted Disabled.
        EXPECT_EQ(Wanted(), W::None) << "every transition completed";
        m_pManager.reset();
        // Posts left behind by the run are discarded so the next run starts with none pending.
        TakePosted();
    }
}

// The registered default " " once read 4 characters before the text; a moniker names a device only
// when it spells one out: "Image\" and four digits, 0000 to 0254.
TEST_F(CIOManagerEmulationTest, OnlyAMonikerEndingInImageAndFourDigitsNamesTheDevice)
{
    // A port name and moniker and the device entry under HKEY_LOCAL_MACHINE that they should
    // select.
    struct Case {
        const char* pszPortName;
        const char* pszMoniker;
        const char* pszImageEntry;   // the entry the device gets, or nullptr: insufficient settings
    };
    // Accepted: exactly four digits after "Image\", from 0000 to 0254, also behind a "\\.\"
    // prefix, the entry taking those digits; wrong case, a slash, three or five digits, a letter
    // or sign, 0255 and above, and an empty port name all count as insufficient settings.
    const Case aCases[] = {
        {"ttyS0", "Image\\0003", TEST_IMAGE_ENTRY},
        {"ttyS0", "Image\\0000", "SOFTWARE\\Orvane\\Vellora\\Shared\\BusServer\\Image\\0000"},
        {"ttyS0", "Image\\0254", "SOFTWARE\\Orvane\\Vellora\\Shared\\BusServer\\Image\\0254"},
        {"ttyS0", "\\\\.\\Image\\0007", "SOFTWARE\\Orvane\\Vellora\\Shared\\BusServer\\Image\\0007"},
        {"ttyS0", " ", nullptr},
        {"ttyS0", "", nullptr},
        {"ttyS0", "Image\\", nullptr},
        {"ttyS0", "Image\\003", nullptr},
        {"ttyS0", "Image\\00003", nullptr},
        {"ttyS0", "Image\\0255", nullptr},
        {"ttyS0", "Image\\9999", nullptr},
        {"ttyS0", "Image\\12a4", nullptr},
        {"ttyS0", "Image\\-003", nullptr},
        {"ttyS0", "image\\0003", nullptr},
        {"ttyS0", "Image/0003", nullptr},
        {"", TEST_MONIKER, nullptr},
    };
    for (const Case& c : aCases) {
        // The brackets keep " " and "" apart in failure messages.
        SCOPED_TRACE(std::string(c.pszPortName) + " [" + c.pszMoniker + "]");
        ObxScript::Reset();
        SetCommunication("SelPortName", std::string(c.pszPortName));
        SetCommunication("SelPortSTIMoniker", std::string(c.pszMoniker));
        Create();
        HowToOpenKutil eHow = H::Nothing;
        // Initialize succeeds either way; insufficient settings show up only as eHow Reset and the
        // ErrorNotSetup state.
        ASSERT_EQ(Initialize(&eHow), S_OK);
        HowToOpenKutil eHowUpdate = H::Nothing;
        // One UpdateState from Activated: with a device it creates and initialises the server,
        // without one there is no transition to run.
        const HRESULT hrUpdate = m_pManager->UpdateState(&eHowUpdate);
        if (c.pszImageEntry != nullptr) {
            EXPECT_EQ(eHow, H::Nothing);
            EXPECT_EQ(hrUpdate, S_OK);
            EXPECT_EQ(State(), P::Initialized);
            // The server receives the moniker exactly as registered, so "\\.\Image\0007" is passed
            // whole, prefix included.
            EXPECT_EQ(ObxScript::Calls(), ServerCalls{"Initialize(1," + std::string(c.pszMoniker) + ",,message,0)"});
            // The device's entry gets OnlineState 2 once the server exists and before the port is
            // enabled, matching the table's row for Activated wanted Enabled.
            EXPECT_EQ(OrvTestReadDword(HKEY_LOCAL_MACHINE, c.pszImageEntry, "OnlineState"), 2u);
        } else {
            EXPECT_EQ(eHow, H::Reset);
            EXPECT_EQ(State(), P::ErrorNotSetup);
            EXPECT_EQ(hrUpdate, ORVERR1_HR_INVALID_STATE) << "nothing runs until the utility sets the port";
            EXPECT_EQ(ObxScript::LiveObjects(), 0) << "no server";
            // The log line ties the outcome to reading the settings rather than to a failure of
            // the server.
            EXPECT_TRUE(LogHas("CIOManager::GetRegSettings - Insufficient registry configuration"));
        }
        m_pManager.reset();
        TakePosted();
    }
}

// Each value of the communication key is deleted in turn, one per pass; unlike a moniker that is
// present but names no device, which still initialises into ErrorNotSetup, a missing value makes
// Initialize itself fail.
TEST_F(CIOManagerEmulationTest, EveryCommunicationSettingIsRequired)
{
    for (const char* pszValue : {"SelPortEnabled", "SelPortName", "SelPortType", "SelPortSTIMoniker", "SelPortId",
                                 "InitIOMRetryInterval", "ComPortMaxBaudRate"}) {
        SCOPED_TRACE(pszValue);
        HKEY hKey = nullptr;
        // The key has to exist for the delete below to mean anything; opening it with write access
        // allows the value to be removed.
        ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, IOB_KEY_COMMUNICATION, 0, KEY_WRITE, &hKey), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteValue(hKey, pszValue), ERROR_SUCCESS);
        RegCloseKey(hKey);
        Create();
        // The failed Initialize leaves the machine uninitialised in Uninitialized and posts
        // nothing, so the broker has no transition to pump.
        EXPECT_EQ(Initialize(), ORVERR1_HR_API_FAILED);
        EXPECT_FALSE(m_pManager->IsInitialized());
        EXPECT_EQ(State(), P::Uninitialized);
        EXPECT_EQ(TakePosted(), NO_POST);
        m_pManager.reset();
        // Restoring the defaults keeps exactly one value missing in each pass.
        SetCommunicationDefaults();
    }
}

// Before Initialize every operation is refused with ORVERR1_HR_NOT_INITIALIZED and its log line,
// except the argument checks of Initialize and GetPortInfo; afterwards a second Initialize and
// each null out-pointer are refused, and none of it changes the port.
TEST_F(CIOManagerEmulationTest, OperationsCheckTheirArgumentsAndTheInitialization)
{
    Create();
    HowToOpenKutil eHow = H::Nothing;
    struct Case {
        const char* pszLine;
        HRESULT hr;
        // The lambdas capture eHow and the fixture by reference, so each call writes into the same
        // variable.
        std::function<HRESULT()> fnCall;
    };
    const Case aBefore[] = {
        {"CIOManager::SetDesiredState - Not Initialized - Failed", ORVERR1_HR_NOT_INITIALIZED,
         [&] { return m_pManager->SetDesiredState(W::Enabled, &eHow); }},
        {"CIOManager::SetNewPort - Not Initialized - Failed", ORVERR1_HR_NOT_INITIALIZED,
         [&] { return m_pManager->SetNewPort(&eHow); }},
        {"CIOManager::UpdateState - Not Initialized - Failed", ORVERR1_HR_NOT_INITIALIZED,
         [&] { return m_pManager->UpdateState(&eHow); }},
        {"CIOManager::ProcessOBEXEvent - Not Initialized - Failed", ORVERR1_HR_NOT_INITIALIZED,
         [&] { return m_pManager->ProcessOBEXEvent(); }},
        {"CIOManager::Initialize - Invalid in_hParent", E_INVALIDARG,
         [&] { return m_pManager->Initialize(0, m_uObexEventMessage, &eHow); }},
        {"CIOManager::GetPortInfo - Invalid - out_pPortInfo", E_INVALIDARG,
         [&] { return m_pManager->GetPortInfo(nullptr); }},
    };
    const Case aAfter[] = {
        {"CIOManager::Initialize - Already Initialized - Failed", HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED),
         [&] { return Initialize(); }},
        {"CIOManager::Initialize - Invalid out_eHowToOpenKutil", E_INVALIDARG,
         [&] { return m_pManager->Initialize(m_pMain->Hwnd(), m_uObexEventMessage, nullptr); }},
        {"CIOManager::SetDesiredState - Invalid out_eHowToOpenKutil", E_INVALIDARG,
         [&] { return m_pManager->SetDesiredState(W::Enabled, nullptr); }},
        {"CIOManager::SetNewPort - Invalid out_eHowToOpenKutil", E_INVALIDARG,
         [&] { return m_pManager->SetNewPort(nullptr); }},
        {"CIOManager::UpdateState - Invalid out_eHowToOpenKutil", E_INVALIDARG,
         [&] { return m_pManager->UpdateState(nullptr); }},
    };
    PortInfo info;
    // GetPortInfo works without initialisation and then reports the port as "None" and
    // Uninitialized.
    ASSERT_EQ(m_pManager->GetPortInfo(&info), S_OK);
    EXPECT_EQ(info.strPortName, "None");
    EXPECT_EQ(info.eCurrentState, P::Uninitialized);
    for (const Case& c : aBefore) {
        SCOPED_TRACE(c.pszLine);
        EXPECT_EQ(c.fnCall(), c.hr);
        EXPECT_TRUE(LogHas(c.pszLine));
    }
    // Initializing between the two tables is what turns the not-initialized refusals into the
    // already-initialized and argument checks.
    ASSERT_EQ(Initialize(), S_OK);
    for (const Case& c : aAfter) {
        SCOPED_TRACE(c.pszLine);
        EXPECT_EQ(c.fnCall(), c.hr);
        EXPECT_TRUE(LogHas(c.pszLine));
    }
    // After the failed calls the port is still Activated with Enabled wanted, exactly as
    // Initialize left it.
    ASSERT_EQ(m_pManager->GetPortInfo(&info), S_OK);
    EXPECT_EQ(info.strPortName, "ttyS0");
    EXPECT_EQ(info.eDesiredState, W::Enabled);
    EXPECT_EQ(info.dwPortType, 2u);
    EXPECT_EQ(info.eCurrentState, P::Activated) << "the failed calls changed nothing";
}

namespace {

// Short enough for a timer to fire several times within one pump of LONGER_MS.
constexpr UINT SHORT_MS = 30;   // a timer that fires while the test pumps
// Ten SHORT_MS periods (300 / 30), so a timer that repeated would be counted more than once.
constexpr DWORD LONGER_MS = 300;

} // namespace

// The enable and disable timers end the broker only when the server never answered, and fire once.
TEST_F(CIOManagerEmulationTest, EnableAndDisableTimersFireOnceAndOnlyWithoutAnAnswer)
{
    // One timer scenario: the path that starts a transition, the timer id watched, and whether the
    // server answers before it fires.
    struct Case {
        const char* pszName;
        Path path;            // steps taken while the main window handles the posts
        UINT_PTR nIDEvent;
        Path answer;          // the server's answer, if any
        size_t nFired;        // WM_TIMER of the id the main window receives
        std::vector<HRESULT> ahrTimer;   // what ends the broker
    };
    // With no answer the timer fires once and ends the broker with ORVERR1_HR_TIMEOUT; with
    // OBEXEnabled or OBEXDisabled arriving first it never fires and nothing is fatal.
    const Case aCases[] = {
        {"enable without OBEXEnabled", {Init()}, IDT_ENABLE_TIMER, {}, 1, {ORVERR1_HR_TIMEOUT}},
        {"enable answered", {Init()}, IDT_ENABLE_TIMER, {On(E::OBEXEnabled)}, 0, {}},
        {"disable without OBEXDisabled", Then({Init()}, {On(E::OBEXEnabled), Want(W::Disabled)}), IDT_DISABLE_TIMER, {},
         1, {ORVERR1_HR_TIMEOUT}},
        {"disable answered", Then({Init()}, {On(E::OBEXEnabled), Want(W::Disabled)}), IDT_DISABLE_TIMER,
         {On(E::OBEXDisabled)}, 0, {}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ObxScript::Reset();
        m_pMain->Recorder().aReceived.clear();
        // All three intervals of the machine are set to SHORT_MS so any timer it starts fires
        // while the test pumps.
        Create({SHORT_MS, SHORT_MS, SHORT_MS});
        for (const Step& step : c.path) {
            // An event step may run only once the main window's posts have carried the port into
            // EnablePending, which is where the server's OBEXEnabled answers the enable.
            if (step.eKind == Step::Event) {
                ASSERT_TRUE(PumpUntil([&] { return State() == P::EnablePending; }));
            }
            ASSERT_TRUE(SUCCEEDED(Run(step).hr));
        }
        // Waits for the pending transition whose timer is under test, so the answer below arrives
        // while that timer is running.
        ASSERT_TRUE(PumpUntil([&] { return State() == P::EnablePending || State() == P::DisablePending; }));
        for (const Step& step : c.answer)
            ASSERT_TRUE(SUCCEEDED(Run(step).hr));
        // Fatal results from the path itself are cleared, so only what the timer causes is
        // compared.
        m_ahrFatal.clear();
        if (c.nFired > 0) {
            // Waiting for the first firing first keeps a slow timer from being counted as never
            // firing.
            EXPECT_TRUE(PumpUntil([&] { return Count(WM_TIMER, c.nIDEvent) > 0; }));
        }
        // Pumps for the full period whatever happens, to catch a second firing or a late one.
        PumpUntil([] { return false; }, LONGER_MS);   // ten periods more
        EXPECT_EQ(Count(WM_TIMER, c.nIDEvent), c.nFired);
        EXPECT_EQ(m_ahrFatal, c.ahrTimer);
        m_pManager.reset();
    }
}

// The enable timer is running once the port waits in EnablePending; deleting the machine then must
// stop it before it fires.
TEST_F(CIOManagerEmulationTest, DeletingTheStateMachineStopsItsTimers)
{
    Create({SHORT_MS, SHORT_MS, SHORT_MS});
    ASSERT_EQ(Initialize(), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return State() == P::EnablePending; }));
    m_pManager.reset();
    PumpUntil([] { return false; }, LONGER_MS);
    // At 30 ms per period and 300 ms pumped, a timer still alive would have reached the main
    // window at least once.
    EXPECT_EQ(Count(WM_TIMER, IDT_ENABLE_TIMER), 0u);
    EXPECT_EQ(LogCount("CIOManager::~CIOManager - KillTimer Failed"), 0u) << "the timer ran until then";
}
