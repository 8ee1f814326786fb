/*
 * Implements the communication page. It reads the broker's port settings from the registry and
 * enumerates the I/O ports into one infrared record and a list of serial records. From these it
 * builds the page's state, which the view reads: the checked kind, the chosen serial entry, the
 * set of enabled controls, and the texts and icons. User actions update that state and call
 * Changed. OnApply checks the chosen port, writes the settings, may turn autostart on, and posts
 * configuration messages to a running broker. The broker's notifications return through
 * OnNotifyConfigUpdate, which starts over when the broker closes or maps a port state onto icon,
 * texts and controls.
 */
#include "utility/CommTab.h"

#include <orv/platform/LastError.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Time.h>
#include <orv/platform/Window.h>

#include "common/Autostart.h"
#include "common/DynOrvIo1.h"
#include "common/DynOrvReg1.h"
#include "common/KUtilMessages.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/PortState.h"
#include "iocheck/IoPortUse.h"
#include "utility/KPCUtilDlg.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilSettings.h"
#include "utility/KUtilText.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr DWORD CCH_SEL_PORT_NAME = MAX_PATH;   // Apply writes names up to a path long

// The controls that EnableControls switches.
constexpr int PORT_CONTROLS[] = {
    IDC_COMM_PORT_GROUP, IDC_COMM_ACTIVATION_GROUP, IDC_COMM_PICTURE, IDC_COMM_INFRARED,
    IDC_COMM_SERIAL,     IDC_COMM_PORTS,            IDC_COMM_ADVANCED, IDC_COMM_ENABLE,
};

// A name of the record, which the checker terminates (one that is not is cut).
std::string_view Terminated(const char (&szName)[MAX_PATH])
{
    return {szName, strnlen(szName, MAX_PATH)};
}

// What a port state shows: its icon, its line and its description for each kind of port (the
// infrared one first), whether the controls are enabled and how the Enable box and the broker's
// listening change (-1: they stay).
struct StateView {
    UINT uIcon;
    UINT uLineInfrared, uLineSerial;
    UINT uDescInfrared, uDescSerial;
    bool bControlsOn;
    int iEnableChecked;
    int iIOBEnabled;
};

// Returns false for states with no display row; ShowState deals with the states that have none
// before it calls this.
bool FindStateView(PortState eState, StateView& out_view)
{
    switch (eState) {
    case PortState::ErrorNotAvailable:
        out_view = {IDI_STATE_ERROR, IDS_STATE_ERROR, IDS_STATE_ERROR, IDS_DESC_IR_ERROR, IDS_DESC_SERIAL_ERROR, true, 0, 0};
        return true;
    case PortState::Disabled:
    case PortState::DisablePending:
        out_view = {IDI_STATE_DISABLED, IDS_STATE_DISABLED, IDS_STATE_DISABLED, IDS_DESC_IR_DISABLED,
                    IDS_DESC_SERIAL_DISABLED, true, 0, 0};
        return true;
    case PortState::ErrorCantListen:
    case PortState::SelfDisabled: {
        // A port that cannot listen clears both the Enable box and the broker's flag; a
        // self-disabled port leaves both as they are.
        const int iOff = eState == PortState::ErrorCantListen ? 0 : -1;
        out_view = {IDI_STATE_CONFLICT, IDS_STATE_IR_OFF, IDS_STATE_SERIAL_CONFLICT, IDS_DESC_IR_OFF,
                    IDS_DESC_SERIAL_CONFLICT, true, iOff, iOff};
        return true;
    }
    case PortState::EnablePending:
    case PortState::Enabled:
        out_view = {IDI_STATE_READY, IDS_STATE_READY, IDS_STATE_READY, IDS_DESC_IR_READY, IDS_DESC_SERIAL_READY, true, 1, 1};
        return true;
    case PortState::Connected:
    case PortState::CancelPending:
        // While connected, the port controls are off and the Enable box shows checked, but the
        // broker's flag is left as it was.
        out_view = {IDI_STATE_ACTIVE, IDS_STATE_ACTIVE, IDS_STATE_ACTIVE, IDS_DESC_ACTIVE, IDS_DESC_ACTIVE, false, 1, -1};
        return true;
    default:
        return false;
    }
}

} // namespace

