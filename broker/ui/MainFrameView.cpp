/*
 * Implements the broker's main window on Qt: a QMainWindow whose platform window passes each
 * message to CMainFrame first, and to the default procedure when CMainFrame does not handle it.
 * Create must run before anything else. It makes the window, then the progress dialogs, the power
 * watch and the close signals, all tied to that window's handle. Menu choices, the close box and
 * signals reach CMainFrame only as posted messages. CMainFrame calls back through IMainFrameUi to
 * show dialogs, show or hide the window and end the program.
 */
#include "broker/ui/MainFrameView.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/Window.h>
#include <orv/ui/Application.h>
#include <orv/ui/DialogView.h>
#include <orv/ui/WidgetWindow.h>

#include "broker/BrokerResource.h"
#include "broker/dialogs/CommInitErr.h"
#include "broker/dialogs/ConnTerminatedDlg.h"
#include "broker/dialogs/UnrecoverableErrDlg.h"
#include "broker/ui/CloseSignals.h"
#include "broker/ui/PowerWatch.h"
#include "broker/views/BrokerDialogView.h"
#include "broker/views/CommInitErrView.h"
#include "broker/views/ConnTerminatedDlgView.h"
#include "broker/views/IOCheckDlgView.h"
#include "broker/views/ProgressDlgView.h"
#include "broker/views/TrayIconView.h"
#include "broker/views/UnrecoverableErrDlgView.h"
#include "common/LogClient.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace {

// Menu 128.
struct MenuItem {
    WORD wId;
    UINT uText;
};
constexpr MenuItem FILE_MENU[] = {
    {ID_IOCHECKER, IDS_MENU_IOCHECKER},
    {ID_HIDE_WINDOW, IDS_MENU_HIDE_WINDOW},
    {ID_APP_EXIT, IDS_MENU_EXIT},
};

// The message in the box of its kind, which does not wait for the user: one box, which takes the
// newer message while it is up.
void ShowInBox(QPointer<QMessageBox>& pBox, QMessageBox::Icon eIcon, HWND in_hOwner, const std::string& in_strMessage)
{
    const QString strMessage = QString::fromStdString(in_strMessage);
    // While the box is up it only takes the newer text; the QPointer turns null once the box
    // closes and deletes itself, so the next message opens a new box.
    if (pBox) {
        pBox->setText(strMessage);
        return;
    }
    pBox = new QMessageBox(eIcon, BrokerViewString(IDS_BROKER_TITLE), strMessage, QMessageBox::Ok, OrvUiWidget(in_hOwner));
    pBox->setAttribute(Qt::WA_DeleteOnClose);
    pBox->setWindowModality(Qt::NonModal);
    OrvUiLeaveTheKeyboard(pBox);   // it comes by itself: a key typed elsewhere must not close it unread
    pBox->show();
}

} // namespace

void IobShowUnrecoverableError(HWND in_hOwner, HRESULT in_hr)
{
    if (QApplication::instance() == nullptr)
        return;
    CUnrecoverableErrDlg dlg(in_hOwner, in_hr);
    CUnrecoverableErrDlgView(dlg).exec();
}

CMainFrameView::CMainFrameView() : m_frame(*this)
{
    QMenu* const pFile = menuBar()->addMenu(BrokerViewString(IDS_MENU_FILE));
    for (const MenuItem& item : FILE_MENU) {
        // A separator sets Exit apart from the items before it.
        if (item.wId == ID_APP_EXIT)
            pFile->addSeparator();
        QAction* const pAction = pFile->addAction(BrokerViewString(item.uText));
        // The command id as object name lets the action be found by its id.
        pAction->setObjectName(QString::number(item.wId));
        const WORD wId = item.wId;
        // As a menu does: the command goes to the window as WM_COMMAND.
        connect(pAction, &QAction::triggered, this, [this, wId] { PostMessage(m_hWnd, WM_COMMAND, wId, 0); });
    }
    setMinimumWidth(240);
}

CMainFrameView::~CMainFrameView()
{
    // Whatever of these is still up goes with the view; a QPointer that is already null makes the
    // delete a no-op.
    delete m_pTerminatedView;
    delete m_pDeclinedBox;
    delete m_pNoticeBox;
}

HWND CMainFrameView::Create(const QString& strTitle)
{
    setWindowTitle(strTitle);
    m_hWnd = OrvUiCreateWindow(this, IOB_WINDOW_CLASS, [this](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        // CMainFrame's answer wins; when it returns no value, the message goes to the default
        // procedure.
        if (const std::optional<LRESULT> lResult = m_frame.WindowProc(hWnd, uMsg, wParam, lParam))
            return *lResult;
        return OrvUiDefWindowProc(hWnd, uMsg, wParam, lParam);
    });
    // On failure none of the helpers is made, so none of them ever holds a window handle of 0.
    if (m_hWnd == 0)
        return 0;
    m_pProgressDlgs =
        std::make_unique<CProgressDlgs>(m_hWnd, OrvUiWindowsSeen() ? EProgressViews::Shown : EProgressViews::None);
    if (CPowerWatch::HasSystemBus())
        m_pPowerWatch = std::make_unique<CPowerWatch>(m_hWnd, QDBusConnection::systemBus());
    // Logged both when the system bus is missing and when the watch could not subscribe.
    if (!m_pPowerWatch || !m_pPowerWatch->IsWatching())
        LogWarningDev("CMainFrameView::Create - No Power Notifications: logind Not Reachable");
    m_pCloseSignals = std::make_unique<CCloseSignals>(m_hWnd);
    return m_hWnd;
}

