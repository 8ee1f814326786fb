#include "assistant/KAssistDlgView.h"

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/WidgetWindow.h>

#include "assistant/AssistResource.h"
#include "assistant/AssistText.h"
#include "assistant/KAssistBitmaps.h"
#include "assistant/KAssistDlg.h"
#include "common/DrawTransparentBitmap.h"
#include "common/HelpFormat.h"
#include "common/StfaWindow.h"

#include <QGuiApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <qdrawutil.h>

#include <vector>

namespace {

constexpr int FRAME_WIDTH = 220;
constexpr int FRAME_HEIGHT = 180;
constexpr int INDICATOR_MARGIN = 6;   // between the indicator and the scroll bar
constexpr int PROGRESS_MARGIN = 16;
constexpr int PROGRESS_DELAY_MS = 250;
constexpr int SMALL_ICON_SIZE = 16;
const QColor TRANSPARENT_KEY(255, 0, 255);
const QColor OTHER_PAGES_PEN(0x70, 0x70, 0x70);
const QColor FIRST_PAGE_PEN(0x01, 0x01, 0x01);

// The outline GDI's Rectangle draws: the pen on the rectangle's inside edge, its right and bottom
// edges excluded; the brush inside.
void DrawOutline(QPainter& painter, const RECT& rc)
{
    painter.drawRect(rc.left, rc.top, rc.right - rc.left - 1, rc.bottom - rc.top - 1);
}

// The desktop: every screen together.
RECT Desktop()
{
    const QRect rcScreens = QGuiApplication::primaryScreen()->virtualGeometry();
    return {rcScreens.left(), rcScreens.top(), rcScreens.right() + 1, rcScreens.bottom() + 1};
}

// The area that each screen leaves to windows, the primary screen's first.
std::vector<RECT> ScreenAreas()
{
    const QScreen* pPrimary = QGuiApplication::primaryScreen();
    std::vector<RECT> arcAreas;
    for (const QScreen* pScreen : QGuiApplication::screens()) {
        const QRect rcArea = pScreen->availableGeometry();
        const RECT rc = {rcArea.left(), rcArea.top(), rcArea.right() + 1, rcArea.bottom() + 1};
        arcAreas.insert(pScreen == pPrimary ? arcAreas.begin() : arcAreas.end(), rc);
    }
    return arcAreas;
}

} // namespace

// Static 1004: the frame the shown document is drawn in, with the scroll bar along its bottom, the
// position indicator and the progress of a long read over it.
class CThumbFrame : public QWidget {
public:
    CThumbFrame(CKAssistDlg& dlg, QWidget* pParent)
        : QWidget(pParent), m_dlg(dlg), m_pScroll(new QScrollBar(Qt::Horizontal, this)), m_pIndicator(new QLabel(this)),
          m_pReadPanel(new QFrame(this)), m_pReadText(new QLabel(m_pReadPanel)),
          m_pReadBar(new QProgressBar(m_pReadPanel)), m_background(KAssistBitmap(IDB_BACKGROUND)),
          m_marker(KAssistBitmap(IDB_MULTI_PAGE))
    {
        OrvUiSetId(this, IDC_THUMB_FRAME);
        OrvUiSetId(m_pScroll, IDC_THUMB_SCROLL);
        OrvUiSetId(m_pIndicator, IDC_POSITION_INDICATOR);
        OrvUiSetId(m_pReadBar, IDC_READ_PROGRESS);
        setFixedSize(FRAME_WIDTH, FRAME_HEIGHT);
        // Scroll the thumbnail when the thumb is let go, not while it is dragged.
        m_pScroll->setTracking(false);
        m_pScroll->setPageStep(1);
        m_pIndicator->setFrameStyle(QFrame::Panel | QFrame::Raised);
        m_pIndicator->setAutoFillBackground(true);
        m_pIndicator->setBackgroundRole(QPalette::Button);
        m_pIndicator->setAlignment(Qt::AlignCenter);
        m_pIndicator->hide();
        m_pReadPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        m_pReadPanel->setAutoFillBackground(true);
        m_pReadPanel->setBackgroundRole(QPalette::Button);
        m_pReadText->setAlignment(Qt::AlignCenter);
        m_pReadBar->setTextVisible(false);
        auto* pReadLayout = new QVBoxLayout(m_pReadPanel);
        pReadLayout->addWidget(m_pReadText);
        pReadLayout->addWidget(m_pReadBar);
        m_pReadPanel->hide();
        const int cyScroll = m_pScroll->sizeHint().height();
        m_pScroll->setGeometry(2, height() - cyScroll - 2, width() - 4, cyScroll);

    }