// The enabled set starts with every port control, so all of them count as enabled until
// initialisation or a state narrows the set.
CCommTab::CCommTab(CKPCUtilDlg& in_sheet)
    : CKUtilPage(KUtilLoadString(IDS_COMM_TITLE)), m_dlg(in_sheet), m_setEnabled(std::begin(PORT_CONTROLS), std::end(PORT_CONTROLS)),
      m_uStatusCaption(IDS_CURRENT_STATUS), m_uPicture(IDI_PORT_NONE), m_uStateIcon(IDI_STATE_UNAVAILABLE),
      m_bStateShown(true), m_strStateLine(KUtilLoadString(IDS_STATUS_UNAVAILABLE))
{
}

bool CCommTab::PortIsValid(const OrvIoPort* in_pPort)
{
    // A missing record is logged and counts as unusable.
    if (in_pPort == nullptr) {
        LogErrorDev("CCommTab::PortIsValid - invalid input parameters");
        return false;
    }
    return IoPortIsUsable(*in_pPort);
}

bool CCommTab::IsInfraredUsable() const
{
    return IoPortInfraredUse(m_pIrPort.get()) == EInfraredUse::eUsable;
}

UINT CCommTab::InfraredReason() const
{
    // Maps the infrared use to the reason text shown beside the infrared choice: 0 means no
    // reason, and any use not listed falls back to not-available.
    switch (IoPortInfraredUse(m_pIrPort.get())) {
    case EInfraredUse::eUsable: return 0;
    case EInfraredUse::eNoService: return IDS_IR_NO_SERVICE;
    case EInfraredUse::eSwitchedOff: return IDS_IR_SWITCHED_OFF;
    default: return IDS_IR_NOT_AVAILABLE;
    }
}

void CCommTab::OnInitPage()
{
    // A failed read skips enumeration and SetupUI, so the page keeps the state the constructor
    // gave it.
    if (FAILED(GetRegSettings())) {
        LogErrorDev("CCommTab::OnInitDialog() - GetRegSettings failed");
        return;
    }
    if (FAILED(EnumIOPorts())) {
        LogErrorDev("CCommTab::OnInitDialog() - EnumIOPorts failed");
        return;
    }
    SetupUI();
}

bool CCommTab::OnSetActive()
{
    UpdateWizardButtons();
    return true;
}

bool CCommTab::OnApply()
{
    const OrvIoPort* pPort = CheckedPort();
    // An unusable or missing port opens the error dialog instead: OK lets the apply succeed
    // without writing, and Cancel returns false so the user can choose another port.
    if (!PortIsValid(pPort))
        return m_dlg.Dialogs().ShowCommCfgErr(m_dlg.SheetWindow(), pPort) == IDOK;   // OK: nothing written

    // Compared before SetRegSettings, which copies the current values over the saved ones on
    // success.
    const bool bNewPort = m_strCurPortName != m_strSavedPortName;
    const bool bNewRate = m_dwCurRate != m_dwSavedRate;
    // Autostart is turned on only after a successful write, for a new port or in the wizards, and
    // only when it is off.
    if (FAILED(SetRegSettings()))
        LogErrorDev("CCommTab::OnApply - SetRegSettings failed");
    else if ((bNewPort || m_dlg.IsWizard()) && !AutostartIsOn())
        TurnAutostartOn();
    // With no broker window nothing is posted, and the apply still succeeds.
    if (!m_dlg.IsIOBWindowValid())
        return true;

    const auto fnPost = [this](WPARAM wCode, LPARAM lValue) {
        if (!m_dlg.PostConfigUpdate(wCode, lValue))
            LogErrorApi("CCommTab::OnApply - PostMessage Failed = %lu", UL(GetLastError()));
    };
    // A new port makes the broker read every setting again: nothing more to ask.
    if (m_dlg.IsWizard() || bNewPort)
        fnPost(PORT_CONFIG, PORT_NEW_PORT);
    if (bNewPort)
        return true;
    // Sleeps for the configured pause between successive posts.
    RequestPause();
    const bool bEnabled = m_bEnableChecked;
    // In the wizards the state is posted even when it is unchanged; otherwise only when the Enable
    // box differs from what the broker was last known to have.
    if (m_dlg.IsWizard() || bEnabled != m_bIOBEnabled)
        fnPost(PORT_STATUS, bEnabled ? PORT_ENABLE : PORT_DISABLE);
    RequestPause();
    // A rate change is posted only for an enabled serial port; e.g. a saved rate of 115200 with
    // 57600 chosen posts PORT_NEW_RATE.
    if (bEnabled && m_eChecked == ECommPortKind::eSerial && bNewRate)
        fnPost(PORT_CONFIG, PORT_NEW_RATE);
    return true;
}

