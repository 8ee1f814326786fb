// What the port state machine's tests share: a recording user interface, the communication
// settings, and a fixture that runs a CIOManager on the test's main window, against the OBEX
// server's emulation (ObxScript) or against the real server over the still-image tests' scripted
// transport (StiScript). The test's main window does what the broker's does with the state
// machine's messages whenever the test pumps.
#pragma once

#include <orv/platform/Types.h>

#include "UploadTestSupport.h"
#include "broker/IOManager.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

constexpr const char* OBEX_EVENT_MESSAGE = "OVVelloraIOB-OBEXEventMsg";
constexpr const char* TEST_MONIKER = "Image\\0003";
constexpr const char* TEST_IMAGE_ENTRY = "SOFTWARE\\Orvane\\Vellora\\Shared\\BusServer\\Image\\0003";
constexpr DWORD MISSING = 0xDEADBEEF;   // a registry value that is not there

void PrintTo(PortState eState, std::ostream* pOut);
void PrintTo(PortDesiredState eState, std::ostream* pOut);
void PrintTo(HowToOpenKutil eHow, std::ostream* pOut);

// Records every "Connection Terminated" dialog; while one is "open" it holds the dialog's counter
// and runs what the test put in fnWhileShown (once): what the user's delay lets happen meanwhile.
class CRecordingUi : public IIOManagerUi {
public:
    void ShowConnTerminated(HWND in_hOwner, HRESULT in_hr) override;

    std::vector<HRESULT> m_ahrShown;
    std::vector<HWND> m_ahOwners;
    std::function<void()> m_fnWhileShown;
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
    bool PumpUntil(const std::function<bool()>& fnDone, DWORD dwTimeoutMs = PUMP_MS);
    size_t Count(UINT uMsg, WPARAM wParam);

    // The broker's main window, made once the test's installation root is set, so that the OBEX
    // server's broadcasts find it.
    std::unique_ptr<orvtest::CTestWindow> m_pMain;
    CRecordingUi m_ui;
    std::unique_ptr<CIOManager> m_pManager;
    UINT m_uObexEventMessage = 0;
    bool m_bCloseReceived = false;            // WM_CLOSE reached the main window
    std::vector<HRESULT> m_ahrFromMessages;   // each call the main window made on the state machine
    std::vector<HowToOpenKutil> m_aeHow;      // each UpdateState's answer
};
