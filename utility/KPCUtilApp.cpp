/*
 * Runs the utility from its start to its exit code. It loads the language library, opens the log,
 * takes the single-instance mutex and reads the debug settings, and only then acts on the command
 * line, so a second start ends before any command is handled. A registry command ends without a
 * window; any other command runs the sheet modally. ExitInstance may run twice, from the caller
 * and from the destructor, and still releases the mutex and unloads the language library at most
 * once each.
 */
#include "utility/KPCUtilApp.h"

#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Window.h>
#include <orv/ui/Application.h>

#include "common/DynOrvDeb1.h"
#include "common/HelpResDll.h"
#include "common/HelpSwitch.h"
#include "common/HelpShellExecute.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "comserver/BusServer1.h"
#include "utility/KPCUtilDlgView.h"
#include "utility/KUtilDialogs.h"
#include "utility/KUtilRegSrvr.h"
#include "utility/KUtilResource.h"
#include "utility/KUtilSettings.h"

#include <QApplication>

#include <utility>

namespace {

constexpr const char* FIRST_INSTANCE_MUTEX = "KUtilFirstInstance";

constexpr HelpSwitch<EKUtilCommand> SWITCHES[] = {
    {"REGSERVER", EKUtilCommand::eRegServer},
    {"UNREGSERVER", EKUtilCommand::eUnregServer},
    {"USERSETUP", EKUtilCommand::eUserSetup},
    {"RESET", EKUtilCommand::eReset},
};

} // namespace

EKUtilCommand KUtilParseCommandLine(const std::vector<std::string>& in_astrArgs)
{
    return HelpLastSwitch<EKUtilCommand>(in_astrArgs, SWITCHES, EKUtilCommand::eSheet);
}

EKUtilMode KUtilModeOf(EKUtilCommand in_eCommand)
{
    // eSheet and the registry commands all map to eNormal. The registry commands return before
    // RunSheet, so they never reach the sheet.
    switch (in_eCommand) {
    case EKUtilCommand::eUserSetup: return EKUtilMode::eUserSetup;
    case EKUtilCommand::eReset: return EKUtilMode::eReset;
    default: return EKUtilMode::eNormal;
    }
}

CKPCUtilApp::~CKPCUtilApp()
{
    ExitInstance();
}

int CKPCUtilApp::InitInstance(const std::vector<std::string>& in_astrArgs)
{
    m_bLanguage = SUCCEEDED(HelpResDllAfxLoad(eLangLocRegistry, nullptr, ".exe"));
    OrvUiUseLanguage(HelpResDllLanguage());
    HelpShellExecuteSetFirstString(IDS_SHELLEXEC_FIRST);
    if (FAILED(LogInit(nullptr, 3, nullptr, nullptr)))
        return 1;
    const HRESULT hrFirst = FirstInstance();
    // S_FALSE means another utility is running and has been brought forward, so this start ends
    // with 0. A failure to create the mutex ends with 1.
    if (hrFirst != S_OK)
        return hrFirst == S_FALSE ? 0 : 1;
    LogRemove();   // the mutex is ours: the log is no other utility's
    if (FAILED(LoadDebugSettings()))
        return 1;
    const EKUtilCommand eCommand = KUtilParseCommandLine(in_astrArgs);
    switch (eCommand) {
    case EKUtilCommand::eRegServer:
        return SUCCEEDED(KUtilRegServer()) ? 0 : 1;
    case EKUtilCommand::eUnregServer:
        return SUCCEEDED(KUtilUnregServer()) ? 0 : 1;
    default:
        return RunSheet(KUtilModeOf(eCommand));
    }
}

HRESULT CKPCUtilApp::FirstInstance()
{
    m_hMutex.Reset(CreateMutex(nullptr, FALSE, FIRST_INSTANCE_MUTEX));
    if (!m_hMutex) {
        LogErrorApi("CKPCUtilApp::InitInstance - CreateMutex Failed = %lu", UL(GetLastError()));
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    // A zero timeout tests without waiting. WAIT_ABANDONED_0 means an earlier holder ended without
    // releasing the mutex; ownership still passes to this process.
    const DWORD dwWait = WaitForSingleObject(m_hMutex.Get(), 0);
    if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED_0) {
        m_bLocked = true;
        return LastHrSet(S_OK);
    }
    // The answer is S_FALSE even when no sheet window is found. The handle is dropped without a
    // release because this process never owned the mutex.
    const HWND hFirst = FindWindow(KUTIL_SHEET_CLASS, nullptr);
    if (hFirst != 0 && !SetForegroundWindow(hFirst))
        LogErrorApi("CKPCUtilApp::InitInstance - SetForegroundWindow Failed = %lu", UL(GetLastError()));
    m_hMutex.Reset();
    return LastHrSet(S_FALSE);
}

void CKPCUtilApp::ExitInstance()
{
    // std::exchange clears the flag while testing it, so a second call releases nothing.
    if (std::exchange(m_bLocked, false))
        ReleaseMutex(m_hMutex.Get());
    m_hMutex.Reset();
    if (m_bLanguage)
        HelpResDllAfxUnload();
    m_bLanguage = false;
}

HRESULT CKPCUtilApp::LoadDebugSettings()
{
    const HRESULT hr = DynOrvDeb1DebugInit(HKEY_LOCAL_MACHINE, KUTIL_KEY_DEBUG, nullptr, nullptr, &g_dwDebugSetup, nullptr);
    // The bus server receives the debug setup whatever hr says; hr only decides whether start-up
    // goes on.
    BusServer1SetDebugSetup(g_dwDebugSetup);
    return LastHrSet(hr);
}

int CKPCUtilApp::RunSheet(EKUtilMode eMode)
{
    // Windows need the application object, which a process without a display has not.
    if (QApplication::instance() == nullptr) {
        LogErrorDev("CKPCUtilApp::InitInstance - No Display - Failed");
        return 1;
    }
    CKUtilDialogs dialogs;
    CKPCUtilDlg dlg(eMode, dialogs);
    CKPCUtilDlgView view(dlg);
    // The view's result is not used, so closing the sheet in any way ends with 0.
    view.exec();
    return 0;
}