// A port chosen is an appliance to receive from at every login, also for a user who once chose
// no broker at login.
void CCommTab::TurnAutostartOn()
{
    // AutostartSet returns a nonzero error code on failure.
    if (const DWORD dwError = AutostartSet(true))
        LogErrorApi("CCommTab::OnApply - AutostartSet Failed = %lu", UL(dwError));
    else
        LogStatusDev("CCommTab::OnApply - The Broker Starts At Login Again");
}

void CCommTab::OnNotifyConfigUpdate(WPARAM in_wParam, LPARAM in_lParam)
{
    if (in_wParam == IOB_CLOSING) {
        // The user stopped the broker: the page starts again as it opened.
        if (FAILED(GetRegSettings()))
            LogErrorDev("CCommTab::OnNotifyConfigUpdate - GetRegSettings failed");
        if (FAILED(EnumIOPorts()))
            LogErrorDev("CCommTab::OnNotifyConfigUpdate - EnumIOPorts failed");
        SetupUI();
    } else if (in_wParam == PORT_STATUS) {
        // The lParam carries a PortState value.
        ShowState(static_cast<DWORD>(in_lParam));
    }
    // Every notification leads to a redraw, including codes the page does not handle.
    Changed();
}

std::span<const HelpTopic> CCommTab::HelpTopics() const
{
    // Several controls share one topic, so the group box, its picture and its members open the
    // same help.
    static constexpr HelpTopic TOPICS[] = {
        {IDC_COMM_PAGE_PICTURE, 4096}, {IDC_COMM_INTRO, 4096},
        {IDC_COMM_STATUS_GROUP, 4097}, {IDC_COMM_STATE_ICON, 4097}, {IDC_COMM_STATE_LINE, 4097},
        {IDC_COMM_DESCRIPTION, 4098},
        {IDC_COMM_PORT_GROUP, 4099}, {IDC_COMM_PICTURE, 4099},
        {IDC_COMM_INFRARED, 4100}, {IDC_COMM_INFRARED_REASON, 4100},
        {IDC_COMM_SERIAL, 4101}, {IDC_COMM_PORTS, 4101},
        {IDC_COMM_ADVANCED, 4102},
        {IDC_COMM_ACTIVATION_GROUP, 4103}, {IDC_COMM_ENABLE, 4103},
    };
    return TOPICS;
}

const std::string& CCommTab::HelpFile() const
{
    return m_dlg.HelpFile();
}

void CCommTab::OnInfraredClicked()
{
    // Ignored when no infrared record was found or the control is disabled, because CheckInfrared
    // reads the infrared record.
    if (m_pIrPort == nullptr || !IsEnabled(IDC_COMM_INFRARED))
        return;
    CheckInfrared();
    UpdateWizardButtons();
    Changed();
}

void CCommTab::OnSerialClicked()
{
    if (!IsEnabled(IDC_COMM_SERIAL))
        return;
    // Checks serial again with the entry last chosen, which is -1 when no serial port is listed.
    CheckSerial(m_iSelectedSerial);
    UpdateWizardButtons();
    Changed();
}

void CCommTab::OnSerialSelected(int in_iEntry)
{
    // Indices outside the serial list, -1 among them, are ignored.
    if (in_iEntry < 0 || static_cast<size_t>(in_iEntry) >= m_apSerialPorts.size())
        return;
    m_iSelectedSerial = in_iEntry;
    // Only the port name follows the combo box here; the checked kind stays as it is.
    m_strCurPortName = SerialName(static_cast<size_t>(in_iEntry));
    Changed();
}

void CCommTab::OnAdvancedChosen(DWORD in_dwRate)
{
    m_dwCurRate = in_dwRate;
    Changed();
}

void CCommTab::OnEnableClicked(bool in_bChecked)
{
    m_bEnableChecked = in_bChecked;
    Changed();
}

std::string CCommTab::SerialName(size_t in_iEntry) const
{
    // at() throws on an index outside the list instead of reading past it.
    return std::string(Terminated(m_apSerialPorts.at(in_iEntry)->szHwName));
}

