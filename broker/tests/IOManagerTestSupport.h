// What the port state machine's tests share: a recording user interface, the communication
// settings, and a fixture that runs a CIOManager on the test's main window, against the OBEX
// server's emulation (ObxScript) or against the real server, whose device's driver is the tests'
// driver over the scripted transport (StiScript). The test's main window does what the broker's does with the state
// machine's messages whenever the test pumps, and keeps every result that would end the broker.
#pragma once

#include <orv/platform/Types.h>

#include "UploadTestSupport.h"
#include "broker/iomanager/IOManager.h"
#include "obex/ObxEvent1.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

constexpr const char* OBEX_EVENT_MESSAGE = "OVVelloraIOB-OBEXEventMsg";
constexpr const char* TEST_MONIKER = "Image\\0003";
constexpr const char* TEST_IMAGE_ENTRY = "SOFTWARE\\Orvane\\Vellora\\Shared\\BusServer\\Image\\0003";
constexpr DWORD MISSING = 0xDEADBEEF;   // a registry value that is not there
constexpr HRESULT HR_PORT_IN_USE = static_cast<HRESULT>(0x80070021);

using P = PortState;
using W = PortDesiredState;
using H = HowToOpenKutil;
using E = ObxEvent1;
using Posted = std::vector<UINT>;
using ServerCalls = std::vector<std::string>;

void PrintTo(PortState eState, std::ostream* pOut);
void PrintTo(PortDesiredState eState, std::ostream* pOut);
void PrintTo(HowToOpenKutil eHow, std::ostream* pOut);

// Records every "Connection Terminated" dialog and every declined session's reason, and runs what
// the test put in m_fnWhenShown (once) as the user is told; the sessions report their progress to
// m_progress.
class CRecordingUi : public IIOManagerUi {
public:
    void ShowConnTerminated(HWND in_hOwner, HRESULT in_hr) override;
    void ShowDeclined(HWND in_hOwner, const std::string& in_strMessage) override;
    IUploadProgress& Progress() override { return m_progress; }

    std::vector<HRESULT> m_ahrShown;
    std::vector<std::string> m_astrDeclined;
    std::vector<HWND> m_ahOwners;
    std::function<void()> m_fnWhenShown;
    CRecordingProgress m_progress;
};

class CIOManagerTest : public CUploadTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The OBEX server's class served by the module at strPath (its own registration).
    static void RegisterServer(const std::string& strPath);
    // A serial port whose still-image device is Image\0003, communication on.
    static void SetCommunicationDefaults();
    static void SetCommunication(const char* pszValue, DWORD dwData);
    static void SetCommunication(const char* pszValue, const std::string& strData);
    static DWORD ReadCommunication(const char* pszValue);
    static DWORD OnlineState();

    void Create(const IOManagerTimeouts& timeouts = {});
    HRESULT Initialize(HowToOpenKutil* out_peHow = nullptr);
    PortState State() const;
    PortDesiredState Wanted() const;

    // The messages the main window received since the last call, taken off its queue unhandled.
    std::vector<UINT> TakePosted();
    // Handles the main window's messages as the broker's main window would, until fnDone holds.
    static bool PumpUntil(const std::function<bool()>& fnDone, DWORD dwTimeoutMs = ORV_TEST_WAIT_MS);
    size_t Count(UINT uMsg, WPARAM wParam);

    // The broker's main window, made once the test's installation root is set, so that the OBEX
    // server's broadcasts find it.
    std::unique_ptr<orvtest::CTestWindow> m_pMain;
    CRecordingUi m_ui;
    std::unique_ptr<CIOManager> m_pManager;
    UINT m_uObexEventMessage = 0;
    UINT m_auUsdMessages[3] = {};             // the still-image driver's command, shutdown, startup
    bool m_bCloseReceived = false;            // WM_CLOSE reached the main window
    std::vector<HRESULT> m_ahrFatal;          // results the main window would end the broker with
    std::vector<HRESULT> m_ahrUsdRequests;    // what each request of the still-image driver answered
    std::vector<WPARAM> m_awOpenKutil;        // each request to open the utility
};

// One thing done to the state machine, or to its surroundings before it.
struct Step {
    enum Kind { Init, Update, Want, NewPort, Event, Connect, Object, Cancel, Fail, Moniker, SelPortEnabled } eKind;
    DWORD dwValue = 0;
    const char* pszText = "";
    HRESULT hr = S_OK;
    Bytes aby = {};
};

