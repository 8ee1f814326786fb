/*
 * Holds the wizard's logic with no widgets: the current step, the step's string id, the listed
 * serial ports, the selection and the outcome. Every change goes out through Changed to whichever
 * view has set the callback. OnInitPage either jumps straight to the update when a port is already
 * known, or lists the ports and shows the first step. Next and Back move between steps 6 and 10.
 * Next on step 10 runs the injected FnRunProgress with a CProgDlg that lives only for that call,
 * then turns the returned status into an icon and text. CKUpdateDlg owns the sheet, the file and
 * port names and the page, and the page keeps a reference back to it.
 */
#include "updater/PropPage.h"

#include <orv/platform/Registry.h>

#include "common/HelpFormat.h"
#include "common/HelpReg.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "iocheck/OrvIo1.h"
#include "updater/ProgDlg.h"
#include "updater/UpdaterResource.h"
#include "updater/UpdaterText.h"
#include "updater/WorkerThrd.h"

#include <strings.h>

namespace {

constexpr const char* UPDATER_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared\\OrvKUpdt";
constexpr const char* SEL_COM_PORT = "SelComPort";
// Size in bytes of the buffer the saved port name is read into.
constexpr DWORD SEL_COM_PORT_CB = 64;

// The step text of each step, 6 to 10.
constexpr UINT STEP_TEXTS[] = {IDS_STEP_WELCOME, IDS_STEP_SEND_PAGES, IDS_STEP_CHOOSE_PORT, IDS_STEP_DOWNLOAD_MODE,
                               IDS_STEP_READY};

bool IsListedHwStatus(DWORD dwHwStatus)
{
    // Only ports in one of these three states are listed, including one held by another program.
    return dwHwStatus == OrvIoHwSerAvailable || dwHwStatus == OrvIoHwSerOpenByUs ||
           dwHwStatus == OrvIoHwSerOpenByOther;
}

} // namespace

CPropPage::CPropPage(CKUpdateDlg& dlg, FnRunProgress fnRunProgress)
    : m_dlg(dlg), m_fnRunProgress(std::move(fnRunProgress))
{
}

void CPropPage::OnInitPage()
{
    // A port is already set, which means it came from the command line.
    if (!m_dlg.PortName().empty()) {
        // The direct form: the update runs at once.
        m_iStep = STEP_READY;
        // With the step at STEP_READY, Next runs the update instead of advancing.
        OnWizardNext();
        return;
    }
    ListPorts();
    ShowStep(STEP_FIRST);
}

// The usable serial ports, as the port checker finds them, the one saved last selected (else the
// first).
void CPropPage::ListPorts()
{
    char szSaved[SEL_COM_PORT_CB] = "";
    DWORD cbSaved = sizeof szSaved;
    HelpRegGetSz(HKEY_CURRENT_USER, UPDATER_KEY, SEL_COM_PORT, szSaved, &cbSaved, FALSE);
    OrvIoSetReleaseLogging(TRUE);
    // Enumeration stops at the first result other than S_OK. ORVIO_HR_NO_MORE_ITEMS is the normal
    // end; any other code is logged, and the ports found so far are kept.
    for (DWORD dwIndex = 0;; ++dwIndex) {
        OrvIoPort port{};
        // The enumerator is told the structure's size.
        port.dwSize = sizeof port;
        const HRESULT hr = OrvIoEnumPorts(dwIndex, &port);
        if (hr != S_OK) {
            if (hr != ORVIO_HR_NO_MORE_ITEMS)
                LogErrorDev("CPropPage::OnInitDialog - OrvIoEnumPorts Failed = %lXh", static_cast<unsigned long>(hr));
            break;
        }
        if (port.dwType == OrvIoPortTypeSerial && IsListedHwStatus(port.HwStatus)) {
            // The index is taken before emplace_back, so it is the new entry's position. The match
            // ignores case, and if several names match, the last one wins.
            if (strcasecmp(port.szHwName, szSaved) == 0)
                m_iSelectedPort = static_cast<int>(m_astrPorts.size());
            m_astrPorts.emplace_back(port.szHwName);
        }
    }
    // Falls back to the first port; the selection stays -1 when no port was listed.
    if (m_iSelectedPort < 0 && !m_astrPorts.empty())
        m_iSelectedPort = 0;
}

void CPropPage::SelectPort(int iPort)
{
    // An index out of range is ignored, but Changed still runs so the view puts its combo box back
    // on the kept selection.
    if (iPort >= 0 && static_cast<size_t>(iPort) < m_astrPorts.size())
        m_iSelectedPort = iPort;
    Changed();
}

void CPropPage::ShowStep(int iStep)
{
    m_iStep = iStep;
    // iStep must be between STEP_FIRST and STEP_READY; step 10 reads index 4, IDS_STEP_READY.
    m_uStepTextId = STEP_TEXTS[iStep - STEP_FIRST];
    // The first step offers no Back.
    DWORD dwButtons = iStep == STEP_FIRST ? PSWIZB_NEXT : PSWIZB_BACK | PSWIZB_NEXT;
    // Without a port to choose there is nothing to update through.
    if (iStep == STEP_PORT && m_astrPorts.empty())
        dwButtons &= ~PSWIZB_NEXT;
    Sheet().SetWizardButtons(dwButtons);
    Changed();
}

