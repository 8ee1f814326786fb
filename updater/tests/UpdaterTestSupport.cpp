#include "UpdaterTestSupport.h"

#include <orv/platform/Folders.h>
#include <orv/platform/Handle.h>
#include <orv/platform/Process.h>
#include <orv/platform/Registry.h>
#include <orv/platform/Sync.h>
#include <orv/platform/Thread.h>
#include <orv/platform/Time.h>
#include <orv/platform/Window.h>
#include <orv/testing/OrvTest.h>

#include "platform/tests/WindowTestSupport.h"
#include "updater/ProgDlg.h"
#include "updater/WorkerThrd.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>

using namespace appliance;

namespace {

constexpr DWORD AWAIT_MS = 10000;
constexpr DWORD DIALOG_MS = 60000;   // a dialog's whole run, never reached when it works
constexpr const char* PROGRESS_CLASS = "UpdaterTestProgress";

// Hands each message to the CProgDlg kept in the window's user data, with a callback for default
// handling; until RunProgDlgHeadless stores that pointer, for messages sent while CreateWindow
// runs, the default procedure answers alone.
LRESULT ProgressProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept
{
    auto* pDlg = reinterpret_cast<CProgDlg*>(GetWindowLongPtr(hWnd, GWLP_USERDATA));
    if (pDlg == nullptr)
        return DefWindowProc(hWnd, uMsg, wParam, lParam);
    return pDlg->WindowProc(hWnd, uMsg, wParam, lParam, [&] { return DefWindowProc(hWnd, uMsg, wParam, lParam); });
}

// The size counts the terminating null, so "ttyS0" is stored as 6 bytes; a failure fails the test,
// but ASSERT returns only from this helper.
void SetSz(HKEY hKey, const char* pszName, const std::string& strValue)
{
    ASSERT_EQ(RegSetValueEx(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(strValue.c_str()),
                            static_cast<DWORD>(strValue.size() + 1)),
              ERROR_SUCCESS);
}

// The stand-in, through a link in strFolder, as the broker in the description.
void RegisterBroker(const std::string& strFolder, bool bWithWindowName)
{
    std::string strPrograms;
    ASSERT_EQ(OrvProgramFolder(strPrograms), ERROR_SUCCESS);
    std::filesystem::create_directories(strFolder);
    std::filesystem::create_symlink(strPrograms + "StandInBroker", strFolder + "/OrvIOB1");
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Vellora\\Shared\\BusServer", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    const DWORD dwShow = 0;
    RegSetValueEx(hKey, "ShowWindow", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwShow), sizeof dwShow);
    SetSz(hKey, "ClassName", CStandInBroker::CLASS_NAME);
    SetSz(hKey, "CommandLine", "/BusServer");
    SetSz(hKey, "FileName", "OrvIOB1");
    SetSz(hKey, "PathName", strFolder);
    // Deleting the value, rather than leaving it alone, makes the description lack WindowName even
    // when the key kept one from before.
    if (bWithWindowName)
        SetSz(hKey, "WindowName", "OV Vellora IOB");
    else
        RegDeleteValue(hKey, "WindowName");
    RegCloseKey(hKey);
}

// Every stand-in whose ORV_ROOT is strRoot (with or without its trailing '/').
void KillStandInsOf(std::string strRoot)
{
    // Stripping trailing slashes lets both spellings match below: a root "/r/" matches ORV_ROOT=/r
    // and ORV_ROOT=/r/.
    while (!strRoot.empty() && strRoot.back() == '/')
        strRoot.pop_back();
    std::error_code ec;
    // With an error code the scan never throws; if /proc can't be read, the loop has no entries
    // and kills nothing.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string strPid = entry.path().filename();
        // Only the numeric entries of /proc are processes; entries such as "self" are skipped.
        if (strPid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string strProgram;
        // cmdline is null-separated, so its first field is the program path, which must end with
        // the link's name; a process that ended mid-scan gives an empty read and is skipped.
        if (!std::getline(cmdline, strProgram, '\0') || !strProgram.ends_with("/OrvIOB1"))
            continue;
        std::ifstream environ(entry.path() / "environ");
        for (std::string strVariable; std::getline(environ, strVariable, '\0');) {
            if (strVariable == "ORV_ROOT=" + strRoot || strVariable == "ORV_ROOT=" + strRoot + "/") {
                kill(static_cast<pid_t>(std::stoi(strPid)), SIGKILL);
                break;
            }
        }
    }
}

} // namespace

