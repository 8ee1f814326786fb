/*
 * Backs the dialog that explains why the broker could not open its port. OnInitDialog loads the
 * port checker and reads the selected port's name, STI moniker, user guide path and troubleshooter
 * index from the Communication key. It then builds the sentence that names the port and looks up
 * that port's record by name. CausesFor turns the record, or its absence, together with the port
 * state into an ordered list of cause string ids and one icon, and the matching texts fill
 * m_astrCauses. Reading the settings must come before the lookup, which matches against
 * m_szSelPortName, and OnHelp later uses the guide path and index read at the same time.
 */
#include "broker/dialogs/CommInitErr.h"

#include "broker/upload/BrokerText.h"
#include "common/BrokerSettings.h"
#include "common/DynOrvReg1.h"
#include "common/HelpFormat.h"
#include "common/HelpGuide.h"
#include "common/HelpWc1.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "iocheck/OrvIoPort.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace {

constexpr const char* VALUE_SEL_PORT_NAME = "SelPortName";
constexpr const char* VALUE_SEL_PORT_STI_MONIKER = "SelPortSTIMoniker";
constexpr const char* VALUE_PATH_TO_USER_GUIDE = "PathToUserGuide";
constexpr const char* VALUE_IO_TROUBLESHOOTER_INDEX = "IoTroubleShooterIndex";

// A linear search; for example, IsOneOf(dw, {a, b}) is true only when dw equals a or b.
bool IsOneOf(DWORD dw, std::initializer_list<DWORD> adw)
{
    return std::ranges::find(adw, dw) != adw.end();
}

} // namespace

// Causes are listed in the order the tests below add them. The icon is the one given by the last
// call to fnAdd, even when that call added no new id. For example, a serial port in
// ErrorCantListen with OrvIoHwSerAvailable adds PORT_IN_USE with IDI_PORT_CONFLICT, then MODEM
// with IDI_PORT_ERROR, so the icon ends as IDI_PORT_ERROR.
CCommInitErr::Causes CCommInitErr::CausesFor(const OrvIoPort* pPort, PortState ePortState)
{
    Causes causes{{}, IDI_PORT_ERROR};
    // A cause that two tests find is listed once.
    const auto fnAdd = [&causes](UINT uId, UINT uIcon) {
        if (std::ranges::find(causes.auIds, uId) == causes.auIds.end())
            causes.auIds.push_back(uId);
        causes.uIcon = uIcon;
    };
    // A port that could not be listened on, or that disabled itself, is read as held by another
    // program or switched off, whichever the port type allows.
    const bool bHeldOrOff = ePortState == PortState::ErrorCantListen || ePortState == PortState::SelfDisabled;
    // Infrared without sockets and not switched off: its service does not answer. That explains a
    // port that could not be had, so the generic causes of that state (a missing or unplugged port,
    // an incomplete installation) are not guessed in addition.
    const bool bIrNoService = pPort != nullptr && pPort->dwType == OrvIoPortTypeInfraRed &&
                              IsOneOf(pPort->HwStatus, {OrvIoHwIrYesComNoSock, OrvIoHwIrNoComNoSock});
    const bool bNotAvailable = ePortState == PortState::ErrorNotAvailable && !bIrNoService;
    // Without a record the only cause is the configuration. The bNotAvailable check below would
    // add that same id again, and it is skipped as a duplicate.
    if (pPort == nullptr) {
        fnAdd(IDS_CAUSE_PORT_CONFIGURATION, IDI_PORT_ERROR);
    } else {
        const DWORD dwHw = pPort->HwStatus;
        if (pPort->dwType == OrvIoPortTypeInfraRed) {
            if (bHeldOrOff || IsOneOf(dwHw, {OrvIoHwIrYesComDisabled, OrvIoHwIrNoComDisabled}))
                fnAdd(IDS_CAUSE_IR_DISABLED, IDI_PORT_CONFLICT);
        } else if (pPort->dwType == OrvIoPortTypeSerial) {
            if (bHeldOrOff || dwHw == OrvIoHwSerOpenByOther)
                fnAdd(IDS_CAUSE_PORT_IN_USE, IDI_PORT_CONFLICT);
            if (dwHw == OrvIoHwSerAvailable)
                fnAdd(IDS_CAUSE_MODEM, IDI_PORT_ERROR);
        } else {
            fnAdd(IDS_CAUSE_PORT_CONFIGURATION, IDI_PORT_ERROR);
        }
        if (pPort->dwType == OrvIoPortTypeInfraRed &&
            IsOneOf(dwHw, {OrvIoHwIrNoComYesSock, OrvIoHwIrNoComDisabled, OrvIoHwIrNoComNoSock}))
            fnAdd(IDS_CAUSE_NO_IRDA_DRIVERS, IDI_PORT_ERROR);
        if (bIrNoService)
            fnAdd(IDS_CAUSE_IR_SERVICE, IDI_PORT_ERROR);
        if (pPort->StiStatus == OrvIoStiNoStiPort)
            fnAdd(IDS_CAUSE_NO_STI_ENTRY, IDI_PORT_ERROR);
        // For example, a serial port with OrvIoHwSerUnknown in ErrorNotAvailable gets
        // INCOMPLETE_INSTALL here and PORT_CONFIGURATION on the next test, and the bNotAvailable
        // check below then adds nothing.
        if (IsOneOf(dwHw, {OrvIoHwSerOpenByUs, OrvIoHwIrYesComNoSock}) || bNotAvailable)
            fnAdd(IDS_CAUSE_INCOMPLETE_INSTALL, IDI_PORT_ERROR);
        if (IsOneOf(dwHw, {OrvIoHwSerUnknown, OrvIoHwIrUnknown, OrvIoHwUnknown}))
            fnAdd(IDS_CAUSE_PORT_CONFIGURATION, IDI_PORT_ERROR);
    }
    // This runs with or without a record. When the configuration cause is not listed yet, it goes
    // last.
    if (bNotAvailable)
        fnAdd(IDS_CAUSE_PORT_CONFIGURATION, IDI_PORT_ERROR);
    return causes;
}