int CPropPage::OnWizardNext()
{
    // Steps 6 to 9 advance, 10 runs the update and 11 does nothing. ORV_WIZARD_STAY keeps the
    // sheet on this one page, which is reused for every step.
    if (m_iStep < STEP_READY)
        ShowStep(m_iStep + 1);
    else if (m_iStep == STEP_READY)
        RunUpdate();
    return ORV_WIZARD_STAY;
}

int CPropPage::OnWizardBack()
{
    // Back works only from steps 7 to 10.
    if (m_iStep > STEP_FIRST && m_iStep <= STEP_READY)
        ShowStep(m_iStep - 1);
    return ORV_WIZARD_STAY;
}

void CPropPage::RunUpdate()
{
    // While the progress dialog runs, the step text reads IDS_IN_PROGRESS and IsOutcomeShown stays
    // false until the text id becomes 0.
    m_iStep = STEP_OUTCOME;
    m_uStepTextId = IDS_IN_PROGRESS;
    // Cancel now reads Close, Finish reads Done, and Finish is the only button enabled.
    Sheet().CancelToClose(UpdaterString(IDS_CLOSE));
    Sheet().SetFinishText(UpdaterString(IDS_DONE));
    Sheet().SetWizardButtons(PSWIZB_FINISH);
    Changed();

    // A port from the command line is kept; otherwise the listed port the user selected is used.
    if (m_dlg.PortName().empty() && m_iSelectedPort >= 0)
        m_dlg.SetPortName(m_astrPorts[static_cast<size_t>(m_iSelectedPort)]);
    // The port used is remembered; an empty one never replaces the user's choice.
    const std::string& strPort = m_dlg.PortName();
    // The size written includes the terminating null.
    if (!strPort.empty())
        HelpRegSet(HKEY_CURRENT_USER, UPDATER_KEY, SEL_COM_PORT, reinterpret_cast<const BYTE*>(strPort.c_str()),
                   static_cast<DWORD>(strPort.size() + 1), REG_SZ, TRUE, "", TRUE);

    DWORD dwStatus = UpdateStatusFailed;
    {
        // The inner scope destroys the progress dialog before the outcome is shown.
        CProgDlg progress(strPort, m_dlg.FileName());
        dwStatus = m_fnRunProgress(progress);
    }
    LogStatusUser("CPropPage::OnWizardNext - Update Status = %lu", static_cast<unsigned long>(dwStatus));
    m_outcome = OutcomeOf(dwStatus);
    // A text id of 0 is what marks the outcome as shown.
    m_uStepTextId = 0;
    Changed();
}

CPropPage::Outcome CPropPage::OutcomeOf(DWORD dwStatus)
{
    switch (dwStatus) {
    case UpdateStatusFailed:
    case UpdateStatusPortInUse:
    case UpdateStatusNoAnswer:
    case UpdateStatusOtherProtocol:
        // The string is IDS_INIT_ERROR plus the status's distance from UpdateStatusFailed, so
        // UpdateStatusFailed itself reads IDS_INIT_ERROR.
        return {EIcon::eError, UpdaterString(IDS_INIT_ERROR + (dwStatus - UpdateStatusFailed))};
    case UpdateStatusComplete: return {EIcon::eProgram, UpdaterString(IDS_UPDATE_SUCCESSFUL)};
    case UpdateStatusCancelled: return {EIcon::eExclamation, UpdaterString(IDS_CANCELLED)};
    case UpdateStatusCancelledWaiting: return {EIcon::eExclamation, UpdaterString(IDS_CANCELLED_WAITING)};
    case UpdateStatusSyncError: return {EIcon::eError, UpdaterString(IDS_SYNC_ERROR)};
    case 0xF9: return {EIcon::eError, UpdaterString(IDS_INTERNAL_ERROR)};
    case 0xFA: return {EIcon::eError, UpdaterString(IDS_IMAGE_ERROR)};
    case 0xFB: return {EIcon::eError, UpdaterString(IDS_POWERED_OFF)};
    default: break;
    }
    // One string per status in the range: 0xF3 reads IDS_RCVR_ERROR + 2.
    if (dwStatus >= 0xF1 && dwStatus <= 0xF7)
        return {EIcon::eError, UpdaterString(IDS_RCVR_ERROR + (dwStatus - 0xF1))};
    // Any other status is formatted as a number into IDS_UPDATE_FAILED_CODE.
    return {EIcon::eError, HelpFormat(UpdaterString(IDS_UPDATE_FAILED_CODE), {dwStatus})};
}

void CPropPage::Changed()
{
    // Until a view sets the callback, changes go unreported, as in the direct form, whose update
    // runs before a view exists.
    if (m_fnChanged)
        m_fnChanged();
}

CKUpdateDlg::CKUpdateDlg(std::string strTitle, std::string strFileName, std::string strPortName,
                         CPropPage::FnRunProgress fnRunProgress)
    : m_sheet(EOrvSheetMode::eWizard, std::move(strTitle)), m_strFileName(std::move(strFileName)),
      m_strPortName(std::move(strPortName)), m_page(*this, std::move(fnRunProgress))
{
    // m_page is declared after the sheet and both names, so those exist before the page's
    // constructor stores its reference to this object.
    m_sheet.AddPage(m_page);
}
