/*
 * Builds the saving progress dialog as a captionless framed panel with a label and a 0 to 100 bar,
 * driven by a repeating Qt timer. Each tick advances CSavingDlg and copies its position into the
 * bar; once it reports full, the timer stops and a single-shot timer ends the dialog with IDOK
 * after the close delay.
 */
#include "assistant/SavingDlgView.h"

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>

#include "assistant/AssistResource.h"
#include "assistant/SavingDlg.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int BAR_WIDTH = 240;

} // namespace

CSavingDlgView::CSavingDlgView(CSavingDlg& dlg, QPoint ptCentre)
    : CAssistDialogView(dlg.Parent()), m_dlg(dlg), m_ptCentre(ptCentre), m_pBar(new QProgressBar(this)),
      m_pTimer(new QTimer(this))
{
    dlg.OnInitDialog();
    // A dialog without a caption: a framed panel.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto* pFrame = new QFrame(this);
    pFrame->setFrameShape(QFrame::Panel);
    pFrame->setFrameShadow(QFrame::Raised);
    pFrame->setLineWidth(2);
    OrvUiSetId(m_pBar, IDC_SAVING_PROGRESS);
    m_pBar->setRange(0, 100);
    m_pBar->setValue(dlg.Pos());
    m_pBar->setTextVisible(false);
    m_pBar->setMinimumWidth(BAR_WIDTH);
    auto* pFrameLayout = new QVBoxLayout(pFrame);
    pFrameLayout->setContentsMargins(16, 12, 16, 16);
    pFrameLayout->addWidget(new QLabel(AssistViewString(IDS_SAVING), pFrame));
    pFrameLayout->addWidget(m_pBar);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(pFrame);

    m_pTimer->setInterval(static_cast<int>(dlg.TickMs()));
    connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(); });
    m_pTimer->start();
}

void CSavingDlgView::showEvent(QShowEvent* pEvent)
{
    adjustSize();
    // Sizes first so the centring uses final dimensions; a 260 by 80 dialog centred on (500,300)
    // moves to (370,260).
    move(m_ptCentre - QPoint(width() / 2, height() / 2));
    CAssistDialogView::showEvent(pEvent);
}

void CSavingDlgView::OnTimer()
{
    // The twentieth tick finds 95, sets 100 and reports full, so the full bar shows during the
    // pause.
    const bool bFull = m_dlg.OnTimer();
    m_pBar->setValue(m_dlg.Pos());
    if (bFull) {
        m_pTimer->stop();
        QTimer::singleShot(static_cast<int>(m_dlg.CloseDelayMs()), this, [this] { done(IDOK); });
    }
}
