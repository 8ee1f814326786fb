/*
 * Shows a CProgDlg as a modal Qt dialog with two texts, a looping animation, a 0–100 bar and a
 * Cancel button. Run makes the view and calls Start, which creates a native window whose every
 * message goes to the dialog's WindowProc and then calls OnInitDialog. After that, exec runs the
 * modal loop. The dialog reports each change through its changed callback, and Redraw reads the
 * dialog's getters and copies them into the widgets. Cancel only asks the dialog to cancel. Redraw
 * closes the view with done() once the dialog says it has ended, and the destructor clears the
 * callback so the dialog never calls a dead view.
 */
#include "updater/ProgDlgView.h"

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>

#include "updater/ProgDlg.h"
#include "updater/UpdaterPictures.h"
#include "updater/UpdaterResource.h"
#include "updater/UpdaterText.h"
#include "updater/WorkerThrd.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The window class name handed to OrvUiCreateWindow for the dialog's native window.
constexpr const char* PROGRESS_CLASS = "OVVelloraKUpdt-Progress";
constexpr int TEXT_WIDTH = 360;

} // namespace

// The animation control: plays the frames the dialog names, again and again.
class CUpdateAnimation : public QWidget {
public:
    explicit CUpdateAnimation(QWidget* pParent) : QWidget(pParent), m_pTimer(new QTimer(this))
    {
        setFixedSize(WIDTH, HEIGHT);
        m_pTimer->setInterval(FRAME_MS);
        connect(m_pTimer, &QTimer::timeout, this, [this] {
            // Steps through the frames and wraps: with iFirst 3 and iLast 5 it shows 3, 4, 5, 3,
            // ... A frame already past iLast also goes back to iFirst.
            m_iFrame = m_iFrame >= m_state.iLast ? m_state.iFirst : m_iFrame + 1;
            update();
        });
    }

    void Show(const CProgDlg::Animation& state)
    {
        // The frame restarts only when the clip's range changes, so repeated Show calls with the
        // same clip do not make it jump back.
        if (state.iFirst != m_state.iFirst || state.iLast != m_state.iLast)
            m_iFrame = state.iFirst;
        m_state = state;
        // QTimer::start restarts a running timer, so frequent Show calls would keep delaying the
        // next frame; the check leaves a running timer alone.
        if (state.bPlaying && !m_pTimer->isActive())
            m_pTimer->start();
        else if (!state.bPlaying)
            m_pTimer->stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // iLast 0 stands for no clip yet, so nothing is painted.
        if (m_state.iLast == 0)
            return;   // no clip opened yet
        QPainter painter(this);
        UpdaterPaintFrame(painter, rect(), m_iFrame);
    }

private:
    static constexpr int WIDTH = 300;
    static constexpr int HEIGHT = 56;
    static constexpr int FRAME_MS = 60;

    // Owned through its Qt parent and deleted with the widget.
    QTimer* m_pTimer;   // a child
    CProgDlg::Animation m_state;
    int m_iFrame = 0;
};

DWORD CProgDlgView::Run(CProgDlg& dlg)
{
    // The view lives on the stack, so its destructor clears the dialog's callback before Run
    // returns.
    CProgDlgView view(dlg);
    if (!view.Start())
        return UpdateStatusFailed;
    // Start's OnInitDialog can end the dialog at once, and Redraw's done() has then run already. A
    // done() issued before exec does not end a later exec, so the view would stay open waiting.
    if (!dlg.IsEnded())
        view.exec();
    // The status comes from the dialog, not from exec's return.
    return dlg.Result();
}

CProgDlgView::CProgDlgView(CProgDlg& dlg, QWidget* pParent)
    : QDialog(pParent), m_dlg(dlg), m_pText(new QLabel(this)), m_pVersion(new QLabel(this)),
      m_pAnimation(new CUpdateAnimation(this)), m_pBar(new QProgressBar(this))
{
    OrvUiSetId(m_pText, IDC_PROGRESS_TEXT);
    OrvUiSetId(m_pVersion, IDC_PROGRESS_VERSION);
    OrvUiSetId(m_pAnimation, IDC_PROGRESS_ANIMATION);
    OrvUiSetId(m_pBar, IDC_PROGRESS_BAR);
    m_pText->setMinimumWidth(TEXT_WIDTH);
    m_pBar->setRange(0, 100);
    m_pBar->setTextVisible(false);
    auto* pCancel = new QPushButton(QString::fromStdString(UpdaterString(IDS_CANCEL)), this);
    OrvUiSetId(pCancel, IDCANCEL);
    // Without this, Cancel would act as the default button and Enter would cancel the update.
    pCancel->setAutoDefault(false);
    // The button goes through reject, so Cancel, Escape and the close button all take one path.
    connect(pCancel, &QPushButton::clicked, this, [this] { reject(); });

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pText);
    pLayout->addWidget(m_pVersion);
    pLayout->addWidget(m_pAnimation, 0, Qt::AlignHCenter);
    pLayout->addWidget(m_pBar);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(pCancel);
    pLayout->addLayout(pButtons);

    // The callback captures this; the destructor sets it back to nullptr.
    m_dlg.SetChangedCallback([this] { Redraw(); });
    Redraw();
}

CProgDlgView::~CProgDlgView()
{
    m_dlg.SetChangedCallback(nullptr);
}

bool CProgDlgView::Start()
{
    // Messages the dialog does not handle itself fall through to the lambda that calls
    // OrvUiDefWindowProc.
    const HWND hWnd = OrvUiCreateWindow(this, PROGRESS_CLASS, [this](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        return m_dlg.WindowProc(hWnd, uMsg, wParam, lParam,
                                [&] { return OrvUiDefWindowProc(hWnd, uMsg, wParam, lParam); });
    });
    // A zero handle means the window was not made; Run then answers UpdateStatusFailed.
    if (hWnd == 0)
        return false;
    // Must follow the window's creation, because the dialog is given its handle here.
    m_dlg.OnInitDialog(hWnd);
    return true;
}

void CProgDlgView::reject()
{
    // The view is not closed here: Redraw calls done() only after the dialog reports that it has
    // ended.
    m_dlg.OnCancel();   // the dialog ends when the worker has stopped
}

void CProgDlgView::Redraw()
{
    // Once ended, only the animation gets its final state before the view closes with the dialog's
    // result as exec's code.
    if (m_dlg.IsEnded()) {
        m_pAnimation->Show(m_dlg.AnimationState());
        done(static_cast<int>(m_dlg.Result()));
        return;
    }
    setWindowTitle(QString::fromStdString(m_dlg.Title()));
    m_pText->setText(QString::fromStdString(m_dlg.Text()));
    m_pVersion->setText(QString::fromStdString(m_dlg.Version()));
    m_pAnimation->Show(m_dlg.AnimationState());
    m_pBar->setValue(m_dlg.Pos());
    // Cancel stays disabled while a cancel is under way, so a second request is not sent.
    OrvUiControl<QPushButton>(this, IDCANCEL)->setEnabled(!m_dlg.IsCancelling());
}
