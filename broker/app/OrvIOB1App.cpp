#include "broker/app/OrvIOB1App.h"

#include <orv/platform/Handle.h>
#include <orv/platform/LastError.h>
#include <orv/platform/Module.h>
#include <orv/platform/Process.h>
#include <orv/platform/Registry.h>
#include <orv/platform/StringTable.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Time.h>
#include <orv/platform/Window.h>
#include <orv/ui/Application.h>
#include <orv/ui/HotKey.h>

#include "common/BrokerSettings.h"
#include "broker/registration/IOBRegSrvr.h"
#include "broker/ui/MainFrameView.h"
#include "comserver/BusServer1.h"
#include "common/DynOrvDeb1.h"
#include "common/HelpResDll.h"
#include "common/HelpSwitch.h"
#include "common/InstallReg.h"
#include "common/LastHr.h"
#include "common/LogClient.h"
#include "ocr/OcrJobs.h"

#include <cstdlib>
#include <exception>
#include <new>

namespace {

constexpr const char* FIRST_INSTANCE_MUTEX = "OrvIob1FirstInstance";
// Set for the new version that a broker runs in its place: it keeps the log of the run before.
constexpr const char* RUN_AGAIN_VARIABLE = "ORV_IOB_RUN_AGAIN";
constexpr HRESULT HR_ALREADY_RUNNING = HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);   // 0x800704DF
// A second start looks this long for the running broker's window, and waits as long for its answer.
constexpr DWORD HAND_OVER_MS = 10000;
constexpr DWORD HAND_OVER_POLL_MS = 100;

constexpr HelpSwitch<EIobCommand> SWITCHES[] = {
    {"REGSERVER", EIobCommand::RegServer},
    {"UNREGSERVER", EIobCommand::UnregServer},
    {"BUSSERVER", EIobCommand::BusServer},
};

bool IsOwned(DWORD dwWait)
{
    return dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED_0;
}

} // namespace

EIobCommand IobParseCommandLine(const std::vector<std::string>& in_astrArgs)
{
    return HelpLastSwitch<EIobCommand>(in_astrArgs, SWITCHES, EIobCommand::None);
}

int IobRunNewVersion(const std::vector<std::string>& in_astrCommand)
{
    LogStatusDev("COrvIOB1App::RunNewVersion - Starting The New Version");
    setenv(RUN_AGAIN_VARIABLE, "1", 1);
    const DWORD dwError = OrvRunProgramAgain(in_astrCommand);
    LogErrorApi("COrvIOB1App::RunNewVersion - OrvRunProgramAgain Failed = %lu", UL(dwError));
    return 1;
}

COrvIOB1App::COrvIOB1App(int& argc, char** argv) : m_argc(argc), m_argv(argv) {}

COrvIOB1App::~COrvIOB1App() = default;

bool COrvIOB1App::EnsureApplication()
{
    if (m_pApplication)
        return true;
    if (!OrvUiHasDisplay())
        return false;
    try {
        m_pApplication = std::make_unique<COrvUiApplication>(m_argc, m_argv);
    } catch (const std::exception&) {
        LogErrorDev("COrvIOB1App::EnsureApplication - No Application Object - Failed");
        return false;
    }
    // The broker lives on when its last dialog closes: only its main window ends it.
    m_pApplication->setQuitOnLastWindowClosed(false);
    m_pApplication->UseLanguage(HelpResDllLanguage());
    return true;
}

int COrvIOB1App::Run()
{
    return m_pApplication->exec();
}