size_t PlayImageByHand(const COrvPty& pty, const std::function<void()>& fnAfterFirstBlock, DWORD msPerBlock)
{
    size_t cbImage = 0;
    // A header shorter than 44 bytes means the PC stopped before the image; the count so far, 0,
    // is answered.
    for (const BYTE byAnswer : {2, 3, 0}) {
        if (pty.Receive(44).size() != 44)
            return cbImage;
        pty.Send(Bytes{byAnswer});
    }
    cbImage = pty.Receive(1024).size();
    if (fnAfterFirstBlock)
        fnAfterFirstBlock();
    // With msPerBlock, reads are capped at 1024 bytes with a pause after each, which slows the PC
    // down: 300 KiB at 4 ms takes at least 300 pauses, 1.2 s. With 0, reads of up to 4096 bytes
    // come back to back. An empty read after 500 ends it.
    for (Bytes aby; !(aby = pty.Receive(msPerBlock != 0 ? 1024 : 4096, 500)).empty();) {
        cbImage += aby.size();
        Sleep(msPerBlock);
    }
    return cbImage;
}

DWORD RunProgDlgHeadless(CProgDlg& dlg, const std::function<void()>& fnOnChange)
{
    WNDCLASS wc;
    wc.lpfnWndProc = ProgressProc;
    wc.lpszClassName = PROGRESS_CLASS;
    RegisterClass(&wc);   // once per process; later calls find it registered
    const HWND hWnd = CreateWindow(PROGRESS_CLASS, "progress", 0);
    EXPECT_NE(hWnd, 0u);
    // The pointer is stored only after the window exists, and the callback is set before
    // OnInitDialog, so changes made while initializing are reported too.
    SetWindowLongPtr(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&dlg));
    dlg.SetChangedCallback(fnOnChange);
    dlg.OnInitDialog(hWnd);
    EXPECT_TRUE(orvtest::PumpUntil([&] { return dlg.IsEnded(); }, DIALOG_MS));
    // The callback is cleared before returning, so fnOnChange, which may capture the caller's
    // locals, is never called afterwards.
    dlg.SetChangedCallback(nullptr);
    DestroyWindow(hWnd);
    return dlg.Result();
}

Bytes WriteFirmwareFile(const std::string& strPath, size_t cbImage, std::array<DWORD, 3> adwVersion)
{
    Bytes abyFile;
    // Header: 20 bytes, three 32-bit version values at 20, 24 and 28, then the 12 bytes from 32 to
    // 43, 44 in all.
    for (size_t i = 0; i < 20; ++i)
        abyFile.push_back(static_cast<BYTE>(0xC0 + i));
    for (const DWORD dwPart : adwVersion)
        Append32(abyFile, dwPart);
    for (size_t i = 32; i < 44; ++i)
        abyFile.push_back(static_cast<BYTE>(0xE0 + i));
    for (size_t i = 0; i < cbImage; ++i)
        abyFile.push_back(static_cast<BYTE>((i * 7 + i / 251) & 0xFF));
    OrvWriteFile(strPath, std::string(abyFile.begin(), abyFile.end()));
    return abyFile;
}

CApplianceOnPty::CApplianceOnPty(const std::string& strPort, const FirmwareOptions& options)
    : m_options(options), m_pty(strPort), m_pPort(std::make_unique<CSerialPort>(CSerialPort::Adopt(m_pty.Master())))
{
    m_device = std::async(std::launch::async, [this] { return RunFirmwareDevice(*m_pPort, m_options, m_transcript); });
}