    QScrollBar* ScrollBar() const { return m_pScroll; }
    QLabel* Indicator() const { return m_pIndicator; }
    bool IsProgressShown() const { return !m_pReadPanel->isHidden(); }
    void ShowProgress(bool bShow) { m_pReadPanel->setVisible(bShow); }
    void SetProgress(size_t nDone, size_t nTotal)
    {
        m_pReadText->setText(AssistViewText(
            HelpFormat(AssistString(IDS_READING), {static_cast<DWORD>(nDone), static_cast<DWORD>(nTotal)})));
        m_pReadBar->setRange(0, static_cast<int>(nTotal));
        m_pReadBar->setValue(static_cast<int>(nDone));
        const int cyReadPanel = m_pReadPanel->sizeHint().height();
        m_pReadPanel->setGeometry(PROGRESS_MARGIN, (Area().height() - cyReadPanel) / 2, width() - 2 * PROGRESS_MARGIN,
                                  cyReadPanel);
    }

    // The frame less the scroll bar, whose own height less 2 the frame's bottom edge moves up by.
    QRect Area() const { return rect().adjusted(0, 0, 0, -(m_pScroll->height() - 2)); }

    void ShowIndicator(const QString& strText)
    {
        m_pIndicator->setText(strText);
        m_pIndicator->adjustSize();
        m_pIndicator->resize(m_pIndicator->width() + 16, m_pIndicator->height() + 4);
        // Below the page, where a thumbnail of the appliance's size leaves room.
        const int yIndicator = Area().bottom() - INDICATOR_MARGIN - m_pIndicator->height();
        m_pIndicator->move((width() - m_pIndicator->width()) / 2, yIndicator);
        m_pIndicator->show();
    }

protected:
    void paintEvent(QPaintEvent* /*pEvent*/) override
    {
        QPainter painter(this);
        const QRect rcArea = Area();
        painter.fillRect(rect(), QBrush(m_background));
        qDrawShadePanel(&painter, rect(), palette(), true, 1);
        const KAssistDrawing drawing = m_dlg.Drawing({rcArea.left(), rcArea.top(), rcArea.right() + 1,
                                                      rcArea.bottom() + 1});
        if (!drawing.bThumbnail)
            return;
        painter.setClipRect(rcArea.adjusted(1, 1, -1, -1));
        painter.setBrush(Qt::white);
        if (drawing.bMultiPage) {
            painter.setPen(OTHER_PAGES_PEN);
            for (size_t i = CKTFDoc::FRAME_PAGES - 1; i > 0; --i) {
                if (!drawing.arcPages[i].IsEmpty())
                    DrawOutline(painter, drawing.arcPages[i]);
            }
        }
        painter.setPen(FIRST_PAGE_PEN);
        DrawOutline(painter, drawing.arcPages[0]);
        DrawTransparentBitmap(painter, Thumbnail(), drawing.ptThumbnail.x, drawing.ptThumbnail.y, TRANSPARENT_KEY);
        if (drawing.bMultiPage)
            DrawTransparentBitmap(painter, m_marker, drawing.ptMarker.x, drawing.ptMarker.y, TRANSPARENT_KEY);
    }

    void mousePressEvent(QMouseEvent* pEvent) override
    {
        if (pEvent->button() == Qt::LeftButton)
            m_dlg.OnFrameClick();
    }

private:
    // The shown document's thumbnail, made once per document.
    const QImage& Thumbnail()
    {
        const CKTFDoc* pDoc = m_dlg.Shown();
        const void* pRows = pDoc != nullptr && pDoc->GetBitmapRows() ? pDoc->GetBitmapRows().get() : nullptr;
        if (pRows != m_pThumbnailRows) {
            m_pThumbnailRows = pRows;
            m_thumbnail = pRows != nullptr ? KAssistThumbnailImage(*pDoc->GetBitmapHeader(), *pDoc->GetBitmapRows())
                                           : QImage();
        }
        return m_thumbnail;
    }

