/*
 * Supplies the data of the port configuration error dialog. It builds a sentence naming the port
 * and a list of probable causes, worked out from the port's type, hardware status and still-image
 * status. It also reads the two registry values that the Help button needs to open the user
 * guide's troubleshooting page. OnInitDialog reads those values, formats the sentence and loads
 * each cause's text; OnHelp only uses what was read.
 */
#include "utility/CommCfgErr.h"

#include <orv/platform/Registry.h>

#include "common/DynOrvReg1.h"
#include "common/LogClient.h"
#include "iocheck/OrvIoPort.h"
#include "common/HelpGuide.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilSettings.h"
#include "utility/KUtilText.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace {

// Membership test over a short inline list of status values.
bool IsOneOf(DWORD dw, std::initializer_list<DWORD> adw)
{
    return std::ranges::find(adw, dw) != adw.end();
}

} // namespace

std::vector<UINT> CCommCfgErr::CausesFor(const OrvIoPort* in_pPort)
{
    // With no port record, the configuration cause is the only one offered.
    if (in_pPort == nullptr)
        return {IDS_CAUSE_PORT_CONFIGURATION};
    const DWORD dwType = in_pPort->dwType;
    const DWORD dwHw = in_pPort->HwStatus;
    const bool bInfrared = dwType == OrvIoPortTypeInfraRed;
    const bool bSerial = dwType == OrvIoPortTypeSerial;
    std::vector<UINT> auCauses;
    // A cause that two tests find is listed once.
    const auto fnAddIf = [&auCauses](bool bHolds, UINT uCause) {
        if (bHolds && std::ranges::find(auCauses, uCause) == auCauses.end())
            auCauses.push_back(uCause);
    };
    // The tests run in this order and each cause is added at its first hit, so this order is the
    // display order; e.g. an infrared port with OrvIoHwIrNoComDisabled gives the disabled cause,
    // then the missing-drivers cause, plus the STI cause if that status also holds.
    fnAddIf(bInfrared && IsOneOf(dwHw, {OrvIoHwIrYesComDisabled, OrvIoHwIrNoComDisabled}), IDS_CAUSE_IR_DISABLED);
    // A port that is neither infrared nor serial counts as a configuration problem.
    fnAddIf(!bInfrared && !bSerial, IDS_CAUSE_PORT_CONFIGURATION);
    fnAddIf(bSerial && dwHw == OrvIoHwSerOpenByOther, IDS_CAUSE_PORT_IN_USE);
    fnAddIf(bSerial && dwHw == OrvIoHwSerAvailable, IDS_CAUSE_MODEM);
    fnAddIf(bInfrared && IsOneOf(dwHw, {OrvIoHwIrNoComYesSock, OrvIoHwIrNoComDisabled, OrvIoHwIrNoComNoSock}),
            IDS_CAUSE_NO_IRDA_DRIVERS);
    // Infrared without sockets and not switched off: its service does not answer.
    fnAddIf(bInfrared && IsOneOf(dwHw, {OrvIoHwIrYesComNoSock, OrvIoHwIrNoComNoSock}), IDS_CAUSE_IR_SERVICE);
    fnAddIf(in_pPort->StiStatus == OrvIoStiNoStiPort, IDS_CAUSE_NO_STI_ENTRY);
    fnAddIf(IsOneOf(dwHw, {OrvIoHwSerOpenByUs, OrvIoHwIrYesComNoSock}), IDS_CAUSE_INCOMPLETE_INSTALL);
    // The unknown statuses add the configuration cause, which the duplicate check keeps from
    // showing twice when the type test already added it.
    fnAddIf(IsOneOf(dwHw, {OrvIoHwSerUnknown, OrvIoHwIrUnknown, OrvIoHwUnknown}), IDS_CAUSE_PORT_CONFIGURATION);
    return auCauses;
}

void CCommCfgErr::OnInitDialog()
{
    GetRegSettings();
    // With no port the sentence stays empty; the name is cut at its first NUL or after MAX_PATH
    // characters, so an unterminated name is not read past its field.
    if (m_pPort != nullptr)
        m_strSentence = KUtilFormatPort(IDS_CANNOT_OPEN_PORT, std::string_view(m_pPort->szHwName,
                                                                               strnlen(m_pPort->szHwName, MAX_PATH)));
    for (const UINT uCause : CausesFor(m_pPort))
        m_astrCauses.push_back(KUtilLoadString(uCause));
}

void CCommCfgErr::OnHelp() const
{
    // Both values may be empty if reading stopped early and are passed on as they are; a failure
    // to open the page is only logged.
    if (!HelpGuideOpen(m_hParent, HelpGuidePage(m_strPathToUserGuide, m_strIoTroubleShooterIndex)))
        LogErrorApi("CCommInitErr::OnHelp - HelpShellExecute failed");
}

// A value that cannot be read ends the reading: it and the one after it stay empty.
void CCommCfgErr::GetRegSettings()
{
    // Only the string getter is requested; every other slot is nullptr.
    PFNHELPREGGETSZ pfnHelpRegGetSz = nullptr;
    if (FAILED(DynOrvReg1Load(nullptr, &pfnHelpRegGetSz, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr))) {
        LogErrorDev("CCommCfgErr::OnInitDialog - DynOrvReg1Load failed");
        return;
    }
    const CDynOrvReg1Loaded reg1;
    for (auto [pszValue, pstrTarget] : {std::pair{"PathToUserGuide", &m_strPathToUserGuide},
                                        std::pair{"IoTroubleShooterIndex", &m_strIoTroubleShooterIndex}}) {
        // Each read gets a fresh MAX_PATH buffer, with its size in bytes passed in cbValue.
        char szValue[MAX_PATH] = "";
        DWORD cbValue = sizeof szValue;
        if (FAILED(pfnHelpRegGetSz(HKEY_LOCAL_MACHINE, IOB_KEY_COMM, pszValue, szValue, &cbValue, TRUE)))
            return;
        *pstrTarget = szValue;
        // Values are logged only when the debug setup flag is exactly 1.
        if (g_dwDebugSetup == 1)
            LogStatusDebug("CCommCfgErr::OnInitDialog - %s = %s", pszValue, szValue);
    }
}