CApplianceOnPty::~CApplianceOnPty()
{
    // The device task reads through m_pPort and m_transcript, so it must end before they go; after
    // Result() the future is spent and no longer valid.
    if (m_device.valid())
        m_device.wait();
}

const FirmwareResult& CApplianceOnPty::Result()
{
    // A future's get works once; the result is kept so later calls answer the same object, and
    // only the first call blocks until the device ends.
    if (!m_pResult)
        m_pResult = std::make_unique<FirmwareResult>(m_device.get());
    return *m_pResult;
}

void CApplianceOnPty::PullCable()
{
    // The device's port goes before the master is closed, so the program's side of the line is
    // left with no peer; the device task must already have ended, since it reads through m_pPort.
    m_pPort.reset();
    m_pty.CloseMaster();
}

CStandInBroker::CStandInBroker(const std::string& strRoot, bool bWithWindowName) : m_strRoot(strRoot)
{
    RegisterBroker(strRoot + "Orvane Vellora", bWithWindowName);
}

CStandInBroker::~CStandInBroker()
{
    // Its own ones by their id, while they run (a stuck one would never close) ...
    for (const auto& [hProcess, dwPid] : m_aStarted) {
        DWORD dwExit = 0;
        // Only a process that still runs is killed, then awaited for up to 10 s so it is gone
        // before the next step.
        if (GetExitCodeProcess(hProcess.Get(), &dwExit) && dwExit == STILL_ACTIVE) {
            kill(static_cast<pid_t>(dwPid), SIGKILL);
            WaitForSingleObject(hProcess.Get(), AWAIT_MS);
        }
    }
    // ... and one that the updater started, by its window.
    if (const HWND hBroker = FindWindow(CLASS_NAME, nullptr); hBroker != 0) {
        // WM_CLOSE lets it end by itself; AwaitGone waits up to 10 s.
        PostMessage(hBroker, WM_CLOSE, 0, 0);
        AwaitGone();
    }
    // A start that has no window yet (the updater restarts a broker that would not close, say)
    // is found by its installation: it must not outlive the test, holding its output open.
    KillStandInsOf(m_strRoot);
}

DWORD CStandInBroker::Start(const std::vector<std::string>& astrArgs)
{
    DWORD dwPid = 0;
    // Starting through the link gives the process the path ending /OrvIOB1 that KillStandInsOf
    // matches.
    CUniqueHandle hProcess(OrvCreateProcess(m_strRoot + "Orvane Vellora/OrvIOB1", astrArgs, nullptr, &dwPid));
    EXPECT_TRUE(hProcess);
    m_aStarted.emplace_back(std::move(hProcess), dwPid);
    // The answer is whichever broker window is found, so this check also fails if another broker
    // was already running.
    EXPECT_EQ(AwaitRunning(), dwPid);
    return dwPid;
}

DWORD CStandInBroker::RunningPid()
{
    DWORD dwPid = 0;
    const HWND hBroker = FindWindow(CLASS_NAME, nullptr);
    // Both no window and a failed lookup answer 0.
    return hBroker != 0 && GetWindowThreadProcessId(hBroker, &dwPid) != 0 ? dwPid : 0;
}

DWORD CStandInBroker::AwaitRunning()
{
    const ULONGLONG ullDeadline = GetTickCount64() + AWAIT_MS;
    // The pid is read again after the loop, so a window that appears at the deadline still counts.
    while (RunningPid() == 0 && GetTickCount64() < ullDeadline)
        Sleep(5);
    return RunningPid();
}

bool CStandInBroker::AwaitGone()
{
    const ULONGLONG ullDeadline = GetTickCount64() + AWAIT_MS;
    while (RunningPid() != 0 && GetTickCount64() < ullDeadline)
        Sleep(5);
    return RunningPid() == 0;
}

std::vector<std::string> CStandInBroker::Starts() const
{
    std::vector<std::string> astrStarts;
    // A missing file gives an empty list.
    std::ifstream starts(m_strRoot + "broker-starts.txt");
    for (std::string strLine; std::getline(starts, strLine);)
        astrStarts.push_back(strLine);
    return astrStarts;
}
