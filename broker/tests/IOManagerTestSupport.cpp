/*
 * Fixtures that drive a CIOManager inside the test process. CIOManagerTest writes the
 * communication settings, registers the USD window messages and makes a test window play the
 * broker's main window. That window's handler passes each posted state change, OBEX event, timer
 * and USD request to the manager, and records results that would end the broker in m_ahrFatal.
 * CIOManagerEmulationTest registers the scripted OBEX server and replays a Path of Steps through
 * Run, then drops what the path left behind. Creation can be deferred: Initialize creates a
 * manager with default timeouts when Create was not called.
 */
#include "IOManagerTestSupport.h"

#include <orv/platform/Com.h>
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>

#include "broker/BrokerResource.h"
#include "broker/iomanager/IOManager.h"
#include "common/BrokerSettings.h"
#include "common/HelpReg.h"

#include "ObxScript.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

using PFNDLLENTRY = HRESULT (*)() noexcept;

} // namespace

void PrintTo(PortState eState, std::ostream* pOut)
{
    *pOut << "state " << static_cast<DWORD>(eState);
}

void PrintTo(PortDesiredState eState, std::ostream* pOut)
{
    *pOut << "wanted " << static_cast<DWORD>(eState);
}

void PrintTo(HowToOpenKutil eHow, std::ostream* pOut)
{
    *pOut << "HowToOpenKutil " << static_cast<DWORD>(eHow);
}

void CRecordingUi::ShowConnTerminated(HWND in_hOwner, HRESULT in_hr)
{
    // Owner and result are recorded together. m_fnWhenShown runs once: std::exchange clears it
    // before the call, so the callback may install another one.
    m_ahrShown.push_back(in_hr);
    m_ahOwners.push_back(in_hOwner);
    if (m_fnWhenShown)
        std::exchange(m_fnWhenShown, nullptr)();
}

void CRecordingUi::ShowDeclined(HWND in_hOwner, const std::string& in_strMessage)
{
    // Same one-shot callback as ShowConnTerminated; both kinds of dialog add to m_ahOwners, in
    // call order.
    m_astrDeclined.push_back(in_strMessage);
    m_ahOwners.push_back(in_hOwner);
    if (m_fnWhenShown)
        std::exchange(m_fnWhenShown, nullptr)();
}

void CIOManagerTest::SetUp()
{
    CUploadTest::SetUp();
    m_uObexEventMessage = RegisterWindowMessage(OBEX_EVENT_MESSAGE);
    // The communication settings are written before any test creates a manager.
    SetCommunicationDefaults();
    m_pMain = std::make_unique<orvtest::CTestWindow>("IOManagerTestMain", "main");
    // The names are registered in this order, and a message's index plus one is the EUsdRequest
    // the handler passes on: "...CommandMsg" gives 1, "...ShutdownMsg" 2 and "...StartupMsg" 3.
    const char* const apszUsdMessages[] = {"OVVelloraIOB-USDCommandMsg", "OVVelloraIOB-USDShutdownMsg",
                                           "OVVelloraIOB-USDStartupMsg"};
    for (size_t i = 0; i < std::size(apszUsdMessages); ++i)
        m_auUsdMessages[i] = RegisterWindowMessage(apszUsdMessages[i]);
    // As the broker's main window: only these results end the broker.
    m_pMain->Recorder().fnHandler = [this](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        // Before Create, or after TearDown's reset, messages are swallowed and return 0.
        if (!m_pManager)
            return 0;
        const auto fnFatalIf = [&](bool bFatal, HRESULT hr) {
            if (bFatal)
                m_ahrFatal.push_back(hr);
        };
        if (uMsg == WM_IOB_STATE_CHANGED) {
            HowToOpenKutil eHow = HowToOpenKutil::Nothing;
            const HRESULT hr = m_pManager->UpdateState(&eHow);
            fnFatalIf(FAILED(hr), hr);
        } else if (uMsg == m_uObexEventMessage) {
            const HRESULT hr = m_pManager->ProcessOBEXEvent();
            // For OBEX events only E_ABORT counts as fatal; other failures are not recorded.
            fnFatalIf(hr == E_ABORT, hr);
        } else if (uMsg == WM_TIMER) {
            const HRESULT hr = m_pManager->OnTimer(wParam);
            fnFatalIf(FAILED(hr), hr);
        } else if (uMsg == WM_IOB_CANCEL_SESSION) {
            m_pManager->CancelXferInProgress(0);   // its result is ignored
        } else if (uMsg == WM_IOB_OPEN_KUTIL) {
            // Requests to open the utility are only recorded, by their wParam.
            m_awOpenKutil.push_back(wParam);
        } else if (uMsg == WM_CLOSE) {
            m_bCloseReceived = true;   // the window stays: the test ends the broker
        } else if (const auto it = std::find(std::begin(m_auUsdMessages), std::end(m_auUsdMessages), uMsg);
                   it != std::end(m_auUsdMessages)) {
            const auto eRequest = static_cast<EUsdRequest>(it - std::begin(m_auUsdMessages) + 1);
            const HRESULT hr = m_pManager->ProcessUSDRequest(eRequest, wParam, lParam);
            // Every USD request's result is recorded, whether it failed or not; failures are
            // recorded as fatal as well.
            m_ahrUsdRequests.push_back(hr);
            fnFatalIf(FAILED(hr), hr);
        } else {
            return DefWindowProc(hWnd, uMsg, wParam, lParam);
        }
        return 0;
    };
}