// Each value that cannot be read ends the reading; the values before it stay read.
HRESULT CCommTab::GetRegSettings()
{
    try {
        PFNHELPREGGETDWORD pfnHelpRegGetDword = nullptr;
        PFNHELPREGGETSZ pfnHelpRegGetSz = nullptr;
        ThrowIfFailed(DynOrvReg1Load(&pfnHelpRegGetDword, &pfnHelpRegGetSz, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr));
        const CDynOrvReg1Loaded reg1;
        char szPortName[CCH_SEL_PORT_NAME] = "";
        DWORD cbPortName = sizeof szPortName;
        ThrowIfFailed(pfnHelpRegGetSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortName", szPortName, &cbPortName, TRUE));
        // Current and saved names both start from the registry, so a freshly read page counts as
        // unchanged.
        m_strCurPortName = m_strSavedPortName = szPortName;
        // Read for its presence only: the checked radio button decides the type written.
        DWORD dwPortType = 0;
        ThrowIfFailed(pfnHelpRegGetDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortType", &dwPortType, TRUE));
        ThrowIfFailed(pfnHelpRegGetDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "SelPortEnabled", &m_dwEnabledRead, TRUE));
        // Only a value of exactly 1 counts as the broker being enabled; SetupUI checks the Enable
        // box for any nonzero value.
        m_bIOBEnabled = m_dwEnabledRead == 1;
        ThrowIfFailed(pfnHelpRegGetDword(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, "ComPortMaxBaudRate", &m_dwCurRate, TRUE));
        // The saved rate is what OnApply compares against to detect a new rate.
        m_dwSavedRate = m_dwCurRate;
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

HRESULT CCommTab::SetRegSettings()
{
    try {
        const OrvIoPort* pPort = CheckedPort();
        // With nothing checked, the write fails before any key is opened.
        if (pPort == nullptr) {
            LogErrorDev("CCommTab::SetRegSettings - No port selected");
            ThrowHr(ORVERR1_HR_FAILED);
        }
        PFNUTILREGCLOSEKEY pfnUtilRegCloseKey = nullptr;
        PFNUTILREGCREATEKEYEX pfnUtilRegCreateKeyEx = nullptr;
        PFNUTILREGSETVALUEEX pfnUtilRegSetValueEx = nullptr;
        ThrowIfFailed(DynOrvReg1Load(nullptr, nullptr, nullptr, nullptr, &pfnUtilRegCloseKey, &pfnUtilRegCreateKeyEx,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, &pfnUtilRegSetValueEx));
        const CDynOrvReg1Loaded reg1;
        HKEY hKey = nullptr;
        DWORD dwDisposition = 0;
        ThrowIfFailed(pfnUtilRegCreateKeyEx(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, 0, "", REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                            nullptr, &hKey, &dwDisposition, TRUE));
        const std::string strHwName(Terminated(pPort->szHwName));
        const std::string strStiDeviceName(Terminated(pPort->szStiDeviceName));
        // The enumerator's value is the port type that is stored.
        const DWORD dwPortType = static_cast<DWORD>(m_eChecked);
        const DWORD dwEnabled = m_bEnableChecked ? 1 : 0;
        // String sizes include the terminating NUL; e.g. "COM1" writes 5 bytes.
        const auto fnSz = [&](const char* pszValue, const std::string& strData) {
            return pfnUtilRegSetValueEx(hKey, pszValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(strData.c_str()),
                                        static_cast<DWORD>(strData.size() + 1), TRUE);
        };
        const auto fnDword = [&](const char* pszValue, const DWORD& dwData) {
            return pfnUtilRegSetValueEx(hKey, pszValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwData),
                                        sizeof dwData, TRUE);
        };
        // Each value is stored when it is set: there is nothing to flush before the key closes.
        HRESULT hr = fnSz("SelPortName", strHwName);
        if (SUCCEEDED(hr))
            hr = fnDword("SelPortType", dwPortType);
        if (SUCCEEDED(hr))
            hr = fnSz("SelPortSTIMoniker", strStiDeviceName);
        if (SUCCEEDED(hr))
            hr = fnDword("ComPortMaxBaudRate", m_dwCurRate);
        if (SUCCEEDED(hr))
            hr = fnDword("SelPortEnabled", dwEnabled);
        // The key is closed whatever the writes returned; a write error is reported ahead of a
        // close error.
        const HRESULT hrClose = pfnUtilRegCloseKey(hKey, TRUE);
        ThrowIfFailed(hr);
        ThrowIfFailed(hrClose);
        // Saved values catch up with the current ones only when every write and the close succeed,
        // so after a failed write the next apply still sees the change.
        m_strSavedPortName = m_strCurPortName;
        m_dwSavedRate = m_dwCurRate;
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

HRESULT CCommTab::EnumIOPorts()
{
    try {
        PFNORVIOENUMPORTS pfnOrvIoEnumPorts = nullptr;
        PFNORVIOSETRELEASELOGGING pfnOrvIoSetReleaseLogging = nullptr;
        HRESULT hr = DynOrvIo1Load(nullptr, &pfnOrvIoEnumPorts, nullptr, &pfnOrvIoSetReleaseLogging);
        if (FAILED(hr)) {
            LogErrorDev("CCommTab::EnumIOPorts() - DynOrvIo1Load Failed = %lXh", UL(hr));
            ThrowHr(hr);
        }
        const CDynOrvIo1Loaded io1;
        pfnOrvIoSetReleaseLogging(TRUE);
        // The records are rebuilt from scratch, so enumerating again after the broker closes does
        // not duplicate entries.
        m_pIrPort.reset();
        m_apSerialPorts.clear();
        m_iSelectedSerial = -1;
        // Indices run until the enumerator reports no more items; any other failure ends the
        // enumeration with the lists partly filled.
        for (DWORD dwIndex = 0;; ++dwIndex) {
            auto pPort = std::make_unique<OrvIoPort>();
            pPort->dwSize = sizeof(OrvIoPort);
            hr = pfnOrvIoEnumPorts(dwIndex, pPort.get());
            if (hr == ORVIO_HR_NO_MORE_ITEMS)
                break;
            if (FAILED(hr)) {
                LogErrorApi("CCommTab::EnumIOPorts() - OrvIoEnumPorts Failed = %lXh", UL(hr));
                ThrowHr(ORVERR1_HR_FAILED);
            }
            // Records without a name are dropped; with several infrared records, the last one
            // found replaces the earlier ones.
            if (Terminated(pPort->szHwName).empty())
                continue;
            if (pPort->dwType == OrvIoPortTypeInfraRed) {
                m_pIrPort = std::move(pPort);
            } else if (pPort->dwType == OrvIoPortTypeSerial) {
                m_apSerialPorts.push_back(std::move(pPort));
            }
        }
        m_iDefaultSerial = DefaultSerial();
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (const std::bad_alloc&) {
        LogErrorDev("CCommTab::EnumIOPorts() - new OrvIoPort Failed");
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
}

void CCommTab::SetupUI()
{
    // In the wizards the page starts with nothing checked and only Back available; on the sheet it
    // shows the saved port, with the controls off until the broker reports a state.
    if (m_dlg.IsWizard()) {
        PortSelectionLayout(true);
        Sheet().SetWizardButtons(PSWIZB_BACK);
    } else {
        m_uIntro = IDS_COMM_INTRO_STATUS;
        m_uStatusCaption = IDS_CURRENT_STATUS;
        m_uStateIcon = IDI_STATE_UNAVAILABLE;
        m_strStateLine = KUtilLoadString(IDS_STATUS_UNAVAILABLE);
        m_bStateShown = true;
        m_bBenefitsShown = false;
        m_strDescription = KUtilLoadString(IDS_DESC_NOT_CONTACTED);
        m_bDescriptionShown = true;
        SelectSavedPort();
        EnableControls(false);   // until the broker tells its state
    }
    // Taken from the registry value as read, so any nonzero value checks the box.
    m_bEnableChecked = m_dwEnabledRead != 0;
}

// Nothing checked: the user chooses a kind of port. Only a usable infrared port is offered; in the
// wizards only usable serial ports are listed.
void CCommTab::PortSelectionLayout(bool bClean)
{
    m_eChecked = ECommPortKind::eNone;
    m_uIntro = IDS_COMM_INTRO_SELECT;
    m_bStateShown = false;
    m_uStatusCaption = IDS_BENEFITS_CAPTION;
    m_bBenefitsShown = true;
    m_bDescriptionShown = false;
    m_uPicture = IDI_PORT_NONE;
    // Only the wizard path cleans: unusable serial ports stay out of the list until the next
    // enumeration.
    if (bClean) {
        std::erase_if(m_apSerialPorts, [](const std::unique_ptr<OrvIoPort>& pPort) { return !PortIsValid(pPort.get()); });
        m_iDefaultSerial = DefaultSerial();   // found again among those left
    }
    // Only the group boxes, the picture and Enable start enabled; the port list and Advanced stay
    // off until serial is checked.
    m_setEnabled = {IDC_COMM_PORT_GROUP, IDC_COMM_ACTIVATION_GROUP, IDC_COMM_PICTURE, IDC_COMM_ENABLE};
    if (IsInfraredUsable())
        m_setEnabled.insert(IDC_COMM_INFRARED);
    if (!m_apSerialPorts.empty()) {
        m_setEnabled.insert(IDC_COMM_SERIAL);
        m_iSelectedSerial = m_iDefaultSerial;
    } else {
        m_iSelectedSerial = -1;
    }
}

// Whether the settings name the port: by its hardware name or by its still-image device's port.
bool CCommTab::IsSavedPort(const OrvIoPort& port) const
{
    // Both names are compared up to their first NUL.
    return Terminated(port.szHwName) == m_strSavedPortName || Terminated(port.szStiCreateFileName) == m_strSavedPortName;
}

// The serial entry of the port the settings name, searched from the last; -1 when none is.
int CCommTab::SavedSerial() const
{
    // i-- > 0 tests before decrementing, so i runs from size-1 down to 0, and an empty list
    // returns -1 at once.
    for (size_t i = m_apSerialPorts.size(); i-- > 0;) {
        if (IsSavedPort(*m_apSerialPorts[i]))
            return static_cast<int>(i);
    }
    return -1;
}

// The entry the combo box offers: the port in use (the settings name it) when it is listed, so
// that choosing serial keeps a working setup; else the first whose port is available; else the
// first.
int CCommTab::DefaultSerial() const
{
    if (const int iSaved = SavedSerial(); iSaved >= 0)
        return iSaved;
    const auto it = std::ranges::find_if(m_apSerialPorts, [](const std::unique_ptr<OrvIoPort>& pPort) {
        return pPort->HwStatus == OrvIoHwSerAvailable;
    });
    // With serial entries but none available the result is 0, and an empty list also gives 0;
    // callers use it only when the list is not empty.
    return it != m_apSerialPorts.end() ? static_cast<int>(it - m_apSerialPorts.begin()) : 0;
}

// Checks the port the settings name, else infrared when it can be used, else the default serial
// port.
void CCommTab::SelectSavedPort()
{
    // Starting from nothing checked means that, when no port is found, the page stays unchecked
    // and the wizard offers no Next.
    m_eChecked = ECommPortKind::eNone;
    m_uPicture = IDI_PORT_NONE;
    if (!m_apSerialPorts.empty())
        m_iSelectedSerial = m_iDefaultSerial;
    // The infrared record is checked whenever the settings name it, even if infrared is not usable
    // now.
    if (m_pIrPort != nullptr && IsSavedPort(*m_pIrPort)) {
        CheckInfrared();
        return;
    }
    if (const int iSaved = SavedSerial(); iSaved >= 0) {
        CheckSerial(iSaved);
        return;
    }
    if (IsInfraredUsable())
        CheckInfrared();
    else if (!m_apSerialPorts.empty())
        CheckSerial(m_iDefaultSerial);
    else
        LogErrorDev("CCommTab::SetupUI - No ports found!!!");
}

void CCommTab::CheckInfrared()
{
    m_eChecked = ECommPortKind::eInfrared;
    m_uPicture = IDI_PORT_INFRARED;
    // Infrared has no port list and no rate, so those controls leave the enabled set.
    m_setEnabled.erase(IDC_COMM_PORTS);
    m_setEnabled.erase(IDC_COMM_ADVANCED);
    m_strCurPortName = Terminated(m_pIrPort->szHwName);
}

void CCommTab::CheckSerial(int iEntry)
{
    m_eChecked = ECommPortKind::eSerial;
    m_uPicture = IDI_PORT_SERIAL;
    m_setEnabled.insert(IDC_COMM_PORTS);
    m_setEnabled.insert(IDC_COMM_ADVANCED);
    m_iSelectedSerial = iEntry;
    // Entry -1 leaves the name empty, so CheckedPort gives nullptr and OnApply shows the error
    // dialog.
    m_strCurPortName = iEntry >= 0 ? SerialName(static_cast<size_t>(iEntry)) : std::string();
}

// On: what the checked kind of port allows, while the broker runs. Off: every port control.
void CCommTab::EnableControls(bool bOn)
{
    // Every port control is removed first, so turning off leaves none enabled, and so does turning
    // on while the broker window is gone.
    for (const int iId : PORT_CONTROLS)
        m_setEnabled.erase(iId);
    if (!bOn || !m_dlg.IsIOBWindowValid())
        return;
    // Serial stays selectable whenever the broker runs, even with no serial port listed; the port
    // list and Advanced also need serial checked and a non-empty list.
    m_setEnabled.insert({IDC_COMM_PORT_GROUP, IDC_COMM_ACTIVATION_GROUP, IDC_COMM_PICTURE, IDC_COMM_ENABLE, IDC_COMM_SERIAL});
    if (IsInfraredUsable())
        m_setEnabled.insert(IDC_COMM_INFRARED);
    if (m_eChecked == ECommPortKind::eSerial && !m_apSerialPorts.empty())
        m_setEnabled.insert({IDC_COMM_PORTS, IDC_COMM_ADVANCED});
}

void CCommTab::ShowState(DWORD dwState)
{
    const auto eState = static_cast<PortState>(dwState);
    switch (eState) {
    case PortState::Uninitialized:
    case PortState::ErrorNotSetup:
        // No port to show yet; once a port was activated the broker is only passing through.
        if (!m_bActivatedSeen)
            PortSelectionLayout(false);
        return;
    case PortState::Activated:
        m_bActivatedSeen = true;
        return;
    case PortState::Initialized:
        return;
    default:
        break;
    }
    StateView view{};
    // An unknown state clears both texts and leaves the icon and the controls as they were.
    if (!FindStateView(eState, view)) {
        m_strStateLine.clear();
        m_strDescription.clear();
        LogErrorDev("CCommTab::OnNotifyConfigUpdate - unrecognized state %d", static_cast<int>(dwState));
        return;
    }
    const bool bInfrared = m_eChecked == ECommPortKind::eInfrared;
    std::string strPortName;
    // The name comes from the checked kind; with no kind checked, or serial with no entry, it is
    // empty.
    if (bInfrared)
        strPortName = Terminated(m_pIrPort->szHwName);
    else if (m_iSelectedSerial >= 0)
        strPortName = SerialName(static_cast<size_t>(m_iSelectedSerial));
    EnableControls(view.bControlsOn);
    if (view.iEnableChecked >= 0)
        m_bEnableChecked = view.iEnableChecked == 1;
    if (view.iIOBEnabled >= 0)
        m_bIOBEnabled = view.iIOBEnabled == 1;
    m_uStateIcon = view.uIcon;
    // Each state has a line for infrared and one for serial; e.g. a conflict shows the
    // infrared-off line for infrared and the serial-conflict line otherwise.
    m_strStateLine = KUtilFormatPort(bInfrared ? view.uLineInfrared : view.uLineSerial, strPortName);
    m_strDescription = KUtilLoadString(bInfrared ? view.uDescInfrared : view.uDescSerial);
}

const OrvIoPort* CCommTab::CheckedPort() const
{
    switch (m_eChecked) {
    case ECommPortKind::eInfrared:
        return m_pIrPort.get();
    case ECommPortKind::eSerial:
        // Entry -1 means no serial port is chosen, so there is no port.
        return m_iSelectedSerial >= 0 ? m_apSerialPorts[static_cast<size_t>(m_iSelectedSerial)].get() : nullptr;
    case ECommPortKind::eNone:
        break;
    }
    return nullptr;
}

void CCommTab::UpdateWizardButtons()
{
    // Next is offered only once a kind of port is checked; Back is always available.
    if (m_dlg.IsWizard())
        Sheet().SetWizardButtons(PSWIZB_BACK | (m_eChecked != ECommPortKind::eNone ? PSWIZB_NEXT : 0));
}

void CCommTab::RequestPause() const
{
    // Blocks the user-interface thread for the configured number of milliseconds.
    Sleep(m_dlg.Timings().uRequestPauseMs);
}