bool COrvIOB1App::InitInstance(const std::vector<std::string>& in_astrArgs)
{
    try {
        const bool bLanguageLibrary = SUCCEEDED(HelpResDllAfxLoad(eLangLocRegistry, nullptr, ".exe"));
        ThrowIfFailed(LogInit(nullptr, 3, nullptr, nullptr));
        const EIobCommand eCommand = IobParseCommandLine(in_astrArgs);
        const HRESULT hrFirst = FirstInstance();
        if (hrFirst == HR_ALREADY_RUNNING) {
            const HRESULT hr = HandToFirstInstance(eCommand);
            if (hr != S_FALSE) {   // S_FALSE: the other broker ended meanwhile; this one goes on
                m_iExitCode = SUCCEEDED(hr) ? 0 : 1;
                return false;
            }
        } else {
            ThrowIfFailed(hrFirst);
        }
        // The mutex is ours: the log is no other broker's, only this one's run before a new version.
        const bool bRunAgain = std::getenv(RUN_AGAIN_VARIABLE) != nullptr;
        unsetenv(RUN_AGAIN_VARIABLE);   // not for the programs the broker starts
        if (bRunAgain)
            LogStatusDev("COrvIOB1App::InitInstance - New Version Started");
        else
            LogRemove();
        char szResource[MAX_PATH] = "";
        if (bLanguageLibrary && GetModuleFileName(AfxGetResourceHandle(), szResource, sizeof szResource) != 0)
            LogStatusDev("COrvIOB1App::InitInstance - Using Resource DLL = %s", szResource);
        else
            LogStatusDev("COrvIOB1App::InitInstance - Using Internal English Resource");
        if (eCommand == EIobCommand::BusServer)
            InstallRegAtStart();   // a user's first start of an installed system registers it
        ThrowIfFailed(LoadDebugSettings());

        switch (eCommand) {
        case EIobCommand::BusServer:
            ThrowIfFailed(DoBusServerInit());
            FinishWaitingRecognition();
            m_bRan = true;
            return true;
        case EIobCommand::RegServer:
            ThrowIfFailed(DoRegServer());
            m_iExitCode = 0;
            return false;
        case EIobCommand::UnregServer:
            ThrowIfFailed(DoUnRegServer());
            m_iExitCode = 0;
            return false;
        default:
            LogErrorDev("COrvIOB1App::InitInstance - Unrecognized Command Line");
            ThrowHr(E_INVALIDARG);
        }
    } catch (const CHrError& e) {
        if (EnsureApplication())
            IobShowUnrecoverableError(0, e.hr);
    } catch (...) {
        LogErrorDev("COrvIOB1App::InitInstance - Unexpected Exception - Failed");
        if (EnsureApplication())
            IobShowUnrecoverableError(0, E_UNEXPECTED);
    }
    m_iExitCode = 1;
    return false;
}

int COrvIOB1App::ExitInstance(int in_iRunResult)
{
    m_pMainFrame.reset();
    if (m_bLocked)
        ReleaseMutex(m_hMutex);
    m_bLocked = false;
    if (m_hMutex != nullptr)
        CloseHandle(m_hMutex);
    m_hMutex = nullptr;
    HelpResDllAfxUnload();
    return m_bRan ? in_iRunResult : m_iExitCode;
}

// Takes the single-instance mutex without waiting: 0x800704DF while another broker holds it.
HRESULT COrvIOB1App::FirstInstance()
{
    m_hMutex = CreateMutex(nullptr, FALSE, FIRST_INSTANCE_MUTEX);
    if (m_hMutex == nullptr) {
        LogErrorDev("COrvIOB1App::FirstInstance - new CMutex failed");
        return LastHrSet(ORVERR1_HR_API_FAILED);
    }
    if (!IsOwned(WaitForSingleObject(m_hMutex, 0)))
        return LastHrSet(HR_ALREADY_RUNNING);
    m_bLocked = true;
    return LastHrSet(S_OK);
}

