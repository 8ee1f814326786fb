#include "IOManagerTestSupport.h"

#include <orv/platform/Com.h>
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>

#include "broker/BrokerResource.h"
#include "broker/BrokerSettings.h"
#include "broker/ConnTerminatedCounter.h"
#include "common/HelpReg.h"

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
    const CConnTerminatedCounter dialog;
    m_ahrShown.push_back(in_hr);
    m_ahOwners.push_back(in_hOwner);
    if (m_fnWhileShown)
        std::exchange(m_fnWhileShown, nullptr)();
}

void CIOManagerTest::SetUp()
{
    CUploadTest::SetUp();
    m_uObexEventMessage = RegisterWindowMessage(OBEX_EVENT_MESSAGE);
    SetCommunicationDefaults();
    m_pMain = std::make_unique<orvtest::CTestWindow>("IOManagerTestMain", "main");
    m_pMain->Recorder().fnHandler = [this](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (!m_pManager)
            return 0;
        if (uMsg == WM_IOB_STATE_CHANGED) {
            HowToOpenKutil eHow = HowToOpenKutil::Nothing;
            m_ahrFromMessages.push_back(m_pManager->UpdateState(&eHow));
            m_aeHow.push_back(eHow);
        } else if (uMsg == m_uObexEventMessage) {
            m_ahrFromMessages.push_back(m_pManager->ProcessOBEXEvent());
        } else if (uMsg == WM_TIMER) {
            m_ahrFromMessages.push_back(m_pManager->OnTimer(wParam));
        } else if (uMsg == WM_CLOSE) {
            m_bCloseReceived = true;   // the window stays: the test ends the broker
        } else {
            return DefWindowProc(hWnd, uMsg, wParam, lParam);
        }
        return 0;
    };
}

void CIOManagerTest::TearDown()
{
    m_pManager.reset();
    m_pMain.reset();
    CoFreeUnusedLibraries();
    CUploadTest::TearDown();
}

void CIOManagerTest::RegisterServer(const std::string& strPath)
{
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
    if (out_peHow != nullptr)
        *out_peHow = eHow;
    return hr;
}

PortState CIOManagerTest::State() const
{
    PortInfo info;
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