void CCommInitErr::OnInitDialog()
{
    // The settings are read even when the checker fails to load, so the sentence still names the
    // port.
    const bool bPortChecker = LoadPortChecker();
    GetRegSettings();

    std::string strFormat;
    // A string that cannot be loaded is logged and the dialog goes on with whatever strFormat
    // holds.
    if (!BrokerLoadString(IDS_CANNOT_OPEN_PORT, strFormat))
        LogErrorApi("CCommInitErr::OnInitDialog - LoadString %u Failed", IDS_CANNOT_OPEN_PORT);
    m_strSentence = HelpFormat(strFormat, {std::string_view(m_szSelPortName)});

    OrvIoPort port{};
    // S_FALSE, an enumeration failure and a checker that did not load all pass a null record to
    // CausesFor, which then gives only the configuration cause.
    const bool bFound = bPortChecker && EnumIOPorts(&port) == S_OK;
    const Causes causes = CausesFor(bFound ? &port : nullptr, m_ePortState);
    for (const UINT uId : causes.auIds) {
        std::string strCause;
        // A text that fails to load is still pushed, so m_astrCauses keeps one entry for each id
        // in the same order.
        if (!BrokerLoadString(uId, strCause))
            LogErrorApi("CCommInitErr::OnInitDialog - LoadString %u Failed", uId);
        m_astrCauses.push_back(std::move(strCause));
    }
    m_uIcon = causes.uIcon;
}

bool CCommInitErr::LoadPortChecker()
{
    const HRESULT hr = m_portChecker.Load();
    if (FAILED(hr)) {
        LogErrorDev("CCommInitErr::OnInitDialog - DynOrvIo1Load Failed = %lXh", UL(hr));
        return false;
    }
    return true;
}