// Gives the running broker this start's mode and answers what carrying it out gave; S_FALSE when
// the running broker ended before it could be reached and this process now holds the mutex.
HRESULT COrvIOB1App::HandToFirstInstance(EIobCommand eCommand)
{
    const UINT uSecondInstanceMsg = RegisterWindowMessage(IOB_SECOND_INSTANCE_MSG);
    const ULONGLONG ullEnd = GetTickCount64() + HAND_OVER_MS;
    for (;;) {
        const HWND hBroker = FindWindow(IOB_WINDOW_CLASS, nullptr);
        if (hBroker != 0 && uSecondInstanceMsg != 0) {
            DWORD_PTR dwAnswer = 0;
            if (SendMessageTimeout(hBroker, uSecondInstanceMsg, static_cast<WPARAM>(eCommand), 0, SMTO_NORMAL,
                                   HAND_OVER_MS, &dwAnswer)) {
                const auto hr = static_cast<HRESULT>(static_cast<DWORD>(dwAnswer));
                LogStatusDev("COrvIOB1App::HandToFirstInstance - Command = %lu, Answer = %lXh",
                             static_cast<unsigned long>(eCommand), UL(hr));
                return LastHrSet(SUCCEEDED(hr) ? S_OK : hr);
            }
            // A window that went while it was asked is a broker that ends, or starts its new version.
            if (IsWindow(hBroker)) {
                LogErrorApi("COrvIOB1App::HandToFirstInstance - SendMessageTimeout Failed = %lu", UL(GetLastError()));
                return LastHrSet(ORVERR1_HR_API_FAILED);
            }
        }
        // The running broker has no window yet (it is starting) or no more (it is ending).
        if (IsOwned(WaitForSingleObject(m_hMutex, HAND_OVER_POLL_MS))) {
            m_bLocked = true;
            return LastHrSet(S_FALSE);
        }
        if (GetTickCount64() >= ullEnd) {
            LogErrorDev("COrvIOB1App::HandToFirstInstance - No Broker Window - Failed");
            return LastHrSet(ORVERR1_HR_TIMEOUT);
        }
    }
}

// Documents that were waiting to be made searchable when the broker or the worker last ended are
// finished now, in the background; a worker that a broker which ended in a session held goes on.
void COrvIOB1App::FinishWaitingRecognition()
{
    OcrHoldWorker(false);
    if (OcrJobsWaiting().empty())
        return;
    if (const DWORD dwError = OcrStartWorker())
        LogErrorApi("COrvIOB1App::InitInstance - Text Recognition Not Started = %lu", UL(dwError));
}

HRESULT COrvIOB1App::LoadDebugSettings()
{
    DWORD dwDebugLoadAndUnload = 0;
    DWORD dwDebugStatus = 0;
    const HRESULT hr = DynOrvDeb1DebugInit(HKEY_LOCAL_MACHINE, IOB_KEY_DEBUG, &dwDebugLoadAndUnload, &g_dwDebugLocking,
                                           &g_dwDebugSetup, &dwDebugStatus);
    BusServer1SetDebugSetup(g_dwDebugSetup);
    return LastHrSet(hr);
}

HRESULT COrvIOB1App::DoBusServerInit()
{
    try {
        char szTitle[MAX_PATH] = "";
        if (LoadString(AfxGetResourceHandle(), IDS_BROKER_TITLE, szTitle, sizeof szTitle) == 0) {
            LogErrorApi("COrvIOB1App::DoBusServerInit - LoadString Failed = %lu", UL(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        // Windows need the application object, which a process without a display has not.
        if (!EnsureApplication()) {
            LogErrorDev("COrvIOB1App::DoBusServerInit - CFrameWnd->Create Failed");
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        m_pMainFrame.reset(new (std::nothrow) CMainFrameView);
        if (!m_pMainFrame) {
            LogErrorDev("COrvIOB1App::DoBusServerInit - new CMainFrame Failed");
            ThrowHr(ORVERR1_HR_OUT_OF_MEMORY);
        }
        const HWND hMain = m_pMainFrame->Create(QString::fromUtf8(szTitle));
        if (hMain == 0) {
            const DWORD dwError = GetLastError();
            if (dwError == ERROR_CLASS_ALREADY_EXISTS)
                LogErrorApi("COrvIOB1App::DoBusServerInit - RegisterClass Failed = %lu", UL(dwError));
            else
                LogErrorDev("COrvIOB1App::DoBusServerInit - CFrameWnd->Create Failed");
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        if (!RegisterHotKey(hMain, IDHOT_SHOW_BROKER, MOD_CONTROL | MOD_SHIFT, 'K'))
            LogErrorApi("COrvIOB1App::DoBusServerInit - RegisterHotKey Failed = %lu", UL(GetLastError()));
        if (!PostMessage(hMain, WM_IOB_INIT_STACK, 0, 0)) {
            LogErrorApi("COrvIOB1App::DoBusServerInit - PostMessage Failed = %lu", UL(GetLastError()));
            ThrowHr(ORVERR1_HR_API_FAILED);
        }
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    }
}

HRESULT COrvIOB1App::DoRegServer()
{
    return IOBRegServer();
}

HRESULT COrvIOB1App::DoUnRegServer()
{
    return IOBUnregServer();
}