// The window's own close box: the main window decides, as for any WM_CLOSE.
void CMainFrameView::closeEvent(QCloseEvent* pEvent)
{
    // Ignored so that Qt never closes the window itself; the posted WM_CLOSE lets CMainFrame
    // decide, and EndMainWindow hides the window if the close goes through.
    pEvent->ignore();
    if (m_hWnd != 0)
        PostMessage(m_hWnd, WM_CLOSE, 0, 0);
}

void CMainFrameView::ShowConnTerminated(HWND in_hOwner, HRESULT in_hr)
{
    if (!OrvUiWindowsSeen()) {
        LogWarningDev("CMainFrameView::ShowConnTerminated - No Display - Not Shown = %lXh",
                      static_cast<unsigned long>(static_cast<DWORD>(in_hr)));
        return;
    }
    // The new dialog before the old one goes, so that sessions stay declined throughout.
    auto pDlg = std::make_unique<CConnTerminatedDlg>(in_hOwner, in_hr);
    if (m_pTerminatedView) {
        // An open view switches to the new dialog in place.
        m_pTerminatedView->Show(*pDlg);
    } else {
        m_pTerminatedView = new CConnTerminatedDlgView(*pDlg);
        // Closing the view deletes it later and frees its dialog, so the next failure builds a new
        // view.
        connect(m_pTerminatedView, &QDialog::finished, this, [this] {
            m_pTerminatedView->deleteLater();
            m_pTerminatedView = nullptr;   // a failure from now on opens a new one
            m_pTerminated.reset();
        });
        m_pTerminatedView->show();
    }
    // Assigned last, so the old dialog object lives until the view has moved to the new one.
    m_pTerminated = std::move(pDlg);
}

void CMainFrameView::ShowDeclined(HWND in_hOwner, const std::string& in_strMessage)
{
    if (!OrvUiWindowsSeen()) {
        LogWarningDev("CMainFrameView::ShowDeclined - No Display - Not Shown = %s", in_strMessage.c_str());
        return;
    }
    ShowInBox(m_pDeclinedBox, QMessageBox::Warning, in_hOwner, in_strMessage);
}

void CMainFrameView::ShowNotice(HWND in_hOwner, const std::string& in_strMessage)
{
    if (!OrvUiWindowsSeen()) {
        LogWarningDev("CMainFrameView::ShowNotice - No Display - Not Shown = %s", in_strMessage.c_str());
        return;
    }
    ShowInBox(m_pNoticeBox, QMessageBox::Information, in_hOwner, in_strMessage);
}

void CMainFrameView::ShowLastNotice(HWND in_hOwner, const std::string& in_strMessage)
{
    if (!OrvUiWindowsSeen()) {
        LogWarningDev("CMainFrameView::ShowLastNotice - No Display - Not Shown = %s", in_strMessage.c_str());
        return;
    }
    QMessageBox box(QMessageBox::Information, BrokerViewString(IDS_BROKER_TITLE), QString::fromStdString(in_strMessage),
                    QMessageBox::Ok, OrvUiWidget(in_hOwner));
    OrvUiLeaveTheKeyboard(&box);   // it comes by itself: a key typed elsewhere must not close it unread
    // Modal: the caller waits here until the user closes the box.
    box.exec();
}

IUploadProgress& CMainFrameView::Progress()
{
    // Valid only after Create succeeded; before that the pointer is empty.
    return *m_pProgressDlgs;
}

void CMainFrameView::ShowUnrecoverableError(HWND in_hOwner, HRESULT in_hr)
{
    IobShowUnrecoverableError(in_hOwner, in_hr);
}

int CMainFrameView::ShowCommInitErr(PortState in_eState)
{
    CCommInitErr dlg(0, in_eState);
    // Every answer other than IDCANCEL is treated as IDOK.
    return CCommInitErrView(dlg).exec() == IDCANCEL ? IDCANCEL : IDOK;
}

HRESULT CMainFrameView::OpenIOCheckDlg(HWND* out_phDlg)
{
    *out_phDlg = CIOCheckDlgView::Open();
    return S_OK;
}

std::unique_ptr<ITrayShell> CMainFrameView::CreateTrayShell(HWND in_hOwner)
{
    if (!COrvTrayIcon::IsAvailable())
        LogWarningDev("CMainFrameView::CreateTrayShell - No Notification Area - Running Without Tray Icon");
    // The tray shell is made even without a notification area; only the warning tells the
    // difference.
    return std::make_unique<CTrayIconView>(in_hOwner);
}

void CMainFrameView::ShowMainWindow(bool in_bShow)
{
    if (!in_bShow) {
        hide();
        return;
    }
    show();
    raise();
    activateWindow();
}

void CMainFrameView::EndMainWindow(int in_iExitCode)
{
    hide();
    // The window is hidden first, then the quit is posted with the exit code for the message loop
    // to end on.
    PostQuitMessage(in_iExitCode);
}
