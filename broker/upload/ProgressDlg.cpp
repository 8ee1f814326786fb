/*
 * Builds and runs the progress dialog's windows. Create registers the two window classes once and
 * makes the object; CreateWindows makes the dialog window, stores the object's pointer in its user
 * data and adds two child statics; Show fills them. WindowProc finds the object through that user
 * data. A Cancel command posts the cancel to the main window and destroys the window, and
 * WM_DESTROY clears the user data and lets PostNcDestroy tell the view and delete the object. Once
 * the window exists, destroying it is the only way the object is freed.
 */
#include "broker/upload/ProgressDlg.h"

#include <orv/platform/LastError.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Window.h>

#include "broker/BrokerResource.h"
#include "common/LogClient.h"

#include <algorithm>
#include <new>

namespace {

bool RegisterOnce(const char* pszClass, WNDPROC pfnProc)
{
    WNDCLASS wc;
    wc.lpfnWndProc = pfnProc;
    wc.lpszClassName = pszClass;
    return RegisterClass(&wc) != 0;
}

// A static of the dialog: a child window with its identifier, whose text is the static's.
HWND CreateStatic(HWND hDlg, int nID)
{
    // SetWindowLongPtr returns the previous ID, which may itself be 0, so a zero return counts as
    // failure only when GetLastError also reports an error. In that case the half-made static is
    // destroyed and 0 returned, which CreateWindows treats as failure.
    const HWND hStatic = CreateWindow(PROGRESS_TEXT_CLASS, "", hDlg);
    if (hStatic != 0 && SetWindowLongPtr(hStatic, GWLP_ID, nID) == 0 && GetLastError() != ERROR_SUCCESS) {
        DestroyWindow(hStatic);
        return 0;
    }
    return hStatic;
}

// A window's text, set only when it changes: every change is published to the other processes.
void SetText(HWND hWnd, const std::string& strBefore, const std::string& strAfter)
{
    // Lines that did not change are not set again. A failed set is only logged, and Show still
    // records the new text as shown.
    if (strAfter != strBefore && !SetWindowText(hWnd, strAfter.c_str()))
        LogErrorApi("CProgressDlg::Show - SetWindowText Failed = %lu", static_cast<unsigned long>(GetLastError()));
}

} // namespace

CProgressDlg* CProgressDlg::Create(HWND in_hMainWnd, const UploadProgress& in_progress) noexcept
{
    // A function-local static, so registration runs on the first call only, and its result,
    // success or failure, answers every later call.
    static const bool bRegistered =
        RegisterOnce(PROGRESS_DLG_CLASS, &CProgressDlg::WindowProc) && RegisterOnce(PROGRESS_TEXT_CLASS, &DefWindowProc);
    if (!bRegistered)
        return nullptr;
    CProgressDlg* const pDlg = new (std::nothrow) CProgressDlg(in_hMainWnd);
    if (pDlg == nullptr)
        return nullptr;
    // When the dialog window exists, destroying it sends WM_DESTROY, and PostNcDestroy deletes the
    // object. Only an object that never got a window is deleted here.
    if (!pDlg->CreateWindows()) {
        if (pDlg->m_hWnd != 0)
            DestroyWindow(pDlg->m_hWnd);   // and the object with it
        else
            delete pDlg;
        return nullptr;
    }
    pDlg->Show(in_progress);
    return pDlg;
}

bool CProgressDlg::CreateWindows()
{
    m_hWnd = CreateWindow(PROGRESS_DLG_CLASS, "", 0);
    if (m_hWnd == 0)
        return false;
    // Stored before the statics are made, so WindowProc finds the object for every later message,
    // including the WM_DESTROY of a Create that fails after this point.
    SetWindowLongPtr(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_hDocument = CreateStatic(m_hWnd, IDC_PROGRESS_DOCUMENT);
    m_hDestination = CreateStatic(m_hWnd, IDC_PROGRESS_DESTINATION);
    return m_hDocument != 0 && m_hDestination != 0;
}

void CProgressDlg::Show(const UploadProgress& in_progress)
{
    UploadProgress progress = in_progress;
    // A range below 1 becomes 1, so the range is never zero for a percentage. The position is then
    // held within 0 to the range: range 0 with position 5 becomes 1 and 1, and position -3 in
    // range 600 becomes 0.
    progress.iRange = std::max(progress.iRange, 1);
    progress.iPos = std::clamp(progress.iPos, 0, progress.iRange);
    // Each SetText compares against m_progress, the texts shown so far, so m_progress may be
    // replaced only after the three calls.
    SetText(m_hWnd, m_progress.strCaption, progress.strCaption);
    SetText(m_hDocument, m_progress.strDocument, progress.strDocument);
    SetText(m_hDestination, m_progress.strDestination, progress.strDestination);
    m_progress = std::move(progress);
    // The view is told after m_progress holds the new values, so reading Progress() in
    // OnDialogChanged gives what is now shown.
    if (m_pView != nullptr)
        m_pView->OnDialogChanged();
}

LRESULT CProgressDlg::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept
{
    try {
        CProgressDlg* const pDlg = reinterpret_cast<CProgressDlg*>(GetWindowLongPtr(hWnd, GWLP_USERDATA));
        // There is no user data before CreateWindows stores it or after WM_DESTROY clears it; such
        // messages get default processing.
        if (pDlg == nullptr)
            return DefWindowProc(hWnd, uMsg, wParam, lParam);
        switch (uMsg) {
        case WM_COMMAND:
            // The low word of wParam is the command ID.
            if ((wParam & 0xFFFF) == IDCANCEL) {
                pDlg->OnCancelSession();   // destroys the window, and the object with it
                return 0;
            }
            break;
        case WM_DESTROY:
            // Cleared before the object deletes itself, so any message the window still receives
            // afterwards finds no pointer.
            SetWindowLongPtr(hWnd, GWLP_USERDATA, 0);
            pDlg->PostNcDestroy();
            return 0;
        default:
            break;
        }
        return DefWindowProc(hWnd, uMsg, wParam, lParam);   // WM_CLOSE destroys the window
    } catch (...) {
        // WindowProc is noexcept and is called by the window system, so any exception is logged
        // and the message is answered with 0.
        LogErrorDev("CProgressDlg::WindowProc - Unexpected Exception");
        return 0;
    }
}

void CProgressDlg::OnCancelSession()
{
    LogStatusDev("CProgressDlg::OnCancelSession - User requested cancel");
    // Posted before the window goes, so the main window learns of the cancel even though the
    // dialog is gone. A failed post is only logged, and the window is destroyed anyway.
    if (!PostMessage(m_hMainWnd, WM_IOB_CANCEL_SESSION, 0, 0))
        LogErrorApi("CProgressDlg::OnCancelSession - PostMessage Failed = %lu", static_cast<unsigned long>(GetLastError()));
    // This also deletes this object, so nothing may touch members after this call.
    DestroyWindow(m_hWnd);
}

void CProgressDlg::PostNcDestroy()
{
    LogStatusDev("CProgressDlg::PostNcDestroy - Deleting object");
    // The view is told before the delete, so it can drop its pointer while the object still
    // exists.
    if (m_pView != nullptr)
        m_pView->OnDialogDestroyed();
    delete this;
}