inline Step Init()
{
    return {Step::Init};
}
inline Step Update()
{
    return {Step::Update};
}
inline Step Want(W eWanted)
{
    return {Step::Want, static_cast<DWORD>(eWanted)};
}
inline Step NewPort()
{
    return {Step::NewPort};
}
inline Step On(E eEvent)
{
    return {Step::Event, static_cast<DWORD>(eEvent)};
}
inline Step On(DWORD dwEvent)
{
    return {Step::Event, dwEvent};
}
// The appliance's CONNECT with the Name "S1".
inline Step Connect()
{
    return {Step::Connect};
}
// An object that arrived whole.
inline Step Object(const char* pszType, Bytes aby)
{
    return {Step::Object, 0, pszType, S_OK, std::move(aby)};
}
inline Step Cancel()
{
    return {Step::Cancel};
}
// The emulated server's method (or "CreateInstance") answers hr from now on.
inline Step Fail(const char* pszMethod, HRESULT hr)
{
    return {Step::Fail, 0, pszMethod, hr};
}
inline Step Moniker(const char* pszMoniker)
{
    return {Step::Moniker, 0, pszMoniker};
}
inline Step SelPortEnabled(DWORD dwEnabled)
{
    return {Step::SelPortEnabled, dwEnabled};
}

using Path = std::vector<Step>;

inline Path Then(Path path, const Path& more)
{
    path.insert(path.end(), more.begin(), more.end());
    return path;
}

// The ways to each state, from a new state machine with communication on.
inline const Path INIT = {Init()};                                                  // 4, wanted 3
inline const Path INITIALIZED = Then(INIT, {Update()});                             // 7, wanted 3
inline const Path ENABLE_PENDING = Then(INITIALIZED, {Update()});                   // 9, wanted 3
inline const Path ENABLED_W3 = Then(ENABLE_PENDING, {On(E::OBEXEnabled)});          // 10, wanted 3
inline const Path ENABLED = Then(ENABLED_W3, {Update()});                           // 10
inline const Path CONNECTED = Then(ENABLED, {On(E::LinkConnected)});                // 11
inline const Path IN_SESSION = Then(CONNECTED, {Connect()});                        // 11, a session open
inline const Path CANCEL_PENDING = Then(IN_SESSION, {Cancel()});                    // 13
inline const Path SELF_DISABLED = Then(ENABLED, {On(E::SelfDisabled)});             // 12
inline const Path DISABLE_PENDING = Then(ENABLED, {Want(W::Disabled)});             // 6, wanted 2
inline const Path INITIALIZED_W2 = Then(DISABLE_PENDING, {On(E::OBEXDisabled)});    // 7, wanted 2
inline const Path ACTIVATED_W2 = Then(INITIALIZED_W2, {Update()});                  // 4, wanted 2
inline const Path DISABLED_W2 = Then(ACTIVATED_W2, {Update()});                     // 5, wanted 2
inline const Path DISABLED = Then(DISABLED_W2, {Update()});                         // 5
inline const Path SHUT_PENDING = Then(ENABLED, {Want(W::Uninitialized)});           // 6, wanted 1
inline const Path INITIALIZED_W1 = Then(SHUT_PENDING, {On(E::OBEXDisabled)});       // 7, wanted 1
inline const Path ACTIVATED_W1 = Then(INITIALIZED_W1, {Update()});                  // 4, wanted 1
inline const Path UNINITIALIZED_W1 = Then(ACTIVATED_W1, {Update()});                // 1, wanted 1
inline const Path SHUT_DOWN = Then(UNINITIALIZED_W1, {Update()});                   // 0
inline const Path NOT_SETUP = {Moniker(" "), Init()};                               // 2
inline const Path NOT_SETUP_W3 = {Init(), Moniker(" "), Update()};                  // 2, wanted 3
inline const Path NOT_AVAILABLE = {Fail("Initialize", E_FAIL), Init(), Update()};   // 3, wanted 3
inline const Path CANT_LISTEN = Then({Fail("Enable", HR_PORT_IN_USE)}, {Init(), Update(), Update()});   // 8

// The state machine against the emulation of the OBEX server, step by step: the test plays the
// main window, and its posts wait in the queue until the test takes them.
class CIOManagerEmulationTest : public CIOManagerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    struct Outcome {
        HRESULT hr;
        HowToOpenKutil eHow;
    };
    Outcome Run(const Step& step);
    // A new state machine taken along the path; what the path posted and called is forgotten.
    void Follow(const Path& path, const IOManagerTimeouts& timeouts = {});
};
