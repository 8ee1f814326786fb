/*
 * Supports the main dialog's tests by queuing documents through the store action, either in this
 * process or in a child process, by writing the assistant's registry settings, and by standing in
 * for the dialog's window and its dialogs. The window keeps a pointer to itself in GWLP_USERDATA
 * so that the static procedure can pass messages on to the dialog. Every scripted dialog goes
 * through Up, which records a label and runs the pending fnWhileUp once.
 */
#include "KAssistTestSupport.h"

#include <orv/platform/Handle.h>
#include <orv/platform/Process.h>
#include <orv/platform/Thread.h>
#include <orv/platform/Window.h>

#include "assistant/AssistSettings.h"

#include <poll.h>

#include <chrono>
#include <filesystem>
#include <utility>

using namespace fixtures;

namespace {

// The assistant's class, by which the store action finds the window.
constexpr const char* WINDOW_CLASS = "OVVelloraSTFA-Class";
constexpr const char* ASSIST_TITLE = "OV Vellora Save-to-File Assistant";

} // namespace

void CKAssistTest::SetUp()
{
    CSaveAsTest::SetUp();
    SetPromptOnExit(0);
}

std::string CKAssistTest::Store(const Document& document) const
{
    std::vector<std::string> astrNames;
    EXPECT_EQ(ActionRunSession("OrvKStor.vpi", {document}, &astrNames), S_OK);
    // An empty list gives an empty name; otherwise only the first entry's file name is kept, so
    // "/q/042.KTF" gives "042.KTF".
    return astrNames.empty() ? "" : std::filesystem::path(astrNames[0]).filename().string();
}

int CKAssistTest::StoreInAnotherProcess(DWORD nPages, DWORD dwSeed, FnWaitUntil fnWaitUntil) const
{
    const CUniqueHandle hProcess(OrvCreateProcess(ActionProgramFolder() + "StoreSession",
                                                  {std::to_string(nPages), std::to_string(dwSeed)}, nullptr, nullptr));
    EXPECT_TRUE(hProcess);
    // Starting at STILL_ACTIVE means a process that never ends within the 60000 ms, or an
    // unreadable exit code, returns STILL_ACTIVE rather than 0.
    DWORD dwExitCode = STILL_ACTIVE;
    const auto fnEnded = [&] { return GetExitCodeProcess(hProcess.Get(), &dwExitCode) && dwExitCode != STILL_ACTIVE; };
    EXPECT_TRUE(fnWaitUntil(fnEnded, 60000));
    return static_cast<int>(dwExitCode);
}

void CKAssistTest::SetAnnounce(bool bAnnounce) const
{
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_STORE_KEY, "AutoLaunchSTFA", bAnnounce ? 1 : 0);
}

void CKAssistTest::SetPromptOnExit(DWORD dwPrompt) const
{
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_PROMPT_ON_EXIT, dwPrompt);
}

void CKAssistTest::SetLastThumbPos(DWORD dwPosition) const
{
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_LAST_THUMB_POS, dwPosition);
}

void CKAssistTest::SetNextNumber(DWORD dwNumber) const
{
    // The counter holds the number last used, so asking for 42 writes 41.
    OrvTestWriteDword(HKEY_LOCAL_MACHINE, ASSIST_RECEIVED_DOCUMENTS_KEY, "NumRecvDocs", dwNumber - 1);
}

CKAssistWindow::CKAssistWindow(CKAssistDlg& dlg) : m_dlg(dlg)
{
    WNDCLASS wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = WINDOW_CLASS;
    RegisterClass(&wc);   // fails harmlessly for the second window of the process
    m_hWnd = CreateWindow(WINDOW_CLASS, ASSIST_TITLE, 0);
    EXPECT_NE(m_hWnd, 0u);
    // Until this pointer is stored, Proc finds null and hands messages, including those sent
    // during CreateWindow, to DefWindowProc.
    SetWindowLongPtr(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CKAssistWindow::~CKAssistWindow()
{
    DestroyWindow(m_hWnd);
}

LRESULT CKAssistWindow::Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept
{
    auto* pWindow = reinterpret_cast<CKAssistWindow*>(GetWindowLongPtr(hWnd, GWLP_USERDATA));
    if (pWindow == nullptr)
        return DefWindowProc(hWnd, uMsg, wParam, lParam);
    // Returning without DefWindowProc keeps the window from being destroyed, so a test can check
    // IsCloseAsked afterwards.
    if (uMsg == WM_CLOSE) {
        pWindow->m_bCloseAsked = true;
        return 0;
    }
    if (pWindow->m_dlg.OnWindowMessage(uMsg, wParam, lParam))
        return 0;
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

bool PumpUntil(const std::function<bool()>& fnDone, int iTimeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs);
    for (;;) {
        MSG msg;
        // The queue is drained before fnDone is asked, so a message that completes the condition
        // counts within the same pass.
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        if (fnDone())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // This waits at most 10 ms for the queue's descriptor to become readable instead of
        // spinning between checks.
        pollfd pfd{OrvGetMessageQueueFd(), POLLIN, 0};
        poll(&pfd, 1, 10);
    }
}

void CScriptedDialogs::Up(const std::string& strWhat)
{
    astrShown.push_back(strWhat);
    if (fnWhileUp)
        std::exchange(fnWhileUp, nullptr)();
}

void CScriptedDialogs::ShowInfo(HWND /*in_hOwner*/, const CKTFDoc& in_doc, int in_iCount, int in_iPosition)
{
    // The position is zero-based but shown one-based, so position 1 of a count of 5 reads "info 2
    // of 5 (name)".
    Up("info " + std::to_string(in_iPosition + 1) + " of " + std::to_string(in_iCount) + " (" + in_doc.GetFileName() +
       ")");
}

bool CScriptedDialogs::ConfirmDelete(HWND /*in_hOwner*/)
{
    Up("confirm");
    return bConfirmDelete;
}

int CScriptedDialogs::AskUnprocessed(HWND /*in_hOwner*/)
{
    Up("unprocessed");
    return iUnprocessedAnswer;
}

void CScriptedDialogs::ShowError(HWND /*in_hOwner*/, const std::string& in_strCaption,
                                 const std::string& in_strMessage, DWORD in_dwCode)
{
    // The error is recorded before Up so that fnWhileUp can already see it.
    aErrors.push_back({in_strCaption, in_strMessage, in_dwCode});
    Up("error");
}

void CScriptedDialogs::ShowAbout(HWND /*in_hOwner*/)
{
    Up("about");
}

HRESULT CScriptedDialogs::SaveAs(HWND /*in_hOwner*/, CKTFDoc& inout_doc)
{
    Up("save " + inout_doc.GetFileName());
    return hrSaveAs;
}

void CScriptedDialogs::TellUnreadable(HWND /*in_hOwner*/, const std::string& in_strMessage)
{
    Up("unreadable");
    astrUnreadable.push_back(in_strMessage);
}
