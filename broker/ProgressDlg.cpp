/*
 * Keeps the progress dialog's state and a window of its own, through which a cancel and the
 * dialog's destruction arrive. Create registers the window class once, makes the object and its
 * window, links the two through the window's user data, then hands the dialog to the show function
 * if one is set. Each setter stores its value and then notifies the view. Cancel posts
 * WM_IOB_CANCEL_SESSION to the main window and destroys the window; WM_DESTROY unlinks the object,
 * tells the view and deletes the object.
 */
#include "broker/ProgressDlg.h"

#include <orv/platform/LastError.h>
#include <orv/platform/MessageBox.h>
#include <orv/platform/Window.h>

#include "broker/BrokerResource.h"
#include "common/LogClient.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// Bounds for SetPos's clamp.
constexpr int POS_MIN = 0;
constexpr int POS_MAX = 100;

// Stays nullptr unless SetShowFunction is called, in which case every later Create hands its
// dialog to it.
CProgressDlg::FnShowDialog g_pfnShowDialog = nullptr;   // user-interface thread only

} // namespace

void CProgressDlg::SetShowFunction(FnShowDialog pfnShow)
{
    g_pfnShowDialog = pfnShow;
}

CProgressDlg* CProgressDlg::Create(HWND in_hMainWnd) noexcept
{
    // The static local runs registration once per process; a failure is kept, so every later
    // Create returns nullptr without trying again.
    static const bool bRegistered = [] {
        WNDCLASS wc;
        wc.lpfnWndProc = &CProgressDlg::WindowProc;
        wc.lpszClassName = PROGRESS_DLG_CLASS;
        return RegisterClass(&wc) != 0;
    }();
    if (!bRegistered)
        return nullptr;
    // With nothrow, running out of memory gives nullptr rather than an exception.
    CProgressDlg* const pDlg = new (std::nothrow) CProgressDlg(in_hMainWnd);
    if (pDlg == nullptr)
        return nullptr;
    pDlg->m_hWnd = CreateWindow(PROGRESS_DLG_CLASS, nullptr, 0);
    // The object is deleted here because no window exists to delete it later.
    if (pDlg->m_hWnd == 0) {
        delete pDlg;
        return nullptr;
    }
    // Until this link is made, WindowProc finds no object and passes messages to DefWindowProc.
    SetWindowLongPtr(pDlg->m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pDlg));
    // The view is attached only after the link, so anything it sends to the window reaches this
    // object.
    if (g_pfnShowDialog != nullptr)
        g_pfnShowDialog(*pDlg);
    return pDlg;
}

void CProgressDlg::SetWindowText(const char* in_pszText)
{
    m_strCaption = in_pszText;
    Changed();
}

void CProgressDlg::SetDlgItemText(int in_nID, const char* in_pszText)
{
    // An unknown id changes nothing and sends no notification.
    if (in_nID == IDC_PROGRESS_DOCUMENT)
        m_strDocument = in_pszText;
    else if (in_nID == IDC_PROGRESS_DESTINATION)
        m_strDestination = in_pszText;
    else
        return;
    Changed();
}

int CProgressDlg::SetPos(int in_iPos)
{
    // SetPos(150) stores 100 and SetPos(-5) stores 0; either way the position before is returned.
    const int iBefore = std::exchange(m_iPos, std::clamp(in_iPos, POS_MIN, POS_MAX));
    Changed();
    return iBefore;
}

const std::string& CProgressDlg::DlgItemText(int in_nID) const
{
    // A static empty string lets an unknown id still get a reference that stays valid.
    static const std::string s_strNone;
    if (in_nID == IDC_PROGRESS_DOCUMENT)
        return m_strDocument;
    return in_nID == IDC_PROGRESS_DESTINATION ? m_strDestination : s_strNone;
}

LRESULT CProgressDlg::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept
{
    try {
        CProgressDlg* const pDlg = reinterpret_cast<CProgressDlg*>(GetWindowLongPtr(hWnd, GWLP_USERDATA));
        if (pDlg == nullptr)
            return DefWindowProc(hWnd, uMsg, wParam, lParam);
        switch (uMsg) {
        case WM_COMMAND:
            // The command id is the low word of wParam.
            if ((wParam & 0xFFFF) == IDCANCEL) {
                pDlg->OnCancelSession();   // destroys the window, and the object with it
                return 0;
            }
            break;
        case WM_DESTROY:
            // Clearing the link first sends any later message for this window to DefWindowProc
            // instead of the object deleted next.
            SetWindowLongPtr(hWnd, GWLP_USERDATA, 0);
            pDlg->PostNcDestroy();
            return 0;
        default:
            break;
        }
        return DefWindowProc(hWnd, uMsg, wParam, lParam);   // WM_CLOSE destroys the window
    } catch (...) {
        LogErrorDev("CProgressDlg::WindowProc - Unexpected Exception");
        return 0;
    }
}

void CProgressDlg::OnCancelSession()
{
    LogStatusDev("CProgressDlg::OnCancelSession - User requested cancel");
    // A failed post is only logged; the window is still destroyed.
    if (!PostMessage(m_hMainWnd, WM_IOB_CANCEL_SESSION, 0, 0))
        LogErrorApi("CProgressDlg::OnCancelSession - PostMessage Failed = %lu", static_cast<unsigned long>(GetLastError()));
    DestroyWindow(m_hWnd);
}

void CProgressDlg::PostNcDestroy()
{
    LogStatusDev("CProgressDlg::PostNcDestroy - Deleting object");
    // The view hears of the end before the delete, so it can drop its pointer while the object
    // still exists.
    if (m_pView != nullptr)
        m_pView->OnDialogDestroyed();
    // Nothing may touch the object after this; WindowProc returns straight away.
    delete this;
}

void CProgressDlg::Changed() const
{
    if (m_pView != nullptr)
        m_pView->OnDialogChanged();
}
