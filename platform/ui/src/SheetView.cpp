#include <orv/ui/SheetView.h>

#include <orv/platform/MessageBox.h>
#include <orv/ui/DialogText.h>
#include <orv/ui/Sheet.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

COrvSheetView::COrvSheetView(COrvSheet& sheet, std::vector<FnMakePageView> afnMakePageView, QWidget* pParent)
    : QDialog(pParent), m_sheet(sheet), m_afnMakePageView(std::move(afnMakePageView)),
      m_apPageViews(sheet.PageCount(), nullptr)
{
    auto* pLayout = new QVBoxLayout(this);
    auto* pButtons = new QHBoxLayout;
    m_pButtonRow = pButtons;
    pButtons->addStretch();
    const bool bWizard = sheet.Mode() == EOrvSheetMode::eWizard;
    if (bWizard) {
        m_pStack = new QStackedWidget(this);
        pLayout->addWidget(m_pStack, 1);
        auto* pLine = new QFrame(this);
        pLine->setFrameShape(QFrame::HLine);
        pLine->setFrameShadow(QFrame::Sunken);
        pLayout->addWidget(pLine);
        pButtons->addWidget(AddButton(ID_WIZBACK, "< &Back"));
        pButtons->addWidget(AddButton(ID_WIZNEXT, "&Next >"));
        pButtons->addWidget(AddButton(ID_WIZFINISH, "Finish"));
        pButtons->addSpacing(8);
    } else {
        m_pTabs = new QTabWidget(this);
        // Every tab stays in sight: the sheet widens for longer (translated) titles.
        m_pTabs->setUsesScrollButtons(false);
        pLayout->addWidget(m_pTabs, 1);
        pButtons->addWidget(AddButton(IDOK, "OK"));
    }
    pButtons->addWidget(AddButton(IDCANCEL, "Cancel"));
    pLayout->addLayout(pButtons);

    for (size_t i = 0; i < sheet.PageCount(); ++i) {
        auto* pFrame = new QWidget;
        auto* pFrameLayout = new QVBoxLayout(pFrame);
        if (bWizard)
            pFrameLayout->setContentsMargins(0, 0, 0, 0);
        m_apFrames.push_back(pFrame);
        if (bWizard)
            m_pStack->addWidget(pFrame);
        else
            m_pTabs->addTab(pFrame, QString::fromStdString(sheet.Page(i).Title()));
    }
    if (m_pTabs != nullptr)
        connect(m_pTabs, &QTabWidget::currentChanged, this, [this](int iPage) { m_sheet.SelectPage(iPage); });

    m_sheet.SetChangedCallback([this] { Redraw(); });
    m_sheet.Start();
    if (!bWizard) {
        // Every page's view at once: the sheet opens as large as its largest page, in the language
        // in force, and keeps that size and place from tab to tab.
        m_sheet.InitAllPages();
        for (size_t i = 0; i < sheet.PageCount(); ++i)
            MakePageView(i);
    }
    Redraw();
}

COrvSheetView::~COrvSheetView()
{
    m_sheet.SetChangedCallback(nullptr);
}

QWidget* COrvSheetView::PageView(size_t iPage) const
{
    return iPage < m_apPageViews.size() ? m_apPageViews[iPage] : nullptr;
}

void COrvSheetView::reject()
{
    if (m_sheet.Result() == 0 && m_sheet.ActivePage() != COrvSheet::NO_PAGE)
        m_sheet.Cancel();   // ends the dialog through Redraw
    else
        QDialog::reject();
}

QPushButton* COrvSheetView::AddButton(int iId, const char* pszText)
{
    auto* pButton = new QPushButton(QString::fromUtf8(pszText), this);
    OrvUiSetId(pButton, iId);
    pButton->setAutoDefault(false);
    connect(pButton, &QPushButton::clicked, this, [this, iId] {
        switch (iId) {
        case IDOK: m_sheet.Ok(); break;
        case ID_WIZBACK: m_sheet.Back(); break;
        case ID_WIZNEXT: m_sheet.Next(); break;
        case ID_WIZFINISH: m_sheet.Finish(); break;
        default: m_sheet.Cancel(); break;
        }
    });
    return pButton;
}

void COrvSheetView::MakePageView(size_t iPage)
{
    if (m_apPageViews[iPage] != nullptr || iPage >= m_afnMakePageView.size())
        return;
    m_apPageViews[iPage] = m_afnMakePageView[iPage](m_apFrames[iPage]);
    m_apFrames[iPage]->layout()->addWidget(m_apPageViews[iPage]);
    // Shown now, not later from the event loop as a layout would: the page takes its place and
    // the dialog is sized to hold it at once.
    m_apPageViews[iPage]->show();
    // A page made on a hidden tab tells no layout of its size: the tabs' size is asked anew.
    (m_pTabs != nullptr ? static_cast<QWidget*>(m_pTabs) : m_pStack)->updateGeometry();
    layout()->activate();
}

void COrvSheetView::Redraw()
{
    if (m_sheet.Result() != 0) {
        done(m_sheet.Result());
        return;
    }
    const size_t iActive = m_sheet.ActivePage();
    if (iActive == COrvSheet::NO_PAGE)
        return;
    MakePageView(iActive);
    if (!m_sheet.CloseText().empty())
        OrvUiControl<QPushButton>(this, IDCANCEL)->setText(QString::fromStdString(m_sheet.CloseText()));
    if (m_pTabs != nullptr) {
        const QSignalBlocker blocker(m_pTabs);   // the sheet chose the page; the tab follows
        m_pTabs->setCurrentIndex(static_cast<int>(iActive));
        setWindowTitle(QString::fromStdString(m_sheet.Title()));
        OrvUiControl<QPushButton>(this, IDOK)->setDefault(true);
        return;
    }
    m_pStack->setCurrentIndex(static_cast<int>(iActive));
    const std::string& strPageTitle = m_sheet.Page(iActive).Title();
    setWindowTitle(QString::fromStdString(strPageTitle.empty() ? m_sheet.Title() : strPageTitle));
    const DWORD dwButtons = m_sheet.WizardButtons();
    const bool bFinishShown = (dwButtons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    auto* pBack = OrvUiControl<QPushButton>(this, ID_WIZBACK);
    auto* pNext = OrvUiControl<QPushButton>(this, ID_WIZNEXT);
    auto* pFinish = OrvUiControl<QPushButton>(this, ID_WIZFINISH);
    pBack->setEnabled((dwButtons & PSWIZB_BACK) != 0);
    pNext->setVisible(!bFinishShown);
    pNext->setEnabled((dwButtons & PSWIZB_NEXT) != 0);
    pFinish->setVisible(bFinishShown);
    pFinish->setEnabled((dwButtons & PSWIZB_FINISH) != 0);
    if (!m_sheet.FinishText().empty())
        pFinish->setText(QString::fromStdString(m_sheet.FinishText()));
    (bFinishShown ? pFinish : pNext)->setDefault(true);
    // Once nothing can be undone, Close would only do what an enabled Finish does: one button.
    OrvUiControl<QPushButton>(this, IDCANCEL)
        ->setVisible(m_sheet.CloseText().empty() || (dwButtons & PSWIZB_FINISH) == 0);
}
