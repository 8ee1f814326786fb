/*
 * Gathers the port checker's view of the serial and infrared ports as a tree of display items.
 * Opening the dialog loads the checker and, only if that worked, asks for ports by index from 0
 * until it reports no more. Each port becomes one numbered item with a "Hardware" branch and an
 * "STI" branch of formatted lines. An error partway through keeps the ports already added, and the
 * destructor unloads the checker only when it was loaded.
 */
#include "broker/IOCheckDlg.h"

#include "common/HelpFormat.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "iocheck/OrvIoPort.h"

#include <cstring>
#include <string_view>

namespace {

// A text field of the record, which the checker terminates (one that is not is cut).
std::string_view FieldText(const char (&szField)[MAX_PATH])
{
    // strnlen never reads past the array, so a field with no terminator becomes all MAX_PATH
    // characters rather than running into the next field.
    return {szField, strnlen(szField, sizeof szField)};
}

// A line with no children and a false flag; the value fills the format's "%s".
IOCheckItem Leaf(std::string_view svFormat, std::string_view svValue)
{
    return {HelpFormat(svFormat, {svValue}), false, {}};
}

} // namespace

CIOCheckDlg::~CIOCheckDlg()
{
    // The flag is set only after a successful load, so a failed load is never unloaded.
    if (m_bPortCheckerLoaded)
        DynOrvIo1Unload();
}

void CIOCheckDlg::OnInitDialog()
{
    // Without the checker the port list stays empty.
    if (LoadPortChecker())
        EnumIOPorts();
}

bool CIOCheckDlg::LoadPortChecker()
{
    // Only the enumerator and the logging switch are asked for; the other two entry points are
    // left unrequested.
    const HRESULT hr = DynOrvIo1Load(nullptr, &m_pfnOrvIoEnumPorts, nullptr, &m_pfnOrvIoSetReleaseLogging);
    if (FAILED(hr)) {
        LogErrorDev("CIOCheckDlg::OnInitDialog - DynOrvIo1Load Failed = %lXh", UL(hr));
        return false;
    }
    m_bPortCheckerLoaded = true;
    return true;
}

void CIOCheckDlg::EnumIOPorts()
{
    // Release logging is switched on before the first enumeration call.
    m_pfnOrvIoSetReleaseLogging(TRUE);
    for (DWORD dwIndex = 0;; ++dwIndex) {
        OrvIoPort port{};
        // The record is zeroed and its size set afresh on each pass, so nothing from the port
        // before carries over.
        port.dwSize = sizeof port;
        const HRESULT hr = m_pfnOrvIoEnumPorts(dwIndex, &port);
        // The end of the list is the normal way out and sets no error.
        if (hr == ORVIO_HR_NO_MORE_ITEMS)
            return;
        // Any other result, including a success code other than S_OK, ends the walk and records a
        // failure; ports already added stay.
        if (hr != S_OK) {
            LogErrorApi("CCommTab::EnumIOPorts() - IoEnumPorts Failed");
            LastHrSet(ORVERR1_HR_FAILED);
            return;
        }
        // The number comes from m_iPortCounter, which is not reset here, so a second enumeration
        // would go on counting.
        m_aPorts.push_back(PortItem(m_iPortCounter++, port));
    }
}

IOCheckItem CIOCheckDlg::PortItem(int iNumber, const OrvIoPort& port)
{
    IOCheckItem hardware{"Hardware", true,
                         {Leaf("Name:          %s", FieldText(port.szHwName)),
                          Leaf("Type:           %s", PortTypeText(port.dwType)),
                          Leaf("Status:         %s", HwStatusText(port.HwStatus))}};
    IOCheckItem sti{"STI", false,
                    {Leaf("CreateName:      %s", FieldText(port.szStiCreateFileName)),
                     Leaf("DeviceName:     %s", FieldText(port.szStiDeviceName)),
                     Leaf("Status:                %s", StiStatusText(port.StiStatus))}};
    // For iNumber 2 the top line reads "Enumerated Port 2", with Hardware first and STI second
    // below it.
    return {HelpFormat("Enumerated Port %d", {iNumber}), true, {std::move(hardware), std::move(sti)}};
}

const char* CIOCheckDlg::PortTypeText(DWORD dwType)
{
    switch (dwType) {
    case OrvIoPortTypeSerial: return "Serial";
    case OrvIoPortTypeInfraRed: return "InfraRed";
    case OrvIoPortTypeReserved: return "Reserved";
    case OrvIoPortTypeUnknown: return "Unknown";
    // A type outside the four known constants is shown as "Invalid Entry" instead of failing; the
    // two status lookups below do the same.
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