// Each value that cannot be read ends the reading: the values after it stay empty.
void CCommInitErr::GetRegSettings()
{
    try {
        PFNHELPREGGETSZ pfnHelpRegGetSz = nullptr;
        // Only the function that reads string values is requested; every other slot is null.
        ThrowIfFailed(DynOrvReg1Load(nullptr, &pfnHelpRegGetSz, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr));
        const CDynOrvReg1Loaded reg1;
        // cbTarget is a copy made for each call, so every read starts from its own buffer's full
        // size.
        const auto fnRead = [&](const char* pszValue, char* pszTarget, DWORD cbTarget) {
            ThrowIfFailed(pfnHelpRegGetSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMMUNICATION, pszValue, pszTarget, &cbTarget, TRUE));
        };
        fnRead(VALUE_SEL_PORT_NAME, m_szSelPortName, sizeof m_szSelPortName);
        // The values read are logged only when g_dwDebugSetup is exactly 1.
        if (g_dwDebugSetup == 1)
            LogStatusDebug("CCommInitErr::GetRegSettings - m_szSelPortName = %s", m_szSelPortName);
        fnRead(VALUE_SEL_PORT_STI_MONIKER, m_szStiDeviceName, sizeof m_szStiDeviceName);
        // A failed wide conversion throws like a failed read, so the guide path and troubleshooter
        // index stay empty.
        if (HelpMbsToWcs(m_wszStiDeviceName, m_szStiDeviceName, MAX_PATH) < 0) {
            LogErrorDev("CCommInitErr::GetRegSettings - HelpMbsToWcs Failed");
            ThrowHr(ORVERR1_HR_FAILED);
        }
        if (g_dwDebugSetup == 1)
            LogStatusDebug("CCommInitErr::GetRegSettings - m_szStiDeviceName = %s", m_szStiDeviceName);
        fnRead(VALUE_PATH_TO_USER_GUIDE, m_szPathToUserGuide, sizeof m_szPathToUserGuide);
        if (g_dwDebugSetup == 1)
            LogStatusDebug("CCommInitErr::GetRegSettings - m_szPathToUserGuide = %s", m_szPathToUserGuide);
        fnRead(VALUE_IO_TROUBLESHOOTER_INDEX, m_szIoTroubleShooterIndex, sizeof m_szIoTroubleShooterIndex);
        if (g_dwDebugSetup == 1)
            LogStatusDebug("CCommInitErr::GetRegSettings - m_szIoTroubleShooterIndex = %s", m_szIoTroubleShooterIndex);
    } catch (const CHrError&) {
        LogErrorDev("CCommInitErr::GetRegSettings - Failed");
    }
}

// S_OK with the selected port's record, S_FALSE when no port has its name, ORVERR1_HR_FAILED when
// the port checker cannot tell. The enumeration runs to its end, so that the checker frees its list.
HRESULT CCommInitErr::EnumIOPorts(OrvIoPort* out_pPort)
{
    bool bFound = false;
    // The callback keeps only the first port whose converted hardware name equals the selected
    // name. It never stops the enumeration, so later ports with the same name are ignored.
    const HRESULT hr = m_portChecker.EnumPorts([&](const OrvIoPort& port) {
        if (!bFound && PortCheckerText(port.szHwName) == m_szSelPortName) {
            *out_pPort = port;
            bFound = true;
        }
    });
    // Any result other than S_OK counts as failure, even if a matching record has already been
    // copied into *out_pPort.
    if (hr != S_OK) {
        LogErrorApi("CCommInitErr::EnumIOPorts() - IoEnumPorts Failed");
        return ORVERR1_HR_FAILED;
    }
    LogStatusDev(bFound ? "CCommInitErr::EnumIOPorts() - port found" : "CCommInitErr::EnumIOPorts() - port not found");
    return bFound ? S_OK : S_FALSE;
}

void CCommInitErr::OnHelp()
{
    // The page is built from the guide path and troubleshooter index that GetRegSettings read,
    // which stay empty if that reading stopped early.
    if (!HelpGuideOpen(m_hParent, HelpGuidePage(m_szPathToUserGuide, m_szIoTroubleShooterIndex)))
        LogErrorApi("CCommInitErr::OnHelp - HelpShellExecute failed");
}
