#include "broker/views/ProgressDlgView.h"

#include <orv/platform/MessageBox.h>
#include <orv/platform/Window.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/DialogView.h>

#include "broker/BrokerResource.h"
#include "broker/views/BrokerDialogView.h"
#include "common/LogClient.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int DIALOG_X = 40;
constexpr int DIALOG_Y = 40;
constexpr int TEXT_WIDTH = 320;

} // namespace

// A page travelling from the appliance to the computer, again and again.
class CProgressAnimation : public QWidget {
public:
    explicit CProgressAnimation(QWidget* pParent) : QWidget(pParent), m_pTimer(new QTimer(this))
    {
        setFixedSize(WIDTH, HEIGHT);
        m_pTimer->setInterval(FRAME_MS);
        connect(m_pTimer, &QTimer::timeout, this, [this] {
            m_iFrame = (m_iFrame + 1) % FRAMES;
            update();
        });
    }

    void Play() { m_pTimer->start(); }
    void Stop() { m_pTimer->stop(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(60, 60, 70), 1.5));
        painter.setBrush(QColor(200, 204, 214));
        painter.drawRoundedRect(QRectF(4, 16, 56, 26), 5, 5);      // the appliance
        painter.setBrush(QColor(60, 60, 70));
        painter.drawRect(QRectF(12, 20, 40, 3));                    // its slot
        painter.setBrush(QColor(200, 204, 214));
        painter.drawRect(QRectF(WIDTH - 56, 6, 44, 30));            // the computer's screen
        painter.drawRect(QRectF(WIDTH - 42, 36, 16, 6));            // its foot
        painter.setBrush(QColor(90, 140, 210));
        painter.drawRect(QRectF(WIDTH - 52, 10, 36, 22));
        const double x = 40 + (WIDTH - 120) * m_iFrame / double(FRAMES - 1);
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(x, 4, 18, 24));                     // the page on its way
        painter.setPen(QPen(QColor(120, 120, 120), 1));
        for (int i = 0; i < 4; ++i)
            painter.drawLine(QPointF(x + 4, 9 + 5 * i), QPointF(x + 14, 9 + 5 * i));
    }

private:
    static constexpr int WIDTH = 300;
    static constexpr int HEIGHT = 48;
    static constexpr int FRAMES = 16;
    static constexpr int FRAME_MS = 90;

    QTimer* m_pTimer;   // a child
    int m_iFrame = FRAMES / 2;
};

CProgressDlgView::CProgressDlgView(CProgressDlg& dlg)
    : m_pDlg(&dlg), m_pAnimation(new CProgressAnimation(this)), m_pDocument(new QLabel(this)),
      m_pDestination(new QLabel(this)), m_pBar(new QProgressBar(this))
{
    // Its close button cancels, as Cancel does. It stays above the programs' windows while the
    // session runs, so that a window a document opens (the Save-to-File Assistant the store action
    // starts) does not hide the session's Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    // A space or Return typed in the user's own window while a session runs must not cancel it.
    OrvUiLeaveTheKeyboard(this);
    OrvUiSetId(m_pAnimation, IDC_PROGRESS_ANIMATION);
    OrvUiSetId(m_pDocument, IDC_PROGRESS_DOCUMENT);
    OrvUiSetId(m_pDestination, IDC_PROGRESS_DESTINATION);
    OrvUiSetId(m_pBar, IDC_PROGRESS_BAR);
    for (QLabel* pLabel : {m_pDocument, m_pDestination})
        pLabel->setMinimumWidth(TEXT_WIDTH);
    m_pBar->setTextVisible(false);
    auto* pCancel = new QPushButton(BrokerViewString(IDS_BUTTON_CANCEL), this);
    OrvUiSetId(pCancel, IDCANCEL);
    connect(pCancel, &QPushButton::clicked, this, [this] { Cancel(); });

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pAnimation, 0, Qt::AlignHCenter);
    pLayout->addWidget(m_pDocument);
    pLayout->addWidget(m_pDestination);
    pLayout->addWidget(m_pBar);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(pCancel);
    pLayout->addLayout(pButtons);
    pCancel->setFocus();

    dlg.SetView(this);
    OnDialogChanged();
    m_pAnimation->Play();
}

CProgressDlgView::~CProgressDlgView()
{
    if (m_pDlg != nullptr)
        m_pDlg->SetView(nullptr);
}

void CProgressDlgView::OnDialogChanged()
{
    const UploadProgress& progress = m_pDlg->Progress();
    setWindowTitle(QString::fromStdString(progress.strCaption));
    m_pDocument->setText(QString::fromStdString(progress.strDocument));
    m_pDestination->setText(QString::fromStdString(progress.strDestination));
    m_pBar->setRange(0, progress.iRange);
    m_pBar->setValue(progress.iPos);
}

// The dialog's window is gone: the view follows once the event that may have led here (a click
// on Cancel) is over.
void CProgressDlgView::OnDialogDestroyed()
{
    m_pDlg = nullptr;
    m_pAnimation->Stop();
    hide();
    deleteLater();
}

void CProgressDlgView::reject()
{
    Cancel();
}

void CProgressDlgView::closeEvent(QCloseEvent* pEvent)
{
    pEvent->ignore();   // the view goes when the dialog does
    Cancel();
}

void CProgressDlgView::Cancel()
{
    if (m_pDlg != nullptr)
        SendMessage(m_pDlg->GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
}

CProgressDlgs::~CProgressDlgs()
{
    if (Dialog(m_hDlg) != nullptr)
        DestroyWindow(m_hDlg);
}

HWND CProgressDlgs::OpenProgress(const UploadProgress& in_progress)
{
    CloseProgress(m_hDlg);
    CProgressDlg* const pDlg = CProgressDlg::Create(m_hMainWnd, in_progress);
    if (pDlg == nullptr)
        return 0;
    m_pDlg = pDlg;
    m_hDlg = pDlg->GetSafeHwnd();
    if (m_eViews == EProgressViews::None)
        return m_hDlg;
    try {
        auto* pView = new CProgressDlgView(*pDlg);
        pView->move(DIALOG_X, DIALOG_Y);
        pView->show();
    } catch (...) {
        LogErrorDev("CProgressDlg::OnInitDialog - Unexpected Exception");   // it works on unseen
    }
    return m_hDlg;
}

void CProgressDlgs::ShowProgress(HWND in_hDialog, const UploadProgress& in_progress)
{
    if (CProgressDlg* const pDlg = Dialog(in_hDialog))
        pDlg->Show(in_progress);
}

void CProgressDlgs::CloseProgress(HWND in_hDialog)
{
    if (Dialog(in_hDialog) != nullptr)
        PostMessage(in_hDialog, WM_CLOSE, 0, 0);   // the dialog deletes itself
}

// Its window may have gone, with the object, on the user's cancel; window numbers are never
// reused, so a window that exists is still this dialog's.
CProgressDlg* CProgressDlgs::Dialog(HWND hDialog) const
{
    return hDialog != 0 && hDialog == m_hDlg && IsWindow(hDialog) ? m_pDlg : nullptr;
}
