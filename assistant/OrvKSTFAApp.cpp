/*
 * Runs the assistant program. InitInstance loads the language resources and lets only one instance
 * go on, using a named mutex. It then sets up the log and debug settings, and either registers or
 * unregisters the assistant or shows its main dialog until that closes. The mutex handle and the
 * language library are held in members and released by ExitInstance, which the destructor also
 * calls.
 */
#include "assistant/OrvKSTFAApp.h"

#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Module.h>
#include <orv/platform/Registry.h>
#include <orv/platform/StringTable.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Window.h>
#include <orv/ui/Application.h>

#include "assistant/AssistRegistry.h"
#include "assistant/KAssistDialogs.h"
#include "assistant/KAssistDlg.h"
#include "assistant/KAssistDlgView.h"
#include "common/DynOrvDeb1.h"
#include "common/HelpResDll.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "common/StfaWindow.h"

#include <QApplication>
#include <QEventLoop>

#include <strings.h>

#include <string>

namespace {

constexpr const char* FIRST_INSTANCE_MUTEX = "KSTFAFirstInstance";
constexpr const char* DEBUG_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSTFA\\DEBUG";

struct Switch {
    const char* pszName;
    EKSTFACommand eCommand;
};
constexpr Switch SWITCHES[] = {
    {"REGSERVER", EKSTFACommand::eRegServer},
    {"UNREGSERVER", EKSTFACommand::eUnregServer},
    {"VIEWMOSTRECENT", EKSTFACommand::eViewMostRecent},
};

} // namespace

EKSTFACommand KSTFAParseCommandLine(const std::vector<std::string>& in_astrArgs)
{
    // Without a known switch the dialog is shown; when several switches match, the last one wins,
    // e.g. "/regserver -viewmostrecent" gives eViewMostRecent.
    EKSTFACommand eCommand = EKSTFACommand::eDialog;
    for (const std::string& strArg : in_astrArgs) {
        // Arguments not starting with '/' or '-' are skipped; the rest is compared to each switch
        // name without regard to case.
        if (strArg.empty() || (strArg[0] != '/' && strArg[0] != '-'))
            continue;
        for (const Switch& sw : SWITCHES) {
            if (strcasecmp(strArg.c_str() + 1, sw.pszName) == 0)
                eCommand = sw.eCommand;
        }
    }
    return eCommand;
}

bool KSTFAShowsDialog(EKSTFACommand in_eCommand)
{
    // The registration commands run without a window.
    return in_eCommand == EKSTFACommand::eDialog || in_eCommand == EKSTFACommand::eViewMostRecent;
}

COrvKSTFAApp::~COrvKSTFAApp()
{
    ExitInstance();
}

int COrvKSTFAApp::InitInstance(const std::vector<std::string>& in_astrArgs)
{
    m_bLanguage = SUCCEEDED(HelpResDllAfxLoad(eLangLocRegistry, nullptr, nullptr));
    OrvUiUseLanguage(HelpResDllLanguage());
    // S_FALSE means another assistant is running and has been raised, so this one ends with 0; any
    // other failure ends with 1.
    const HRESULT hrFirst = FirstInstance();
    if (hrFirst != S_OK)
        return hrFirst == S_FALSE ? 0 : 1;
    if (FAILED(LogInit(nullptr, 3, nullptr, nullptr)))
        return 1;
    LogRemove();   // the mutex is ours: the log is no other assistant's
    if (FAILED(LoadDebugSettings()))
        return 1;
    LogResource();
    switch (KSTFAParseCommandLine(in_astrArgs)) {
    case EKSTFACommand::eRegServer:
        return SUCCEEDED(AssistDoRegServer()) ? 0 : 1;
    case EKSTFACommand::eUnregServer:
        return SUCCEEDED(AssistDoUnregServer()) ? 0 : 1;
    case EKSTFACommand::eViewMostRecent:
        return RunDialog(true);
    case EKSTFACommand::eDialog:
        break;
    }
    return RunDialog(false);
}