void CIOManagerTest::TearDown()
{
    // The manager is destroyed before the main window whose handle it was given, and unused COM
    // libraries are freed only after both are gone.
    m_pManager.reset();
    m_pMain.reset();
    CoFreeUnusedLibraries();
    CUploadTest::TearDown();
}

void CIOManagerTest::RegisterServer(const std::string& strPath)
{
    // The module is loaded only for its DllRegisterServer call and freed right after it; the
    // ASSERTs return early when the module or its entry point is missing.
    const HMODULE hServer = LoadLibrary(strPath.c_str());
    ASSERT_NE(hServer, nullptr) << strPath;
    const auto pfnRegister = reinterpret_cast<PFNDLLENTRY>(GetProcAddress(hServer, "DllRegisterServer"));
    ASSERT_NE(pfnRegister, nullptr);
    EXPECT_EQ(pfnRegister(), S_OK);
    FreeLibrary(hServer);
}

void CIOManagerTest::SetCommunicationDefaults()
{
    SetCommunication("SelPortEnabled", 1);
    SetCommunication("SelPortName", std::string("ttyS0"));
    SetCommunication("SelPortType", 2);
    SetCommunication("SelPortSTIMoniker", std::string(TEST_MONIKER));
    SetCommunication("SelPortId", 1);
    SetCommunication("InitIOMRetryInterval", 5000);
    SetCommunication("ComPortMaxBaudRate", 115200);
}

void CIOManagerTest::SetCommunication(const char* pszValue, DWORD dwData)
{
    ASSERT_EQ(HelpRegSet(HKEY_LOCAL_MACHINE, IOB_KEY_COMMUNICATION, pszValue, reinterpret_cast<const BYTE*>(&dwData),
                         sizeof dwData, REG_DWORD, TRUE, "", TRUE),
              S_OK);
}

void CIOManagerTest::SetCommunication(const char* pszValue, const std::string& strData)
{
    ASSERT_EQ(HelpRegSet(HKEY_LOCAL_MACHINE, IOB_KEY_COMMUNICATION, pszValue,
                         reinterpret_cast<const BYTE*>(strData.c_str()), static_cast<DWORD>(strData.size() + 1), REG_SZ,
                         TRUE, "", TRUE),
              S_OK);
}

DWORD CIOManagerTest::ReadCommunication(const char* pszValue)
{
    return OrvTestReadDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMMUNICATION, pszValue);
}

DWORD CIOManagerTest::OnlineState()
{
    return OrvTestReadDword(HKEY_LOCAL_MACHINE, TEST_IMAGE_ENTRY, "OnlineState");
}

void CIOManagerTest::Create(const IOManagerTimeouts& timeouts)
{
    m_pManager = std::make_unique<CIOManager>(m_ui, timeouts);
}

HRESULT CIOManagerTest::Initialize(HowToOpenKutil* out_peHow)
{
    if (!m_pManager)
        Create();
    HowToOpenKutil eHow = HowToOpenKutil::Nothing;
    const HRESULT hr = m_pManager->Initialize(m_pMain->Hwnd(), m_uObexEventMessage, &eHow);
    // The manager always gets a local eHow, which is copied out only when out_peHow is not null.
    if (out_peHow != nullptr)
        *out_peHow = eHow;
    return hr;
}

