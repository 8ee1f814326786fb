/*
 * Builds the port status tree from the checker's records: OnInitDialog loads the checker and,
 * through EnumPorts, turns each record into a PortItem branch appended to m_aPorts. Each branch
 * holds two sub-branches whose leaves are one formatted line per record field, with the code
 * fields named by the three text switches. Nothing here touches the screen; the view reads
 * Ports().
 */
#include "broker/dialogs/IOCheckDlg.h"

#include "broker/BrokerResource.h"
#include "broker/upload/BrokerText.h"
#include "common/HelpFormat.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "iocheck/OrvIoPort.h"

#include <string_view>

namespace {

// Whether the string loaded is not checked; the text is whatever BrokerLoadString left in it.
std::string Text(UINT uId)
{
    std::string strText;
    BrokerLoadString(uId, strText);
    return strText;
}

// A leaf: one format string filled with one value, collapsed and childless.
IOCheckItem Leaf(UINT uFormat, std::string_view svValue)
{
    return {HelpFormat(Text(uFormat), {svValue}), false, {}};
}

} // namespace

void CIOCheckDlg::OnInitDialog()
{
    const HRESULT hrLoad = m_portChecker.Load();
    if (FAILED(hrLoad)) {
        LogErrorDev("CIOCheckDlg::OnInitDialog - DynOrvIo1Load Failed = %lXh", UL(hrLoad));
        // Without a checker the tree stays empty and the failure is only logged.
        return;
    }
    // Records arrive in the checker's order; the counter starts at 1, so the first port listed is
    // number 1.
    const HRESULT hr = m_portChecker.EnumPorts([this](const OrvIoPort& port) {
        m_aPorts.push_back(PortItem(m_iPortCounter++, port));
    });
    // A failing enumeration keeps the ports already appended; the failure is logged and recorded
    // as the last result.
    if (hr != S_OK) {
        LogErrorApi("CCommTab::EnumIOPorts() - IoEnumPorts Failed");
        LastHrSet(ORVERR1_HR_FAILED);
    }
}

IOCheckItem CIOCheckDlg::PortItem(int iNumber, const OrvIoPort& port)
{
    IOCheckItem hardware{Text(IDS_IOCHECK_HARDWARE), true,
                         {Leaf(IDS_IOCHECK_HW_NAME, PortCheckerText(port.szHwName)),
                          Leaf(IDS_IOCHECK_HW_TYPE, PortTypeText(port.dwType)),
                          Leaf(IDS_IOCHECK_HW_STATUS, HwStatusText(port.HwStatus))}};
    IOCheckItem sti{Text(IDS_IOCHECK_STI), false,
                    {Leaf(IDS_IOCHECK_STI_CREATE_NAME, PortCheckerText(port.szStiCreateFileName)),
                     Leaf(IDS_IOCHECK_STI_DEVICE_NAME, PortCheckerText(port.szStiDeviceName)),
                     Leaf(IDS_IOCHECK_STI_STATUS, StiStatusText(port.StiStatus))}};
    // The root is expanded like Hardware, so a port shows its hardware lines at once while STI
    // stays folded.
    return {HelpFormat(Text(IDS_IOCHECK_PORT), {iNumber}), true, {std::move(hardware), std::move(sti)}};
}

const char* CIOCheckDlg::PortTypeText(DWORD dwType)
{
    switch (dwType) {
    case OrvIoPortTypeSerial: return "Serial";
    case OrvIoPortTypeInfraRed: return "InfraRed";
    case OrvIoPortTypeReserved: return "Reserved";
    case OrvIoPortTypeUnknown: return "Unknown";
    default: return "Invalid Entry";
    }
}

const char* CIOCheckDlg::HwStatusText(DWORD dwHwStatus)
{
    switch (dwHwStatus) {
    case OrvIoHwReserved: return "Reserved";
    case OrvIoHwSerAvailable: return "SerAvailable";
    case OrvIoHwSerOpenByUs: return "SerOpenByUs";
    case OrvIoHwSerOpenByOther: return "SerOpenByOther";
    case OrvIoHwSerUnknown: return "SerUnknown";
    case OrvIoHwIrYesComYesSock: return "IrYesComYesSock";
    case OrvIoHwIrYesComDisabled: return "IrYesComDisabled";
    case OrvIoHwIrYesComNoSock: return "IrYesComNoSock";
    case OrvIoHwIrNoComYesSock: return "IrNoComYesSock";
    case OrvIoHwIrNoComDisabled: return "IrNoComDisabled";
    case OrvIoHwIrNoComNoSock: return "IrNoComNoSock";
    case OrvIoHwIrUnknown: return "IrUnknown";
    case OrvIoHwUnknown: return "Unknown";
    default: return "Invalid Entry";
    }
}

const char* CIOCheckDlg::StiStatusText(DWORD dwStiStatus)
{
    switch (dwStiStatus) {
    case OrvIoStiReserved: return "Reserved";
    case OrvIoStiYesStiPort: return "YesStiPort";
    case OrvIoStiNoStiPort: return "NoStiPort";
    case OrvIoStiNoSti: return "NoSti";
    case OrvIoStiUnknown: return "Unknown";
    default: return "Invalid Entry";
    }
}