HRESULT COrvKSTFAApp::FirstInstance()
{
    m_hMutex = CreateMutex(nullptr, FALSE, FIRST_INSTANCE_MUTEX);
    if (m_hMutex == nullptr) {
        LogErrorApi("CKPCUtilApp::FirstInstance - new CMutex failed");
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    // A zero timeout only tests the mutex: the wait times out when another instance holds it. An
    // abandoned mutex, left by an instance that ended without releasing it, is taken over as well.
    const DWORD dwWait = WaitForSingleObject(m_hMutex, 0);
    if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED_0) {
        // Tells ExitInstance that the mutex must be released before its handle is closed.
        m_bLocked = true;
        return LastHrSet(S_OK);
    }
    if (dwWait == WAIT_FAILED) {
        LogErrorApi("CKPCUtilApp::FirstInstance - new m_pSLock failed");
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    // The running assistant restores its window and raises it, or the dialog it has open.
    const HWND hFirst = FindWindow(STFA_WINDOW_CLASS, nullptr);
    if (hFirst != 0 && !SetForegroundWindow(hFirst))
        LogErrorApi("COrvKSTFAApp::InitInstance - SetForegroundWindow Failed = %lu", UL(GetLastError()));
    // This instance does not go on, so its handle is closed here and nulled so that ExitInstance
    // does not close it again.
    CloseHandle(m_hMutex);
    m_hMutex = nullptr;
    return LastHrSet(S_FALSE);
}

void COrvKSTFAApp::ExitInstance()
{
    // Each step clears its member, so a second call, such as the destructor's after an explicit
    // call, does nothing.
    if (m_bLocked)
        ReleaseMutex(m_hMutex);
    m_bLocked = false;
    if (m_hMutex != nullptr)
        CloseHandle(m_hMutex);
    m_hMutex = nullptr;
    if (m_bLanguage)
        HelpResDllAfxUnload();
    m_bLanguage = false;
}

// The debug settings' library is loaded for DebugInit alone.
HRESULT COrvKSTFAApp::LoadDebugSettings()
{
    PFNDEBUGINIT pfnDebugInit = nullptr;
    HRESULT hr = DynOrvDeb1Load(&pfnDebugInit, nullptr, nullptr);
    if (FAILED(hr))
        return LastHrSet(hr);
    hr = pfnDebugInit(HKEY_LOCAL_MACHINE, DEBUG_KEY, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The library is unloaded whether DebugInit succeeded or not, and DebugInit's result is what
    // is returned.
    DynOrvDeb1Unload();
    return LastHrSet(hr);
}

void COrvKSTFAApp::LogResource() const
{
    char szLibrary[MAX_PATH] = "";
    // The resource library's path is logged only when the language library loaded and its path can
    // be read; otherwise the built-in English resources are reported.
    if (m_bLanguage && GetModuleFileName(AfxGetResourceHandle(), szLibrary, sizeof szLibrary) != 0)
        LogStatusDev("COrvKSTFAApp::InitInstance - Using Resource DLL = %s", szLibrary);
    else
        LogStatusDev("COrvKSTFAApp::InitInstance - Using Internal English Resource");
}

int COrvKSTFAApp::RunDialog(bool bViewMostRecent)
{
    // Windows need the application object, which a process without a display has not.
    if (QApplication::instance() == nullptr) {
        LogErrorDev("COrvKSTFAApp::InitInstance - No Display - Failed");
        return 1;
    }
    CKAssistDialogs dialogs;
    // The view refers to dlg, and dlg to dialogs, so both must outlive the loop below.
    CKAssistDlg dlg(dialogs, bViewMostRecent);
    CKAssistDlgView view(dlg);
    // The program's main window, shown without the modal state that exec() gives it: it has no
    // other window to block, and a window marked modal is told a place its title bar's height
    // below its own by some window managers (icewm), which the exit would then save.
    QEventLoop loop;
    // Closing the view ends the local loop, so RunDialog returns 0 whatever the dialog's result.
    QObject::connect(&view, &QDialog::finished, &loop, &QEventLoop::quit);
    view.show();
    loop.exec();
    return 0;
}