    CKAssistDlg& m_dlg;
    QScrollBar* m_pScroll;
    QLabel* m_pIndicator;
    QFrame* m_pReadPanel;     // over the frame while a long read goes on
    QLabel* m_pReadText;
    QProgressBar* m_pReadBar;
    const QImage m_background;
    const QImage m_marker;
    const void* m_pThumbnailRows = nullptr;   // the rows m_thumbnail was made of
    QImage m_thumbnail;
};

CKAssistDlgView::CKAssistDlgView(CKAssistDlg& dlg)
    : CAssistDialogView(0), m_dlg(dlg), m_pFrame(new CThumbFrame(dlg, this)),
      m_pSaveTo(MakeButton(IDC_SAVE_TO, IDS_BUTTON_SAVE_TO, false)),
      m_pInfo(MakeButton(IDC_INFO, IDS_BUTTON_INFO, false)),
      m_pDelete(MakeButton(IDC_DELETE, IDS_BUTTON_DELETE, false)),
      m_pClose(MakeButton(IDC_CLOSE, IDS_BUTTON_CLOSE, false))
{
    // The program's main window: it can be minimised, not sized.
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    QIcon icon;
    for (const int iSize : {SMALL_ICON_SIZE, 2 * SMALL_ICON_SIZE})
        icon.addPixmap(AssistProgramIcon(iSize));
    setWindowIcon(icon);
    SetContextHelp([this](int iControlId) { m_dlg.OnHelp(iControlId); });

    auto* pMenu = new QMenu(this);
    const QString strAbout = AssistViewString(IDS_ABOUT_MENU);
    if (!strAbout.isEmpty()) {
        connect(pMenu->addAction(strAbout), &QAction::triggered, this, [this] { m_dlg.OnSysCommand(IDM_ABOUTBOX); });
        connect(pMenu->addAction(AssistViewString(IDS_REFRESH_MENU)), &QAction::triggered, this,
                [this] { m_dlg.OnSysCommand(IDM_REFRESH); });
    }
    auto* pMenuButton = new QToolButton(this);
    OrvUiSetId(pMenuButton, IDC_MENU_BUTTON);
    pMenuButton->setIcon(AssistProgramIcon(SMALL_ICON_SIZE));
    pMenuButton->setToolTip(AssistViewString(IDS_MENU_BUTTON));
    pMenuButton->setPopupMode(QToolButton::InstantPopup);
    pMenuButton->setMenu(pMenu);
    pMenuButton->setEnabled(!pMenu->isEmpty());

    auto* pButtons = new QVBoxLayout;
    for (QPushButton* pButton : {m_pSaveTo, m_pInfo, m_pDelete})
        pButtons->addWidget(pButton);
    pButtons->addStretch();
    pButtons->addWidget(pMenuButton, 0, Qt::AlignRight);
    pButtons->addWidget(m_pClose);
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(m_pFrame);
    pRow->addLayout(pButtons);
    // The row in a column: the layer widens a window laid out in a column for a long title.
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pRow);
    pLayout->setSizeConstraint(QLayout::SetFixedSize);   // no sizing, no maximising
    // Titled once laid out: the layer's room for the title is then in the size that Place reckons.
    setWindowTitle(AssistViewString(IDS_ASSIST_TITLE));

    connect(m_pSaveTo, &QPushButton::clicked, this, [this] { m_dlg.OnSaveTo(); });
    connect(m_pInfo, &QPushButton::clicked, this, [this] { m_dlg.OnInfo(); });
    connect(m_pDelete, &QPushButton::clicked, this, [this] { m_dlg.OnDelete(); });
    connect(m_pClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_pFrame->ScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int iAction) { OnScrollAction(iAction); });
    connect(m_pFrame->ScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        m_dlg.OnHScroll(EKAssistScroll::eThumbPosition, m_pFrame->ScrollBar()->sliderPosition());
        m_dlg.OnHScroll(EKAssistScroll::eEndScroll);
    });
    m_progressDelay.setSingleShot(true);
    m_progressDelay.setInterval(PROGRESS_DELAY_MS);
    connect(&m_progressDelay, &QTimer::timeout, this, [this] { m_pFrame->ShowProgress(m_dlg.IsReading()); });
    m_dlg.SetChangedCallback([this] { Redraw(); });

    const auto fnProc = [this](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        if (m_dlg.OnWindowMessage(uMsg, wParam, lParam))
            return LRESULT{0};
        return OrvUiDefWindowProc(hWnd, uMsg, wParam, lParam);
    };
    const HWND hwnd = OrvUiCreateWindow(this, STFA_WINDOW_CLASS, fnProc);
    Redraw();
    if (SUCCEEDED(m_dlg.OnInitDialog(hwnd))) {
        const KAssistSettings& settings = m_dlg.Settings();
        Place({static_cast<LONG>(settings.dwWndLeft), static_cast<LONG>(settings.dwWndTop)});
    }
}