PortState CIOManagerTest::State() const
{
    PortInfo info;
    // A failed GetPortInfo is only an EXPECT failure; the state in the default-constructed info is
    // then returned.
    EXPECT_EQ(m_pManager->GetPortInfo(&info), S_OK);
    return info.eCurrentState;
}

PortDesiredState CIOManagerTest::Wanted() const
{
    PortInfo info;
    EXPECT_EQ(m_pManager->GetPortInfo(&info), S_OK);
    return info.eDesiredState;
}

std::vector<UINT> CIOManagerTest::TakePosted()
{
    std::vector<UINT> auPosted;
    MSG msg;
    // Every queued message of the thread is removed. Those for the main window are returned
    // unhandled, so its handler never sees them; the rest are dispatched.
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.hwnd == m_pMain->Hwnd())
            auPosted.push_back(msg.message);
        else
            DispatchMessage(&msg);
    }
    return auPosted;
}

bool CIOManagerTest::PumpUntil(const std::function<bool()>& fnDone, DWORD dwTimeoutMs)
{
    return orvtest::PumpUntil(fnDone, dwTimeoutMs);
}

size_t CIOManagerTest::Count(UINT uMsg, WPARAM wParam)
{
    size_t n = 0;
    for (const MSG& msg : m_pMain->Recorder().aReceived)
        n += msg.message == uMsg && msg.wParam == wParam ? 1 : 0;
    return n;
}

void CIOManagerEmulationTest::SetUp()
{
    CIOManagerTest::SetUp();
    ObxScript::Reset();
    RegisterServer(ProgramFolder() + "/OrvTstObx1.so");
}

void CIOManagerEmulationTest::TearDown()
{
    m_pManager.reset();
    EXPECT_EQ(ObxScript::LiveObjects(), 0) << "the server object was released";
    EXPECT_EQ(ObxScript::BuffersHeld(), 0u) << "every object's buffer was returned";
    CIOManagerTest::TearDown();
}

CIOManagerEmulationTest::Outcome CIOManagerEmulationTest::Run(const Step& step)
{
    HowToOpenKutil eHow = HowToOpenKutil::Nothing;
    // Steps that call the manager return its HRESULT and eHow; Fail, Moniker and SelPortEnabled
    // only change the script or the registry and report S_OK.
    switch (step.eKind) {
    case Step::Init:
        return {Initialize(&eHow), eHow};
    case Step::Update:
        return {m_pManager->UpdateState(&eHow), eHow};
    case Step::Want:
        return {m_pManager->SetDesiredState(static_cast<PortDesiredState>(step.dwValue), &eHow), eHow};
    case Step::NewPort:
        return {m_pManager->SetNewPort(&eHow), eHow};
    case Step::Event:
        ObxScript::QueueEvent(step.dwValue);
        return {m_pManager->ProcessOBEXEvent(), eHow};
    case Step::Connect:
        // A connect always arrives with the name u"S1", set before the OBEXConnect event is
        // queued.
        ObxScript::SetConnectName(u"S1");
        ObxScript::QueueEvent(static_cast<DWORD>(ObxEvent1::OBEXConnect));
        return {m_pManager->ProcessOBEXEvent(), eHow};
    case Step::Object:
        EXPECT_TRUE(ObxScript::DeliverObject(step.pszText, step.aby)) << "the broker registered its variables";
        return {m_pManager->ProcessOBEXEvent(), eHow};
    case Step::Cancel:
        return {m_pManager->CancelXferInProgress(0), eHow};
    case Step::Fail:
        ObxScript::SetResult(step.pszText, step.hr);
        break;
    case Step::Moniker:
        SetCommunication("SelPortSTIMoniker", std::string(step.pszText));
        break;
    case Step::SelPortEnabled:
        SetCommunication("SelPortEnabled", step.dwValue);
        break;
    }
    return {S_OK, eHow};
}

void CIOManagerEmulationTest::Follow(const Path& path, const IOManagerTimeouts& timeouts)
{
    Create(timeouts);
    for (size_t i = 0; i < path.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        // Each step must succeed: ASSERT_TRUE stops at the first failing step, and SCOPED_TRACE
        // names its index.
        ASSERT_TRUE(SUCCEEDED(Run(path[i]).hr));
    }
    // Messages the path posted are taken off the queue without reaching the handler, and the
    // script's recorded calls are cleared, so the test checks only what happens after the path.
    TakePosted();
    ObxScript::ClearCalls();
}