CKAssistDlgView::~CKAssistDlgView()
{
    m_dlg.SetChangedCallback(nullptr);
}

void CKAssistDlgView::reject()
{
    const QPoint ptTopLeft = geometry().topLeft();   // the client area's, as Place takes it
    if (m_dlg.OnOk({ptTopLeft.x(), ptTopLeft.y()}, Desktop()))
        QDialog::done(IDOK);
}

// The place saved and restored is the client area's top-left corner: before the window manager has
// framed a window, Qt puts its client area where it is told, while a frame's place given then, the
// frame's size unknown, lands on the client area too. The window keeps to a screen, with room
// above it for a title bar.
void CKAssistDlgView::Place(POINT ptSaved)
{
    const POINT ptClient = KAssistWindowPlace(ptSaved, Desktop());
    const QSize size = sizeHint();   // the fixed size its layout gives it
    const int cyTitle = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const POINT ptWindow = KAssistOnScreen(
        {ptClient.x, ptClient.y - cyTitle, ptClient.x + size.width(), ptClient.y + size.height()}, ScreenAreas());
    setGeometry(ptWindow.x, ptWindow.y + cyTitle, size.width(), size.height());
}

QRect CKAssistDlgView::FrameArea() const
{
    return m_pFrame->Area();
}

// Lines and pages move one document; a drag waits for the thumb to be let go (sliderReleased).
void CKAssistDlgView::OnScrollAction(int iAction)
{
    EKAssistScroll eCode = EKAssistScroll::eThumbTrack;
    switch (iAction) {
    case QAbstractSlider::SliderSingleStepSub: eCode = EKAssistScroll::eLineLeft; break;
    case QAbstractSlider::SliderSingleStepAdd: eCode = EKAssistScroll::eLineRight; break;
    case QAbstractSlider::SliderPageStepSub: eCode = EKAssistScroll::ePageLeft; break;
    case QAbstractSlider::SliderPageStepAdd: eCode = EKAssistScroll::ePageRight; break;
    case QAbstractSlider::SliderToMinimum: eCode = EKAssistScroll::eLeft; break;
    case QAbstractSlider::SliderToMaximum: eCode = EKAssistScroll::eRight; break;
    default: return;
    }
    m_dlg.OnHScroll(eCode);
    m_dlg.OnHScroll(EKAssistScroll::eEndScroll);
    // The dialog decides the position; the scroll bar's own step is undone.
    m_pFrame->ScrollBar()->setSliderPosition(m_dlg.Position());
}

void CKAssistDlgView::Redraw()
{
    const bool bDocuments = m_dlg.IsSaveDefault();
    for (QPushButton* pButton : {m_pSaveTo, m_pInfo, m_pDelete})
        pButton->setEnabled(m_dlg.AreCommandsEnabled());
    m_pSaveTo->setDefault(bDocuments);
    m_pClose->setDefault(!bDocuments);
    if (!bDocuments && !m_pClose->hasFocus() && !m_dlg.IsReading())
        m_pClose->setFocus();

    QScrollBar* pScroll = m_pFrame->ScrollBar();
    const QSignalBlocker blocker(pScroll);
    pScroll->setRange(0, m_dlg.ScrollMax());
    pScroll->setValue(m_dlg.Position());
    pScroll->setEnabled(m_dlg.ScrollMax() > 0);

    if (m_dlg.IsIndicatorShown())
        m_pFrame->ShowIndicator(QString::fromStdString(m_dlg.IndicatorText()));
    else
        m_pFrame->Indicator()->hide();

    if (!m_dlg.IsReading()) {
        m_progressDelay.stop();
        m_pFrame->ShowProgress(false);
        unsetCursor();
    } else {
        setCursor(Qt::BusyCursor);
        m_pFrame->SetProgress(m_dlg.ReadDone(), m_dlg.ReadTotal());
        if (!m_pFrame->IsProgressShown() && !m_progressDelay.isActive())
            m_progressDelay.start();
    }
    m_pFrame->update();
}
